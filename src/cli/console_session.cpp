/*
 * Wires a console session together: the shell runs calculations through the calculator, stops on
 * the console signal flag or a lost output, and unlocks the directory when a run ends.
 */
#include "cli/console_session.h"

namespace quillion::cli {

ConsoleSession::ConsoleSession(std::int32_t size, std::optional<std::uint64_t> memoryBytes,
                               const std::string& directory)
    : view(log, size),
      calculator(platform, directory),
      shell(platform, log, view, [this](const RunRequest& request) { return calculator.RunCalculation(request); },
            directory) {
  if (memoryBytes) platform.OverrideMemory(*memoryBytes);
  shell.Control().WatchSignalFlag(ConsoleStopSignalFlag());
  shell.Control().WatchSharedStop(&view.OutputLostFlag());
  shell.SetRunEnded([this] { calculator.UnlockDirectory(); });
}

}  // namespace quillion::cli
