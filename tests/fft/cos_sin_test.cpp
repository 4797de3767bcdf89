// The twiddles' cosine and sine against correctly rounded values from MPFR,
// over every angle the transforms of up to 2^24 points visit in their first
// passes and over random angles of the whole range [0, pi/8].
#include <gtest/gtest.h>
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <cstddef>
#include <random>
#include <vector>

#include "fft/passes.h"

namespace quillion {
namespace {

// Distance of value from f(x) in units in the last place of f(x), f(x)
// evaluated with 160 bits.
class UlpError {
 public:
  UlpError() {
    mpfr_inits2(160, x_, c_, s_, d_, nullptr);
  }
  ~UlpError() { mpfr_clears(x_, c_, s_, d_, nullptr); }

  // Errors of (cosine, sine) of the double x; also whether both equal the
  // correctly rounded doubles.
  void Measure(double x, double cosine, double sine, double& cosError, double& sinError, bool& rounded) {
    mpfr_set_d(x_, x, MPFR_RNDN);
    mpfr_sin_cos(s_, c_, x_, MPFR_RNDN);
    cosError = Error(c_, cosine);
    sinError = Error(s_, sine);
    rounded = mpfr_get_d(c_, MPFR_RNDN) == cosine && mpfr_get_d(s_, MPFR_RNDN) == sine;
  }

 private:
  double Error(mpfr_t exact, double value) {
    if (mpfr_zero_p(exact)) return value == 0.0 ? 0.0 : 1e9;
    const double nearest = mpfr_get_d(exact, MPFR_RNDN);
    const double ulp = std::nextafter(std::fabs(nearest), 0.0) == std::fabs(nearest)
                           ? std::numeric_limits<double>::denorm_min()
                           : std::fabs(nearest) - std::nextafter(std::fabs(nearest), 0.0);
    mpfr_set_d(d_, value, MPFR_RNDN);
    mpfr_sub(d_, d_, exact, MPFR_RNDN);
    return std::fabs(mpfr_get_d(d_, MPFR_RNDN)) / ulp;
  }
  mpfr_t x_, c_, s_, d_;
};

struct Tally {
  double worstCos = 0, worstSin = 0;
  std::size_t count = 0, correctlyRounded = 0;
  void Add(UlpError& e, double x) {
    double c, s, ce, se;
    bool rounded;
    CosSin(x, c, s);
    e.Measure(x, c, s, ce, se, rounded);
    worstCos = std::max(worstCos, ce);
    worstSin = std::max(worstSin, se);
    ++count;
    correctlyRounded += rounded ? 1 : 0;
  }
};

// Below 2/3 ulp everywhere: as good as the library's cosine and sine, and
// most results are the correctly rounded ones.
void ExpectAccurate(const Tally& t) {
  EXPECT_LT(t.worstCos, 0.67);
  EXPECT_LT(t.worstSin, 0.67);
  EXPECT_GE(static_cast<double>(t.correctlyRounded), 0.95 * static_cast<double>(t.count));
  std::printf("%zu angles: worst %.3f ulp (cos), %.3f ulp (sin); %zu correctly rounded\n", t.count, t.worstCos,
              t.worstSin, t.correctlyRounded);
}

TEST(CosSin, EdgesOfTheRange) {
  double c, s;
  CosSin(0.0, c, s);
  EXPECT_EQ(c, 1.0);
  EXPECT_EQ(s, 0.0);
  UlpError e;
  Tally t;
  for (double x : {0x1p-1000, 0x1p-30, 1e-8, 0.1, 0.25, kPi / 8.0, std::nextafter(kPi / 8.0, 0.0)}) t.Add(e, x);
  ExpectAccurate(t);
}

TEST(CosSin, EveryGroupAngleOfTheFirstPasses) {
  UlpError e;
  Tally t;
  for (std::size_t groupSize = 32; groupSize <= (std::size_t{1} << 16); groupSize *= 2) {
    for (std::size_t g = 1; g < groupSize / 16; ++g) t.Add(e, GroupAngle(g, groupSize));
  }
  ExpectAccurate(t);
}

TEST(CosSin, RandomAnglesOfTheWholeRange) {
  std::mt19937_64 random(20261212);
  std::uniform_real_distribution<double> angle(0.0, kPi / 8.0);
  UlpError e;
  Tally t;
  for (int k = 0; k < 200000; ++k) t.Add(e, angle(random));
  ExpectAccurate(t);
}

}  // namespace
}  // namespace quillion
