// Shared by the in-core product tests: the seven variants behind one call,
// what the model says each leaves in z's file, and buffer garbage.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "mul/in_core.h"
#include "support/product_reference.h"
#include "support/scratch.h"

namespace quillion::testing {

enum class Variant { Product, HalfProduct, Square, HalfSquare, HalfSquareKeep, ProductReuse, HalfProductReuse };

inline const char* VariantName(Variant v) {
  switch (v) {
    case Variant::Product: return "Product";
    case Variant::HalfProduct: return "HalfProduct";
    case Variant::Square: return "Square";
    case Variant::HalfSquare: return "HalfSquare";
    case Variant::HalfSquareKeep: return "HalfSquareKeep";
    case Variant::ProductReuse: return "ProductReuse";
    case Variant::HalfProductReuse: return "HalfProductReuse";
  }
  return "?";
}

inline bool IsSquare(Variant v) {
  return v == Variant::Square || v == Variant::HalfSquare || v == Variant::HalfSquareKeep;
}
inline bool IsHalfProduct(Variant v) { return v == Variant::HalfProduct || v == Variant::HalfProductReuse; }
inline bool IsHalfSquare(Variant v) { return v == Variant::HalfSquare || v == Variant::HalfSquareKeep; }

// The transform length of the variant at length n.
inline std::int32_t TransformDoubles(Variant v, std::int32_t n) {
  return IsHalfProduct(v) || IsHalfSquare(v) ? 2 * n : 4 * n;
}

inline void RunVariant(testing::TestRun& st, Variant v, WorkFile& x, WorkFile& y, WorkFile& z, double* first, double* second,
                       std::int32_t n) {
  switch (v) {
    case Variant::Product: InCoreProduct({st, x, y, z, n}, first, second); break;
    case Variant::HalfProduct: InCoreHalfProduct({st, x, y, z, n}, first, second); break;
    case Variant::Square: InCoreSquare({st, x, x, z, n}, first); break;
    case Variant::HalfSquare: InCoreHalfSquare({st, x, x, z, n}, first); break;
    case Variant::HalfSquareKeep: InCoreHalfSquareKeep({st, x, x, z, n}, first, second); break;
    case Variant::ProductReuse: InCoreProductReuse({st, x, y, z, n}, first, second); break;
    case Variant::HalfProductReuse: InCoreHalfProductReuse({st, x, y, z, n}, first, second); break;
  }
}

// z's file after the variant, from the operands' words and z's words before
// (all as whole files).
inline Words ExpectedFile(Variant v, const Words& x, const Words& y, const Words& zBefore, std::int32_t n) {
  if (IsHalfProduct(v)) return ModelHalfProduct(x, y, zBefore, n);
  const Words result = IsHalfSquare(v) ? ModelHalfSquare(x, n) : ModelProduct(x, IsSquare(v) ? x : y, n);
  Words z = zBefore;
  std::copy(result.begin(), result.end(), z.begin());
  return z;
}

// How far z's result lies below the exact product of the operand parts it
// stands for (see ProductShortfall), given the variant.
inline std::int64_t Shortfall(Variant v, const Words& x, const Words& y, const Words& z, std::int32_t n) {
  if (IsHalfProduct(v)) return ProductShortfall(Slice(x, 1, n / 2 + 2), Slice(y, n / 2 + 1, n + 2), Slice(z, n / 2 + 1, n + 2));
  if (IsHalfSquare(v)) return ProductShortfall(Slice(x, 1, n / 2 + 2), Slice(x, 1, n / 2 + 2), Slice(z, 1, n + 2));
  return ProductShortfall(Slice(x, 1, n + 2), Slice(IsSquare(v) ? x : y, 1, n + 2), Slice(z, 1, n + 2));
}

inline std::int32_t ResultLength(Variant v, std::int32_t n) { return IsHalfProduct(v) ? n / 2 : n; }

// Fills the whole transform buffer with garbage: not-a-number for seed 0,
// otherwise random values of every size.
inline void FillGarbage(testing::TestRun& st, std::uint64_t seed) {
  double* data = st.engine.Buffer();
  const std::size_t size = static_cast<std::size_t>(st.engine.TransformLength()) + 5;
  if (seed == 0) {
    std::fill(data, data + size, std::numeric_limits<double>::quiet_NaN());
    return;
  }
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> exponent(-20.0, 40.0);
  for (std::size_t i = 0; i < size; ++i) data[i] = (rng() % 2 ? 1.0 : -1.0) * std::pow(2.0, exponent(rng));
}

}  // namespace quillion::testing
