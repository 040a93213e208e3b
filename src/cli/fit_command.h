#pragma once

// `talven fit`: reads the data and constraint files, fits every number of
// classes asked for to every data file, and writes the answer.

#include <string>

#include "cli/command_line.h"

/// What the command writes: standard output and standard error, and its
/// exit status. Standard output is complete or empty.
struct CommandOutput {
    std::string out;     ///< for standard output
    std::string err;     ///< for standard error
    int exitStatus = 0;  ///< 0, or 1 when an input or a file failed
};

/// Runs the request: fits, writes the files asked for (-o, --posterior,
/// --log) and returns what goes to the standard streams.
CommandOutput runFitCommand(const FitRequest& request);
