// Newton iterations for the divisions and square roots of the calculation.
// Each starts from a double-precision estimate (or a kept iterate), doubles its
// working length every step and stops when two successive iterates agree on
// more than half of the full length N. Numbers are never negative: the sign of
// each residual decides between adding and subtracting the correction.
#pragma once

#include <cstdint>

#include "mul/product_engine.h"

namespace quillion {

// b := 1/sqrt(2); v is scratch. Fails with "NOT CONVERGENT IN SQR05".
void InverseSqrtOfTwo(ProductEngine& engine, WorkFile& b, WorkFile& v, std::int32_t N, std::int32_t size);

// The square root and the reciprocal take their numbers as the operands of a
// product: x the number they work on (only read), y the iterate v, z the
// result b, and n the full length N, at which the iteration ends.

// b := sqrt(w) with w, v, b = x, y, z, by way of 1/sqrt(w) to half the
// length, which stays in v for the next call; scratch holds a number of its
// own meanwhile. From loopIndex 4 on it resumes from that v at about the
// length on which the means already agree (agreedWords); the out-of-core
// products also take the segments of w within those words from the scratch
// file, where the previous main loop left them. Fails with "NOT CONVERGENT IN
// SQR".
void SquareRoot(const ProductOperands& p, WorkFile& scratch, std::int32_t size, std::int32_t loopIndex,
                std::int32_t agreedWords);

// The last step of SquareRoot: b := sqrt(w) with w, v, b = x, y, z from v,
// 1/sqrt(w) right to about n/2 words and zero past word n/2 + 2; scratch
// holds y = w v meanwhile. Fails with "NOT CONVERGENT IN SQR" when w - y^2
// does not fit in the last n/2 words, as with a v that is not right that far.
void RootFromInverse(const ProductOperands& p, WorkFile& scratch);

// b := 1/t with t, v, b = x, y, z; v is scratch. Fails with "NOT CONVERGENT
// IN INV".
void Reciprocal(const ProductOperands& p, std::int32_t size);

}  // namespace quillion
