// Every instruction-set variant of the coefficient loops against the serial
// definitions they stand for, value for value and bit for bit, on lengths
// that leave every possible number of values after the last full vector.
#include "mul/coefficient_kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "mp/numeric.h"

namespace quillion {
namespace {

const std::int32_t kLengths[] = {1, 7, 8, 9, 15, 16, 17, 100, 512};

std::vector<double> NearIntegers(std::uint64_t seed, std::int32_t count, double spread) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> value(-spread, spread);
  std::vector<double> v(static_cast<std::size_t>(count));
  for (double& x : v) x = std::floor(value(rng)) + (static_cast<double>(rng() % 800) - 400.0) * 1e-3;
  return v;
}

TEST(CoefficientKernels, RoundingGivesTheBitsOfRoundHalfAway) {
  for (const CoefficientKernels* k : SupportedCoefficientKernels()) {
    SCOPED_TRACE(k->name);
    for (const std::int32_t count : kLengths) {
      std::vector<double> in = NearIntegers(count, count, 1e15);
      // Zeros of both signs, small values that round to zero of either sign,
      // and the largest magnitudes the vector loop accepts.
      const double edge[] = {0.0, -0.0, 0.3, -0.3, 0.4999, -0.4999, 2251799813685247.0, -2251799813685247.0};
      for (std::size_t i = 0; i < in.size() && i < std::size(edge); ++i) in[(i * 5) % in.size()] = edge[i];
      std::vector<double> out(in.size(), 7.0);
      ASSERT_TRUE(k->roundChunk(in.data(), out.data(), count)) << count;
      for (std::int32_t i = 0; i < count; ++i) {
        const double want = RoundHalfAway(in[i]);
        EXPECT_EQ(out[i], want) << in[i];
        EXPECT_EQ(std::signbit(out[i]), std::signbit(want)) << in[i];
      }
    }
  }
}

// One value that the serial rounding must decide, at every position of
// vectors and tails: inexact, too large for the vector loop, not a number.
TEST(CoefficientKernels, RoundingLeavesEveryDoubtfulValueToTheSerialPass) {
  const double doubtful[] = {2.5, -7.4999995, 2251799813685248.0, -1e300,
                             std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
  for (const CoefficientKernels* k : SupportedCoefficientKernels()) {
    SCOPED_TRACE(k->name);
    for (const std::int32_t count : {9, 17, 100}) {
      for (std::int32_t at = 0; at < count; ++at) {
        for (const double value : doubtful) {
          std::vector<double> in(static_cast<std::size_t>(count), 3.25);
          in[at] = value;
          std::vector<double> out(in.size());
          EXPECT_FALSE(k->roundChunk(in.data(), out.data(), count)) << count << " " << at << " " << value;
        }
      }
    }
  }
}

// The release steps against exact integer arithmetic: 10^4 h + l = q 10^8 +
// r, then r + q' = a 10^8 + b and F = b + a' with q', a' those of the next
// word (Q[count], A[count] given).
TEST(CoefficientKernels, ReleaseStepsAreTheExactQuotientsAndRemainders) {
  for (const CoefficientKernels* k : SupportedCoefficientKernels()) {
    SCOPED_TRACE(k->name);
    for (const std::int32_t count : kLengths) {
      std::mt19937_64 rng(77 + count);
      std::vector<double> pairs(2 * static_cast<std::size_t>(count));
      for (double& c : pairs) {
        // Mostly large, some at the ends of the range, some multiples of
        // 10^4 and 10^8 where a quotient that is off by one would show.
        switch (rng() % 5) {
          case 0: c = 1125899906842624.0 - static_cast<double>(rng() % 3); break;
          case 1: c = static_cast<double>(rng() % 3); break;
          case 2: c = static_cast<double>((rng() % 112589990684ULL) * 10000); break;
          default: c = static_cast<double>(rng() % 1125899906842625ULL); break;
        }
      }
      std::vector<double> R(count), Q(count + 1), A(count + 1);
      std::vector<std::int32_t> F(count);
      ASSERT_TRUE(k->splitChunk(pairs.data(), count, R.data(), Q.data()));
      for (std::int32_t i = 0; i < count; ++i) {
        const unsigned __int128 v = static_cast<unsigned __int128>(pairs[2 * i]) * 10000 +
                                    static_cast<unsigned __int128>(pairs[2 * i + 1]);
        EXPECT_EQ(Q[i], static_cast<double>(static_cast<std::uint64_t>(v / 100000000))) << i;
        EXPECT_EQ(R[i], static_cast<double>(static_cast<std::uint64_t>(v % 100000000))) << i;
      }
      Q[count] = 1099511627775.0;  // the largest carry the release lets in
      A[count] = 12345.0;
      k->combineChunk(R.data(), Q.data(), A.data(), F.data(), count);
      for (std::int32_t i = count - 1; i >= 0; --i) {
        const auto e = static_cast<std::uint64_t>(R[i]) + static_cast<std::uint64_t>(Q[i + 1]);
        EXPECT_EQ(A[i], static_cast<double>(e / 100000000)) << i;
        EXPECT_EQ(F[i], static_cast<std::int64_t>(e % 100000000 + static_cast<std::uint64_t>(A[i + 1]))) << i;
      }
    }
  }
}

// Staging splits any word, including those far above 10^8 and below zero
// that a number's first word may hold, as plain integer division does.
TEST(CoefficientKernels, WordsSplitIntoQuotientAndRemainderOfTenThousand) {
  for (const CoefficientKernels* k : SupportedCoefficientKernels()) {
    SCOPED_TRACE(k->name);
    for (const std::int32_t count : kLengths) {
      std::mt19937_64 rng(91 + count);
      std::vector<std::int32_t> words(count);
      for (std::int32_t& w : words) {
        switch (rng() % 4) {
          case 0: w = 99999999 - static_cast<std::int32_t>(rng() % 3); break;
          case 1: w = static_cast<std::int32_t>(rng() % 10001); break;
          case 2: w = static_cast<std::int32_t>(rng()); break;
          default: w = static_cast<std::int32_t>(rng() % 100000000); break;
        }
      }
      std::vector<double> pairs(2 * static_cast<std::size_t>(count), -1.0);
      k->splitWords(words.data(), pairs.data(), count);
      for (std::int32_t i = 0; i < count; ++i) {
        EXPECT_EQ(pairs[2 * i], static_cast<double>(words[i] / 10000)) << words[i];
        EXPECT_EQ(pairs[2 * i + 1], static_cast<double>(words[i] % 10000)) << words[i];
      }
    }
  }
}

// Every form of the pointwise pair products against the plain formulas, bit
// for bit, with Z apart from the operands and Z the same area as X or as Y.
TEST(CoefficientKernels, SpectrumPairsAreThePlainComplexProducts) {
  enum class Where { Apart, OnX, OnY };
  for (const CoefficientKernels* k : SupportedCoefficientKernels()) {
    SCOPED_TRACE(k->name);
    for (int form = 0; form < 8; ++form) {
      const bool square = (form & 1) != 0, doubled = (form & 2) != 0, add = (form & 4) != 0;
      ASSERT_EQ(SpectrumPairsIndex(square, doubled, add), form);
      for (const std::int32_t pairs : kLengths) {
        for (const Where where : {Where::Apart, Where::OnX, Where::OnY}) {
          if (square && where == Where::OnY) continue;
          std::mt19937_64 rng(300 + 8 * pairs + form);
          std::uniform_real_distribution<double> value(-1e12, 1e12);
          std::vector<double> X(2 * pairs), Y(2 * pairs), Z(2 * pairs);
          for (double& v : X) v = value(rng);
          for (double& v : Y) v = value(rng);
          for (double& v : Z) v = value(rng);
          if (where == Where::OnX) Z = X;
          if (where == Where::OnY) Z = Y;
          std::vector<double> expected(2 * pairs);
          for (std::int32_t p = 0; p < pairs; ++p) {
            const double a = X[2 * p], b = X[2 * p + 1];
            const double c = square ? a : Y[2 * p], d = square ? b : Y[2 * p + 1];
            double re = square ? a * a - b * b : a * c - b * d;
            double im = square ? (a * b) * 2.0 : a * d + c * b;
            if (doubled) re = re * 2.0, im = im * 2.0;
            if (add) re = Z[2 * p] + re, im = Z[2 * p + 1] + im;
            expected[2 * p] = re;
            expected[2 * p + 1] = im;
          }
          const double* x = where == Where::OnX ? Z.data() : X.data();
          const double* y = where == Where::OnY ? Z.data() : Y.data();
          k->spectrumPairs[form](x, y, Z.data(), pairs);
          for (std::int32_t e = 0; e < 2 * pairs; ++e) {
            ASSERT_EQ(Z[e], expected[e]) << "form " << form << ", " << pairs << " pairs, element " << e;
          }
        }
      }
    }
  }
}

TEST(CoefficientKernels, SplitRefusesCoefficientsOutsideItsRange) {
  const double outside[] = {1125899906842625.0, -1.0, -0.5, std::numeric_limits<double>::quiet_NaN()};
  for (const CoefficientKernels* k : SupportedCoefficientKernels()) {
    SCOPED_TRACE(k->name);
    for (const std::int32_t count : {1, 9, 17}) {
      for (std::int32_t at = 0; at < 2 * count; ++at) {
        for (const double value : outside) {
          std::vector<double> pairs(2 * static_cast<std::size_t>(count), 5.0);
          pairs[at] = value;
          std::vector<double> R(count), Q(count);
          EXPECT_FALSE(k->splitChunk(pairs.data(), count, R.data(), Q.data())) << count << " " << at << " " << value;
        }
      }
    }
  }
}

}  // namespace
}  // namespace quillion
