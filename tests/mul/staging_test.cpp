#include "mul/staging.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "mp/numeric.h"
#include "support/product_reference.h"
#include "support/scratch.h"

namespace quillion {
namespace {

using testing::ProductCoefficients;
using testing::RandomWords;
using testing::ReadWords;
using testing::RunFixture;
using testing::Words;
using testing::WriteWords;

// Words that tell their position: word k is k * 1009 % 10^8 (all distinct
// within a test, so a word from the wrong slot or block shows).
Words PositionWords(std::int32_t count) {
  Words w(static_cast<std::size_t>(count));
  for (std::int32_t k = 1; k <= count; ++k) w[k - 1] = static_cast<std::int32_t>((std::int64_t{k} * 1009) % 100000000);
  return w;
}

// The split as defined on doubles: hi = trunc(w * 1e-4), lo = w - hi * 1e4.
void ExpectSplit(const double* pair, std::int32_t w) {
  const double hi = TruncateReal(static_cast<double>(w) * 1.0e-4);
  EXPECT_EQ(pair[0], hi) << "word " << w;
  EXPECT_EQ(pair[1], static_cast<double>(w) - hi * 1.0e4) << "word " << w;
}

struct LoadCase {
  std::int32_t from, count, blockReads;
};

TEST(LoadCoefficients, TakesTheRangeFromTheRightBlocksAndSlots) {
  constexpr std::int32_t W = 512;
  const LoadCase cases[] = {
      {1, W, 1},              // exactly block 1
      {W / 2 + 1, W / 2, 1},  // second half of block 1
      {2 * W + 1, 2 * W, 2},  // blocks 3 and 4
      {1, 2, 1},              // two words of block 1
      {2, 1, 1},              // one word inside block 1
      {W + 1, W / 4, 1},      // a short range at the start of block 2
      {1, 4 * W, 4},
  };
  RunFixture f(4096, W);
  const Words words = PositionWords(4096 + 2);
  WriteWords(f.st.fileB, words);
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "from " << c.from << " count " << c.count);
    std::vector<double> dest(2 * static_cast<std::size_t>(c.count) + 2, -1.0);
    const std::int64_t before = f.platform.transfers;
    LoadCoefficients(f.st, f.st.fileB, dest.data(), c.from, c.count);
    EXPECT_EQ(f.platform.transfers - before, c.blockReads);
    for (std::int32_t r = 0; r < c.count; ++r) ExpectSplit(&dest[2 * r], words[c.from - 1 + r]);
    EXPECT_EQ(dest[2 * c.count], -1.0);  // nothing past the range
  }
}

TEST(LoadCoefficients, SplitsEveryWordAsTheTruncatedDoubleProduct) {
  // Multiples of 10^4 and their neighbours over the whole range of a word
  // (word 1 reaches 2^31 - 1), where a truncation could go wrong.
  Words words = {0, 1, 9999, 10000, 99999999, 100000000, 314159265, 2147483647};
  for (std::int64_t k = 10000; k < 2147483647; k += 10000 * 997) {
    for (std::int64_t d = -1; d <= 1; ++d) words.push_back(static_cast<std::int32_t>(k + d));
  }
  for (std::int32_t k = 214740; k <= 214748; ++k) {
    for (std::int32_t d = -1; d <= 1; ++d) words.push_back(k * 10000 + d);
  }
  words.resize(512, 12345678);
  RunFixture f(2048, 512);
  WriteWords(f.st.fileA, words);
  std::vector<double> dest(1024);
  LoadCoefficients(f.st, f.st.fileA, dest.data(), 1, 512);
  for (std::size_t i = 0; i < words.size(); ++i) ExpectSplit(&dest[2 * i], words[i]);
  EXPECT_EQ(dest[0], 0.0);
  EXPECT_EQ(dest[11], 0.0);  // 10^8 splits as 10000, 0
  EXPECT_EQ(dest[10], 10000.0);
}

