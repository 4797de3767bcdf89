// The one multiplication of two numbers on disk. The mode says what is
// multiplied and which transforms are kept for, or taken from, a neighbouring
// call; the dispatcher picks an in-core or out-of-core variant by the length.
#pragma once

#include <cstdint>

#include "calc/app_state.h"

namespace quillion {

enum ProductMode : std::int32_t {
  Product = 0,
  HalfProduct = 1,
  Square = 2,
  HalfSquare = 3,
  ProductKeepFirst = 4,
  ProductKeepSecond = 5,
  ProductReuseFirst = 6,
  HalfProductReuseKept = 7,
  HalfProductAfterHalfSquare = 8,  // any value outside 0 ... 7 acts as this
};

// The smallest transformLength with which the out-of-core products can cut
// numbers into segments that start on block boundaries.
inline std::int64_t MinimumTransformLength(std::int32_t blockWords) { return 4 * static_cast<std::int64_t>(blockWords); }

// z := x * y as the mode says, at length n (a power of two, 2 <= n <= numberWords).
// z may be the same file as x or y.
void Multiply(AppState& st, WorkFile& x, WorkFile& y, WorkFile& z, std::int32_t n, std::int32_t mode);

}  // namespace quillion
