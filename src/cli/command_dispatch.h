#pragma once

/// The command line of the program (at least one argument): `talven fit`,
/// --help and --version. Writes standard output and standard error and
/// returns the exit status: 0 done, 1 bad input or files, 2 bad arguments.
int runCommandLine(int argc, const char* const* argv);
