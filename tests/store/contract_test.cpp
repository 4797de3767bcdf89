// The preconditions the headers state are checked in the sanitizer and Debug
// builds: a call that breaks one stops the program with the condition and
// its place, before it can read or write anything wrong.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "fft/transform.h"
#include "mp/number.h"
#include "mul/multiply.h"
#include "mul/out_of_core.h"
#include "support/scratch.h"

namespace quillion {
namespace {

using testing::RunFixture;

struct Breach {
  const char* name;
  std::function<void(RunFixture&)> call;
  const char* condition;  // as the message quotes it
};

TEST(ContractDeathTest, ABrokenPreconditionStopsTheProgram) {
#if !defined(QUILLION_CHECKED)
  GTEST_SKIP() << "preconditions are checked only in the sanitizer and Debug builds";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::vector<double> buffer(64);
  const Breach cases[] = {
      {"a block size that is not a power of two", [](RunFixture& f) { f.st.store.SetBlockWords(384); },
       "has_single_bit\\(static_cast<std::uint32_t>\\(words\\)\\)"},
      {"block 0", [](RunFixture& f) { ReadBlock(f.st, f.st.fileA, 0, f.st.store.BlockA()); }, "block >= 1"},
      {"a transform longer than the definition covers",
       [&buffer](RunFixture&) { ForwardTransform(25, buffer.data()); }, "m <= 24"},
      {"a product length that is not a power of two",
       [](RunFixture& f) { (void)Multiply({f.st, f.st.fileA, f.st.fileB, f.st.fileT, 768}, ProductMode::Product); },
       "has_single_bit\\(static_cast<std::uint32_t>\\(n\\)\\)"},
      {"a segment that does not start on a block boundary",
       [&buffer](RunFixture& f) { StoreSegment(f.st, buffer.data(), f.st.fileX, 100, 1); }, "len % half == 0"},
      {"a pass of no words", [](RunFixture& f) { ClearNumber(f.st, f.st.fileA, 0); }, "n >= 1"},
      {"a transform buffer of a length that is not a power of two",
       [](RunFixture& f) { (void)f.st.engine.AllocateBuffer(3000); }, "has_single_bit\\(static_cast<std::uint32_t>\\(transformLength\\)\\)"},
  };
  for (const Breach& c : cases) {
    SCOPED_TRACE(c.name);
    RunFixture f(2048, 512, 2048);
    EXPECT_DEATH(c.call(f), std::string("assertion failed: .*") + c.condition);
  }
#endif
}

}  // namespace
}  // namespace quillion
