#include "fft/transform.h"

#include <cstddef>

#include "fft/passes.h"
#include "mp/numeric.h"

namespace quillion {

void ForwardTransform(std::int32_t m, double* buffer) {
  const std::size_t n = static_cast<std::size_t>(IntegerPower(2, m));
  const std::int32_t eights = m / 3;
  const std::int32_t r = m - 3 * eights;
  std::size_t groupSize = 1;
  if (r == 1) {
    HalfZeroRadix2Pass(n / 2, buffer);
    groupSize = 2;
  } else if (r == 2) {
    HalfZeroRadix4Pass(n / 4, buffer);
    groupSize = 4;
  }
  for (std::int32_t pass = 0; pass < eights; ++pass) {
    groupSize *= 8;
    Radix8AnalysisPass(n / groupSize, groupSize, buffer);
  }
  ReverseOddRuns(m, buffer);
  ReorderPairs(m, buffer);
}

void InverseTransform(std::int32_t m, double* buffer) {
  const std::size_t n = static_cast<std::size_t>(IntegerPower(2, m));
  const std::int32_t eights = m / 3;
  const std::int32_t r = m - 3 * eights;
  ReorderPairs(m, buffer);
  ReverseOddRuns(m, buffer);
  std::size_t groupSize = n;
  for (std::int32_t pass = 0; pass < eights; ++pass) {
    Radix8SynthesisPass(n / groupSize, groupSize, buffer);
    groupSize /= 8;
  }
  if (r == 1) {
    Radix2SynthesisPass(n / 2, buffer);
  } else if (r == 2) {
    Radix4SynthesisPass(n / 4, buffer);
  }
  const double f = 1.0 / static_cast<double>(n);
  for (std::size_t i = 0; i < n; ++i) buffer[i] *= f;
}

}  // namespace quillion
