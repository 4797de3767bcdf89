// quillion-cli: the console face of the program. It runs the same command
// flow as the window's Calculate command, with the size from the command line
// in place of the dialog, the log printed as it grows, and message boxes
// printed (failures on standard error) without waiting for an answer.
#include <csignal>
#include <cstdio>
#include <string>

#include "app/shell.h"
#include "app/work_directory.h"
#include "cli/options.h"
#include "cli/report.h"
#include "cli/console_platform.h"
#include "calc/app_state.h"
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

int PrintTable() {
  ProgressLog log;
  ConsolePlatform platform(log, stdout, stderr);
  ConsoleView view(platform, 0);
  Shell shell(platform, log, view, [](std::int32_t, std::uint32_t) { return 1; }, ".");
  shell.Start();
  if (!shell.LoadStatus().Ok()) std::fprintf(stderr, "ERROR: %s\n", shell.LoadStatus().error.c_str());
  std::fwrite(log.Text().data(), 1, log.Text().size(), stdout);
  return 0;
}

int Calculate(const cli::Options& options) {
  ProgressLog log;
  ConsolePlatform platform(log, stdout, stderr);
  if (options.memoryBytes) platform.OverrideMemory(*options.memoryBytes);
  ConsolePlatform::InstallStopSignals();
  // A file-size limit makes an oversized write fail with an error the run
  // reports, instead of killing the process with its work files left behind.
  std::signal(SIGXFSZ, SIG_IGN);

  AppState st(platform, log);
  ConsoleView view(platform, options.size);
  Shell shell(platform, log, view,
              [&](std::int32_t size, std::uint32_t startTick) { return RunCalculation(st, size, startTick); }, ".");
  shell.SetVerification(options.verify);
  shell.SetRunEnded([&st] { st.directoryLock.Unlock(); });
  shell.Start();
  shell.Calculate();
  const int status = shell.LastResult() == 0 ? 0 : 1;
  if (options.json) {
    cli::RunSummary summary;
    summary.size = options.size;
    summary.ran = shell.LastResult() == 0;
    summary.elapsedMs = summary.ran ? shell.StartTick() : 0;
    summary.verified = shell.Verified();
    summary.exitStatus = status;
    std::printf("%s\n", cli::JsonReport(summary, st.report).c_str());
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const cli::ParseResult parsed = cli::ParseCommandLine(argc, argv);
  if (!parsed.ok) {
    std::fprintf(stderr, "quillion-cli: %s\n\n%s", parsed.error.c_str(), cli::UsageText("quillion-cli").c_str());
    return 2;
  }
  // -C: everything after this happens in the directory, as with make -C.
  const bool informational = parsed.options.action == cli::Options::Action::Help ||
                             parsed.options.action == cli::Options::Action::Version;
  if (parsed.options.directory && !informational) {
    const DirectoryChoice entered = EnterDirectory(*parsed.options.directory);
    if (!entered.Ok()) {
      std::fprintf(stderr, "quillion-cli: %s\n", entered.error.c_str());
      return 2;
    }
  }
  switch (parsed.options.action) {
    case cli::Options::Action::Help:
      std::fputs(cli::UsageText("quillion-cli").c_str(), stdout);
      return 0;
    case cli::Options::Action::Version:
      std::printf("quillion-cli %s\n", QUILLION_VERSION);
      return 0;
    case cli::Options::Action::Table:
      return PrintTable();
    case cli::Options::Action::Calculate:
      break;
  }
  return Calculate(parsed.options);
}
