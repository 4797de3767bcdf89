/*
 * Console platform: a signal handler raises a flag, and DispatchWaitingMessage turns it into a
 * stop request, as it also does once output is lost. Print writes and flushes each piece of text
 * and marks the output lost on any failure. Repaint uses Print to echo only the part of the log
 * not yet printed.
 */
#include "cli/console_platform.h"

#include <csignal>
#include <string>

#include "app/stop_signals.h"

namespace quillion {
namespace {

// Written only by the signal handler and by the dispatch that consumes it.
volatile std::sig_atomic_t stopSignal = 0;

extern "C" void OnStopSignal(int) { stopSignal = 1; }

}  // namespace

void ConsolePlatform::InstallStopSignals() {
  // No SA_RESTART: a blocked read returns and the run goes on to the pump.
  InstallStopSignalHandler(OnStopSignal, false);
}

bool ConsolePlatform::StopSignalPending() { return stopSignal != 0; }

bool ConsolePlatform::DispatchWaitingMessage() {
  // A lost output asks for a stop on every dispatch, since outputLost_ is only ever set here,
  // never cleared.
  if (stopSignal == 0 && !outputLost_) return false;
  stopSignal = 0;
  stopFlag = 1;
  return true;
}

void ConsolePlatform::Print(std::string_view text) {
  if (outputLost_) return;
  std::fwrite(text.data(), 1, text.size(), out_);
  if (std::fflush(out_) != 0 || std::ferror(out_)) outputLost_ = true;
}

void ConsolePlatform::ShowMessage(std::string_view caption, std::string_view text) {
  if (caption == "ERROR" || caption.empty()) {
    std::fprintf(err_, "ERROR: %.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(err_);
  } else if (echo_) {
    Print(std::string(text) + "\n");
  }
}

void ConsolePlatform::Repaint() {
  const std::string_view text = log_.Text();
  // A new log generation or a shorter text means the log was replaced, so printing starts again
  // from its beginning.
  if (log_.Generation() != printedGeneration_ || text.size() < printedLength_) {
    printedGeneration_ = log_.Generation();
    printedLength_ = 0;
  }
  if (echo_ && text.size() > printedLength_) Print(text.substr(printedLength_));
  printedLength_ = text.size();
}

MemoryStatus ConsolePlatform::QueryMemoryStatus() {
  if (memoryOverride_) return MemoryStatus{*memoryOverride_, *memoryOverride_};
  return QuerySystemMemory();
}

}  // namespace quillion
