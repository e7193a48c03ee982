#pragma once

#include <cmath>

// Half a kopeck: the tolerance of every money comparison.
inline constexpr double kHalfKopeck = 0.005;

// Rounds to kopecks with halves away from zero, on the double's own value (1.005 -> 1.00).
inline double roundKopecks(double amount) {
    return std::round(amount * 100.0) / 100.0;
}

// An amount already rounded to kopecks as a whole number of kopecks, and back.
inline long long kopecksOf(double amount) {
    return std::llround(amount * 100.0);
}
inline double fromKopecks(long long kopecks) {
    return double(kopecks) / 100.0;
}

// Numbers from outside (files, statements, typed text) enter records only when finite.
inline double finiteOr(double value, double fallback = 0.0) {
    return std::isfinite(value) ? value : fallback;
}

// Finite, and its kopecks fit a signed 64-bit integer (about ±9.2e16 roubles): money texts, totals
// and documents are exact only within this range.
inline bool isWithinKopeckRange(double value) {
    return std::isfinite(value) && std::abs(value * 100.0) < 0x1p63;
}

// A line's quantity, price and amount all within the kopeck range.
inline bool isLineWithinKopeckRange(double qty, double price) {
    return isWithinKopeckRange(qty) && isWithinKopeckRange(price) && isWithinKopeckRange(qty * price);
}
