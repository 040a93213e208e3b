// The setup dialogue driven by files of answers: its refusals and quiet ends
// as the user sees them on the screens written at every key wait.

#include <gtest/gtest.h>

#include <string>

#include "e2e/e2e_support.h"

namespace {

/// The answers up to the number of trials, for a copy of the example.
const std::string START = "\nexample.dat\nres.txt\nn\n";

struct DialogueRun {
    std::string dir;     ///< working directory of the run
    e2e::RunResult run;  ///< what the run left behind
};

DialogueRun runDialogue(const std::string& tag, const std::string& answers) {
    DialogueRun result;
    result.dir = e2e::makeTempDir(tag);
    e2e::copyExample("example.dat", result.dir);
    e2e::copyExample("example.con", result.dir);
    result.run = e2e::runRedirected(answers, result.dir);
    return result;
}

TEST(Dialogue, MissingDataFileStopsTheRunBeforeTheResultsFileIsAsked) {
    const DialogueRun d = runDialogue("dialogue-missing", "\nnothere.dat\nres.txt\nn\n4\n2\n");
    EXPECT_EQ(d.run.exitStatus, 1);
    EXPECT_EQ(d.run.err, "File not found\nin nothere.dat\n");
    EXPECT_EQ(d.run.out.find("Name of file to print results to?"), std::string::npos);
    EXPECT_FALSE(e2e::fileExists(d.dir + "/res.txt"));
}

// The results file the question made is removed again: nothing is made
// where nothing was, unless it is written.
TEST(Dialogue, AnswerBelowOneEndsQuietlyLeavingNoResultsFileAndNoLogLine) {
    for (const char* answers : {"0\n", "\n", "4\n0\n"}) {
        SCOPED_TRACE(answers);
        const DialogueRun d = runDialogue("dialogue-quiet", START + answers);
        EXPECT_EQ(d.run.exitStatus, 0);
        EXPECT_EQ(d.run.err, "");
        EXPECT_FALSE(e2e::fileExists(d.dir + "/res.txt"));
        EXPECT_FALSE(e2e::fileExists(d.dir + "/talven.log"));
    }
}

TEST(Dialogue, ExistingResultsFileInOverwriteModeIsKeptWhenNoReportIsWritten) {
    const std::string dir = e2e::makeTempDir("dialogue-keep");
    e2e::copyExample("example.dat", dir);
    e2e::writeFile(dir + "/res.txt", "an earlier report\r\n");
    const e2e::RunResult run = e2e::runRedirected(START + "0\n", dir);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(e2e::readFile(dir + "/res.txt"), "an earlier report\r\n");
}

TEST(Dialogue, RangeMessagesShowOnRow23WhileTheKeyIsAwaited) {
    const DialogueRun d = runDialogue("dialogue-range", START + "13\n\n2\n\n4.5\n\n4\n6\n\n0\n");
    EXPECT_EQ(d.run.exitStatus, 0);
    // Each refusal's screen: the question with its answer on row 4 or 5, the
    // message on row 23 and the prompt on row 24.
    const struct {
        const char* question;
        const char* message;
    } refusals[] = {
        {"Number of trials per experiment:               13", "Maximum of 12 trials"},
        {"Number of trials per experiment:               2", "Mimimum of 3 trials"},
        {"Number of trials per experiment:               4.5",
         "Number of trials must be a whole number"},
        {"Number of latent classes:                      6", "Maximum of 5 latent classes"},
    };
    std::size_t from = 0;
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.message);
        const std::string tail =
            std::string("\n") + refusal.message + "\nPress any key to continue...\n\f\n";
        const std::size_t at = d.run.out.find(tail, from);
        ASSERT_NE(at, std::string::npos) << d.run.out;
        const std::size_t screenStart = d.run.out.rfind("\f\n", at) + 2;
        const std::string screen = d.run.out.substr(screenStart, at - screenStart);
        EXPECT_NE(screen.find(std::string("\n") + refusal.question + "\n"), std::string::npos)
            << screen;
        from = at + tail.size();
    }
}

TEST(Dialogue, ConstraintFileThatIsTheResultsFileIsRefused) {
    const DialogueRun d = runDialogue("dialogue-same",
                                      "\nexample.dat\nexample.con\nn\n4\n3\n"
                                      "example.con\n");
    EXPECT_EQ(d.run.exitStatus, 1);
    EXPECT_EQ(d.run.err, "Results file is an input file: \"example.con\"\nin example.con\n");
    EXPECT_EQ(e2e::readFile(d.dir + "/example.con"),
              e2e::readFile(std::string(e2e::examplesDir()) + "/example.con"));
}

// From a file of answers an answer over the limit cannot be cut: a long
// path cut short could name another file and have it overwritten.
TEST(Dialogue, AnOverLongAnswerFromAFileStopsTheRunNamingTheQuestion) {
    const std::string longName = "sub/" + std::string(296, 'r');
    const struct {
        std::string answers;
        const char* question;
    } cases[] = {
        {"\n" + longName + "\nres.txt\nn\n4\n2\n", "Name of file with data to be analyzed?"},
        {"\nexample.dat\n" + longName + "\nn\n4\n2\n", "Name of file to print results to?"},
        {START + std::string(300, '4') + "\n2\n", "Number of trials per experiment:"},
        {"\nexample.dat\nres.txt\nn\n4\n3\n" + longName + "\n",
         "Name of file with constraint information?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.question);
        const DialogueRun d = runDialogue("dialogue-long", c.answers);
        EXPECT_EQ(d.run.exitStatus, 1);
        EXPECT_EQ(d.run.err,
                  std::string("Answer longer than 255 characters: \"") + c.question + "\"\n");
        EXPECT_FALSE(e2e::fileExists(d.dir + "/talven.log"));
        EXPECT_EQ(e2e::readFile(d.dir + "/res.txt"), "");
    }
    // 255 characters are an answer like any other.
    const DialogueRun d =
        runDialogue("dialogue-long", "\n" + std::string(255, 'd') + "\nres.txt\nn\n4\n2\n");
    EXPECT_EQ(d.run.err, "File not found\nin " + std::string(255, 'd') + "\n");
}

}  // namespace
