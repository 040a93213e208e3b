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
#include "cli/csv_output.h"
#include "cli/data_input.h"
#include "cli/fit_plot.h"
#include "cli/json_output.h"
#include "cli/output_files.h"
#include "cli/report_files.h"
#include "cli/text_output.h"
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
    for (const ConstraintChoice& choice : request.constraints) {
        const Reading<ClassDesign, InputFailure> reading =
            readConstraintValues(choice.fileName, choice.classes);
        if (!reading.ok()) {
            const InputFailure& failure = reading.failure;
            return refusedWith(
                errorLine(placedMessage(failure.fileName, failure.line, failure.message)));
        }
        files.values.emplace_back(choice.classes, reading.value);
    }
    return {};
}

/// The design of C classes, or nothing when C classes need fixed values that
/// no constraint file gives.
std::optional<ClassDesign> designOf(int trials, int classes, const ConstraintFiles& constraints) {
    const ClassDesign* fixedValues = constraints.forClasses(classes);
    if (needsConstraints(trials, classes) && fixedValues == nullptr) {
        return std::nullopt;
    }
    return fixedValues != nullptr ? *fixedValues : unconstrainedDesign(classes);
}

/// Random starts or bootstrap replicates are asked for: the models are fitted
/// on the task runner's threads, with a progress line.
bool repeatsFits(const FitRequest& request) {
    return request.randomStarts > 0 || request.bootstrap > 0;
}

}  // namespace

AnalysisOptions analysisOptions(const FitRequest& request) {
    AnalysisOptions options;
    options.method = request.classic ? FitMethod::CLASSIC : FitMethod::ACCELERATED;
    options.randomStarts = request.randomStarts;
    options.seed = request.seed;
    options.replicates = request.bootstrap;
    options.threads = request.threads > 0 ? request.threads : availableProcessors();
    // The classic fits count their passes in single precision: the parsing
    // keeps their limit within PASS_COUNTER_LIMIT.
    options.fit.maxPasses = static_cast<int>(std::min(request.maxIterations, PASS_COUNTER_LIMIT));
    options.accelerated.maxEvaluations = request.maxIterations;
    // With random starts the classes of different runs come out in any
    // order; ordered by probability, runs compare.
    options.orderClasses = request.randomStarts > 0;
    return options;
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

/// The designs of a data file's models; those needing fixed values that no
/// file gives are left out.
std::vector<ClassDesign> designsOf(const FitRequest& request, const ConstraintFiles& constraints,
                                   const DataFileResult& result) {
    // The cells hold no information on more parameters than the trials of
    // their largest number of trials.
    const int trials = largestObservedTrials(result.cells);
    std::vector<ClassDesign> designs;
    for (int classes : request.classes) {
        if (const std::optional<ClassDesign> design = designOf(trials, classes, constraints)) {
            designs.push_back(*design);
        }
    }
    return designs;
}

/// Every model of a data file, fitted (from many starts and bootstrapped when
/// asked); the models needing fixed values that no file gives are not fitted.
void fitModels(const FitRequest& request, const ConstraintFiles& constraints,
               DataFileResult& result, ProgressLine* progress) {
    const std::vector<ClassDesign> designs = designsOf(request, constraints, result);
    Outcome<CellsAnalysis> analysis =
        analyseCells(result.cells, designs, analysisOptions(request), progressOn(progress));
    if (!analysis.ok()) {
        // Out of memory or of threads: the file has no results.
        result.error = failureMessage(analysis.failure);
        return;
    }
    if (!analysis.value.scoreTable) {
        result.trials = std::move(analysis.value.trials);
        if (request.classic) {
            result.notes.push_back(result.file == STANDARD_STREAM_NAME ? "standard input"
                                                                       : result.file);
            result.notes.back() +=
                ": --classic fits cases that all have the same number of trials, 3 to 12; "
                "these are fitted by the accelerated method";
        }
    }
    const std::vector<FitRecord>& records = analysis.value.models;
    std::size_t next = 0;
    for (int classes : request.classes) {
        if (next < records.size() && records[next].classes() == classes) {
            result.models.push_back(records[next]);
            ++next;
        } else {
            result.models.push_back(recordNeedingConstraints(classes));
        }
    }
}

/// One data file: read, then every model.
DataFileResult fitDataFile(const std::string& fileName, const FitRequest& request,
                           const ConstraintFiles& constraints, ProgressLine* progress) {
    DataFileResult result;
    result.file = fileName;
    if (const Checked read = readDataFile(fileName, request, result); !read.ok()) {
        result.error = read.failure;
        return result;
    }
    fitModels(request, constraints, result, progress);
    return result;
}

/// Some data file that was read has a model to fit.
bool anyModelToFit(const FitRequest& request, const ConstraintFiles& constraints,
                   const std::vector<DataFileResult>& results) {
    for (const DataFileResult& result : results) {
        if (!result.error && !designsOf(request, constraints, result).empty()) {
            return true;
        }
    }
    return false;
}

/// No data file could be read: there is nothing to write but the errors.
bool noneRead(const std::vector<DataFileResult>& results) {
    for (const DataFileResult& result : results) {
        if (!result.error) {
            return false;
        }
    }
    return true;
}

/// What standard output holds; nothing when it is to hold a plot with
/// nothing to draw.
std::optional<std::string> standardOutput(const FitRequest& request,
                                          const std::vector<DataFileResult>& results) {
    switch (request.standardOutput) {
        case StandardOutput::POSTERIOR:
            return posteriorCsv(results);
        case StandardOutput::ESTIMATES:
            return estimatesCsv(results);
        case StandardOutput::PLOT:
            return fitPlotSvg(results);
        case StandardOutput::RESULTS:
            break;
    }
    switch (request.format) {
        case OutputFormat::TEXT:
            return resultsText(results);
        case OutputFormat::CSV:
            return modelTableCsv(results);
        case OutputFormat::JSONL: {
            std::string lines;
            for (const DataFileResult& result : results) {
                lines += jsonText(dataResultJson(result)) + "\n";
            }
            return lines;
        }
        case OutputFormat::JSON:
            break;
    }
    // An array whatever the number of data files, so that a script reads one
    // shape: its elements are the objects of the JSON lines.
    JsonValue array = JsonValue::array();
    for (const DataFileResult& result : results) {
        array.push_back(dataResultJson(result));
    }
    return jsonText(array) + "\n";
}

/// Standard output and the files asked for, written as one; refused with
/// the message lines when one cannot be written, every old file then as it
/// was.
Checked writeRequestedFiles(const std::vector<DataFileResult>& results,
                            const std::string& standardText, RunOutputs& outputs) {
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
        setOutputText(outputs, OutputRole::POSTERIOR, posteriorCsv(results));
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
        setOutputText(outputs, OutputRole::PLOT, std::move(*svg));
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
    output.err += checked.failure;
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
            output.err += errorLine(read.failure);
            output.exitStatus = 1;
            result.error = read.failure;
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
        if (const std::optional<std::string>& error = results.back().error) {
            output.err += errorLine(*error);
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
    const std::optional<std::string> standardText = standardOutput(request, results);
    if (!standardText) {
        dropRunOutputs(outputs);
        refusedInto(output, nothingToDraw(STANDARD_STREAM_NAME));
        return output;
    }
    refusedInto(output, writeRequestedFiles(results, *standardText, outputs));
    return output;
}
