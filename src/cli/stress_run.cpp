#include "cli/stress_run.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/size_table.h"
#include "cli/console_session.h"
#include "cli/console_view.h"
#include "cli/report.h"
#include "cli/stress.h"
#include "platform/machine.h"
#include "platform/platform.h"
#include "platform/sensors.h"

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

// Where the lines of a stress run go: standard output and the log file, one
// whole line at a time whichever copy prints it.
class StressPrinter {
 public:
  explicit StressPrinter(StressLogFile& log) : log_(log) {}

  // To the output and the log.
  void Print(const std::string& line) {
    std::lock_guard lock(mutex_);
    log_.Write(line);
    SayLocked(line);
  }
  // To the output only.
  void Say(const std::string& line) {
    std::lock_guard lock(mutex_);
    SayLocked(line);
  }
  bool OutputLost() {
    std::lock_guard lock(mutex_);
    return outputLost_;
  }

 private:
  void SayLocked(const std::string& line) {
    if (outputLost_) return;
    errno = 0;
    std::printf("%s\n", line.c_str());
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
      NoteOutputError(errno);
      outputLost_ = true;
    }
  }

  std::mutex mutex_;
  StressLogFile& log_;
  bool outputLost_ = false;
};

// One copy of the stress run: its own calculator and command flow in its own
// directory, its loops on one CPU (a copy of a --parallel run) or on the
// plan's CPUs in turn.
class StressCopy {
 public:
  StressCopy(const Options& options, const std::string& directory, std::optional<std::uint64_t> memory, int cpu,
             const std::atomic<bool>& endAll)
      : options_(options), cpu_(cpu), session_(options.size, memory, directory) {
    session_.view.SetEcho(false);
    session_.view.SetPrintFailures(false);  // the loop line names the failure
    session_.shell.Control().WatchSharedStop(&endAll);
    session_.shell.Start();
  }

  StressLoop RunLoop(std::uint64_t number, const std::vector<InjectedFaultAt>& faults) {
    const int cpu = cpu_ >= 0 ? cpu_ : CpuForLoop(options_.stressPlan, number);
    const std::uint32_t begin = session_.platform.TickCount();
    StressLoop loop;
    if (cpu >= 0 && !PinToCpu(cpu)) {
      loop.outcome = StressLoop::Outcome::Failed;
      loop.error = "Cannot run on CPU " + std::to_string(cpu) + ": " + std::strerror(errno);
    } else {
      session_.calculator.InjectFault(FaultFor(faults, number, cpu));
      session_.shell.Calculate();
      loop = LoopOf(session_.shell.LastOutcome());
    }
    loop.number = number;
    loop.cpu = CurrentCpu();
    loop.ms = loop.outcome == StressLoop::Outcome::Ok ? session_.shell.StartTick()
                                                      : session_.platform.TickCount() - begin;
    loop.sensors = SensorText(ReadSensors("/", loop.cpu));
    return loop;
  }

  StressTally& Tally() { return tally_; }

 private:
  const Options& options_;
  int cpu_;
  ConsoleSession session_;
  StressTally tally_;
};

// The stress run: its copies, their loops, and how it ends.
class StressRun {
 public:
  StressRun(const Options& options, StressPrinter& printer)
      : options_(options), printer_(printer), faults_(ParseInjectedFaults(std::getenv(kFaultVariable))) {}

  // Runs copy's loops until the plan, a stop or the end of the whole run.
  void RunLoops(StressCopy& copy) {
    const auto start = std::chrono::steady_clock::now();
    for (std::uint64_t number = 1;
         !endAll_.load() && copy.Tally().GoOn(options_.stressPlan, std::chrono::steady_clock::now() - start);
         ++number) {
      if (ConsoleStopSignalPending()) {
        End(true);
        return;
      }
      const StressLoop loop = copy.RunLoop(number, faults_);
      std::lock_guard lock(mutex_);
      copy.Tally().Add(loop);
      // A copy stopped because another ended the run has nothing to report.
      if (loop.outcome == StressLoop::Outcome::Stopped && endAll_.load() && !ConsoleStopSignalPending()) return;
      all_.Add(loop);
      printer_.Print(LoopLine(loop));
      if (printer_.OutputLost() || loop.outcome == StressLoop::Outcome::Stopped) EndLocked(true);
      if (loop.outcome == StressLoop::Outcome::Failed ||
          (loop.outcome == StressLoop::Outcome::ComputationError && !options_.stressPlan.keepGoing)) {
        EndLocked(false);
      }
    }
    const StressPlan& plan = options_.stressPlan;
    std::lock_guard lock(mutex_);
    if (plan.loops && copy.Tally().Loops().size() >= *plan.loops) loopsDone_ = true;
  }

  // The summary lines and the exit status.
  int Report(const std::string& label, const MachineInfo& machine) {
    const std::string ending = Ending();
    int status = all_.ExitStatus();
    if (status == 0 && stopped_) status = 1;
    for (const std::string& line : all_.SummaryLines(label, ending, options_.stressPlan.parallel)) {
      printer_.Print(line);
    }
    if (options_.json && !printer_.OutputLost()) {
      std::printf("%s\n", StressJsonReport(options_.size, all_, ending, machine, status, options_.stressPlan.parallel).c_str());
    }
    return status;
  }

  const std::atomic<bool>& EndAll() const { return endAll_; }

