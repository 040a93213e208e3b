// A data file's failure is kept as its value and worded as every output of
// the command line writes it.

#include "api/data_file_record.h"

#include <gtest/gtest.h>

#include <string>

#include "api/refusals.h"

namespace {

// Each failure below fills one part of the value and leaves the others at their defaults, so the
// text shows that the filled part is found wherever it sits.
TEST(DataFileRecord, EveryFailureWordedAsTheOutputsWriteIt) {
    DataFileFailure unread;
    unread.reading.message = "missing.dat: File not found";
    DataFileFailure placed;
    placed.reading = ReadFailure{RunTimeError::NOT_A_NUMBER, ErrorContext{"raters.txt", 3, "x"}};
    DataFileFailure refused;
    refused.analysis.refusal = refusedAs(RefusalKind::CLASSES_OUT_OF_RANGE, "--classes", "11");
    DataFileFailure failed;
    failed.analysis.analysis.kind = FailureKind::OUT_OF_MEMORY;
    const struct {
        const char* what;
        DataFileFailure failure;
        std::string text;
    } cases[] = {
        {"a data file's refusal, placed by its reader", unread, "missing.dat: File not found"},
        {"a rater constraint file's error, placed here", placed,
         "raters.txt:3: Not a number: \"x\""},
        {"the front door's refusal", refused,
         "--classes: \"11\": the number of classes is 1 to 10"},
        {"the core's failure", failed, "Out of memory"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(c.failure.failed()) << c.what;
        EXPECT_EQ(dataFileFailureText(c.failure), c.text) << c.what;
    }
    // A default value stands for success: it has not failed and its text is empty.
    EXPECT_FALSE(DataFileFailure{}.failed());
    EXPECT_EQ(dataFileFailureText(DataFileFailure{}), "");
}

}  // namespace
