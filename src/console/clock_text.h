#pragma once

#include <string>

/// The local date as mm-dd-yyyy (FIDELITY 44).
std::string currentDateText();
/// The local time as hh:mm:ss, seconds rounded from the hundredths (the hour
/// is not wrapped: 23:59:59.50 reads "24:00:00"). FIDELITY 44
std::string currentTimeText();

/// Microseconds on the monotonic clock (from an arbitrary start): intervals
/// only, never changed by a set clock.
long long monotonicMicroseconds();

/// The date text of a day: month 1..12, day 1..31, year.
std::string formatDateText(int month, int day, int year);
/// The time text of a time of day given to the hundredth of a second.
std::string formatTimeText(int hours, int minutes, int seconds, int hundredths);
