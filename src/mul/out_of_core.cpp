// Products too large for two transforms in the buffer. Each operand is cut
// into segments of s = b/4 words (b = transformLength); every segment is
// transformed once at length b and kept in a scratch file, and the product is
// formed diagonal by diagonal, the least significant first: diagonal f sums
// the products of the segment pairs (i, j) with i + j = f + 1, is transformed
// back, rounded and released into z. The diagonal just beyond the last one
// formed only reaches the result's guard words; it is estimated from the
// first four words of its segments, together with the guard-word cross terms.
//
// Which scratch segments hold which number's transforms is tagged in the
// engine, so that the plan of a later product takes over only segments that
// were stored from the same number with the same segment length; anything
// else is transformed again.
#include "mul/out_of_core.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>

#include "fft/transform.h"
#include "mp/numeric.h"
#include "mul/coefficients.h"
#include "mul/staging.h"
#include "mul/pointwise.h"
#include "mul/pointwise_stream.h"
#include "mul/segment_release.h"
#include "platform/contract.h"

namespace quillion {
namespace {

// The segment shape of one out-of-core product: c segments of s words (of
// each operand, or of the head for the half products), transformed at the
// buffer's length b.
struct Segments {
  Segments(const ProductEngine& engine, const OutOfCorePlan& plan)
      : b(engine.TransformLength()),
        m(std::countr_zero(static_cast<std::uint32_t>(engine.TransformLength()))),
        s(plan.segmentWords),
        c(plan.segments) {
    QUILLION_ASSERT(s == b / 4);
  }
  std::int32_t b;  // transform length
  std::int32_t m;  // its exponent
  std::int32_t s;  // words per segment
  std::int32_t c;  // segments
};

// The three small areas of the estimate: four words of each segment of a
// pair, their length-16 transforms and the sum of their products.
struct EstimateAreas {
  double x[16];
  double y[16];
  double sum[16];
};

constexpr std::int32_t kEstimateWords = 4;
constexpr std::int32_t kEstimateExponent = 4;  // transforms of length 16
constexpr std::int32_t kEstimateLength = 16;

// Loads s words of number from word from on and transforms them in place.
void TransformSegment(WorkStore& st, WorkFile& number, std::int32_t from, const Segments& g, double* buffer) {
  LoadCoefficients(st, number, buffer, from, g.s);
  ForwardTransformReversedPairs(g.m, buffer);
}

// Transforms segments first ... last of number (segment k is its words
// (k - 1) s + 1 ... k s) and stores segment k as segment k of scratch.
void StoreSegments(ProductEngine& engine, WorkFile& number, std::int32_t first, std::int32_t last, WorkFile& scratch,
                   const Segments& g) {
  for (std::int32_t k = first; k <= last; ++k) {
    TransformSegment(engine.Store(), number, (k - 1) * g.s + 1, g, engine.Buffer());
    StoreSegment(engine.Store(), engine.Buffer(), scratch, g.b, k);
  }
}

// Transforms the first four words of number from word from into area.
void TransformHead(WorkStore& st, WorkFile& number, std::int32_t from, double* area) {
  LoadCoefficients(st, number, area, from, kEstimateWords);
  ForwardTransformReversedPairs(kEstimateExponent, area);
}

// The estimate of diagonal c + 1 of x's segments (from word 1) times y's
// (from word yBase + 1): the pairs (c - d + 2, d), d = c ... 2, both indices
// at least 2, from the first four words of each segment. The pairs with index
// 1 meet the guard words and come from the cross terms. A square (y = x)
// takes each unordered pair once and doubles the unequal ones.
void Estimate(const ProductOperands& p, std::int32_t yBase, const Segments& g, bool square, EstimateAreas& e) {
  WorkStore& st = p.engine.Store();
  const std::int32_t c = g.c;
  std::fill(std::begin(e.sum), std::end(e.sum), 0.0);
  if (c < 2) return;
  const std::int32_t lastD = square ? (c + 1) / 2 + 1 : 2;
  for (std::int32_t d = c; d >= lastD; --d) {
    const std::int32_t i = c - d + 2;
    const bool setting = d == c;
    TransformHead(st, p.x, (i - 1) * g.s + 1, e.x);
    if (square && i == d) {
      (setting ? SpectrumSquare : SpectrumSquareAdd)(e.x, e.sum, kEstimateLength);
      continue;
    }
    TransformHead(st, p.y, yBase + (d - 1) * g.s + 1, e.y);
    if (square) {
      (setting ? SpectrumDoubleProduct : SpectrumDoubleProductAdd)(e.x, e.y, e.sum, kEstimateLength);
    } else {
      (setting ? SpectrumProduct : SpectrumProductAdd)(e.x, e.y, e.sum, kEstimateLength);
    }
  }
  InverseTransformReversedPairs(kEstimateExponent, e.sum);
  RoundCoefficients(st, e.sum, kEstimateLength);
}

// The estimate of diagonal index, with the guard-word terms added, released
// into the guard words of z.
void ReleaseEstimate(const ProductOperands& p, const Segments& g, std::int32_t index, const EstimateAreas& e) {
  ReleaseSegment(p.engine.Store(), e.sum, p.z, {g.b, index, DiagonalReach::GuardWords}, p.engine.SegmentCarry());
}

// The summed spectrum of a diagonal in the buffer becomes words of z.
void ReleaseDiagonal(ProductEngine& engine, WorkFile& z, const Segments& g, std::int32_t index, DiagonalReach reach) {
  double* buffer = engine.Buffer();
  const bool rounded = InverseTransformReversedPairsRounded(g.m, buffer, kRoundingThreshold);
  CompleteRounding(engine, buffer, g.b, rounded);
  ReleaseSegment(engine.Store(), buffer, z, {g.b, index, reach}, engine.SegmentCarry());
}

// How far a diagonal of a product reaches: the lowest one formed is the
// least significant.
DiagonalReach ReachOf(std::int32_t index, std::int32_t lowest) {
  return index == lowest ? DiagonalReach::Lowest : DiagonalReach::Full;
}

// Diagonals top ... 1 of the square of segments 1 ... c in iy.dat, each
// unordered pair once (unequal ones doubled), released at the diagonal's own
// index; guardDiagonal (if any) sets only the guard words.
void SquareDiagonals(ProductEngine& engine, WorkFile& z, const Segments& g, std::int32_t top,
                     std::int32_t guardDiagonal, std::int32_t lowestDiagonal) {
  WorkFile& iy = engine.ScratchY();
  for (std::int32_t k = top; k >= 1; --k) {
    const std::int32_t first = std::max(k + 1 - g.c, 1);
    for (std::int32_t i = first; i <= (k + 1) / 2; ++i) {
      const std::int32_t j = k - i + 1;
      const bool setting = i == first;
      if (i == j) {
        (setting ? SegmentSquare : SegmentSquareAdd)(engine, {iy, i}, engine.Buffer(), g.b);
      } else {
        (setting ? SegmentDoubleProduct : SegmentDoubleProductAdd)(engine, {iy, i}, {iy, j}, engine.Buffer(), g.b);
      }
    }
    ReleaseDiagonal(engine, z, g, k, k == guardDiagonal ? DiagonalReach::GuardWords : ReachOf(k, lowestDiagonal));
  }
}

// The diagonals f = c ... 1 of head segments 1 ... c in iy.dat times tail
// segments c + 1 ... 2c, released at index f + c; with c = 1 the tail's one
// segment is in the buffer.
void HalfProductDiagonals(const ProductOperands& p, const Segments& g) {
  ProductEngine& engine = p.engine;
  WorkFile& iy = engine.ScratchY();
  double* buffer = engine.Buffer();
  const std::int32_t c = g.c;
  for (std::int32_t f = c; f >= 1; --f) {
    if (c == 1) {
      SpectrumTimesSegment(engine, buffer, {iy, 1}, buffer, g.b);
    } else {
      for (std::int32_t i = 1; i <= f; ++i) {
        (i == 1 ? SegmentProduct : SegmentProductAdd)(engine, {iy, i}, {iy, c + f - i + 1}, buffer, g.b);
      }
    }
    ReleaseDiagonal(engine, p.z, g, f + c, ReachOf(f, c));
  }
}

// The release of a half product reduced word n/2 + 1, the first word of the
// result, and handed on what exceeds it; like the in-core half product, leave
// that word unreduced instead of dropping its carry.
void LeaveFirstWordUnreduced(const ProductOperands& p) {
  const double carry = p.engine.SegmentCarry();
  if (carry == 0.0) return;
  WorkStore& st = p.engine.Store();
  const std::int32_t half = p.n / 2;
  std::int32_t* A = st.BlockA();
  const std::int32_t block = half / st.BlockWords() + 1;
  ReadBlock(st, p.z, block, A);
  std::int32_t& word = A[half % st.BlockWords()];
  word = static_cast<std::int32_t>(word + static_cast<std::int64_t>(carry) * kRadix);
  WriteBlock(st, p.z, block, A);
}

// The out-of-core products cut numbers into segments of b/4 words that must
// start on block boundaries; a smaller buffer cannot do that.
[[noreturn]] void FailBufferTooSmall(ProductEngine& engine) {
  const std::int64_t smallest = MinimumTransformLength(engine.Store().BlockWords());
  FailRun(engine.Store(), RunFailure::NotEnoughMemory(
                              "Not enough memory for the products: the transform buffer holds " +
                                  std::to_string(engine.TransformLength()) +
                                  " doubles, and numbers that do not fit in it need at least " +
                                  std::to_string(smallest) + " doubles (" + std::to_string((smallest + 5) * 8) +
                                  " bytes).",
                              (smallest + 5) * 8));
}

}  // namespace

void StoreSegment(WorkStore& st, const double* area, WorkFile& file, std::int32_t len, std::int32_t k) {
  const std::int32_t half = st.HalfBlockWords();
  QUILLION_ASSERT(k >= 1 && len > 0 && len % half == 0);  // segments start on block boundaries
  const std::int32_t nb = len / half;
  for (std::int32_t q = 1; q <= nb; ++q) {
    WriteBlock(st, file, (k - 1) * nb + q, area + static_cast<std::int64_t>(q - 1) * half);
  }
}

void Execute(const ProductOperands& p, const OutOfCorePlan& plan) {
  switch (plan.variant) {
    case OutOfCoreVariant::Product: return OutOfCoreProduct(p, plan);
    case OutOfCoreVariant::HalfProduct: return OutOfCoreHalfProduct(p, plan);
    case OutOfCoreVariant::Square: return OutOfCoreSquare(p, plan);
    case OutOfCoreVariant::HalfSquare: return OutOfCoreHalfSquare(p, plan);
    case OutOfCoreVariant::BufferTooSmall: FailBufferTooSmall(p.engine);
  }
}

void OutOfCoreProduct(const ProductOperands& p, const OutOfCorePlan& plan) {
  ProductEngine& engine = p.engine;
  double* buffer = engine.Buffer();
  const Segments g(engine, plan);
  const std::int32_t c = g.c;
  engine.InCore().Forget();  // the segment transforms fill the whole buffer

  EstimateAreas e;
  Estimate(p, 0, g, false, e);
  AddTailCrossTerms(engine.Store(), p.x, p.y, e.sum, p.n, 0);
  ReleaseEstimate(p, g, c + 1, e);

  StoreSegments(engine, p.x, plan.xFrom, c, engine.ScratchX(), g);
  engine.OutOfCore().ix = {&p.x, g.s, c};
  if (c == 1) {
    TransformSegment(engine.Store(), p.y, 1, g, buffer);
  } else {
    StoreSegments(engine, p.y, plan.yFrom, plan.yLast, engine.ScratchY(), g);
    engine.OutOfCore().iy = {&p.y, g.s, plan.yLast};
  }

  for (std::int32_t f = c; f >= 1; --f) {
    if (c == 1) {
      SpectrumTimesSegment(engine, buffer, {engine.ScratchX(), 1}, buffer, g.b);
    } else {
      const std::int32_t first = std::max(f + 1 - plan.yLast, 1);
      for (std::int32_t i = first; i <= f; ++i) {
        (i == first ? SegmentProduct : SegmentProductAdd)(engine, {engine.ScratchX(), i},
                                                          {engine.ScratchY(), f - i + 1}, buffer, g.b);
      }
    }
    ReleaseDiagonal(engine, p.z, g, f, ReachOf(f, c));
  }
}

void OutOfCoreHalfProduct(const ProductOperands& p, const OutOfCorePlan& plan) {
  ProductEngine& engine = p.engine;
  const Segments g(engine, plan);
  const std::int32_t half = p.n / 2;
  const std::int32_t c = g.c;
  engine.InCore().Forget();

  EstimateAreas e;
  Estimate(p, half, g, false, e);
  // The guard-word terms of this half product whatever c is: x's words 1, 2
  // against y's n + 1, n + 2 and x's n/2 + 1, n/2 + 2 against y's
  // n/2 + 1, n/2 + 2. (The terms of a full product would pair x's words
  // n + 1, n + 2 with y's words 1, 2, which lie outside both factors, and
  // drop the second pair, up to a unit of z's word n + 1.)
  AddHalfProductTailTerms(engine.Store(), p.x, p.y, e.sum, p.n, 0);
  ReleaseEstimate(p, g, 2 * c + 1, e);

  StoreSegments(engine, p.x, plan.xFrom, c, engine.ScratchY(), g);
  if (c == 1) {
    TransformSegment(engine.Store(), p.y, half + 1, g, engine.Buffer());
  } else {
    StoreSegments(engine, p.y, c + 1, 2 * c, engine.ScratchY(), g);
  }
  engine.OutOfCore().iy = {&p.x, g.s, c};
  HalfProductDiagonals(p, g);
  LeaveFirstWordUnreduced(p);
}

void OutOfCoreSquare(const ProductOperands& p, const OutOfCorePlan& plan) {
  ProductEngine& engine = p.engine;
  const Segments g(engine, plan);
  const std::int32_t c = g.c;
  engine.InCore().Forget();

  EstimateAreas e;
  Estimate(p.Squared(), 0, g, true, e);
  AddTailCrossTerms(engine.Store(), p.x, p.x, e.sum, p.n, 0);
  ReleaseEstimate(p, g, c + 1, e);

  StoreSegments(engine, p.x, 1, c, engine.ScratchY(), g);
  engine.OutOfCore().iy = {&p.x, g.s, c};
  SquareDiagonals(engine, p.z, g, c, 0, c);
}

void OutOfCoreHalfSquare(const ProductOperands& p, const OutOfCorePlan& plan) {
  ProductEngine& engine = p.engine;
  const Segments g(engine, plan);
  const std::int32_t count = g.c;  // the head and one segment more
  engine.InCore().Forget();
  StoreSegments(engine, p.x, plan.xFrom, count, engine.ScratchY(), g);
  engine.OutOfCore().iy = {&p.x, g.s, count};
  SquareDiagonals(engine, p.z, g, 2 * count - 1, 2 * count - 1, 2 * count - 2);
}

}  // namespace quillion
