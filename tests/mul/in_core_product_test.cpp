// Every in-core variant against the exact model, word for word, over
// lengths from 2 to several blocks, kinds of operands, z being one of the
// operands, and whatever garbage the buffer held before.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/product_reference.h"
#include "support/scratch.h"
#include "mul/in_core_fixture.h"

namespace quillion {
namespace {

using namespace quillion::testing;

constexpr std::int32_t kNumberWords = 4096;

// Operands: word 1 (the integer part times 10^8) and the other words.
struct OperandKind {
  const char* name;
  std::int32_t xWord1, yWord1;  // fixed word 1, or -1 for random below 4.0
  bool allMax;                  // every word 99999999
  bool lastWordIsRadix;         // word n + 2 exactly 10^8
};

const OperandKind kKinds[] = {
    {"random", -1, -1, false, false},
    {"all99999999", 99999999, 99999999, true, false},
    {"word1Pi", 314159265, 314159265, false, false},
    // x near 21: y below 1 keeps the product's word 1 in range; a square
    // takes 4.6 instead.
    {"word1Large", 2100000000, 99999999, false, false},
    {"lastWordRadix", -1, -1, false, true},
};

Words MakeOperand(const OperandKind& kind, std::int32_t word1, std::uint64_t seed, std::int32_t total,
                  std::int32_t n) {
  Words w = RandomWords(seed, total, 400000000);
  if (kind.allMax) std::fill(w.begin(), w.end(), 99999999);
  if (word1 >= 0) w[0] = word1;
  if (kind.lastWordIsRadix) w[n + 1] = 100000000;
  return w;
}

enum class Alias { None, ZIsX, ZIsY };

struct SizeCase {
  std::int32_t n, blockWords;
};

struct Case {
  Variant variant;
  SizeCase size;
};

class InCoreVariant : public ::testing::TestWithParam<Case> {};

TEST_P(InCoreVariant, MatchesTheModelWordForWord) {
  const Variant v = GetParam().variant;
  const auto [n, W] = GetParam().size;
  const std::int32_t total = (kNumberWords / W + 1) * W;  // whole blocks of every file
  const std::int32_t L = TransformDoubles(v, n);
  for (const OperandKind& kind : kKinds) {
    for (const Alias alias : {Alias::None, Alias::ZIsX, Alias::ZIsY}) {
      if (IsSquare(v) && alias == Alias::ZIsY) continue;
      SCOPED_TRACE(::testing::Message() << kind.name << (alias == Alias::ZIsX   ? ", z is x"
                                                         : alias == Alias::ZIsY ? ", z is y"
                                                                                : ""));
      const bool largeSquare = IsSquare(v) && kind.xWord1 > 460000000;
      const Words x = MakeOperand(kind, largeSquare ? 460000000 : kind.xWord1, 100 + n, total, n);
      const Words y = MakeOperand(kind, kind.yWord1, 200 + n, total, n);
      const Words zOwn = RandomWords(300 + n, total, 100000000);
      const Words& zBefore = alias == Alias::ZIsX ? x : alias == Alias::ZIsY ? y : zOwn;
      const Words expected = ExpectedFile(v, x, y, zBefore, n);

      // Twice, over different garbage: not-a-number, then random values.
      for (const std::uint64_t garbage : {0u, 7u}) {
        RunFixture f(kNumberWords, W, 2 * L);
        WriteWords(f.st.fileA, x);
        WriteWords(f.st.fileB, y);
        WriteWords(f.st.fileT, zOwn);
        WorkFile& z = alias == Alias::ZIsX ? f.st.fileA : alias == Alias::ZIsY ? f.st.fileB : f.st.fileT;
        FillGarbage(f.st, garbage);
        double* first = f.st.engine.Buffer();
        RunVariant(f.st, v, f.st.fileA, f.st.fileB, z, first, first + L, n);
        const Words got = ReadWords(z, total);
        ASSERT_EQ(got, expected) << "garbage " << garbage;
        EXPECT_TRUE(f.platform.messages.empty());
      }
      // The model itself stands for the product it claims to.
      const std::int64_t shortfall = Shortfall(v, x, y, expected, n);
      EXPECT_GE(shortfall, 0);
      EXPECT_LE(shortfall, ProductShortfallBound(ResultLength(v, n)));
    }
  }
}

std::vector<Case> AllCases() {
  const Variant variants[] = {Variant::Product,        Variant::HalfProduct,  Variant::Square,
                              Variant::HalfSquare,     Variant::HalfSquareKeep, Variant::ProductReuse,
                              Variant::HalfProductReuse};
  const SizeCase sizes[] = {{2, 512},   {4, 512},    {8, 512},    {256, 512},  {512, 512},
                            {1024, 512}, {2048, 512}, {1024, 1024}, {4096, 1024}};
  std::vector<Case> cases;
  for (const Variant v : variants) {
    for (const SizeCase& s : sizes) cases.push_back({v, s});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(AllVariants, InCoreVariant, ::testing::ValuesIn(AllCases()), [](const auto& info) {
  return std::string(VariantName(info.param.variant)) + "_n" + std::to_string(info.param.size.n) + "_W" +
         std::to_string(info.param.size.blockWords);
});

}  // namespace
}  // namespace quillion
