// Exact models, on top of the product reference, of what the out-of-core
// products compute. They differ from the in-core products in two ways:
//  - the coefficients are released in parts, each with its own initial
//    carry: the estimate of the diagonal beyond the last one formed (and the
//    guard-word cross terms added to it) sets the result's guard words, and
//    the least significant diagonal is then added to them, so the low halves
//    of the two parts are truncated separately;
//  - the half square squares the head and the whole segment after it, and
//    ProductKeepSecond multiplies only y's segments 1 ... c/2 + 1 in its
//    diagonals (while the estimate still reads the first words of all).
#pragma once

#include <cstdint>
#include <vector>

#include "support/product_reference.h"

namespace quillion::testing {

// The words 1 ... L + 2 that separate releases of the parts into one result
// give: each part truncated below its own last word, then added.
Words ReleaseWordsInParts(const std::vector<ProductCoefficients>& parts, std::int32_t L);

// Words 1 ... n + 2 of z after an out-of-core product of length n with
// segments of s words; y's segments yLast + 1 ... enter only the estimate
// (yLast = n / s: all of them). A square is the product with y = x.
Words ModelOutOfCoreProduct(const Words& x, const Words& y, std::int32_t n, std::int32_t s, std::int32_t yLast);
// z after an out-of-core half product: zBefore with words n/2 + 1 ... n + 2
// replaced, word n/2 + 1 not reduced.
Words ModelOutOfCoreHalfProduct(const Words& x, const Words& y, const Words& zBefore, std::int32_t n,
                                std::int32_t s);
// Words 1 ... n + 2 of z after an out-of-core half square: the square of x's
// words 1 ... n/2 + s.
Words ModelOutOfCoreHalfSquare(const Words& x, std::int32_t n, std::int32_t s);

}  // namespace quillion::testing
