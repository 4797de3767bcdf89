// The coefficient loops compiled for the avx512 instruction set.
#include <cstdint>

#include "fft/transform.h"
#include "mul/coefficient_kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#pragma GCC target("avx512f,prefer-vector-width=512")

namespace quillion::avx512 {
namespace {
#define QUILLION_LANES 8
#include "mul/coefficient_kernels.inc"
#undef QUILLION_LANES
}  // namespace

const CoefficientKernels kCoefficientKernels{"avx512", RoundChunk, SplitChunk, CombineChunk, SplitWordsChunk,
                                             QUILLION_SPECTRUM_PAIRS};

}  // namespace quillion::avx512

#endif
