// Compares the production transform pair with the plain pass-by-pass sweep
// bit for bit.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fft/reference_transform.h"
#include "fft/transform.h"
#include "fft/transform_check.h"
#include "fft/variants.h"

namespace quillion::testing {

// Every variant this processor runs (and the entry points), forward on
// random lower-half input with garbage above, and inverse on an arbitrary
// packed spectrum, against the plain sweep.
inline void ExpectSameBitsAsPlainSweep(int m) {
  const std::size_t n = std::size_t{1} << m;
  const std::vector<double> input = RandomReals(1000 + m, n, -10000.0, 10000.0);
  const std::vector<double> spectrum = RandomReals(2000 + m, n, -1e9, 1e9);
  std::vector<double> forward = input, inverse = spectrum;
  reference::ForwardTransform(m, forward.data());
  reference::InverseTransform(m, inverse.data());

  std::vector<TransformVariant> variants = SupportedTransformVariants();
  variants.push_back({"entry points", ForwardTransform, InverseTransform});
  for (const TransformVariant& variant : variants) {
    std::vector<double> ours = input;
    variant.forward(m, ours.data());
    EXPECT_EQ(std::memcmp(ours.data(), forward.data(), n * sizeof(double)), 0) << variant.name << " forward, m=" << m;
    ours = spectrum;
    variant.inverse(m, ours.data());
    EXPECT_EQ(std::memcmp(ours.data(), inverse.data(), n * sizeof(double)), 0) << variant.name << " inverse, m=" << m;
  }
}

}  // namespace quillion::testing
