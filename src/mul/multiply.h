// The one multiplication of two numbers on disk. The mode says what is
// multiplied and which transforms are kept for, or taken from, a neighbouring
// call; the plan (product_plan.h) picks an in-core or out-of-core variant by
// the length, and Multiply executes it.
#pragma once

#include <cstdint>

#include "mul/product_engine.h"
#include "mul/product_plan.h"

namespace quillion {

// z := x * y as the mode says, at length n (a power of two, 2 <= n <= the
// numbers' length). z may be the same file as x or y. Returns the plan it
// executed.
ProductPlan Multiply(const ProductOperands& p, ProductMode mode, const ProductHints& hints = {});

}  // namespace quillion
