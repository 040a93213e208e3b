#include "report/run_log.h"

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "console/clock_text.h"
#include "console/file_identity.h"
#include "console/run_time_error.h"
#include "console/sequential_file.h"
#include "report/numeric_picture.h"

namespace {

// How long a run waits for another run to finish adding its line to the
// log; a run holds it for one write, so this is ample.
constexpr int RUN_LOG_LOCK_WAIT_MS = 2000;

// The run title is cut to this many characters so the figures line up
// (FIDELITY 43).
constexpr std::size_t LOG_TITLE_LENGTH = 25;
// The number of classes starts here; a full-length title ends two columns
// before it and is followed by one blank (FIDELITY 43).
constexpr std::size_t CLASS_COLUMN = 42;

// The figures of the line, each with the blank before it.
const NumericPicture CLASSES_PICTURE = NumericPicture::parse(" #");
const NumericPicture CHI_SQUARE_PICTURE = NumericPicture::parse(" #####.#");
const NumericPicture DEGREES_PICTURE = NumericPicture::parse(" ##");
const NumericPicture CRITERION_PICTURE = NumericPicture::parse(" #######.#");

// mm-dd-yy from mm-dd-yyyy: the first six characters and the last two
// (FIDELITY 43).
std::string shortDate(std::string_view date) {
    std::string text(date.substr(0, 6));
    text += date.substr(date.size() < 2 ? 0 : date.size() - 2);
    return text;
}

}  // namespace

std::string runLogLine(std::string_view dateText, std::string_view timeText, std::string_view title,
                       const FitRecord& record) {
    std::string line = shortDate(dateText);
    line += ' ';
    line += timeText.substr(0, 5);
    line += ' ';
    line += title.substr(0, LOG_TITLE_LENGTH);
    line += ' ';
    // The tab to column 42: the line so far is at most 41 long (FIDELITY 43).
    if (line.size() < CLASS_COLUMN - 1) {
        line.append(CLASS_COLUMN - 1 - line.size(), ' ');
    }
    CLASSES_PICTURE.appendTo(line, record.design.classes, NumberPrecision::SINGLE);
    line += "-class";
    CHI_SQUARE_PICTURE.appendTo(line, record.fit.statistics.lrChiSquare, NumberPrecision::DOUBLE);
    DEGREES_PICTURE.appendTo(line, record.fit.statistics.degreesOfFreedom, NumberPrecision::DOUBLE);
    CRITERION_PICTURE.appendTo(line, record.criteria.aic, NumberPrecision::DOUBLE);
    CRITERION_PICTURE.appendTo(line, record.criteria.sbc, NumberPrecision::DOUBLE);
    return line;
}

// The line and its CR LF (FIDELITY 39, 43) are kept whole and reach the disk
// in one write at the close, so lines of runs sharing the directory never
// mix, and a full disk leaves the log as it was. The log is locked meanwhile (other runs
// wait a moment for it), so that a failed write is cut back to the end it
// started at. A log that leads to a file the run has read (a link to the
// data file) is never written.
void appendRunLogLine(std::string_view title, const FitRecord& record) {
    SequentialFile log;
    openSequentialFile(log, RUN_LOG_NAME, FileMode::APPEND);
    struct stat status;
    if (fstat(log.descriptor, &status) == 0 && isInputOfThisRun(status)) {
        stopWithRunTimeError(RunTimeError::RUN_LOG_IS_INPUT, ErrorContext{RUN_LOG_NAME, 0, ""});
    }
    lockWithin(log.descriptor, RUN_LOG_LOCK_WAIT_MS);
    keepWholeUntilClose(log);
    writeLine(log, runLogLine(currentDateText(), currentTimeText(), title, record));
    closeFile(log);
}
