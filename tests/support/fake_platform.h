// A platform for tests: a settable memory status and clock; a run's stop
// check that counts the block transfers and can stop the run at one of them;
// an observer that keeps the run's log lines; and a record of the failures
// that runs ended with, as the boxes that show them would read.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "calc/run_observer.h"
#include "platform/platform.h"
#include "store/run_control.h"
#include "store/run_end.h"

namespace quillion::testing {

class FakePlatform : public Platform, public StopCheck, public RunObserver {
 public:
  struct Message {
    std::string caption;
    std::string text;
  };

  // Every block transfer asks once. When the count reaches stopAtTransfer (if
  // positive), a stop is asked for, as the Stop command does; once asked, it
  // stays asked until cleared.
  bool StopNow() override {
    ++transfers;
    if (stopAtTransfer > 0 && transfers == stopAtTransfer) stopRequested = true;
    return stopRequested;
  }
  void LogLine(std::string_view line) override {
    log.append(line);
    ++lines;
  }
  MemoryStatus QueryMemoryStatus() override { return memory; }
  std::uint32_t TickCount() override { return tick; }

  // Runs body; a failure that ends it is recorded in messages, as its box
  // would show it, and the run's exit goes on.
  template <typename Body>
  void Recording(Body&& body) {
    try {
      std::forward<Body>(body)();
    } catch (const RunAborted& aborted) {
      if (aborted.failure) messages.push_back({std::string(aborted.failure->Caption()), aborted.failure->Text()});
      throw;
    }
  }
  // The same for a whole run's outcome.
  RunOutcome Record(RunOutcome outcome) {
    if (outcome.failure) messages.push_back({std::string(outcome.failure->Caption()), outcome.failure->Text()});
    return outcome;
  }

  std::int64_t transfers = 0;
  std::int64_t stopAtTransfer = 0;
  bool stopRequested = false;
  int lines = 0;
  std::string log;
  MemoryStatus memory{std::uint64_t{1} << 34, std::uint64_t{1} << 34};
  std::uint32_t tick = 0;
  std::vector<Message> messages;
};

}  // namespace quillion::testing
