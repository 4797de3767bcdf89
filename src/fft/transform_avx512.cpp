// The transform pair compiled for the avx512 instruction set.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "fft/passes.h"
#include "fft/variants.h"

#pragma GCC target("avx512f,prefer-vector-width=512")

namespace quillion::avx512 {
#include "fft/butterflies.inc"
#include "fft/depth_first.inc"
}  // namespace quillion::avx512
