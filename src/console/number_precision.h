#pragma once

/// The storage precision of a value that is read or rendered: SINGLE for a
/// 32-bit float, DOUBLE for a 64-bit double. It chooses the digits shown, the
/// exponent letter (E or D) and the overflow limit when a number is read.
enum class NumberPrecision { SINGLE, DOUBLE };
