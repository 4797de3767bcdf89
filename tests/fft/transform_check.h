// Helpers of the transform tests: random data, a direct long-double
// evaluation of the transform pair's definition, packed spectral products and
// a convolution checked against GMP.
#pragma once

#include <gmp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "fft/transform.h"

namespace quillion::testing {

inline std::vector<double> RandomReals(std::uint64_t seed, std::size_t count, double low, double high) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> dist(low, high);
  std::vector<double> v(count);
  for (double& x : v) x = dist(rng);
  return v;
}

inline double MaxAbsDifference(const std::vector<double>& a, const std::vector<double>& b) {
  double worst = 0.0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const double d = std::fabs(a[i] - b[i]);
    if (!(d <= worst)) worst = d;  // NaN counts as the worst
  }
  return worst;
}

// cos and sin of 2*pi*j/n, j = 0 ... n-1, in long double.
struct UnitRoots {
  explicit UnitRoots(std::size_t n) : cosines(n), sines(n) {
    const long double tau = 6.283185307179586476925286766559005768L;
    for (std::size_t j = 0; j < n; ++j) {
      cosines[j] = std::cos(tau * j / n);
      sines[j] = std::sin(tau * j / n);
    }
  }
  std::vector<long double> cosines, sines;
};

// Y_k = sum_n x_n exp(+2 pi i k n / N) of x zero-padded to N = 2^m, packed:
// [Y_0, Y_{N/2}, Re Y_1, Im Y_1, ...].
inline std::vector<double> DirectForward(int m, const std::vector<double>& x) {
  const std::size_t n = std::size_t{1} << m;
  const UnitRoots roots(n);
  std::vector<double> packed(n);
  for (std::size_t k = 0; k <= n / 2; ++k) {
    long double re = 0, im = 0;
    for (std::size_t j = 0; j < x.size(); ++j) {
      const std::size_t t = (k * j) % n;
      re += x[j] * roots.cosines[t];
      im += x[j] * roots.sines[t];
    }
    if (k == 0) {
      packed[0] = static_cast<double>(re);
    } else if (k == n / 2) {
      packed[1] = static_cast<double>(re);
    } else {
      packed[2 * k] = static_cast<double>(re);
      packed[2 * k + 1] = static_cast<double>(im);
    }
  }
  return packed;
}

// z_n = (1/N) [y_0 + y_1 (-1)^n + 2 sum_k Re((y_2k + i y_2k+1) exp(-2 pi i k n / N))].
inline std::vector<double> DirectInverse(int m, const std::vector<double>& y) {
  const std::size_t n = std::size_t{1} << m;
  const UnitRoots roots(n);
  std::vector<double> z(n);
  for (std::size_t j = 0; j < n; ++j) {
    long double sum = y[0] + ((j % 2 == 0) ? y[1] : -y[1]);
    for (std::size_t k = 1; k < n / 2; ++k) {
      const std::size_t t = (k * j) % n;
      // Re((a + ib)(cos - i sin)) = a cos + b sin
      sum += 2.0L * (y[2 * k] * roots.cosines[t] + y[2 * k + 1] * roots.sines[t]);
    }
    z[j] = static_cast<double>(sum / n);
  }
  return z;
}

// Largest error of ForwardTransform then InverseTransform on N/2 random
// inputs in [-1, 1) (the upper half must come back as zeros).
inline double RoundTripError(int m, std::uint64_t seed) {
  const std::size_t n = std::size_t{1} << m;
  std::vector<double> buffer = RandomReals(seed, n, -1.0, 1.0);
  std::vector<double> expected(buffer.begin(), buffer.begin() + n / 2);
  expected.resize(n, 0.0);
  ForwardTransform(m, buffer.data());
  InverseTransform(m, buffer.data());
  return MaxAbsDifference(buffer, expected);
}

// a <- a * b, pointwise on packed spectra.
inline void MultiplyPacked(std::vector<double>& a, const std::vector<double>& b) {
  a[0] *= b[0];
  a[1] *= b[1];
  for (std::size_t k = 2; k + 1 < a.size(); k += 2) {
    const double re = a[k] * b[k] - a[k + 1] * b[k + 1];
    const double im = a[k] * b[k + 1] + a[k + 1] * b[k];
    a[k] = re;
    a[k + 1] = im;
  }
}

inline void SquarePacked(std::vector<double>& a) {
  const std::vector<double> copy = a;
  MultiplyPacked(a, copy);
}

struct ConvolutionReport {
  bool exact = false;        // every rounded value equals the exact coefficient
  double maxDistance = 0.0;  // largest distance of a value to its nearest integer
};

// Multiplies two sequences of N/2 entries in [0, 9999] (random from seed, or
// all 9999 when worstCase) through the transforms and compares the rounded
// result with the exact product that GMP forms from the same entries packed
// one per 64-bit limb (every coefficient is below 2^50, so none overlaps).
inline ConvolutionReport ConvolveDigits(int m, std::uint64_t seed, bool worstCase) {
  static_assert(sizeof(mp_limb_t) == 8);
  const std::size_t n = std::size_t{1} << m;
  const std::size_t half = n / 2;
  std::mt19937_64 rng(seed);
  std::vector<mp_limb_t> a(half), b(half), product(n);
  for (std::size_t i = 0; i < half; ++i) {
    a[i] = worstCase ? 9999 : rng() % 10000;
    b[i] = worstCase ? 9999 : rng() % 10000;
  }
  // Nonzero top entries so that mpn_mul sees full-length operands.
  a[half - 1] = std::max<mp_limb_t>(a[half - 1], 1);
  b[half - 1] = std::max<mp_limb_t>(b[half - 1], 1);
  mpn_mul(product.data(), a.data(), static_cast<mp_size_t>(half), b.data(), static_cast<mp_size_t>(half));

  std::vector<double> fa(n), fb(n);
  for (std::size_t i = 0; i < half; ++i) {
    fa[i] = static_cast<double>(a[i]);
    fb[i] = static_cast<double>(b[i]);
  }
  ForwardTransform(m, fa.data());
  ForwardTransform(m, fb.data());
  MultiplyPacked(fa, fb);
  InverseTransform(m, fa.data());

  ConvolutionReport report;
  report.exact = true;
  for (std::size_t j = 0; j < n; ++j) {
    const double rounded = std::nearbyint(fa[j]);
    const double distance = std::fabs(fa[j] - rounded);
    if (!(distance <= report.maxDistance)) report.maxDistance = distance;
    if (!(rounded == static_cast<double>(product[j]))) report.exact = false;
  }
  return report;
}

}  // namespace quillion::testing
