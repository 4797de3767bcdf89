#include "store/run_control.h"

#include "platform/contract.h"

namespace quillion {

void RunControl::RequestStop() {
  {
    // Under the mutex, so that a run about to wait cannot miss the wake-up.
    std::lock_guard lock(mutex_);
    state_.fetch_or(kStop, std::memory_order_acq_rel);
  }
  changed_.notify_all();
}

void RunControl::Hold() {
  std::lock_guard lock(mutex_);
  state_.fetch_add(kHoldUnit, std::memory_order_acq_rel);
}

void RunControl::Resume() {
  {
    std::lock_guard lock(mutex_);
    QUILLION_ASSERT(state_.load() >= kHoldUnit);
    state_.fetch_sub(kHoldUnit, std::memory_order_acq_rel);
  }
  changed_.notify_all();
}

void RunControl::Reset() {
  std::lock_guard lock(mutex_);
  state_.fetch_and(~kStop, std::memory_order_acq_rel);
}

bool RunControl::StopNow() {
  // Between two block transfers: one load when nothing is asked.
  if (signalFlag_ != nullptr && *signalFlag_ != 0) return true;
  if (sharedStop_ != nullptr && sharedStop_->load(std::memory_order_relaxed)) return true;
  std::uint32_t state = state_.load(std::memory_order_acquire);
  if (state == 0) return false;
  if ((state & kStop) != 0) return true;
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] {
    state = state_.load(std::memory_order_acquire);
    return (state & kStop) != 0 || state < kHoldUnit;
  });
  return (state & kStop) != 0;
}

}  // namespace quillion
