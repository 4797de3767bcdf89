// Products too large for the transform buffer: segments of a quarter buffer,
// transformed once and kept in the scratch files ix.dat and iy.dat, combined
// diagonal by diagonal.
#pragma once

#include <cstdint>

#include "calc/app_state.h"

namespace quillion {

// Writes the len doubles of area as segment k of file.
void StoreSegment(AppState& st, const double* area, WorkFile& file, std::int32_t len, std::int32_t k);

void OutOfCoreProduct(AppState& st, WorkFile& x, WorkFile& y, WorkFile& z, double* buffer, std::int32_t n);
void OutOfCoreHalfProduct(AppState& st, WorkFile& x, WorkFile& y, WorkFile& z, double* buffer, std::int32_t n);
void OutOfCoreProductKeepFirst(AppState& st, WorkFile& x, WorkFile& y, WorkFile& z, double* buffer,
                               std::int32_t n);
void OutOfCoreProductKeepSecond(AppState& st, WorkFile& x, WorkFile& y, WorkFile& z, double* buffer,
                                std::int32_t n);
void OutOfCoreProductReuseFirst(AppState& st, WorkFile& x, WorkFile& y, WorkFile& z, double* buffer,
                                std::int32_t n);
void OutOfCoreHalfProductReuse(AppState& st, WorkFile& x, WorkFile& y, WorkFile& z, double* buffer,
                               std::int32_t n);
void OutOfCoreSquare(AppState& st, WorkFile& x, WorkFile& z, double* buffer, std::int32_t n);
void OutOfCoreHalfSquare(AppState& st, WorkFile& x, WorkFile& z, double* buffer, std::int32_t n);

}  // namespace quillion
