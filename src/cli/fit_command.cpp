#include "cli/fit_command.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "analysis/cells_analysis.h"
#include "analysis/task_runner.h"
#include "api/data_set_record.h"
#include "api/text_output.h"
#include "cli/csv_output.h"
#include "cli/data_input.h"
#include "cli/fit_plot.h"
#include "cli/json_output.h"
#include "cli/output_files.h"
#include "cli/plot_picture.h"
#include "cli/report_files.h"
#include "console/progress_line.h"
#include "console/run_time_error.h"
#include "estimation/model_setup.h"
#include "input/file_values.h"
#include "report/failure_message.h"

namespace {

/// The constraint files, read once each before any fit.
struct ConstraintFiles {
    std::vector<std::pair<int, ClassDesign>> values;  ///< per C
    const ClassDesign* forClasses(int classes) const {
        for (const auto& [c, values] : values) {
            if (c == classes) {
                return &values;
            }
        }
        return nullptr;
    }
};

// A data file's bytes in a message could act on the terminal: written as
// escapes, as the text output writes them.
std::string errorLine(const std::string& message) {
    return "talven: " + terminalSafeText(message) + "\n";
}

/// Every model asked for needs fixed values that no constraint file gives.
Checked nothingFitted() {
    return refusedWith(errorLine("nothing fitted: every model needs constraints (see -k)"));
}

/// A plot (of the output named `name`) that has no fitted model to draw.
Checked nothingToDraw(const std::string& name) {
    return refusedWith(errorLine(name + ": nothing to draw: no model was fitted"));
}

/// Reads every constraint file; refused with the message line at the first
/// refusal.
Checked readConstraints(const FitRequest& request, ConstraintFiles& files) {
    if (request.family != ModelFamily::EQUAL) {
        return {};  // rater constraint files, read against each data file's raters
    }
    for (const ConstraintChoice& choice : request.constraints) {
        const Reading<ClassDesign> reading = readConstraintValues(choice.fileName, choice.classes);
        if (!reading.ok()) {
            const ReadFailure& failure = reading.failure;
            return refusedWith(errorLine(readFailureText(failure)));
        }
        files.values.emplace_back(choice.classes, reading.value);
    }
    return {};
}

/// The options as the command line names them in its messages.
const OptionNames COMMAND_LINE_NAMES{"--classes", "--starts",         "--bootstrap",
                                     "--threads", "--max-iterations", "--constraints"};

/// Random starts or bootstrap replicates are asked for: the models are fitted
/// on the task runner's threads, with a progress line.
bool repeatsFits(const FitRequest& request) {
    return request.randomStarts > 0 || request.bootstrap > 0;
}

}  // namespace

AnalysisRequest analysisRequestOf(const FitRequest& request) {
    AnalysisRequest analysis;
    analysis.positiveClasses = request.positiveClasses;
    analysis.prevalence = request.prevalence;
    analysis.classes = request.classes;
    analysis.method = request.classic ? FitMethod::CLASSIC : FitMethod::ACCELERATED;
    analysis.randomStarts = request.randomStarts;
    analysis.seed = request.seed;
    analysis.bootstrap = request.bootstrap;
    analysis.threads = request.threads;
    analysis.maxIterations = request.maxIterations;
    analysis.family = request.family;
    return analysis;
}

AnalysisOptions analysisOptions(const FitRequest& request) {
    return analysisOptionsOf(analysisRequestOf(request));
}

