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

#include "fft/transform.h"
#include "mp/numeric.h"
#include "mul/coefficients.h"
#include "mul/staging.h"
#include "mul/pointwise.h"
#include "platform/contract.h"

namespace quillion {
namespace {

// The segment shape of every out-of-core product of a run.
struct Segments {
  explicit Segments(const ProductEngine& engine)
      : b(engine.TransformLength()), m(std::countr_zero(static_cast<std::uint32_t>(engine.TransformLength()))), s(b / 4) {}
  std::int32_t b;  // transform length
  std::int32_t m;  // its exponent
  std::int32_t s;  // words per segment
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

// Transforms segments first ... last of number (segment i starts at word
// base + (i - 1) s + 1) and stores segment i as segment slot0 + i of scratch.
void StoreSegments(ProductEngine& engine, WorkFile& number, std::int32_t base, std::int32_t first, std::int32_t last,
                   WorkFile& scratch, std::int32_t slot0, const Segments& g, double* buffer) {
  for (std::int32_t i = first; i <= last; ++i) {
    TransformSegment(engine.Store(), number, base + (i - 1) * g.s + 1, g, buffer);
    StoreSegment(engine.Store(), buffer, scratch, g.b, slot0 + i);
  }
}

// Transforms the first four words of number from word from into area.
void TransformHead(WorkStore& st, WorkFile& number, std::int32_t from, double* area) {
  LoadCoefficients(st, number, area, from, kEstimateWords);
  ForwardTransformReversedPairs(kEstimateExponent, area);
}

// The estimate of diagonal c + 1 of x's segments (from word xBase + 1) times
// y's (from word yBase + 1): the pairs (c - d + 2, d), d = c ... 2, both
// indices at least 2, from the first four words of each segment. The pairs
// with index 1 meet the guard words and come from the cross terms. A square
// (y = x) takes each unordered pair once and doubles the unequal ones.
void Estimate(WorkStore& st, WorkFile& x, std::int32_t xBase, WorkFile& y, std::int32_t yBase, std::int32_t c,
              std::int32_t s, bool square, EstimateAreas& e) {
  std::fill(std::begin(e.sum), std::end(e.sum), 0.0);
  if (c < 2) return;
  const std::int32_t lastD = square ? (c + 1) / 2 + 1 : 2;
  for (std::int32_t d = c; d >= lastD; --d) {
    const std::int32_t i = c - d + 2;
    const bool setting = d == c;
    TransformHead(st, x, xBase + (i - 1) * s + 1, e.x);
    if (square && i == d) {
      (setting ? SpectrumSquare : SpectrumSquareAdd)(e.x, e.sum, kEstimateLength);
      continue;
    }
    TransformHead(st, y, yBase + (d - 1) * s + 1, e.y);
    if (square) {
      (setting ? SpectrumDoubleProduct : SpectrumDoubleProductAdd)(e.x, e.y, e.sum, kEstimateLength);
    } else {
      (setting ? SpectrumProduct : SpectrumProductAdd)(e.x, e.y, e.sum, kEstimateLength);
    }
  }
  InverseTransformReversedPairs(kEstimateExponent, e.sum);
  RoundCoefficients(st, e.sum, kEstimateLength);
}

// The summed spectrum of a diagonal in the buffer becomes words of z.
void ReleaseDiagonal(ProductEngine& engine, double* buffer, WorkFile& z, const Segments& g, std::int32_t seg,
                     bool guardPass, bool lowestPass) {
  const bool rounded = InverseTransformReversedPairsRounded(g.m, buffer, kRoundingThreshold);
  CompleteRounding(engine, buffer, g.b, rounded);
  ReleaseSegment(engine.Store(), buffer, z, g.b, seg, guardPass ? 1 : 0, lowestPass ? 1 : 0, engine.SegmentCarry());
}

// Diagonals top ... 1 of the square of segments 1 ... count in iy.dat, each
// unordered pair once (unequal ones doubled), released at the diagonal's own
// index; guardDiagonal (if any) sets only the guard words.
void SquareDiagonals(ProductEngine& engine, WorkFile& z, double* buffer, const Segments& g, std::int32_t count,
                     std::int32_t top, std::int32_t guardDiagonal, std::int32_t lowestDiagonal) {
  for (std::int32_t k = top; k >= 1; --k) {
    const std::int32_t first = std::max(k + 1 - count, 1);
    for (std::int32_t i = first; i <= (k + 1) / 2; ++i) {
      const std::int32_t j = k - i + 1;
      const bool setting = i == first;
      if (i == j) {
        (setting ? SegmentSquare : SegmentSquareAdd)(engine, engine.ScratchY(), buffer, g.b, i);
      } else {
        (setting ? SegmentDoubleProduct : SegmentDoubleProductAdd)(engine, engine.ScratchY(), engine.ScratchY(), buffer, g.b, i, j);
      }
    }
    ReleaseDiagonal(engine, buffer, z, g, k, k == guardDiagonal, k == lowestDiagonal);
  }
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

void OutOfCoreProduct(ProductEngine& engine, WorkFile& x, WorkFile& y, WorkFile& z, std::int32_t n,
                      std::int32_t xFrom, std::int32_t yFrom, std::int32_t yLast) {
  WorkStore& st = engine.Store();
  double* buffer = engine.Buffer();
  const Segments g(engine);
  const std::int32_t c = n / g.s;
  engine.InCore().Forget();  // the segment transforms fill the whole buffer

  EstimateAreas e;
  Estimate(st, x, 0, y, 0, c, g.s, false, e);
  AddTailCrossTerms(st, x, y, e.sum, n, 0);
  ReleaseSegment(st, e.sum, z, g.b, c + 1, 1, 0, engine.SegmentCarry());

  StoreSegments(engine, x, 0, xFrom, c, engine.ScratchX(), 0, g, buffer);
  engine.OutOfCore().ix = {&x, g.s, c};
  if (c == 1) {
    TransformSegment(st, y, 1, g, buffer);
  } else {
    StoreSegments(engine, y, 0, yFrom, yLast, engine.ScratchY(), 0, g, buffer);
    engine.OutOfCore().iy = {&y, g.s, yLast};
  }

  for (std::int32_t f = c; f >= 1; --f) {
    if (c == 1) {
      SpectrumTimesSegment(engine, buffer, engine.ScratchX(), buffer, g.b, 1);
    } else {
      const std::int32_t first = std::max(f + 1 - yLast, 1);
      for (std::int32_t i = first; i <= f; ++i) {
        (i == first ? SegmentProduct : SegmentProductAdd)(engine, engine.ScratchX(), engine.ScratchY(), buffer, g.b, i, f - i + 1);
      }
    }
    ReleaseDiagonal(engine, buffer, z, g, f, false, f == c);
  }
}

void OutOfCoreHalfProduct(ProductEngine& engine, WorkFile& x, WorkFile& y, WorkFile& z, std::int32_t n,
                          std::int32_t headFrom) {
  WorkStore& st = engine.Store();
  double* buffer = engine.Buffer();
  const Segments g(engine);
  const std::int32_t half = n / 2;
  const std::int32_t c = half / g.s;
  engine.InCore().Forget();

  EstimateAreas e;
  Estimate(st, x, 0, y, half, c, g.s, false, e);
  // The guard-word terms of this half product whatever c is: x's words 1, 2
  // against y's n + 1, n + 2 and x's n/2 + 1, n/2 + 2 against y's
  // n/2 + 1, n/2 + 2. (The terms of a full product would pair x's words
  // n + 1, n + 2 with y's words 1, 2, which lie outside both factors, and
  // drop the second pair, up to a unit of z's word n + 1.)
  AddHalfProductTailTerms(st, x, y, e.sum, n, 0);
  ReleaseSegment(st, e.sum, z, g.b, 2 * c + 1, 1, 0, engine.SegmentCarry());

  StoreSegments(engine, x, 0, headFrom, c, engine.ScratchY(), 0, g, buffer);
  if (c == 1) {
    TransformSegment(st, y, half + 1, g, buffer);
  } else {
    StoreSegments(engine, y, half, 1, c, engine.ScratchY(), c, g, buffer);
  }
  engine.OutOfCore().iy = {&x, g.s, c};

  for (std::int32_t f = c; f >= 1; --f) {
    if (c == 1) {
      SpectrumTimesSegment(engine, buffer, engine.ScratchY(), buffer, g.b, 1);
    } else {
      for (std::int32_t i = 1; i <= f; ++i) {
        (i == 1 ? SegmentProduct : SegmentProductAdd)(engine, engine.ScratchY(), engine.ScratchY(), buffer, g.b, i, c + f - i + 1);
      }
    }
    ReleaseDiagonal(engine, buffer, z, g, f + c, false, f == c);
  }

  // The release reduced word n/2 + 1, the first word of the result, and
  // handed on what exceeds it; like the in-core half product, leave that word
  // unreduced instead of dropping its carry.
  const double carry = engine.SegmentCarry();
  if (carry != 0.0) {
    std::int32_t* A = st.BlockA();
    const std::int32_t block = half / st.BlockWords() + 1;
    ReadBlock(st, z, block, A);
    std::int32_t& word = A[half % st.BlockWords()];
    word = static_cast<std::int32_t>(word + static_cast<std::int64_t>(carry) * kRadix);
    WriteBlock(st, z, block, A);
  }
}

void OutOfCoreSquare(ProductEngine& engine, WorkFile& x, WorkFile& z, std::int32_t n) {
  WorkStore& st = engine.Store();
  double* buffer = engine.Buffer();
  const Segments g(engine);
  const std::int32_t c = n / g.s;
  engine.InCore().Forget();

  EstimateAreas e;
  Estimate(st, x, 0, x, 0, c, g.s, true, e);
  AddTailCrossTerms(st, x, x, e.sum, n, 0);
  ReleaseSegment(st, e.sum, z, g.b, c + 1, 1, 0, engine.SegmentCarry());

  StoreSegments(engine, x, 0, 1, c, engine.ScratchY(), 0, g, buffer);
  engine.OutOfCore().iy = {&x, g.s, c};
  SquareDiagonals(engine, z, buffer, g, c, c, 0, c);
}

void OutOfCoreHalfSquare(ProductEngine& engine, WorkFile& x, WorkFile& z, std::int32_t n, std::int32_t xFrom) {
  double* buffer = engine.Buffer();
  const Segments g(engine);
  const std::int32_t count = n / 2 / g.s + 1;  // the head and one segment more
  engine.InCore().Forget();
  StoreSegments(engine, x, 0, xFrom, count, engine.ScratchY(), 0, g, buffer);
  engine.OutOfCore().iy = {&x, g.s, count};
  SquareDiagonals(engine, z, buffer, g, count, 2 * count - 1, 2 * count - 1, 2 * count - 2);
}

}  // namespace quillion
