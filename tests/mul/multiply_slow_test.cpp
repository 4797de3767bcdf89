// Products at the block size of the larger runs (16384 words) and numbers of
// 2^19 words, run in lockstep in three runs: out of core with the reusing
// modes and the hints of the iterations (b = 2^16, the smallest buffer that keeps
// segments block-aligned, up to 32 segments), out of core with the plain
// modes, and in core with the plain modes (b = 2^22). The reusing run must
// give the plain run's words exactly; the out-of-core run must give the
// in-core words except that its last word may be one unit lower (its
// estimate part is truncated on its own).
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "mul/multiply_fixture.h"

namespace quillion {
namespace {

using namespace quillion::testing;

constexpr std::int32_t kNumberWords = 1 << 19, kBlockWords = 16384;

// The numbers by the letter of their work file.
enum class Num { A, B, T, V, W };

WorkFile& FileOf(testing::TestRun& st, Num num) {
  switch (num) {
    case Num::A: return st.fileA;
    case Num::B: return st.fileB;
    case Num::T: return st.fileT;
    case Num::V: return st.fileV;
    case Num::W: return st.fileW;
  }
  return st.fileA;
}

class Lockstep {
 public:
  Lockstep()
      : runs_{std::make_unique<ProductRun>(kNumberWords, kBlockWords, 1 << 16),
              std::make_unique<ProductRun>(kNumberWords, kBlockWords, 1 << 16),
              std::make_unique<ProductRun>(kNumberWords, kBlockWords, 8 * kNumberWords)} {}

  std::int32_t FileWords() const { return runs_[0]->fileWords; }
  std::int64_t Transfers(int i) const { return runs_[i]->f.platform.transfers; }

  // The same words into the same file of each run.
  void Write(Num file, const Words& words) {
    for (auto& run : runs_) WriteWords(FileOf(run->f.st, file), words);
  }
  Words Read(Num file) { return runs_[0]->Read(FileOf(runs_[0]->f.st, file)); }

  void Step(Num x, Num y, Num z, std::int32_t n,
            ProductMode mode) {
    const bool half = PlainMode(mode) == HalfProduct;
    const std::int32_t first = half ? n / 2 + 1 : 1;  // the result's words first ... n + 2
    std::array<Words, 3> result;
    for (int i = 0; i < 3; ++i) {
      testing::TestRun& st = runs_[i]->f.st;
      const ProductPlan plan = Multiply({st, FileOf(st, x), FileOf(st, y), FileOf(st, z), n}, i == 0 ? mode : PlainMode(mode), i == 0 ? hints_ : ProductHints{});
      if (i == 0 && plan.firstPassTaken) hints_.firstPass = false;
      result[i] = Slice(runs_[i]->Read(FileOf(st, z)), first, n + 2);
    }
    ASSERT_EQ(result[0], result[1]) << "reusing against plain, n " << n << " mode " << static_cast<int>(mode);
    // Out of core against in core: equal but for the last two words, whose
    // value may be one unit lower.
    const std::size_t k = result[1].size();
    ASSERT_EQ(Slice(result[1], 1, static_cast<std::int32_t>(k) - 2), Slice(result[2], 1, static_cast<std::int32_t>(k) - 2))
        << "out of core against in core, n " << n << " mode " << static_cast<int>(mode);
    const std::int64_t outOfCore = std::int64_t{result[1][k - 2]} * 100000000 + result[1][k - 1];
    const std::int64_t inCore = std::int64_t{result[2][k - 2]} * 100000000 + result[2][k - 1];
    ASSERT_GE(inCore - outOfCore, 0) << "n " << n << " mode " << static_cast<int>(mode);
    ASSERT_LE(inCore - outOfCore, 1) << "n " << n << " mode " << static_cast<int>(mode);
    // Every run goes on from the same words.
    Write(z, Read(z));
  }

  // What the iterations and the driver tell the products, in the reusing run
  // only; the first pass is cleared once a product has taken it.
  ProductHints& Hints() { return hints_; }

