// The coefficient loops compiled for the avx2 instruction set.
#include <cstdint>

#include "fft/transform.h"
#include "mul/coefficient_kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#pragma GCC target("avx2")

namespace quillion::avx2 {
namespace {
#define QUILLION_LANES 4
#include "mul/coefficient_kernels.inc"
#undef QUILLION_LANES
}  // namespace

const CoefficientKernels kCoefficientKernels{"avx2", RoundChunk, SplitChunk, CombineChunk, SplitWordsChunk,
                                             QUILLION_SPECTRUM_PAIRS};

}  // namespace quillion::avx2

#endif
