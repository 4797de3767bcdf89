// The loops on coefficients that run before and after every transform,
// compiled once per instruction set (plain x86-64, AVX2, AVX-512) and chosen
// at run time, the widest the processor has. Every variant performs the same
// IEEE operations on every value, so all give the same bits.
#pragma once

#include <cstdint>
#include <vector>

#include "mp/numeric.h"
#include "mul/coefficients.h"

namespace quillion {

// Words released by one call of the split steps of the carry release.
inline constexpr std::int32_t kReleaseChunkWords = 512;

struct CoefficientKernels {
  const char* name;

  // Rounds in[0 ... count - 1] halves away from zero into out and checks each
  // value as the rounding check does. Returns false, with out undefined, if
  // a value fails the check, is not a number or has a magnitude of 2^51 or
  // more; the caller then lets the serial rounding decide.
  bool (*roundChunk)(const double* in, double* out, std::int32_t count);

  // The first step of the carry release for count words whose (high, low)
  // coefficient pairs start at pairs[0]: 10^4 high + low = q 10^8 + r, r into
  // R[i] and q into Q[i]. Returns false, with R and Q undefined, if a
  // coefficient lies outside 0 ... 2^50 or is not a number.
  bool (*splitChunk)(const double* pairs, std::int32_t count, double* R, double* Q);

  // The second step: e = R[i] + Q[i + 1] = A[i] 10^8 + b, and F[i] = b +
  // A[i + 1] as an integer. Q[count] and A[count] are given by the caller.
  void (*combineChunk)(const double* R, const double* Q, double* A, std::int32_t* F, std::int32_t count);

  // Staging: word words[k] becomes the coefficient pair pairs[2k] =
  // words[k] / 10^4 (truncated), pairs[2k + 1] = the remainder.
  void (*splitWords)(const std::int32_t* words, double* pairs, std::int32_t count);

  // Pointwise products of complex numbers held as (re, im) pairs, pairs
  // 0 ... pairs - 1 of X, Y and Z (Z may be X or Y): entry
  // SpectrumPairsIndex(square, doubled, add) forms Z = X Y, or X X for a
  // square (Y unused), times 2.0 when doubled, added to Z when add.
  void (*spectrumPairs[8])(const double* X, const double* Y, double* Z, std::int32_t pairs);
};

constexpr int SpectrumPairsIndex(bool square, bool doubled, bool add) {
  return (square ? 1 : 0) | (doubled ? 2 : 0) | (add ? 4 : 0);
}

// The variants this processor can run, widest first; the last is the plain
// one.
std::vector<const CoefficientKernels*> SupportedCoefficientKernels();

// The widest variant this processor supports.
const CoefficientKernels& SelectedCoefficientKernels();

namespace generic {
extern const CoefficientKernels kCoefficientKernels;
}
namespace avx2 {
extern const CoefficientKernels kCoefficientKernels;
}
namespace avx512 {
extern const CoefficientKernels kCoefficientKernels;
}

}  // namespace quillion
