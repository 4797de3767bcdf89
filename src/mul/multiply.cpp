#include "mul/multiply.h"

#include <string>

#include "mul/in_core.h"
#include "mul/out_of_core.h"

namespace quillion {
namespace {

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

ProductPlan Multiply(ProductEngine& engine, WorkFile& x, WorkFile& y, WorkFile& z, std::int32_t n,
                     ProductMode mode, const ProductHints& hints) {
  const ProductPlan plan = PlanProduct(mode, n, {&x, &y, &z}, engine.TransformLength(), engine.Store().BlockWords(),
                                       engine.Reuse(), hints);
  engine.OutOfCore().calls = plan.keepingCalls;
  double* first = engine.Buffer() + plan.first;
  double* second = engine.Buffer() + plan.second;
  switch (plan.variant) {
    case ProductVariant::InCoreProduct:
      InCoreProduct(engine, x, y, z, first, second, n);
      break;
    case ProductVariant::InCoreProductReuse:
      InCoreProductReuse(engine, x, y, z, first, second, n);
      break;
    case ProductVariant::InCoreHalfProduct:
      InCoreHalfProduct(engine, x, y, z, first, second, n);
      break;
    case ProductVariant::InCoreHalfProductReuse:
      InCoreHalfProductReuse(engine, x, y, z, first, second, n);
      break;
    case ProductVariant::InCoreSquare:
      InCoreSquare(engine, x, z, first, n);
      break;
    case ProductVariant::InCoreHalfSquare:
      InCoreHalfSquare(engine, x, z, first, n);
      break;
    case ProductVariant::InCoreHalfSquareKeep:
      InCoreHalfSquareKeep(engine, x, z, first, second, n);
      break;
    case ProductVariant::OutOfCoreProduct:
      OutOfCoreProduct(engine, x, y, z, n, plan.xFrom, plan.yFrom, plan.yLast);
      break;
    case ProductVariant::OutOfCoreHalfProduct:
      OutOfCoreHalfProduct(engine, x, y, z, n, plan.xFrom);
      break;
    case ProductVariant::OutOfCoreSquare:
      OutOfCoreSquare(engine, x, z, n);
      break;
    case ProductVariant::OutOfCoreHalfSquare:
      OutOfCoreHalfSquare(engine, x, z, n, plan.xFrom);
      break;
    case ProductVariant::BufferTooSmall:
      FailBufferTooSmall(engine);
  }
  return plan;
}

}  // namespace quillion
