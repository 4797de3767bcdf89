#include "mul/product_plan.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "platform/contract.h"

namespace quillion {
namespace {

// Whether segments 1 ... count of a scratch file of scratchBytes bytes hold
// the transforms of number's segments of s words. The file must also be long
// enough: a run starts with empty scratch files, so a tag left by an earlier
// run never passes.
bool Holds(const KeptSegments& kept, std::int64_t scratchBytes, const WorkFile* number, std::int32_t s,
           std::int32_t count) {
  if (count <= 0) return true;
  if (kept.source != number || kept.segmentWords != s || kept.count < count) return false;
  const std::int64_t segmentBytes = static_cast<std::int64_t>(4) * s * static_cast<std::int64_t>(sizeof(double));
  return scratchBytes >= count * segmentBytes;
}

// The first segment to transform when a reuse rule offers segments
// 1 ... wanted - 1 from scratch: wanted when the tag vouches for them, else 1.
std::int32_t FirstToTransform(const KeptSegments& kept, std::int64_t scratchBytes, const WorkFile* number,
                              std::int32_t s, std::int32_t wanted, std::int32_t last) {
  const std::int32_t e = std::clamp(wanted, 1, last + 1);
  return Holds(kept, scratchBytes, number, s, e - 1) ? e : 1;
}

// The segment after the whole segments within the first words words: where
// a rule that takes over the agreeing lead starts transforming.
std::int32_t AfterAgreedSegments(std::int32_t words, std::int32_t s) {
  const std::int32_t agreed = words / s;
  return agreed >= 1 ? agreed + 1 : 1;
}

bool IsFullProduct(ProductMode mode) {
  return mode == ProductMode::Product || mode == ProductMode::ProductKeepFirst ||
         mode == ProductMode::ProductKeepSecond || mode == ProductMode::ProductReuseFirst;
}

bool IsHalfProduct(ProductMode mode) {
  return mode == ProductMode::HalfProduct || mode == ProductMode::HalfProductReuseKept ||
         mode == ProductMode::HalfProductAfterHalfSquare;
}

// The out-of-core part of a plan: segments and the reuse rules.
void PlanOutOfCore(ProductPlan& plan, ProductMode mode, std::int32_t n, const ProductOperands& ops,
                   std::int32_t b, const ReuseState& reuse, const ProductHints& hints, bool paired) {
  const std::int32_t s = b / 4;
  const KeptSegments& ix = reuse.outOfCore.ix;
  const KeptSegments& iy = reuse.outOfCore.iy;
  plan.segmentWords = s;
  if (IsFullProduct(mode)) {
    const std::int32_t c = n / s;
    plan.variant = ProductVariant::OutOfCoreProduct;
    plan.segments = c;
    plan.yLast = c;
    switch (mode) {
      case ProductMode::ProductKeepFirst: {
        // Rule K1: the square root's first out-of-core call takes over x's
        // segments that lie within the words on which the means agree, as
        // the previous main loop stored them; its later calls multiply the
        // same x at twice the length and take over the first half of the
        // segments.
        std::int32_t e = c / 2 + 1;
        if (hints.firstPass) {
          e = AfterAgreedSegments(hints.meansAgreedWords, s);
          plan.firstPassTaken = true;
        }
        plan.xFrom = FirstToTransform(ix, reuse.scratchXBytes, ops.x, s, e, c);
        break;
      }
      case ProductMode::ProductKeepSecond: {
        // Rule K2: the reciprocal's x is fixed, so after its first call the
        // first half of x's segments is taken over; y is a Newton iterate
        // whose agreeing lead did not change since the previous step stored
        // its segments, and whose significant words end within segment
        // c/2 + 1.
        std::int32_t e = c / 2 + 1;
        if (hints.firstPass) {
          e = 1;
          plan.firstPassTaken = true;
        }
        plan.xFrom = FirstToTransform(ix, reuse.scratchXBytes, ops.x, s, e, c);
        plan.yLast = c / 2 + 1;
        if (c >= 2) {
          plan.yFrom = FirstToTransform(iy, reuse.scratchYBytes, ops.y, s,
                                        AfterAgreedSegments(hints.iterateAgreedWords, s), plan.yLast);
        }
        break;
      }
      case ProductMode::ProductReuseFirst:
        if (paired && Holds(ix, reuse.scratchXBytes, ops.x, s, c)) plan.xFrom = c + 1;
        break;
      default:
        break;
    }
  } else if (IsHalfProduct(mode)) {
    const std::int32_t c = n / 2 / s;
    plan.variant = ProductVariant::OutOfCoreHalfProduct;
    plan.segments = c;
    // Band C's HalfSquare ran in core and left nothing on disk, so only
    // HalfProductReuseKept reuses there.
    const bool reuseHead = paired && (mode == ProductMode::HalfProductReuseKept || plan.band == Band::D);
    if (reuseHead && Holds(iy, reuse.scratchYBytes, ops.x, s, c)) plan.xFrom = c + 1;
  } else if (mode == ProductMode::Square) {
    plan.variant = ProductVariant::OutOfCoreSquare;
    plan.segments = n / s;
  } else {
    // Rule K3: the head segments within the agreeing lead of the iterate did
    // not change since the previous step's half product (or half square)
    // stored them. The head and one segment more enter the square.
    const std::int32_t count = n / 2 / s + 1;
    plan.variant = ProductVariant::OutOfCoreHalfSquare;
    plan.segments = count;
    plan.xFrom =
        FirstToTransform(iy, reuse.scratchYBytes, ops.x, s, AfterAgreedSegments(hints.iterateAgreedWords, s), count);
  }
}

}  // namespace

ProductPlan PlanProduct(ProductMode mode, std::int32_t n, const ProductOperands& ops, std::int32_t b,
                        std::int32_t blockWords, const ReuseState& reuse, const ProductHints& hints) {
  QUILLION_ASSERT(n >= 2 && std::has_single_bit(static_cast<std::uint32_t>(n)) && b > 0 &&
                  std::has_single_bit(static_cast<std::uint32_t>(b)));
  ProductPlan plan;
  plan.band = BandOf(n, b);
  const KeepingCalls& calls = reuse.outOfCore.calls;
  plan.keepingCalls = calls;

  // A reusing mode pairs with the last call of its keeping mode; a keeping
  // mode records itself.
  bool paired = false;
  switch (mode) {
    case ProductMode::ProductReuseFirst:
      paired = calls.keepFirst.Matches(ops.x, n);
      break;
    case ProductMode::HalfProductReuseKept:
      paired = calls.keepSecond.Matches(ops.x, n);
      break;
    case ProductMode::HalfProductAfterHalfSquare:
      paired = calls.halfSquare.Matches(ops.x, n);
      break;
    case ProductMode::ProductKeepFirst:
      plan.keepingCalls.keepFirst = ops.z == ops.x ? KeepingCall{} : KeepingCall{ops.x, n};
      break;
    case ProductMode::ProductKeepSecond:
      plan.keepingCalls.keepSecond = ops.z == ops.y ? KeepingCall{} : KeepingCall{ops.y, n};
      break;
    case ProductMode::HalfSquare:
      plan.keepingCalls.halfSquare = ops.z == ops.x ? KeepingCall{} : KeepingCall{ops.x, n};
      break;
    default:
      break;
  }

  const std::int64_t S = 0;
  const std::int64_t M = b / 2;
  const std::int64_t Q = 3 * static_cast<std::int64_t>(b / 4);
  auto inCore = [&plan](ProductVariant variant, std::int64_t first, std::int64_t second) {
    plan.variant = variant;
    plan.first = first;
    plan.second = second;
    return plan;
  };
  const Band band = plan.band;
  if (IsFullProduct(mode) && band == Band::A) {
    const bool kept = mode == ProductMode::ProductReuseFirst && reuse.inCore.product.Holds(ops.x, n, S, 4 * n);
    return inCore(kept ? ProductVariant::InCoreProductReuse : ProductVariant::InCoreProduct, S, M);
  }
  if (IsHalfProduct(mode) && band == Band::A) {
    return mode == ProductMode::HalfProductAfterHalfSquare ? inCore(ProductVariant::InCoreHalfProductReuse, M, Q)
                                                           : inCore(ProductVariant::InCoreHalfProduct, M, Q);
  }
  if (IsHalfProduct(mode) && band == Band::B) return inCore(ProductVariant::InCoreHalfProduct, S, M);
  if (mode == ProductMode::Square && band == Band::A) return inCore(ProductVariant::InCoreSquare, M, M);
  if (mode == ProductMode::Square && band == Band::B) return inCore(ProductVariant::InCoreSquare, S, S);
  if (mode == ProductMode::HalfSquare && band == Band::A) return inCore(ProductVariant::InCoreHalfSquareKeep, M, Q);
  if (mode == ProductMode::HalfSquare && band == Band::B) return inCore(ProductVariant::InCoreHalfSquare, M, M);
  if (mode == ProductMode::HalfSquare && band == Band::C) return inCore(ProductVariant::InCoreHalfSquare, S, S);

  plan.outOfCore = true;
  if (b < MinimumTransformLength(blockWords)) {
    plan.variant = ProductVariant::BufferTooSmall;
    return plan;
  }
  PlanOutOfCore(plan, mode, n, ops, b, reuse, hints, paired);
  return plan;
}

}  // namespace quillion
