// Base-10^4 coefficients: a word w of radix 10^8 is staged as the pair
// (high, low) = (trunc(w / 10^4), w - 10^4 high) in two consecutive doubles.
//
// For every non-negative 32-bit word the integer quotient w / 10000 equals
// trunc(w * 1e-4) taken in doubles: the double product never crosses an
// integer, since 1e-4 is stored slightly too large (by a relative 5e-17) and
// w / 10^4 is either an integer or at least 1e-4 away from one. So the split
// runs in integer arithmetic, which the compiler vectorises.
#pragma once

#include <cstdint>

namespace quillion {

inline constexpr std::int32_t kCoefficientRadix = 10000;
inline constexpr double kCoefficientBase = 1.0e4;
inline constexpr double kInverseCoefficientBase = 1.0e-4;

// A product coefficient t rounds to the integer r only when
// (t - r)^2 < kRoundingThreshold, that is within about 1e-6 of r +- 1/2;
// otherwise the product is not exact and the run ends.
inline constexpr double kRoundingThreshold = 0.249999;

struct WordHalves {
  std::int32_t high;
  std::int32_t low;
};

constexpr WordHalves SplitWord(std::int32_t w) {
  const std::int32_t high = w / kCoefficientRadix;
  return {high, w - high * kCoefficientRadix};
}

}  // namespace quillion
