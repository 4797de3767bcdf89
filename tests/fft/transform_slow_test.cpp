// The longest transforms: round trips and exact products up to m = 24.
#include <gtest/gtest.h>

#include <vector>

#include "fft/bit_identity.h"
#include "fft/transform.h"
#include "fft/transform_check.h"

namespace quillion {
namespace {

using testing::ConvolveDigits;

TEST(TransformRoundTripLong, ReturnsTheInputAndZerosUpToM24) {
  // Observed: about 1.2e-16 * m, 2.9e-15 at m = 24.
  for (int m = 21; m <= 24; ++m) EXPECT_LE(testing::RoundTripError(m, 800 + m), 2e-16 * m) << "m=" << m;
}

TEST(TransformConvolutionLong, RandomDigitsMultiplyExactlyUpToM24) {
  // Observed largest distances to an integer: 0.027 (m = 21), 0.047 (22),
  // 0.10 (23), 0.31 (24).
  for (int m = 21; m <= 24; ++m) {
    const testing::ConvolutionReport report = ConvolveDigits(m, 600 + m, false);
    EXPECT_TRUE(report.exact) << "m=" << m << " distance " << report.maxDistance;
  }
}

TEST(TransformConvolutionLong, AllNinesMultiplyExactlyUpToM23) {
  // Every entry 9999 is the hardest case: the distance to an integer doubles
  // with each m and reaches 0.375 at m = 23. At m = 24 it reaches 0.5, and
  // that product is no longer exact.
  for (int m = 17; m <= 23; m += 3) {
    const testing::ConvolutionReport report = ConvolveDigits(m, 0, true);
    EXPECT_TRUE(report.exact) << "m=" << m;
    EXPECT_LE(report.maxDistance, 0.375) << "m=" << m;
  }
}

TEST(TransformMatchesPlainSweepLong, SameBitsAtM21AndM22) {
  for (int m = 21; m <= 22; ++m) testing::ExpectSameBitsAsPlainSweep(m);
}

}  // namespace
}  // namespace quillion
