// The plan of a product as a table: for each operation, length and state of
// the buffer and the scratch files, the band, the variant, the areas of the
// buffer, the segments and what is taken over from earlier products. The
// planner is a pure function; the table is its whole contract with the
// executors.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <variant>

#include "mul/product_plan.h"
#include "store/work_file.h"

namespace quillion {
namespace {

using enum ProductMode;

// The variants by the names the rows use.
constexpr InCoreVariant InCoreProduct = InCoreVariant::Product, InCoreProductReuse = InCoreVariant::ProductReuse,
                        InCoreHalfProduct = InCoreVariant::HalfProduct,
                        InCoreHalfProductReuse = InCoreVariant::HalfProductReuse,
                        InCoreSquare = InCoreVariant::Square, InCoreHalfSquare = InCoreVariant::HalfSquare,
                        InCoreHalfSquareKeep = InCoreVariant::HalfSquareKeep;
constexpr OutOfCoreVariant OutOfCoreProduct = OutOfCoreVariant::Product,
                           OutOfCoreHalfProduct = OutOfCoreVariant::HalfProduct,
                           OutOfCoreSquare = OutOfCoreVariant::Square, OutOfCoreHalfSquare = OutOfCoreVariant::HalfSquare,
                           BufferTooSmall = OutOfCoreVariant::BufferTooSmall;

// b = 2048 doubles, blocks of 512 words: segments of s = 512 words; band A
// n < 512, B n = 512, C n = 1024, D n >= 2048. S, M and Q are the start, the
// middle and the last quarter of the buffer.
constexpr std::int32_t kB = 2048, kBlockWords = 512, kS = 512;
constexpr std::int64_t S = 0, M = kB / 2, Q = 3 * kB / 4;

WorkFile x, y, z, w;  // the numbers by identity only

// Bytes of count transformed segments in a scratch file.
constexpr std::int64_t SegmentBytes(std::int32_t count) { return std::int64_t{count} * 4 * kS * 8; }

struct Want {
  Band band;
  std::variant<InCoreVariant, OutOfCoreVariant> variant;
  std::int64_t first = 0, second = 0;  // in core
  std::int32_t segments = 0;          // out of core
  std::int32_t xFrom = 1, yFrom = 1, yLast = 0;
  bool firstPassTaken = false;
};

struct PlanCase {
  const char* name;
  ProductMode mode;
  std::int32_t n;
  std::function<void(ReuseState&)> before;  // what earlier products left
  ProductHints hints;
  Want want;
  OperandFiles operands = {&x, &y, &z};
  std::int32_t blockWords = kBlockWords;
};

void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }

class PlanTable : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlanTable, GivesThePlanOfTheRow) {
  const PlanCase& c = GetParam();
  ReuseState reuse;
  if (c.before) c.before(reuse);
  const ProductPlan plan = PlanProduct({c.mode, c.n, c.operands, c.hints}, {kB, c.blockWords}, reuse);
  EXPECT_EQ(plan.band, c.want.band);
  EXPECT_EQ(plan.OutOfCore(), std::holds_alternative<OutOfCoreVariant>(c.want.variant));
  if (const auto* inCore = std::get_if<InCorePlan>(&plan.placement)) {
    EXPECT_EQ(c.want.variant, decltype(c.want.variant){inCore->variant});
    EXPECT_EQ(inCore->first, c.want.first);
    EXPECT_EQ(inCore->second, c.want.second);
  } else {
    const OutOfCorePlan& outOfCore = std::get<OutOfCorePlan>(plan.placement);
    EXPECT_EQ(c.want.variant, decltype(c.want.variant){outOfCore.variant});
    if (outOfCore.variant != BufferTooSmall) {
      EXPECT_EQ(outOfCore.segmentWords, kS);
      EXPECT_EQ(outOfCore.segments, c.want.segments);
      EXPECT_EQ(outOfCore.xFrom, c.want.xFrom);
      EXPECT_EQ(outOfCore.yFrom, c.want.yFrom);
      if (c.mode == Product || c.mode == ProductKeepFirst || c.mode == ProductKeepSecond ||
          c.mode == ProductReuseFirst) {
        EXPECT_EQ(outOfCore.yLast, c.want.yLast);
      }
    }
  }
  EXPECT_EQ(plan.firstPassTaken, c.want.firstPassTaken);
}

