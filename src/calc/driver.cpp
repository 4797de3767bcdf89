#include "calc/driver.h"

#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>

#include "calc/digits.h"
#include "calc/elapsed.h"
#include "calc/newton.h"
#include "mp/number.h"
#include "mp/numeric.h"
#include "mul/multiply.h"

namespace quillion {
namespace {

// Bytes of physical memory left to the rest of the machine.
constexpr std::int64_t kMemoryReserve = 5000000;

// The buffer doubles that fit under the memory limit: 8n halved until
// (transformLength + 5) doubles fit.
std::int64_t SizeTransformLength(std::int64_t n, std::int64_t limit) {
  std::int64_t length = 8 * n;
  while (length > 0 && limit < (length + 5) * 8) length /= 2;
  return length;
}

// The runs of numbers up to this many words (64K decimals) keep a copy of
// each work file in memory and read their blocks back from it (at most 40 KB
// a file); the larger ones read them from the files.
constexpr std::int32_t kCopiedNumberWords = 8192;

}  // namespace

Calculator::Calculator(Platform& platform, ProgressLog& log, std::string directory)
    : platform_(platform), store_(platform, log, std::move(directory)), engine_(store_) {}

void Calculator::AppendLine(const char* format, ...) {
  char lineBuffer[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(lineBuffer, sizeof lineBuffer, format, args);
  va_end(args);
  store_.Log().Append(lineBuffer);
  platform_.Repaint();
}

void Calculator::AppendStageLine(std::uint32_t startTick, const std::string& stage) {
  // Each stage ends with its numbers in the work files.
  store_.WriteBackCopies();
  const std::uint32_t elapsed = platform_.TickCount() - startTick;
  report_.stages.push_back({stage, elapsed});
  AppendLine("%s %s finished\n", FormatElapsed(elapsed).c_str(), stage.c_str());
}

void Calculator::Calculate(std::int32_t size, std::uint32_t startTick) {
  WorkStore& st = store_;
  st.ReleaseRun();  // nothing of an earlier run is taken over
  report_ = RunReport{};
  const InjectedFault fault = std::exchange(fault_, InjectedFault::None);
  st.SetRoundingFault(fault == InjectedFault::Rounding);
  switch (st.LockDirectory()) {
    case RunDirectoryLock::Result::Locked:
      break;
    case RunDirectoryLock::Result::Busy:
      FailRun(st, "Another calculation is running in " + st.Directory() + ".");
    case RunDirectoryLock::Result::Failed:
      FailRun(st, DescribeFileError("Cannot use the directory", st.Directory(), errno));
  }

  // Lengths and blocks.
  const std::int32_t n = IntegerPower(2, size - 3);
  st.SetBlockWords(n / 4 > WorkStore::kMaxBlockWords ? WorkStore::kMaxBlockWords : n / 4);
  st.SetKeepCopies(n <= kCopiedNumberWords);

  // Memory and the transform buffer; byte counts are 64-bit throughout.
  const MemoryStatus memory = platform_.QueryMemoryStatus();
  report_.memory = memory;
  AppendLine("Real memory           =%9" PRIu64 "\n", memory.totalPhysical);
  std::int64_t limit = static_cast<std::int64_t>(memory.totalPhysical) - kMemoryReserve;
  if (limit < static_cast<std::int64_t>(memory.availablePhysical)) {
    limit = static_cast<std::int64_t>(memory.availablePhysical);
  }
  const std::int64_t length = SizeTransformLength(n, limit);
  const std::int64_t smallest = MinimumTransformLength(st.BlockWords());
  if (length < smallest) {
    // The limit is at least the free memory, so this much free memory is enough.
    FailRun(st, "Not enough memory: a run of this size needs at least " + std::to_string((smallest + 5) * 8) +
                    " bytes of free memory for its transform buffer.");
  }
  if (!engine_.AllocateBuffer(static_cast<std::int32_t>(length))) {
    st.ReleaseRun();
    platform_.ShowMessage("", "\u30e1\u30e2\u30ea\u304c\u78ba\u4fdd\u3067\u304d\u307e\u305b\u3093\u3067\u3057\u305f");
    throw RunAborted{};
  }
  report_.allocatedBytes = (length + 5) * 8;
  AppendLine("Available real memory =%9" PRIu64 "\nAllocated memory      =%9" PRId64 "\n", memory.availablePhysical,
             (length + 5) * 8);

  // Work files.
  WorkFile& a = st.CreateWorkFile("ia.dat");
  WorkFile& b = st.CreateWorkFile("ib.dat");
  WorkFile& t = st.CreateWorkFile("it.dat");
  WorkFile& v = st.CreateWorkFile("iv.dat");
  WorkFile& w = st.CreateWorkFile("iw.dat");
  WorkFile& x = st.CreateWorkFile("ix.dat");
  WorkFile& y = st.CreateWorkFile("iy.dat");
  engine_.SetScratchFiles(x, y);

  // Initial values: a = 1, b = 1/sqrt(2), t = 1/4, w = a b.
  ClearNumber(st, a, n);
  ClearNumber(st, b, n);
  ClearNumber(st, t, n);
  ClearNumber(st, v, n);
  ClearNumber(st, w, n);
  ReadBlock(st, a, 1, st.BlockA());
  st.BlockA()[0] = static_cast<std::int32_t>(TruncateReal(kRadixReal * 1.0));
  WriteBlock(st, a, 1, st.BlockA());
  ReadBlock(st, t, 1, st.BlockB());
  st.BlockB()[0] = static_cast<std::int32_t>(TruncateReal(kRadixReal * 0.25));
  WriteBlock(st, t, 1, st.BlockB());
  InverseSqrtOfTwo(engine_, b, v, n, size);
  CopyNumber(st, b, w, n);
  if (fault == InjectedFault::Word) {
    // A test's injected fault: the 17th word of b, 1/sqrt(2), off by one in
    // its last decimal. The mean goes on from wrong values to wrong digits.
    ReadBlock(st, b, 1, st.BlockA());
    st.BlockA()[16] = (st.BlockA()[16] + 1) % 10000;
    WriteBlock(st, b, 1, st.BlockA());
  }
  AppendStageLine(startTick, "The Initial value");

  // The arithmetic-geometric mean.
  std::int32_t agreedWords = 0;  // leading words on which a and b agree
  for (std::int32_t k = 1;; ++k) {
    report_.loops = k;
    AddNumbers(st, a, b, a, n);                               // a = a' + b'
    HalveNumber(st, a, n);                                    // a = (a' + b') / 2
    SubtractNumbers(st, a, b, b, n);                          // b = c = (a' - b') / 2
    Multiply(engine_, b, b, b, n, ProductMode::Square);       // b = c^2
    if (k >= 2) {
      Multiply(engine_, a, a, w, n, ProductMode::Square);     // w = a^2
      SubtractNumbers(st, w, b, w, n);                        // w = a^2 - c^2 = a' b'
    }
    MultiplyByPowerOfTwo(st, b, k - 1, n);                    // b = 2^(k-1) c^2
    SubtractNumbers(st, t, b, t, n);                          // t = t - 2^(k-1) c^2
    SquareRoot(engine_, w, b, v, n, size, k, agreedWords);
    agreedWords = CountAgreeingWords(st, a, b, n, agreedWords);
    AppendStageLine(startTick, "Loop " + std::to_string(k));
    if (agreedWords >= n / 2 + 1) break;
    if (k + 1 > size) FailRun(st, "not convergent in main.");
  }

  // pi = (a + b)^2 / (4 t).
  AddNumbers(st, a, b, a, n);
  HalveNumber(st, a, n);
  Multiply(engine_, a, a, a, n, ProductMode::Square);
  Reciprocal(engine_, t, b, v, n, size);
  Multiply(engine_, a, b, a, n, ProductMode::Product);
  st.WriteBackCopies();

  engine_.ReleaseBuffer();
  for (WorkFile* f : {&y, &x, &w, &v, &t, &b}) f->Close();
  for (WorkFile* f : {&b, &t, &v, &w, &x, &y}) f->Delete();
  WriteDigits(st, a, n);
  a.Release();
  // The directory stays locked: the caller checks pi_data.txt and saves the
  // record before another run may start there, then unlocks it.
}

int Calculator::RunCalculation(std::int32_t size, std::uint32_t startTick) {
  try {
    Calculate(size, startTick);
    return 0;
  } catch (const RunAborted&) {
    store_.ReleaseRun();
    return 1;
  }
}

}  // namespace quillion
