// The command line's parsing, in process.

#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The ends of each range are taken exactly; leading zeros are only digits.
TEST(CommandLine, WholeNumbersAreTakenExactlyToTheEndsOfTheirRanges) {
    // Every value sits at the end of its range. "012" has to come out as 12: a parser that took
    // the leading zero for octal would give 10.
    const std::vector<const char*> arguments = {
        "talven",   "fit",     "example.dat", "-n", "012",       "--seed", "18446744073709551615",
        "--starts", "1000000", "--bootstrap", "0",  "--threads", "1024",   "--max-iterations",
        "16777216"};
    // The vector holds no null pointer after its last argument, so the count passed here is the
    // only thing that tells the parser where the arguments end.
    const Outcome<CommandLine, ReadFailure> line =
        parseCommandLine(static_cast<int>(arguments.size()), arguments.data());
    // ASSERT leaves the test at a refused command line, before the request is looked at; the
    // refusal's own text is then the failure message.
    ASSERT_TRUE(line.ok()) << readFailureLine(line.failure);
    ASSERT_EQ(line.value.action, CommandLine::FIT);
    EXPECT_EQ(line.value.request.trials, 12);
    // 18446744073709551615 is 2^64 - 1, the largest 64-bit unsigned value. Parsing it through a
    // signed type would overflow, and through a double it would round up to 2^64.
    EXPECT_EQ(line.value.request.seed, 18446744073709551615u);
    EXPECT_EQ(line.value.request.randomStarts, 1000000);
    EXPECT_EQ(line.value.request.bootstrap, 0);
    EXPECT_EQ(line.value.request.threads, 1024);
    EXPECT_EQ(line.value.request.maxIterations, 16777216);
    // A seed of 0 is given outright and must be accepted as a value. The other options are left
    // out, so the checks on them below pin their defaults.
    const std::vector<const char*> defaults = {"talven", "fit", "example.dat", "--seed", "0"};
    const Outcome<CommandLine, ReadFailure> plain =
        parseCommandLine(static_cast<int>(defaults.size()), defaults.data());
    ASSERT_TRUE(plain.ok()) << readFailureLine(plain.failure);
    ASSERT_EQ(plain.value.action, CommandLine::FIT);
    EXPECT_EQ(plain.value.request.seed, 0u);
    EXPECT_EQ(plain.value.request.trials, 0);
    EXPECT_EQ(plain.value.request.threads, 0);
    EXPECT_EQ(plain.value.request.maxIterations, 1000000);
    EXPECT_EQ(plain.value.request.reportFile, "");
}

// Puts the program name and the command in front, so a row lists only what follows "fit":
// {"a.dat", "-n", "4"} is parsed as five arguments. The vector is taken by value, so the insertion
// changes a copy and the caller's table of cases stays as it was.
Outcome<CommandLine, ReadFailure> parsed(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), {"talven", "fit"});
    return parseCommandLine(static_cast<int>(arguments.size()), arguments.data());
}

// The command line's own limits: N up to 1000 and up to ten classes, for
// -c and for the C of -k.
TEST(CommandLine, AThousandTrialsAndTenClasses) {
    // The class list mixes a single number with a range, and the constraint option joins a number
    // of classes to a file name by "=". The test creates neither c.dat nor ten.con: parsing has to
    // succeed on the names alone.
    const Outcome<CommandLine, ReadFailure> line =
        parsed({"c.dat", "-n", "1000", "-c", "1,8-10", "-k", "10=ten.con"});
    ASSERT_TRUE(line.ok()) << readFailureLine(line.failure);
    ASSERT_EQ(line.value.action, CommandLine::FIT);
    EXPECT_EQ(line.value.request.trials, 1000);
    // The range 8-10 includes both its ends, so "1,8-10" gives four numbers of classes.
    EXPECT_EQ(line.value.request.classes, (std::vector<int>{1, 8, 9, 10}));
    // The size is asserted first because the next line indexes element 0.
    ASSERT_EQ(line.value.request.constraints.size(), 1u);
    EXPECT_EQ(line.value.request.constraints[0].classes, 10);
}

