// The bound and the floor constant of the rounding of product coefficients
// (fft/coefficient_rounding.inc).
#pragma once

namespace quillion {

// Values are rounded only below 2^51 in magnitude; the floor adds and takes
// away 2^52.
inline constexpr double kTwoTo51 = 2251799813685248.0;
inline constexpr double kTwoTo52 = 4503599627370496.0;

}  // namespace quillion
