// quillion-cli: the console face of the program. It runs the same command
// flow as the window's Calculate command, with the size from the command line
// in place of the dialog, the log printed as it grows, and message boxes
// printed (failures on standard error) without waiting for an answer.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/machine_info.h"
#include "app/shell.h"
#include "app/stop_signals.h"
#include "app/work_directory.h"
#include "cli/console_session.h"
#include "cli/options.h"
#include "cli/report.h"
#include "cli/stress_run.h"
#include "platform/machine.h"

namespace {

using namespace quillion;

// The table of the record as it stands; the record is only read. A record
// that cannot be read gives the table of no times, an ERROR line and status 1.
int PrintTable() {
  cli::ConsoleSession session(0, std::nullopt);
  Shell& shell = session.shell;
  shell.Start(Shell::StartMode::ShowOnly);
  if (!shell.LoadStatus().Ok()) std::fprintf(stderr, "ERROR: %s\n", shell.LoadStatus().error.c_str());
  std::fwrite(session.log.Text().data(), 1, session.log.Text().size(), stdout);
  const bool printed = std::fflush(stdout) == 0 && !std::ferror(stdout);
  return shell.LoadStatus().Ok() && printed ? kExitDone : kExitFailed;
}

int Calculate(const cli::Options& options) {
  cli::ConsoleSession session(options.size, options.memoryBytes);
  // A test's fault for loop 1, the only loop of a single run (see stress.h).
  const auto faults = cli::ParseInjectedFaults(std::getenv(cli::kFaultVariable));
  if (faults.count(1)) session.calculator.InjectFault(faults.at(1));
  Shell& shell = session.shell;
  shell.SetVerification(options.verify);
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
    const MachineInfo machine = CollectMachineInfo();
    if (!session.view.OutputLost()) {
      std::printf("%s\n", cli::JsonReport(summary, session.calculator.Report(), &machine).c_str());
    }
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // From here on a stop signal (Ctrl-C, a closed terminal, a log-out, a
  // reader gone from the pipe) ends a run at its next block transfer, with
  // its work files removed, instead of killing the process.
  InstallConsoleStopSignals();
  const cli::ParseResult parsed = cli::ParseCommandLine(argc, argv);
  if (!parsed.ok) {
    std::fprintf(stderr, "quillion-cli: %s\n\n%s", parsed.error.c_str(), cli::UsageText("quillion-cli").c_str());
    return kExitBadArguments;
  }
  // The CPUs are checked before anything is touched; a single run is held
  // to all of them, a stress run to one at a time.
  const std::vector<int>& cpus = parsed.options.stressPlan.cpus;
  if (const std::string problem = cli::CpuListProblem(cpus, AllowedCpus()); !problem.empty()) {
    std::fprintf(stderr, "quillion-cli: %s\n", problem.c_str());
    return kExitBadArguments;
  }
  // -C: everything after this happens in the directory, as with make -C.
  const bool informational = parsed.options.action == cli::Options::Action::Help ||
                             parsed.options.action == cli::Options::Action::Version ||
                             parsed.options.action == cli::Options::Action::Info;
  if (parsed.options.directory && !informational) {
    const DirectoryChoice entered = EnterDirectory(*parsed.options.directory);
    if (!entered.Ok()) {
      std::fprintf(stderr, "quillion-cli: %s\n", entered.error.c_str());
      return kExitBadArguments;
    }
  }
  if (!cpus.empty() && !parsed.options.stress && !PinToCpus(cpus)) {
    std::fprintf(stderr, "ERROR: Cannot run on the CPUs given: %s\n", std::strerror(errno));
    return kExitFailed;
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
    case cli::Options::Action::Info:
      std::fputs(cli::MachineInfoText(CollectMachineInfo()).c_str(), stdout);
      return std::fflush(stdout) == 0 && !std::ferror(stdout) ? kExitDone : kExitFailed;
    case cli::Options::Action::Calculate:
      break;
  }
  if (parsed.options.stress) return cli::RunStress(parsed.options, cli::CommandLineText(argc, argv));
  return Calculate(parsed.options);
}
