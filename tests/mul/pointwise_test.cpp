/*
 * Checks the in-memory pointwise spectrum operations and the rounding of coefficients. A table of
 * six operations, each marked as square, doubled or accumulating, is compared with a reference
 * built on std::complex, both into a separate area and in place. Short counts show that elements 0
 * and 1 are multiplied as plain reals. RoundCoefficients is compared bit for bit with
 * RoundHalfAway. Its failure path is also checked: a value near a half stops the run with one "NOT
 * EXACT IN ROUND" message, leaves later elements untouched, and removes the work files and the
 * buffer.
 */
#include "mul/pointwise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "mp/numeric.h"
#include "support/scratch.h"

namespace quillion {
namespace {

using testing::RunFixture;

// The six in-memory operations, described by what they compute, so one
// table checks them all against complex arithmetic.
struct Operation {
  const char* name;
  bool square, doubled, accumulate;
  // count is the number of doubles in each area; the square operations never read Y, so their
  // wrappers ignore it.
  void (*run)(const double* X, const double* Y, double* Z, std::int32_t count);
};

const Operation kOperations[] = {
    {"SpectrumProduct", false, false, false, [](const double* X, const double* Y, double* Z, std::int32_t c) {
       SpectrumProduct(X, Y, Z, c);
     }},
    {"SpectrumSquare", true, false, false,
     [](const double* X, const double*, double* Z, std::int32_t c) { SpectrumSquare(X, Z, c); }},
    {"SpectrumDoubleProduct", false, true, false,
     [](const double* X, const double* Y, double* Z, std::int32_t c) { SpectrumDoubleProduct(X, Y, Z, c); }},
    {"SpectrumProductAdd", false, false, true,
     [](const double* X, const double* Y, double* Z, std::int32_t c) { SpectrumProductAdd(X, Y, Z, c); }},
    {"SpectrumSquareAdd", true, false, true,
     [](const double* X, const double*, double* Z, std::int32_t c) { SpectrumSquareAdd(X, Z, c); }},
    {"SpectrumDoubleProductAdd", false, true, true,
     [](const double* X, const double* Y, double* Z, std::int32_t c) { SpectrumDoubleProductAdd(X, Y, Z, c); }},
};

// Small integers keep every product exact, so the comparison can be exact.
std::vector<double> SmallIntegers(std::uint64_t seed, std::int32_t count) {
  std::mt19937_64 rng(seed);
  std::vector<double> v(static_cast<std::size_t>(count));
  // rng() % 2001 - 1000 gives integers in [-1000, 1000], so a pair's a*d + c*b stays within 2e6;
  // doubled and added to a start of up to 1000, every result is still an exact double.
  for (double& e : v) e = static_cast<double>(static_cast<std::int64_t>(rng() % 2001) - 1000);
  return v;
}

std::vector<double> Expected(const Operation& op, const std::vector<double>& X, const std::vector<double>& Y,
                             const std::vector<double>& Z0, std::int32_t count) {
  // The squares use X as both operands, matching SpectrumSquare's single input.
  const std::vector<double>& y = op.square ? X : Y;
  std::vector<double> z = Z0;
  const double factor = op.doubled ? 2.0 : 1.0;
  // Accumulating forms add to the value Z0 already holds; the others discard it, so only the
  // accumulating forms depend on Z0.
  auto put = [&](std::size_t i, double v) { z[i] = (op.accumulate ? z[i] : 0.0) + factor * v; };
  put(0, X[0] * y[0]);
  put(1, X[1] * y[1]);
  // Pairs run from p = 1 to count/2 - 1: with count 64 that is pairs 1 to 31, covering elements 2
  // to 63 after the two real terms.
  for (std::int32_t p = 1; p < count / 2; ++p) {
    const std::complex<double> a(X[2 * p], X[2 * p + 1]), b(y[2 * p], y[2 * p + 1]);
    const std::complex<double> r = a * b;
    put(2 * p, r.real());
    put(2 * p + 1, r.imag());
  }
  return z;
}

TEST(PointwiseInMemory, EveryOperationMatchesComplexArithmeticIntoAThirdAreaAndInPlace) {
  constexpr std::int32_t count = 64;
  const std::vector<double> X = SmallIntegers(1, count), Y = SmallIntegers(2, count), Z0 = SmallIntegers(3, count);
  for (const Operation& op : kOperations) {
    SCOPED_TRACE(op.name);
    const std::vector<double> want = Expected(op, X, Y, Z0, count);
    std::vector<double> z = Z0;
    op.run(X.data(), Y.data(), z.data(), count);
    EXPECT_EQ(z, want);
    if (op.accumulate) continue;  // in place only where Z starts as an operand
    std::vector<double> x = X;
    op.run(x.data(), Y.data(), x.data(), count);  // Z = X
    EXPECT_EQ(x, want);
    // Squares take no Y, so there is no Z = Y case to run.
    if (op.square) continue;
    std::vector<double> y = Y;
    op.run(X.data(), y.data(), y.data(), count);  // Z = Y
    EXPECT_EQ(y, want);
  }
}

TEST(PointwiseInMemory, ShortCountsFormOnlyTheRealTermsOrOnePair) {
  const std::vector<double> X = {5.0, 7.0, 1.0, 2.0, 9.0, 9.0}, Y = {3.0, 11.0, 3.0, 4.0, 9.0, 9.0};
  std::vector<double> z(6, -1.0);
  SpectrumProduct(X.data(), Y.data(), z.data(), 2);
  EXPECT_EQ(z, (std::vector<double>{15.0, 77.0, -1.0, -1.0, -1.0, -1.0}));
  SpectrumProduct(X.data(), Y.data(), z.data(), 4);
  EXPECT_EQ(z, (std::vector<double>{15.0, 77.0, -5.0, 10.0, -1.0, -1.0}));  // (1 + 2i)(3 + 4i)
  // The pair 1 + 2i squared is 1 - 4 = -3 for the real part and 2*1*2 = 4 for the imaginary part;
  // elements 0 and 1 are rewritten too but not checked here.
  SpectrumSquare(X.data(), z.data(), 4);
  EXPECT_EQ(z[2], -3.0);
  EXPECT_EQ(z[3], 4.0);
  // Twice (1 + 2i)(3 + 4i) is -10 + 20i; z[4] keeps the -1 from the start because count 4 covers
  // only elements 0 to 3.
  SpectrumDoubleProduct(X.data(), Y.data(), z.data(), 4);
  EXPECT_EQ(z[2], -10.0);
  EXPECT_EQ(z[3], 20.0);
  EXPECT_EQ(z[4], -1.0);
}

TEST(RoundCoefficients, RoundsHalvesAwayFromZeroBitForBit) {
  // The same values as RoundHalfAway, signs of zero included, small and
  // huge, on both sides of the range where a conversion to a 64-bit integer
  // is used.
  std::vector<double> values = {0.0,   -0.0,  0.3,   -0.3,  0.4999, -0.4999, 1e15 + 0.25, -1e15 - 0.25,
                                9007199254740992.0, 1e18, -1e18, 1e19, -1e19};
  std::mt19937_64 rng(9);
  std::uniform_real_distribution<double> spread(-1e14, 1e14);
  // Each offset lies between -0.400 and +0.399, so no generated value comes near a half and the
  // rounding check always passes on them.
  for (int i = 0; i < 10000; ++i) {
    const double integer = std::floor(spread(rng));
    values.push_back(integer + (static_cast<double>(rng() % 800) - 400.0) * 1e-3);
  }
  RunFixture f(2048, 512);
  std::vector<double> area = values;
  RoundCoefficients(f.st, area.data(), static_cast<std::int32_t>(area.size()));
  for (std::size_t i = 0; i < values.size(); ++i) {
    const double want = RoundHalfAway(values[i]);
    EXPECT_EQ(area[i], want) << values[i];
    // EXPECT_EQ treats 0.0 and -0.0 as equal, so the sign bit is compared on its own.
    EXPECT_EQ(std::signbit(area[i]), std::signbit(want)) << values[i];
  }
  EXPECT_TRUE(f.platform.messages.empty());
}

// A test's injected fault puts one coefficient half-way, once: the check
// fails on it, and the next rounding is the ordinary one again.
TEST(RoundCoefficients, AnInjectedFaultFailsTheCheckOnce) {
  RunFixture f(2048, 512);
  std::vector<double> area = {10.2, -3.1, 6.7, 8.0};
  // The extra true argument injects the fault, which makes 6.7 a half-way value.
  EXPECT_THROW(f.platform.Recording([&] { RoundCoefficients(f.st, area.data(), 4, true); }), RunAborted);
  ASSERT_EQ(f.platform.messages.size(), 1u);
  EXPECT_EQ(f.platform.messages[0].text, "NOT EXACT IN ROUND");
  EXPECT_EQ(area[2], 7.0);  // 6.5 rounded away from zero before the check failed
  area = {10.2, -3.1, 6.7, 8.0};
  RoundCoefficients(f.st, area.data(), 4);
  EXPECT_EQ(area, (std::vector<double>{10.0, -3.0, 7.0, 8.0}));
}

struct RoundCase {
  double value;
  double stored;
  bool fails;
};

TEST(RoundCoefficients, FailsOnValuesWithinAMillionthOfAHalf) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // 2.4999995 lies within a millionth of 2.5, so it fails even though it is stored as 2.0; NaN and
  // infinity fail as well. The stored field is what element 1 holds after the call.
  const RoundCase cases[] = {
      {2.4999, 2.0, false}, {2.5, 3.0, true},       {-2.5, -3.0, true}, {2.4999995, 2.0, true},
      {-7.4999, -7.0, false}, {1e12 + 0.5, 1e12 + 1.0, true}, {nan, nan, true},   {inf, inf, true},
  };
  for (const RoundCase& c : cases) {
    SCOPED_TRACE(c.value);
    // Each case gets a fresh fixture, because a failure ends the run and removes its work files
    // and buffer.
    RunFixture f(2048, 512);
    std::vector<double> area = {10.2, c.value, 6.7};
    if (!c.fails) {
      RoundCoefficients(f.st, area.data(), 3);
      EXPECT_EQ(area, (std::vector<double>{10.0, c.stored, 7.0}));
      EXPECT_TRUE(f.platform.messages.empty());
      EXPECT_EQ(f.dir.Entries().size(), 7u);
      continue;
    }
    EXPECT_THROW(f.platform.Recording([&] { RoundCoefficients(f.st, area.data(), 3); }), RunAborted);
    EXPECT_EQ(area[0], 10.0);  // rounded before the failure
    // NaN never compares equal to itself, so it is checked with isnan.
    if (std::isnan(c.stored)) {
      EXPECT_TRUE(std::isnan(area[1]));
    } else {
      EXPECT_EQ(area[1], c.stored);
    }
    EXPECT_EQ(area[2], 6.7);  // not looked at
    ASSERT_EQ(f.platform.messages.size(), 1u);
    EXPECT_EQ(f.platform.messages[0].caption, "ERROR");
    EXPECT_EQ(f.platform.messages[0].text, "NOT EXACT IN ROUND");
    EXPECT_TRUE(f.dir.Entries().empty());  // the run is over: no work file left
    EXPECT_FALSE(f.st.engine.BufferAllocated());
  }
}

}  // namespace
}  // namespace quillion