namespace {

/// The progress of an analysis on the progress line (none without one).
ProgressCallback progressOn(ProgressLine* line) {
    if (line == nullptr) {
        return {};
    }
    return [line](const AnalysisProgress& progress) {
        const bool starts = progress.phase == AnalysisPhase::STARTS;
        if (progress.done == 0) {
            line->startPhase(
                starts ? "fits from " + std::to_string(progress.startsPerModel) + " starts"
                       : "bootstrap",
                progress.total);
        } else if (starts) {
            line->update(progress.done);
        } else {
            line->update(progress.done, "C = " + std::to_string(progress.classes) + " bootstrap",
                         progress.modelDone, progress.modelTotal);
        }
    };
}

/// Every model of a data file, fitted (from many starts and bootstrapped when
/// asked); the models needing fixed values that no file gives are not fitted.
void fitModels(const FitRequest& request, const ConstraintFiles& constraints,
               DataFileResult& result, ProgressLine* progress) {
    AnalysisRequest analysis = analysisRequestOf(request);
    setAnalysisData(request, result, analysis);
    if (request.family == ModelFamily::EQUAL) {
        for (const auto& [classes, design] : constraints.values) {
            analysis.constraints.push_back(design);
        }
    } else if (Checked refused = addRaterConstraints(request, result, analysis); !refused.ok()) {
        // -k names rater constraint files, read against this file's raters.
        result.error.reading = refused.failure;
        return;
    }
    analysis.progress = progressOn(progress);
    AnalysisOutcome outcome = analyse(analysis, COMMAND_LINE_NAMES);
    if (!outcome.ok()) {
        // Out of memory or of threads: the file has no results.
        result.error.analysis = outcome.failure;
        return;
    }
    DataSetRecord& record = outcome.value;
    if (record.trials) {
        result.trials = std::move(record.trials);
        if (request.classic) {
            result.notes.push_back(result.file == STANDARD_STREAM_NAME ? "standard input"
                                                                       : result.file);
            result.notes.back() +=
                ": --classic fits cases that all have the same number of trials, 3 to 12; "
                "these are fitted by the accelerated method";
        }
    }
    result.kappa = record.kappa;
    // The table of scores stays the one the reader read.
    result.models = std::move(record.models);
    result.patterns = std::move(record.patterns);
    result.patternLogOffset = record.patternLogOffset;
    result.raterNames = std::move(record.raterNames);
}

/// One data file: read, then every model.
DataFileResult fitDataFile(const std::string& fileName, const FitRequest& request,
                           const ConstraintFiles& constraints, ProgressLine* progress) {
    DataFileResult result;
    result.file = fileName;
    if (const Checked read = readDataFile(fileName, request, result); !read.ok()) {
        result.error.reading = read.failure;
        return result;
    }
    fitModels(request, constraints, result, progress);
    return result;
}

/// Some data file that was read has a model to fit: one that needs no fixed
/// values at the file's largest number of trials, or has them from a
/// constraint file (as analyse decides).
bool anyModelToFit(const FitRequest& request, const ConstraintFiles& constraints,
                   const std::vector<DataFileResult>& results) {
    for (const DataFileResult& result : results) {
        if (result.error.failed()) {
            continue;
        }
        const int trials = largestObservedTrials(result.cells);
        for (int classes : request.classes) {
            if (!needsConstraints(trials, classes) || constraints.forClasses(classes) != nullptr) {
                return true;
            }
        }
    }
    return false;
}

/// No data file could be read: there is nothing to write but the errors.
bool noneRead(const std::vector<DataFileResult>& results) {
    for (const DataFileResult& result : results) {
        if (!result.error.failed()) {
            return false;
        }
    }
    return true;
}

/// A text held whole, as a source of one piece.
TextSource wholeText(std::string text) {
    return [text = std::move(text)](const TextPiece& put) { return put(text); };
}

/// What standard output holds, as a source that reads `results` while it is
/// written; nothing when it is to hold a plot with nothing to draw.
std::optional<TextSource> standardOutput(const FitRequest& request,
                                         const std::vector<DataFileResult>& results) {
    switch (request.standardOutput) {
        case StandardOutput::POSTERIOR:
            return TextSource(
                [&results](const TextPiece& put) { return writePosteriorCsv(results, put); });
        case StandardOutput::ESTIMATES:
            return wholeText(estimatesCsv(results));
        case StandardOutput::PLOT: {
            std::optional<std::string> svg = fitPlotSvg(results);
            if (!svg) {
                return std::nullopt;
            }
            return wholeText(std::move(*svg));
        }
        case StandardOutput::RULES:
            return wholeText(rulesCsv(results));
        case StandardOutput::RESULTS:
            break;
    }
    switch (request.format) {
        case OutputFormat::TEXT:
            return wholeText(resultsText(results, TextOptions{request.allRules}));
        case OutputFormat::CSV:
            return TextSource(
                [&results](const TextPiece& put) { return writeModelTableCsv(results, put); });
        case OutputFormat::JSONL:
            return TextSource(
                [&results](const TextPiece& put) { return writeResultsJson(results, true, put); });
        case OutputFormat::JSON:
            break;
    }
    // An array whatever the number of data files, so that a script reads one
    // shape: its elements are the objects of the JSON lines.
    return TextSource(
        [&results](const TextPiece& put) { return writeResultsJson(results, false, put); });
}

/// Standard output and the files asked for, written as one; refused with
/// the message lines when one cannot be written, every old file then as it
/// was.
Checked writeRequestedFiles(const std::vector<DataFileResult>& results,
                            const TextSource& standardText, RunOutputs& outputs) {
    if (const std::string* name = outputName(outputs, OutputRole::REPORT)) {
        std::string report;
        const FileFailure failure = reportFileText(*name, results, report);
        if (failure.failed) {
            dropRunOutputs(outputs);
            return refusedWith(errorLine(failure.text));
        }
        setOutputText(outputs, OutputRole::REPORT, std::move(report));
    }
    if (outputName(outputs, OutputRole::POSTERIOR) != nullptr) {
        setOutputSource(outputs, OutputRole::POSTERIOR, [&results](const TextPiece& put) {
            return writePosteriorCsv(results, put);
        });
    }
    if (outputName(outputs, OutputRole::ESTIMATES) != nullptr) {
        setOutputText(outputs, OutputRole::ESTIMATES, estimatesCsv(results));
    }
    if (const std::string* name = outputName(outputs, OutputRole::PLOT)) {
        std::optional<std::string> svg = fitPlotSvg(results);
        if (!svg) {
            dropRunOutputs(outputs);
            return nothingToDraw(*name);
        }
        Reading<std::string> picture = plotFileBytes(*svg, plotFormatOf(*name));
        if (!picture.ok()) {
            dropRunOutputs(outputs);
            return refusedWith(errorLine(*name + ": " + readFailureLine(picture.failure)));
        }
        setOutputText(outputs, OutputRole::PLOT, std::move(picture.value));
    }
    if (outputName(outputs, OutputRole::RULES) != nullptr) {
        setOutputText(outputs, OutputRole::RULES, rulesCsv(results));
    }
    if (outputName(outputs, OutputRole::RUN_LOG) != nullptr) {
        setOutputText(outputs, OutputRole::RUN_LOG, logLinesText(results));
    }
    return writeRunOutputs(outputs, standardText);
}

/// The outputs, checked before anything is read: none may be an input file,
/// the run log (but for the log itself) or another output, and each must be
/// a file that can be written, not held by another run, as the interactive
/// program checks its results file at the question.
Checked checkRequestedFiles(const FitRequest& request, RunOutputs& outputs) {
    OutputNames names;
    names.report = request.reportFile;
    names.posterior = request.posteriorFile;
    names.estimates = request.estimatesFile;
    names.plot = request.plotFile;
    names.rules = request.rulesFile;
    names.appendLog = request.appendLog;
    for (const std::string& data : request.dataFiles) {
        if (data != STANDARD_STREAM_NAME) {
            names.inputs.push_back(data);
        }
    }
    for (const ConstraintChoice& choice : request.constraints) {
        names.inputs.push_back(choice.fileName);
    }
    return checkRunOutputs(names, outputs);
}

/// Adds a refusal's message lines to standard error and makes the status 1;
/// true when it was a refusal.
bool refusedInto(CommandOutput& output, const Checked& checked) {
    if (checked.ok()) {
        return false;
    }
    output.err += readFailureLine(checked.failure);
    output.exitStatus = 1;
    return true;
}

}  // namespace

