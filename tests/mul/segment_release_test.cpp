// The release of an out-of-core product, diagonal by diagonal, against the
// exact value of the coefficients it is given: the estimate part and the
// diagonals each truncated below the last word, then added.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "mul/segment_release.h"
#include "support/out_of_core_reference.h"
#include "support/scratch.h"

namespace quillion {
namespace {

using testing::ProductCoefficients;
using testing::RunFixture;
using testing::Words;

struct ReleaseCase {
  const char* name;
  std::int32_t M;     // transform length; a segment is M/4 words
  std::int32_t c;     // diagonals formed
  std::int32_t base;  // segments of z below the result (a half product's result starts at segment c + 1)
  std::int32_t bits = 40;  // coefficients below 2^bits
};

void PrintTo(const ReleaseCase& c, std::ostream* os) { *os << c.name; }

class SegmentRelease : public ::testing::TestWithParam<ReleaseCase> {};

TEST_P(SegmentRelease, AddsTheDiagonalsIntoTheResultWordForWord) {
  const ReleaseCase& tc = GetParam();
  const std::int32_t W = 512;
  const std::int32_t q = tc.M / 4;
  const std::int32_t L = tc.c * q;        // result length in words
  const std::int32_t offset = tc.base * q;  // z's words before the result
  const std::int32_t numberWords = 2 * (offset + L);
  RunFixture f(numberWords, W);
  const Words zBefore = testing::RandomWords(1, (numberWords / W + 1) * W, 100000000);
  testing::WriteWords(f.st.fileW, zBefore);

  std::mt19937_64 rng(tc.M + tc.c + tc.base);
  std::uniform_int_distribution<std::int64_t> coefficient(0, std::int64_t{1} << tc.bits);
  std::vector<double> estimate(16, 0.0);
  ProductCoefficients estimatePart(2 * static_cast<std::int64_t>(L) + 5), diagonalPart(estimatePart.Size());
  for (std::int32_t k = 0; k <= 4; ++k) {
    estimate[k] = static_cast<double>(coefficient(rng));
    estimatePart.Set(2 * static_cast<std::int64_t>(L) + k, static_cast<std::int64_t>(estimate[k]));
  }
  std::vector<std::vector<double>> diagonals(static_cast<std::size_t>(tc.c + 1));
  std::vector<std::int64_t> sums(static_cast<std::size_t>(diagonalPart.Size()), 0);
  for (std::int32_t d = 1; d <= tc.c; ++d) {
    std::vector<double>& D = diagonals[static_cast<std::size_t>(d)];
    D.assign(static_cast<std::size_t>(tc.M), 0.0);  // the last position of a product is always 0
    for (std::int32_t j = 0; j < tc.M - 1; ++j) D[j] = static_cast<double>(coefficient(rng));
    if (d == 1) {
      // The result's first word stays below 2^31, as in a product: with
      // base 0 it is word 1 of z, far above 10^8.
      D[0] = tc.base == 0 ? 1.5e9 : 7.0e8;
      D[1] = static_cast<double>(coefficient(rng) % 1000000000);
    }
    for (std::int32_t j = 0; j < tc.M; ++j) {
      const std::int64_t at = 2 * static_cast<std::int64_t>(d - 1) * q + j;
      if (at < diagonalPart.Size()) sums[static_cast<std::size_t>(at)] += static_cast<std::int64_t>(D[j]);
    }
  }
  for (std::int64_t j = 0; j < diagonalPart.Size(); ++j) diagonalPart.Set(j, sums[static_cast<std::size_t>(j)]);

  double segmentCarry = 12345.0;  // left by an earlier product: must not be read
  ReleaseSegment(f.st, estimate.data(), f.st.fileW, {tc.M, tc.base + tc.c + 1, DiagonalReach::GuardWords}, segmentCarry);
  for (std::int32_t d = tc.c; d >= 1; --d) {
    ReleaseSegment(f.st, diagonals[static_cast<std::size_t>(d)].data(), f.st.fileW, {tc.M, tc.base + d, d == tc.c ? DiagonalReach::Lowest : DiagonalReach::Full}, segmentCarry);
  }

  const Words result = testing::ReleaseWordsInParts({diagonalPart, estimatePart}, L);
  Words want = zBefore;
  std::copy(result.begin(), result.end(), want.begin() + offset);
  Words got = testing::ReadWords(f.st.fileW, static_cast<std::int32_t>(zBefore.size()));
  if (tc.base > 0) {
    // The first result word is not word 1 of z: it is reduced, and what
    // exceeds it is handed on as the segment carry.
    EXPECT_GE(got[offset], 0);
    EXPECT_LT(got[offset], 100000000);
    got[offset] = static_cast<std::int32_t>(got[offset] + static_cast<std::int64_t>(segmentCarry) * 100000000);
  }
  EXPECT_EQ(got, want);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, SegmentRelease,
    ::testing::Values(ReleaseCase{"ThreeDiagonalsOfOneBlock", 2048, 3, 0},
                      ReleaseCase{"TwoDiagonalsOfTwoBlocks", 4096, 2, 0},
                      ReleaseCase{"OneDiagonal", 2048, 1, 0},
                      ReleaseCase{"UpperHalfOfZ", 2048, 2, 2},
                      ReleaseCase{"UpperHalfOneDiagonalTwoBlocks", 4096, 1, 1},
                      // Coefficients above 2^50, where the release goes word by word.
                      ReleaseCase{"LargeCoefficients", 4096, 2, 1, 51}),
    [](const ::testing::TestParamInfo<ReleaseCase>& info) { return std::string(info.param.name); });

TEST(SegmentRelease, GuardPassWritesOnlyTheTwoGuardWords) {
  RunFixture f(4096, 512);
  const Words zBefore = testing::RandomWords(2, 9 * 512, 100000000);
  testing::WriteWords(f.st.fileW, zBefore);
  // Word 2050 from high 5, low 6 and an initial carry of 1 (from 9999 and
  // 10^4 at positions 3 and 4); word 2049 from 1234567890123 at position 0:
  // its low half 0123, its high half 6789 from the carry, and 12345 goes on.
  const double estimate[16] = {1234567890123.0, 5.0, 6.0, 9999.0, 10000.0};
  double segmentCarry = 0.0;
  ReleaseSegment(f.st, estimate, f.st.fileW, {2048, 5, DiagonalReach::GuardWords}, segmentCarry);
  Words want = zBefore;
  want[2048] = 67890123;
  want[2049] = 50007;
  EXPECT_EQ(testing::ReadWords(f.st.fileW, 9 * 512), want);
  EXPECT_EQ(segmentCarry, 12345.0);
}

}  // namespace
}  // namespace quillion
