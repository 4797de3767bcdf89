// Products at the block size of the larger runs (16384 words) and numbers of
// 2^19 words, run in lockstep in three runs: out of core with the reusing
// modes and the Newton fields set (b = 2^16, the smallest buffer that keeps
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

class Lockstep {
 public:
  Lockstep()
      : runs_{std::make_unique<ProductRun>(kNumberWords, kBlockWords, 1 << 16),
              std::make_unique<ProductRun>(kNumberWords, kBlockWords, 1 << 16),
              std::make_unique<ProductRun>(kNumberWords, kBlockWords, 8 * kNumberWords)} {}

  std::int32_t FileWords() const { return runs_[0]->fileWords; }
  AppState& Reusing() { return runs_[0]->f.st; }
  std::int64_t Transfers(int i) const { return runs_[i]->f.platform.transfers; }

  // The same words into the same file (chosen by a member of AppState) of each run.
  void Write(WorkFile AppState::*file, const Words& words) {
    for (auto& run : runs_) WriteWords(run->f.st.*file, words);
  }
  Words Read(WorkFile AppState::*file) { return runs_[0]->Read(runs_[0]->f.st.*file); }

  void Step(WorkFile AppState::*x, WorkFile AppState::*y, WorkFile AppState::*z, std::int32_t n,
            std::int32_t mode) {
    const bool half = PlainMode(mode) == HalfProduct;
    const std::int32_t first = half ? n / 2 + 1 : 1;  // the result's words first ... n + 2
    std::array<Words, 3> result;
    for (int i = 0; i < 3; ++i) {
      AppState& st = runs_[i]->f.st;
      Multiply(st, st.*x, st.*y, st.*z, n, i == 0 ? mode : PlainMode(mode));
      result[i] = Slice(runs_[i]->Read(st.*z), first, n + 2);
    }
    ASSERT_EQ(result[0], result[1]) << "reusing against plain, n " << n << " mode " << mode;
    // Out of core against in core: equal but for the last two words, whose
    // value may be one unit lower.
    const std::size_t k = result[1].size();
    ASSERT_EQ(Slice(result[1], 1, static_cast<std::int32_t>(k) - 2), Slice(result[2], 1, static_cast<std::int32_t>(k) - 2))
        << "out of core against in core, n " << n << " mode " << mode;
    const std::int64_t outOfCore = std::int64_t{result[1][k - 2]} * 100000000 + result[1][k - 1];
    const std::int64_t inCore = std::int64_t{result[2][k - 2]} * 100000000 + result[2][k - 1];
    ASSERT_GE(inCore - outOfCore, 0) << "n " << n << " mode " << mode;
    ASSERT_LE(inCore - outOfCore, 1) << "n " << n << " mode " << mode;
    // Every run goes on from the same words.
    Write(z, Read(z));
  }

  // Newton fields, in the reusing run only.
  void SetAgreed(std::int32_t words) { Reusing().newtonAgreedWords = words; }

 private:
  std::array<std::unique_ptr<ProductRun>, 3> runs_;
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
  runs.Write(&AppState::fileB, RandomWords(1, words, 100000000));
  Words iterate = NextIterate(RandomWords(2, words, 200000000), 0, 2, 3);
  if (it == Iteration::SquareRoot) {
    // The main loop: squares and a difference make w; the previous loop's
    // w agrees with it on agreedWords words.
    runs.Write(&AppState::fileA, RandomWords(4, words, 200000000));
    runs.Write(&AppState::fileW, RandomWords(7, words, 100000000));
    runs.Step(&AppState::fileA, &AppState::fileA, &AppState::fileW, kNumberWords, Square);
    runs.Step(&AppState::fileW, &AppState::fileB, &AppState::fileB, kNumberWords, ProductKeepFirst);
    Words w = runs.Read(&AppState::fileW);
    const Words fresh = RandomWords(5, words, 100000000);
    std::copy(fresh.begin() + 40000, fresh.end(), w.begin() + 40000);
    runs.Write(&AppState::fileW, w);
    runs.Reusing().agreedWords = 40000;
    runs.Reusing().newtonFirstPass = 1;
  } else if (it == Iteration::Reciprocal) {
    runs.Write(&AppState::fileT, RandomWords(6, words, 200000000));
    runs.Reusing().newtonFirstPass = 1;
  }
  for (std::int32_t f = 2; f <= kNumberWords; f *= 2) {
    runs.Write(&AppState::fileV, iterate);
    switch (it) {
      case Iteration::SquareRoot:
        runs.Step(&AppState::fileV, &AppState::fileV, &AppState::fileB, f, HalfSquare);
        runs.Step(&AppState::fileW, &AppState::fileB, &AppState::fileB, f, ProductKeepFirst);
        runs.Write(&AppState::fileB, WithResidual(runs.Read(&AppState::fileB), f, 100 + f));
        runs.Step(&AppState::fileV, &AppState::fileB, &AppState::fileB, f, HalfProduct);
        break;
      case Iteration::InverseSqrtOfTwo:
        runs.Step(&AppState::fileV, &AppState::fileV, &AppState::fileB, f, HalfSquare);
        runs.Write(&AppState::fileB, WithResidual(runs.Read(&AppState::fileB), f, 100 + f));
        runs.Step(&AppState::fileV, &AppState::fileB, &AppState::fileB, f, HalfProductAfterHalfSquare);
        break;
      case Iteration::Reciprocal:
        runs.Step(&AppState::fileT, &AppState::fileV, &AppState::fileB, f, ProductKeepSecond);
        runs.Write(&AppState::fileB, WithResidual(runs.Read(&AppState::fileB), f, 100 + f));
        runs.Step(&AppState::fileV, &AppState::fileB, &AppState::fileB, f, HalfProductReuseKept);
        break;
    }
    if (HasFatalFailure()) return;
    const std::int32_t agree = f / 2 + 1;
    iterate = NextIterate(iterate, agree, 2 * f, 200 + f);
    runs.SetAgreed(agree);
  }
  if (it == Iteration::SquareRoot) {
    runs.Step(&AppState::fileW, &AppState::fileB, &AppState::fileB, kNumberWords, ProductReuseFirst);
  }
  EXPECT_LT(runs.Transfers(0), runs.Transfers(1));  // the reusing run moved fewer blocks
}

INSTANTIATE_TEST_SUITE_P(Iterations, LargeBlocks,
                         ::testing::Values(Iteration::SquareRoot, Iteration::InverseSqrtOfTwo, Iteration::Reciprocal),
                         [](const ::testing::TestParamInfo<Iteration>& info) { return IterationName(info.param); });

}  // namespace
}  // namespace quillion
