/*
 * Lists the transform variants this processor can run: it probes for each instruction set, widest
 * first. Each entry holds that compilation's entry points in TransformVariant's field order.
 */
#include "fft/variants.h"

#include "platform/machine.h"

namespace quillion {

std::vector<TransformVariant> SupportedTransformVariants() {
  std::vector<TransformVariant> variants;
  // An AVX-512F processor that also has AVX2 gets both entries, AVX-512 first, so front() picks
  // AVX-512.
  if (ProcessorHas(InstructionSet::Avx512F)) variants.push_back({"avx512", avx512::ForwardTransform, avx512::InverseTransform, avx512::ForwardTransformReversedPairs,
                          avx512::InverseTransformReversedPairs, avx512::InverseTransformOfProduct,
                          avx512::InverseTransformReversedPairsRounded, avx512::InverseTransformOfProductRounded});
  if (ProcessorHas(InstructionSet::Avx2)) variants.push_back({"avx2", avx2::ForwardTransform, avx2::InverseTransform, avx2::ForwardTransformReversedPairs,
                          avx2::InverseTransformReversedPairs, avx2::InverseTransformOfProduct,
                          avx2::InverseTransformReversedPairsRounded, avx2::InverseTransformOfProductRounded});
  // Pushed on every processor, so the list is never empty and the front() taken in transform.cpp
  // always exists.
  variants.push_back({"generic", generic::ForwardTransform, generic::InverseTransform, generic::ForwardTransformReversedPairs,
                          generic::InverseTransformReversedPairs, generic::InverseTransformOfProduct,
                          generic::InverseTransformReversedPairsRounded, generic::InverseTransformOfProductRounded});
  return variants;
}

}  // namespace quillion
