// Compares the production transform pair with the plain pass-by-pass sweep
// bit for bit.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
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
                      InverseTransformReversedPairs, InverseTransformOfProduct, InverseTransformReversedPairsRounded,
                      InverseTransformOfProductRounded});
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

// The rounding that InverseTransformOfProductRounded applies, written
// plainly: halves away from zero, and the value kept when it lies 2^51 or
// more from zero or too far from its integer. False when it is kept.
inline bool RoundsByRule(double t, double threshold, double& rounded) {
  if (!(std::fabs(t) < 2251799813685248.0)) return false;
  const double r = t < 0.0 ? -std::floor(0.5 - t) : std::floor(t + 0.5);
  const double d = t - r;
  if (!(d * d < threshold)) return false;
  rounded = r;
  return true;
}

// InverseTransformOfProductRounded and InverseTransformReversedPairsRounded
// of every variant against the plain inverse and the rule above, value by value and bit for bit, and whether
// it says it rounded every value: on the product of two integer sequences
// (all of it rounds), on values near integers, half-integers and small
// negatives (-0.0) passed through a product with the unit impulse, on the
// same scaled beyond 2^51, and on constants below -2^51 (kept only by the
// bound below zero) and of -0.25 (rounded to -0.0).
inline void ExpectRoundedInverseOfProduct(int m) {
  const std::size_t n = std::size_t{1} << m;
  const double threshold = 0.249999;
  std::vector<double> digitsA = RandomReals(5000 + m, n, 0.0, 10000.0);
  std::vector<double> digitsB = RandomReals(6000 + m, n, 0.0, 10000.0);
  std::vector<double> mixed(n, 0.0), impulse(n, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    digitsA[i] = i < n / 2 ? std::floor(digitsA[i]) : 0.0;
    digitsB[i] = i < n / 2 ? std::floor(digitsB[i]) : 0.0;
    const double whole = std::floor(digitsA[i]) - 5000.0;
    const double kinds[4] = {whole, whole + 0.5, -0.2, whole - 0.3};
    if (i < n / 2) mixed[i] = kinds[i % 4];
  }
  impulse[0] = 1.0;
  std::vector<double> huge = mixed;
  for (double& v : huge) v *= 4503599627370496.0;  // 2^52
  // Spectra whose inverse is one constant c everywhere, exactly: Y_0 = N c
  // times Y_0 = 1, every other term zero.
  std::vector<double> one(n, 0.0), belowBound(n, 0.0), smallNegative(n, 0.0);
  one[0] = 1.0;
  belowBound[0] = static_cast<double>(n) * -3.0 * 4503599627370496.0;
  smallNegative[0] = static_cast<double>(n) * -0.25;
  enum class Kept { None, Some, All };
  struct Input {
    const char* name;
    const std::vector<double>& a;
    const std::vector<double>& b;
    bool spectra;  // a and b are spectra already, not values to transform
    Kept kept;
  } inputs[] = {{"integer product", digitsA, digitsB, false, Kept::None},
                {"near integers", mixed, impulse, false, Kept::Some},
                {"beyond 2^51", huge, impulse, false, Kept::Some},
                {"-3 * 2^52 everywhere", belowBound, one, true, Kept::All},
                {"-0.25 everywhere", smallNegative, one, true, Kept::None}};
  for (const Input& input : inputs) {
    for (const TransformVariant& variant : SupportedTransformVariants()) {
      std::vector<double> x = input.a, y = input.b;
      if (!input.spectra) {
        variant.forwardReversedPairs(m, x.data());
        variant.forwardReversedPairs(m, y.data());
      }
      std::vector<double> plain(n), rounded(n, 7.0);
      variant.inverseOfProduct(m, x.data(), y.data(), plain.data(), PlainPairs);
      const bool allRounded =
          variant.inverseOfProductRounded(m, x.data(), y.data(), rounded.data(), PlainPairs, threshold);
      std::int64_t kept = 0;
      for (std::size_t i = 0; i < n; ++i) {
        double expected = plain[i];
        if (!RoundsByRule(plain[i], threshold, expected)) ++kept;
        ASSERT_EQ(std::memcmp(&rounded[i], &expected, sizeof(double)), 0)
            << variant.name << " " << input.name << " m=" << m << " value " << i << ": " << rounded[i] << " for "
            << plain[i];
      }
      EXPECT_EQ(allRounded, kept == 0) << variant.name << " " << input.name << " m=" << m;
      // The inverse alone, rounding, on the product formed beforehand: the same bits.
      std::vector<double> product(n);
      product[0] = x[0] * y[0];
      product[1] = x[1] * y[1];
      PlainPairs(x.data() + 2, y.data() + 2, product.data() + 2, static_cast<std::int32_t>(n / 2 - 1));
      EXPECT_EQ(variant.inverseReversedPairsRounded(m, product.data(), threshold), allRounded)
          << variant.name << " " << input.name << " m=" << m;
      EXPECT_EQ(std::memcmp(product.data(), rounded.data(), n * sizeof(double)), 0)
          << variant.name << " " << input.name << " m=" << m;
      const std::int64_t all = static_cast<std::int64_t>(n);
      if (input.kept == Kept::None) {
        EXPECT_EQ(kept, 0) << variant.name << " " << input.name << " m=" << m;
      } else if (input.kept == Kept::All) {
        EXPECT_EQ(kept, all) << variant.name << " " << input.name << " m=" << m;
      } else if (m >= 2) {
        // Both kinds of value occur, so both paths of the rounding are seen.
        EXPECT_GT(kept, 0) << variant.name << " " << input.name << " m=" << m;
        EXPECT_LT(kept, all) << variant.name << " " << input.name << " m=" << m;
      }
    }
  }
}

}  // namespace quillion::testing
