#include "calc/driver.h"

#include <cerrno>
#include <cinttypes>
#include <new>
#include <string>
#include <utility>

#include "calc/digits.h"
#include "calc/elapsed.h"
#include "calc/newton.h"
#include "mp/number.h"
#include "mp/numeric.h"
#include "mul/multiply.h"
#include "platform/format_line.h"

namespace quillion {
namespace {

// Bytes of physical memory left to the rest of the machine.
constexpr std::int64_t kMemoryReserve = 5000000;

// Sets the first word of x, which holds its integer part and first decimals.
void SetFirstWord(WorkStore& st, WorkFile& x, double value) {
  ReadBlock(st, x, 1, st.BlockA());
  st.BlockA()[0] = static_cast<std::int32_t>(TruncateReal(kRadixReal * value));
  WriteBlock(st, x, 1, st.BlockA());
}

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

std::int32_t BlockWordsOf(std::int32_t size) {
  const std::int32_t n = IntegerPower(2, size - 3);
  return n / 4 > WorkStore::kMaxBlockWords ? WorkStore::kMaxBlockWords : n / 4;
}

std::int64_t MinimumRunMemory(std::int32_t size) { return (MinimumTransformLength(BlockWordsOf(size)) + 5) * 8; }

Calculator::Calculator(Platform& platform, std::string directory)
    : platform_(platform), store_(std::move(directory)), engine_(store_) {}

void Calculator::AppendStageLine(const std::string& stage) {
  // Each stage ends with its numbers in the work files.
  store_.WriteBackCopies();
  const std::uint32_t elapsed = platform_.TickCount() - startTick_;
  report_.stages.push_back({stage, elapsed});
  observer_->LogLine(FormatLine("%s %s finished\n", FormatElapsed(elapsed).c_str(), stage.c_str()));
}

void Calculator::LockDirectory() {
  switch (store_.LockDirectory()) {
    case RunDirectoryLock::Result::Locked:
      return;
    case RunDirectoryLock::Result::Busy:
      FailRun(store_, RunFailure::DirectoryBusy(store_.Directory()));
    case RunDirectoryLock::Result::Failed:
      FailRun(store_, RunFailure::Disk("Cannot use the directory", store_.Directory(), errno));
  }
}

void Calculator::AllocateBuffer(std::int32_t n) {
  // Memory and the transform buffer; byte counts are 64-bit throughout.
  const MemoryStatus memory = platform_.QueryMemoryStatus();
  report_.memory = memory;
  observer_->LogLine(FormatLine("Real memory           =%9" PRIu64 "\n", memory.totalPhysical));
  std::int64_t limit = static_cast<std::int64_t>(memory.totalPhysical) - kMemoryReserve;
  if (limit < static_cast<std::int64_t>(memory.availablePhysical)) {
    limit = static_cast<std::int64_t>(memory.availablePhysical);
  }
  const std::int64_t length = SizeTransformLength(n, limit);
  const std::int64_t smallest = MinimumTransformLength(store_.BlockWords());
  if (length < smallest) {
    // The limit is at least the free memory, so this much free memory is enough.
    const std::int64_t bytes = (smallest + 5) * 8;
    FailRun(store_, RunFailure::NotEnoughMemory("Not enough memory: a run of this size needs at least " +
                                                    std::to_string(bytes) +
                                                    " bytes of free memory for its transform buffer.",
                                                bytes));
  }
  if (!engine_.AllocateBuffer(static_cast<std::int32_t>(length))) {
    FailRun(store_, RunFailure::BufferNotAllocated((length + 5) * 8));
  }
  report_.allocatedBytes = (length + 5) * 8;
  observer_->LogLine(FormatLine("Available real memory =%9" PRIu64 "\nAllocated memory      =%9" PRId64 "\n",
                                memory.availablePhysical, (length + 5) * 8));
}

Calculator::Numbers Calculator::CreateWorkFiles() {
  WorkStore& st = store_;
  Numbers f{&st.CreateWorkFile("ia.dat"), &st.CreateWorkFile("ib.dat"), &st.CreateWorkFile("it.dat"),
            &st.CreateWorkFile("iv.dat"), &st.CreateWorkFile("iw.dat"), &st.CreateWorkFile("ix.dat"),
            &st.CreateWorkFile("iy.dat"), &st.CreateWorkFile("is.dat"), &st.CreateWorkFile("ir.dat")};
  engine_.SetScratchFiles(*f.x, *f.y);
  return f;
}

std::int32_t Calculator::StepBound(InjectedFault iteration, std::int32_t size) const {
  // One loop of the mean; one step of a Newton iteration, which then has
  // doubled its working length once and cannot agree on half the words.
  if (runFault_ != iteration) return size;
  return iteration == InjectedFault::MainLoops ? 1 : 4;
}

void Calculator::SetInitialValues(const Numbers& f, std::int32_t n, std::int32_t size) {
  // a = 1, b = 1/sqrt(2), t = 1/4, w = a b, s = (a^2 + b^2) / 2 = 3/4.
  WorkStore& st = store_;
  for (WorkFile* number : {f.a, f.b, f.t, f.v, f.w, f.s, f.r}) ClearNumber(st, *number, n);
  SetFirstWord(st, *f.a, 1.0);
  SetFirstWord(st, *f.t, 0.25);
  SetFirstWord(st, *f.s, 0.75);
  InverseSqrtOfTwo(engine_, *f.b, *f.v, n, StepBound(InjectedFault::InverseSqrtOfTwoSteps, size));
  CopyNumber(st, *f.b, *f.w, n);
  if (runFault_ == InjectedFault::Word) {
    // A test's injected fault: the 17th word of t, 1/4, off by one in its
    // last decimal. The mean converges as ever; pi comes out with wrong digits
    // from about the 130th on. (A wrong word in a or b would break the tie
    // between a^2 and the s carried for it, and the means would no longer
    // converge: "not convergent in main.")
    ReadBlock(st, *f.t, 1, st.BlockA());
    st.BlockA()[16] += 1;
    WriteBlock(st, *f.t, 1, st.BlockA());
  }
  AppendStageLine("The Initial value");
}

void Calculator::RunMean(const Numbers& f, std::int32_t n, std::int32_t size) {
  // One square a loop: a^2 is not squared but carried in s, as
  // a^2 + c^2 = (a'^2 + b'^2) / 2 and b'^2 is the w whose root b' is.
  WorkStore& st = store_;
  WorkFile &a = *f.a, &b = *f.b, &t = *f.t, &v = *f.v, &w = *f.w, &s = *f.s;
  std::int32_t agreedWords = 0;  // leading words on which a and b agree
  for (std::int32_t k = 1;; ++k) {
    report_.loops = k;
    AddNumbers(st, a, b, a, n);                               // a = a' + b'
    HalveNumber(st, a, n);                                    // a = (a' + b') / 2
    SubtractNumbers(st, a, b, b, n);                          // b = c = (a' - b') / 2
    Multiply({engine_, b, b, b, n}, ProductMode::Square);     // b = c^2
    if (k >= 2) {
      AddNumbers(st, s, w, s, n);                             // s = a'^2 + b'^2
      HalveNumber(st, s, n);                                  // s = a^2 + c^2
    }
    SubtractNumbers(st, s, b, s, n);                          // s = a^2
    if (k >= 2) SubtractNumbers(st, s, b, w, n);              // w = a^2 - c^2 = a' b'
    MultiplyByPowerOfTwo(st, b, k - 1, n);                    // b = 2^(k-1) c^2
    SubtractNumbers(st, t, b, t, n);                          // t = t - 2^(k-1) c^2
    SquareRoot({engine_, w, v, b, n}, *f.r, StepBound(InjectedFault::SquareRootSteps, size), k, agreedWords);
    agreedWords = CountAgreeingWords(st, a, b, n, agreedWords);
    AppendStageLine("Loop " + std::to_string(k));
    if (agreedWords >= n / 2 + 1) return;
    if (k + 1 > StepBound(InjectedFault::MainLoops, size)) {
      FailRun(st, RunFailure::NotConvergent(ConvergenceCheck::Main));
    }
  }
}

void Calculator::FormPi(const Numbers& f, std::int32_t n, std::int32_t size) {
  // pi = (a + b)^2 / (4 t).
  WorkStore& st = store_;
  AddNumbers(st, *f.a, *f.b, *f.a, n);
  HalveNumber(st, *f.a, n);
  Multiply({engine_, *f.a, *f.a, *f.a, n}, ProductMode::Square);
  Reciprocal({engine_, *f.t, *f.v, *f.b, n}, StepBound(InjectedFault::ReciprocalSteps, size));
  Multiply({engine_, *f.a, *f.b, *f.a, n}, ProductMode::Product);
  st.WriteBackCopies();
}

void Calculator::WriteOut(const Numbers& f, std::int32_t n) {
  engine_.ReleaseBuffer();
  for (WorkFile* file : {f.r, f.s, f.y, f.x, f.w, f.v, f.t, f.b}) file->Close();
  for (WorkFile* file : {f.b, f.t, f.v, f.w, f.x, f.y, f.s, f.r}) file->Delete();
  WriteDigits(store_, *f.a, n);
  f.a->Release();
  // The directory stays locked: the caller checks pi_data.txt and saves the
  // record before another run may start there, then unlocks it.
}

void Calculator::Calculate(const RunRequest& request) {
  store_.ReleaseRun();  // nothing of an earlier run is taken over
  report_ = RunReport{};
  observer_ = &request.observer;
  startTick_ = request.startTick;
  store_.SetStopCheck(&request.stop);
  runFault_ = std::exchange(fault_, InjectedFault::None);
  engine_.ArmRoundingFault(runFault_ == InjectedFault::Rounding);
  LockDirectory();

  const std::int32_t n = IntegerPower(2, request.size - 3);
  store_.SetBlockWords(BlockWordsOf(request.size));
  store_.SetKeepCopies(n <= kCopiedNumberWords);
  AllocateBuffer(n);
  const Numbers f = CreateWorkFiles();
  SetInitialValues(f, n, request.size);
  RunMean(f, n, request.size);
  FormPi(f, n, request.size);
  WriteOut(f, n);
}

RunOutcome Calculator::RunCalculation(const RunRequest& request) {
  RunOutcome outcome = RunOutcome::Finished();
  try {
    Calculate(request);
  } catch (RunAborted& aborted) {
    outcome = aborted.failure ? RunOutcome::Failed(std::move(*aborted.failure)) : RunOutcome::Stopped();
  } catch (const std::bad_alloc&) {
    // Memory that could not be had anywhere in the run (a block's copy, a
    // line of the log) ends it as the buffer's does, in order.
    outcome = RunOutcome::Failed(RunFailure::AllocationFailed(0));
  }
  engine_.ArmRoundingFault(false);
  runFault_ = InjectedFault::None;
  store_.SetStopCheck(nullptr);
  observer_ = nullptr;
  if (!outcome.IsFinished()) store_.ReleaseRun();
  return outcome;
}

}  // namespace quillion
