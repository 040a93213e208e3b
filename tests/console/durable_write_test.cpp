/*
 * Runs sets of output files through checking, preparing, committing and then finishing or rolling
 * back, and looks at what is really left on disk. A test fills the shared set with add, whose
 * order gives each output the index a failure reports, then calls writeAllOutputs or single steps
 * where it has to look in between. Listings of the directory show files left beside the targets.
 * The last tests go below the set, to the file beside a target and to one append. The scratch
 * files have relative names, so the scratch directory must stay the working directory throughout.
 */
#include "console/durable_write.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "console/durable_replacement.h"
#include "support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

class DurableWriteTest : public ScratchDirectoryTest {
  protected:
    // A fatal failure inside a helper only returns from that helper. The macro passes it on, so
    // gtest skips the test body instead of writing into whatever directory is current.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(enterScratchDirectory("/tmp/talven_durable_test_XXXXXX"));
    }

    // Runs after a failed assertion too, so a set abandoned half-way is still dropped. That comes
    // before leaving the directory, because the outputs' names are relative to it.
    void TearDown() override {
        dropOutputs(outputs);
        leaveScratchDirectory();
    }

    // Hidden names and subdirectories are listed as well, so comparing with an exact set also
    // catches a leftover file whose name starts with a dot.
    static std::set<std::string> entries() {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(".")) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    // The run log flag follows the exact spelling: "talven.log" sets it, "./talven.log" does not,
    // and the checks have to find that second case by the file itself.
    void add(const std::string& name, const std::string& text,
             OutputKind kind = OutputKind::REPLACE) {
        OutputFile file;
        file.name = name;
        file.kind = kind;
        file.runLog = name == "talven.log";
        file.text = text;
        outputs.files.push_back(file);
    }

    /// Checks, makes ready and commits; the first failure.
    OutputFailure writeAllOutputs() {
        OutputFailure failure = checkOutputs(outputs);
        if (!failure.failed) {
            failure = prepareOutputs(outputs);
        }
        if (!failure.failed) {
            failure = commitOutputs(outputs);
        }
        // Finishing follows a successful commit only. After a failure the set stays as the failing
        // step left it, for the test to inspect and TearDown to drop.
        if (!failure.failed) {
            finishOutputs(outputs);
        }
        return failure;
    }

    OutputSet outputs;
};

// ---- The checks before any work ----------------------------------------

struct Refusal {
    const char* description;
    std::vector<std::string> names;  // the outputs, in order
    RunTimeError error;
    // Counted from 0 in the order of names, so 1 means that the first output passed and the second
    // was refused.
    std::size_t output;  // the one refused
};

// gtest finds this by argument-dependent lookup and uses it to print the parameter; otherwise it
// would show the raw bytes of the struct.
void PrintTo(const Refusal& r, std::ostream* os) {
    *os << r.description;
}

class CheckTest : public DurableWriteTest, public testing::WithParamInterface<Refusal> {};

TEST_P(CheckTest, RefusesTheOutputWithTheFittingError) {
    const Refusal& r = GetParam();
    put("data.txt", "data");
    put("talven.log", "log");
    put("held.txt", "held");
    fs::create_directory("folder");
    // Nobody opens the FIFO for reading, and a plain blocking open for writing would wait for a
    // reader forever.
    ASSERT_EQ(mkfifo("fifo", 0644), 0);
    fs::create_symlink("data.txt", "link.txt");
    // A flock belongs to the open file description, not to the process, so this descriptor
    // conflicts with another open of held.txt even within the same test and can act as the other
    // run.
    const int other = open("held.txt", O_RDWR);
    ASSERT_EQ(flock(other, LOCK_EX), 0);
    outputs.inputs = {"data.txt"};
    outputs.runLogName = "talven.log";
    for (const std::string& name : r.names) {
        add(name, "text");
    }
    const OutputFailure failure = checkOutputs(outputs);
    // Closed before the assertions, since a fatal one returns at once and would leave the
    // descriptor open and the lock held.
    close(other);
    ASSERT_TRUE(failure.failed);
    EXPECT_EQ(failure.error, r.error) << runTimeErrorMessage(failure.error);
    EXPECT_EQ(failure.output, r.output);
    EXPECT_EQ(contents("data.txt"), "data");
    EXPECT_EQ(contents("talven.log"), "log");
    EXPECT_FALSE(fs::exists("new.txt")) << "a check makes no file";
}

