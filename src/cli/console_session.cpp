#include "cli/console_session.h"

namespace quillion::cli {

ConsoleSession::ConsoleSession(std::int32_t size, std::optional<std::uint64_t> memoryBytes)
    : view(log, size),
      calculator(platform),
      shell(platform, log, view, [this](const RunRequest& request) { return calculator.RunCalculation(request); },
            ".") {
  if (memoryBytes) platform.OverrideMemory(*memoryBytes);
  view.SetStopControl(shell.Control());
  shell.Control().WatchSignalFlag(ConsoleStopSignalFlag());
  shell.SetRunEnded([this] { calculator.UnlockDirectory(); });
}

}  // namespace quillion::cli
