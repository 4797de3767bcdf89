// Spectra kept in the buffer from one in-core product to the next: the reuse
// sequences of the Newton iterations give the plain products' results, and a
// reuse whose kept spectrum does not belong to it recomputes.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "mul/in_core.h"
#include "mul/in_core_fixture.h"
#include "support/product_reference.h"
#include "support/scratch.h"

namespace quillion {
namespace {

using namespace quillion::testing;

constexpr std::int32_t kNumberWords = 4096;
constexpr std::int32_t kBlockWords = 512;
constexpr std::int32_t kTotal = (kNumberWords / kBlockWords + 1) * kBlockWords;

// A run with a buffer of 16n doubles, so that n is a short length (under a
// quarter of the buffer), and its areas placed as for short lengths: the
// start S for full products of two numbers, the middle M and the last
// quarter Q for everything else. Files a, b, t, v, w hold random numbers.
struct ShortLengthRun {
  explicit ShortLengthRun(std::int32_t length) : n(length), f(kNumberWords, kBlockWords, 16 * length) {
    FillGarbage(f.st, 0);
    std::uint64_t seed = 1000 + static_cast<std::uint64_t>(n);
    for (WorkFile* file : {&f.st.fileA, &f.st.fileB, &f.st.fileT, &f.st.fileV, &f.st.fileW}) {
      WriteWords(*file, RandomWords(seed++, kTotal, 300000000));
    }
  }

  double* S() { return f.st.engine.Buffer(); }
  double* M() { return S() + 8 * n; }
  double* Q() { return S() + 12 * n; }
  Words Read(const WorkFile& file) { return ReadWords(file, kTotal); }
  // Block transfers made by op.
  std::int64_t Transfers(const std::function<void()>& op) {
    const std::int64_t before = f.platform.transfers;
    op();
    return f.platform.transfers - before;
  }

  std::int32_t n;
  RunFixture f;
};

class Reuse : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(Reuse, ProductReuseAfterProductFindsTheSpectrumDespiteOtherProductsBetween) {
  ShortLengthRun r(GetParam());
  const std::int32_t n = r.n;
  testing::TestRun& st = r.f.st;
  const Words w = r.Read(st.fileW);
  const std::int64_t plain = r.Transfers([&] { InCoreProduct({st, st.fileW, st.fileB, st.fileB, n}, r.S(), r.M()); });
  // What a square root step does in between: a half square, a half product
  // and (from the driver) a square, all in the upper half of the buffer.
  InCoreHalfSquareKeep({st, st.fileV, st.fileV, st.fileT, n}, r.M(), r.Q());
  InCoreHalfProduct({st, st.fileV, st.fileT, st.fileT, n}, r.M(), r.Q());
  InCoreSquare({st, st.fileA, st.fileA, st.fileA, n}, r.M());

