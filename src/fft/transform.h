// The real-input transform pair that the products convolve with.
//
// Definition. For 1 <= m <= 24 and N = 2^m, ForwardTransform(m, buffer) takes
// x_0 ... x_{N/2-1} from buffer[0 .. N/2), treats x_{N/2} ... x_{N-1} as zero
// (that half of the buffer is overwritten, never read, so it may hold
// anything, even NaN), and leaves in the buffer the packed spectrum
//     Y_k = sum_{n=0}^{N-1} x_n * exp(+2*pi*i*k*n/N)      (positive exponent,
//                                                           no scaling)
// laid out as
//     buffer[0]      = Y_0              (real)
//     buffer[1]      = Y_{N/2}          (real)
//     buffer[2k]     = Re Y_k,  buffer[2k+1] = Im Y_k,   k = 1 ... N/2-1,
// in natural order of k; Y_{N-k} = conj(Y_k) is not stored.
// InverseTransform(m, buffer) reads any y_0 ... y_{N-1} in that packed layout
// and leaves the N real values
//     z_n = (1/N) * [ y_0 + y_1*(-1)^n
//                     + 2 * sum_{k=1}^{N/2-1} Re((y_{2k} + i*y_{2k+1})
//                                                * exp(-2*pi*i*k*n/N)) ],
// n = 0 ... N-1; the factor 1/N is the double 1.0/N multiplied into every
// value last. So the inverse undoes the forward transform up to rounding, and
// the inverse of a pointwise product of two packed spectra (buffer[0] and
// buffer[1] as reals, each pair (buffer[2k], buffer[2k+1]) as a complex
// number) is the cyclic convolution of the inputs, which equals their linear
// convolution because both inputs are zero in their upper halves.
//
// Both work in place on exactly N doubles, keep no state and no table, and
// give the same bits whatever the compiler flags.
#pragma once

#include <cstdint>

#include "fft/coefficient_rounding.h"

namespace quillion {

void ForwardTransform(std::int32_t m, double* buffer);
void InverseTransform(std::int32_t m, double* buffer);

// The same pair without the final (forward) or first (inverse) exchange of
// pair p with pair rev(p), rev reversing the m-1 low bits: the spectrum
// comes out, and goes in, with pair p holding Y_{rev(p)}; pair 0 is
// (Y_0, Y_{N/2}) as before. A pointwise product treats every pair alike, so
// it gives the same bits in either order, and the products use these to
// save two sweeps of the buffer per product. For any input,
//   ForwardTransform              = ForwardTransformReversedPairs, then ReorderPairs
//   InverseTransformReversedPairs = ReorderPairs, then InverseTransform
// bit for bit.
void ForwardTransformReversedPairs(std::int32_t m, double* buffer);
void InverseTransformReversedPairs(std::int32_t m, double* buffer);

// A pointwise product of complex pairs: z[2p] + i z[2p+1] = (x[2p] + i
// x[2p+1]) (y[2p] + i y[2p+1]) for p = 0 ... pairs - 1, where z may be x or y.
using SpectrumPairsKernel = void (*)(const double* x, const double* y, double* z, std::int32_t pairs);

// z = InverseTransformReversedPairs of the pointwise product of the spectra
// x and y (elements 0 and 1 multiplied as reals, every later pair by pairs),
// bit for bit, with the product formed block by block as the inverse comes
// to each block rather than in a sweep of its own. z may be x or y; for a
// square y is x.
void InverseTransformOfProduct(std::int32_t m, const double* x, const double* y, double* z,
                               SpectrumPairsKernel pairs);

// InverseTransformReversedPairs and InverseTransformOfProduct with every
// value t of the result rounded as the last pass stores it
// (fft/coefficient_rounding.inc), so that the products need no sweep of
// their own to round: t >= 0 becomes floor(t + 0.5) and t < 0 becomes
// -floor(0.5 - t) (halves away from zero, and -0.0 for small negative t),
// where |t| < 2^51 and the distance d = t - rounded has d * d < threshold.
// Any other value is stored as t itself, exactly as the plain inverse gives
// it. Returns whether every value was rounded.
[[nodiscard]] bool InverseTransformReversedPairsRounded(std::int32_t m, double* buffer, double threshold);
[[nodiscard]] bool InverseTransformOfProductRounded(std::int32_t m, const double* x, const double* y, double* z,
                                                    SpectrumPairsKernel pairs, double threshold);

}  // namespace quillion