/// --check: every data file read and every model's design found, nothing
/// fitted; the outputs, checked already, are given up untouched.
CommandOutput checkOnly(const FitRequest& request, const ConstraintFiles& constraints,
                        RunOutputs& outputs, CommandOutput output) {
    dropRunOutputs(outputs);
    std::vector<DataFileResult> results;
    for (const std::string& fileName : request.dataFiles) {
        DataFileResult& result = results.emplace_back();
        result.file = fileName;
        if (const Checked read = readDataFile(fileName, request, result); !read.ok()) {
            output.err += errorLine(readFailureLine(read.failure));
            output.exitStatus = 1;
            result.error.reading = read.failure;
        }
    }
    if (output.exitStatus == 0 && !anyModelToFit(request, constraints, results)) {
        refusedInto(output, nothingFitted());
    }
    return output;
}

CommandOutput runFitCommand(const FitRequest& request) {
    CommandOutput output;
    RunOutputs outputs;
    if (refusedInto(output, checkRequestedFiles(request, outputs))) {
        return output;
    }
    ConstraintFiles constraints;
    if (refusedInto(output, readConstraints(request, constraints))) {
        dropRunOutputs(outputs);
        return output;
    }
    if (request.check) {
        return checkOnly(request, constraints, outputs, std::move(output));
    }
    std::vector<DataFileResult> results;
    bool anyFailed = false;
    // On a terminal, a line on standard error shows how far long runs are.
    std::unique_ptr<ProgressLine> progress;
    if (repeatsFits(request)) {
        progress = std::make_unique<ProgressLine>(STDERR_FILENO);
    }
    for (const std::string& fileName : request.dataFiles) {
        results.push_back(fitDataFile(fileName, request, constraints, progress.get()));
        for (const std::string& note : results.back().notes) {
            output.err += errorLine(note);
        }
        if (const DataFileFailure& error = results.back().error; error.failed()) {
            output.err += errorLine(dataFileFailureText(error));
            anyFailed = true;
        }
    }
    progress.reset();  // erased before anything else is written
    // A data file that failed is shown in its place in every format and the
    // files still get the others' results; the status says that one failed.
    // When none could be read there are no results and nothing is written
    // but the messages, except the JSON lines, which give each file its line.
    output.exitStatus = anyFailed ? 1 : 0;
    if (noneRead(results)) {
        dropRunOutputs(outputs);
        // A plot asked for has nothing to draw: said, and nothing written.
        if (!request.plotFile.empty()) {
            refusedInto(output, nothingToDraw(request.plotFile));
            return output;
        }
        if (request.format != OutputFormat::JSONL ||
            request.standardOutput != StandardOutput::RESULTS) {
            return output;
        }
        RunOutputs none;
        refusedInto(output, writeRunOutputs(none, *standardOutput(request, results)));
        return output;
    }
    // Every file read, every model needing fixed values: a run that wrote
    // its outputs would say nothing of its data.
    if (!anyModelToFit(request, constraints, results)) {
        dropRunOutputs(outputs);
        if (!request.plotFile.empty()) {
            refusedInto(output, nothingToDraw(request.plotFile));
        }
        refusedInto(output, nothingFitted());
        return output;
    }
    const std::optional<TextSource> standardText = standardOutput(request, results);
    if (!standardText) {
        dropRunOutputs(outputs);
        refusedInto(output, nothingToDraw(STANDARD_STREAM_NAME));
        return output;
    }
    refusedInto(output, writeRequestedFiles(results, *standardText, outputs));
    return output;
}
