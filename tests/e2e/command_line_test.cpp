// The conventions of the command line: usage errors (status 2 and a hint),
// bad files (status 1, `talven: FILE:LINE: message`, nothing else written),
// --help, --version, the interactive program without arguments, and the
// manual page.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "e2e/cli_fixture.h"

#ifndef TALVEN_VERSION
// Fallback for a build that defines no version. HelpAndVersion compares the program's answer with
// this text, so under the fallback it passes only if the program itself prints "talven unknown".
#define TALVEN_VERSION "unknown"
#endif
#ifndef TALVEN_MAN_PAGE
// Fallback for a build that defines no path. It is relative, so groff and readFile both look for
// it from the directory the tests are started in.
#define TALVEN_MAN_PAGE "man/talven.1"
#endif

namespace {

// The literals join into one line with a single line end. Standard error is compared with it as a
// whole, so any change to the program's usage line, even a blank, has to be repeated here.
constexpr const char* HINT =
    "usage: talven fit DATA... [-i counts|ratings|table] [-n N] [-c LIST] [-k [C=]FILE] [-f "
    "FORMAT] [-o FILE]; talven --help for more\n";

// One bad command line. The name becomes part of the test's name, so it has to be unique in the
// table and made of letters, digits or underscores, as GoogleTest requires.
struct UsageCase {
    const char* name;
    std::vector<std::string> arguments;  ///< after the program name
    // Held without the "talven: " prefix and the line end, both of which the test adds.
    const char* message;                 ///< the first line of standard error
};

// Holds no state: each case makes its own scratch directory in the test body.
class UsageError : public ::testing::TestWithParam<UsageCase> {};

// Compares all of standard error, not a part of it. For NoDataFile the expected text is "talven:
// DATA is required", a line end, then HINT; a second complaint or a missing hint fails the case.
TEST_P(UsageError, ExitsWithTwoAndAHint) {
    // Both example files really exist here, so a case that names them is refused for its arguments
    // and not for a missing file, which would give status 1.
    const std::string dir = cli_test::exampleDir("cli-usage", {"example.dat", "example.con"});
    const e2e::RunResult run = e2e::runWithArguments(GetParam().arguments, dir);
    EXPECT_EQ(run.exitStatus, 2);
    // The std::string comes first because two C strings cannot be joined with +.
    EXPECT_EQ(run.err, std::string("talven: ") + GetParam().message + "\n" + HINT);
    EXPECT_EQ(run.out, "");
}

// Limits are tried just outside the range: 0 and 1001 for 1..1000. The upper limit of
// --max-iterations depends on the other options: with --classic or -o it is 16777216, without them
// 9223372036854775807, hence two groups of cases. A text that is no number gives "Could not
// convert", while a readable number out of range gets the option's own message: "+4" is the first
// kind, a seed of "-1" the second. Empty values and those with a blank are expected in quotes,
// others bare.
const UsageCase USAGE_CASES[] = {
    {"UnknownOption",
     {"fit", "example.dat", "--bogus"},
     "The following argument was not expected: --bogus"},
    {"UnknownCommand", {"example.dat"}, "unknown command \"example.dat\" (the command is fit)"},
    {"NoDataFile", {"fit"}, "DATA is required"},
    {"TrialsBelowOne", {"fit", "example.dat", "-n", "0"}, "--trials: 0 is outside 1..1000"},
    {"TrialsAboveAThousand",
     {"fit", "example.dat", "-n", "1001"},
     "--trials: 1001 is outside 1..1000"},
    {"TrialsNotANumber",
     {"fit", "example.dat", "-n", "four"},
     "Could not convert: --trials = four"},
    {"ClassesAboveTen",
     {"fit", "example.dat", "-c", "1-11"},
     "--classes: \"1-11\": the number of classes is 1 to 10"},
    {"ClassesZero",
     {"fit", "example.dat", "-c", "0"},
     "--classes: \"0\": the number of classes is 1 to 10"},
    {"ClassesNotAList",
     {"fit", "example.dat", "-c", "2..3"},
     "--classes: \"2..3\" is not a list such as 2, 1-5 or 1,3,5"},
    {"ConstraintsWithoutClasses",
     {"fit", "example.dat", "-c", "1-3", "-k", "example.con"},
     "--constraints: \"example.con\" needs C= (such as 3=example.con) when several numbers of "
     "classes are fitted"},
    {"ConstraintsForClassesNotFitted",
     {"fit", "example.dat", "-c", "1-2", "-k", "3=example.con"},
     "--constraints: \"3=example.con\" is for 3 classes, which are not fitted"},
    {"ConstraintsClassesAboveTen",
     {"fit", "example.dat", "-k", "11=example.con"},
     "--constraints: \"11=example.con\": the number of classes is 1 to 10"},
    {"UnknownFormat",
     {"fit", "example.dat", "-f", "xml"},
     "--format: xml not in {text,json,jsonl,csv}"},
    {"NoPasses",
     {"fit", "example.dat", "--max-iterations", "0", "--classic"},
     "--max-iterations: 0 is outside 1..16777216"},
    {"PassesBeyondTheCounter",
     {"fit", "example.dat", "--max-iterations", "16777217", "--classic"},
     "--max-iterations: 16777217 is outside 1..16777216"},
    {"PassesBeyondTheCounterOfTheReport",
     {"fit", "example.dat", "--max-iterations", "16777217", "-o", "report.txt"},
     "--max-iterations: 16777217 is outside 1..16777216"},
    {"NoEvaluations",
     {"fit", "example.dat", "--max-iterations", "0"},
     "--max-iterations: 0 is outside 1..9223372036854775807"},
    {"EvaluationsBeyondALong",
     {"fit", "example.dat", "--max-iterations", "9223372036854775808"},
     "--max-iterations: 9223372036854775808 is outside 1..9223372036854775807"},
    // Every whole-number option reads decimal digits with an optional minus
    // and nothing else; an empty text is no number, not "none".
    {"TrialsHexadecimal", {"fit", "example.dat", "-n", "0x4"}, "Could not convert: --trials = 0x4"},
    {"TrialsWithPlus", {"fit", "example.dat", "-n", "+4"}, "Could not convert: --trials = +4"},
    {"TrialsEmpty", {"fit", "example.dat", "-n", ""}, "Could not convert: --trials = \"\""},
    {"ThreadsWithABlank",
     {"fit", "example.dat", "--threads", " 4"},
     "Could not convert: --threads = \" 4\""},
    {"PassesWithAnExponent",
     {"fit", "example.dat", "--max-iterations", "1e3"},
     "Could not convert: --max-iterations = 1e3"},
    {"StartsEmpty", {"fit", "example.dat", "--starts", ""}, "Could not convert: --starts = \"\""},
    {"BootstrapBeyond64Bits",
     {"fit", "example.dat", "--bootstrap", "99999999999999999999"},
     "--bootstrap: 99999999999999999999 is not a number of replicates (0 to 1000000)"},
    {"SeedNegative",
     {"fit", "example.dat", "--seed", "-1"},
     "--seed: -1 is not a seed (0 to 18446744073709551615)"},
    {"SeedBeyond64Bits",
     {"fit", "example.dat", "--seed", "18446744073709551616"},
     "--seed: 18446744073709551616 is not a seed (0 to 18446744073709551615)"},
    {"SeedEmpty", {"fit", "example.dat", "--seed", ""}, "Could not convert: --seed = \"\""},
    {"SeedHexadecimal",
     {"fit", "example.dat", "--seed", "0x10"},
     "Could not convert: --seed = 0x10"},
    {"ClassesWithPlus",
     {"fit", "example.dat", "-c", "+2"},
     "--classes: \"+2\" is not a list such as 2, 1-5 or 1,3,5"},
    {"ReportNamedEmpty", {"fit", "example.dat", "-o", ""}, "--report: \"\" names no file"},
    {"PosteriorNamedEmpty",
     {"fit", "example.dat", "--posterior", ""},
     "--posterior: \"\" names no file"},
    {"PlotNamedEmpty", {"fit", "example.dat", "--plot", ""}, "--plot: \"\" names no file"},
    {"EstimatesNamedEmpty",
     {"fit", "example.dat", "--estimates", ""},
     "--estimates: \"\" names no file"},
    // Standard output holds one thing, standard input is read once.
    {"StandardOutputWithFormat",
     {"fit", "example.dat", "--posterior", "-", "-f", "csv"},
     "--posterior -: standard output holds the results of -f; name a file or leave out -f"},
    {"TwoOutputsOnStandardOutput",
     {"fit", "example.dat", "--estimates", "-", "--plot", "-"},
     "--estimates and --plot both name \"-\", standard output, which holds one of them"},
    {"StandardInputTwice",
     {"fit", "-", "example.dat", "-"},
     "DATA: \"-\", standard input, is named more than once"},
    // The form of the data, and the options of one form given with another.
    {"UnknownInput",
     {"fit", "example.dat", "-i", "matrix"},
     "--input: matrix not in {counts,ratings,table}"},
    {"IdOfCounts",
     {"fit", "example.dat", "--id", "1"},
     "--id: only a ratings file (--input ratings) has an id column"},
    {"IdNamedEmpty",
     {"fit", "example.dat", "-i", "ratings", "--id", ""},
     "--id: \"\" names no column"},
    {"TrialsOfRatings",
     {"fit", "example.dat", "-i", "ratings", "-n", "4"},
     "--trials: the cases of a ratings or table file have their own numbers of trials; -n is "
     "for --input counts"},
};

// The lambda names each case after its name field instead of its index, so a failure reads
// Arguments/UsageError.ExitsWithTwoAndAHint/NoDataFile and can be picked with --gtest_filter.
INSTANTIATE_TEST_SUITE_P(Arguments, UsageError, ::testing::ValuesIn(USAGE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// One unreadable input, given as file contents that the test writes out before the run.
struct BadFileCase {
    const char* name;
    // A null pointer and "" are different cases: the first leaves the file missing, the second
    // creates it with no bytes.
    const char* data;         ///< bad.dat, or nullptr for none at all
    const char* constraints;  ///< bad.con, or nullptr for none
    // Unlike the message of UsageCase this one includes the "talven: " prefix and the line end,
    // since the test adds nothing to it.
    const char* message;      ///< all of standard error
};

class BadFile : public ::testing::TestWithParam<BadFileCase> {};

// Runs the program on files written for the case and checks that a failed read leaves no trace
// besides the message.
TEST_P(BadFile, ExitsWithOneAndTheReadersMessage) {
    const BadFileCase& c = GetParam();
    const std::string dir = e2e::makeTempDir("cli-bad");
    // A report, a posterior file and a log are all asked for, so that their absence afterwards
    // means something. The single number of classes lets -k name its file without C=, and sets the
    // 6 values a constraint file must hold.
    std::vector<std::string> arguments = {"fit",        "bad.dat",     "-c",       "3",    "-o",
                                          "report.txt", "--posterior", "post.csv", "--log"};
    if (c.data != nullptr) {
        e2e::writeFile(dir + "/bad.dat", c.data);
    }
    // The option is added only together with its file; otherwise the data cases would also name a
    // bad.con that does not exist.
    if (c.constraints != nullptr) {
        e2e::writeFile(dir + "/bad.con", c.constraints);
        arguments.insert(arguments.end(), {"-k", "bad.con"});
    }
    const e2e::RunResult run = e2e::runWithArguments(arguments, dir);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, c.message);
    // Nothing of a half answer: no output, no files.
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(e2e::fileExists(dir + "/report.txt"));
    EXPECT_FALSE(e2e::fileExists(dir + "/post.csv"));
    EXPECT_FALSE(e2e::fileExists(dir + "/talven.log"));
}

const BadFileCase BAD_FILE_CASES[] = {
    {"Missing", nullptr, nullptr, "talven: bad.dat: File not found\n"},
    {"Empty", "", nullptr, "talven: bad.dat: Input past end of file\n"},
    {"NotANumber", "T\n1 2\n3 12abc 5\n", nullptr, "talven: bad.dat:3: Not a number: \"12abc\"\n"},
    {"MissingNumber", "T\n1,,2 3 4\n", nullptr, "talven: bad.dat:2: Missing number: \",,\"\n"},
    {"NegativeCount", "T\n1 2 -3 4 5\n", nullptr, "talven: bad.dat:2: Negative count: \"-3\"\n"},
    {"ZeroTotal", "T\n0 0 0 0 0\n", nullptr, "talven: bad.dat: Counts sum to 0: \"0\"\n"},
    {"TooFewCounts", "T\n7\n", nullptr,
     "talven: bad.dat: 1 count: N is 1 to 1000, so at least 2 counts are needed\n"},
    {"ConstraintAboveOne", "T\n1 2 3 4 5\n", "-1 -1 -1\n1.5 -1 -1\n",
     "talven: bad.con:2: Constraint value above 1: \"1.5\"\n"},
    {"FixedPrevalencesAboveOne", "T\n1 2 3 4 5\n", "0.7 0.6 -1\n-1 -1 -1\n",
     "talven: bad.con: Fixed prevalences sum to more than 1: \"1.3\"\n"},
    {"AllPrevalencesFixedBelowOne", "T\n1 2 3 4 5\n", "0.1 0.1 0.1\n-1 -1 -1\n",
     "talven: bad.con: Fixed prevalences sum to less than 1: \"0.3\"\n"},
    {"ConstraintFileTooShort", "T\n1 2 3 4 5\n", "-1 -1 -1\n0.05\n",
     "talven: bad.con: 3 classes need 6 values (3 prevalences, 3 probabilities), the file has "
     "4\n"},
};

// Same naming as for the usage cases, under the prefix Files.
INSTANTIATE_TEST_SUITE_P(Files, BadFile, ::testing::ValuesIn(BAD_FILE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Covers both kinds of input: the data file named as the report, and the constraint file named as
// the posterior output.
TEST(CommandLine, AnOutputFileThatIsAnInputIsRefusedAndKept) {
    const std::string dir = cli_test::exampleDir("cli-same", {"example.dat", "example.con"});
    // Read before any run, to be compared with what is left after both.
    const std::string data = e2e::readFile(dir + "/example.dat");
    // "./example.dat" is spelled differently from "example.dat" but is the same file, so a plain
    // comparison of the two names would not catch it.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"fit", "example.dat", "-o", "./example.dat"},
          std::vector<std::string>{"fit", "example.dat", "-c", "3", "-k", "example.con",
                                   "--posterior", "example.con"}}) {
        const e2e::RunResult run = e2e::runWithArguments(arguments, dir);
        EXPECT_EQ(run.exitStatus, 1);
        // Both lists end with the output file, and the message repeats it as typed, "./" included.
        // A new case has to keep the output name last.
        EXPECT_EQ(run.err, "talven: " + arguments.back() + ": Results file is an input file\n");
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(e2e::readFile(dir + "/example.dat"), data);
    // The contents of the example constraint file are spelled out here, so editing that example
    // means editing this line too.
    EXPECT_EQ(e2e::readFile(dir + "/example.con"), "-1 -1 -1\n0.05 -1 0.95\n");
}

TEST(CommandLine, HelpAndVersion) {
    const std::string dir = e2e::makeTempDir("cli-help");
    for (const char* flag : {"--help", "-h"}) {
        const e2e::RunResult help = e2e::runWithArguments({flag}, dir);
        EXPECT_EQ(help.exitStatus, 0);
        // rfind with position 0 can match only at the start, so this tests that the help begins
        // with the usage line.
        EXPECT_EQ(help.out.rfind("Usage: talven ", 0), 0u) << help.out;
        for (const char* option :
             {"--trials", "--classes", "--constraints", "--format", "--report", "--posterior",
              "--log", "--max-iterations", "--version", "--input", "--id", "--title"}) {
            EXPECT_NE(help.out.find(option), std::string::npos) << option;
        }
        EXPECT_EQ(help.err, "");
        // Steps from line end to line end; end - at is the length without the line end, so each
        // help line may have at most 79 characters.
        for (std::size_t at = 0, end; (end = help.out.find('\n', at)) != std::string::npos;
             at = end + 1) {
            EXPECT_LE(end - at, 79u) << help.out.substr(at, end - at);
        }
    }
    // Help asked for after the command has to be the same text as the general help.
    EXPECT_EQ(e2e::runWithArguments({"fit", "--help"}, dir).out,
              e2e::runWithArguments({"--help"}, dir).out);
    // No x.dat exists in this directory, so status 0 in the last case shows that the version is
    // answered without the data file being needed.
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"--version"},
                                                      {"-V"},
                                                      {"fit", "--version"},
                                                      {"fit", "x.dat", "-V"}}) {
        const e2e::RunResult version = e2e::runWithArguments(arguments, dir);
        EXPECT_EQ(version.exitStatus, 0);
        EXPECT_EQ(version.out, std::string("talven ") + TALVEN_VERSION + "\n");
    }
    // Nothing of an interactive run was written.
    EXPECT_FALSE(e2e::fileExists(dir + "/talven.log"));
}

