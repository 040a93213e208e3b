#!/usr/bin/env bash
# Records the talven program's JSON and CSV of the R package's test cases
# (CLI_CASES in r/tests/testthat/helper-talven.R) as the fixtures the tests
# compare talven_fit with where the program is not at hand (R CMD check).
# Run it, with the program built, when the figures change on purpose.
#
#   scripts/record-r-fixtures.sh [BUILD_DIR]     (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
program=$(pwd)/${1:-build}/talven
if [ ! -x "$program" ]; then
    echo "record-r-fixtures: $program not found: build it first" >&2
    exit 1
fi
cd r
TALVEN_PROGRAM=$program Rscript -e '
library(testthat)
source(test_path("helper-talven.R"))
for (case in CLI_CASES) {
  for (format in c("json", "csv")) {
    writeLines(program_output(case, talven_program(), format), fixture_file(case, format))
    cat("recorded", fixture_file(case, format), "\n")
  }
}'
