// Rater constraint files: the fixed values by rater name or number, a
// header, and every refusal with its line.

#include "input/rater_constraints.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The position in this list is the rater index that readings hold, from 0, while a file may count
// raters from 1: "xray" is rater 2 in a reading and "3" in a file.
const std::vector<std::string> NAMES = {"dentist_a", "dentist_b", "xray"};

TEST(RaterConstraints, ReadsValuesByNameOrNumber) {
    const auto reading = readRaterConstraintText(
        "k.csv", "class,rater,value\n1,xray,0\n2 , 3 , 1\n\n2,dentist_a,0.85\n", 2, NAMES, 3);
    ASSERT_TRUE(reading.ok()) << reading.failure.message;
    ASSERT_EQ(reading.value.size(), 3u);
    EXPECT_EQ(reading.value[0].rater, 2);
    // The class keeps its number from the file, unlike the rater: `2 , 3 , 1` gives class 2 and
    // rater 2, with the blanks around the cells dropped.
    EXPECT_EQ(reading.value[1].classIndex, 2);
    EXPECT_EQ(reading.value[1].value, 1);
    EXPECT_EQ(reading.value[2].rater, 0);
    EXPECT_EQ(reading.value[2].value, 0.85);
    const RaterDesign design = raterDesignWith(2, 3, reading.value);
    // The first subscript is the class, counted from 1, and the second the rater, counted from 0,
    // so `1,xray,0` lands at [1][2].
    EXPECT_TRUE(design.probabilityFixed[1][2]);
    EXPECT_EQ(design.probabilityValue[2][0], 0.85);
    EXPECT_EQ(fixedRaterProbabilities(design), 3);
}

TEST(RaterConstraints, RefusesWithTheLine) {
    const struct {
        const char* text;
        // 0 stands for a refusal of the file as a whole, as for a header with nothing after it.
        long line;
        const char* message;
    } cases[] = {
        {"1,xray\n", 1, "2 cells where a line has 3: class, rater, value"},
        {"1,xray,0\n3,xray,0\n", 2, "class \"3\" is not 1 to 2"},
        {"1,nurse,0\n", 1, "no rater \"nurse\" in the ratings"},
        {"1,4,0\n", 1, "no rater \"4\" in the ratings"},
        {"1,xray,1.5\n", 1, "value \"1.5\" is not a number from 0 to 1"},
        {"1,xray,-1\n", 1, "value \"-1\" is not a number from 0 to 1"},
        {"1,xray,0\n1,3,1\n", 2, "class 1, rater 3 given twice"},
        {"class,rater,value\n", 0, "no fixed value"},
    };
    for (const auto& c : cases) {
        const auto reading = readRaterConstraintText("k.csv", c.text, 2, NAMES, 3);
        ASSERT_FALSE(reading.ok()) << c.text;
        // The repeated pair is found by the rater meant, not by its spelling: `1,xray,0` and
        // `1,3,1` collide.
        EXPECT_EQ(reading.failure.message, c.message);
        EXPECT_EQ(reading.failure.context.line, c.line) << c.text;
        EXPECT_EQ(reading.failure.context.fileName, "k.csv");
    }
}

}  // namespace