 private:
  void End(bool stopped) {
    std::lock_guard lock(mutex_);
    EndLocked(stopped);
  }
  void EndLocked(bool stopped) {
    if (!endAll_.load()) {
      stopped_ = stopped;
      last_ = all_.Loops().empty() ? StressLoop::Outcome::Ok : all_.Loops().back().outcome;
    }
    endAll_.store(true);
  }

  std::string Ending() const {
    if (stopped_) return "stopped";
    if (endAll_.load() && last_ == StressLoop::Outcome::Failed) return "a run failed";
    if (endAll_.load() && last_ == StressLoop::Outcome::ComputationError) return "a computation error";
    const StressPlan& plan = options_.stressPlan;
    if (loopsDone_) return std::to_string(*plan.loops) + (*plan.loops == 1 ? " loop" : " loops") + " done";
    return "the duration has passed";
  }

  const Options& options_;
  StressPrinter& printer_;
  const std::vector<InjectedFaultAt> faults_;
  std::mutex mutex_;
  StressTally all_;  // every copy's loops, in the order they ended
  std::atomic<bool> endAll_{false};
  bool stopped_ = false;
  bool loopsDone_ = false;
  StressLoop::Outcome last_ = StressLoop::Outcome::Ok;
};

// A directory of a copy's own under the run's, removed with what is in it
// when the copy is done.
class CopyDirectory {
 public:
  explicit CopyDirectory(int cpu) {
    std::string pattern = "quillion-stress-cpu" + std::to_string(cpu) + "-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~CopyDirectory() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  CopyDirectory(const CopyDirectory&) = delete;
  CopyDirectory& operator=(const CopyDirectory&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// One copy on each CPU at once, each in a directory of its own.
void RunCopies(const Options& options, StressRun& run, const std::vector<int>& cpus, std::uint64_t perCopy) {
  std::vector<std::unique_ptr<CopyDirectory>> directories;
  std::vector<std::thread> threads;
  for (const int cpu : cpus) {
    directories.push_back(std::make_unique<CopyDirectory>(cpu));
    const std::string directory = directories.back()->Path();
    threads.emplace_back([&options, &run, cpu, perCopy, directory] {
      if (directory.empty()) return;
      StressCopy copy(options, directory, perCopy, cpu, run.EndAll());
      run.RunLoops(copy);
    });
  }
  for (std::thread& thread : threads) thread.join();
}

// The header of the run's log and output: the machine, and for --parallel
// the copies and their share of the memory.
void WriteHeader(StressLogFile& log, const std::string& commandLine, const MachineInfo& machine) {
  log.Write("Quillion " QUILLION_VERSION " stress test");
  log.Write("Command: " + commandLine);
  for (const auto& [name, value] : MachineInfoFields(machine)) log.Write(name + ": " + value);
}

std::string CopiesLine(const std::vector<int>& cpus, const CopyMemory& memory) {
  std::string list;
  for (const int cpu : cpus) list += (list.empty() ? "" : ",") + std::to_string(cpu);
  return "Copies: " + std::to_string(cpus.size()) + " at once on CPUs " + list + ", " +
         std::to_string(memory.perCopy) + " bytes of memory each, " +
         (memory.inCore ? "products in core" : "products out of core");
}

// The copies share the memory there is, or the memory given; a share below
// the least for the size is said here.
CopyMemory ShareMemory(const Options& options, std::size_t copies) {
  const std::uint64_t shared = options.memoryBytes.value_or(QuerySystemMemory().availablePhysical);
  const CopyMemory memory = PlanCopyMemory(shared, copies, options.size);
  if (!memory.enough) {
    std::fprintf(stderr,
                 "quillion-cli: %zu copies of %s need at least %lld bytes of memory each; there are %llu for all\n",
                 copies, std::string(TrimmedSizeLabel(options.size)).c_str(),
                 static_cast<long long>(MinimumRunMemory(options.size)), static_cast<unsigned long long>(shared));
  }
  return memory;
}

}  // namespace

int RunStress(const Options& options, const std::string& commandLine) {
  const std::string label(TrimmedSizeLabel(options.size));
  const MachineInfo machine = CollectMachineInfo();
  const StressPlan& plan = options.stressPlan;
  const std::vector<int> cpus = plan.cpus.empty() ? AllowedCpus() : plan.cpus;
  const CopyMemory memory = plan.parallel ? ShareMemory(options, cpus.size()) : CopyMemory{};
  if (plan.parallel && !memory.enough) return 1;
  std::FILE* logFile = nullptr;
  if (options.logPath) {
    logFile = std::fopen(options.logPath->c_str(), "a");
    if (!logFile) {
      std::fprintf(stderr, "ERROR: Cannot open %s: %s\n", options.logPath->c_str(), std::strerror(errno));
      return 1;
    }
  }
  StressLogFile log(logFile, options.logPath.value_or(""));
  WriteHeader(log, commandLine, machine);
  if (plan.parallel) log.Write(CopiesLine(cpus, memory));
  StressPrinter printer(log);
  StressRun run(options, printer);
  printer.Say("Stress " + label + ": every loop computed and checked; Ctrl-C stops.");
  if (plan.parallel) {
    printer.Say(CopiesLine(cpus, memory));
    RunCopies(options, run, cpus, memory.perCopy);
  } else {
    StressCopy copy(options, ".", options.memoryBytes, -1, run.EndAll());
    run.RunLoops(copy);
  }
  return run.Report(label, machine);
}

}  // namespace quillion::cli
