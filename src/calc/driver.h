// One whole calculation of pi, and what a program keeps from run to run: the
// work-file store (block buffers, the directory and its lock) and the product
// engine (the transform buffer).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mul/product_engine.h"
#include "platform/platform.h"
#include "store/progress_log.h"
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
  Word,      // after the initial values, one word of ib.dat is changed: wrong digits
  Rounding,  // the first rounding of product coefficients finds one half-way: "NOT EXACT IN ROUND"
};

class Calculator {
 public:
  // directory is where the work files and pi_data.txt go.
  Calculator(Platform& platform, ProgressLog& log, std::string directory = ".");

  // Computes 2^size decimals of pi (size 14 ... 25) into pi_data.txt in the
  // directory. The caller has put the first line into the log and set
  // platform.stopFlag to 0 and noted the start tick in startTick.
  // Returns 0 when the digits were written, 1 when the run was stopped or
  // failed (every work file is then removed and the buffer released). After
  // a result of 0 the directory is still locked against other runs, so that
  // the caller can check the digits and save the record undisturbed; it
  // releases it with UnlockDirectory (the next run also does).
  [[nodiscard]] int RunCalculation(std::int32_t size, std::uint32_t startTick);

  void UnlockDirectory() { store_.UnlockDirectory(); }
  // For tests: the next run carries this fault; the one after runs clean.
  void InjectFault(InjectedFault fault) { fault_ = fault; }
  const RunReport& Report() const { return report_; }
  const std::string& Directory() const { return store_.Directory(); }
  // Whether the transform buffer is held (only while a run goes).
  bool HoldsBuffer() const { return engine_.BufferAllocated(); }

 private:
  void Calculate(std::int32_t size, std::uint32_t startTick);
  void AppendLine(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void AppendStageLine(std::uint32_t startTick, const std::string& stage);

  Platform& platform_;
  WorkStore store_;
  ProductEngine engine_;
  RunReport report_;
  InjectedFault fault_ = InjectedFault::None;
};

}  // namespace quillion
