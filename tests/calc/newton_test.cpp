// Newton iterations against exact quotients and roots from GMP, in core and
// with a transform buffer small enough to push the products out of core.
#include <gmp.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "calc/newton.h"
#include "mp/number.h"
#include "support/scratch.h"

namespace quillion {
namespace {

using testing::MpzToWords;
using testing::ReadWords;
using testing::RunFixture;
using testing::WordsToMpz;
using testing::WriteWords;

constexpr std::int32_t kRadix = 100000000;

// A full-length number file holding words (padded with zeros to n + blockWords).
void Store(RunFixture& f, WorkFile& file, std::vector<std::int32_t> words) {
  words.resize(static_cast<std::size_t>(f.numberWords + f.blockWords), 0);
  WriteWords(file, words);
}

// Garbage in every word, as a file that held another number before.
void Scribble(RunFixture& f, WorkFile& file, std::uint64_t seed) {
  Store(f, file, testing::RandomWords(seed, f.numberWords + f.blockWords, kRadix));
}

// |value - reference| in units of R^-(n+2), where value is the number's words
// 1 ... n + 2 and reference is given scaled by R^(n+2).
double ErrorInLastWordUnits(const std::vector<std::int32_t>& words, const mpz_t reference) {
  mpz_t value, diff;
  mpz_inits(value, diff, nullptr);
  WordsToMpz(value, words);
  mpz_sub(diff, value, reference);
  mpz_abs(diff, diff);
  const double error = mpz_get_d(diff);
  mpz_clears(value, diff, nullptr);
  return error;
}

// R^(n+2) as an mpz.
void ScaleOf(mpz_t out, std::int32_t n) { mpz_ui_pow_ui(out, kRadix, static_cast<unsigned long>(n + 2)); }

struct Layout {
  std::int32_t numberWords;
  std::int32_t blockWords;
  std::int32_t transformLength;  // 8n: every product in core; smaller: out of core
};

class NewtonTest : public ::testing::TestWithParam<Layout> {};

INSTANTIATE_TEST_SUITE_P(Layouts, NewtonTest,
                         ::testing::Values(Layout{2048, 512, 16384}, Layout{2048, 512, 2048},
                                           Layout{4096, 1024, 8192}, Layout{8192, 2048, 16384}),
                         [](const auto& info) {
                           std::string name = "n";
                           name += std::to_string(info.param.numberWords);
                           name += "_b";
                           name += std::to_string(info.param.transformLength);
                           return name;
                         });

// log2(n) + 3: the size whose full length is n.
std::int32_t SizeOf(std::int32_t n) { return static_cast<std::int32_t>(std::log2(n)) + 3; }

TEST_P(NewtonTest, ReciprocalMatchesExactQuotient) {
  const Layout p = GetParam();
  for (std::uint64_t seed : {1u, 2u}) {
    RunFixture f(p.numberWords, p.blockWords, p.transformLength);
    const std::int32_t n = p.numberWords;
    // t between 0.25 and 1, as the running sum of the calculation is.
    auto t = testing::RandomWords(seed, n + 2, kRadix);
    t[0] = 25000000 + static_cast<std::int32_t>(seed * 7919) % 70000000;
    Store(f, f.st.fileT, t);
    Scribble(f, f.st.fileB, seed + 10);
    Scribble(f, f.st.fileV, seed + 20);
    Reciprocal({f.st, f.st.fileT, f.st.fileV, f.st.fileB, n}, SizeOf(n));
    ASSERT_TRUE(f.platform.messages.empty());

    // reference = floor(R^(2(n+2)) / t_scaled) where t_scaled = t R^(n+2).
    mpz_t tz, num, ref;
    mpz_inits(tz, num, ref, nullptr);
    WordsToMpz(tz, t);
    ScaleOf(num, n);
    mpz_mul(num, num, num);
    mpz_fdiv_q(ref, num, tz);
    EXPECT_LT(ErrorInLastWordUnits(ReadWords(f.st.fileB, n + 2), ref), 1.0 * kRadix * kRadix)
        << "1/t must be right to the last word of the length";
    mpz_clears(tz, num, ref, nullptr);
  }
}

TEST_P(NewtonTest, InverseSqrtOfTwoMatchesExactRoot) {
  const Layout p = GetParam();
  RunFixture f(p.numberWords, p.blockWords, p.transformLength);
  const std::int32_t n = p.numberWords;
  Scribble(f, f.st.fileB, 3);
  Scribble(f, f.st.fileV, 4);
  InverseSqrtOfTwo(f.st, f.st.fileB, f.st.fileV, n, SizeOf(n));
  ASSERT_TRUE(f.platform.messages.empty());
  // reference = floor(sqrt(R^(2(n+2)) / 2))
  mpz_t ref;
  mpz_init(ref);
  ScaleOf(ref, n);
  mpz_mul(ref, ref, ref);
  mpz_fdiv_q_ui(ref, ref, 2);
  mpz_sqrt(ref, ref);
  EXPECT_LT(ErrorInLastWordUnits(ReadWords(f.st.fileB, n + 2), ref), 1.0 * kRadix * kRadix);
  mpz_clear(ref);
}

// sqrt(w) for a w in [1/4, 1), and 1/sqrt(w) left in v.
void CheckSquareRoot(RunFixture& f, const std::vector<std::int32_t>& w) {
  const std::int32_t n = f.numberWords;
  mpz_t wz, root, inverse, scale;
  mpz_inits(wz, root, inverse, scale, nullptr);
  WordsToMpz(wz, w);
  ScaleOf(scale, n);
  mpz_mul(root, wz, scale);
  mpz_sqrt(root, root);  // sqrt(w) R^(n+2)
  EXPECT_LT(ErrorInLastWordUnits(ReadWords(f.st.fileB, n + 2), root), 1.0 * kRadix * kRadix);
  mpz_clears(wz, root, inverse, scale, nullptr);
}

TEST_P(NewtonTest, SquareRootColdAndWarmStarts) {
  const Layout p = GetParam();
  RunFixture f(p.numberWords, p.blockWords, p.transformLength);
  const std::int32_t n = p.numberWords;
  Scribble(f, f.st.fileB, 5);
  Scribble(f, f.st.fileV, 6);
  Scribble(f, f.st.fileA, 8);  // the root's scratch number

  // Loops 1 ... 3 start cold; the fourth resumes from the inverse root in v.
  // A sequence of nearby w, as the means converge, exercises the warm start.
  auto w = testing::RandomWords(7, n + 2, kRadix);
  w[0] = 60000000;
  for (std::int32_t loop = 1; loop <= 5; ++loop) {
    // Each next w agrees with the previous one on more leading words.
    const std::int32_t agreed = loop <= 3 ? 0 : 1 << (loop + 1);
    for (std::int32_t i = agreed + 1; i < n + 2; ++i) w[static_cast<std::size_t>(i)] = (w[i] * 7 + loop) % kRadix;
    Store(f, f.st.fileW, w);
    SquareRoot({f.st, f.st.fileW, f.st.fileV, f.st.fileB, n}, f.st.fileA, SizeOf(n), loop, agreed);
    ASSERT_TRUE(f.platform.messages.empty()) << "loop " << loop;
    CheckSquareRoot(f, w);
  }
}

// The root's last step from an inverse root given to some words: right to
// the last word from n/2 words, refused from n/8.
TEST_P(NewtonTest, RootFromInverseDoublesTheWordsOfTheInverseRoot) {
  const Layout p = GetParam();
  const std::int32_t n = p.numberWords;
  struct Case {
    std::int32_t inverseWords;  // words of 1/sqrt(w) given in v, rounded down
    bool converges;
  };
  for (const Case c : {Case{n / 2 + 2, true}, Case{n / 8, false}}) {
    SCOPED_TRACE("v to " + std::to_string(c.inverseWords) + " words");
    RunFixture f(p.numberWords, p.blockWords, p.transformLength);
    auto w = testing::RandomWords(17, n + 2, kRadix);
    w[0] = 31415926;
    Store(f, f.st.fileW, w);
    // v = floor(R^k / sqrt(w)) / R^k for k words: words 1 ... k of
    // 1/sqrt(w), zeros after.
    mpz_t wz, scale, inverse;
    mpz_inits(wz, scale, inverse, nullptr);
    WordsToMpz(wz, w);  // w R^(n+2)
    mpz_ui_pow_ui(scale, kRadix, static_cast<unsigned long>(2 * c.inverseWords + n + 2));
    mpz_fdiv_q(inverse, scale, wz);
    mpz_sqrt(inverse, inverse);
    std::vector<std::int32_t> v = MpzToWords(inverse, c.inverseWords);
    mpz_clears(wz, scale, inverse, nullptr);
    Store(f, f.st.fileV, v);
    Scribble(f, f.st.fileB, 18);
    Scribble(f, f.st.fileA, 19);
    if (!c.converges) {
      EXPECT_THROW(f.platform.Recording([&] { RootFromInverse({f.st, f.st.fileW, f.st.fileV, f.st.fileB, n}, f.st.fileA); }),
                   RunAborted);
      ASSERT_EQ(f.platform.messages.size(), 1u);
      EXPECT_EQ(f.platform.messages[0].text, "NOT CONVERGENT IN SQR");
      continue;
    }
    RootFromInverse({f.st, f.st.fileW, f.st.fileV, f.st.fileB, n}, f.st.fileA);
    ASSERT_TRUE(f.platform.messages.empty());
    CheckSquareRoot(f, w);
  }
}

// The last loops resume at half the length: from the inverse root of the
// previous w, which agrees with the new one on at least the words the resume
// point gives, the step at n/2 and the root's last step. When the two differ
// by about a unit of word n/4 + 1, the step at n/2 does not yet show
// convergence (its iterate agrees with v on n/4 words only) and is taken once
// more, from v cut back to n/4 words.
TEST_P(NewtonTest, SquareRootResumesAtHalfTheLength) {
  const Layout p = GetParam();
  const std::int32_t n = p.numberWords;
  struct Resume {
    std::int32_t agreed;       // the resume point given
    std::int32_t firstChange;  // the first word (from 0) in which the new w differs
  };
  for (const Resume r : {Resume{n / 4 + 1, n / 4 + 1}, Resume{n / 4 + 1, n / 2}, Resume{n / 2, n / 2}}) {
    SCOPED_TRACE("agreed " + std::to_string(r.agreed) + ", changed from " + std::to_string(r.firstChange));
    RunFixture f(p.numberWords, p.blockWords, p.transformLength);
    Scribble(f, f.st.fileB, 21);
    Scribble(f, f.st.fileV, 22);
    Scribble(f, f.st.fileA, 23);
    auto w = testing::RandomWords(24, n + 2, kRadix);
    w[0] = 70000000;
    Store(f, f.st.fileW, w);
    SquareRoot({f.st, f.st.fileW, f.st.fileV, f.st.fileB, n}, f.st.fileA, SizeOf(n), 1, 0);
    ASSERT_TRUE(f.platform.messages.empty());
    w[static_cast<std::size_t>(r.firstChange)] = (w[r.firstChange] + kRadix / 2) % kRadix;
    for (std::int32_t i = r.firstChange + 1; i < n + 2; ++i) w[static_cast<std::size_t>(i)] = (w[i] * 3 + 1) % kRadix;
    Store(f, f.st.fileW, w);
    SquareRoot({f.st, f.st.fileW, f.st.fileV, f.st.fileB, n}, f.st.fileA, SizeOf(n), 4, r.agreed);
    ASSERT_TRUE(f.platform.messages.empty());
    CheckSquareRoot(f, w);
  }
}

TEST(NewtonExactCases, ReciprocalOfAQuarterIsExactlyFourAndClearsOldWords) {
  RunFixture f(2048, 512, 16384);
  const std::int32_t n = 2048;
  std::vector<std::int32_t> t(n + 2, 0);
  t[0] = 25000000;
  Store(f, f.st.fileT, t);
  Scribble(f, f.st.fileB, 11);  // b held another number before
  Reciprocal({f.st, f.st.fileT, f.st.fileV, f.st.fileB, n}, 14);
  ASSERT_TRUE(f.platform.messages.empty());
  std::vector<std::int32_t> four(n + 2, 0);
  four[0] = 400000000;
  EXPECT_EQ(ReadWords(f.st.fileB, n + 2), four);
}

TEST(NewtonExactCases, SquareRootOfAQuarterIsExactlyOneHalf) {
  for (std::int32_t b : {16384, 2048}) {
    RunFixture f(2048, 512, b);
    const std::int32_t n = 2048;
    std::vector<std::int32_t> w(n + 2, 0);
    w[0] = 25000000;
    Store(f, f.st.fileW, w);
    Scribble(f, f.st.fileB, 12);
    Scribble(f, f.st.fileA, 13);
    SquareRoot({f.st, f.st.fileW, f.st.fileV, f.st.fileB, n}, f.st.fileA, 14, 1, 0);
    ASSERT_TRUE(f.platform.messages.empty());
    std::vector<std::int32_t> half(n + 2, 0);
    half[0] = 50000000;
    EXPECT_EQ(ReadWords(f.st.fileB, n + 2), half) << "transformLength " << b;
  }
}

TEST(NewtonFailures, TooFewStepsEndTheRunWithItsMessageAndNoFiles) {
  struct Case {
    const char* message;
    void (*run)(RunFixture&);
  };
  const Case cases[] = {
      {"NOT CONVERGENT IN INV",
       [](RunFixture& f) { Reciprocal({f.st, f.st.fileT, f.st.fileV, f.st.fileB, 2048}, 12); }},
      {"NOT CONVERGENT IN SQR05", [](RunFixture& f) { InverseSqrtOfTwo(f.st, f.st.fileB, f.st.fileV, 2048, 12); }},
      {"NOT CONVERGENT IN SQR",
       [](RunFixture& f) { SquareRoot({f.st, f.st.fileW, f.st.fileV, f.st.fileB, 2048}, f.st.fileA, 12, 1, 0); }},
      // A warm start above the last possible step fails at once.
      {"NOT CONVERGENT IN SQR",
       [](RunFixture& f) { SquareRoot({f.st, f.st.fileW, f.st.fileV, f.st.fileB, 2048}, f.st.fileA, 14, 4, 4000); }},
  };
  for (const Case& c : cases) {
    RunFixture f(2048, 512, 16384);
    std::vector<std::int32_t> x(2048 + 2, 0);
    x[0] = 60000000;
    x[1] = 12345678;
    Store(f, f.st.fileT, x);
    Store(f, f.st.fileW, x);
    Store(f, f.st.fileB, x);
    Store(f, f.st.fileV, x);
    EXPECT_THROW(f.platform.Recording([&] { c.run(f); }), RunAborted);
    ASSERT_EQ(f.platform.messages.size(), 1u);
    EXPECT_EQ(f.platform.messages[0].caption, "ERROR");
    EXPECT_EQ(f.platform.messages[0].text, c.message);
    EXPECT_TRUE(f.dir.Entries().empty());
  }
}

}  // namespace
}  // namespace quillion
