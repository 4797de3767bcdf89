// Products whose transforms fit in the transform buffer. first, second and
// area point into the buffer as the plan places them. A reusing variant
// whose kept spectrum is not at first (for its x and length) recomputes it,
// with the same result. The squares read x alone.
#pragma once

#include "mul/product_engine.h"

namespace quillion {

// Runs the variant of the plan in the areas it places.
void Execute(const ProductOperands& p, const InCorePlan& plan);

void InCoreProduct(const ProductOperands& p, double* first, double* second);
void InCoreHalfProduct(const ProductOperands& p, double* first, double* second);
void InCoreProductReuse(const ProductOperands& p, double* first, double* second);
void InCoreHalfProductReuse(const ProductOperands& p, double* first, double* second);
void InCoreSquare(const ProductOperands& p, double* area);
void InCoreHalfSquare(const ProductOperands& p, double* area);
void InCoreHalfSquareKeep(const ProductOperands& p, double* first, double* second);

}  // namespace quillion
