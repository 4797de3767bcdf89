#include "cli/console_view.h"

#include <string>

#include "app/stop_signals.h"

namespace quillion {
namespace {

// Written only by the signal handler.
volatile std::sig_atomic_t stopSignal = 0;

extern "C" void OnStopSignal(int) { stopSignal = 1; }

}  // namespace

void InstallConsoleStopSignals() {
  // No SA_RESTART: a blocked read returns and the run goes on to its check.
  InstallStopSignalHandler(OnStopSignal, false);
}

const volatile std::sig_atomic_t* ConsoleStopSignalFlag() { return &stopSignal; }

bool ConsoleStopSignalPending() { return stopSignal != 0; }

void ConsoleView::Print(std::string_view text) {
  if (outputLost_) return;
  std::fwrite(text.data(), 1, text.size(), out_);
  if (std::fflush(out_) != 0 || std::ferror(out_)) {
    outputLost_ = true;
    if (stop_ != nullptr) stop_->RequestStop();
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

void ConsoleView::RedrawLog() {
  const std::string_view text = log_.Text();
  if (log_.Generation() != printedGeneration_ || text.size() < printedLength_) {
    printedGeneration_ = log_.Generation();
    printedLength_ = 0;
  }
  if (echo_ && text.size() > printedLength_) Print(text.substr(printedLength_));
  printedLength_ = text.size();
}

}  // namespace quillion