// Tail terms: what each operation adds to a zeroed buffer against the model
// of which coefficient pairs enter.
std::string LengthName(std::int32_t n, std::int32_t blockWords) {
  std::string name = "n";
  name += std::to_string(n);
  name += "_W";
  name += std::to_string(blockWords);
  return name;
}

struct TailCase {
  std::int32_t n, blockWords;
};

class TailTerms : public ::testing::TestWithParam<TailCase> {
 protected:
  // x with a large word 1, as the products allow, and y.
  TailTerms()
      : n(GetParam().n),
        f(4096, GetParam().blockWords),
        x(RandomWords(11 + n, 4096 + 2, 400000000)),
        y(RandomWords(12 + n, 4096 + 2, 100000000)) {
    WriteWords(f.st.fileA, x);
    WriteWords(f.st.fileB, y);
  }

  // buffer[j] is expected[j] up to position lastAdded and `beyond` after it.
  static void ExpectPositions(const std::vector<double>& buffer, const ProductCoefficients& expected,
                              std::int32_t lastAdded, double beyond) {
    for (std::int32_t j = 0; j < static_cast<std::int32_t>(buffer.size()); ++j) {
      EXPECT_EQ(buffer[j], j <= lastAdded ? static_cast<double>(expected[j]) : beyond) << "position " << j;
    }
  }

  const std::int32_t n;
  RunFixture f;
  const Words x, y;
};

TEST_P(TailTerms, CrossTermsAddTheHeadTimesGuardPairsUpToTheLastReadPosition) {
  const std::int32_t M = 4 * n;
  std::vector<double> buffer(M + 5, 0.0);
  AddTailCrossTerms(f.st, f.st.fileA, f.st.fileB, buffer.data(), n, M);
  ProductCoefficients expected(M + 5);
  expected.AddProduct({&x, 1, 2, 0}, {&y, n + 1, 2, M / 2});
  expected.AddProduct({&x, n + 1, 2, M / 2}, {&y, 1, 2, 0});
  // Beyond M/2 + 4 the pairs (3, 8), (4, 7), (4, 8) are left out.
  ExpectPositions(buffer, expected, M / 2 + 4, 0.0);
}

TEST_P(TailTerms, HalfProductTermsUseTheHeadAndTailWindows) {
  const std::int32_t M = 2 * n;
  std::vector<double> buffer(M + 5, 0.0);
  // For n = 2 the positions past the transform that it adds into are
  // cleared by the operation.
  if (n == 2) std::fill(buffer.begin() + M, buffer.begin() + M / 2 + 5, 7.5);
  AddHalfProductTailTerms(f.st, f.st.fileA, f.st.fileB, buffer.data(), n, M);
  ProductCoefficients expected(M + 5);
  expected.AddProduct({&x, 1, 2, 0}, {&y, n + 1, 2, M / 2});
  expected.AddProduct({&x, n / 2 + 1, 2, M / 2}, {&y, n / 2 + 1, n == 2 ? 1 : 2, 0});
  ExpectPositions(buffer, expected, M / 2 + 4, 0.0);
}

TEST_P(TailTerms, HalfSquareTermsCompleteTheSquareOfTheHeadWithItsGuards) {
  const std::int32_t M = 2 * n;
  // The transform part: the square of words 1 ... n/2, as the inverse
  // transform leaves it; garbage past M, which the operation clears.
  ProductCoefficients transformed(M);
  transformed.AddProduct({&x, 1, n / 2, 0}, {&x, 1, n / 2, 0});
  std::vector<double> buffer(M + 5, -3.0);
  for (std::int32_t j = 0; j < M; ++j) buffer[j] = static_cast<double>(transformed[j]);
  AddHalfSquareTailTerms(f.st, f.st.fileA, buffer.data(), n, M);
  ProductCoefficients expected(M + 5);
  expected.AddProduct({&x, 1, n / 2 + 2, 0}, {&x, 1, n / 2 + 2, 0});
  ExpectPositions(buffer, expected, M + 4, 0.0);
}

