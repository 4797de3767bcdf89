// Products too large for two transforms in the buffer. Each operand is cut
// into segments of s = b/4 words (b = transformLength); every segment is
// transformed once at length b and kept in a scratch file, and the product is
// formed diagonal by diagonal, the least significant first: diagonal f sums
// the products of the segment pairs (i, j) with i + j = f + 1, is transformed
// back, rounded and released into z. The diagonal just beyond the last one
// formed only reaches the result's guard words; it is estimated from the
// first four words of its segments, together with the guard-word cross terms.
//
// Which scratch segments hold which number's transforms is tagged in
// st.outOfCoreKept, so a reuse rule takes over only segments that were stored
// from the same number with the same segment length; anything else is
// transformed again.
#include "mul/out_of_core.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>

#include "fft/transform.h"
#include "mp/numeric.h"
#include "mul/staging.h"
#include "mul/pointwise.h"

namespace quillion {
namespace {

// The segment shape of every out-of-core product of a run.
struct Segments {
  explicit Segments(const AppState& st) : b(st.transformLength), m(FloorLog2(st.transformLength)), s(b / 4) {}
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

// Whether segments 1 ... count of scratch hold the transforms of number's
// segments of s words. The file must also be long enough: a run starts with
// empty scratch files, so a tag left by an earlier run never passes.
bool Holds(const KeptSegments& kept, const WorkFile& scratch, const WorkFile& number, std::int32_t s,
           std::int32_t count) {
  if (count <= 0) return true;
  if (kept.source != &number || kept.segmentWords != s || kept.count < count) return false;
  struct stat info {};
  if (::fstat(scratch.Descriptor(), &info) != 0) return false;
  const std::int64_t segmentBytes = static_cast<std::int64_t>(4) * s * static_cast<std::int64_t>(sizeof(double));
  return static_cast<std::int64_t>(info.st_size) >= count * segmentBytes;
}

// The first segment to transform when a reuse rule offers segments
// 1 ... wanted - 1 from scratch: wanted when the tag vouches for them, else 1.
std::int32_t FirstToTransform(const KeptSegments& kept, const WorkFile& scratch, const WorkFile& number,
                              std::int32_t s, std::int32_t wanted, std::int32_t last) {
  const std::int32_t e = std::clamp(wanted, 1, last + 1);
  return Holds(kept, scratch, number, s, e - 1) ? e : 1;
}

// Loads s words of number from word from on and transforms them in place.
void TransformSegment(AppState& st, WorkFile& number, std::int32_t from, const Segments& g, double* buffer) {
  LoadCoefficients(st, number, buffer, from, g.s);
  ForwardTransformReversedPairs(g.m, buffer);
}

// Transforms segments first ... last of number (segment i starts at word
// base + (i - 1) s + 1) and stores segment i as segment slot0 + i of scratch.
void StoreSegments(AppState& st, WorkFile& number, std::int32_t base, std::int32_t first, std::int32_t last,
                   WorkFile& scratch, std::int32_t slot0, const Segments& g, double* buffer) {
  for (std::int32_t i = first; i <= last; ++i) {
    TransformSegment(st, number, base + (i - 1) * g.s + 1, g, buffer);
    StoreSegment(st, buffer, scratch, g.b, slot0 + i);
  }
}

// Transforms the first four words of number from word from into area.
void TransformHead(AppState& st, WorkFile& number, std::int32_t from, double* area) {
  LoadCoefficients(st, number, area, from, kEstimateWords);
  ForwardTransformReversedPairs(kEstimateExponent, area);
}

// The estimate of diagonal c + 1 of x's segments (from word xBase + 1) times
// y's (from word yBase + 1): the pairs (c - d + 2, d), d = c ... 2, both
// indices at least 2, from the first four words of each segment. The pairs
// with index 1 meet the guard words and come from the cross terms. A square
// (y = x) takes each unordered pair once and doubles the unequal ones.
void Estimate(AppState& st, WorkFile& x, std::int32_t xBase, WorkFile& y, std::int32_t yBase, std::int32_t c,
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
void ReleaseDiagonal(AppState& st, double* buffer, WorkFile& z, const Segments& g, std::int32_t seg,
                     bool guardPass, bool lowestPass) {
  InverseTransformReversedPairs(g.m, buffer);
  RoundCoefficients(st, buffer, g.b);
  ReleaseSegment(st, buffer, z, g.b, seg, guardPass ? 1 : 0, lowestPass ? 1 : 0);
}

// Product of x and y at length n with c = n / s segments each. x's segments
// xFrom ... c are transformed and stored in ix.dat (the earlier ones are
// already there); y's segments yFrom ... yLast in iy.dat, and only y's
// segments 1 ... yLast enter the diagonals. With c = 1, y's one segment stays
// in the buffer.
void FullProduct(AppState& st, WorkFile& x, WorkFile& y, WorkFile& z, double* buffer, std::int32_t n,
                 std::int32_t xFrom, std::int32_t yFrom, std::int32_t yLast) {
  const Segments g(st);
  const std::int32_t c = n / g.s;
  st.inCoreKept.Forget();  // the segment transforms fill the whole buffer

  EstimateAreas e;
  Estimate(st, x, 0, y, 0, c, g.s, false, e);
  AddTailCrossTerms(st, x, y, e.sum, n, 0);
  ReleaseSegment(st, e.sum, z, g.b, c + 1, 1, 0);

  StoreSegments(st, x, 0, xFrom, c, st.fileX, 0, g, buffer);
  st.outOfCoreKept.ix = {&x, g.s, c};
  if (c == 1) {
    TransformSegment(st, y, 1, g, buffer);
  } else {
    StoreSegments(st, y, 0, yFrom, yLast, st.fileY, 0, g, buffer);
    st.outOfCoreKept.iy = {&y, g.s, yLast};
  }

  for (std::int32_t f = c; f >= 1; --f) {
    if (c == 1) {
      SpectrumTimesSegment(st, buffer, st.fileX, buffer, g.b, 1);
    } else {
      const std::int32_t first = std::max(f + 1 - yLast, 1);
      for (std::int32_t i = first; i <= f; ++i) {
        (i == first ? SegmentProduct : SegmentProductAdd)(st, st.fileX, st.fileY, buffer, g.b, i, f - i + 1);
      }
    }
    ReleaseDiagonal(st, buffer, z, g, f, false, f == c);
  }
}

// head(x) times tail(y) at length n into words n/2 + 1 ... n + 2 of z, with
// c = (n/2) / s segments each: the head in iy.dat 1 ... c (taken as they are
// when reuseHead and the tag vouches for them), the tail in iy.dat
// c + 1 ... 2c, or in the buffer when c = 1.
void HalfProductOf(AppState& st, WorkFile& x, WorkFile& y, WorkFile& z, double* buffer, std::int32_t n,
                   bool reuseHead) {
  const Segments g(st);
  const std::int32_t half = n / 2;
  const std::int32_t c = half / g.s;
  st.inCoreKept.Forget();

  EstimateAreas e;
  Estimate(st, x, 0, y, half, c, g.s, false, e);
  // The guard-word terms of this half product whatever c is: x's words 1, 2
  // against y's n + 1, n + 2 and x's n/2 + 1, n/2 + 2 against y's
  // n/2 + 1, n/2 + 2. (The terms of a full product would pair x's words
  // n + 1, n + 2 with y's words 1, 2, which lie outside both factors, and
  // drop the second pair, up to a unit of z's word n + 1.)
  AddHalfProductTailTerms(st, x, y, e.sum, n, 0);
  ReleaseSegment(st, e.sum, z, g.b, 2 * c + 1, 1, 0);

  const bool headKept = reuseHead && Holds(st.outOfCoreKept.iy, st.fileY, x, g.s, c);
  StoreSegments(st, x, 0, headKept ? c + 1 : 1, c, st.fileY, 0, g, buffer);
  if (c == 1) {
    TransformSegment(st, y, half + 1, g, buffer);
  } else {
    StoreSegments(st, y, half, 1, c, st.fileY, c, g, buffer);
  }
  st.outOfCoreKept.iy = {&x, g.s, c};

  for (std::int32_t f = c; f >= 1; --f) {
    if (c == 1) {
      SpectrumTimesSegment(st, buffer, st.fileY, buffer, g.b, 1);
    } else {
      for (std::int32_t i = 1; i <= f; ++i) {
        (i == 1 ? SegmentProduct : SegmentProductAdd)(st, st.fileY, st.fileY, buffer, g.b, i, c + f - i + 1);
      }
    }
    ReleaseDiagonal(st, buffer, z, g, f + c, false, f == c);
  }

  // The release reduced word n/2 + 1, the first word of the result, and
  // handed on what exceeds it; like the in-core half product, leave that word
  // unreduced instead of dropping its carry.
  const double carry = st.segmentCarry;
  if (carry != 0.0) {
    std::int32_t* A = st.blockBufferA.data();
    const std::int32_t block = half / st.blockWords + 1;
    ReadBlock(st, z, block, A);
    std::int32_t& word = A[half % st.blockWords];
    word = static_cast<std::int32_t>(word + static_cast<std::int64_t>(carry) * 100000000);
    WriteBlock(st, z, block, A);
  }
}

// Diagonals top ... 1 of the square of segments 1 ... count in iy.dat, each
// unordered pair once (unequal ones doubled), released at the diagonal's own
// index; guardDiagonal (if any) sets only the guard words.
void SquareDiagonals(AppState& st, WorkFile& z, double* buffer, const Segments& g, std::int32_t count,
                     std::int32_t top, std::int32_t guardDiagonal, std::int32_t lowestDiagonal) {
  for (std::int32_t k = top; k >= 1; --k) {
    const std::int32_t first = std::max(k + 1 - count, 1);
    for (std::int32_t i = first; i <= (k + 1) / 2; ++i) {
      const std::int32_t j = k - i + 1;
      const bool setting = i == first;
      if (i == j) {
        (setting ? SegmentSquare : SegmentSquareAdd)(st, st.fileY, buffer, g.b, i);
      } else {
        (setting ? SegmentDoubleProduct : SegmentDoubleProductAdd)(st, st.fileY, st.fileY, buffer, g.b, i, j);
      }
    }
    ReleaseDiagonal(st, buffer, z, g, k, k == guardDiagonal, k == lowestDiagonal);
  }
}

}  // namespace

void StoreSegment(AppState& st, const double* area, WorkFile& file, std::int32_t len, std::int32_t k) {
  const std::int32_t half = st.halfBlockWords;
  const std::int32_t nb = len / half;
  for (std::int32_t q = 1; q <= nb; ++q) {
    WriteBlock(st, file, (k - 1) * nb + q, area + static_cast<std::int64_t>(q - 1) * half);
  }
}

void OutOfCoreProduct(AppState& st, WorkFile& x, WorkFile& y, WorkFile& z, double* buffer, std::int32_t n) {
  const std::int32_t c = n / (st.transformLength / 4);
  FullProduct(st, x, y, z, buffer, n, 1, 1, c);
}

// Rule K1: the square root's first out-of-core call takes over x's segments
// that lie within the words on which the means agree, as the previous main
// loop stored them; its later calls multiply the same x at twice the length
// and take over the first half of the segments.
void OutOfCoreProductKeepFirst(AppState& st, WorkFile& x, WorkFile& y, WorkFile& z, double* buffer,
                               std::int32_t n) {
  const std::int32_t s = st.transformLength / 4;
  const std::int32_t c = n / s;
  std::int32_t e = c / 2 + 1;
  if (st.newtonFirstPass == 1) {
    const std::int32_t agreedSegments = st.agreedWords / s;
    e = agreedSegments >= 1 ? agreedSegments + 1 : 1;
    st.newtonFirstPass = 0;
  }
  const std::int32_t xFrom = FirstToTransform(st.outOfCoreKept.ix, st.fileX, x, s, e, c);
  FullProduct(st, x, y, z, buffer, n, xFrom, 1, c);
}

// Rule K2: the reciprocal's x is fixed, so after its first call the first half
// of x's segments is taken over; y is a Newton iterate whose leading
// newtonAgreedWords words did not change since the previous step stored its
// segments, and whose significant words end within segment c/2 + 1.
void OutOfCoreProductKeepSecond(AppState& st, WorkFile& x, WorkFile& y, WorkFile& z, double* buffer,
                                std::int32_t n) {
  const std::int32_t s = st.transformLength / 4;
  const std::int32_t c = n / s;
  std::int32_t e = c / 2 + 1;
  if (st.newtonFirstPass == 1) {
    e = 1;
    st.newtonFirstPass = 0;
  }
  const std::int32_t xFrom = FirstToTransform(st.outOfCoreKept.ix, st.fileX, x, s, e, c);
  const std::int32_t yLast = c / 2 + 1;
  std::int32_t yFrom = 1;
  if (c >= 2) {
    const std::int32_t agreedSegments = st.newtonAgreedWords / s;
    yFrom = FirstToTransform(st.outOfCoreKept.iy, st.fileY, y, s, agreedSegments >= 1 ? agreedSegments + 1 : 1,
                             yLast);
  }
  FullProduct(st, x, y, z, buffer, n, xFrom, yFrom, yLast);
}

void OutOfCoreProductReuseFirst(AppState& st, WorkFile& x, WorkFile& y, WorkFile& z, double* buffer,
                                std::int32_t n) {
  const std::int32_t s = st.transformLength / 4;
  const std::int32_t c = n / s;
  const std::int32_t xFrom = Holds(st.outOfCoreKept.ix, st.fileX, x, s, c) ? c + 1 : 1;
  FullProduct(st, x, y, z, buffer, n, xFrom, 1, c);
}

void OutOfCoreHalfProduct(AppState& st, WorkFile& x, WorkFile& y, WorkFile& z, double* buffer, std::int32_t n) {
  HalfProductOf(st, x, y, z, buffer, n, false);
}

void OutOfCoreHalfProductReuse(AppState& st, WorkFile& x, WorkFile& y, WorkFile& z, double* buffer,
                               std::int32_t n) {
  HalfProductOf(st, x, y, z, buffer, n, true);
}

void OutOfCoreSquare(AppState& st, WorkFile& x, WorkFile& z, double* buffer, std::int32_t n) {
  const Segments g(st);
  const std::int32_t c = n / g.s;
  st.inCoreKept.Forget();

  EstimateAreas e;
  Estimate(st, x, 0, x, 0, c, g.s, true, e);
  AddTailCrossTerms(st, x, x, e.sum, n, 0);
  ReleaseSegment(st, e.sum, z, g.b, c + 1, 1, 0);

  StoreSegments(st, x, 0, 1, c, st.fileY, 0, g, buffer);
  st.outOfCoreKept.iy = {&x, g.s, c};
  SquareDiagonals(st, z, buffer, g, c, c, 0, c);
}

// Rule K3: the head segments within the newtonAgreedWords leading words of
// the iterate did not change since the previous step's half product (or half
// square) stored them.
void OutOfCoreHalfSquare(AppState& st, WorkFile& x, WorkFile& z, double* buffer, std::int32_t n) {
  const Segments g(st);
  const std::int32_t count = n / 2 / g.s + 1;  // the head and one segment more
  st.inCoreKept.Forget();
  const std::int32_t agreedSegments = st.newtonAgreedWords / g.s;
  const std::int32_t first = FirstToTransform(st.outOfCoreKept.iy, st.fileY, x, g.s,
                                              agreedSegments >= 1 ? agreedSegments + 1 : 1, count);
  StoreSegments(st, x, 0, first, count, st.fileY, 0, g, buffer);
  st.outOfCoreKept.iy = {&x, g.s, count};
  SquareDiagonals(st, z, buffer, g, count, 2 * count - 1, 2 * count - 1, 2 * count - 2);
}

}  // namespace quillion
