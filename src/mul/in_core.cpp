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

void FinishFull(ProductEngine& engine, WorkFile& x, WorkFile& y, WorkFile& z, double* area, std::int32_t n,
                std::int32_t count, bool rounded, Terms terms) {
  CompleteRounding(engine, area, count, rounded);
  if (terms == Terms::Cross) {
    ClearPastTransform(area, count, 2 * n + 4);
    AddTailCrossTerms(engine.Store(), x, y, area, n, count);
  } else {
    AddHalfSquareTailTerms(engine.Store(), x, area, n, count);
  }
  engine.InCore().ForgetNumber(z);
  ReleaseCarries(engine.Store(), area, z, n);
}

// The same for a half product, whose result fills words n/2 + 1 ... n + 2.
void FinishHalf(ProductEngine& engine, WorkFile& x, WorkFile& y, WorkFile& z, double* area, std::int32_t n,
                std::int32_t count, bool rounded) {
  CompleteRounding(engine, area, count, rounded);
  ClearPastTransform(area, count, n + 4);
  AddHalfProductTailTerms(engine.Store(), x, y, area, n, count);
  engine.InCore().ForgetNumber(z);
  ReleaseCarriesUpperHalf(engine.Store(), area, z, n);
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

// Records a spectrum left for reuse, unless its number was the result just
// written (the spectrum then belongs to the number's old value).
void Keep(ProductEngine& engine, KeptSpectrum& entry, WorkFile& x, WorkFile& z, std::int32_t n,
          const double* area, std::int32_t count) {
  entry = &x == &z ? KeptSpectrum{} : KeptSpectrum{&x, n, area - engine.Buffer(), count};
}

// Whether the spectrum of x at length n lies at area as entry recorded it.
bool HoldsAt(ProductEngine& engine, const KeptSpectrum& entry, WorkFile& x, std::int32_t n, const double* area,
             std::int32_t count) {
  return entry.Holds(&x, n, area - engine.Buffer(), count);
}

}  // namespace

void InCoreProduct(ProductEngine& engine, WorkFile& x, WorkFile& y, WorkFile& z, double* first, double* second,
                   std::int32_t n) {
  const std::int32_t m = FullExponent(n);
  const std::int32_t count = 4 * n;
  Claim(engine, first, count);
  Claim(engine, second, count + kSpare);
  Transform(engine.Store(), x, first, 1, n, m);
  Transform(engine.Store(), y, second, 1, n, m);
  const bool rounded = InverseOfProduct(m, first, second, second);
  FinishFull(engine, x, y, z, second, n, count, rounded, Terms::Cross);
  Keep(engine, engine.InCore().product, x, z, n, first, count);
}

void InCoreProductReuse(ProductEngine& engine, WorkFile& x, WorkFile& y, WorkFile& z, double* first, double* second,
                        std::int32_t n) {
  const std::int32_t count = 4 * n;
  if (!HoldsAt(engine, engine.InCore().product, x, n, first, count)) {
    InCoreProduct(engine, x, y, z, first, second, n);
    return;
  }
  const std::int32_t m = FullExponent(n);
  Claim(engine, second, count + kSpare);
  Transform(engine.Store(), y, second, 1, n, m);
  const bool rounded = InverseOfProduct(m, first, second, second);
  FinishFull(engine, x, y, z, second, n, count, rounded, Terms::Cross);
}

void InCoreHalfProduct(ProductEngine& engine, WorkFile& x, WorkFile& y, WorkFile& z, double* first, double* second,
                       std::int32_t n) {
  const std::int32_t m = HalfExponent(n);
  const std::int32_t count = 2 * n;
  Claim(engine, first, count + kSpare);
  Claim(engine, second, count);
  Transform(engine.Store(), x, first, 1, n / 2, m);
  Transform(engine.Store(), y, second, n / 2 + 1, n / 2, m);
  const bool rounded = InverseOfProduct(m, first, second, first);
  FinishHalf(engine, x, y, z, first, n, count, rounded);
}

void InCoreHalfProductReuse(ProductEngine& engine, WorkFile& x, WorkFile& y, WorkFile& z, double* first, double* second,
                            std::int32_t n) {
  const std::int32_t m = HalfExponent(n);
  const std::int32_t count = 2 * n;
  if (!HoldsAt(engine, engine.InCore().halfSquare, x, n, first, count)) {
    Claim(engine, first, count);
    Transform(engine.Store(), x, first, 1, n / 2, m);
    engine.InCore().halfSquare = KeptSpectrum{&x, n, first - engine.Buffer(), count};
  }
  Claim(engine, second, count + kSpare);
  Transform(engine.Store(), y, second, n / 2 + 1, n / 2, m);
  const bool rounded = InverseOfProduct(m, first, second, second);
  FinishHalf(engine, x, y, z, second, n, count, rounded);
}

void InCoreSquare(ProductEngine& engine, WorkFile& x, WorkFile& z, double* area, std::int32_t n) {
  const std::int32_t m = FullExponent(n);
  const std::int32_t count = 4 * n;
  Claim(engine, area, count + kSpare);
  Transform(engine.Store(), x, area, 1, n, m);
  const bool rounded = InverseOfProduct(m, area, area, area);
  FinishFull(engine, x, x, z, area, n, count, rounded, Terms::Cross);
}

void InCoreHalfSquare(ProductEngine& engine, WorkFile& x, WorkFile& z, double* area, std::int32_t n) {
  const std::int32_t m = HalfExponent(n);
  const std::int32_t count = 2 * n;
  Claim(engine, area, count + kSpare);
  Transform(engine.Store(), x, area, 1, n / 2, m);
  const bool rounded = InverseOfProduct(m, area, area, area);
  FinishFull(engine, x, x, z, area, n, count, rounded, Terms::HalfSquare);
}

void InCoreHalfSquareKeep(ProductEngine& engine, WorkFile& x, WorkFile& z, double* first, double* second, std::int32_t n) {
  const std::int32_t m = HalfExponent(n);
  const std::int32_t count = 2 * n;
  Claim(engine, first, count);
  Claim(engine, second, count + kSpare);
  Transform(engine.Store(), x, first, 1, n / 2, m);
  const bool rounded = InverseOfProduct(m, first, first, second);
  FinishFull(engine, x, x, z, second, n, count, rounded, Terms::HalfSquare);
  Keep(engine, engine.InCore().halfSquare, x, z, n, first, count);
}

}  // namespace quillion
