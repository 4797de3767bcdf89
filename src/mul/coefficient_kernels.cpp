// The coefficient loops for plain x86-64, and the choice of the variant.
#include "mul/coefficient_kernels.h"

#include <cstdint>
#include <vector>

#include "fft/transform.h"
#include "platform/machine.h"

namespace quillion {
namespace generic {
namespace {
// Two lanes here; the macro is removed right after, so each variant file can include the same
// loops with its own width.
#define QUILLION_LANES 2
#include "mul/coefficient_kernels.inc"
#undef QUILLION_LANES
}  // namespace

// The entries follow the field order of CoefficientKernels: name, the four chunk loops, then the
// spectrum-pair table.
const CoefficientKernels kCoefficientKernels{"generic", RoundChunk, SplitChunk, CombineChunk, SplitWordsChunk,
                                             QUILLION_SPECTRUM_PAIRS};

}  // namespace generic

std::vector<const CoefficientKernels*> SupportedCoefficientKernels() {
  std::vector<const CoefficientKernels*> variants;
#if defined(__x86_64__) || defined(__i386__)
  // Pushing AVX-512 before AVX2 keeps the list widest first.
  if (ProcessorHas(InstructionSet::Avx512F)) variants.push_back(&avx512::kCoefficientKernels);
  if (ProcessorHas(InstructionSet::Avx2)) variants.push_back(&avx2::kCoefficientKernels);
#endif
  // The plain variant is always appended, so the list is never empty and front() is always valid.
  variants.push_back(&generic::kCoefficientKernels);
  return variants;
}

const CoefficientKernels& SelectedCoefficientKernels() {
  // The static is set on the first call only, so every caller gets the same variant.
  static const CoefficientKernels& chosen = *SupportedCoefficientKernels().front();
  return chosen;
}

}  // namespace quillion
