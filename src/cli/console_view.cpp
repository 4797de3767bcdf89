/*
 * Console output for calculation runs. Stop signals set a flag that a run's control watches. The
 * first write error on standard output is remembered, so that FinishOutput can report it and turn
 * a done exit status into a failure. ConsoleView prints the log as it grows and sends error
 * messages to the error stream. After a refused allocation, it adds advice on --memory with the
 * least memory the run size allows.
 */
#include "cli/console_view.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "app/size_table.h"
#include "app/stop_signals.h"
#include "calc/driver.h"

namespace quillion {
namespace {

// Written only by the signal handler.
volatile std::sig_atomic_t stopSignal = 0;

extern "C" void OnStopSignal(int) { stopSignal = 1; }

int outputError = 0;

}  // namespace

void InstallConsoleStopSignals() {
  // No SA_RESTART: a blocked read returns and the run goes on to its check.
  InstallStopSignalHandler(OnStopSignal, false);
}

const volatile std::sig_atomic_t* ConsoleStopSignalFlag() { return &stopSignal; }

bool ConsoleStopSignalPending() { return stopSignal != 0; }

int OutputError() { return outputError; }

void NoteOutputError(int error) {
  // Keeps only the first error, and records a zero errno as EIO so that the failure still counts.
  if (outputError == 0) outputError = error != 0 ? error : EIO;
}

int FinishOutput(int status) {
  if (std::fflush(stdout) != 0) NoteOutputError(errno);
  if (std::ferror(stdout)) NoteOutputError(EIO);
  if (outputError == 0) return status;
  // A broken pipe is not reported on stderr, but it still turns a done status into a failure.
  if (outputError != EPIPE) {
    std::fprintf(stderr, "write error: %s\n", std::strerror(outputError));
    std::fflush(stderr);
  }
  return status == kExitDone ? kExitFailed : status;
}

void ConsoleView::Print(std::string_view text) {
  if (outputLost_) return;
  // errno is cleared first, so that NoteOutputError sees only an error set by this write or flush.
  errno = 0;
  std::fwrite(text.data(), 1, text.size(), out_);
  if (std::fflush(out_) != 0 || std::ferror(out_)) {
    if (out_ == stdout) NoteOutputError(errno);
    outputLost_ = true;
  }
}

void ConsoleView::ShowMessage(std::string_view caption, std::string_view text) {
  if (caption == "ERROR" || caption.empty()) {
    if (!printFailures_) return;
    std::fprintf(err_, "ERROR: %.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(err_);
  } else if (echo_) {
    Print(std::string(text) + "\n");
  }
}

void ConsoleView::ShowFailure(const RunFailure& failure) {
  ShowMessage(failure.Caption(), failure.Text());
  // The advice follows only for a refused allocation, and only when failures are printed at all.
  if (!failure.AllocationRefused() || !printFailures_) return;
  const std::string needed = failure.BytesNeeded() > 0
                                 ? "The run could not have the " + std::to_string(failure.BytesNeeded()) +
                                       " bytes of its transform buffer."
                                 : std::string("The run could not have the memory it asked for.");
  std::fprintf(err_,
               "%s Give it less with --memory BYTES (at least %lld for %.*s): it then sizes its buffer to fit "
               "and works out of core.\n",
               needed.c_str(), static_cast<long long>(MinimumRunMemory(size_)),
               static_cast<int>(TrimmedSizeLabel(size_).size()), TrimmedSizeLabel(size_).data());
  std::fflush(err_);
}

void ConsoleView::RedrawLog() {
  const std::string_view text = log_.Text();
  // Restarts from the beginning when the log was replaced by a new generation or has shrunk.
  if (log_.Generation() != printedGeneration_ || text.size() < printedLength_) {
    printedGeneration_ = log_.Generation();
    printedLength_ = 0;
  }
  if (echo_ && text.size() > printedLength_) Print(text.substr(printedLength_));
  printedLength_ = text.size();
}

}  // namespace quillion
