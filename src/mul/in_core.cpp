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
#include <cstdint>

#include "fft/transform.h"
#include "mul/coefficient_kernels.h"
#include "mp/numeric.h"
#include "mul/staging.h"
#include "mul/pointwise.h"

namespace quillion {
namespace {

// Doubles a product may write past the transform length of its result area.
constexpr std::int32_t kSpare = 5;

// The variant is about to write the doubles area[0 ... count - 1]: whatever
// was kept there is gone.
void Claim(AppState& st, const double* area, std::int32_t count) {
  st.inCoreKept.ForgetOverlapping(area, area + count);
}

// Clears the positions count ... lastRead of a result area that the release
// reads but the inverse transform did not write.
void ClearPastTransform(double* area, std::int32_t count, std::int32_t lastRead) {
  if (lastRead >= count) std::fill(area + count, area + lastRead + 1, 0.0);
}

// The last steps of a full product, square or half square whose result
// coefficients are in area: round, guard-word terms, release into z.
enum class Terms { Cross, HalfSquare };

void FinishFull(AppState& st, WorkFile& x, WorkFile& y, WorkFile& z, double* area, std::int32_t n,
                std::int32_t count, Terms terms) {
  RoundCoefficients(st, area, count);
  if (terms == Terms::Cross) {
    ClearPastTransform(area, count, 2 * n + 4);
    AddTailCrossTerms(st, x, y, area, n, count);
  } else {
    AddHalfSquareTailTerms(st, x, area, n, count);
  }
  st.inCoreKept.ForgetNumber(z);
  ReleaseCarries(st, area, z, n);
}

// The same for a half product, whose result fills words n/2 + 1 ... n + 2.
void FinishHalf(AppState& st, WorkFile& x, WorkFile& y, WorkFile& z, double* area, std::int32_t n,
                std::int32_t count) {
  RoundCoefficients(st, area, count);
  ClearPastTransform(area, count, n + 4);
  AddHalfProductTailTerms(st, x, y, area, n, count);
  st.inCoreKept.ForgetNumber(z);
  ReleaseCarriesUpperHalf(st, area, z, n);
}

// Loads words from ... from + words - 1 of file into area and transforms them.
void Transform(AppState& st, WorkFile& file, double* area, std::int32_t from, std::int32_t words,
               std::int32_t m) {
  LoadCoefficients(st, file, area, from, words);
  ForwardTransformReversedPairs(m, area);
}

// z = the inverse transform of the pointwise product x y (a square when y is
// x), the product formed inside the inverse as it reaches each block.
void InverseOfProduct(std::int32_t m, const double* x, const double* y, double* z) {
  const bool square = x == y;
  InverseTransformOfProduct(m, x, y, z,
                            SelectedCoefficientKernels().spectrumPairs[SpectrumPairsIndex(square, false, false)]);
}

// Records a spectrum left for reuse, unless its number was the result just
// written (the spectrum then belongs to the number's old value).
void Keep(KeptSpectrum& entry, WorkFile& x, WorkFile& z, std::int32_t n, const double* area, std::int32_t count) {
  entry = &x == &z ? KeptSpectrum{} : KeptSpectrum{&x, n, area, count};
}

}  // namespace

void InCoreProduct(AppState& st, WorkFile& x, WorkFile& y, WorkFile& z, double* first, double* second,
                   std::int32_t n) {
  const std::int32_t m = FloorLog2(n) + 2;
  const std::int32_t count = 4 * n;
  Claim(st, first, count);
  Claim(st, second, count + kSpare);
  Transform(st, x, first, 1, n, m);
  Transform(st, y, second, 1, n, m);
  InverseOfProduct(m, first, second, second);
  FinishFull(st, x, y, z, second, n, count, Terms::Cross);
  Keep(st.inCoreKept.product, x, z, n, first, count);
}

void InCoreProductReuse(AppState& st, WorkFile& x, WorkFile& y, WorkFile& z, double* first, double* second,
                        std::int32_t n) {
  const std::int32_t count = 4 * n;
  if (!st.inCoreKept.product.Holds(x, n, first, count)) {
    InCoreProduct(st, x, y, z, first, second, n);
    return;
  }
  const std::int32_t m = FloorLog2(n) + 2;
  Claim(st, second, count + kSpare);
  Transform(st, y, second, 1, n, m);
  InverseOfProduct(m, first, second, second);
  FinishFull(st, x, y, z, second, n, count, Terms::Cross);
}

void InCoreHalfProduct(AppState& st, WorkFile& x, WorkFile& y, WorkFile& z, double* first, double* second,
                       std::int32_t n) {
  const std::int32_t m = FloorLog2(n) + 1;
  const std::int32_t count = 2 * n;
  Claim(st, first, count + kSpare);
  Claim(st, second, count);
  Transform(st, x, first, 1, n / 2, m);
  Transform(st, y, second, n / 2 + 1, n / 2, m);
  InverseOfProduct(m, first, second, first);
  FinishHalf(st, x, y, z, first, n, count);
}

void InCoreHalfProductReuse(AppState& st, WorkFile& x, WorkFile& y, WorkFile& z, double* first, double* second,
                            std::int32_t n) {
  const std::int32_t m = FloorLog2(n) + 1;
  const std::int32_t count = 2 * n;
  if (!st.inCoreKept.halfSquare.Holds(x, n, first, count)) {
    Claim(st, first, count);
    Transform(st, x, first, 1, n / 2, m);
    st.inCoreKept.halfSquare = KeptSpectrum{&x, n, first, count};
  }
  Claim(st, second, count + kSpare);
  Transform(st, y, second, n / 2 + 1, n / 2, m);
  InverseOfProduct(m, first, second, second);
  FinishHalf(st, x, y, z, second, n, count);
}

void InCoreSquare(AppState& st, WorkFile& x, WorkFile& z, double* area, std::int32_t n) {
  const std::int32_t m = FloorLog2(n) + 2;
  const std::int32_t count = 4 * n;
  Claim(st, area, count + kSpare);
  Transform(st, x, area, 1, n, m);
  InverseOfProduct(m, area, area, area);
  FinishFull(st, x, x, z, area, n, count, Terms::Cross);
}

void InCoreHalfSquare(AppState& st, WorkFile& x, WorkFile& z, double* area, std::int32_t n) {
  const std::int32_t m = FloorLog2(n) + 1;
  const std::int32_t count = 2 * n;
  Claim(st, area, count + kSpare);
  Transform(st, x, area, 1, n / 2, m);
  InverseOfProduct(m, area, area, area);
  FinishFull(st, x, x, z, area, n, count, Terms::HalfSquare);
}

void InCoreHalfSquareKeep(AppState& st, WorkFile& x, WorkFile& z, double* first, double* second, std::int32_t n) {
  const std::int32_t m = FloorLog2(n) + 1;
  const std::int32_t count = 2 * n;
  Claim(st, first, count);
  Claim(st, second, count + kSpare);
  Transform(st, x, first, 1, n / 2, m);
  InverseOfProduct(m, first, first, second);
  FinishFull(st, x, x, z, second, n, count, Terms::HalfSquare);
  Keep(st.inCoreKept.halfSquare, x, z, n, first, count);
}

}  // namespace quillion
