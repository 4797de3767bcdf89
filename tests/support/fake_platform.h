// A platform for tests: no window, a scripted stop, a settable memory status
// and clock, and a record of every message box shown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace quillion::testing {

class FakePlatform : public Platform {
 public:
  struct Message {
    std::string caption;
    std::string text;
  };

  // Every pump call counts one block transfer. When the count reaches
  // stopAtTransfer (if positive), one message is "dispatched" that asks for a
  // stop, as the Stop command does.
  bool DispatchWaitingMessage() override {
    ++transfers;
    if (stopAtTransfer > 0 && transfers == stopAtTransfer) {
      stopFlag = 1;
      return true;
    }
    if (messagesWaiting > 0) {
      --messagesWaiting;
      return true;
    }
    return false;
  }
  void ShowMessage(std::string_view caption, std::string_view text) override {
    messages.push_back({std::string(caption), std::string(text)});
  }
  void Repaint() override { ++repaints; }
  MemoryStatus QueryMemoryStatus() override { return memory; }
  std::uint32_t TickCount() override { return tick; }

  std::int64_t transfers = 0;
  std::int64_t stopAtTransfer = 0;
  int messagesWaiting = 0;  // unrelated messages to dispatch, one per pump
  int repaints = 0;
  MemoryStatus memory{std::uint64_t{1} << 34, std::uint64_t{1} << 34};
  std::uint32_t tick = 0;
  std::vector<Message> messages;
};

}  // namespace quillion::testing