INSTANTIATE_TEST_SUITE_P(Lengths, TailTerms,
                         ::testing::Values(TailCase{2, 512}, TailCase{4, 512}, TailCase{256, 512},
                                           TailCase{512, 512}, TailCase{1024, 512}, TailCase{2048, 512},
                                           TailCase{1024, 1024}),
                         [](const auto& info) { return LengthName(info.param.n, info.param.blockWords); });

TEST(TailTerms, HalfSquareWithZeroGuardWordsOnlyClearsPastTheTransform) {
  RunFixture f(2048, 512);
  Words x = RandomWords(5, 2050, 100000000);
  x[32] = 0;  // words n/2 + 1, n/2 + 2 for n = 64
  x[33] = 0;
  WriteWords(f.st.fileA, x);
  std::vector<double> buffer(128 + 5, 4.0);
  AddHalfSquareTailTerms(f.st, f.st.fileA, buffer.data(), 64, 128);
  for (int j = 0; j < 128; ++j) EXPECT_EQ(buffer[j], 4.0);
  for (int j = 128; j < 133; ++j) EXPECT_EQ(buffer[j], 0.0);
}

// Releases. Coefficients are random non-negative integers as large as a
// product of length 2^22 can make them.
std::vector<double> RandomCoefficients(std::uint64_t seed, std::int32_t count) {
  std::mt19937_64 rng(seed);
  std::vector<double> c(static_cast<std::size_t>(count));
  for (double& v : c) v = static_cast<double>(rng() % 900000000000000ULL);
  return c;
}

struct ReleaseCase {
  std::int32_t n, blockWords;
};

class Release : public ::testing::TestWithParam<ReleaseCase> {};

