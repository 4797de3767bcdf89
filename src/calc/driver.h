// One whole calculation of pi, and what a program keeps from run to run: the
// work-file store (block buffers, the directory and its lock) and the product
// engine (the transform buffer).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "calc/run_observer.h"
#include "mul/product_engine.h"
#include "platform/platform.h"
#include "store/run_control.h"
#include "store/run_end.h"
#include "store/work_store.h"

namespace quillion {

// What a run measured, for reports: the memory figures and the elapsed time
// at the end of each stage, as the progress lines show them.
struct RunReport {
  struct Stage {
    std::string name;        // "The Initial value", "Loop 1", ...
    std::uint32_t elapsed;   // milliseconds since the start of the run
  };
  MemoryStatus memory;
  std::int64_t allocatedBytes = 0;
  std::int32_t loops = 0;  // loops of the arithmetic-geometric mean begun
  std::vector<Stage> stages;
};

// A fault a test injects into a run to see it caught (QUILLION_TEST_FAULT of
// the console program). Never used by a normal run.
enum class InjectedFault {
  None,
  Word,      // after the initial values, one word of it.dat is changed: wrong digits
  Rounding,  // the first rounding of product coefficients finds one half-way: "NOT EXACT IN ROUND"
  // The iteration named is given too few steps and fails its own check of
  // convergence: "not convergent in main.", "NOT CONVERGENT IN INV",
  // "NOT CONVERGENT IN SQR05", "NOT CONVERGENT IN SQR".
  MainLoops,
  ReciprocalSteps,
  InverseSqrtOfTwoSteps,
  SquareRootSteps,
};

// One run asked for: 2^size decimals (size 14 ... 25), timed from startTick
// (the platform's tick count when the run was started), its log lines told
// to observer, its stop asked of stop between block transfers.
struct RunRequest {
  std::int32_t size;
  std::uint32_t startTick;
  RunObserver& observer;
  StopCheck& stop;
};

// Words per work-file block of a run of 2^size decimals.
std::int32_t BlockWordsOf(std::int32_t size);

// The least memory a run of 2^size decimals can be sized for: a transform
// buffer that the out-of-core products can still cut into segments on block
// boundaries. With less, the run is refused before it starts.
std::int64_t MinimumRunMemory(std::int32_t size);

class Calculator {
 public:
  // directory is where the work files and pi_data.txt go.
  explicit Calculator(Platform& platform, std::string directory = ".");

  // Computes the decimals of pi into pi_data.txt in the directory. Finished
  // when the digits were written; stopped or failed otherwise, with every
  // work file removed and the buffer released. After a finished run the
  // directory is still locked against other runs, so that the caller can
  // check the digits and save the record undisturbed; it releases it with
  // UnlockDirectory (the next run also does).
  [[nodiscard]] RunOutcome RunCalculation(const RunRequest& request);

  void UnlockDirectory() { store_.UnlockDirectory(); }
  // For tests: the next run carries this fault; the one after runs clean.
  void InjectFault(InjectedFault fault) { fault_ = fault; }
  const RunReport& Report() const { return report_; }
  const std::string& Directory() const { return store_.Directory(); }
  // Whether the transform buffer is held (only while a run goes).
  bool HoldsBuffer() const { return engine_.BufferAllocated(); }

 private:
  // The work files of a run, in the order of their creation.
  struct Numbers {
    WorkFile *a, *b, *t, *v, *w, *x, *y;
    WorkFile* s;  // a^2 carried from loop to loop
    WorkFile* r;  // the square root's own scratch number
  };

  // The steps of a run, in order.
  void Calculate(const RunRequest& request);
  void LockDirectory();
  void AllocateBuffer(std::int32_t n);
  Numbers CreateWorkFiles();
  void SetInitialValues(const Numbers& f, std::int32_t n, std::int32_t size);
  void RunMean(const Numbers& f, std::int32_t n, std::int32_t size);
  void FormPi(const Numbers& f, std::int32_t n, std::int32_t size);
  // The bound on the steps of an iteration of a run of this size: size, or
  // the fewest a test's fault leaves it.
  std::int32_t StepBound(InjectedFault iteration, std::int32_t size) const;
  void WriteOut(const Numbers& f, std::int32_t n);

  void AppendStageLine(const std::string& stage);

  Platform& platform_;
  RunObserver* observer_ = nullptr;  // the current run's
  std::uint32_t startTick_ = 0;
  WorkStore store_;
  ProductEngine engine_;
  RunReport report_;
  InjectedFault fault_ = InjectedFault::None;  // for the next run
  InjectedFault runFault_ = InjectedFault::None;  // the current run's
};

}  // namespace quillion