// What a full-length ProductKeepFirst of x left: its segments in ix.dat.
void KeptXSegments(ReuseState& r, const WorkFile* number, std::int32_t count) {
  r.outOfCore.ix = {number, kS, count};
  r.scratchXBytes = SegmentBytes(count);
}
void KeptYSegments(ReuseState& r, const WorkFile* number, std::int32_t count) {
  r.outOfCore.iy = {number, kS, count};
  r.scratchYBytes = SegmentBytes(count);
}

const PlanCase kCases[] = {
    // In core, by band: the areas each variant uses.
    {"ProductInBandA", Product, 256, nullptr, {}, {Band::A, InCoreProduct, S, M}},
    {"SquareInBandA", Square, 256, nullptr, {}, {Band::A, InCoreSquare, M, M}},
    {"SquareInBandB", Square, 512, nullptr, {}, {Band::B, InCoreSquare, S, S}},
    {"HalfProductInBandA", HalfProduct, 256, nullptr, {}, {Band::A, InCoreHalfProduct, M, Q}},
    {"HalfProductInBandB", HalfProduct, 512, nullptr, {}, {Band::B, InCoreHalfProduct, S, M}},
    // The head at the end of the buffer, the square at the start.
    {"HalfSquareInBandAKeepsTheHead", HalfSquare, 256, nullptr, {}, {Band::A, InCoreHalfSquareKeep, kB - 512, S}},
    {"HalfSquareInBandAKeepsAShorterHead", HalfSquare, 64, nullptr, {}, {Band::A, InCoreHalfSquareKeep, kB - 128, S}},
    {"HalfSquareInBandB", HalfSquare, 512, nullptr, {}, {Band::B, InCoreHalfSquare, M, M}},
    {"HalfSquareInBandC", HalfSquare, 1024, nullptr, {}, {Band::C, InCoreHalfSquare, S, S}},
    {"HalfProductAfterHalfSquareInBandA", HalfProductAfterHalfSquare, 256, nullptr, {},
     {Band::A, InCoreHalfProductReuse, kB - 512, M}},
    {"ReuseFirstWithXsSpectrumKept", ProductReuseFirst, 256,
     [](ReuseState& r) { r.inCore.product = {&x, 256, S, 1024}; }, {}, {Band::A, InCoreProductReuse, S, M}},
    {"ReuseFirstWithAnotherNumbersSpectrum", ProductReuseFirst, 256,
     [](ReuseState& r) { r.inCore.product = {&w, 256, S, 1024}; }, {}, {Band::A, InCoreProduct, S, M}},
    {"ReuseFirstWithASpectrumOfHalfTheLength", ProductReuseFirst, 256,
     [](ReuseState& r) { r.inCore.product = {&x, 128, S, 512}; }, {}, {Band::A, InCoreProduct, S, M}},
    {"InCoreTakesNoFirstPass", ProductKeepFirst, 256, nullptr, {.firstPass = true}, {Band::A, InCoreProduct, S, M}},

    // Out of core where the rule of the bands says, in segments of b/4 words.
    {"ProductInBandB", Product, 512, nullptr, {}, {Band::B, OutOfCoreProduct, 0, 0, 1, 1, 1, 1}},
    {"ProductInBandD", Product, 4096, nullptr, {}, {Band::D, OutOfCoreProduct, 0, 0, 8, 1, 1, 8}},
    {"SquareInBandC", Square, 1024, nullptr, {}, {Band::C, OutOfCoreSquare, 0, 0, 2}},
    {"HalfProductInBandC", HalfProduct, 1024, nullptr, {}, {Band::C, OutOfCoreHalfProduct, 0, 0, 1}},
    {"HalfSquareInBandDTakesOneSegmentMore", HalfSquare, 2048, nullptr, {}, {Band::D, OutOfCoreHalfSquare, 0, 0, 3}},
    {"SegmentsThatCannotStartOnBlocks", Square, 1024, nullptr, {}, {Band::C, BufferTooSmall},
     {&x, &y, &z}, 1024},

    // K1: ProductKeepFirst.
    {"K1FirstPassTakesTheSegmentsWithinTheMeansAgreedWords", ProductKeepFirst, 2048,
     [](ReuseState& r) { KeptXSegments(r, &x, 8); }, {.meansAgreedWords = kS + 100, .firstPass = true},
     {Band::D, OutOfCoreProduct, 0, 0, 4, 2, 1, 4, true}},
    {"K1FirstPassWithAnotherNumbersSegments", ProductKeepFirst, 2048,
     [](ReuseState& r) { KeptXSegments(r, &w, 8); }, {.meansAgreedWords = 2048, .firstPass = true},
     {Band::D, OutOfCoreProduct, 0, 0, 4, 1, 1, 4, true}},
    {"K1LaterPassTakesTheFirstHalf", ProductKeepFirst, 2048, [](ReuseState& r) { KeptXSegments(r, &x, 2); }, {},
     {Band::D, OutOfCoreProduct, 0, 0, 4, 3, 1, 4}},
    {"K1LaterPassWithTooFewSegmentsKept", ProductKeepFirst, 2048, [](ReuseState& r) { KeptXSegments(r, &x, 1); },
     {}, {Band::D, OutOfCoreProduct, 0, 0, 4, 1, 1, 4}},
    {"K1TagOfAnEarlierRunWithEmptyScratchFiles", ProductKeepFirst, 2048,
     [](ReuseState& r) {
       KeptXSegments(r, &x, 2);
       r.scratchXBytes = 0;
     },
     {}, {Band::D, OutOfCoreProduct, 0, 0, 4, 1, 1, 4}},

    // K2: ProductKeepSecond multiplies only y's segments 1 ... c/2 + 1.
    {"K2FirstPassTransformsEverything", ProductKeepSecond, 2048, [](ReuseState& r) { KeptXSegments(r, &x, 4); },
     {.firstPass = true}, {Band::D, OutOfCoreProduct, 0, 0, 4, 1, 1, 3, true}},
    {"K2LaterPassTakesXsFirstHalfAndTheIteratesAgreedLead", ProductKeepSecond, 4096,
     [](ReuseState& r) {
       KeptXSegments(r, &x, 4);
       KeptYSegments(r, &y, 3);
     },
     {.iterateAgreedWords = kS + 3}, {Band::D, OutOfCoreProduct, 0, 0, 8, 5, 2, 5}},
    {"K2IterateSegmentsOfAnotherNumber", ProductKeepSecond, 4096,
     [](ReuseState& r) {
       KeptXSegments(r, &x, 4);
       KeptYSegments(r, &w, 3);
     },
     {.iterateAgreedWords = kS + 3}, {Band::D, OutOfCoreProduct, 0, 0, 8, 5, 1, 5}},

    // The reusing modes take kept segments only from the call they pair with.
    {"ReuseFirstPairedTakesAllOfX", ProductReuseFirst, 2048,
     [](ReuseState& r) {
       r.outOfCore.calls.keepFirst = {&x, 2048};
       KeptXSegments(r, &x, 4);
     },
     {}, {Band::D, OutOfCoreProduct, 0, 0, 4, 5, 1, 4}},
    {"ReuseFirstAfterAKeepAtHalfTheLength", ProductReuseFirst, 2048,
     [](ReuseState& r) {
       r.outOfCore.calls.keepFirst = {&x, 1024};
       KeptXSegments(r, &x, 4);
     },
     {}, {Band::D, OutOfCoreProduct, 0, 0, 4, 1, 1, 4}},
    {"HalfProductAfterHalfSquarePairedInBandD", HalfProductAfterHalfSquare, 4096,
     [](ReuseState& r) {
       r.outOfCore.calls.halfSquare = {&x, 4096};
       KeptYSegments(r, &x, 5);
     },
     {}, {Band::D, OutOfCoreHalfProduct, 0, 0, 4, 5}},
    {"HalfProductAfterHalfSquareInBandCFindsNothingOnDisk", HalfProductAfterHalfSquare, 1024,
     [](ReuseState& r) {
       r.outOfCore.calls.halfSquare = {&x, 1024};
       KeptYSegments(r, &x, 2);
     },
     {}, {Band::C, OutOfCoreHalfProduct, 0, 0, 1, 1}},
    {"HalfProductReuseKeptPairedInBandC", HalfProductReuseKept, 1024,
     [](ReuseState& r) {
       r.outOfCore.calls.keepSecond = {&x, 1024};
       KeptYSegments(r, &x, 1);
     },
     {}, {Band::C, OutOfCoreHalfProduct, 0, 0, 1, 2}},

    // K3: HalfSquare takes the head segments within the iterates' agreed words.
    {"K3TakesTheAgreedHeadSegments", HalfSquare, 4096, [](ReuseState& r) { KeptYSegments(r, &x, 4); },
     {.iterateAgreedWords = kS + 3}, {Band::D, OutOfCoreHalfSquare, 0, 0, 5, 2}},
    {"K3HeadOfAnotherNumber", HalfSquare, 4096, [](ReuseState& r) { KeptYSegments(r, &w, 4); },
     {.iterateAgreedWords = 4096}, {Band::D, OutOfCoreHalfSquare, 0, 0, 5, 1}},
};

