#pragma once

// The outputs of `talven fit` (-o, --posterior, --plot, --log) with standard
// output, written as one: every file is checked before anything is read or
// fitted, as the interactive program checks its results file at the
// question, and at the end standard output and every file get their text
// together or none of the files changes.

#include <string>
#include <vector>

#include "console/reading.h"

#include "console/durable_write.h"

/// What an output of the command is, for its messages.
enum class OutputRole {
    REPORT,     ///< -o: the reports, as the interactive program writes them
    POSTERIOR,  ///< --posterior: the classification probabilities as CSV
    ESTIMATES,  ///< --estimates: the estimates and standard errors as CSV
    PLOT,       ///< --plot: the SVG picture
    RULES,      ///< --rules-csv: the decision rules as CSV
    RUN_LOG,    ///< --log: the log lines, added to talven.log
};

/// The outputs of one command with their roles.
struct RunOutputs {
    OutputSet set;                  ///< the files, checked and then written
    std::vector<OutputRole> roles;  ///< the role of each file of set, in order
};

/// The names of the outputs asked for ("" where one is not) and the files
/// the command reads.
struct OutputNames {
    std::string report;               ///< -o
    std::string posterior;            ///< --posterior
    std::string estimates;            ///< --estimates
    std::string plot;                 ///< --plot
    std::string rules;                ///< --rules-csv
    bool appendLog = false;           ///< --log
    std::vector<std::string> inputs;  ///< the data and constraint files
};

/// Checks every output before anything is read or fitted (see
/// checkOutputs); refused with "talven: FILE: message" and its line end when
/// one is refused. Existing outputs stay open and locked until written or
/// dropped.
Checked checkRunOutputs(const OutputNames& names, RunOutputs& outputs);

/// The name of the output of role; nullptr when the command has none.
const std::string* outputName(const RunOutputs& outputs, OutputRole role);

/// Gives the output of role its text; nothing when the command has none.
void setOutputText(RunOutputs& outputs, OutputRole role, std::string text);

/// Gives the output of role its text as a source, written piece by piece
/// (the record it reads must outlive the writing); nothing when the command
/// has none.
void setOutputSource(RunOutputs& outputs, OutputRole role, TextSource source);

/// Writes standardText to standard output and every file its text, as one:
/// the files are made ready first, standard output is written, and only
/// then are the files put in place; a failure of any leaves every old file
/// as it was. End signals wait meanwhile and then end the program (status
/// 128 + n); the new files made beside outputs are removed on every end but
/// SIGKILL. Refused with the message lines of the failure.
Checked writeRunOutputs(RunOutputs& outputs, const std::string& standardText);

/// The same with standard output's text made piece by piece by a source.
Checked writeRunOutputs(RunOutputs& outputs, const TextSource& standardText);

/// The text of a message with every byte that would act on a terminal (the
/// C0 controls, DEL, the C1 controls of UTF-8) written as \xHH, as the text
/// output writes a data file's bytes; all else as it is.
std::string terminalSafeText(const std::string& text);

/// Gives up the outputs without writing any (the command stops before them).
void dropRunOutputs(RunOutputs& outputs);
