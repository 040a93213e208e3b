#include "console/clock_text.h"

#include <stdio.h>
#include <time.h>

namespace {

/// The local time now, broken down, with the hundredths of its second.
struct tm localNow(int& hundredths) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm parts {};
    localtime_r(&now.tv_sec, &parts);
    hundredths = static_cast<int>(now.tv_nsec / 10000000L);
    return parts;
}

}  // namespace

long long monotonicMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000LL + now.tv_nsec / 1000LL;
}

std::string formatDateText(int month, int day, int year) {
    char text[32];
    snprintf(text, sizeof text, "%02d-%02d-%04d", month, day, year);
    return text;
}

std::string formatTimeText(int hours, int minutes, int seconds, int hundredths) {
    // The seconds are rounded from the hundredths; the carry runs into the
    // minutes and hours, and the hour is not wrapped (FIDELITY 44).
    if (hundredths >= 50) {
        seconds += 1;
    }
    if (seconds >= 60) {
        seconds -= 60;
        minutes += 1;
    }
    if (minutes >= 60) {
        minutes -= 60;
        hours += 1;
    }
    char text[32];
    snprintf(text, sizeof text, "%02d:%02d:%02d", hours, minutes, seconds);
    return text;
}

std::string currentDateText() {
    int hundredths = 0;
    const struct tm parts = localNow(hundredths);
    return formatDateText(parts.tm_mon + 1, parts.tm_mday, parts.tm_year + 1900);
}

std::string currentTimeText() {
    int hundredths = 0;
    const struct tm parts = localNow(hundredths);
    // A leap second (tm_sec 60) reads as the last second of its minute.
    const int seconds = parts.tm_sec > 59 ? 59 : parts.tm_sec;
    return formatTimeText(parts.tm_hour, parts.tm_min, seconds, hundredths);
}
