/*
 * Forwards each public transform call to the function table of one variant, chosen once and shared
 * by every call and every length. At checks m before the call, and the wrappers do nothing else,
 * so each result is the chosen variant's own, bit for bit.
 */
#include "fft/transform.h"

#include "fft/variants.h"
#include "platform/contract.h"

namespace quillion {

namespace {

const TransformVariant& Widest() {
  // Initialised on first use, once even under concurrent first calls; front() is the widest the
  // processor supports, since SupportedTransformVariants pushes AVX-512, then AVX2, then generic.
  static const TransformVariant chosen = SupportedTransformVariants().front();
  return chosen;
}

// The variant that transforms at 2^m, for the lengths the definition covers.
const TransformVariant& At(std::int32_t m) {
  // Lengths 2^1 to 2^24 are the range the transform definition covers.
  QUILLION_ASSERT(m >= 1 && m <= 24);
  return Widest();
}

}  // namespace

void ForwardTransform(std::int32_t m, double* buffer) { At(m).forward(m, buffer); }
void InverseTransform(std::int32_t m, double* buffer) { At(m).inverse(m, buffer); }
void ForwardTransformReversedPairs(std::int32_t m, double* buffer) { At(m).forwardReversedPairs(m, buffer); }
void InverseTransformReversedPairs(std::int32_t m, double* buffer) { At(m).inverseReversedPairs(m, buffer); }
void InverseTransformOfProduct(std::int32_t m, const double* x, const double* y, double* z,
                               SpectrumPairsKernel pairs) {
  At(m).inverseOfProduct(m, x, y, z, pairs);
}
bool InverseTransformReversedPairsRounded(std::int32_t m, double* buffer, double threshold) {
  return At(m).inverseReversedPairsRounded(m, buffer, threshold);
}
bool InverseTransformOfProductRounded(std::int32_t m, const double* x, const double* y, double* z,
                                      SpectrumPairsKernel pairs, double threshold) {
  return At(m).inverseOfProductRounded(m, x, y, z, pairs, threshold);
}

}  // namespace quillion
