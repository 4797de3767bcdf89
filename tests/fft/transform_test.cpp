// The transform pair against a direct long-double evaluation of its
// definition, the pass-level identities, and exact convolutions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "fft/passes.h"
#include "fft/transform.h"
#include "fft/transform_check.h"

namespace quillion {
namespace {

using testing::DirectForward;
using testing::DirectInverse;
using testing::MaxAbsDifference;
using testing::RandomReals;

// Parameter is m; each buffer holds 2^m doubles, of which the forward reads the lower half.
class TransformLength : public ::testing::TestWithParam<int> {};

// Error allowed against the long-double evaluation for values of size up to
// scale: a few ulps of the scale per pass.
double Tolerance(int m, double scale) { return 4.0 * m * scale * std::numeric_limits<double>::epsilon(); }

// The whole buffer is random, but the expected spectrum comes from the lower half alone; each
// value sums n/2 terms in [-1, 1), hence the scale n/2.
TEST_P(TransformLength, ForwardIsThePackedPositiveExponentSpectrum) {
  const int m = GetParam();
  const std::size_t n = std::size_t{1} << m;
  std::vector<double> buffer = RandomReals(100 + m, n, -1.0, 1.0);
  const std::vector<double> input(buffer.begin(), buffer.begin() + n / 2);
  ForwardTransform(m, buffer.data());
  const std::vector<double> expected = DirectForward(m, input);
  EXPECT_LE(MaxAbsDifference(buffer, expected), Tolerance(m, n / 2.0)) << "m=" << m;
}

// Inputs below 1 in size give outputs below (2 + (n - 2) sqrt(2)) / n, under sqrt(2), so scale 2
// bounds them.
TEST_P(TransformLength, InverseEvaluatesThePackedSpectrumScaledByOneOverN) {
  const int m = GetParam();
  const std::size_t n = std::size_t{1} << m;
  std::vector<double> buffer = RandomReals(200 + m, n, -1.0, 1.0);
  const std::vector<double> expected = DirectInverse(m, buffer);
  InverseTransform(m, buffer.data());
  EXPECT_LE(MaxAbsDifference(buffer, expected), Tolerance(m, 2.0)) << "m=" << m;
}

// NaN, infinities and 1e308 would spread through any sum that read them, so identical bytes show
// the upper half never enters.
TEST_P(TransformLength, UpperHalfOfForwardInputIsNeverRead) {
  const int m = GetParam();
  const std::size_t n = std::size_t{1} << m;
  std::vector<double> clean = RandomReals(300 + m, n, -1.0, 1.0);
  std::fill(clean.begin() + n / 2, clean.end(), 0.0);
  std::vector<double> dirty = clean;
  const double garbage[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(), 1e308};
  for (std::size_t i = n / 2; i < n; ++i) dirty[i] = garbage[i % 4];
  ForwardTransform(m, clean.data());
  ForwardTransform(m, dirty.data());
  EXPECT_EQ(std::memcmp(clean.data(), dirty.data(), n * sizeof(double)), 0) << "m=" << m;
}

// A unit at 0 gives Y_k = 1 for every k, exactly for Y_0 and Y_{n/2}; a unit at 1 gives Y_k =
// exp(2 pi i k / n), so Y_{n/2} = -1 and pair k holds the cosine and sine.
TEST_P(TransformLength, ImpulsesGiveOnesAndTheUnitCircle) {
  const int m = GetParam();
  const std::size_t n = std::size_t{1} << m;
  std::vector<double> one(n, 0.0), shifted(n, 0.0);
  one[0] = 1.0;
  if (n > 2) shifted[1] = 1.0;
  ForwardTransform(m, one.data());
  ForwardTransform(m, shifted.data());
  const double tol = Tolerance(m, 1.0);
  EXPECT_EQ(one[0], 1.0);
  EXPECT_EQ(one[1], 1.0);
  for (std::size_t k = 1; k < n / 2; ++k) {
    ASSERT_NEAR(one[2 * k], 1.0, tol) << "m=" << m << " k=" << k;
    ASSERT_NEAR(one[2 * k + 1], 0.0, tol) << "m=" << m << " k=" << k;
  }
  if (n <= 2) return;  // index 1 lies in the upper half
  EXPECT_NEAR(shifted[0], 1.0, tol);
  EXPECT_NEAR(shifted[1], -1.0, tol);
  for (std::size_t k = 1; k < n / 2; ++k) {
    const long double angle = 2.0L * 3.141592653589793238462643383279502884L * k / n;
    ASSERT_NEAR(shifted[2 * k], static_cast<double>(std::cos(angle)), tol) << "m=" << m << " k=" << k;
    ASSERT_NEAR(shifted[2 * k + 1], static_cast<double>(std::sin(angle)), tol) << "m=" << m << " k=" << k;
  }
}

TEST_P(TransformLength, SquareOfTheSpectrumIsTheExactSelfConvolution) {
  const int m = GetParam();
  const std::size_t n = std::size_t{1} << m;
  std::vector<double> buffer(n, 0.0);
  std::mt19937_64 rng(400 + m);
  std::vector<std::int64_t> digits(n / 2);
  for (auto& d : digits) d = static_cast<std::int64_t>(rng() % 10000);
  for (std::size_t i = 0; i < n / 2; ++i) buffer[i] = static_cast<double>(digits[i]);
  ForwardTransform(m, buffer.data());
  testing::SquarePacked(buffer);
  InverseTransform(m, buffer.data());
  for (std::size_t j = 0; j < n; ++j) {
    std::int64_t exact = 0;
    for (std::size_t i = 0; i < n / 2; ++i) {
      // Keeping i and j - i below n/2 leaves entry n - 1 with no terms, so it must come out near
      // zero.
      if (j >= i && j - i < n / 2) exact += digits[i] * digits[j - i];
    }
    ASSERT_LT(std::fabs(buffer[j] - static_cast<double>(exact)), 0.25) << "m=" << m << " j=" << j;
  }
}

// Range excludes its end, so m runs from 1 to 12.
INSTANTIATE_TEST_SUITE_P(EveryShortLength, TransformLength, ::testing::Range(1, 13));

TEST(TransformRoundTrip, ReturnsTheInputAndZerosUpToM20) {
  // Observed: at most 1.2e-16 * m.
  for (int m = 1; m <= 20; ++m) EXPECT_LE(testing::RoundTripError(m, 500 + m), 2e-16 * m) << "m=" << m;
}

// Exact products: entries up to 9999, checked against GMP.
TEST(TransformConvolution, RandomDigitsMultiplyExactlyUpToM20) {
  // Only even m, each with seed 600 + m; the bound 0.25 keeps margin below the 0.5 where rounding
  // could pick the wrong integer.
  for (int m = 2; m <= 20; m += 2) {
    const testing::ConvolutionReport report = testing::ConvolveDigits(m, 600 + m, false);
    EXPECT_TRUE(report.exact) << "m=" << m;
    EXPECT_LT(report.maxDistance, 0.25) << "m=" << m;
  }
}

// One radix-8 pass of analysis then synthesis with the same span and group
// size multiplies every value by 8.
TEST(Radix8Passes, SynthesisUndoesAnalysisUpToEight) {
  struct Case {
    std::size_t s, groupSize;
  };
  // n = s * groupSize runs from 8 to 8192; groupSize 16 has blocks 0 and 1 alone, larger sizes add
  // the pair loop.
  const Case cases[] = {{1, 8}, {4, 8}, {1, 16}, {8, 16}, {1, 32}, {2, 32}, {1, 64},
                        {16, 64}, {1, 128}, {4, 256}, {1, 1024}, {2, 4096}};
  for (const Case& c : cases) {
    const std::size_t n = c.s * c.groupSize;
    std::vector<double> buffer = RandomReals(700 + n, n, -1.0, 1.0);
    // The half-zero first block never reads the upper half, so it must be zero for synthesis to
    // return the input.
    if (c.groupSize == 8) std::fill(buffer.begin() + n / 2, buffer.end(), 0.0);
    std::vector<double> expected = buffer;
    for (double& v : expected) v *= 8.0;
    Radix8AnalysisPass(c.s, c.groupSize, buffer.data());
    Radix8SynthesisPass(c.s, c.groupSize, buffer.data());
    // Neither pass scales, so the pair returns eight times the input.
    EXPECT_LE(MaxAbsDifference(buffer, expected), 1e-13) << "s=" << c.s << " NN=" << c.groupSize;
  }
}

TEST(Radix8Passes, GroupsTakeTheirAnglesInBitReversedOrder) {
  // Group size 64: groups 1, 2, 3 turn by 4, 2 and 6 times pi/64.
  EXPECT_EQ(GroupAngle(1, 64), 4 * (kPi / 64));
  EXPECT_EQ(GroupAngle(2, 64), 2 * (kPi / 64));
  EXPECT_EQ(GroupAngle(3, 64), 6 * (kPi / 64));
  // At groupSize 32 there is one bit, so g = 1 stays 1.
  EXPECT_EQ(GroupAngle(1, 32), 2 * (kPi / 32));
  // Mirrors within the octave: 2 and 3 in [2, 4), 4 and 7 in [4, 8), 14 and 9 in [8, 16), 16 and
  // 31 in [16, 32).
  EXPECT_EQ(MirrorBlock(2), 3u);
  EXPECT_EQ(MirrorBlock(4), 7u);
  EXPECT_EQ(MirrorBlock(6), 5u);
  EXPECT_EQ(MirrorBlock(14), 9u);
  EXPECT_EQ(MirrorBlock(16), 31u);
}

TEST(Reorderings, PermutationsAreTheStatedInvolutions) {
  for (int m = 1; m <= 14; ++m) {
    const std::size_t n = std::size_t{1} << m;
    std::vector<double> index(n);
    // Each entry holds its own index, so after a reordering entry i names where it came from.
    for (std::size_t i = 0; i < n; ++i) index[i] = static_cast<double>(i);
    std::vector<double> pairs = index, odds = index;
    ReorderPairs(m, pairs.data());
    ReverseOddRuns(m, odds.data());
    for (std::size_t p = 0; p < n / 2; ++p) {
      std::size_t q = 0;
      // Bit reversal over m-1 bits, written apart from the one in ReorderPairs.
      for (int b = 0; b < m - 1; ++b) q |= ((p >> b) & 1u) << (m - 2 - b);
      ASSERT_EQ(pairs[2 * p], static_cast<double>(2 * q)) << "m=" << m << " p=" << p;
      ASSERT_EQ(pairs[2 * p + 1], static_cast<double>(2 * q + 1)) << "m=" << m << " p=" << p;
    }
    for (std::size_t i = 0; i < n; ++i) {
      std::size_t h = 1;
      while (2 * h <= i) h *= 2;  // i lies in [h, 2h)
      // Odd i above h moves to 3h - i; even i and indices 0 and 1 stay.
      const std::size_t expected = (i % 2 == 1 && h >= 2 && i > h) ? 3 * h - i : i;
      ASSERT_EQ(odds[i], static_cast<double>(expected)) << "m=" << m << " i=" << i;
    }
    // A second application restores every index, so each reordering is its own inverse.
    ReorderPairs(m, pairs.data());
    ReverseOddRuns(m, odds.data());
    EXPECT_EQ(pairs, index);
    EXPECT_EQ(odds, index);
  }
}

}  // namespace
}  // namespace quillion
