// Every run of the benchmarks says which build it times: the build type and
// its compiler flags head the output (and the JSON's context).

#include <benchmark/benchmark.h>

namespace {

/// Noted before main runs the benchmarks.
const bool BUILD_NOTED = [] {
    benchmark::AddCustomContext("talven_build", TALVEN_BUILD_TYPE);
    benchmark::AddCustomContext("talven_flags", TALVEN_BUILD_FLAGS);
    return true;
}();

}  // namespace
