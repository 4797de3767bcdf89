// The numeric functions shared by the elementwise operations, the staging of
// product coefficients and the rounding check. Every value that passes through
// them in the calculation is an integer below 2^53, so they are exact.
#pragma once

#include <cmath>
#include <cstdint>

namespace quillion {

// The radix of a word of a number, R = 10^8, as an integer and as doubles.
inline constexpr std::int32_t kRadix = 100000000;
inline constexpr double kRadixReal = 1.0e8;
inline constexpr double kInverseRadix = 1.0e-8;

// x truncated toward zero for |x| < 2^63: the conversion to a 64-bit integer
// and back, one instruction each way. Every value truncated in the carry
// loops is an integer (or such an integer times 1e-8 or 1e-4) below 2^53,
// where this is exactly TruncateReal.
inline double Truncate(double x) { return static_cast<double>(static_cast<std::int64_t>(x)); }

// x truncated toward zero, as a double, for any x.
inline double TruncateReal(double x) { return x > 0.0 ? std::floor(x) : -std::floor(-x); }

// Nearest integer, halves away from zero, as a double.
inline double RoundHalfAway(double x) {
  return x >= 0.0 ? std::floor(x + 0.5) : -std::floor(0.5 - x);
}

// Decimal logarithm as the natural logarithm times log10(e).
inline double Log10Real(double x) { return std::log(x) * 0.4342944819032518; }

// b^e in 32-bit integer arithmetic by repeated squaring, low bits of e first.
inline std::int32_t IntegerPower(std::int32_t b, std::int32_t e) {
  std::uint32_t result = 1;
  std::uint32_t base = static_cast<std::uint32_t>(b);
  for (std::uint32_t bits = static_cast<std::uint32_t>(e); bits != 0; bits >>= 1) {
    if (bits & 1u) result *= base;
    base *= base;
  }
  return static_cast<std::int32_t>(result);
}

}  // namespace quillion