// Each case spells its name so that comparing strings is not enough. "folder/../new.txt" and
// "new.txt" are one file, yet neither exists, so there is no inode to compare either.
INSTANTIATE_TEST_SUITE_P(
    Names, CheckTest,
    testing::Values(
        Refusal{"empty name", {"a.txt", ""}, RunTimeError::BAD_FILE_NAME_OR_NUMBER, 1},
        Refusal{"the run log", {"./talven.log"}, RunTimeError::RESULTS_FILE_IS_RUN_LOG, 0},
        Refusal{"an input by a link", {"link.txt"}, RunTimeError::SAME_FILE_AS_INPUT, 0},
        Refusal{"two outputs, neither there yet",
                {"new.txt", "folder/../new.txt"},
                RunTimeError::OUTPUT_NAMED_TWICE,
                1},
        Refusal{"a missing directory", {"nowhere/a.txt"}, RunTimeError::PATH_NOT_FOUND, 0},
        Refusal{"a directory", {"folder"}, RunTimeError::PATH_FILE_ACCESS_ERROR, 0},
        Refusal{"a FIFO without a reader", {"fifo"}, RunTimeError::PATH_FILE_ACCESS_ERROR, 0},
        Refusal{
            "held by another run", {"a.txt", "held.txt"}, RunTimeError::RESULTS_FILE_IN_USE, 1}));

TEST_F(DurableWriteTest, TheRunLogLeadingToAnInputIsRefusedAsSuch) {
    put("data.txt", "data");
    fs::create_symlink("data.txt", "talven.log");
    outputs.inputs = {"data.txt"};
    outputs.runLogName = "talven.log";
    // The output is both the run log and, through the link, an input. The expected error is the
    // one about the log, not the general SAME_FILE_AS_INPUT.
    add("talven.log", "a line\r\n", OutputKind::APPEND);
    const OutputFailure failure = checkOutputs(outputs);
    ASSERT_TRUE(failure.failed);
    EXPECT_EQ(failure.error, RunTimeError::RUN_LOG_IS_INPUT);
}

// A regular file behind the other descriptor (standard output sent to a
// file) is an output of the run too; a device is not.
TEST_F(DurableWriteTest, TheOtherDescriptorsFileIsAnotherOutput) {
    const int other = open("out.txt", O_WRONLY | O_CREAT, 0644);
    outputs.otherOutput = other;
    add("./out.txt", "text");
    const OutputFailure failure = checkOutputs(outputs);
    close(other);
    ASSERT_TRUE(failure.failed);
    EXPECT_EQ(failure.error, RunTimeError::OUTPUT_NAMED_TWICE);

    outputs = OutputSet{};
    outputs.otherOutput = open("/dev/null", O_WRONLY);
    add("/dev/null", "text");
    EXPECT_FALSE(checkOutputs(outputs).failed);
    close(outputs.otherOutput);
}

// ---- Writing: all or nothing -------------------------------------------

TEST_F(DurableWriteTest, EveryOutputGetsItsTextAndNothingIsLeftBeside) {
    put("a.txt", "old a");
    // The byte 0x1a at offset 5 is the old end marker. The appended text starts on it, not after
    // it: 5 old bytes and 6 new ones give 11.
    put("log.txt", "old\r\n\x1a");
    add("a.txt", "new a");
    add("b.txt", "new b");
    add("log.txt", "line\r\n", OutputKind::APPEND);
    const OutputFailure failure = writeAllOutputs();
    ASSERT_FALSE(failure.failed) << runTimeErrorMessage(failure.error);
    EXPECT_EQ(contents("a.txt"), "new a");
    EXPECT_EQ(contents("b.txt"), "new b");
    EXPECT_EQ(contents("log.txt"), "old\r\nline\r\n") << "over the old end marker";
    EXPECT_EQ(entries(), (std::set<std::string>{"a.txt", "b.txt", "log.txt"}));
}

TEST_F(DurableWriteTest, AFailingOutputLeavesEveryOldFile) {
    if (access("/dev/full", W_OK) != 0) {
        GTEST_SKIP() << "/dev/full is not there";
    }
    put("a.txt", "old a");
    add("a.txt", "new a");
    add("b.txt", "new b");
    add("log.txt", "line\r\n", OutputKind::APPEND);
    // Writes to /dev/full fail with ENOSPC on Linux. Being added last, at index 3, it fails with a
    // replacement, a new file and an append ahead of it that must all come to nothing.
    add("/dev/full", "text");
    const OutputFailure failure = writeAllOutputs();
    ASSERT_TRUE(failure.failed);
    EXPECT_EQ(failure.error, RunTimeError::DISK_FULL);
    EXPECT_EQ(failure.output, 3u);
    EXPECT_EQ(contents("a.txt"), "old a");
    EXPECT_EQ(entries(), (std::set<std::string>{"a.txt"})) << "no new file, no new log";
}

