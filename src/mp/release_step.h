// The serial step of the carry releases, shared by the in-core and the
// out-of-core release. Every value here is a non-negative integer below 2^53,
// so the truncating double formulas are exact; trunc is a conversion to a
// 64-bit integer and back.
#pragma once

#include <cstdint>

namespace quillion::release {

inline constexpr double kCoefficientBase = 1.0e4;
inline constexpr double kInverseCoefficientBase = 1.0e-4;

inline double Truncate(double t) { return static_cast<double>(static_cast<std::int64_t>(t)); }

// A word from its high and low coefficient and the carry c from the word
// below; the carry out is left in c.
inline std::int32_t ReleaseWord(double high, double low, double& c) {
  const double t = low + c;
  c = Truncate(t * kInverseCoefficientBase);
  const double lo = t - c * kCoefficientBase;
  const double u = high + c;
  c = Truncate(u * kInverseCoefficientBase);
  const double hi = u - c * kCoefficientBase;
  return static_cast<std::int32_t>(hi * kCoefficientBase + lo);
}

// The carry into the last word of a result from the two positions above it,
// buffer[last - 1] (high) and buffer[last] (low): their integer parts only.
inline double InitialCarry(const double* buffer, std::int32_t last) {
  const double c0 = Truncate(buffer[last] * kInverseCoefficientBase);
  return Truncate((c0 + buffer[last - 1]) * kInverseCoefficientBase);
}

}  // namespace quillion::release
