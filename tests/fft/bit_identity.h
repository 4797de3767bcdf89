// Compares the production transform pair with the plain pass-by-pass sweep
// bit for bit.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fft/reference_transform.h"
#include "fft/transform.h"
#include "fft/transform_check.h"

namespace quillion::testing {

// Forward on random lower-half input (garbage above), and inverse on an
// arbitrary packed spectrum.
inline void ExpectSameBitsAsPlainSweep(int m) {
  const std::size_t n = std::size_t{1} << m;
  std::vector<double> ours = RandomReals(1000 + m, n, -10000.0, 10000.0);
  std::vector<double> plain = ours;
  ForwardTransform(m, ours.data());
  reference::ForwardTransform(m, plain.data());
  EXPECT_EQ(std::memcmp(ours.data(), plain.data(), n * sizeof(double)), 0) << "forward, m=" << m;

  ours = RandomReals(2000 + m, n, -1e9, 1e9);
  plain = ours;
  InverseTransform(m, ours.data());
  reference::InverseTransform(m, plain.data());
  EXPECT_EQ(std::memcmp(ours.data(), plain.data(), n * sizeof(double)), 0) << "inverse, m=" << m;
}

}  // namespace quillion::testing
