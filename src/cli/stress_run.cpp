#include "cli/stress_run.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "app/shell.h"
#include "app/size_table.h"
#include "calc/driver.h"
#include "cli/console_platform.h"
#include "cli/console_view.h"
#include "cli/report.h"
#include "cli/stress.h"
#include "platform/machine.h"

namespace quillion::cli {
namespace {

// The console platform with the run's messages kept instead of printed: the
// loop line says what went wrong.
class StressPlatform : public ConsolePlatform {
 public:
  explicit StressPlatform(const ProgressLog& log) : ConsolePlatform(log, stdout, stderr) { SetEcho(false); }
  void ShowMessage(std::string_view caption, std::string_view text) override {
    if (caption == "ERROR" || caption.empty()) error_ = text;
  }
  std::string TakeError() { return std::exchange(error_, std::string()); }

 private:
  std::string error_;
};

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

std::string Trimmed(std::string_view label) {
  while (!label.empty() && label.front() == ' ') label.remove_prefix(1);
  return std::string(label);
}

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

int RunStress(const Options& options, const std::string& commandLine) {
  const std::string label = Trimmed(SizeLabel(options.size));
  const StressPlan& plan = options.stressPlan;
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

  ProgressLog progress;
  StressPlatform platform(progress);
  if (options.memoryBytes) platform.OverrideMemory(*options.memoryBytes);
  Calculator calculator(platform, progress);
  ConsoleView view(platform, options.size);
  Shell shell(platform, progress, view,
              [&](std::int32_t size, std::uint32_t startTick) { return calculator.RunCalculation(size, startTick); }, ".");
  shell.SetRunEnded([&calculator] { calculator.UnlockDirectory(); });
  shell.Start();
  const auto faults = ParseInjectedFaults(std::getenv(kFaultVariable));

  std::printf("Stress %s: every loop computed and checked; Ctrl-C stops.\n", label.c_str());
  std::fflush(stdout);
  StressTally tally;
  const auto start = std::chrono::steady_clock::now();
  bool outputLost = false;
  bool stopped = false;
  for (std::uint64_t number = 1; tally.GoOn(plan, std::chrono::steady_clock::now() - start); ++number) {
    if (ConsolePlatform::StopSignalPending()) {
      stopped = true;
      break;
    }
    StressLoop loop;
    loop.number = number;
    const int cpu = CpuForLoop(plan, number);
    const std::uint32_t begin = platform.TickCount();
    if (cpu >= 0 && !PinToCpu(cpu)) {
      loop.outcome = StressLoop::Outcome::Failed;
      loop.error = "Cannot run on CPU " + std::to_string(cpu) + ": " + std::strerror(errno);
    } else {
      const auto fault = faults.find(number);
      calculator.InjectFault(fault == faults.end() ? InjectedFault::None : fault->second);
      shell.Calculate();
      loop.error = platform.TakeError();
      if (shell.LastResult() == 0) {
        loop.outcome = StressLoop::Outcome::Ok;
      } else if (loop.error.empty()) {
        loop.outcome = StressLoop::Outcome::Stopped;
      } else {
        loop.outcome = IsComputationError(loop.error) ? StressLoop::Outcome::ComputationError
                                                      : StressLoop::Outcome::Failed;
      }
    }
    loop.cpu = CurrentCpu();
    loop.ms = loop.outcome == StressLoop::Outcome::Ok ? shell.StartTick() : platform.TickCount() - begin;
    tally.Add(loop);
    const std::string line = LoopLine(loop);
    log.Write(line);
    if (!outputLost) {
      std::printf("%s\n", line.c_str());
      outputLost = std::fflush(stdout) != 0 || std::ferror(stdout);
    }
    if (outputLost || platform.OutputLost()) {
      stopped = true;
      break;
    }
  }

  const StressLoop::Outcome last = tally.Loops().empty() ? StressLoop::Outcome::Ok : tally.Loops().back().outcome;
  std::string ending;
  if (stopped || last == StressLoop::Outcome::Stopped) {
    ending = "stopped";
  } else if (last == StressLoop::Outcome::Failed) {
    ending = "a run failed";
  } else if (last == StressLoop::Outcome::ComputationError && !plan.keepGoing) {
    ending = "a computation error";
  } else if (plan.loops && tally.Loops().size() >= *plan.loops) {
    ending = std::to_string(*plan.loops) + (*plan.loops == 1 ? " loop" : " loops") + " done";
  } else {
    ending = "the duration has passed";
  }
  int status = tally.ExitStatus();
  if (status == 0 && stopped) status = 1;
  for (const std::string& line : tally.SummaryLines(label, ending)) {
    log.Write(line);
    if (!outputLost) std::printf("%s\n", line.c_str());
  }
  if (options.json && !outputLost) {
    std::printf("%s\n", StressJsonReport(options.size, tally, ending, machine, status).c_str());
  }
  std::fflush(stdout);
  return status;
}

}  // namespace quillion::cli
