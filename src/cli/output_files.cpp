/*
 * Gathers the output files of one command, checks them before the work starts and writes them
 * together with standard output at the end. RunOutputs keeps two lists in step, set.files and
 * roles, and the other functions find a file by the index of its role. The order of calls is
 * checkRunOutputs(), then setOutputText() or setOutputSource() for each output, then
 * writeRunOutputs(), or dropRunOutputs() when the command stops early. Failures come back as
 * finished message lines with control bytes escaped.
 */
#include "cli/output_files.h"

#include <unistd.h>

#include <utility>

#include "cli/report_files.h"
#include "console/terminal.h"
#include "report/run_log.h"

namespace {

// The one place that adds to files and roles. Both must grow together, since a failure's index is
// used in both.
void addOutput(RunOutputs& outputs, const std::string& name, OutputRole role) {
    OutputFile file;
    file.name = name;
    // The run log keeps its earlier lines and gets new ones at its end; the other outputs are
    // replaced whole.
    file.kind = role == OutputRole::RUN_LOG ? OutputKind::APPEND : OutputKind::REPLACE;
    file.runLog = role == OutputRole::RUN_LOG;
    outputs.set.files.push_back(std::move(file));
    outputs.roles.push_back(role);
}

// The refusals of the run's own rules, which every output states; any other
// failure of the posterior or the picture is said as it always was.
bool isRefusal(RunTimeError error) {
    // A new refusal must be listed here, or a failing posterior, estimates, plot or rules file
    // will only say "cannot be written".
    switch (error) {
        case RunTimeError::SAME_FILE_AS_INPUT:
        case RunTimeError::RESULTS_FILE_IS_RUN_LOG:
        case RunTimeError::RESULTS_FILE_IN_USE:
        case RunTimeError::RUN_LOG_IS_INPUT:
        case RunTimeError::OUTPUT_NAMED_TWICE:
            return true;
        default:
            return false;
    }
}

std::string failureLine(const RunOutputs& outputs, const OutputFailure& failure) {
    const std::string& name = outputs.set.files[failure.output].name;
    const OutputRole role = outputs.roles[failure.output];
    // The report and the run log give the reason for any failure, the other roles only for a
    // refusal. A plot file that fails otherwise reads "talven: chart.svg: cannot be written".
    const bool saysError =
        role == OutputRole::REPORT || role == OutputRole::RUN_LOG || isRefusal(failure.error);
    const std::string message = saysError
                                    ? placedMessage(name, 0, runTimeErrorMessage(failure.error))
                                    : name + ": cannot be written";
    // The line end is added after the escaping, which would turn it into \x0a.
    return "talven: " + terminalSafeText(message) + "\n";
}

const char* stateText(OutputState state) {
    switch (state) {
        case OutputState::KEPT:
            return "kept as it was";
        case OutputState::NOT_MADE:
            return "not made";
        case OutputState::WRITTEN:
            break;
    }
    return "written all the same";
}

// After a failure while writing: what became of every other output, so
// that no one takes a file for new that is not (or for old that is not).
std::string stateLines(const RunOutputs& outputs, std::size_t failed) {
    std::string lines;
    for (std::size_t i = 0; i < outputs.set.files.size(); ++i) {
        // The failed output already has its own line. An index equal to the number of files
        // matches none, so all are listed.
        if (i != failed) {
            lines += "talven: " + terminalSafeText(outputs.set.files[i].name) + ": " +
                     stateText(stateOf(outputs.set.files[i])) + "\n";
        }
    }
    return lines;
}

}  // namespace

Checked checkRunOutputs(const OutputNames& names, RunOutputs& outputs) {
    // Starts afresh, so nothing of an earlier check stays in the lists.
    outputs = RunOutputs{};
    outputs.set.inputs = names.inputs;
    outputs.set.runLogName = RUN_LOG_NAME;
    outputs.set.otherOutput = STDOUT_FILENO;
    if (!names.report.empty()) {
        addOutput(outputs, names.report, OutputRole::REPORT);
    }
    if (!names.posterior.empty()) {
        addOutput(outputs, names.posterior, OutputRole::POSTERIOR);
    }
    if (!names.estimates.empty()) {
        addOutput(outputs, names.estimates, OutputRole::ESTIMATES);
    }
    if (!names.plot.empty()) {
        addOutput(outputs, names.plot, OutputRole::PLOT);
    }
    if (!names.rules.empty()) {
        addOutput(outputs, names.rules, OutputRole::RULES);
    }
    // Each role is added at most once, which lets the lookups below stop at their first match. The
    // order of these blocks is also the order of the state lines after a failure.
    if (names.appendLog) {
        addOutput(outputs, RUN_LOG_NAME, OutputRole::RUN_LOG);
    }
    const OutputFailure failure = checkOutputs(outputs.set);
    if (failure.failed) {
        return refusedWith(failureLine(outputs, failure));
    }
    return {};
}