// A model that needs fixed values says how to give them, once for each C,
// and the constraint file's form once.
TEST(CommandLine, AModelThatNeedsConstraintsSaysHowToGiveThem) {
    // Only the data file is copied, and no -k is given, so nothing supplies fixed values for the
    // larger models.
    const std::string dir = cli_test::exampleDir("cli-needs", {"example.dat"});
    const e2e::RunResult run = cli_test::fit(dir, {"example.dat", "-c", "2-4"});
    // Models that lack fixed values do not make the run fail: the advice goes to standard output
    // and the status stays 0.
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    // Searched as one block, so the lines must follow each other directly, with the form of the
    // file after the last C. The sizes are C prevalences plus C probabilities: 6 for C = 3, 8 for
    // C = 4.
    EXPECT_NE(run.out.find("3 classes need fixed values: -k 3=FILE, a file of 6 values\n"
                           "4 classes need fixed values: -k 4=FILE, a file of 8 values\n"
                           "  FILE: C prevalences, then C probabilities; -1 free, 0..1 fixed; "
                           "man talven\n"),
              std::string::npos)
        << run.out;
}

TEST(CommandLine, WithoutArgumentsTheInteractiveProgramRuns) {
    const std::string dir = cli_test::exampleDir("cli-interactive", {"example.dat"});
    // The answers go in the order the program asks: an empty line, the data file, the results
    // file, n, the 4 trials and the 2 classes. This is the order cli_test::interactiveReport uses;
    // an added or dropped question shifts all later answers.
    const e2e::RunResult run = e2e::runRedirected("\nexample.dat\nres.txt\nn\n4\n2\n", dir);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_NE(run.out.find("TALVEN -- ESTIMATE A MIXTURE OF BINOMIALS"), std::string::npos);
    // The classification table is the last part whose figures the fixture checks, so finding its
    // heading shows that the report got that far.
    EXPECT_NE(e2e::readFile(dir + "/res.txt").find("4.  Classification Probabilities"),
              std::string::npos);
}