INSTANTIATE_TEST_SUITE_P(Rows, PlanTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PlanCase>& info) { return std::string(info.param.name); });

// A keeping call records itself for the reusing call that follows, unless
// its result overwrites the number it kept.
TEST(PlanKeepingCalls, AKeepingCallRecordsItsNumberAndLength) {
  const ReuseState empty;
  const ProductPlan keep = PlanProduct({ProductKeepFirst, 2048, {&x, &y, &z}, {}}, {kB, kBlockWords}, empty);
  EXPECT_TRUE(keep.keepingCalls.keepFirst.Matches(&x, 2048));
  const ProductPlan second = PlanProduct({ProductKeepSecond, 256, {&x, &y, &z}, {}}, {kB, kBlockWords}, empty);
  EXPECT_TRUE(second.keepingCalls.keepSecond.Matches(&y, 256));
  const ProductPlan half = PlanProduct({HalfSquare, 512, {&x, &x, &z}, {}}, {kB, kBlockWords}, empty);
  EXPECT_TRUE(half.keepingCalls.halfSquare.Matches(&x, 512));

  ReuseState earlier;
  earlier.outOfCore.calls.keepFirst = {&w, 1024};
  const ProductPlan overwriting = PlanProduct({ProductKeepFirst, 2048, {&x, &y, &x}, {}}, {kB, kBlockWords}, earlier);
  EXPECT_FALSE(overwriting.keepingCalls.keepFirst.Matches(&x, 2048));
  EXPECT_FALSE(overwriting.keepingCalls.keepFirst.Matches(&w, 1024));
  // Other modes leave the record as it was.
  const ProductPlan plain = PlanProduct({Product, 2048, {&x, &y, &z}, {}}, {kB, kBlockWords}, earlier);
  EXPECT_TRUE(plain.keepingCalls.keepFirst.Matches(&w, 1024));
}

}  // namespace
}  // namespace quillion
