/*
 * Plans the product against the buffer's transform length and block size, records the plan's
 * keeping calls in the engine, then executes the in-core or out-of-core placement chosen.
 */
#include "mul/multiply.h"

#include <variant>

#include "mul/in_core.h"
#include "mul/out_of_core.h"

namespace quillion {

ProductPlan Multiply(const ProductOperands& p, ProductMode mode, const ProductHints& hints) {
  ProductEngine& engine = p.engine;
  const ProductPlan plan = PlanProduct({mode, p.n, p.Files(), hints},
                                       {engine.TransformLength(), engine.Store().BlockWords()}, engine.Reuse());
  engine.OutOfCore().calls = plan.keepingCalls;
  // The visit picks the Execute overload by the placement's held type, in-core or out-of-core.
  std::visit([&p](const auto& placement) { Execute(p, placement); }, plan.placement);
  return plan;
}

}  // namespace quillion
