/*
 * Words a data file's failure, asking the reading first, then the request's refusal, then the
 * analysis, with empty text when none failed.
 */
#include "api/data_file_record.h"

#include "api/refusals.h"
#include "report/failure_message.h"

std::string dataFileFailureText(const DataFileFailure& failure) {
    if (failure.reading.failed()) {
        return readFailureText(failure.reading);
    }
    if (failure.analysis.refusal.failed()) {
        return refusalText(failure.analysis.refusal);
    }
    return failure.analysis.analysis.failed() ? failureMessage(failure.analysis.analysis) : "";
}
