// What the calculation reads of the machine: the memory status and the
// millisecond clock. Runs see them through this interface, so that a test can
// set the memory and the clock and the console program can size a run for
// the memory its user gives (--memory).
#pragma once

#include <cstdint>
#include <optional>

namespace quillion {

struct MemoryStatus {
  std::uint64_t totalPhysical = 0;      // bytes of physical memory
  std::uint64_t availablePhysical = 0;  // bytes free for a new allocation now
};

class Platform {
 public:
  virtual ~Platform() = default;

  virtual MemoryStatus QueryMemoryStatus() = 0;

  // Milliseconds from an arbitrary origin; wraps like a 32-bit tick count.
  virtual std::uint32_t TickCount() = 0;
};

// Readings of the real machine, shared by every face.
MemoryStatus QuerySystemMemory();
std::uint32_t SystemTickCount();

// The real machine's readings; the memory may be set instead (--memory).
class SystemPlatform final : public Platform {
 public:
  // Makes the runs believe the machine has this many bytes, total and free.
  void OverrideMemory(std::uint64_t bytes) { override_ = bytes; }
  MemoryStatus QueryMemoryStatus() override {
    return override_ ? MemoryStatus{*override_, *override_} : QuerySystemMemory();
  }
  std::uint32_t TickCount() override { return SystemTickCount(); }

 private:
  std::optional<std::uint64_t> override_;
};

}  // namespace quillion
