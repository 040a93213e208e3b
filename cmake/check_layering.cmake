# Checks that every include of a project header in src/ runs downward:
#   console    -> console, and of the core only estimation/outcome.h (the one
#                 convention of results that may fail)
#   estimation -> estimation
#   statistics -> estimation and statistics
#   analysis   -> the core below it (estimation, statistics) and analysis
#   input      -> console and the core
#   report     -> console, the core and input
#   api        -> report, input, console and the core (the library's front door)
#   app        -> report and below, not api or cli
#   cli        -> api and below, not app
# Run as: cmake -DSOURCE_DIR=<repository> -P cmake/check_layering.cmake

cmake_minimum_required(VERSION 3.25)

set(allowed_console console)
set(allowed_headers_console estimation/outcome.h)
set(allowed_estimation estimation)
set(allowed_statistics estimation statistics)
set(allowed_analysis estimation statistics analysis)
set(allowed_input input console estimation statistics analysis)
set(allowed_report report console estimation statistics analysis input)
set(allowed_api api report input console estimation statistics analysis)
set(allowed_app app report input console estimation statistics analysis)
set(allowed_cli cli api report input console estimation statistics analysis)

set(violations "")
foreach(folder console estimation statistics analysis input report api app cli)
  file(GLOB_RECURSE files "${SOURCE_DIR}/src/${folder}/*.h" "${SOURCE_DIR}/src/${folder}/*.cpp")
  foreach(path ${files})
    file(STRINGS "${path}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    file(RELATIVE_PATH relative "${SOURCE_DIR}" "${path}")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
      string(REGEX MATCH "^[^/]+" target "${header}")
      if(NOT header MATCHES "/")
        string(APPEND violations "\n  ${relative}: \"${header}\" names no folder")
      elseif(NOT target IN_LIST allowed_${folder} AND NOT header IN_LIST allowed_headers_${folder})
        string(APPEND violations "\n  ${relative} (${folder}) includes ${header}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "Includes that run upward or sideways:${violations}")
endif()
message(STATUS "Include layering holds")
