#include "mul/product_plan.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>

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

// A reusing mode pairs with the last call of its keeping mode; a keeping
// mode records itself in calls. Returns whether the mode is paired.
bool PairWithKeepingCall(const ProductRequest& r, KeepingCalls& calls) {
  const OperandFiles& ops = r.operands;
  switch (r.mode) {
    case ProductMode::ProductReuseFirst:
      return calls.keepFirst.Matches(ops.x, r.n);
    case ProductMode::HalfProductReuseKept:
      return calls.keepSecond.Matches(ops.x, r.n);
    case ProductMode::HalfProductAfterHalfSquare:
      return calls.halfSquare.Matches(ops.x, r.n);
    case ProductMode::ProductKeepFirst:
      calls.keepFirst = ops.z == ops.x ? KeepingCall{} : KeepingCall{ops.x, r.n};
      return false;
    case ProductMode::ProductKeepSecond:
      calls.keepSecond = ops.z == ops.y ? KeepingCall{} : KeepingCall{ops.y, r.n};
      return false;
    case ProductMode::HalfSquare:
      calls.halfSquare = ops.z == ops.x ? KeepingCall{} : KeepingCall{ops.x, r.n};
      return false;
    default:
      return false;
  }
}

// Where a half square of length n keeps its operand's head spectrum (2n
// doubles) in band A: at the end of the buffer, out of the way of the full
// products of up to b/16 words (the square root's keeping products), which
// use the start and the middle.
std::int64_t End(std::int32_t b, std::int32_t n) { return b - 2 * static_cast<std::int64_t>(n); }

// The in-core plan of the request in its band for a buffer of b doubles, or
// nothing when it runs out of core.
std::optional<InCorePlan> PlanInCore(const ProductRequest& r, Band band, std::int32_t b, const InCoreKept& kept) {
  using enum InCoreVariant;
  const std::int64_t S = 0;
  const std::int64_t M = b / 2;
  const std::int64_t Q = 3 * static_cast<std::int64_t>(b / 4);
  const ProductMode mode = r.mode;
  if (IsFullProduct(mode) && band == Band::A) {
    const bool reuse = mode == ProductMode::ProductReuseFirst && kept.product.Holds(r.operands.x, r.n, S, 4 * r.n);
    return InCorePlan{reuse ? ProductReuse : Product, S, M};
  }
  if (mode == ProductMode::HalfProductAfterHalfSquare && band == Band::A) {
    return InCorePlan{HalfProductReuse, End(b, r.n), M};
  }
  if (IsHalfProduct(mode) && band == Band::A) return InCorePlan{HalfProduct, M, Q};
  if (IsHalfProduct(mode) && band == Band::B) return InCorePlan{HalfProduct, S, M};
  if (mode == ProductMode::Square && band == Band::A) return InCorePlan{Square, M, M};
  if (mode == ProductMode::Square && band == Band::B) return InCorePlan{Square, S, S};
  if (mode == ProductMode::HalfSquare && band == Band::A) return InCorePlan{HalfSquareKeep, End(b, r.n), S};
  if (mode == ProductMode::HalfSquare && band == Band::B) return InCorePlan{HalfSquare, M, M};
  if (mode == ProductMode::HalfSquare && band == Band::C) return InCorePlan{HalfSquare, S, S};
  return std::nullopt;
}

// Where a keeping full product of c segments of s words wants to start
// transforming x. Rule K1: the square root's first out-of-core call takes over
// x's segments that lie within the words on which the means agree, as the
// previous main loop stored them; its later calls multiply the same x at twice
// the length and take over the first half of the segments. Rule K2: the
// reciprocal's x is fixed, so after its first call the first half of x's
// segments is taken over.
std::int32_t KeptXUpTo(const ProductRequest& r, std::int32_t s, std::int32_t c) {
  if (!r.hints.firstPass) return c / 2 + 1;
  return r.mode == ProductMode::ProductKeepFirst ? AfterAgreedSegments(r.hints.meansAgreedWords, s) : 1;
}

