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
                      InverseTransformReversedPairs, InverseTransformOfProduct});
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

// A plain complex product of pairs, the kernel the products hand over.
inline void PlainPairs(const double* x, const double* y, double* z, std::int32_t pairs) {
  for (std::int32_t p = 0; p < pairs; ++p) {
    const double a = x[2 * p], b = x[2 * p + 1], c = y[2 * p], d = y[2 * p + 1];
    z[2 * p] = a * c - b * d;
    z[2 * p + 1] = a * d + c * b;
  }
}

// InverseTransformOfProduct of every variant against the product formed in
// a sweep of its own and then InverseTransformReversedPairs: z apart from
// the factors, on x, on y, and a square (y = x) on x and apart.
inline void ExpectProductThenInverseBits(int m) {
  const std::size_t n = std::size_t{1} << m;
  const std::vector<double> x0 = RandomReals(3000 + m, n, -1e6, 1e6);
  const std::vector<double> y0 = RandomReals(4000 + m, n, -1e6, 1e6);
  enum class Layout { Apart, OnX, OnY, SquareOnX, SquareApart };
  for (const Layout layout : {Layout::Apart, Layout::OnX, Layout::OnY, Layout::SquareOnX, Layout::SquareApart}) {
    const bool square = layout == Layout::SquareOnX || layout == Layout::SquareApart;
    const std::vector<double>& yy = square ? x0 : y0;
    std::vector<double> expected(n);
    expected[0] = x0[0] * yy[0];
    expected[1] = x0[1] * yy[1];
    PlainPairs(x0.data() + 2, yy.data() + 2, expected.data() + 2, static_cast<std::int32_t>(n / 2 - 1));
    InverseTransformReversedPairs(m, expected.data());
    for (const TransformVariant& variant : SupportedTransformVariants()) {
      std::vector<double> x = x0, y = y0, apart(n, 7.0);
      double* z = layout == Layout::OnX || layout == Layout::SquareOnX ? x.data()
                  : layout == Layout::OnY                             ? y.data()
                                                                      : apart.data();
      const double* yp = square ? x.data() : y.data();
      variant.inverseOfProduct(m, x.data(), yp, z, PlainPairs);
      EXPECT_EQ(std::memcmp(z, expected.data(), n * sizeof(double)), 0)
          << variant.name << " m=" << m << " layout " << static_cast<int>(layout);
      if (z != x.data()) {
        EXPECT_EQ(std::memcmp(x.data(), x0.data(), n * sizeof(double)), 0) << variant.name << " x changed";
      }
    }
  }
}

}  // namespace quillion::testing
