// The stability test of quillion-cli --stress: the same calculation again and
// again, each loop a full, checked run, until it is stopped, a number of loops
// or a time has passed, or (unless told to go on) a result is wrong. This file
// holds what the loop decides and prints; stress_run.cpp drives the runs.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calc/driver.h"

namespace quillion::cli {

// Exit status of a stress run in which a result was wrong.
inline constexpr int kExitComputationError = 3;

// "0", "0,2", "0-3", "4,0-1": logical CPU numbers in the order given, each
// below 1024 and none twice. Nothing for anything else (empty items, reversed
// ranges, signs, spaces).
std::optional<std::vector<int>> ParseCpuList(std::string_view text);

// Why the CPUs cannot be used: the first one that is not among the allowed
// ones (offline, absent, or outside the process's affinity); empty when all are.
std::string CpuListProblem(const std::vector<int>& cpus, const std::vector<int>& allowed);

// "90s", "30m", "2h" or a plain number of seconds; nothing for zero, signs,
// other suffixes and more than 10 years.
std::optional<std::chrono::seconds> ParseDuration(std::string_view text);

// A positive count of loops below 10^9.
std::optional<std::uint64_t> ParseLoopCount(std::string_view text);

// The faults a test asks for through QUILLION_TEST_FAULT: a comma-separated
// list of KIND:LOOP or KIND:LOOP@CPU, KIND being "word" (a word of a work
// file changed: wrong digits), "round" (a coefficient disturbed before the
// rounding check), or "main", "inv", "sqr05", "sqr" (that iteration given too
// few steps: it fails its convergence check), LOOP the loop it goes into (1
// for a single run), CPU the copy it is aimed at in a --parallel run (or the
// CPU the loop is held to); without @CPU, every copy's loop LOOP. Unknown
// items are ignored, so a misspelt value injects nothing rather than failing
// a real run.
struct InjectedFaultAt {
  std::uint64_t loop;
  int cpu;  // -1: any
  InjectedFault fault;
  bool operator==(const InjectedFaultAt&) const = default;
};
std::vector<InjectedFaultAt> ParseInjectedFaults(const char* text);
// The fault for loop number of the copy on cpu; None when there is none.
InjectedFault FaultFor(const std::vector<InjectedFaultAt>& faults, std::uint64_t loop, int cpu);

// The name of the environment variable, meant for tests only.
inline constexpr const char* kFaultVariable = "QUILLION_TEST_FAULT";

struct StressLoop {
  enum class Outcome { Ok, ComputationError, Failed, Stopped };
  std::uint64_t number = 0;  // from 1
  int cpu = -1;              // the CPU it ran on at its end (sched_getcpu)
  std::uint32_t ms = 0;      // the run's time; for a stopped or failed loop, how long it went
  Outcome outcome = Outcome::Ok;
  std::string error;         // the message of an error or failure
  std::optional<FailureKind> kind;  // of an error or failure of the run
  std::string sensors;       // the CPU's clock and temperature at the end ("  2596 MHz  67 °C"), when read
};

// A loop as its run ended: a computation error (wrong digits, a failed
// rounding or convergence check) or a failure of another kind (a full disk,
// no memory, a busy directory), told apart by the failure's kind.
StressLoop LoopOf(const RunOutcome& outcome);

// "loop 3  cpu 1  2.981 s  OK", "... ERROR: NOT EXACT IN ROUND",
// "... FAILED: <message>", "... stopped", the clock and temperature after the
// time when they were read ("loop 3  cpu 1  2.981 s  2596 MHz  67 °C  OK").
std::string LoopLine(const StressLoop& loop);

// What a stress run asks for and when it ends.
struct StressPlan {
  std::optional<std::uint64_t> loops;          // at most this many loops
  std::optional<std::chrono::seconds> duration;  // no loop starts after this
  bool keepGoing = false;                      // go on after a computation error
  std::vector<int> cpus;                       // loop k on cpus[(k - 1) % size]; none: not pinned
  bool parallel = false;                       // one copy on each CPU at once, each running the plan
};

// How much memory each of copies runs of 2^size decimals at once may have,
// from what the machine (or its control group, or --memory) has for all:
// an equal share, refused when it is below the least the length can be
// sized for; inCore when a copy's transform buffer then holds whole products.
struct CopyMemory {
  bool enough = false;
  std::uint64_t perCopy = 0;
  bool inCore = false;
};
CopyMemory PlanCopyMemory(std::uint64_t available, std::size_t copies, std::int32_t size);

// The CPU that loop number (from 1) is pinned to; -1 when the plan pins none.
int CpuForLoop(const StressPlan& plan, std::uint64_t number);

// The loops as they end, what they sum up to, and whether to go on.
class StressTally {
 public:
  void Add(const StressLoop& loop) { loops_.push_back(loop); }
  const std::vector<StressLoop>& Loops() const { return loops_; }
  std::uint64_t ComputationErrors() const;
  // The computation errors of each kind, in the order of the kinds.
  std::map<FailureKind, std::uint64_t> ErrorsByKind() const;
  // The loops that ran to an end, right or wrong: all but a stopped one.
  std::uint64_t CompletedLoops() const;

  // Whether another loop starts, elapsed after the start of the stress run.
  bool GoOn(const StressPlan& plan, std::chrono::steady_clock::duration elapsed) const;

  // 0 when every loop was right, 3 when any result was wrong, 1 when the
  // run was stopped or failed otherwise.
  int ExitStatus() const;

  // The times of the loops that ran to a checked end: fastest, median (the
  // lower middle one of an even count) and slowest; nothing when none did.
  struct Times {
    std::uint32_t fastest, median, slowest;
  };
  std::optional<Times> OkTimes() const;

  // The summary lines:
  //   "Stress 4M: 12 loops, 1 error"
  //   "Error in loop 3 on cpu 1: NOT EXACT IN ROUND"       (one per error)
  //   "Errors by kind: not exact in round 1"                (when any)
  //   "Times: fastest 2.950 s, median 2.981 s, slowest 3.120 s"
  //   "cpu 1: 12 loops, 0 errors, fastest ..., median ..., slowest ..."  (one per CPU, with perCpu)
  //   "Ended: <why>"
  std::vector<std::string> SummaryLines(std::string_view sizeLabel, std::string_view ending,
                                        bool perCpu = false) const;

  // The loops that ended on each CPU, in the order of the CPUs.
  std::map<int, StressTally> ByCpu() const;
  // "cpu 1: 12 loops, 0 errors, fastest ..., median ..., slowest ...", one
  // line for each CPU.
  std::vector<std::string> PerCpuLines() const;

 private:
  std::vector<StressLoop> loops_;
};

// Seconds with milliseconds: "2.981 s".
std::string FormatSeconds(std::uint32_t ms);

// ISO 8601 local time with its offset from UTC: "2026-12-13T02:41:07+01:00".
std::string LogTimestamp(std::time_t when);

// The command line as typed, arguments with blanks or quotes quoted.
std::string CommandLineText(int argc, const char* const* argv);

}  // namespace quillion::cli
