// Pointwise products of packed spectra held in memory, and the rounding check
// that follows every inverse transform.
#include "mul/pointwise.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstring>

#include "mul/coefficient_kernels.h"
#include "mul/coefficients.h"
#include "mp/numeric.h"

namespace quillion {
namespace {

// Below this magnitude rounding goes through a 64-bit integer conversion.
constexpr double kConvertible = 4611686018427387904.0;  // 2^62

}  // namespace

void CombineSpectra(PointwiseForm form, const double* X, const double* Y, double* Z, std::int32_t count,
                    bool realHead) {
  const auto put = [form](double& z, double v) {
    if (form.doubled) v = v * 2.0;
    z = form.add ? z + v : v;
  };
  std::int32_t e = 0;
  if (realHead) {
    for (; e < 2 && e < count; ++e) put(Z[e], X[e] * Y[e]);
  }
  const std::int32_t pairs = (count - e) / 2;
  if (pairs < 1) return;
  const auto kernel = SelectedCoefficientKernels().spectrumPairs[SpectrumPairsIndex(form.square, form.doubled, form.add)];
  kernel(X + e, Y + e, Z + e, pairs);
}

void SpectrumProduct(const double* X, const double* Y, double* Z, std::int32_t count) {
  CombineSpectra({}, X, Y, Z, count, true);
}

void SpectrumSquare(const double* X, double* Z, std::int32_t count) {
  CombineSpectra({.square = true}, X, X, Z, count, true);
}

void SpectrumDoubleProduct(const double* X, const double* Y, double* Z, std::int32_t count) {
  CombineSpectra({.doubled = true}, X, Y, Z, count, true);
}

void SpectrumProductAdd(const double* X, const double* Y, double* Z, std::int32_t count) {
  CombineSpectra({.add = true}, X, Y, Z, count, true);
}

void SpectrumSquareAdd(const double* X, double* Z, std::int32_t count) {
  CombineSpectra({.square = true, .add = true}, X, X, Z, count, true);
}

void SpectrumDoubleProductAdd(const double* X, const double* Y, double* Z, std::int32_t count) {
  CombineSpectra({.doubled = true, .add = true}, X, Y, Z, count, true);
}

namespace {

// The rounding of one coefficient with its check, exactly as the whole pass is
// defined; stops the run at the first inexact one.
void RoundSerial(WorkStore& st, double* area, std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i) {
    const double t = area[i];
    // Halves away from zero: floor(t + 0.5) for t >= 0, -floor(0.5 - t)
    // below, where floor of a non-negative value is its conversion to an
    // integer. The sums t + 0.5 and 0.5 - t are the same double operations as
    // in RoundHalfAway, so the result is the same to the last bit.
    double r;
    if (t >= 0.0 && t < kConvertible) {
      r = static_cast<double>(static_cast<std::int64_t>(t + 0.5));
    } else if (t < 0.0 && t > -kConvertible) {
      r = -static_cast<double>(static_cast<std::int64_t>(0.5 - t));
    } else {
      r = RoundHalfAway(t);  // huge, infinite or not a number
    }
    area[i] = r;
    const double d = t - r;
    // Written so that a value that is not a number (from an infinite or
    // undefined coefficient) fails the check instead of slipping through.
    if (!(d * d < kRoundingThreshold)) FailRun(st, RunFailure::NotExactInRound());
  }
}

constexpr std::int32_t kRoundChunk = 512;

}  // namespace

void CompleteRounding(ProductEngine& engine, double* area, std::int32_t count, bool allRounded) {
  if (allRounded && !engine.RoundingFaultArmed()) return;
  RoundCoefficients(engine.Store(), area, count, engine.TakeRoundingFault());
}

void RoundCoefficients(WorkStore& st, double* area, std::int32_t count, bool injectFault) {
  // Chunks are rounded by the vector loop into a scratch copy and taken over
  // when every value in them passed; otherwise the serial rounding goes over
  // the chunk again from its original values, so that it stops at the first
  // inexact value with everything after it untouched.
  const CoefficientKernels& kernels = SelectedCoefficientKernels();
  // A test's injected fault: one coefficient half-way between two integers.
  if (injectFault && count > 0) [[unlikely]] area[count / 2] = std::floor(area[count / 2]) + 0.5;
  alignas(64) double rounded[kRoundChunk];
  for (std::int32_t from = 0; from < count; from += kRoundChunk) {
    const std::int32_t chunk = std::min(kRoundChunk, count - from);
    if (kernels.roundChunk(area + from, rounded, chunk)) {
      std::memcpy(area + from, rounded, sizeof(double) * static_cast<std::size_t>(chunk));
    } else {
      // A value that fails the check, or one that is too large for the fast
      // way: the serial pass rounds up to the first failure and stops there.
      RoundSerial(st, area + from, chunk);
    }
  }
}

}  // namespace quillion
