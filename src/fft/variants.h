// The transform pair is compiled once per instruction set (plain x86-64, AVX2,
// AVX-512); all give the same bits, since every variant performs the same
// IEEE operations in the same order and none contracts them into fused
// multiply-adds. ForwardTransform and InverseTransform run the widest one the
// processor supports.
#pragma once

#include <cstdint>
#include <vector>

#include "fft/transform.h"

namespace quillion {

struct TransformVariant {
  const char* name;
  void (*forward)(std::int32_t m, double* buffer);
  void (*inverse)(std::int32_t m, double* buffer);
  void (*forwardReversedPairs)(std::int32_t m, double* buffer);
  void (*inverseReversedPairs)(std::int32_t m, double* buffer);
  void (*inverseOfProduct)(std::int32_t m, const double* x, const double* y, double* z,
                           SpectrumPairsKernel pairs);
  bool (*inverseReversedPairsRounded)(std::int32_t m, double* buffer, double threshold);
  bool (*inverseOfProductRounded)(std::int32_t m, const double* x, const double* y, double* z,
                                  SpectrumPairsKernel pairs, double threshold);
};

// The variants this processor can run, widest first; the last is the plain one.
std::vector<TransformVariant> SupportedTransformVariants();

// The entry points of each instruction set's compilation.
#define QUILLION_TRANSFORM_ENTRY_POINTS                                                  \
  void ForwardTransform(std::int32_t m, double* buffer);                                 \
  void InverseTransform(std::int32_t m, double* buffer);                                 \
  void ForwardTransformReversedPairs(std::int32_t m, double* buffer);                    \
  void InverseTransformReversedPairs(std::int32_t m, double* buffer);                    \
  void InverseTransformOfProduct(std::int32_t m, const double* x, const double* y, double* z, \
                                 SpectrumPairsKernel pairs);                             \
  bool InverseTransformReversedPairsRounded(std::int32_t m, double* buffer, double threshold);            \
  bool InverseTransformOfProductRounded(std::int32_t m, const double* x, const double* y, double* z, \
                                        SpectrumPairsKernel pairs, double threshold);
namespace generic {
QUILLION_TRANSFORM_ENTRY_POINTS
}  // namespace generic
namespace avx2 {
QUILLION_TRANSFORM_ENTRY_POINTS
}  // namespace avx2
namespace avx512 {
QUILLION_TRANSFORM_ENTRY_POINTS
}  // namespace avx512
#undef QUILLION_TRANSFORM_ENTRY_POINTS

}  // namespace quillion