  WriteWords(st.fileB, RandomWords(77, kTotal, 100000000));
  const Words y = r.Read(st.fileB);
  const std::int64_t reused =
      r.Transfers([&] { InCoreProductReuse({st, st.fileW, st.fileB, st.fileB, n}, r.S(), r.M()); });
  EXPECT_EQ(r.Read(st.fileB), ExpectedFile(Variant::Product, w, y, y, n));
  EXPECT_LT(reused, plain);  // w was not loaded again
}

TEST_P(Reuse, HalfProductReuseAfterHalfSquareKeepGivesTheHalfProduct) {
  // The inverse square root of 2: b = v^2 (kept), b changed elsewhere,
  // then b = v * b in the upper half, twice in a row.
  ShortLengthRun r(GetParam()), plainRun(GetParam());
  const std::int32_t n = r.n;
  testing::TestRun& st = r.f.st;
  const Words v = r.Read(st.fileV);
  InCoreHalfSquareKeep({st, st.fileV, st.fileV, st.fileB, n}, r.M(), r.Q());
  for (std::uint64_t round = 0; round < 2; ++round) {
    const Words b = RandomWords(90 + round, kTotal, 100000000);
    WriteWords(st.fileB, b);
    WriteWords(plainRun.f.st.fileB, b);
    const std::int64_t reused =
        r.Transfers([&] { InCoreHalfProductReuse({st, st.fileV, st.fileB, st.fileB, n}, r.M(), r.Q()); });
    const std::int64_t plain = plainRun.Transfers([&] {
      testing::TestRun& ps = plainRun.f.st;
      InCoreHalfProduct({ps, ps.fileV, ps.fileB, ps.fileB, n}, plainRun.M(), plainRun.Q());
    });
    EXPECT_EQ(r.Read(st.fileB), ExpectedFile(Variant::HalfProduct, v, b, b, n)) << "round " << round;
    EXPECT_EQ(r.Read(st.fileB), plainRun.Read(plainRun.f.st.fileB)) << "round " << round;
    EXPECT_LT(reused, plain);  // v's head was not loaded again
  }
}

TEST_P(Reuse, SquareAndProductOfANumberWithItselfAgree) {
  ShortLengthRun r(GetParam());
  const std::int32_t n = r.n;
  testing::TestRun& st = r.f.st;
  InCoreProduct({st, st.fileV, st.fileV, st.fileA, n}, r.S(), r.M());
  InCoreSquare({st, st.fileV, st.fileV, st.fileB, n}, r.M());
  EXPECT_EQ(Slice(r.Read(st.fileA), 1, n + 2), Slice(r.Read(st.fileB), 1, n + 2));
  InCoreHalfSquareKeep({st, st.fileV, st.fileV, st.fileT, n}, r.M(), r.Q());
  InCoreHalfSquare({st, st.fileV, st.fileV, st.fileW, n}, r.Q());
  EXPECT_EQ(Slice(r.Read(st.fileT), 1, n + 2), Slice(r.Read(st.fileW), 1, n + 2));
}

// Reuses whose kept spectrum is missing or belongs to something else. Each
// scenario prepares the buffer and then asks for a reuse of x = v into z = b;
// the result must be the plain product of v's current value.
struct Mismatch {
  const char* name;
  bool half;  // InCoreHalfProductReuse instead of InCoreProductReuse
  std::function<void(ShortLengthRun&)> prepare;
};

const Mismatch kMismatches[] = {
    {"nothing kept", false, [](ShortLengthRun&) {}},
    {"nothing kept", true, [](ShortLengthRun&) {}},
    {"kept at half the length", false,
     [](ShortLengthRun& r) { InCoreProduct({r.f.st, r.f.st.fileV, r.f.st.fileA, r.f.st.fileT, r.n / 2}, r.S(), r.M()); }},
    {"kept at half the length", true,
     [](ShortLengthRun& r) { InCoreHalfSquareKeep({r.f.st, r.f.st.fileV, r.f.st.fileV, r.f.st.fileT, r.n / 2}, r.M(), r.Q()); }},
    {"kept for another number", false,
     [](ShortLengthRun& r) { InCoreProduct({r.f.st, r.f.st.fileW, r.f.st.fileA, r.f.st.fileT, r.n}, r.S(), r.M()); }},
    {"kept for another number", true,
     [](ShortLengthRun& r) { InCoreHalfSquareKeep({r.f.st, r.f.st.fileW, r.f.st.fileW, r.f.st.fileT, r.n}, r.M(), r.Q()); }},
    {"overwritten by a square", false,
     [](ShortLengthRun& r) {
       InCoreProduct({r.f.st, r.f.st.fileV, r.f.st.fileA, r.f.st.fileT, r.n}, r.S(), r.M());
       InCoreSquare({r.f.st, r.f.st.fileW, r.f.st.fileW, r.f.st.fileT, r.n}, r.S());
     }},
    {"overwritten by a half product", true,
     [](ShortLengthRun& r) {
       InCoreHalfSquareKeep({r.f.st, r.f.st.fileV, r.f.st.fileV, r.f.st.fileT, r.n}, r.M(), r.Q());
       InCoreHalfProduct({r.f.st, r.f.st.fileW, r.f.st.fileA, r.f.st.fileT, r.n}, r.M(), r.Q());
     }},
    {"number written by its own product", false,
     [](ShortLengthRun& r) { InCoreProduct({r.f.st, r.f.st.fileV, r.f.st.fileA, r.f.st.fileV, r.n}, r.S(), r.M()); }},
    {"number written by its own half square", true,
     [](ShortLengthRun& r) { InCoreHalfSquareKeep({r.f.st, r.f.st.fileV, r.f.st.fileV, r.f.st.fileV, r.n}, r.M(), r.Q()); }},
    {"kept in another area", false,
     [](ShortLengthRun& r) { InCoreProduct({r.f.st, r.f.st.fileV, r.f.st.fileA, r.f.st.fileT, r.n}, r.M(), r.S()); }},
};

TEST_P(Reuse, AReuseWhoseSpectrumDoesNotMatchRecomputesIt) {
  for (const Mismatch& mismatch : kMismatches) {
    SCOPED_TRACE(::testing::Message() << mismatch.name << (mismatch.half ? " (half product)" : " (product)"));
    ShortLengthRun r(GetParam());
    testing::TestRun& st = r.f.st;
    mismatch.prepare(r);
    const Words v = r.Read(st.fileV);
    const Words b = r.Read(st.fileB);
    if (mismatch.half) {
      InCoreHalfProductReuse({st, st.fileV, st.fileB, st.fileB, r.n}, r.M(), r.Q());
      EXPECT_EQ(r.Read(st.fileB), ExpectedFile(Variant::HalfProduct, v, b, b, r.n));
    } else {
      InCoreProductReuse({st, st.fileV, st.fileB, st.fileB, r.n}, r.S(), r.M());
      EXPECT_EQ(r.Read(st.fileB), ExpectedFile(Variant::Product, v, b, b, r.n));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Lengths, Reuse, ::testing::Values(4, 8, 512, 1024),
                         [](const auto& info) { return "n" + std::to_string(info.param); });

TEST(InexactProduct, EndsTheRunWithTheRoundingMessageAndLeavesNoWorkFile) {
  // A kept spectrum scaled by 1.5 turns every odd product coefficient into
  // a half-integer.
  ShortLengthRun r(64);
  testing::TestRun& st = r.f.st;
  InCoreProduct({st, st.fileV, st.fileA, st.fileT, r.n}, r.S(), r.M());
  for (std::int32_t i = 0; i < 4 * r.n; ++i) r.S()[i] *= 1.5;
  EXPECT_THROW(r.f.platform.Recording([&] { InCoreProductReuse({st, st.fileV, st.fileB, st.fileT, r.n}, r.S(), r.M()); }), RunAborted);
  ASSERT_EQ(r.f.platform.messages.size(), 1u);
  EXPECT_EQ(r.f.platform.messages[0].caption, "ERROR");
  EXPECT_EQ(r.f.platform.messages[0].text, "NOT EXACT IN ROUND");
  EXPECT_TRUE(r.f.dir.Entries().empty());
}

}  // namespace
}  // namespace quillion
