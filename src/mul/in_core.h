// Products whose transforms fit in the transform buffer. first, second and
// area point into the buffer as the dispatcher places them.
#pragma once

#include <cstdint>

#include "calc/app_state.h"

namespace quillion {

void InCoreProduct(AppState& st, WorkFile& x, WorkFile& y, WorkFile& z, double* first, double* second,
                   std::int32_t n);
void InCoreHalfProduct(AppState& st, WorkFile& x, WorkFile& y, WorkFile& z, double* first, double* second,
                       std::int32_t n);
void InCoreProductReuse(AppState& st, WorkFile& x, WorkFile& y, WorkFile& z, double* first, double* second,
                        std::int32_t n);
void InCoreHalfProductReuse(AppState& st, WorkFile& x, WorkFile& y, WorkFile& z, double* first, double* second,
                            std::int32_t n);
void InCoreSquare(AppState& st, WorkFile& x, WorkFile& z, double* area, std::int32_t n);
void InCoreHalfSquare(AppState& st, WorkFile& x, WorkFile& z, double* area, std::int32_t n);
void InCoreHalfSquareKeep(AppState& st, WorkFile& x, WorkFile& z, double* first, double* second, std::int32_t n);

}  // namespace quillion
