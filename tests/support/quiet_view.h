// A window for the command flow that answers at once: the size it is given,
// Yes to every question, and a record of every box it was shown.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell.h"
#include "support/fake_platform.h"

namespace quillion::testing {

class QuietView : public ShellView {
 public:
  std::int32_t RunSizeDialog() override { return size; }
  bool AskYesNo(std::string_view, std::string_view) override { return true; }
  void ShowAbout() override {}
  void ShowHelp() override {}
  void SetStopCommand(bool) override {}
  void RedrawLog() override {}
  void ShowMessage(std::string_view caption, std::string_view text) override {
    messages.push_back({std::string(caption), std::string(text)});
  }

  std::int32_t size = 14;
  std::vector<FakePlatform::Message> messages;
};

}  // namespace quillion::testing
