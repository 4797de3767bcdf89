// The production transform visits blocks depth first, vectorises its
// butterflies, reverses pairs tile by tile and scales in its last pass; it
// must still give exactly the bits of the plain pass-by-pass sweep.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fft/bit_identity.h"
#include "fft/passes.h"
#include "fft/reference_transform.h"
#include "fft/transform_check.h"

namespace quillion {
namespace {

TEST(TransformMatchesPlainSweep, SameBitsUpToM20) {
  for (int m = 1; m <= 20; ++m) testing::ExpectSameBitsAsPlainSweep(m);
}

TEST(TransformMatchesPlainSweep, ProductFormedInsideTheInverseGivesTheSameBits) {
  for (int m = 1; m <= 20; ++m) testing::ExpectProductThenInverseBits(m);
}

TEST(TransformMatchesPlainSweep, RoundedInverseRoundsWhatTheRuleRoundsAndKeepsTheRest) {
  for (int m = 1; m <= 20; ++m) testing::ExpectRoundedInverseOfProduct(m);
}

TEST(TransformMatchesPlainSweep, SinglePassesGiveTheSameBits) {
  struct Case {
    std::size_t s, groupSize;
  };
  const Case cases[] = {{1, 8}, {64, 8}, {8, 16}, {1, 32}, {8, 64}, {1, 512}, {64, 512}, {8, 4096}};
  for (const Case& c : cases) {
    const std::size_t n = c.s * c.groupSize;
    const std::vector<double> input = testing::RandomReals(900 + n, n, -1.0, 1.0);
    std::vector<double> ours = input, plain = input;
    Radix8AnalysisPass(c.s, c.groupSize, ours.data());
    reference::Radix8AnalysisPass(c.s, c.groupSize, plain.data());
    EXPECT_EQ(std::memcmp(ours.data(), plain.data(), n * sizeof(double)), 0) << "s=" << c.s << " NN=" << c.groupSize;
    ours = plain = input;
    Radix8SynthesisPass(c.s, c.groupSize, ours.data());
    reference::Radix8SynthesisPass(c.s, c.groupSize, plain.data());
    EXPECT_EQ(std::memcmp(ours.data(), plain.data(), n * sizeof(double)), 0) << "s=" << c.s << " NN=" << c.groupSize;
  }
}

}  // namespace
}  // namespace quillion
