// What the command flow asks of the window, answered for the console: the
// size comes from the command line, questions are answered Yes, the about
// box and the help page are not shown, the log is printed as it grows, and
// boxes are printed (failures on standard error as "ERROR: <text>") without
// waiting for an answer. Output that can no longer be written stops the run
// as a stop signal does (the runs watch OutputLostFlag).
#pragma once

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "app/progress_log.h"
#include "app/shell.h"
#include "store/run_control.h"

namespace quillion {

// Routes every stop signal (Ctrl-C, a closed terminal, a log-out, a closed
// pipe, ...: see StopSignals) to one flag that the runs watch.
void InstallConsoleStopSignals();
// The flag: non-zero once a stop signal has arrived.
const volatile std::sig_atomic_t* ConsoleStopSignalFlag();
bool ConsoleStopSignalPending();

// The first error met in writing to standard output, or 0. A reader that
// went away (EPIPE) is one too. NoteOutputError keeps the first.
int OutputError();
void NoteOutputError(int error);

// Flushes standard output and ends with status, or with 1 when the output
// could not be written: "write error: <reason>" on standard error, except
// for a reader that went away, whom nothing is said to.
int FinishOutput(int status);

class ConsoleView final : public ShellView {
 public:
  ConsoleView(const ProgressLog& log, std::int32_t size, std::FILE* out = stdout, std::FILE* err = stderr)
      : log_(log), size_(size), out_(out), err_(err) {}


  std::int32_t RunSizeDialog() override { return size_; }
  bool AskYesNo(std::string_view, std::string_view) override { return true; }
  void ShowAbout() override {}
  void ShowHelp() override {}
  void SetStopCommand(bool) override {}
  void ShowMessage(std::string_view caption, std::string_view text) override;
  // The failure's line; after a refused allocation, in English, what was
  // needed and the way out.
  void ShowFailure(const RunFailure& failure) override;
  // Prints what the log holds that was not printed yet.
  void RedrawLog() override;

  // Whether writing the log or a message to the output has failed. The flag
  // stays set, so that runs watching it stop, every one after it too.
  bool OutputLost() const { return outputLost_.load(); }
  const std::atomic<bool>& OutputLostFlag() const { return outputLost_; }
  // Whether the log and the boxes that are not failures are printed (off for
  // machine-readable output and for the stress run's loops).
  void SetEcho(bool echo) { echo_ = echo; }
  // Whether failures are printed (the stress run names them in its own lines).
  void SetPrintFailures(bool print) { printFailures_ = print; }

 private:
  // Writes text to the output and flushes it; a failure marks the output
  // lost and stops the run.
  void Print(std::string_view text);

  const ProgressLog& log_;
  std::int32_t size_;
  std::FILE* out_;
  std::FILE* err_;
  bool echo_ = true;
  bool printFailures_ = true;
  std::atomic<bool> outputLost_{false};
  std::uint32_t printedGeneration_ = 0;
  std::size_t printedLength_ = 0;
};

}  // namespace quillion
