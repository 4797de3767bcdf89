// The stop request of a run, and its hold. The run looks at it between any
// two block transfers; whoever shows the run (the console's signal handling,
// the window's commands on another thread) asks for a stop or holds the run
// while a question is up. Nothing else passes between them.
#pragma once

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <mutex>

namespace quillion {

// What the store asks between block transfers.
class StopCheck {
 public:
  // True when the run must end now. May wait while the run is held.
  virtual bool StopNow() = 0;

 protected:
  ~StopCheck() = default;
};

class RunControl final : public StopCheck {
 public:
  RunControl() = default;
  RunControl(const RunControl&) = delete;
  RunControl& operator=(const RunControl&) = delete;

  // Asks the run to end at its next block transfer; wakes a held run. From
  // any thread.
  void RequestStop();
  bool StopRequested() const { return (state_.load(std::memory_order_acquire) & kStop) != 0; }

  // A run that reaches a block transfer while it is held waits there until
  // every Hold has its Resume, or a stop is asked for. Holds nest.
  void Hold();
  void Resume();

  // Clears a stop asked for before: the next run starts afresh. A stop
  // signal that arrived stays seen (see WatchSignalFlag).
  void Reset();

  // Makes the run also stop once *flag is non-zero: a flag that a signal
  // handler sets, since the handler may do nothing else. The flag must
  // outlive the control.
  void WatchSignalFlag(const volatile std::sig_atomic_t* flag) { signalFlag_ = flag; }
  // Makes the run also stop once *flag is true: an end shared by several
  // runs at once, which a reset of one of them must not clear. The flag must
  // outlive the control.
  void WatchSharedStop(const std::atomic<bool>* flag) { sharedStop_ = flag; }

  bool StopNow() override;

 private:
  static constexpr std::uint32_t kStop = 1;
  static constexpr std::uint32_t kHoldUnit = 2;  // holds are counted above the stop bit

  std::atomic<std::uint32_t> state_{0};
  const volatile std::sig_atomic_t* signalFlag_ = nullptr;
  const std::atomic<bool>* sharedStop_ = nullptr;
  std::mutex mutex_;
  std::condition_variable changed_;
};

}  // namespace quillion
