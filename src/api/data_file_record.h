#pragma once

// What a front end that reads data files keeps of one file beside the data
// set's record: the file's name and title, and why it has no models, when it
// has none. The failure is kept as its value (the reader's refusal, the
// front door's refusal or the core's failure) and worded where it is
// written.

#include <string>

#include "api/data_set_record.h"
#include "console/run_time_error.h"

/// Why a data file has no models: a file could not be read (the data file,
/// or a file read against it, such as a rater constraint file), or the
/// analysis refused the request or failed as a whole. Nothing failed when
/// neither says so.
struct DataFileFailure {
    ReadFailure reading;       ///< a file refused, with its place
    AnalysisFailure analysis;  ///< the request refused, or the analysis failed
    /// True when either says so.
    bool failed() const { return reading.failed() || analysis.failed(); }
};

/// The words of the failure as every output writes them: the reading's
/// line placed in its file (readFailureText), else the analysis's message
/// (the refusal's text or the core failure's message); empty for no failure.
std::string dataFileFailureText(const DataFileFailure& failure);

/// A data set read from a file: the record of its analysis with the file's
/// name and title, or why it has none. The outputs of the record (the
/// text, api/text_output.h) read it; a front end adds what it keeps beside.
struct DataFileRecord : DataSetRecord {
    std::string file;       ///< the name as given
    std::string title;      ///< a counts file's line 1, the file name, or the title given
    DataFileFailure error;  ///< why it has no models, when it has none
};
