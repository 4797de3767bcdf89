// Compares the production transform pair with the plain pass-by-pass sweep
// bit for bit.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fft/passes.h"
#include "fft/reference_transform.h"
#include "fft/transform.h"
#include "fft/transform_check.h"
#include "fft/variants.h"

namespace quillion::testing {

// Every variant this processor runs (and the entry points), forward on
// random lower-half input with garbage above, and inverse on an arbitrary
// packed spectrum, against the plain sweep; the reversed-pair forms must give
// the same bits once their pairs are put in natural order (forward) or taken
// from it (inverse).
inline void ExpectSameBitsAsPlainSweep(int m) {
  const std::size_t n = std::size_t{1} << m;
  const std::vector<double> input = RandomReals(1000 + m, n, -10000.0, 10000.0);
  const std::vector<double> spectrum = RandomReals(2000 + m, n, -1e9, 1e9);
  std::vector<double> forward = input, inverse = spectrum;
  reference::ForwardTransform(m, forward.data());
  reference::InverseTransform(m, inverse.data());

  std::vector<TransformVariant> variants = SupportedTransformVariants();
  variants.push_back({"entry points", ForwardTransform, InverseTransform, ForwardTransformReversedPairs,
                      InverseTransformReversedPairs});
  for (const TransformVariant& variant : variants) {
    std::vector<double> ours = input;
    variant.forward(m, ours.data());
    EXPECT_EQ(std::memcmp(ours.data(), forward.data(), n * sizeof(double)), 0) << variant.name << " forward, m=" << m;
    ours = spectrum;
    variant.inverse(m, ours.data());
    EXPECT_EQ(std::memcmp(ours.data(), inverse.data(), n * sizeof(double)), 0) << variant.name << " inverse, m=" << m;

    ours = input;
    variant.forwardReversedPairs(m, ours.data());
    ReorderPairs(m, ours.data());
    EXPECT_EQ(std::memcmp(ours.data(), forward.data(), n * sizeof(double)), 0)
        << variant.name << " forward with reversed pairs, m=" << m;
    ours = spectrum;
    ReorderPairs(m, ours.data());
    variant.inverseReversedPairs(m, ours.data());
    EXPECT_EQ(std::memcmp(ours.data(), inverse.data(), n * sizeof(double)), 0)
        << variant.name << " inverse with reversed pairs, m=" << m;
  }
}

}  // namespace quillion::testing