// A failure after the commit (standard output) takes every output back: a
// renamed file, a text in place (hard links), a made file and an append
// over an old end marker, each then as it was, its state said.
TEST_F(DurableWriteTest, ARollBackAfterTheCommitLeavesEveryOldFile) {
    put("a.txt", "old a");
    put("shared.txt", std::string(100, 'o'));
    fs::create_hard_link("shared.txt", "second.txt");
    put("log.txt", "old\r\n\x1a");
    // Ten bytes go over a hundred, so the roll back has to restore both the overwritten start and
    // the length.
    add("a.txt", "new a");
    add("shared.txt", "new shared");
    add("b.txt", "new b");
    add("log.txt", "line\r\n", OutputKind::APPEND);
    // The steps of writeAllOutputs without finishOutputs, because the roll back has to come
    // between commit and finish.
    OutputFailure failure = checkOutputs(outputs);
    if (!failure.failed) {
        failure = prepareOutputs(outputs);
    }
    if (!failure.failed) {
        failure = commitOutputs(outputs);
    }
    ASSERT_FALSE(failure.failed) << runTimeErrorMessage(failure.error);
    ASSERT_EQ(contents("b.txt"), "new b");
    rollBackOutputs(outputs);
    EXPECT_EQ(contents("a.txt"), "old a");
    EXPECT_EQ(contents("shared.txt"), std::string(100, 'o'));
    EXPECT_EQ(contents("second.txt"), std::string(100, 'o'));
    EXPECT_EQ(contents("log.txt"), "old\r\n\x1a");
    EXPECT_EQ(entries(), (std::set<std::string>{"a.txt", "log.txt", "second.txt", "shared.txt"}));
    // In the order of the add calls. Only b.txt had no old file, so it is NOT_MADE where the
    // others are KEPT.
    const OutputState expected[] = {OutputState::KEPT, OutputState::KEPT, OutputState::NOT_MADE,
                                    OutputState::KEPT};
    for (std::size_t i = 0; i < outputs.files.size(); ++i) {
        EXPECT_EQ(stateOf(outputs.files[i]), expected[i]) << outputs.files[i].name;
    }
}

TEST_F(DurableWriteTest, AnAppendWithNoTextMakesNoFile) {
    add("log.txt", "", OutputKind::APPEND);
    EXPECT_FALSE(writeAllOutputs().failed);
    EXPECT_FALSE(fs::exists("log.txt"));
}

