// The operations that work on part of a number: clearing from a word on,
// counting agreeing leading words from a known count, the first two words as
// a double, and the number of passes a power of two takes. The fake platform
// counts block transfers, which shows which blocks an operation reads.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "mp/number.h"
#include "number_words.h"
#include "support/scratch.h"

namespace quillion {
namespace {

using testing::RandomWords;
using testing::ReadWords;
using testing::RunFixture;
using testing::WriteWords;
using testing::GarbageWords;
using testing::Words;

constexpr std::int32_t R = testing::kRadix;

struct ClearFromCase {
  std::int32_t blockWords, numberWords, n, from;
};

TEST(ClearNumberFrom, ZeroesFromTheWordToTheEndOfTheLastBlockOnly) {
  const ClearFromCase cases[] = {
      {512, 2048, 2048, 1},     // everything up to and with the guard block
      {512, 2048, 2048, 2},     // keeps word 1 only
      {512, 2048, 2048, 512},   // the last slot of block 1
      {512, 2048, 2048, 513},   // the first slot of block 2: block 1 untouched
      {512, 2048, 2048, 1027},  // the middle of the number
      {512, 2048, 2048, 2050},  // only the last word
      {512, 2048, 1024, 515},   // a shorter pass: blocks after 3 untouched
      {512, 2048, 2, 3},        // n = 2: the rest of block 1 from word 3
      {1024, 4096, 512, 259},   // as the square root cuts v to f/2 + 2 words
  };
  for (const ClearFromCase& c : cases) {
    SCOPED_TRACE("blockWords " + std::to_string(c.blockWords) + ", n " + std::to_string(c.n) + ", from " +
                 std::to_string(c.from));
    RunFixture f(c.numberWords, c.blockWords);
    const std::size_t fileWords = static_cast<std::size_t>(c.numberWords + c.blockWords);
    const Words before = GarbageWords(fileWords, static_cast<std::uint32_t>(c.from));
    WriteWords(f.st.fileV, before);
    ClearNumberFrom(f.st, f.st.fileV, c.from, c.n);
    Words expected = before;
    const std::size_t endOfLastBlock =
        static_cast<std::size_t>(((c.n + 1) / c.blockWords + 1) * c.blockWords);
    for (std::size_t k = static_cast<std::size_t>(c.from) - 1; k < endOfLastBlock; ++k) expected[k] = 0;
    EXPECT_EQ(ReadWords(f.st.fileV, static_cast<std::int32_t>(fileWords)), expected);
    // One read and one write of the block of `from`, one write of each later block.
    const std::int64_t firstBlock = (c.from - 1) / c.blockWords + 1;
    const std::int64_t lastBlock = (c.n + 1) / c.blockWords + 1;
    EXPECT_EQ(f.platform.transfers, 2 + (lastBlock - firstBlock));
  }
}

struct AgreeCase {
  const char* name;
  std::int32_t blockWords, n;
  std::vector<std::int32_t> differAt;  // words (from 1) where y differs from x; may lie beyond n + 2
  std::int32_t from;
  std::int32_t expected;
  std::int64_t transfers;  // block reads expected
};

TEST(CountAgreeingWords, CountsLeadingEqualWordsFromTheGivenBlock) {
  // numberWords 2048 throughout: n = 2048 has five blocks of 512.
  const AgreeCase cases[] = {
      {"equal numbers", 512, 2048, {}, 0, 2050, 10},
      {"first difference in word 1", 512, 2048, {1}, 0, 0, 2},
      {"first difference in the last slot of block 1", 512, 2048, {512, 900}, 0, 511, 2},
      {"first difference in the first slot of block 2", 512, 2048, {513}, 0, 512, 4},
      {"first difference in the last word", 512, 2048, {2050}, 0, 2049, 10},
      {"differences beyond word n + 2 are not seen", 512, 1024, {1027, 1500}, 0, 1026, 6},
      {"n = 2 compares words 1 to 4 only", 512, 2, {5, 6, 512}, 0, 4, 2},
      {"from = blockWords does not read block 1", 512, 2048, {3}, 512, 2050, 8},
      {"from = blockWords finds a difference in block 2", 512, 2048, {3, 700}, 512, 699, 2},
      {"from inside a block rescans that block from its first slot", 512, 2048, {515}, 520, 514, 2},
      {"from past the last block reads nothing", 512, 1024, {1}, 1536, 1026, 0},
      {"from = n + 2 still reads the last block", 512, 2048, {2050}, 2048, 2049, 2},
      {"larger blocks", 2048, 2048, {2049}, 1000, 2048, 4},
  };
  for (const AgreeCase& c : cases) {
    SCOPED_TRACE(c.name);
    RunFixture f(2048, c.blockWords);
    const std::size_t fileWords = static_cast<std::size_t>(2048 + c.blockWords);
    Words x = RandomWords(7, static_cast<std::int32_t>(fileWords), R), y = x;
    for (std::int32_t k : c.differAt) y[static_cast<std::size_t>(k - 1)] += 1;
    WriteWords(f.st.fileA, x);
    WriteWords(f.st.fileB, y);
    EXPECT_EQ(CountAgreeingWords(f.st, f.st.fileA, f.st.fileB, c.n, c.from), c.expected);
    EXPECT_EQ(f.platform.transfers, c.transfers);
  }
}

TEST(CountAgreeingWords, AnUnnormalisedLastWordDiffersFromItsNormalForm) {
  RunFixture f(2048, 512);
  Words x(2560, 0), y(2560, 0);
  x[2047] = 5;  // word n + 1
  x[2049] = R;  // word n + 2 = R: the same value as ...6, 0
  y[2047] = 6;
  WriteWords(f.st.fileA, x);
  WriteWords(f.st.fileB, y);
  EXPECT_EQ(CountAgreeingWords(f.st, f.st.fileA, f.st.fileB, 2048, 0), 2047);
}

struct ZeroCase {
  const char* name;
  std::int32_t n;
  std::vector<std::int32_t> nonzeroAt;  // words (from 1) that are not zero
  std::int32_t from;
  std::int32_t expected;
};

TEST(CountLeadingZeroWords, CountsUpToTheFirstNonzeroWordOfTheLength) {
  // n = 2048 in blocks of 512: the pass covers words 1 ... 2050 in five blocks.
  const ZeroCase cases[] = {
      {"all zero", 2048, {}, 0, 2050},
      {"word 1", 2048, {1}, 0, 0},
      {"the last slot of block 1", 2048, {512, 1500}, 0, 511},
      {"the first slot of block 2", 2048, {513}, 0, 512},
      {"the last word", 2048, {2050}, 0, 2049},
      {"beyond word n + 2 is not seen", 1024, {1027}, 0, 1026},
      {"from = blockWords skips block 1", 2048, {3, 1025}, 512, 1024},
      {"from inside a block rescans that block", 2048, {515, 530}, 520, 514},
  };
  for (const ZeroCase& c : cases) {
    SCOPED_TRACE(c.name);
    RunFixture f(2048, 512);
    Words x(2048 + 512, 0);
    for (std::int32_t k : c.nonzeroAt) x[static_cast<std::size_t>(k - 1)] = 1 + k % 7;
    WriteWords(f.st.fileA, x);
    EXPECT_EQ(CountLeadingZeroWords(f.st, f.st.fileA, c.n, c.from), c.expected);
  }
}

struct WordPair {
  std::int32_t word;  // from 1
  std::int32_t x, y;  // the word's value in x and in y
};

struct CompareCase {
  const char* name;
  std::vector<WordPair> changes;  // x and y are the same random words elsewhere
  std::int32_t order;
  std::int32_t agreed;
};

TEST(CompareNumbers, TheFirstDifferingWordDecides) {
  const CompareCase cases[] = {
      {"equal", {}, 0, 2050},
      {"x larger in word 1", {{1, 50000000, 40000000}}, 1, 0},
      {"x smaller in word 1, the integer part", {{1, 50000000, 150000000}}, -1, 0},
      {"x larger in the last slot of a block, y larger after it", {{512, 1, 0}, {513, 0, R - 1}}, 1, 511},
      {"x smaller in a later block", {{1500, 7, R - 1}}, -1, 1499},
      {"x larger only in the last word", {{2050, 9, 8}}, 1, 2049},
      {"a difference past word n + 2 is not seen", {{2051, 1, 5}}, 0, 2050},
  };
  for (const CompareCase& c : cases) {
    SCOPED_TRACE(c.name);
    RunFixture f(2048, 512);
    Words x = RandomWords(11, 2048 + 512, R);
    Words y = x;
    for (const WordPair& change : c.changes) {
      x[static_cast<std::size_t>(change.word - 1)] = change.x;
      y[static_cast<std::size_t>(change.word - 1)] = change.y;
    }
    WriteWords(f.st.fileA, x);
    WriteWords(f.st.fileB, y);
    const Comparison got = CompareNumbers(f.st, f.st.fileA, f.st.fileB, 2048);
    EXPECT_EQ(got.order, c.order);
    EXPECT_EQ(got.agreed, c.agreed);
  }
}

struct DoubleCase {
  double d;
  std::int32_t word1, word2;
};

TEST(NumberFromDouble, SetsTheFirstTwoWordsAndKeepsTheRest) {
  const DoubleCase cases[] = {
      {0.7071067811865475, 70710678, 11865474},  // the double nearest 1/sqrt(2)
      {1.0, 100000000, 0},
      {0.25, 25000000, 0},
      {1.5, 150000000, 0},
      {0.0, 0, 0},
      {5.00000007e-9, 0, 50000000},  // word 2 is truncated, not rounded
      {7.5e-17, 0, 0},
  };
  RunFixture f(2048, 512);
  const Words before = GarbageWords(2560, 3);
  for (const DoubleCase& c : cases) {
    SCOPED_TRACE(c.d);
    WriteWords(f.st.fileV, before);
    NumberFromDouble(f.st, c.d, f.st.fileV);
    Words expected = before;
    expected[0] = c.word1;
    expected[1] = c.word2;
    EXPECT_EQ(ReadWords(f.st.fileV, 2560), expected);
  }
}

TEST(NumberToDouble, ReadsTheFirstTwoWords) {
  struct Case {
    std::int32_t word1, word2;
    double expected;
  };
  const Case cases[] = {
      {314159265, 35897932, 3.1415926535897932},
      {100000000, 0, 1.0},
      {0, 50000000, 0.5e-8},
      {70710678, 11865475, 0.7071067811865475},
  };
  RunFixture f(2048, 512);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    Words words = GarbageWords(2560, 4);
    words[0] = c.word1;
    words[1] = c.word2;
    WriteWords(f.st.fileT, words);
    const std::int64_t transfers = f.platform.transfers;
    EXPECT_NEAR(NumberToDouble(f.st, f.st.fileT), c.expected, 4e-16 * c.expected);
    EXPECT_EQ(f.platform.transfers - transfers, 1);
  }
}

TEST(MultiplyByPowerOfTwo, MakesOnePassPerFactorOfAtMostTwoToThe26) {
  struct Case {
    std::int32_t e;
    int passes;
  };
  const Case cases[] = {{0, 0}, {1, 1}, {26, 1}, {27, 2}, {52, 2}, {53, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE("e = " + std::to_string(c.e));
    RunFixture f(2048, 512);
    Words words = RandomWords(5, 2560, R);
    words[0] = words[1] = 0;  // room for 2^53 in word 1
    WriteWords(f.st.fileW, words);
    MultiplyByPowerOfTwo(f.st, f.st.fileW, c.e, 2048);
    EXPECT_EQ(f.platform.transfers, c.passes * 2 * 5);  // one read and one write of five blocks per pass
    if (c.e == 0) {
      EXPECT_EQ(ReadWords(f.st.fileW, 2560), words);
    }
  }
}

}  // namespace
}  // namespace quillion
