// Products too large for the transform buffer: segments of a quarter buffer,
// transformed once and kept in the scratch files ix.dat and iy.dat, combined
// diagonal by diagonal.
#pragma once

#include <cstdint>

#include "mul/product_engine.h"

namespace quillion {

// Writes the len doubles of area as segment k of file (segment k is the
// blocks (k - 1) nb + 1 ... k nb with nb = len / halfBlockWords).
void StoreSegment(WorkStore& st, const double* area, WorkFile& file, std::int32_t len, std::int32_t k);

// Runs the variant of the plan; a buffer too small for segments that start on
// block boundaries ends the run with "not enough memory".
void Execute(const ProductOperands& p, const OutOfCorePlan& plan);

// The variants, each with c = plan.segments segments of s = plan.segmentWords
// words (s = b/4).
//
// x * y with c = n / s. x's segments xFrom ... c are transformed and stored in
// ix.dat (the earlier ones are already there); y's segments yFrom ... yLast in
// iy.dat, and only y's segments 1 ... yLast enter the diagonals. With c = 1,
// y's one segment stays in the buffer.
void OutOfCoreProduct(const ProductOperands& p, const OutOfCorePlan& plan);
// head(x) times tail(y) into words n/2 + 1 ... n + 2 of z, with c = (n/2) / s:
// the head in iy.dat 1 ... c (its segments before xFrom taken as they are),
// the tail in iy.dat c + 1 ... 2c, or in the buffer when c = 1.
void OutOfCoreHalfProduct(const ProductOperands& p, const OutOfCorePlan& plan);
void OutOfCoreSquare(const ProductOperands& p, const OutOfCorePlan& plan);
// The head and one segment more (c = n/2 / s + 1), squared; x's segments
// before xFrom are taken from iy.dat as they are.
void OutOfCoreHalfSquare(const ProductOperands& p, const OutOfCorePlan& plan);

}  // namespace quillion