// The form of the data and the options that belong to one form.
TEST(CommandLine, InputFormAndTheOptionsOfEachForm) {
    // The fifth row gives --id before -i, so whether an id column is allowed can be settled only
    // once all options are read. In the last row "-n" follows --title and is its value, not the
    // trials option. The id "2" is kept as text.
    const struct {
        std::vector<const char*> arguments;  ///< after "fit"
        InputForm input;
        const char* idColumn;
        const char* title;  ///< nullptr: none given
    } cases[] = {
        {{"a.dat"}, InputForm::COUNTS, "", nullptr},
        {{"a.dat", "-i", "counts", "--title", "Clinic"}, InputForm::COUNTS, "", "Clinic"},
        {{"a.csv", "--input", "ratings"}, InputForm::RATINGS, "", nullptr},
        {{"a.csv", "-i", "ratings", "--id", "case", "--title", ""}, InputForm::RATINGS, "case", ""},
        {{"a.csv", "--id", "2", "-i", "ratings"}, InputForm::RATINGS, "2", nullptr},
        {{"t.txt", "-i", "table", "--title", "-n"}, InputForm::TABLE, "", "-n"},
    };
    for (const auto& c : cases) {
        const Outcome<CommandLine, ReadFailure> line = parsed(c.arguments);
        ASSERT_TRUE(line.ok()) << readFailureLine(line.failure);
        ASSERT_EQ(line.value.action, CommandLine::FIT);
        EXPECT_EQ(line.value.request.input, c.input);
        EXPECT_EQ(line.value.request.idColumn, c.idColumn);
        // A title given as "" still counts as given, which is why presence is compared apart from
        // the text.
        EXPECT_EQ(line.value.request.title.has_value(), c.title != nullptr);
        // The check above lets the test go on after a mismatch, so presence is tested again before
        // the optional is dereferenced.
        if (c.title != nullptr && line.value.request.title) {
            EXPECT_EQ(*line.value.request.title, c.title);
        }
    }
}

// --delimiter by name or as the character; 0 when left out (the first
// line's separator).
TEST(CommandLine, DelimiterByNameOrCharacter) {
    // The name and the character itself must give the same result: "semicolon" and ";" both end as
    // ';', and "tab" and a real tab character both as '\t'.
    const struct {
        std::vector<const char*> arguments;
        char delimiter;
    } cases[] = {
        {{"a.csv", "-i", "ratings"}, 0},
        {{"a.csv", "-i", "ratings", "--delimiter", "semicolon"}, ';'},
        {{"a.csv", "-i", "ratings", "--delimiter", ";"}, ';'},
        {{"t.txt", "-i", "table", "--delimiter", "tab"}, '\t'},
        {{"t.txt", "-i", "table", "--delimiter", "\t"}, '\t'},
        {{"t.txt", "-i", "table", "--delimiter", ","}, ','},
        {{"t.txt", "-i", "table", "--delimiter", "blanks"}, ' '},
    };
    for (const auto& c : cases) {
        const Outcome<CommandLine, ReadFailure> line = parsed(c.arguments);
        ASSERT_TRUE(line.ok()) << readFailureLine(line.failure);
        ASSERT_EQ(line.value.action, CommandLine::FIT);
        EXPECT_EQ(line.value.request.delimiter, c.delimiter);
    }
}

// These command lines are refused during parsing, before a data file is needed. Rows without -i
// are judged as counts, the default form, so --id and --delimiter are refused there. The messages
// use the long option name even where the short one was typed: -n is reported as --trials.
TEST(CommandLine, OptionsOfAnotherFormAreUsageErrors) {
    const struct {
        std::vector<const char*> arguments;
        const char* error;
    } cases[] = {
        {{"a.dat", "-i", "matrix"}, "--input: matrix not in {counts,ratings,table}"},
        {{"a.dat", "--id", "1"}, "--id: only a ratings file (--input ratings) has an id column"},
        {{"t.txt", "-i", "table", "--id", "n"},
         "--id: only a ratings file (--input ratings) has an id column"},
        {{"a.csv", "-i", "ratings", "--id", ""}, "--id: \"\" names no column"},
        {{"a.csv", "-i", "ratings", "-n", "4"},
         "--trials: the cases of a ratings or table file have their own numbers of trials; -n is "
         "for --input counts"},
        {{"t.txt", "-i", "table", "-n", "99"},
         "--trials: the cases of a ratings or table file have their own numbers of trials; -n is "
         "for --input counts"},
        {{"a.dat", "--delimiter", ";"},
         "--delimiter: a counts file's numbers are separated by blanks, tabs, commas or line "
         "ends; --delimiter is for --input ratings or table"},
        {{"a.csv", "-i", "ratings", "--delimiter", "pipe"},
         "--delimiter: \"pipe\" is not comma, semicolon, tab or blanks"},
    };
    for (const auto& c : cases) {
        const Outcome<CommandLine, ReadFailure> line = parsed(c.arguments);
        // EXPECT rather than ASSERT, so that one failing row does not keep the rows after it from
        // being checked.
        EXPECT_FALSE(line.ok()) << c.error;
        EXPECT_EQ(readFailureLine(line.failure), c.error);
    }
}