 private:
  std::array<std::unique_ptr<ProductRun>, 3> runs_;
  ProductHints hints_;
};

enum class Iteration { SquareRoot, InverseSqrtOfTwo, Reciprocal };

std::string IterationName(Iteration it) {
  switch (it) {
    case Iteration::SquareRoot: return "SquareRoot";
    case Iteration::InverseSqrtOfTwo: return "InverseSqrtOfTwo";
    case Iteration::Reciprocal: return "Reciprocal";
  }
  return "?";
}

void PrintTo(Iteration it, std::ostream* os) { *os << IterationName(it); }

class LargeBlocks : public ::testing::TestWithParam<Iteration> {};

TEST_P(LargeBlocks, NewtonSequencesAgreeInAndOutOfCore) {
  const Iteration it = GetParam();
  Lockstep runs;
  const std::int32_t words = runs.FileWords();
  runs.Write(Num::B, RandomWords(1, words, 100000000));
  Words iterate = NextIterate(RandomWords(2, words, 200000000), 0, 2, 3);
  if (it == Iteration::SquareRoot) {
    // The main loop: squares and a difference make w; the previous loop's
    // w agrees with it on agreedWords words.
    runs.Write(Num::A, RandomWords(4, words, 200000000));
    runs.Write(Num::W, RandomWords(7, words, 100000000));
    runs.Step(Num::A, Num::A, Num::W, kNumberWords, Square);
    runs.Step(Num::W, Num::B, Num::B, kNumberWords, ProductKeepFirst);
    Words w = runs.Read(Num::W);
    const Words fresh = RandomWords(5, words, 100000000);
    std::copy(fresh.begin() + 40000, fresh.end(), w.begin() + 40000);
    runs.Write(Num::W, w);
    runs.Hints().meansAgreedWords = 40000;
    runs.Hints().firstPass = true;
  } else if (it == Iteration::Reciprocal) {
    runs.Write(Num::T, RandomWords(6, words, 200000000));
    runs.Hints().firstPass = true;
  }
  for (std::int32_t f = 2; f <= kNumberWords; f *= 2) {
    runs.Write(Num::V, iterate);
    switch (it) {
      case Iteration::SquareRoot:
        runs.Step(Num::V, Num::V, Num::B, f, HalfSquare);
        runs.Step(Num::W, Num::B, Num::B, f, ProductKeepFirst);
        runs.Write(Num::B, WithResidual(runs.Read(Num::B), f, 100 + f));
        runs.Step(Num::V, Num::B, Num::B, f, HalfProduct);
        break;
      case Iteration::InverseSqrtOfTwo:
        runs.Step(Num::V, Num::V, Num::B, f, HalfSquare);
        runs.Write(Num::B, WithResidual(runs.Read(Num::B), f, 100 + f));
        runs.Step(Num::V, Num::B, Num::B, f, HalfProductAfterHalfSquare);
        break;
      case Iteration::Reciprocal:
        runs.Step(Num::T, Num::V, Num::B, f, ProductKeepSecond);
        runs.Write(Num::B, WithResidual(runs.Read(Num::B), f, 100 + f));
        runs.Step(Num::V, Num::B, Num::B, f, HalfProductReuseKept);
        break;
    }
    if (HasFatalFailure()) return;
    const std::int32_t agree = f / 2 + 1;
    iterate = NextIterate(iterate, agree, 2 * f, 200 + f);
    runs.Hints().iterateAgreedWords = agree;
  }
  if (it == Iteration::SquareRoot) {
    runs.Step(Num::W, Num::B, Num::B, kNumberWords, ProductReuseFirst);
  }
  EXPECT_LT(runs.Transfers(0), runs.Transfers(1));  // the reusing run moved fewer blocks
}

INSTANTIATE_TEST_SUITE_P(Iterations, LargeBlocks,
                         ::testing::Values(Iteration::SquareRoot, Iteration::InverseSqrtOfTwo, Iteration::Reciprocal),
                         [](const ::testing::TestParamInfo<Iteration>& info) { return IterationName(info.param); });

}  // namespace
}  // namespace quillion
