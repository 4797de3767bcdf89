// The out-of-core variants: word for word against the exact model, near the
// true product of what they multiply, and the reuse rules K1 ... K3 with
// their tags: a rule takes over exactly the segments it names when the tag
// vouches for them, and recomputes otherwise.
#include <gtest/gtest.h>

#include <variant>

#include <cstdint>
#include <string>

#include "mul/multiply_fixture.h"

namespace quillion {
namespace {

using namespace quillion::testing;

enum class Variant { Product, Square, HalfProduct, HalfSquare, ProductKeepSecond };

const char* VariantName(Variant v) {
  switch (v) {
    case Variant::Product: return "Product";
    case Variant::Square: return "Square";
    case Variant::HalfProduct: return "HalfProduct";
    case Variant::HalfSquare: return "HalfSquare";
    case Variant::ProductKeepSecond: return "ProductKeepSecond";
  }
  return "?";
}

struct VariantCase {
  Variant variant;
  std::int32_t n;
  std::int32_t b;  // transform length; segments of b/4 words, blocks of 512
};

void PrintTo(const VariantCase& c, std::ostream* os) { *os << VariantName(c.variant) << " n=" << c.n << " b=" << c.b; }

class OutOfCoreVariant : public ::testing::TestWithParam<VariantCase> {};

// x and y random; for ProductKeepSecond y is a Newton iterate whose words end
// within segment c/2 + 1, as the rule assumes.
TEST_P(OutOfCoreVariant, MatchesTheModelAndStaysJustBelowTheTrueProduct) {
  const VariantCase& tc = GetParam();
  const std::int32_t n = tc.n, s = tc.b / 4, c = n / s;
  ProductRun run(8192, 512, tc.b);
  const Words x = MakeOperand(Operands::Random, 1, run.fileWords, n, true);
  Words y = MakeOperand(Operands::Random, 2, run.fileWords, n, false);
  if (tc.variant == Variant::ProductKeepSecond) std::fill(y.begin() + (c / 2 + 1) * s, y.end(), 0);
  const Words zBefore = MakeOperand(Operands::Random, 3, run.fileWords, n, false);
  WriteWords(run.X(), x);
  WriteWords(run.Y(), y);
  WriteWords(run.Z(), zBefore);
  testing::TestRun& st = run.f.st;
  const auto multiply = [&](WorkFile& y, ProductMode mode, const ProductHints& hints = {}) {
    const ProductPlan plan = Multiply({st, run.X(), y, run.Z(), n}, mode, hints);
    EXPECT_TRUE(plan.OutOfCore());
  };

  Words want = zBefore;
  Words result;
  std::int64_t shortfall = 0;
  std::int32_t length = n;  // of the result
  switch (tc.variant) {
    case Variant::Product:
    case Variant::ProductKeepSecond:
      if (tc.variant == Variant::Product) {
        multiply(run.Y(), ProductMode::Product);
      } else {
        multiply(run.Y(), ProductMode::ProductKeepSecond, ProductHints{.firstPass = true});
      }
      result = ModelOutOfCoreProduct(x, y, n, s, tc.variant == Variant::Product ? c : c / 2 + 1);
      std::copy(result.begin(), result.end(), want.begin());
      shortfall = ProductShortfall(Slice(x, 1, n + 2), Slice(y, 1, n + 2), Slice(run.Read(run.Z()), 1, n + 2));
      break;
    case Variant::Square:
      multiply(run.X(), ProductMode::Square);
      result = ModelOutOfCoreProduct(x, x, n, s, c);
      std::copy(result.begin(), result.end(), want.begin());
      shortfall = ProductShortfall(Slice(x, 1, n + 2), Slice(x, 1, n + 2), Slice(run.Read(run.Z()), 1, n + 2));
      break;
    case Variant::HalfProduct:
      multiply(run.Y(), ProductMode::HalfProduct);
      want = ModelOutOfCoreHalfProduct(x, y, zBefore, n, s);
      length = n / 2;
      shortfall = ProductShortfall(Slice(x, 1, n / 2 + 2), Slice(y, n / 2 + 1, n + 2),
                                   Slice(run.Read(run.Z()), n / 2 + 1, n + 2));
      break;
    case Variant::HalfSquare:
      // The head and the whole segment after it: words 1 ... n/2 + s.
      multiply(run.X(), ProductMode::HalfSquare);
      result = ModelOutOfCoreHalfSquare(x, n, s);
      std::copy(result.begin(), result.end(), want.begin());
      shortfall = ProductShortfall(Slice(x, 1, n / 2 + s), Slice(x, 1, n / 2 + s), Slice(run.Read(run.Z()), 1, n + 2));
      break;
  }
  EXPECT_EQ(run.Read(run.Z()), want);
  // Below the exact product by what the in-core products drop, and by one
  // unit more for the separately truncated estimate.
  EXPECT_GE(shortfall, 0);
  EXPECT_LE(shortfall, ProductShortfallBound(length) + 1);
  EXPECT_TRUE(run.f.platform.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, OutOfCoreVariant,
    ::testing::Values(VariantCase{Variant::Product, 512, 2048},          // c = 1: y stays in the buffer
                      VariantCase{Variant::Product, 2048, 2048},         // c = 4
                      VariantCase{Variant::Product, 8192, 4096},         // segments of two blocks
                      VariantCase{Variant::ProductKeepSecond, 512, 2048},
                      VariantCase{Variant::ProductKeepSecond, 4096, 2048},  // y's segments 1 ... 5 of 8
                      VariantCase{Variant::Square, 1024, 2048},          // c = 2
                      VariantCase{Variant::Square, 4096, 2048},          // c = 8
                      VariantCase{Variant::Square, 8192, 4096},
                      VariantCase{Variant::HalfProduct, 1024, 2048},     // c = 1: y's tail in the buffer
                      VariantCase{Variant::HalfProduct, 4096, 2048},     // c = 4
                      VariantCase{Variant::HalfProduct, 8192, 4096},
                      VariantCase{Variant::HalfSquare, 2048, 2048},      // three segments
                      VariantCase{Variant::HalfSquare, 8192, 2048},      // nine
                      VariantCase{Variant::HalfSquare, 8192, 4096}),
    [](const ::testing::TestParamInfo<VariantCase>& info) {
      return std::string(VariantName(info.param.variant)) + "_n" + std::to_string(info.param.n) + "_b" +
             std::to_string(info.param.b);
    });

// The reuse rules, with b = 2048 (segments of 512 words). A changed number
// differs from its earlier value only inside segment 1 beyond its first four
// words (which the estimate and the cross terms read from the file), so a
// product that takes segment 1 from the scratch file gives the old value's
// product, one that transforms it the new value's.
constexpr std::int32_t kB = 2048, kS = 512;

Words ChangedInSegment1(const Words& w, std::uint64_t seed) {
  Words changed = w;
  const Words fresh = RandomWords(seed, kS, 100000000);
  std::copy(fresh.begin() + 4, fresh.end(), changed.begin() + 4);
  return changed;
}

// The products run through Multiply with the hints that the iterations and
// the driver give; the fixture clears the first pass once a product has
// taken it, as the iterations do.
class ReuseRule : public ::testing::Test {
 protected:
  ReuseRule() : run(8192, 512, kB), st(run.f.st) {
    old = MakeOperand(Operands::Random, 11, run.fileWords, 8192, true);
    changed = ChangedInSegment1(old, 12);
    y = MakeOperand(Operands::Random, 13, run.fileWords, 8192, false);
    WriteWords(run.X(), old);
    WriteWords(run.Y(), y);
    WriteWords(run.Z(), y);
    WriteWords(st.fileW, old);
  }
  Words Product(const Words& x, std::int32_t n) { return Slice(ModelOutOfCoreProduct(x, y, n, kS, n / kS), 1, n + 2); }
  Words Result(std::int32_t n) { return Slice(run.Read(run.Z()), 1, n + 2); }

  // z := x * y (x * x for the squares) at length n; returns the plan.
  ProductPlan Run(ProductMode mode, WorkFile& x, std::int32_t n) {
    const bool square = mode == ProductMode::Square || mode == ProductMode::HalfSquare;
    const ProductPlan plan = Multiply({st, x, square ? x : run.Y(), run.Z(), n}, mode, hints);
    EXPECT_TRUE(plan.OutOfCore());
    if (plan.firstPassTaken) hints.firstPass = false;
    return plan;
  }
  // The first segment of x that an out-of-core plan transforms.
  static std::int32_t XFrom(const ProductPlan& plan) { return std::get<OutOfCorePlan>(plan.placement).xFrom; }

  ProductRun run;
  testing::TestRun& st;
  ProductHints hints;
  Words old, changed, y;
};

TEST_F(ReuseRule, K1FirstPassTakesTheSegmentsWithinTheAgreedWords) {
  // The previous main loop stored the old x at the full length.
  Run(ProductKeepFirst, run.X(), 4096);
  WriteWords(run.X(), changed);
  hints.firstPass = true;
  hints.meansAgreedWords = kS + 100;  // segment 1 lies within the agreed words
  EXPECT_TRUE(Run(ProductKeepFirst, run.X(), 2048).firstPassTaken);
  EXPECT_EQ(Result(2048), Product(old, 2048));

  hints.firstPass = true;
  hints.meansAgreedWords = kS - 1;  // not even one segment: everything is transformed
  Run(ProductKeepFirst, run.X(), 2048);
  EXPECT_EQ(Result(2048), Product(changed, 2048));
}

TEST_F(ReuseRule, K1LaterPassTakesTheFirstHalfOfTheSegments) {
  Run(ProductKeepFirst, run.X(), 1024);  // stores segments 1, 2
  WriteWords(run.X(), changed);
  const std::int64_t before = run.f.platform.transfers;
  EXPECT_EQ(XFrom(Run(ProductKeepFirst, run.X(), 2048)), 3);  // transforms only 3 and 4
  EXPECT_EQ(Result(2048), Product(old, 2048));

  // Against a plain product of the same numbers: two segments of x fewer
  // loaded (one block each) and stored (eight blocks each).
  const std::int64_t reusing = run.f.platform.transfers - before;
  const std::int64_t plainStart = run.f.platform.transfers;
  Run(ProductMode::Product, run.X(), 2048);
  EXPECT_EQ(run.f.platform.transfers - plainStart - reusing, 2 * (1 + 8));
}

TEST_F(ReuseRule, K1TakesNothingThatAnotherNumberLeft) {
  // ix.dat holds the segments of w (the same words as x had), not of x.
  Run(ProductKeepFirst, st.fileW, 4096);
  WriteWords(run.X(), changed);
  hints.firstPass = true;
  hints.meansAgreedWords = 4096;
  Run(ProductKeepFirst, run.X(), 2048);
  EXPECT_EQ(Result(2048), Product(changed, 2048));
}

TEST_F(ReuseRule, K2TakesTheFixedFactorAndTheUnchangedLeadOfTheIterate) {
  // y as a Newton iterate: nothing beyond the segments the rule multiplies.
  Words iterate = y;
  std::fill(iterate.begin() + 3 * kS, iterate.end(), 0);
  WriteWords(run.Y(), iterate);
  hints.firstPass = true;
  EXPECT_TRUE(Run(ProductKeepSecond, run.X(), 2048).firstPassTaken);
  // Twice the length: the first half of x's segments (1 ... 4, stored by the
  // first call) and the iterate's segment 1 (within the iterates' agreed
  // words) are taken from the scratch files.
  WriteWords(run.X(), changed);
  const Words changedIterate = ChangedInSegment1(iterate, 14);
  WriteWords(run.Y(), changedIterate);
  hints.iterateAgreedWords = kS + 3;
  const OutOfCorePlan plan = std::get<OutOfCorePlan>(Run(ProductKeepSecond, run.X(), 4096).placement);
  EXPECT_EQ(plan.xFrom, 5);
  EXPECT_EQ(plan.yFrom, 2);
  EXPECT_EQ(Result(4096), Slice(ModelOutOfCoreProduct(old, iterate, 4096, kS, 5), 1, 4098));
}

TEST_F(ReuseRule, K3TakesTheHeadSegmentsWithinTheAgreedWords) {
  // The previous step's half product at half the length stored x's head.
  Run(HalfProduct, run.X(), 2048);
  WriteWords(run.X(), changed);
  hints.iterateAgreedWords = kS + 3;
  EXPECT_EQ(XFrom(Run(HalfSquare, run.X(), 4096)), 2);
  EXPECT_EQ(Result(4096), ModelOutOfCoreHalfSquare(old, 4096, kS));

  // Stored by another number: transformed again.
  Run(HalfProduct, st.fileW, 2048);
  EXPECT_EQ(XFrom(Run(HalfSquare, run.X(), 4096)), 1);
  EXPECT_EQ(Result(4096), ModelOutOfCoreHalfSquare(changed, 4096, kS));
}

TEST_F(ReuseRule, ReusingModesTakeTheKeptSegmentsOrRecompute) {
  Run(ProductKeepFirst, run.X(), 2048);
  WriteWords(run.X(), changed);
  Run(ProductReuseFirst, run.X(), 2048);
  EXPECT_EQ(Result(2048), Product(old, 2048));
  // Kept at half the length only: not enough segments, all transformed.
  Run(ProductKeepFirst, st.fileW, 1024);
  Run(ProductReuseFirst, st.fileW, 2048);
  EXPECT_EQ(Result(2048), Product(old, 2048));
  Run(ProductReuseFirst, run.X(), 2048);
  EXPECT_EQ(Result(2048), Product(changed, 2048));

  // The half product takes x's head from iy.dat, as a half square left it.
  WriteWords(run.X(), old);
  Run(HalfSquare, run.X(), 4096);
  WriteWords(run.X(), changed);
  const Words zBefore = run.Read(run.Z());
  Run(HalfProductAfterHalfSquare, run.X(), 4096);
  EXPECT_EQ(run.Read(run.Z()), ModelOutOfCoreHalfProduct(old, y, zBefore, 4096, kS));
}

TEST_F(ReuseRule, TagsOfAnEarlierRunAreNotTrusted) {
  // A new run starts with empty scratch files; the tags still name the
  // numbers of the old run, but the segments are gone.
  Run(ProductKeepFirst, run.X(), 2048);
  ASSERT_EQ(st.fileX.Create(st.store.Directory(), "ix.dat"), WorkFile::Creation::Created);
  ASSERT_EQ(st.fileY.Create(st.store.Directory(), "iy.dat"), WorkFile::Creation::Created);
  Run(ProductReuseFirst, run.X(), 2048);
  EXPECT_EQ(Result(2048), Product(old, 2048));
  EXPECT_TRUE(run.f.platform.messages.empty());
}

}  // namespace
}  // namespace quillion
