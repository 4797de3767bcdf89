#include "cli/console_platform.h"

#include <csignal>
#include <string>

namespace quillion {
namespace {

// Written only by the signal handler and by the dispatch that consumes it.
volatile std::sig_atomic_t stopSignal = 0;

extern "C" void OnStopSignal(int) { stopSignal = 1; }

}  // namespace

void ConsolePlatform::InstallStopSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked read returns and the run goes on to the pump
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool ConsolePlatform::StopSignalPending() { return stopSignal != 0; }

bool ConsolePlatform::DispatchWaitingMessage() {
  if (stopSignal == 0) return false;
  stopSignal = 0;
  stopFlag = 1;
  return true;
}

void ConsolePlatform::ShowMessage(std::string_view caption, std::string_view text) {
  if (caption == "ERROR" || caption.empty()) {
    std::fprintf(err_, "ERROR: %.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(err_);
  } else if (echo_) {
    std::fprintf(out_, "%.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(out_);
  }
}

void ConsolePlatform::Repaint() {
  const std::string_view text = log_.Text();
  if (log_.Generation() != printedGeneration_ || text.size() < printedLength_) {
    printedGeneration_ = log_.Generation();
    printedLength_ = 0;
  }
  if (echo_ && text.size() > printedLength_) {
    const std::string_view fresh = text.substr(printedLength_);
    std::fwrite(fresh.data(), 1, fresh.size(), out_);
    std::fflush(out_);
  }
  printedLength_ = text.size();
}

MemoryStatus ConsolePlatform::QueryMemoryStatus() {
  if (memoryOverride_) return MemoryStatus{*memoryOverride_, *memoryOverride_};
  return QuerySystemMemory();
}

}  // namespace quillion
