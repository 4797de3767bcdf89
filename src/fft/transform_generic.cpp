// The transform pair compiled for the generic instruction set.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "fft/passes.h"
#include "fft/variants.h"

namespace quillion::generic {
#include "fft/butterflies.inc"
#include "fft/depth_first.inc"
}  // namespace quillion::generic