// The pointer leads into set.files, so it holds only as long as that list is not changed or reset.
const std::string* outputName(const RunOutputs& outputs, OutputRole role) {
    for (std::size_t i = 0; i < outputs.roles.size(); ++i) {
        if (outputs.roles[i] == role) {
            return &outputs.set.files[i].name;
        }
    }
    return nullptr;
}

void setOutputText(RunOutputs& outputs, OutputRole role, std::string text) {
    for (std::size_t i = 0; i < outputs.roles.size(); ++i) {
        if (outputs.roles[i] == role) {
            outputs.set.files[i].text = std::move(text);
            return;
        }
    }
}

void setOutputSource(RunOutputs& outputs, OutputRole role, TextSource source) {
    for (std::size_t i = 0; i < outputs.roles.size(); ++i) {
        if (outputs.roles[i] == role) {
            outputs.set.files[i].source = std::move(source);
            return;
        }
    }
}

Checked writeRunOutputs(RunOutputs& outputs, const std::string& standardText) {
    // Hands the whole text over as one piece and passes on what put returns.
    return writeRunOutputs(outputs, [&](const TextPiece& put) { return put(standardText); });
}

// The end signals are held as while the interactive program writes its
// report; should one end the program otherwise (standard output closed, a
// fault), its handler removes the new files first. Standard output comes
// last: should it fail, the files are taken back.
Checked writeRunOutputs(RunOutputs& outputs, const TextSource& standardText) {
    installCommandLineSignalHandlers();
    // Held before prepareOutputs() begins and released after the files are finished, taken back or
    // reported, so that an end signal does not cut in between these steps.
    holdEndSignals();
    OutputFailure failure = prepareOutputs(outputs.set);
    if (!failure.failed) {
        // Runs before standard output gets its text; finishOutputs() comes only after that, which
        // leaves rollBackOutputs() possible in between.
        failure = commitOutputs(outputs.set);
    }
    Checked written;
    if (failure.failed) {
        written = refusedWith(failureLine(outputs, failure) + stateLines(outputs, failure.output));
    } else if (writeSource(STDOUT_FILENO, standardText) != 0) {
        rollBackOutputs(outputs.set);
        // No file has this index, so the state of every file is listed.
        written = refusedWith("talven: standard output: cannot be written\n" +
                              stateLines(outputs, outputs.set.files.size()));
    } else {
        finishOutputs(outputs.set);
    }
    releaseEndSignals();
    return written;
}

void dropRunOutputs(RunOutputs& outputs) {
    dropOutputs(outputs.set);
}

std::string terminalSafeText(const std::string& text) {
    static const char DIGITS[] = "0123456789abcdef";
    std::string safe;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Plain char may be signed; without the cast a byte such as 0xC2 could be negative and
        // pass for a control byte.
        const auto byte = static_cast<unsigned char>(text[i]);
        // At the end of the text 0 stands in for the next byte. It lies outside 0x80..0x9F, so a
        // final 0xC2 is not taken for the start of a pair.
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        // U+0080..U+009F: 0xC2 then 0x80..0x9F.
        const bool c1 = byte == 0xC2 && next >= 0x80 && next <= 0x9F;
        if (byte >= 0x20 && byte != 0x7F && !c1) {
            safe += text[i];
            continue;
        }
        const unsigned char shown = c1 ? next : byte;
        // Both bytes of the pair are written and the second is skipped: 0xC2 0x85 becomes
        // \xc2\x85, while a single 0x1B becomes \x1b.
        if (c1) {
            safe += "\\xc2";
            ++i;
        }
        safe += "\\x";
        safe += DIGITS[shown >> 4];
        safe += DIGITS[shown & 0xF];
    }
    return safe;
}
