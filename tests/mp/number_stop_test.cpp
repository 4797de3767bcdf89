// A stop requested between any two block transfers of any operation on
// numbers ends the run there: the operation does not go on, no message box
// is shown and no work file is left in the directory.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "mp/number.h"
#include "support/scratch.h"

namespace quillion {
namespace {

using testing::RandomWords;
using testing::RunFixture;
using testing::WriteWords;

constexpr std::int32_t kNumberWords = 2048;
constexpr std::int32_t kBlockWords = 512;  // five blocks of a number of full length

struct StopCase {
  const char* name;
  std::function<void(testing::TestRun&)> run;
};

const StopCase kStopCases[] = {
    {"ClearNumber", [](testing::TestRun& st) { ClearNumber(st, st.fileA, kNumberWords); }},
    {"ClearNumberFrom", [](testing::TestRun& st) { ClearNumberFrom(st, st.fileV, 300, kNumberWords); }},
    {"CopyNumber", [](testing::TestRun& st) { CopyNumber(st, st.fileB, st.fileW, kNumberWords); }},
    {"AddNumbers", [](testing::TestRun& st) { AddNumbers(st, st.fileA, st.fileB, st.fileT, kNumberWords); }},
    {"SubtractNumbers", [](testing::TestRun& st) { SubtractNumbers(st, st.fileA, st.fileB, st.fileA, kNumberWords); }},
    {"SubtractFromInteger", [](testing::TestRun& st) { SubtractFromInteger(st, 3, st.fileA, st.fileX, kNumberWords); }},
    {"MultiplyBySmall", [](testing::TestRun& st) { MultiplyBySmall(st, st.fileA, 3, st.fileY, kNumberWords); }},
    {"HalveNumber", [](testing::TestRun& st) { HalveNumber(st, st.fileB, kNumberWords); }},
    {"MultiplyByPowerOfTwo", [](testing::TestRun& st) { MultiplyByPowerOfTwo(st, st.fileA, 27, kNumberWords); }},
    {"CountAgreeingWords", [](testing::TestRun& st) { CountAgreeingWords(st, st.fileA, st.fileA, kNumberWords, 0); }},
    {"NumberFromDouble", [](testing::TestRun& st) { NumberFromDouble(st, 0.5, st.fileV); }},
};

// A run with every work file holding a number of full length.
void FillFiles(RunFixture& f) {
  const std::vector<std::int32_t> words = RandomWords(11, kNumberWords + kBlockWords, 1000000);
  for (WorkFile* file : {&f.st.fileA, &f.st.fileB, &f.st.fileT, &f.st.fileV, &f.st.fileW, &f.st.fileX,
                         &f.st.fileY}) {
    WriteWords(*file, words);
  }
}

TEST(StopDuringAnOperation, EndsTheRunAtEveryTransferAndLeavesNoWorkFile) {
  for (const StopCase& c : kStopCases) {
    SCOPED_TRACE(c.name);
    std::int64_t total = 0;
    {
      RunFixture f(kNumberWords, kBlockWords);
      FillFiles(f);
      c.run(f.st);
      total = f.platform.transfers;
    }
    ASSERT_GE(total, 2) << "a multi-block operation";
    for (std::int64_t k = 1; k <= total; ++k) {
      SCOPED_TRACE("stop at transfer " + std::to_string(k) + " of " + std::to_string(total));
      RunFixture f(kNumberWords, kBlockWords);
      FillFiles(f);
      f.platform.stopAtTransfer = k;
      EXPECT_THROW(f.platform.Recording([&] { c.run(f.st); }), RunAborted);
      EXPECT_EQ(f.platform.transfers, k) << "the operation went on after the stop";
      EXPECT_TRUE(f.dir.Entries().empty());
      EXPECT_TRUE(f.platform.messages.empty());
      EXPECT_FALSE(f.st.fileA.IsOpen());
      if (::testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace quillion
