// quillion-cli: the console face of the program. It runs the same command
// flow as the window's Calculate command, with the size from the command line
// in place of the dialog, the log printed as it grows, and message boxes
// printed (failures on standard error) without waiting for an answer.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "app/machine_info.h"
#include "app/shell.h"
#include "app/size_table.h"
#include "app/stop_signals.h"
#include "app/work_directory.h"
#include "cli/console_session.h"
#include "cli/console_view.h"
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
  return shell.LoadStatus().Ok() ? kExitDone : kExitFailed;
}

int Calculate(const cli::Options& options) {
  cli::ConsoleSession session(options.size, options.memoryBytes);
  // A test's fault for loop 1, the only loop of a single run (see stress.h).
  session.calculator.InjectFault(cli::FaultFor(cli::ParseInjectedFaults(std::getenv(cli::kFaultVariable)), 1, -1));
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

// What is wrong with the arguments as given, checked before anything is
// touched; the status to end with, or -1 when the run may go on. -C is
// entered here: everything after it happens in the directory, as with
// make -C.
int RefusedArguments(const cli::ParseResult& parsed) {
  if (!parsed.ok) {
    std::fprintf(stderr, "quillion-cli: %s\n\n%s", parsed.error.c_str(), cli::UsageText("quillion-cli").c_str());
    return kExitBadArguments;
  }
  const cli::Options& options = parsed.options;
  if (const std::string problem = cli::CpuListProblem(options.stressPlan.cpus, AllowedCpus()); !problem.empty()) {
    std::fprintf(stderr, "quillion-cli: %s\n", problem.c_str());
    return kExitBadArguments;
  }
  const bool informational = options.action == cli::Options::Action::Help ||
                             options.action == cli::Options::Action::Version ||
                             options.action == cli::Options::Action::Info;
  if (informational) return -1;
  if (options.action == cli::Options::Action::Calculate && options.memoryBytes &&
      static_cast<std::int64_t>(*options.memoryBytes) < MinimumRunMemory(options.size)) {
    std::fprintf(stderr, "quillion-cli: --memory %llu is too little: a run of %s needs at least %lld bytes\n",
                 static_cast<unsigned long long>(*options.memoryBytes), std::string(TrimmedSizeLabel(options.size)).c_str(),
                 static_cast<long long>(MinimumRunMemory(options.size)));
    return kExitBadArguments;
  }
  if (options.directory) {
    const DirectoryChoice entered = EnterDirectory(*options.directory);
    if (!entered.Ok()) {
      std::fprintf(stderr, "quillion-cli: %s\n", entered.error.c_str());
      return kExitBadArguments;
    }
  }
  return -1;
}

// Carries out what the command line asks for; the exit status.
int Act(const cli::Options& options, int argc, char** argv) {
  // A single run is held to all the CPUs given, a stress run to one at a time.
  if (!options.stressPlan.cpus.empty() && !options.stress && !PinToCpus(options.stressPlan.cpus)) {
    std::fprintf(stderr, "ERROR: Cannot run on the CPUs given: %s\n", std::strerror(errno));
    return kExitFailed;
  }
  switch (options.action) {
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
      return kExitDone;
    case cli::Options::Action::Calculate:
      break;
  }
  if (options.stress) return cli::RunStress(options, cli::CommandLineText(argc, argv));
  return Calculate(options);
}

}  // namespace

int main(int argc, char** argv) {
  // From here on a stop signal (Ctrl-C, a closed terminal, a log-out, a
  // reader gone from the pipe) ends a run at its next block transfer, with
  // its work files removed, instead of killing the process.
  InstallConsoleStopSignals();
  const cli::ParseResult parsed = cli::ParseCommandLine(argc, argv);
  if (const int refused = RefusedArguments(parsed); refused >= 0) return refused;
  try {
    return FinishOutput(Act(parsed.options, argc, argv));
  } catch (const std::bad_alloc&) {
    // Memory refused outside a run (a run ends in order by itself): said,
    // not a crash.
    std::fputs("ERROR: Not enough memory for quillion-cli to go on.\n", stderr);
    return kExitFailed;
  }
}
