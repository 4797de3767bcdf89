// quillion-cli: the console face of the program. It runs the same command
// flow as the window's Calculate command, with the size from the command line
// in place of the dialog, the log printed as it grows, and message boxes
// printed (failures on standard error) without waiting for an answer.
#include <cstdio>
#include <string>

#include "app/shell.h"
#include "app/stop_signals.h"
#include "app/work_directory.h"
#include "cli/options.h"
#include "cli/report.h"
#include "cli/console_platform.h"
#include "calc/driver.h"

namespace {

using namespace quillion;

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

// The table of the record as it stands; the record is only read. A record
// that cannot be read gives the table of no times, an ERROR line and status 1.
int PrintTable() {
  ProgressLog log;
  ConsolePlatform platform(log, stdout, stderr);
  ConsoleView view(platform, 0);
  Shell shell(platform, log, view, [](std::int32_t, std::uint32_t) { return 1; }, ".");
  shell.Start(Shell::StartMode::ShowOnly);
  if (!shell.LoadStatus().Ok()) std::fprintf(stderr, "ERROR: %s\n", shell.LoadStatus().error.c_str());
  std::fwrite(log.Text().data(), 1, log.Text().size(), stdout);
  const bool printed = std::fflush(stdout) == 0 && !std::ferror(stdout);
  return shell.LoadStatus().Ok() && printed ? kExitDone : kExitFailed;
}

int Calculate(const cli::Options& options) {
  ProgressLog log;
  ConsolePlatform platform(log, stdout, stderr);
  if (options.memoryBytes) platform.OverrideMemory(*options.memoryBytes);

  Calculator calculator(platform, log);
  ConsoleView view(platform, options.size);
  Shell shell(platform, log, view,
              [&](std::int32_t size, std::uint32_t startTick) { return calculator.RunCalculation(size, startTick); }, ".");
  shell.SetVerification(options.verify);
  shell.SetRunEnded([&calculator] { calculator.UnlockDirectory(); });
  shell.Start();
  shell.Calculate();
  const int status = shell.LastResult() == 0 ? kExitDone : kExitFailed;
  if (options.json) {
    cli::RunSummary summary;
    summary.size = options.size;
    summary.ran = shell.LastResult() == 0;
    summary.elapsedMs = summary.ran ? shell.StartTick() : 0;
    summary.verified = shell.Verified();
    summary.exitStatus = status;
    if (!platform.OutputLost()) std::printf("%s\n", cli::JsonReport(summary, calculator.Report()).c_str());
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // From here on a stop signal (Ctrl-C, a closed terminal, a log-out, a
  // reader gone from the pipe) ends a run at its next block transfer, with
  // its work files removed, instead of killing the process.
  ConsolePlatform::InstallStopSignals();
  const cli::ParseResult parsed = cli::ParseCommandLine(argc, argv);
  if (!parsed.ok) {
    std::fprintf(stderr, "quillion-cli: %s\n\n%s", parsed.error.c_str(), cli::UsageText("quillion-cli").c_str());
    return kExitBadArguments;
  }
  // -C: everything after this happens in the directory, as with make -C.
  const bool informational = parsed.options.action == cli::Options::Action::Help ||
                             parsed.options.action == cli::Options::Action::Version;
  if (parsed.options.directory && !informational) {
    const DirectoryChoice entered = EnterDirectory(*parsed.options.directory);
    if (!entered.Ok()) {
      std::fprintf(stderr, "quillion-cli: %s\n", entered.error.c_str());
      return kExitBadArguments;
    }
  }
  switch (parsed.options.action) {
    case cli::Options::Action::Help:
      std::fputs(cli::UsageText("quillion-cli").c_str(), stdout);
      return kExitDone;
    case cli::Options::Action::Version:
      std::printf("quillion-cli %s\n", QUILLION_VERSION);
      return kExitDone;
    case cli::Options::Action::Table:
      return PrintTable();
    case cli::Options::Action::Calculate:
      break;
  }
  return Calculate(parsed.options);
}
