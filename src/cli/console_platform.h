// The console face of the platform layer: the "window messages" are the stop
// signals (Ctrl-C, a closed terminal, a log-out, a closed pipe, ...: see
// StopSignals), the log is printed as it grows, message boxes are printed and
// never wait for an answer. Output that can no longer be written (a reader
// that went away) stops the run as a stop signal does, without a word.
#pragma once

#include <cstdio>
#include <cstdint>
#include <optional>

#include "platform/platform.h"
#include "store/progress_log.h"

namespace quillion {

class ConsolePlatform : public Platform {
 public:
  ConsolePlatform(const ProgressLog& log, std::FILE* out, std::FILE* err)
      : log_(log), out_(out), err_(err) {}

  // Routes every stop signal to a pending stop request.
  static void InstallStopSignals();
  // True when a stop signal has arrived and not yet been dispatched.
  static bool StopSignalPending();

  // Whether writing the log or a message to the output has failed; from
  // then on every dispatch asks for a stop.
  bool OutputLost() const { return outputLost_; }

  bool DispatchWaitingMessage() override;
  void ShowMessage(std::string_view caption, std::string_view text) override;
  void Repaint() override;
  MemoryStatus QueryMemoryStatus() override;
  std::uint32_t TickCount() override { return SystemTickCount(); }

  // Makes the run believe the machine has this many bytes, total and free.
  void OverrideMemory(std::uint64_t bytes) { memoryOverride_ = bytes; }

  // Whether the log is echoed as it grows (off for machine-readable output).
  void SetEcho(bool echo) { echo_ = echo; }

 private:
  // Writes text to the output and flushes it; a failure marks the output lost.
  void Print(std::string_view text);

  const ProgressLog& log_;
  std::FILE* out_;
  std::FILE* err_;
  std::optional<std::uint64_t> memoryOverride_;
  bool echo_ = true;
  bool outputLost_ = false;
  std::uint32_t printedGeneration_ = 0;
  std::size_t printedLength_ = 0;
};

}  // namespace quillion
