// Products whose transforms fit in the transform buffer. first, second and
// area point into the buffer as the plan places them. A reusing variant
// whose kept spectrum is not at first (for its x and length) recomputes it,
// with the same result.
#pragma once

#include <cstdint>

#include "mul/product_engine.h"

namespace quillion {

void InCoreProduct(ProductEngine& engine, WorkFile& x, WorkFile& y, WorkFile& z, double* first, double* second,
                   std::int32_t n);
void InCoreHalfProduct(ProductEngine& engine, WorkFile& x, WorkFile& y, WorkFile& z, double* first, double* second,
                       std::int32_t n);
void InCoreProductReuse(ProductEngine& engine, WorkFile& x, WorkFile& y, WorkFile& z, double* first, double* second,
                        std::int32_t n);
void InCoreHalfProductReuse(ProductEngine& engine, WorkFile& x, WorkFile& y, WorkFile& z, double* first, double* second,
                            std::int32_t n);
void InCoreSquare(ProductEngine& engine, WorkFile& x, WorkFile& z, double* area, std::int32_t n);
void InCoreHalfSquare(ProductEngine& engine, WorkFile& x, WorkFile& z, double* area, std::int32_t n);
void InCoreHalfSquareKeep(ProductEngine& engine, WorkFile& x, WorkFile& z, double* first, double* second, std::int32_t n);

}  // namespace quillion