// A full product in segments of s words: rules K1, K2 and the reuse of x's
// segments by a paired ProductReuseFirst.
OutOfCorePlan PlanFullProduct(const ProductRequest& r, std::int32_t s, const ReuseState& reuse, bool paired) {
  const std::int32_t c = r.n / s;
  const OperandFiles& ops = r.operands;
  const KeptSegments& ix = reuse.outOfCore.ix;
  OutOfCorePlan plan{OutOfCoreVariant::Product, s, c};
  plan.yLast = c;
  if (r.mode == ProductMode::ProductKeepFirst || r.mode == ProductMode::ProductKeepSecond) {
    plan.xFrom = FirstToTransform(ix, reuse.scratchXBytes, ops.x, s, KeptXUpTo(r, s, c), c);
  }
  if (r.mode == ProductMode::ProductKeepSecond) {
    // Rule K2 for y: a Newton iterate whose agreeing lead did not change since
    // the previous step stored its segments, and whose significant words end
    // within segment c/2 + 1.
    plan.yLast = c / 2 + 1;
    if (c >= 2) {
      plan.yFrom = FirstToTransform(reuse.outOfCore.iy, reuse.scratchYBytes, ops.y, s,
                                    AfterAgreedSegments(r.hints.iterateAgreedWords, s), plan.yLast);
    }
  }
  if (r.mode == ProductMode::ProductReuseFirst && paired && Holds(ix, reuse.scratchXBytes, ops.x, s, c)) {
    plan.xFrom = c + 1;
  }
  return plan;
}

// The out-of-core plan of the request in band, in segments of s words.
OutOfCorePlan PlanOutOfCore(const ProductRequest& r, Band band, std::int32_t s, const ReuseState& reuse,
                            bool paired) {
  const KeptSegments& iy = reuse.outOfCore.iy;
  if (IsFullProduct(r.mode)) return PlanFullProduct(r, s, reuse, paired);
  if (IsHalfProduct(r.mode)) {
    const std::int32_t c = r.n / 2 / s;
    OutOfCorePlan plan{OutOfCoreVariant::HalfProduct, s, c};
    // Band C's HalfSquare ran in core and left nothing on disk, so only
    // HalfProductReuseKept reuses there.
    const bool reuseHead = paired && (r.mode == ProductMode::HalfProductReuseKept || band == Band::D);
    if (reuseHead && Holds(iy, reuse.scratchYBytes, r.operands.x, s, c)) plan.xFrom = c + 1;
    return plan;
  }
  if (r.mode == ProductMode::Square) return OutOfCorePlan{OutOfCoreVariant::Square, s, r.n / s};
  // Rule K3: the head segments within the agreeing lead of the iterate did
  // not change since the previous step's half product (or half square)
  // stored them. The head and one segment more enter the square.
  const std::int32_t count = r.n / 2 / s + 1;
  OutOfCorePlan plan{OutOfCoreVariant::HalfSquare, s, count};
  plan.xFrom = FirstToTransform(iy, reuse.scratchYBytes, r.operands.x, s,
                                AfterAgreedSegments(r.hints.iterateAgreedWords, s), count);
  return plan;
}

}  // namespace

ProductPlan PlanProduct(const ProductRequest& request, const BufferShape& buffer, const ReuseState& reuse) {
  const std::int32_t n = request.n;
  const std::int32_t b = buffer.transformLength;
  QUILLION_ASSERT(n >= 2 && std::has_single_bit(static_cast<std::uint32_t>(n)) && b > 0 &&
                  std::has_single_bit(static_cast<std::uint32_t>(b)));
  ProductPlan plan;
  plan.band = BandOf(n, b);
  plan.keepingCalls = reuse.outOfCore.calls;
  const bool paired = PairWithKeepingCall(request, plan.keepingCalls);
  if (const std::optional<InCorePlan> inCore = PlanInCore(request, plan.band, b, reuse.inCore)) {
    plan.placement = *inCore;
    return plan;
  }
  if (b < MinimumTransformLength(buffer.blockWords)) {
    plan.placement = OutOfCorePlan{OutOfCoreVariant::BufferTooSmall};
    return plan;
  }
  plan.placement = PlanOutOfCore(request, plan.band, b / 4, reuse, paired);
  // The first-pass rules of K1 and K2 are taken by the keeping products out
  // of core.
  plan.firstPassTaken = request.hints.firstPass && (request.mode == ProductMode::ProductKeepFirst ||
                                                    request.mode == ProductMode::ProductKeepSecond);
  return plan;
}

}  // namespace quillion
