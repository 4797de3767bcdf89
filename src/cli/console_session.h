// What every console command that runs calculations holds: the log, the
// view that prints it, the machine's readings (with --memory), the
// calculator and the command flow around it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/progress_log.h"
#include "app/shell.h"
#include "calc/driver.h"
#include "cli/console_view.h"
#include "platform/platform.h"

namespace quillion::cli {

struct ConsoleSession {
  // size is the run's; memoryBytes, when given, the memory the runs believe
  // the machine has; directory, where they go. The stop signals and a lost
  // output stop the runs.
  ConsoleSession(std::int32_t size, std::optional<std::uint64_t> memoryBytes, const std::string& directory = ".");
  ConsoleSession(const ConsoleSession&) = delete;
  ConsoleSession& operator=(const ConsoleSession&) = delete;

  ProgressLog log;
  SystemPlatform platform;
  ConsoleView view;
  Calculator calculator;
  Shell shell;
};

}  // namespace quillion::cli