// The method and its defaults: accelerated from 20 random starts unless
// --classic or -o asks for the interactive program's fit (then from the
// usual start alone); --starts given holds with either; the accelerated
// fits' limit takes a long, the classic ones' stops at the pass counter.
TEST(CommandLine, ClassicOrAcceleratedWithTheirStartsAndLimits) {
    struct Case {
        std::vector<const char*> arguments;  ///< after "talven fit example.dat"
        bool classic;
        int starts;
        // Wide enough for the largest limit in the table, 2^63 - 1, which an int could not hold.
        long maxIterations;
    };
    // An explicit --starts 0 must stay 0 and not turn into the default 20, so 0 cannot double as
    // the mark for an option left out. With --classic the default is 0 starts, and --starts 5
    // replaces it. -o alone switches classic on without --classic being typed.
    const Case cases[] = {
        {{}, false, 20, 1000000},
        {{"--classic"}, true, 0, 1000000},
        {{"-o", "report.txt"}, true, 0, 1000000},
        {{"--classic", "--starts", "5"}, true, 5, 1000000},
        {{"--starts", "0"}, false, 0, 1000000},
        {{"--max-iterations", "9223372036854775807"}, false, 20, 9223372036854775807L},
        {{"--classic", "--max-iterations", "16777216"}, true, 0, 16777216},
    };
    for (const Case& c : cases) {
        std::vector<const char*> arguments = {"talven", "fit", "example.dat"};
        // The first row adds nothing, so the bare command with three arguments is what shows the
        // defaults.
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const Outcome<CommandLine, ReadFailure> line =
            parseCommandLine(static_cast<int>(arguments.size()), arguments.data());
        ASSERT_TRUE(line.ok()) << readFailureLine(line.failure);
        ASSERT_EQ(line.value.action, CommandLine::FIT);
        // The number in the message is the argument count: 3 for the bare command, 4 for --classic
        // alone, 5 or 6 for the others. Several rows share a count, so the expected values are
        // needed as well to tell which row failed.
        EXPECT_EQ(line.value.request.classic, c.classic) << arguments.size();
        EXPECT_EQ(line.value.request.randomStarts, c.starts) << arguments.size();
        EXPECT_EQ(line.value.request.maxIterations, c.maxIterations) << arguments.size();
    }
}

// The decision rules' options: the positive classes as a list, each once
// and ascending; a prevalence above 0 and below 1; the text's rules of the
// best or of every model; refusals in the refusal table's words.
TEST(CommandLine, TheDecisionRulesOptions) {
    const Outcome<CommandLine, ReadFailure> line =
        parsed({"a.dat", "--positive-classes", "3,2,3", "--prevalence", "0.05", "--rules", "all",
                "--rules-csv", "r.csv"});
    ASSERT_TRUE(line.ok()) << readFailureLine(line.failure);
    ASSERT_EQ(line.value.action, CommandLine::FIT);
    // "3,2,3" loses its second 3 and is sorted, which leaves {2, 3}.
    EXPECT_EQ(line.value.request.positiveClasses, (std::vector<int>{2, 3}));
    ASSERT_TRUE(line.value.request.prevalence.has_value());
    // Compared exactly, without a tolerance: the text 0.05 must be converted to the same double as
    // the literal.
    EXPECT_EQ(*line.value.request.prevalence, 0.05);
    EXPECT_TRUE(line.value.request.allRules);
    EXPECT_EQ(line.value.request.rulesFile, "r.csv");
    // Without the options, the positive classes are empty and the prevalence has no value, so
    // later code can tell "not asked for" from any value given.
    const Outcome<CommandLine, ReadFailure> plain = parsed({"a.dat"});
    EXPECT_TRUE(plain.value.request.positiveClasses.empty());
    EXPECT_FALSE(plain.value.request.prevalence.has_value());
    EXPECT_FALSE(plain.value.request.allRules);
    // The prevalence 1 is refused because the bound itself is excluded, and 0.1x because the whole
    // text must be a number, not just its start. "2-3" is refused here although -c accepts ranges:
    // this option takes only single numbers separated by commas.
    const struct {
        std::vector<const char*> arguments;
        const char* error;
    } refused[] = {
        {{"a.dat", "--prevalence", "1"},
         "--prevalence: 1 is not a prevalence (above 0 and below 1)"},
        {{"a.dat", "--prevalence", "0.1x"},
         "--prevalence: 0.1x is not a prevalence (above 0 and below 1)"},
        {{"a.dat", "--positive-classes", "0"},
         "--positive-classes: 0 is not a class number (1 to 10)"},
        {{"a.dat", "--positive-classes", "2-3"},
         "--positive-classes: \"2-3\" is not a list of class numbers such as 2 or 2,3"},
        {{"a.dat", "--rules-csv", ""}, "--rules-csv: \"\" names no file"},
    };
    for (const auto& c : refused) {
        const Outcome<CommandLine, ReadFailure> line = parsed(c.arguments);
        EXPECT_FALSE(line.ok()) << c.error;
        EXPECT_EQ(readFailureLine(line.failure), c.error);
    }
    // Only the refusal is checked for an unknown word after --rules; its message is left open.
    EXPECT_FALSE(parsed({"a.dat", "--rules", "some"}).ok());
}

}  // namespace
