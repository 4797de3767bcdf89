// The in-core products: both transforms in the transform buffer. Each one
// stages its operands, transforms them, multiplies the spectra point by point,
// transforms back, rounds and checks the coefficients, adds the guard-word
// terms and releases the carries into z.
//
// A result of length L reads coefficients up to position 2L + 4. For a full
// product of length 2 and a half product of length 4 the last of these lies
// at the transform length itself, which the inverse transform does not
// write; it is cleared first, so that no product depends on what an earlier
// one left in the buffer.
#include "mul/in_core.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "fft/transform.h"
#include "mul/coefficient_kernels.h"
#include "mul/coefficients.h"
#include "mp/numeric.h"
#include "mul/staging.h"
#include "mul/pointwise.h"

namespace quillion {
namespace {

// Doubles a product may write past the transform length of its result area.
constexpr std::int32_t kSpare = 5;

// The exponents of the transforms of length n (a power of two): 4n doubles
// for a full product or square, 2n for a half product or half square.
std::int32_t FullExponent(std::int32_t n) { return std::countr_zero(static_cast<std::uint32_t>(n)) + 2; }
std::int32_t HalfExponent(std::int32_t n) { return std::countr_zero(static_cast<std::uint32_t>(n)) + 1; }

// The variant is about to write the doubles area[0 ... count - 1]: whatever
// was kept there is gone.
void Claim(ProductEngine& engine, const double* area, std::int32_t count) {
  const std::int64_t at = area - engine.Buffer();
  engine.InCore().ForgetOverlapping(at, at + count);
}

// Clears the positions count ... lastRead of a result area that the release
// reads but the inverse transform did not write.
void ClearPastTransform(double* area, std::int32_t count, std::int32_t lastRead) {
  if (lastRead >= count) std::fill(area + count, area + lastRead + 1, 0.0);
}

// The last steps of a full product, square or half square whose result
// coefficients are in area: round, guard-word terms, release into z.
enum class Terms { Cross, HalfSquare };

void FinishFull(const ProductOperands& p, double* area, std::int32_t count, bool rounded, Terms terms) {
  WorkStore& st = p.engine.Store();
  CompleteRounding(p.engine, area, count, rounded);
  if (terms == Terms::Cross) {
    ClearPastTransform(area, count, 2 * p.n + 4);
    AddTailCrossTerms(st, p.x, p.y, area, p.n, count);
  } else {
    AddHalfSquareTailTerms(st, p.x, area, p.n, count);
  }
  p.engine.InCore().ForgetNumber(p.z);
  ReleaseCarries(st, area, p.z, p.n);
}

// The same for a half product, whose result fills words n/2 + 1 ... n + 2.
void FinishHalf(const ProductOperands& p, double* area, std::int32_t count, bool rounded) {
  CompleteRounding(p.engine, area, count, rounded);
  ClearPastTransform(area, count, p.n + 4);
  AddHalfProductTailTerms(p.engine.Store(), p.x, p.y, area, p.n, count);
  p.engine.InCore().ForgetNumber(p.z);
  ReleaseCarriesUpperHalf(p.engine.Store(), area, p.z, p.n);
}

// Loads words from ... from + words - 1 of file into area and transforms them.
void Transform(WorkStore& st, WorkFile& file, double* area, std::int32_t from, std::int32_t words,
               std::int32_t m) {
  LoadCoefficients(st, file, area, from, words);
  ForwardTransformReversedPairs(m, area);
}

// z = the inverse transform of the pointwise product x y (a square when y is
// x), the product formed inside the inverse as it reaches each block and
// every coefficient rounded as its last pass stores it. Returns whether it
// rounded every one (CompleteRounding).
[[nodiscard]] bool InverseOfProduct(std::int32_t m, const double* x, const double* y, double* z) {
  const bool square = x == y;
  return InverseTransformOfProductRounded(
      m, x, y, z, SelectedCoefficientKernels().spectrumPairs[SpectrumPairsIndex(square, false, false)],
      kRoundingThreshold);
}

// Records x's spectrum left for reuse, unless x was the result just written
// (the spectrum then belongs to the number's old value).
void Keep(const ProductOperands& p, KeptSpectrum& entry, const double* area, std::int32_t count) {
  entry = &p.x == &p.z ? KeptSpectrum{} : KeptSpectrum{&p.x, p.n, area - p.engine.Buffer(), count};
}

// Whether the spectrum of x at length n lies at area as entry recorded it.
bool HoldsAt(const ProductOperands& p, const KeptSpectrum& entry, const double* area, std::int32_t count) {
  return entry.Holds(&p.x, p.n, area - p.engine.Buffer(), count);
}

}  // namespace

void Execute(const ProductOperands& p, const InCorePlan& plan) {
  double* first = p.engine.Buffer() + plan.first;
  double* second = p.engine.Buffer() + plan.second;
  switch (plan.variant) {
    case InCoreVariant::Product: return InCoreProduct(p, first, second);
    case InCoreVariant::ProductReuse: return InCoreProductReuse(p, first, second);
    case InCoreVariant::HalfProduct: return InCoreHalfProduct(p, first, second);
    case InCoreVariant::HalfProductReuse: return InCoreHalfProductReuse(p, first, second);
    case InCoreVariant::Square: return InCoreSquare(p, first);
    case InCoreVariant::HalfSquare: return InCoreHalfSquare(p, first);
    case InCoreVariant::HalfSquareKeep: return InCoreHalfSquareKeep(p, first, second);
  }
}

void InCoreProduct(const ProductOperands& p, double* first, double* second) {
  const std::int32_t m = FullExponent(p.n);
  const std::int32_t count = 4 * p.n;
  Claim(p.engine, first, count);
  Claim(p.engine, second, count + kSpare);
  Transform(p.engine.Store(), p.x, first, 1, p.n, m);
  Transform(p.engine.Store(), p.y, second, 1, p.n, m);
  const bool rounded = InverseOfProduct(m, first, second, second);
  FinishFull(p, second, count, rounded, Terms::Cross);
  Keep(p, p.engine.InCore().product, first, count);
}

void InCoreProductReuse(const ProductOperands& p, double* first, double* second) {
  const std::int32_t count = 4 * p.n;
  if (!HoldsAt(p, p.engine.InCore().product, first, count)) {
    InCoreProduct(p, first, second);
    return;
  }
  const std::int32_t m = FullExponent(p.n);
  Claim(p.engine, second, count + kSpare);
  Transform(p.engine.Store(), p.y, second, 1, p.n, m);
  const bool rounded = InverseOfProduct(m, first, second, second);
  FinishFull(p, second, count, rounded, Terms::Cross);
}

void InCoreHalfProduct(const ProductOperands& p, double* first, double* second) {
  const std::int32_t m = HalfExponent(p.n);
  const std::int32_t count = 2 * p.n;
  Claim(p.engine, first, count + kSpare);
  Claim(p.engine, second, count);
  Transform(p.engine.Store(), p.x, first, 1, p.n / 2, m);
  Transform(p.engine.Store(), p.y, second, p.n / 2 + 1, p.n / 2, m);
  const bool rounded = InverseOfProduct(m, first, second, first);
  FinishHalf(p, first, count, rounded);
}

void InCoreHalfProductReuse(const ProductOperands& p, double* first, double* second) {
  const std::int32_t m = HalfExponent(p.n);
  const std::int32_t count = 2 * p.n;
  if (!HoldsAt(p, p.engine.InCore().halfSquare, first, count)) {
    Claim(p.engine, first, count);
    Transform(p.engine.Store(), p.x, first, 1, p.n / 2, m);
    p.engine.InCore().halfSquare = KeptSpectrum{&p.x, p.n, first - p.engine.Buffer(), count};
  }
  Claim(p.engine, second, count + kSpare);
  Transform(p.engine.Store(), p.y, second, p.n / 2 + 1, p.n / 2, m);
  const bool rounded = InverseOfProduct(m, first, second, second);
  FinishHalf(p, second, count, rounded);
}

void InCoreSquare(const ProductOperands& p, double* area) {
  const std::int32_t m = FullExponent(p.n);
  const std::int32_t count = 4 * p.n;
  Claim(p.engine, area, count + kSpare);
  Transform(p.engine.Store(), p.x, area, 1, p.n, m);
  const bool rounded = InverseOfProduct(m, area, area, area);
  FinishFull(p.Squared(), area, count, rounded, Terms::Cross);
}

void InCoreHalfSquare(const ProductOperands& p, double* area) {
  const std::int32_t m = HalfExponent(p.n);
  const std::int32_t count = 2 * p.n;
  Claim(p.engine, area, count + kSpare);
  Transform(p.engine.Store(), p.x, area, 1, p.n / 2, m);
  const bool rounded = InverseOfProduct(m, area, area, area);
  FinishFull(p.Squared(), area, count, rounded, Terms::HalfSquare);
}

void InCoreHalfSquareKeep(const ProductOperands& p, double* first, double* second) {
  const std::int32_t m = HalfExponent(p.n);
  const std::int32_t count = 2 * p.n;
  Claim(p.engine, first, count);
  Claim(p.engine, second, count + kSpare);
  Transform(p.engine.Store(), p.x, first, 1, p.n / 2, m);
  const bool rounded = InverseOfProduct(m, first, first, second);
  FinishFull(p.Squared(), second, count, rounded, Terms::HalfSquare);
  Keep(p, p.engine.InCore().halfSquare, first, count);
}

}  // namespace quillion