// The full release writes words 1 ... n + 2, the upper half words n/2 + 1
// ... n + 2 (a result of length n/2); every other word of the file, in the
// blocks they share with the result or elsewhere, keeps its value.
TEST_P(Release, WritesItsWordsAndNothingElse) {
  const auto [n, W] = GetParam();
  for (const bool upperHalf : {false, true}) {
    SCOPED_TRACE(upperHalf ? "upper half" : "full");
    const std::int32_t L = upperHalf ? n / 2 : n;
    const std::int32_t offset = n - L;
    const std::int32_t total = (4096 / W + 1) * W;  // whole blocks
    RunFixture f(4096, W);
    const Words before = RandomWords(41 + n + L, total, 100000000);
    WriteWords(f.st.fileT, before);
    const std::vector<double> c = RandomCoefficients(42 + n + L, 2 * L + 5);
    if (upperHalf) {
      ReleaseCarriesUpperHalf(f.st, c.data(), f.st.fileT, n);
    } else {
      ReleaseCarries(f.st, c.data(), f.st.fileT, n);
    }
    ProductCoefficients model(2 * L + 5);
    for (std::int32_t j = 0; j < 2 * L + 5; ++j) model.Set(j, static_cast<std::int64_t>(c[j]));
    Words expected = before;
    const Words released = testing::ReleaseWords(model, L);
    std::copy(released.begin(), released.end(), expected.begin() + offset);
    EXPECT_EQ(ReadWords(f.st.fileT, total), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Lengths, Release,
                         ::testing::Values(ReleaseCase{2, 512}, ReleaseCase{4, 512}, ReleaseCase{256, 512},
                                           ReleaseCase{512, 512}, ReleaseCase{1024, 512},
                                           ReleaseCase{2048, 512}, ReleaseCase{4096, 512},
                                           ReleaseCase{1024, 1024}),
                         [](const auto& info) { return LengthName(info.param.n, info.param.blockWords); });

// Coefficients above 2^50 leave the split steps of the release to the
// serial one, from the chunk where they occur on; the words are the same.
TEST(Release, CoefficientsAboveTwoToTheFiftyGiveTheSameWords) {
  constexpr std::int32_t n = 4096;
  struct Case {
    const char* name;
    std::int32_t from, to;  // positions with large coefficients
  };
  const Case cases[] = {{"all but word 1 and its carry", 2, 2 * n + 5}, {"a middle run", 3001, 3100}, {"the last positions", 2 * n, 2 * n + 5},
                        {"one", 5000, 5001}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunFixture f(n, 512);
    WriteWords(f.st.fileT, Words(n + 512, 5));
    std::vector<double> coefficients = RandomCoefficients(91, 2 * n + 5);
    std::mt19937_64 rng(92);
    for (std::int32_t j = c.from; j < c.to; ++j) {
      coefficients[j] = 1125899906842624.0 + static_cast<double>(rng() % 3000000000000000ULL);
    }
    ReleaseCarries(f.st, coefficients.data(), f.st.fileT, n);
    ProductCoefficients model(2 * n + 5);
    for (std::int32_t j = 0; j < 2 * n + 5; ++j) model.Set(j, static_cast<std::int64_t>(coefficients[j]));
    EXPECT_EQ(ReadWords(f.st.fileT, n + 2), testing::ReleaseWords(model, n));
  }
}

TEST(Release, SingleCoefficientsLandInTheirWords) {
  constexpr std::int32_t n = 8;
  struct Case {
    std::int32_t position;
    double value;
    std::int32_t word1, word2;
  };
  const Case cases[] = {
      {0, 100000000.0, 100000000, 0},  // 1.0 in word 1
      {2, 10000.0, 0, 10000},          // low half of word 2
      {1, 10000.0, 1, 0},              // high half of word 2 carries into word 1
  };
  for (const Case& c : cases) {
    RunFixture f(2048, 512);
    WriteWords(f.st.fileT, Words(512, 77));
    std::vector<double> buffer(2 * n + 5, 0.0);
    buffer[c.position] = c.value;
    ReleaseCarries(f.st, buffer.data(), f.st.fileT, n);
    const Words z = ReadWords(f.st.fileT, 512);
    EXPECT_EQ(z[0], c.word1);
    EXPECT_EQ(z[1], c.word2);
    for (int k = 2; k < n + 2; ++k) EXPECT_EQ(z[k], 0);
    EXPECT_EQ(z[n + 2], 77);
  }
}

TEST(Release, InitialCarryTakesOnlyTheIntegerPartOfTheLastTwoPositions) {
  constexpr std::int32_t n = 8;
  struct Case {
    double high, low;  // positions 2n + 3 and 2n + 4
    std::int32_t lastWord;
  };
  // The carry is floor((high * 10^4 + low) / 10^8).
  const Case cases[] = {{0.0, 99999999.0, 0}, {9999.0, 99999999.0, 1}, {9998.0, 19999.0, 0},
                        {9998.0, 20000.0, 1}, {0.0, 100000000.0, 1}};
  for (const Case& c : cases) {
    RunFixture f(2048, 512);
    WriteWords(f.st.fileT, Words(512, 0));
    std::vector<double> buffer(2 * n + 5, 0.0);
    buffer[2 * n + 3] = c.high;
    buffer[2 * n + 4] = c.low;
    ReleaseCarries(f.st, buffer.data(), f.st.fileT, n);
    EXPECT_EQ(ReadWords(f.st.fileT, n + 2)[n + 1], c.lastWord) << c.high << " " << c.low;
  }
}

TEST(Release, UpperHalfOfLengthFourTouchesSlotsThreeToSixOnly) {
  RunFixture f(2048, 512);
  const Words before = RandomWords(3, 512, 100000000);
  WriteWords(f.st.fileT, before);
  std::vector<double> buffer(4 + 5, 0.0);
  buffer[0] = 123.0;
  buffer[2] = 4.0;
  ReleaseCarriesUpperHalf(f.st, buffer.data(), f.st.fileT, 4);
  Words expected = before;
  expected[2] = 123;
  expected[3] = 4;
  expected[4] = 0;
  expected[5] = 0;
  EXPECT_EQ(ReadWords(f.st.fileT, 512), expected);
}

}  // namespace
}  // namespace quillion
