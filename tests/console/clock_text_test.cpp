/*
 * Checks that a time of day is rounded to whole seconds and that times and dates print at a fixed
 * width. Texts for given values are compared whole, those read from the clock only by their length
 * and separators.
 */
#include "console/clock_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TimeCase {
    int hours, minutes, seconds, hundredths;
    const char* text;
};

class TimeTextTest : public ::testing::TestWithParam<TimeCase> {};

TEST_P(TimeTextTest, SecondsRoundedFromHundredths) {
    const TimeCase& c = GetParam();
    EXPECT_EQ(formatTimeText(c.hours, c.minutes, c.seconds, c.hundredths), c.text);
}

// From 50 hundredths up a second is added and carried on: 12:34:59 and 50 gives 12:35:00. At the
// end of the day the carry stops at 24:00:00 and does not wrap to 00:00:00.
INSTANTIATE_TEST_SUITE_P(
    Cases, TimeTextTest,
    ::testing::Values(TimeCase{0, 0, 0, 0, "00:00:00"}, TimeCase{9, 5, 7, 49, "09:05:07"},
                      TimeCase{9, 5, 7, 50, "09:05:08"}, TimeCase{12, 34, 59, 50, "12:35:00"},
                      TimeCase{12, 59, 59, 99, "13:00:00"}, TimeCase{23, 59, 59, 49, "23:59:59"},
                      TimeCase{23, 59, 59, 50, "24:00:00"}, TimeCase{23, 59, 59, 60, "24:00:00"}));

TEST(DateTextTest, TwoDigitMonthAndDayFourDigitYear) {
    EXPECT_EQ(formatDateText(3, 7, 1994), "03-07-1994");
    EXPECT_EQ(formatDateText(12, 31, 2026), "12-31-2026");
}

TEST(ClockTextTest, CurrentTextsHaveTheirForm) {
    const std::string date = currentDateText();
    const std::string time = currentTimeText();
    ASSERT_EQ(date.size(), 10u);
    EXPECT_EQ(date[2], '-');
    EXPECT_EQ(date[5], '-');
    ASSERT_EQ(time.size(), 8u);
    EXPECT_EQ(time[2], ':');
    EXPECT_EQ(time[5], ':');
    EXPECT_LE(time, "24:00:00");
}

}  // namespace
