// What the command flow asks of the window, answered for the console: the
// size comes from the command line, questions are answered Yes, the about
// box and the help page are not shown, and the log is printed as it grows.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/shell.h"
#include "platform/platform.h"

namespace quillion {

class ConsoleView : public ShellView {
 public:
  ConsoleView(Platform& platform, std::int32_t size) : platform_(platform), size_(size) {}
  std::int32_t RunSizeDialog() override { return size_; }
  bool AskYesNo(std::string_view, std::string_view) override { return true; }
  void ShowAbout() override {}
  void ShowHelp() override {}
  void SetStopCommand(bool) override {}
  void RedrawLog() override { platform_.Repaint(); }

 private:
  Platform& platform_;
  std::int32_t size_;
};

}  // namespace quillion
