# Compiles one-line sources in the include context of one layer's target:
# a header of every folder the layer may not include must fail to compile
# (the file is not found), and one header of each folder it may include must
# compile, so that the refusals come from the include root and not from a
# broken command. Run as a test by CMakeLists.txt:
#   cmake -DCOMPILER=<c++> -DSTANDARD=<flag> -DLAYER=<layer>
#         -DINCLUDE_DIRS=<a|b|...> -DMAY_INCLUDE=<folder|...> -DLAYERS=<folder|...>
#         -DSOURCE_DIR=<repository> -DWORK_DIR=<scratch directory>
#         -P cmake/check_include_root.cmake

cmake_minimum_required(VERSION 3.25)

foreach(list INCLUDE_DIRS MAY_INCLUDE LAYERS)
  string(REPLACE "|" ";" ${list} "${${list}}")
endforeach()
set(flags ${STANDARD} -fsyntax-only)
foreach(dir IN LISTS INCLUDE_DIRS)
  list(APPEND flags -I${dir})
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

# compile(<source name> <text> <status variable> <output variable>)
function(compile name text status_var output_var)
  file(WRITE ${WORK_DIR}/${name} "${text}")
  execute_process(COMMAND ${COMPILER} ${flags} ${WORK_DIR}/${name}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(${status_var} ${status} PARENT_SCOPE)
  set(${output_var} "${output}" PARENT_SCOPE)
endfunction()

set(faults "")
set(refused "")
set(allowed "")
foreach(folder IN LISTS LAYERS)
  file(GLOB headers ${SOURCE_DIR}/src/${folder}/*.h)
  if(NOT headers)
    continue()
  endif()
  list(SORT headers)
  list(GET headers 0 header)
  get_filename_component(name ${header} NAME)
  set(include "${folder}/${name}")
  if(folder IN_LIST MAY_INCLUDE)
    string(APPEND allowed "#include \"${include}\"\n")
    continue()
  endif()
  compile(from_${folder}.cpp "#include \"${include}\"\n" status output)
  string(FIND "${output}" "${include}" named)
  if(status EQUAL 0)
    string(APPEND faults "\n  ${LAYER} compiles an include of ${include}")
  elseif(named EQUAL -1)
    string(APPEND faults "\n  ${include} failed for another reason than its include:\n${output}")
  else()
    list(APPEND refused ${folder})
  endif()
endforeach()

compile(allowed.cpp "${allowed}" status output)
if(NOT status EQUAL 0)
  string(APPEND faults "\n  the folders ${LAYER} may include do not compile:\n${allowed}${output}")
endif()

if(faults)
  message(FATAL_ERROR "Include root of ${LAYER}:${faults}")
endif()
string(REPLACE ";" ", " refused "${refused}")
message(STATUS "${LAYER}: includes from ${refused} do not compile")
