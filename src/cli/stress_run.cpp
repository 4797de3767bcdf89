#include "cli/stress_run.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "app/size_table.h"
#include "cli/console_session.h"
#include "cli/console_view.h"
#include "cli/report.h"
#include "cli/stress.h"
#include "platform/machine.h"

namespace quillion::cli {
namespace {

// The --log file: every line stamped with the local time, written through
// to the disk at once, so that a crash or a frozen machine keeps the history
// up to the last loop. A file that stops taking lines is reported once.
class StressLogFile {
 public:
  explicit StressLogFile(std::FILE* file, std::string path) : file_(file), path_(std::move(path)) {}
  ~StressLogFile() {
    if (file_) std::fclose(file_);
  }
  void Write(const std::string& line) {
    if (!file_) return;
    const std::string stamped = LogTimestamp(std::time(nullptr)) + " " + line + "\n";
    if (std::fputs(stamped.c_str(), file_) < 0 || std::fflush(file_) != 0 || ::fsync(::fileno(file_)) != 0) {
      std::fprintf(stderr, "ERROR: Cannot write %s: %s\n", path_.c_str(), std::strerror(errno));
      std::fclose(file_);
      file_ = nullptr;
    }
  }

 private:
  std::FILE* file_;
  std::string path_;
};

}  // namespace

std::string MachineInfoText(const MachineInfo& info) {
  std::string text;
  for (const auto& [label, value] : MachineInfoFields(info)) {
    text += label + ":";
    text.append(label.size() < 16 ? 16 - label.size() : 1, ' ');
    text += value + "\n";
  }
  return text;
}

namespace {

// The loops of a stress run: one checked run each, until the plan or a stop
// ends them. Every loop's line goes to the output and the log file.
class StressLoops {
 public:
  StressLoops(const Options& options, StressLogFile& log)
      : options_(options), log_(log), session_(options.size, options.memoryBytes) {
    session_.view.SetEcho(false);
    session_.view.SetPrintFailures(false);  // the loop line names the failure
    session_.shell.Start();
  }

  // Runs the loops; the tally says how they went.
  void Run() {
    const auto faults = ParseInjectedFaults(std::getenv(kFaultVariable));
    const auto start = std::chrono::steady_clock::now();
    for (std::uint64_t number = 1; tally_.GoOn(options_.stressPlan, std::chrono::steady_clock::now() - start);
         ++number) {
      if (ConsoleStopSignalPending()) {
        stopped_ = true;
        return;
      }
      const auto fault = faults.find(number);
      const StressLoop loop = RunLoop(number, fault == faults.end() ? InjectedFault::None : fault->second);
      tally_.Add(loop);
      Print(LoopLine(loop));
      if (outputLost_ || session_.view.OutputLost()) {
        stopped_ = true;
        return;
      }
    }
  }

  // The summary lines and the exit status.
  int Report(const std::string& label, const MachineInfo& machine) {
    const std::string ending = Ending();
    int status = tally_.ExitStatus();
    if (status == 0 && stopped_) status = 1;
    for (const std::string& line : tally_.SummaryLines(label, ending)) Print(line);
    if (options_.json && !outputLost_) {
      std::printf("%s\n", StressJsonReport(options_.size, tally_, ending, machine, status).c_str());
    }
    std::fflush(stdout);
    return status;
  }

 private:
  StressLoop RunLoop(std::uint64_t number, InjectedFault fault) {
    const int cpu = CpuForLoop(options_.stressPlan, number);
    const std::uint32_t begin = session_.platform.TickCount();
    StressLoop loop;
    if (cpu >= 0 && !PinToCpu(cpu)) {
      loop.outcome = StressLoop::Outcome::Failed;
      loop.error = "Cannot run on CPU " + std::to_string(cpu) + ": " + std::strerror(errno);
    } else {
      session_.calculator.InjectFault(fault);
      session_.shell.Calculate();
      loop = LoopOf(session_.shell.LastOutcome());
    }
    loop.number = number;
    loop.cpu = CurrentCpu();
    loop.ms = loop.outcome == StressLoop::Outcome::Ok ? session_.shell.StartTick()
                                                      : session_.platform.TickCount() - begin;
    return loop;
  }

  std::string Ending() const {
    const StressPlan& plan = options_.stressPlan;
    const StressLoop::Outcome last = tally_.Loops().empty() ? StressLoop::Outcome::Ok : tally_.Loops().back().outcome;
    if (stopped_ || last == StressLoop::Outcome::Stopped) return "stopped";
    if (last == StressLoop::Outcome::Failed) return "a run failed";
    if (last == StressLoop::Outcome::ComputationError && !plan.keepGoing) return "a computation error";
    if (plan.loops && tally_.Loops().size() >= *plan.loops) {
      return std::to_string(*plan.loops) + (*plan.loops == 1 ? " loop" : " loops") + " done";
    }
    return "the duration has passed";
  }

  void Print(const std::string& line) {
    log_.Write(line);
    if (outputLost_) return;
    errno = 0;
    std::printf("%s\n", line.c_str());
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
      NoteOutputError(errno);
      outputLost_ = true;
    }
  }

  const Options& options_;
  StressLogFile& log_;
  ConsoleSession session_;
  StressTally tally_;
  bool stopped_ = false;
  bool outputLost_ = false;
};

}  // namespace

int RunStress(const Options& options, const std::string& commandLine) {
  const std::string label(TrimmedSizeLabel(options.size));
  const MachineInfo machine = CollectMachineInfo();
  std::FILE* logFile = nullptr;
  if (options.logPath) {
    logFile = std::fopen(options.logPath->c_str(), "a");
    if (!logFile) {
      std::fprintf(stderr, "ERROR: Cannot open %s: %s\n", options.logPath->c_str(), std::strerror(errno));
      return 1;
    }
  }
  StressLogFile log(logFile, options.logPath.value_or(""));
  log.Write("Quillion " QUILLION_VERSION " stress test");
  log.Write("Command: " + commandLine);
  for (const auto& [name, value] : MachineInfoFields(machine)) log.Write(name + ": " + value);

  StressLoops loops(options, log);
  errno = 0;
  std::printf("Stress %s: every loop computed and checked; Ctrl-C stops.\n", label.c_str());
  if (std::fflush(stdout) != 0) NoteOutputError(errno);
  loops.Run();
  return loops.Report(label, machine);
}

}  // namespace quillion::cli