TEST(CommandLine, ManualPageHasNoLintWarnings) {
    // Without groff the test is skipped, which leaves the section check below undone as well.
    if (std::system("command -v groff > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "groff is not installed (Debian groff-base)";
    }
    // -z drops the formatted page and -ww turns on all warnings, so only complaints are left, and
    // 2>&1 brings them into the pipe. The echo adds groff's exit status, which makes a good run
    // exactly "status=0" and a line end.
    const std::string command =
        std::string("groff -man -ww -z ") + TALVEN_MAN_PAGE + " 2>&1; echo status=$?";
    std::string output;
    // If the pipe cannot be opened, output stays empty and the comparison below fails instead of
    // passing unnoticed.
    if (FILE* pipe = popen(command.c_str(), "r")) {
        // A line longer than the buffer arrives in pieces, which the loop simply joins again.
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            output += buffer;
        }
        pclose(pipe);
    }
    EXPECT_EQ(output, "status=0\n");
    const std::string page = e2e::readFile(TALVEN_MAN_PAGE);
    // groff does not object to a page that lacks a section, so the headings are looked for
    // separately.
    for (const char* section : {".SH NAME", ".SH SYNOPSIS", ".SH DESCRIPTION", ".SH OPTIONS",
                                ".SH FILES", ".SH EXIT STATUS", ".SH EXAMPLES"}) {
        EXPECT_NE(page.find(section), std::string::npos) << section;
    }
}

}  // namespace
