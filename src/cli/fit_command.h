#pragma once

// `talven fit`: reads the data and constraint files, fits every number of
// classes asked for to every data file, and writes the answer.

#include <string>

#include "analysis/analysis_options.h"
#include "api/analysis_request.h"
#include "cli/command_line.h"

/// What the command leaves to write: standard error, its exit status, and
/// standard output when the command has not written it itself.
struct CommandOutput {
    std::string out;     ///< for standard output (runFitCommand writes its own)
    std::string err;     ///< for standard error
    int exitStatus = 0;  ///< 0, or 1 when an input or a file failed
};

/// The library's request of the command line's (without its data and
/// constraints): the method (classic with --classic or -o, else
/// accelerated), the classes, starts, seed, replicates, threads (0: the
/// processors available) and the limit of every fit.
AnalysisRequest analysisRequestOf(const FitRequest& request);

/// The analysis a request asks for: the method (classic with --classic or
/// -o, else accelerated), the starts, seed, replicates, threads (0: the
/// processors available) and the limit of every fit.
AnalysisOptions analysisOptions(const FitRequest& request);

/// Runs the request: checks the files asked for (-o, --posterior, --plot,
/// --log) before anything is read, fits, then writes standard output and
/// those files as one (complete, or standard output empty and every old file
/// as it was), and returns what goes to standard error.
CommandOutput runFitCommand(const FitRequest& request);
