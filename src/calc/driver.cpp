#include "calc/driver.h"

#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "calc/elapsed.h"
#include "calc/newton.h"
#include "mp/number.h"
#include "mp/numeric.h"
#include "mul/multiply.h"
#include "calc/digits.h"

namespace quillion {
namespace {

// Bytes of physical memory left to the rest of the machine.
constexpr std::int64_t kMemoryReserve = 5000000;

void AppendLine(AppState& st, const char* format, ...) {
  char lineBuffer[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(lineBuffer, sizeof lineBuffer, format, args);
  va_end(args);
  st.log.Append(lineBuffer);
  st.platform.Repaint();
}

void AppendStageLine(AppState& st, std::uint32_t startTick, const std::string& stage) {
  const std::uint32_t elapsed = st.platform.TickCount() - startTick;
  st.report.stages.push_back({stage, elapsed});
  AppendLine(st, "%s %s finished\n", FormatElapsed(elapsed).c_str(), stage.c_str());
}

// The buffer doubles that fit under the memory limit: 8n halved until
// (transformLength + 5) doubles fit.
std::int64_t SizeTransformLength(std::int64_t n, std::int64_t limit) {
  std::int64_t length = 8 * n;
  while (length > 0 && limit < (length + 5) * 8) length /= 2;
  return length;
}

void Calculate(AppState& st, std::int32_t size, std::uint32_t startTick) {
  st.ReleaseRun();  // nothing of an earlier run is taken over
  st.report = RunReport{};
  switch (st.directoryLock.Lock(st.workDirectory)) {
    case RunDirectoryLock::Result::Locked:
      break;
    case RunDirectoryLock::Result::Busy:
      FailRun(st, "Another calculation is running in " + st.workDirectory + ".");
    case RunDirectoryLock::Result::Failed:
      FailRun(st, DescribeFileError("Cannot use the directory", st.workDirectory, errno));
  }

  // Lengths and blocks.
  const std::int32_t n = IntegerPower(2, size - 3);
  st.SetLengths(n, n / 4 > AppState::kMaxBlockWords ? AppState::kMaxBlockWords : n / 4);

  // Memory and the transform buffer; byte counts are 64-bit throughout.
  const MemoryStatus memory = st.platform.QueryMemoryStatus();
  st.report.memory = memory;
  AppendLine(st, "Real memory           =%9" PRIu64 "\n", memory.totalPhysical);
  std::int64_t limit = static_cast<std::int64_t>(memory.totalPhysical) - kMemoryReserve;
  if (limit < static_cast<std::int64_t>(memory.availablePhysical)) {
    limit = static_cast<std::int64_t>(memory.availablePhysical);
  }
  const std::int64_t length = SizeTransformLength(n, limit);
  const std::int64_t smallest = MinimumTransformLength(st.blockWords);
  if (length < smallest) {
    // The limit is at least the free memory, so this much free memory is enough.
    FailRun(st, "Not enough memory: a run of this size needs at least " + std::to_string((smallest + 5) * 8) +
                    " bytes of free memory for its transform buffer.");
  }
  st.transformLength = static_cast<std::int32_t>(length);
  if (!st.transformBuffer.Allocate(static_cast<std::size_t>(length) + 5)) {
    st.ReleaseRun();
    st.platform.ShowMessage("", "\u30e1\u30e2\u30ea\u304c\u78ba\u4fdd\u3067\u304d\u307e\u305b\u3093\u3067\u3057\u305f");
    throw RunAborted{};
  }
  st.report.allocatedBytes = (length + 5) * 8;
  AppendLine(st, "Available real memory =%9" PRIu64 "\nAllocated memory      =%9" PRId64 "\n",
             memory.availablePhysical, (length + 5) * 8);

  // Work files.
  CreateWorkFile(st, st.fileA, "ia.dat");
  CreateWorkFile(st, st.fileB, "ib.dat");
  CreateWorkFile(st, st.fileT, "it.dat");
  CreateWorkFile(st, st.fileV, "iv.dat");
  CreateWorkFile(st, st.fileW, "iw.dat");
  CreateWorkFile(st, st.fileX, "ix.dat");
  CreateWorkFile(st, st.fileY, "iy.dat");

  // Initial values: a = 1, b = 1/sqrt(2), t = 1/4, w = a b.
  ClearNumber(st, st.fileA, n);
  ClearNumber(st, st.fileB, n);
  ClearNumber(st, st.fileT, n);
  ClearNumber(st, st.fileV, n);
  ClearNumber(st, st.fileW, n);
  ReadBlock(st, st.fileA, 1, st.blockBufferA.data());
  st.blockBufferA[0] = static_cast<std::int32_t>(TruncateReal(1.0e8 * 1.0));
  WriteBlock(st, st.fileA, 1, st.blockBufferA.data());
  ReadBlock(st, st.fileT, 1, st.blockBufferB.data());
  st.blockBufferB[0] = static_cast<std::int32_t>(TruncateReal(1.0e8 * 0.25));
  WriteBlock(st, st.fileT, 1, st.blockBufferB.data());
  InverseSqrtOfTwo(st, st.fileB, st.fileV, n, size);
  CopyNumber(st, st.fileB, st.fileW, n);
  AppendStageLine(st, startTick, "The Initial value");

  // The arithmetic-geometric mean.
  st.agreedWords = 0;
  for (st.loopIndex = 1;; ++st.loopIndex) {
    const std::int32_t k = st.loopIndex;
    AddNumbers(st, st.fileA, st.fileB, st.fileA, n);       // a = a' + b'
    HalveNumber(st, st.fileA, n);                          // a = (a' + b') / 2
    SubtractNumbers(st, st.fileA, st.fileB, st.fileB, n);  // b = c = (a' - b') / 2
    Multiply(st, st.fileB, st.fileB, st.fileB, n, Square);  // b = c^2
    if (k >= 2) {
      Multiply(st, st.fileA, st.fileA, st.fileW, n, Square);   // w = a^2
      SubtractNumbers(st, st.fileW, st.fileB, st.fileW, n);    // w = a^2 - c^2 = a' b'
    }
    MultiplyByPowerOfTwo(st, st.fileB, k - 1, n);          // b = 2^(k-1) c^2
    SubtractNumbers(st, st.fileT, st.fileB, st.fileT, n);  // t = t - 2^(k-1) c^2
    SquareRoot(st, st.fileW, st.fileB, st.fileV, n, size, st.loopIndex, st.agreedWords);
    st.agreedWords = CountAgreeingWords(st, st.fileA, st.fileB, n, st.agreedWords);
    AppendStageLine(st, startTick, "Loop " + std::to_string(k));
    if (st.agreedWords >= n / 2 + 1) break;
    if (k + 1 > size) FailRun(st, "not convergent in main.");
  }

  // pi = (a + b)^2 / (4 t).
  AddNumbers(st, st.fileA, st.fileB, st.fileA, n);
  HalveNumber(st, st.fileA, n);
  Multiply(st, st.fileA, st.fileA, st.fileA, n, Square);
  Reciprocal(st, st.fileT, st.fileB, st.fileV, n, size);
  Multiply(st, st.fileA, st.fileB, st.fileA, n, Product);

  st.transformBuffer.Release();
  for (WorkFile* f : {&st.fileY, &st.fileX, &st.fileW, &st.fileV, &st.fileT, &st.fileB}) f->Close();
  for (WorkFile* f : {&st.fileB, &st.fileT, &st.fileV, &st.fileW, &st.fileX, &st.fileY}) f->Delete();
  WriteDigits(st, st.fileA, n);
  st.fileA.Release();
  // The directory stays locked: the caller checks pi_data.txt and saves the
  // record before another run may start there, then unlocks it.
}

}  // namespace

int RunCalculation(AppState& st, std::int32_t size, std::uint32_t startTick) {
  try {
    Calculate(st, size, startTick);
    return 0;
  } catch (const RunAborted&) {
    st.ReleaseRun();
    return 1;
  }
}

}  // namespace quillion
