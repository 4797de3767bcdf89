#include "fft/transform.h"

#include "fft/variants.h"

namespace quillion {

std::vector<TransformVariant> SupportedTransformVariants() {
  std::vector<TransformVariant> variants;
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f")) variants.push_back({"avx512", avx512::ForwardTransform, avx512::InverseTransform, avx512::ForwardTransformReversedPairs,
                          avx512::InverseTransformReversedPairs, avx512::InverseTransformOfProduct});
  if (__builtin_cpu_supports("avx2")) variants.push_back({"avx2", avx2::ForwardTransform, avx2::InverseTransform, avx2::ForwardTransformReversedPairs,
                          avx2::InverseTransformReversedPairs, avx2::InverseTransformOfProduct});
  variants.push_back({"generic", generic::ForwardTransform, generic::InverseTransform, generic::ForwardTransformReversedPairs,
                          generic::InverseTransformReversedPairs, generic::InverseTransformOfProduct});
  return variants;
}

namespace {

const TransformVariant& Widest() {
  static const TransformVariant chosen = SupportedTransformVariants().front();
  return chosen;
}

}  // namespace

void ForwardTransform(std::int32_t m, double* buffer) { Widest().forward(m, buffer); }
void InverseTransform(std::int32_t m, double* buffer) { Widest().inverse(m, buffer); }
void ForwardTransformReversedPairs(std::int32_t m, double* buffer) { Widest().forwardReversedPairs(m, buffer); }
void InverseTransformReversedPairs(std::int32_t m, double* buffer) { Widest().inverseReversedPairs(m, buffer); }
void InverseTransformOfProduct(std::int32_t m, const double* x, const double* y, double* z,
                               SpectrumPairsKernel pairs) {
  Widest().inverseOfProduct(m, x, y, z, pairs);
}

}  // namespace quillion
