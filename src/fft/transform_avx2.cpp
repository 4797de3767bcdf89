// The transform pair compiled for the avx2 instruction set.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "fft/passes.h"
#include "fft/variants.h"

#pragma GCC target("avx2")

namespace quillion::avx2 {
#include "fft/butterflies.inc"
#include "fft/depth_first.inc"
}  // namespace quillion::avx2
