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

// x * y at length n with c = n / s segments each (s = b/4). x's segments
// xFrom ... c are transformed and stored in ix.dat (the earlier ones are
// already there); y's segments yFrom ... yLast in iy.dat, and only y's
// segments 1 ... yLast enter the diagonals. With c = 1, y's one segment stays
// in the buffer.
void OutOfCoreProduct(ProductEngine& engine, WorkFile& x, WorkFile& y, WorkFile& z, std::int32_t n,
                      std::int32_t xFrom, std::int32_t yFrom, std::int32_t yLast);
// head(x) times tail(y) at length n into words n/2 + 1 ... n + 2 of z, with
// c = (n/2) / s segments each: the head in iy.dat 1 ... c (its segments
// before headFrom taken as they are), the tail in iy.dat c + 1 ... 2c, or in
// the buffer when c = 1.
void OutOfCoreHalfProduct(ProductEngine& engine, WorkFile& x, WorkFile& y, WorkFile& z, std::int32_t n,
                          std::int32_t headFrom);
void OutOfCoreSquare(ProductEngine& engine, WorkFile& x, WorkFile& z, std::int32_t n);
// The head and one segment more, squared; x's segments before xFrom are
// taken from iy.dat as they are.
void OutOfCoreHalfSquare(ProductEngine& engine, WorkFile& x, WorkFile& z, std::int32_t n, std::int32_t xFrom);

}  // namespace quillion