TEST_F(DurableWriteTest, HardLinksAreWrittenInPlaceAndLinksStayLinks) {
    put("shared.txt", std::string(100, 'o'));
    fs::create_hard_link("shared.txt", "second.txt");
    put("target.txt", "old");
    fs::create_symlink("target.txt", "symbolic.txt");
    // The inode tells writing in place from renaming: a renamed file would bring a new inode and
    // leave second.txt with the old text.
    struct stat before {};
    ASSERT_EQ(stat("shared.txt", &before), 0);
    add("shared.txt", "new");
    add("symbolic.txt", "through the link");
    ASSERT_FALSE(writeAllOutputs().failed);
    struct stat after {};
    ASSERT_EQ(stat("shared.txt", &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(contents("second.txt"), "new") << "cut after the new text";
    EXPECT_TRUE(fs::is_symlink("symbolic.txt"));
    EXPECT_EQ(contents("target.txt"), "through the link");
}

// A text given by its source, piece by piece, lands as the same text would:
// in a new file beside (more than the write buffer, so in several writes),
// in place over a hard-linked file (counted for its space, then cut after
// it), and on a device; a source that stops leaves the old file.
TEST_F(DurableWriteTest, ATextGivenPieceByPieceIsWrittenAsTheWholeText) {
    std::string big;
    // Numbered lines of uneven length make a lost, repeated or swapped piece change the text,
    // which a run of equal bytes would hide.
    for (int i = 0; big.size() < 3u * 1024 * 1024; ++i) {
        big += std::to_string(i) + (i % 7 == 0 ? std::string(40000, 'x') : std::string()) + "\n";
    }
    // The source holds a reference, so the string must outlive it; big and shortText last to the
    // end of the test. Each call starts again at byte 0, which lets one source be counted first
    // and written afterwards.
    const auto piecesOf = [](const std::string& text) {
        return TextSource([&text](const TextPiece& put) {
            for (std::size_t at = 0; at < text.size(); at += 1000) {
                if (!put(std::string_view(text).substr(at, 1000))) {
                    return false;
                }
            }
            return true;
        });
    };
    EXPECT_EQ(sourceLength(piecesOf(big)), static_cast<long long>(big.size()));
    put("shared.txt", std::string(5000, 'o'));
    fs::create_hard_link("shared.txt", "second.txt");
    const std::string shortText = "short text in place";
    add("big.txt", "");
    outputs.files.back().source = piecesOf(big);
    add("shared.txt", "");
    outputs.files.back().source = piecesOf(shortText);
    add("/dev/null", "");
    outputs.files.back().source = piecesOf(big);
    ASSERT_FALSE(writeAllOutputs().failed);
    EXPECT_EQ(contents("big.txt"), big);
    EXPECT_EQ(contents("second.txt"), shortText);
    EXPECT_EQ(entries(), (std::set<std::string>{"big.txt", "shared.txt", "second.txt"}));

    outputs = OutputSet{};
    add("big.txt", "");
    // Hands over one piece and then reports a stop whether or not the piece was taken, so the new
    // text is already begun when the source gives up.
    outputs.files.back().source = [](const TextPiece& put) { return put("half") && false; };
    const OutputFailure failure = writeAllOutputs();
    EXPECT_TRUE(failure.failed);
    EXPECT_EQ(contents("big.txt"), big);
    EXPECT_EQ(entries(), (std::set<std::string>{"big.txt", "shared.txt", "second.txt"}));
}

// ---- The pieces underneath ------------------------------------------------

// The new file beside a target keeps within the longest name a directory
// allows, however long the target's own name is.
TEST_F(DurableWriteTest, AFileBesideATargetOfTheLongestNameFits) {
    // 255 bytes is the usual limit for one name on Linux, so adding anything to the full target
    // name would be too long.
    const std::string name(255, 'n');
    put(name, "old");
    FileBeside beside;
    ASSERT_EQ(makeFileBeside(name, nullptr, beside), 0);
    EXPECT_LE(beside.name.size(), 255u);
    EXPECT_EQ(beside.name.substr(0, 2), ".n");
    ASSERT_EQ(fillFileBeside(beside, "new"), 0);
    ASSERT_EQ(renameFileBeside(beside), 0);
    EXPECT_EQ(contents(name), "new");
    EXPECT_EQ(entries().size(), 1u);
}

TEST_F(DurableWriteTest, NewFilesNotYetRenamedAreRemovedOnTheWayOut) {
    put("a.txt", "old");
    FileBeside first;
    FileBeside second;
    ASSERT_EQ(makeFileBeside("a.txt", nullptr, first), 0);
    ASSERT_EQ(makeFileBeside("b.txt", nullptr, second), 0);
    // The old a.txt and the two new files; b.txt itself does not exist yet.
    EXPECT_EQ(entries().size(), 3u);
    // Takes no argument, so it must know the files without being handed first and second.
    removeFilesBeside();
    EXPECT_EQ(entries(), (std::set<std::string>{"a.txt"}));
    dropFileBeside(first);
    dropFileBeside(second);
}

// A write that stops part-way (here at the file size limit) is cut back to
// the old length, and an end marker it went over is put back.
TEST_F(DurableWriteTest, AnAppendFailingPartWayIsCutBack) {
    // By default SIGXFSZ ends the process. Once ignored, a write beyond the limit returns EFBIG
    // instead.
    const auto previous = signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    for (const std::string& old : {std::string("old text\r\n"), std::string("old\x1a tail")}) {
        SCOPED_TRACE(old);
        put("log.txt", old);
        const int descriptor = open("log.txt", O_WRONLY | O_APPEND);
        // The offset of the end marker, or -1 for none. In the second text it is 3, with " tail"
        // behind it that has to survive too.
        const long long marker = old.find('\x1a') != std::string::npos ? 3 : -1;
        // Only the soft limit changes, so it may be raised again afterwards. It leaves 10 bytes
        // beyond the old length, 20 in all for the first text and 19 for the second, too few for
        // 100 new ones.
        rlimit small = limit;
        small.rlim_cur = old.size() + 10;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        const int error = appendWhole(descriptor, std::string(100, 'n'), marker);
        // Lifted before anything else is written, as the limit holds for the whole process,
        // including the next put.
        setrlimit(RLIMIT_FSIZE, &limit);
        close(descriptor);
        EXPECT_EQ(error, EFBIG);
        EXPECT_EQ(contents("log.txt"), old);
    }
    signal(SIGXFSZ, previous);
}

}  // namespace
