// The small layer that stands between the calculation and the machine:
// the window system's message pump and message boxes, the repaint of the log,
// the physical-memory status and the millisecond clock. The calculation sees
// only this interface; the console program and the Qt window each provide one.
#pragma once

#include <cstdint>
#include <string_view>

namespace quillion {

struct MemoryStatus {
  std::uint64_t totalPhysical = 0;      // bytes of physical memory
  std::uint64_t availablePhysical = 0;  // bytes free for a new allocation now
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Removes one waiting event and dispatches it. Returns false at once when
  // nothing is waiting; never blocks.
  virtual bool DispatchWaitingMessage() = 0;

  // A message box with an OK button. caption may be empty (no caption of its
  // own). A console face prints it and does not wait for an answer.
  virtual void ShowMessage(std::string_view caption, std::string_view text) = 0;

  // The progress log has changed: show it before the calculation goes on.
  virtual void Repaint() = 0;

  virtual MemoryStatus QueryMemoryStatus() = 0;

  // Milliseconds from an arbitrary origin; wraps like a 32-bit tick count.
  virtual std::uint32_t TickCount() = 0;

  // 1 when no run is going or a stop has been asked for, 0 while a run goes.
  // Event handlers set it; the message pump of the work-file store reads it.
  std::int32_t stopFlag = 1;
};

// Readings of the real machine, shared by every face.
MemoryStatus QuerySystemMemory();
std::uint32_t SystemTickCount();

}  // namespace quillion
