// The product dispatcher. The length n against the buffer's b doubles picks
// the band: A n < b/4, B n < b/2, C n < b, D n >= b. In band A both full
// transforms of a product fit in half the buffer; there the full products of
// two operands use the lower half (start S and middle M) and everything else
// only the upper half (M and the last quarter Q), so that x's spectrum left
// at S by a ProductKeepFirst survives until its ProductReuseFirst, and the
// head spectrum left at M by a HalfSquare survives until the half product
// that follows it. Larger products use the whole buffer or go out of core.
//
// Out of core, a reusing mode takes kept segments only from the keeping call
// it pairs with (same number, same length), and then only those that the
// scratch file's tag vouches for; otherwise it runs as the corresponding
// plain mode, which gives the same words. So the square root's final
// ProductReuseFirst after a convergence at half the length runs as a plain
// Product. In core, the kept spectrum's own tag makes the same decision.
#include "mul/multiply.h"

#include <string>

#include "mul/in_core.h"
#include "mul/out_of_core.h"

namespace quillion {
namespace {

enum class Band { A, B, C, D };

Band BandOf(std::int32_t n, std::int32_t b) {
  if (n < b / 4) return Band::A;
  if (n < b / 2) return Band::B;
  if (n < b) return Band::C;
  return Band::D;
}

// The out-of-core products cut numbers into segments of b/4 words that must
// start on block boundaries; a smaller buffer cannot do that.
void RequireAlignedSegments(AppState& st) {
  const std::int64_t smallest = MinimumTransformLength(st.blockWords);
  if (st.transformLength >= smallest) return;
  FailRun(st, "Not enough memory for the products: the transform buffer holds " +
                  std::to_string(st.transformLength) + " doubles, and numbers that do not fit in it need at least " +
                  std::to_string(smallest) + " doubles (" + std::to_string((smallest + 5) * 8) + " bytes).");
}

}  // namespace

void Multiply(AppState& st, WorkFile& x, WorkFile& y, WorkFile& z, std::int32_t n, std::int32_t mode) {
  if (mode < Product || mode > HalfProductReuseKept) mode = HalfProductAfterHalfSquare;
  const std::int32_t b = st.transformLength;
  double* S = st.transformBuffer.Data();
  double* M = S + b / 2;
  double* Q = S + 3 * (b / 4);
  const Band band = BandOf(n, b);
  OutOfCoreKept& kept = st.outOfCoreKept;

  // Out of core, a reusing mode takes segments only from the call it pairs
  // with; in core the kept spectrum's own tag decides (in_core.cpp).
  bool paired = false;
  switch (mode) {
    case ProductReuseFirst:
      paired = kept.keepFirst.Matches(x, n);
      break;
    case HalfProductReuseKept:
      paired = kept.keepSecond.Matches(x, n);
      break;
    case HalfProductAfterHalfSquare:
      paired = kept.halfSquare.Matches(x, n);
      break;
    case ProductKeepFirst:
      kept.keepFirst = &z == &x ? KeepingCall{} : KeepingCall{&x, n};
      break;
    case ProductKeepSecond:
      kept.keepSecond = &z == &y ? KeepingCall{} : KeepingCall{&y, n};
      break;
    case HalfSquare:
      kept.halfSquare = &z == &x ? KeepingCall{} : KeepingCall{&x, n};
      break;
    default:
      break;
  }

  switch (mode) {
    case Product:
    case ProductKeepFirst:
    case ProductKeepSecond:
    case ProductReuseFirst:
      if (band == Band::A) {
        if (mode == ProductReuseFirst) {
          InCoreProductReuse(st, x, y, z, S, M, n);
        } else {
          InCoreProduct(st, x, y, z, S, M, n);
        }
        break;
      }
      RequireAlignedSegments(st);
      if (mode == ProductKeepFirst) {
        OutOfCoreProductKeepFirst(st, x, y, z, S, n);
      } else if (mode == ProductKeepSecond) {
        OutOfCoreProductKeepSecond(st, x, y, z, S, n);
      } else if (mode == ProductReuseFirst && paired) {
        OutOfCoreProductReuseFirst(st, x, y, z, S, n);
      } else {
        OutOfCoreProduct(st, x, y, z, S, n);
      }
      break;
    case HalfProduct:
    case HalfProductReuseKept:
    case HalfProductAfterHalfSquare:
      if (band == Band::A) {
        if (mode == HalfProductAfterHalfSquare) {
          InCoreHalfProductReuse(st, x, y, z, M, Q, n);
        } else {
          InCoreHalfProduct(st, x, y, z, M, Q, n);
        }
      } else if (band == Band::B) {
        InCoreHalfProduct(st, x, y, z, S, M, n);
      } else {
        RequireAlignedSegments(st);
        // Band C's HalfSquare ran in core and left nothing on disk, so only
        // HalfProductReuseKept reuses there.
        const bool reuse = paired && (mode == HalfProductReuseKept || band == Band::D);
        if (reuse) {
          OutOfCoreHalfProductReuse(st, x, y, z, S, n);
        } else {
          OutOfCoreHalfProduct(st, x, y, z, S, n);
        }
      }
      break;
    case Square:
      if (band == Band::A) {
        InCoreSquare(st, x, z, M, n);
      } else if (band == Band::B) {
        InCoreSquare(st, x, z, S, n);
      } else {
        RequireAlignedSegments(st);
        OutOfCoreSquare(st, x, z, S, n);
      }
      break;
    case HalfSquare:
      if (band == Band::A) {
        InCoreHalfSquareKeep(st, x, z, M, Q, n);
      } else if (band == Band::B) {
        InCoreHalfSquare(st, x, z, M, n);
      } else if (band == Band::C) {
        InCoreHalfSquare(st, x, z, S, n);
      } else {
        RequireAlignedSegments(st);
        OutOfCoreHalfSquare(st, x, z, S, n);
      }
      break;
  }
}

}  // namespace quillion
