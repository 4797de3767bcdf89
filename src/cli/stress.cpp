/*
 * Holds the parsing and bookkeeping of stress runs. It reads CPU lists, durations, loop counts and
 * injected faults. StressTally keeps one StressLoop per loop, made by LoopOf from a RunOutcome and
 * placed on a CPU by CpuForLoop. From those records it derives the counts, whether another loop
 * starts (GoOn), the exit status, the fastest, median and slowest times, per-CPU tallies and the
 * summary lines. The remaining helpers format a loop's line, a log timestamp with its zone offset,
 * and the command line as text that can be pasted back into a shell.
 */
#include "cli/stress.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace quillion::cli {
namespace {

// CPU numbers run from 0 to 1023.
constexpr int kCpuLimit = 1024;

// Digits only, below limit; nothing otherwise.
std::optional<std::uint64_t> Number(std::string_view s, std::uint64_t limit) {
  // Twelve digits at most keep value * 10 within 64 bits, since 10^12 is far below 2^64.
  if (s.empty() || s.size() > 12) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  // The limit is exclusive, unlike ParseDigits in options.cpp.
  if (value >= limit) return std::nullopt;
  return value;
}

// Splits at commas, keeping empty items.
std::vector<std::string_view> Items(std::string_view text) {
  // "0,,2" gives "0", "", "2", and an empty text gives one empty item. Number refuses both empty
  // items, so an empty CPU list is refused.
  std::vector<std::string_view> items;
  for (;;) {
    const std::size_t comma = text.find(',');
    items.push_back(text.substr(0, comma));
    if (comma == std::string_view::npos) return items;
    text.remove_prefix(comma + 1);
  }
}

}  // namespace

std::optional<std::vector<int>> ParseCpuList(std::string_view text) {
  std::vector<int> cpus;
  for (std::string_view item : Items(text)) {
    // Without a dash, substr(0, npos) is the whole item and last equals first.
    const std::size_t dash = item.find('-');
    const auto first = Number(item.substr(0, dash), kCpuLimit);
    const auto last = dash == std::string_view::npos ? first : Number(item.substr(dash + 1), kCpuLimit);
    // "3-1" (reversed) and "-3" (no first number) are both refused.
    if (!first || !last || *last < *first) return std::nullopt;
    for (auto cpu = *first; cpu <= *last; ++cpu) {
      // Duplicates are refused, overlaps included: "0-2,1" fails. The order given is kept, so
      // "3,1" gives [3, 1], and CpuForLoop walks the CPUs in that order.
      if (std::find(cpus.begin(), cpus.end(), static_cast<int>(cpu)) != cpus.end()) return std::nullopt;
      cpus.push_back(static_cast<int>(cpu));
    }
  }
  return cpus;
}

// Names the first CPU that is not allowed, together with the whole allowed list. An empty list of
// CPUs finds no problem.
std::string CpuListProblem(const std::vector<int>& cpus, const std::vector<int>& allowed) {
  for (int cpu : cpus) {
    if (std::find(allowed.begin(), allowed.end(), cpu) == allowed.end()) {
      std::string list;
      for (int a : allowed) list += (list.empty() ? "" : ",") + std::to_string(a);
      return "CPU " + std::to_string(cpu) + " does not exist or is not allowed (allowed: " + list + ")";
    }
  }
  return {};
}

std::optional<std::chrono::seconds> ParseDuration(std::string_view text) {
  std::uint64_t unit = 1;
  if (!text.empty()) {
    switch (text.back()) {
      // A missing suffix means seconds, so "90" equals "90s".
      case 's': unit = 1; text.remove_suffix(1); break;
      case 'm': unit = 60; text.remove_suffix(1); break;
      case 'h': unit = 3600; text.remove_suffix(1); break;
      default: break;
    }
  }
  constexpr std::uint64_t kTenYears = 10ULL * 366 * 24 * 3600;
  // Ten years, counted as 10 * 366 days, is 316224000 s. The + 1 lets a count of exactly kTenYears
  // / unit through Number's exclusive limit. "2h" gives 7200 s.
  const auto count = Number(text, kTenYears / unit + 1);
  if (!count || *count == 0) return std::nullopt;
  return std::chrono::seconds(static_cast<std::chrono::seconds::rep>(*count * unit));
}

std::optional<std::uint64_t> ParseLoopCount(std::string_view text) {
  // A count of 1 to 999999999 loops.
  const auto count = Number(text, 1000000000);
  if (!count || *count == 0) return std::nullopt;
  return count;
}

StressLoop LoopOf(const RunOutcome& outcome) {
  StressLoop loop;
  // A finished run keeps the default record. Here and below, number, cpu, ms and sensors are not
  // set.
  if (outcome.IsFinished()) return loop;
  if (!outcome.failure) {
    // Not finished yet with no failure: the run was stopped.
    loop.outcome = StressLoop::Outcome::Stopped;
    return loop;
  }
  loop.kind = outcome.failure->Kind();
  loop.error = outcome.failure->Text();
  // The split matters downstream. GoOn may go on after a computation error but never after a
  // failure, and ExitStatus gives kExitComputationError only for computation errors.
  loop.outcome = outcome.failure->IsComputationError() ? StressLoop::Outcome::ComputationError
                                                       : StressLoop::Outcome::Failed;
  return loop;
}

// Reads items of the form "kind:loop" or "kind:loop@cpu", comma-separated. "round:3@1,word:2"
// gives Rounding at loop 3 on CPU 1 only, and Word at loop 2 on any CPU (cpu -1). An item that
// does not parse is skipped without an error.
std::vector<InjectedFaultAt> ParseInjectedFaults(const char* text) {
  static constexpr std::pair<std::string_view, InjectedFault> kKinds[] = {
      {"word", InjectedFault::Word},
      {"round", InjectedFault::Rounding},
      {"main", InjectedFault::MainLoops},
      {"inv", InjectedFault::ReciprocalSteps},
      {"sqr05", InjectedFault::InverseSqrtOfTwoSteps},
      {"sqr", InjectedFault::SquareRootSteps},
  };
  std::vector<InjectedFaultAt> faults;
  if (!text) return faults;
  for (std::string_view item : Items(text)) {
    const std::size_t colon = item.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view kind = item.substr(0, colon);
    std::string_view where = item.substr(colon + 1);
    int cpu = -1;
    if (const std::size_t at = where.find('@'); at != std::string_view::npos) {
      const auto number = Number(where.substr(at + 1), kCpuLimit);
      if (!number) continue;
      cpu = static_cast<int>(*number);
      where = where.substr(0, at);
    }
    const auto loop = Number(where, 1000000000);
    if (!loop || *loop == 0) continue;
    // Kinds are compared whole, so "sqr05" never matches "sqr". An unknown kind adds nothing.
    for (const auto& [name, fault] : kKinds) {
      if (kind == name) faults.push_back({*loop, cpu, fault});
    }
  }
  return faults;
}

// The first matching entry wins. An entry with cpu -1 fits any CPU. A caller passing cpu -1
// matches only entries given without "@".
InjectedFault FaultFor(const std::vector<InjectedFaultAt>& faults, std::uint64_t loop, int cpu) {
  for (const InjectedFaultAt& f : faults) {
    if (f.loop == loop && (f.cpu < 0 || f.cpu == cpu)) return f.fault;
  }
  return InjectedFault::None;
}

CopyMemory PlanCopyMemory(std::uint64_t available, std::size_t copies, std::int32_t size) {
  CopyMemory plan;
  if (copies == 0) return plan;
  // Integer division, so up to copies - 1 bytes go unassigned.
  plan.perCopy = available / copies;
  plan.enough = static_cast<std::int64_t>(plan.perCopy) >= MinimumRunMemory(size);
  // A whole product's two transforms: 8n doubles and the buffer's five more.
  const std::uint64_t words = std::uint64_t{1} << (size - 3);
  plan.inCore = plan.perCopy >= (8 * words + 5) * 8;
  return plan;
}

std::string FormatSeconds(std::uint32_t ms) {
  char text[32];
  // 1234 ms gives "1.234 s".
  std::snprintf(text, sizeof text, "%u.%03u s", ms / 1000, ms % 1000);
  return text;
}

std::string LoopLine(const StressLoop& loop) {
  // sensors is appended directly after the time.
  std::string line = "loop " + std::to_string(loop.number) + "  cpu " + std::to_string(loop.cpu) + "  " +
                     FormatSeconds(loop.ms) + loop.sensors + "  ";
  switch (loop.outcome) {
    case StressLoop::Outcome::Ok: return line + "OK";
    case StressLoop::Outcome::ComputationError: return line + "ERROR: " + loop.error;
    case StressLoop::Outcome::Failed: return line + "FAILED: " + loop.error;
    case StressLoop::Outcome::Stopped: return line + "stopped";
  }
  // Reached only for a value outside the enumeration.
  return line;
}

int CpuForLoop(const StressPlan& plan, std::uint64_t number) {
  // Round robin over the list: with cpus {2, 5}, loop 1 runs on 2, loop 2 on 5, and loop 3 on 2
  // again. With no list, or for loop 0, the result is -1.
  if (plan.cpus.empty() || number == 0) return -1;
  return plan.cpus[(number - 1) % plan.cpus.size()];
}

std::uint64_t StressTally::ComputationErrors() const {
  return static_cast<std::uint64_t>(std::count_if(loops_.begin(), loops_.end(), [](const StressLoop& l) {
    return l.outcome == StressLoop::Outcome::ComputationError;
  }));
}

std::map<FailureKind, std::uint64_t> StressTally::ErrorsByKind() const {
  // A std::map keeps the kinds ordered. A computation error without a kind is not counted, so the
  // sum can fall below ComputationErrors.
  std::map<FailureKind, std::uint64_t> counts;
  for (const StressLoop& loop : loops_) {
    if (loop.outcome == StressLoop::Outcome::ComputationError && loop.kind) ++counts[*loop.kind];
  }
  return counts;
}

std::uint64_t StressTally::CompletedLoops() const {
  return static_cast<std::uint64_t>(std::count_if(loops_.begin(), loops_.end(), [](const StressLoop& l) {
    // Failed loops count as completed; only stopped ones do not.
    return l.outcome != StressLoop::Outcome::Stopped;
  }));
}

// Asked before each new loop. A stopped or failed last loop always ends the run; a computation
// error ends it unless keepGoing is set. The loop cap counts every record, and the duration is
// checked only between loops, so a loop started before the limit runs to its end.
bool StressTally::GoOn(const StressPlan& plan, std::chrono::steady_clock::duration elapsed) const {
  if (!loops_.empty()) {
    const StressLoop& last = loops_.back();
    if (last.outcome == StressLoop::Outcome::Stopped || last.outcome == StressLoop::Outcome::Failed) return false;
    if (last.outcome == StressLoop::Outcome::ComputationError && !plan.keepGoing) return false;
  }
  if (plan.loops && loops_.size() >= *plan.loops) return false;
  if (plan.duration && elapsed >= *plan.duration) return false;
  return true;
}

int StressTally::ExitStatus() const {
  // Computation errors outrank everything. Otherwise any loop that is not OK gives 1, and an empty
  // tally gives 0.
  if (ComputationErrors() > 0) return kExitComputationError;
  for (const StressLoop& loop : loops_) {
    if (loop.outcome != StressLoop::Outcome::Ok) return 1;
  }
  return 0;
}

std::optional<StressTally::Times> StressTally::OkTimes() const {
  std::vector<std::uint32_t> times;
  for (const StressLoop& loop : loops_) {
    if (loop.outcome == StressLoop::Outcome::Ok) times.push_back(loop.ms);
  }
  if (times.empty()) return std::nullopt;
  std::sort(times.begin(), times.end());
  // The median is the lower middle for an even count: sorted [4, 7, 9, 12] gives index 1, that is
  // 7.
  return Times{times.front(), times[(times.size() - 1) / 2], times.back()};
}

std::map<int, StressTally> StressTally::ByCpu() const {
  std::map<int, StressTally> byCpu;
  // Each loop is copied into a tally of its own CPU, and the map orders those tallies by CPU
  // number.
  for (const StressLoop& loop : loops_) byCpu[loop.cpu].Add(loop);
  return byCpu;
}

std::vector<std::string> StressTally::PerCpuLines() const {
  std::vector<std::string> lines;
  for (const auto& [cpu, tally] : ByCpu()) {
    const std::uint64_t done = tally.CompletedLoops();
    const std::uint64_t wrong = tally.ComputationErrors();
    // The singular and plural forms follow the counts: "1 loop", "2 loops".
    std::string line = "cpu " + std::to_string(cpu) + ": " + std::to_string(done) + (done == 1 ? " loop, " : " loops, ") +
                       std::to_string(wrong) + (wrong == 1 ? " error" : " errors");
    if (const auto times = tally.OkTimes()) {
      line += ", fastest " + FormatSeconds(times->fastest) + ", median " + FormatSeconds(times->median) +
              ", slowest " + FormatSeconds(times->slowest);
    }
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> StressTally::SummaryLines(std::string_view sizeLabel, std::string_view ending,
                                                   bool perCpu) const {
  // The lines come in order: totals, one line per computation error, counts by kind, times,
  // per-CPU lines when asked for, then the ending.
  const std::uint64_t errors = ComputationErrors();
  const std::uint64_t completed = CompletedLoops();
  std::vector<std::string> lines;
  lines.push_back("Stress " + std::string(sizeLabel) + ": " + std::to_string(completed) +
                  (completed == 1 ? " loop, " : " loops, ") + std::to_string(errors) +
                  (errors == 1 ? " error" : " errors"));
  for (const StressLoop& loop : loops_) {
    if (loop.outcome != StressLoop::Outcome::ComputationError) continue;
    lines.push_back("Error in loop " + std::to_string(loop.number) + " on cpu " + std::to_string(loop.cpu) + ": " +
                    loop.error);
  }
  if (const auto byKind = ErrorsByKind(); !byKind.empty()) {
    std::string line = "Errors by kind:";
    for (const auto& [kind, count] : byKind) {
      // line ends with ':' only before the first kind, so the first kind is set off by a space and
      // each later one by a comma.
      line += (line.back() == ':' ? " " : ", ") + std::string(FailureKindName(kind)) + " " + std::to_string(count);
    }
    lines.push_back(line);
  }
  if (const auto times = OkTimes()) {
    lines.push_back("Times: fastest " + FormatSeconds(times->fastest) + ", median " + FormatSeconds(times->median) +
                    ", slowest " + FormatSeconds(times->slowest));
  } else {
    lines.push_back("Times: no loop ran to a checked end");
  }
  if (perCpu) {
    const std::vector<std::string> cpuLines = PerCpuLines();
    lines.insert(lines.end(), cpuLines.begin(), cpuLines.end());
  }
  lines.push_back("Ended: " + std::string(ending));
  return lines;
}

std::string LogTimestamp(std::time_t when) {
  std::tm local{};
  // localtime_r and tm_gmtoff are POSIX and BSD/glibc interfaces, not standard C++.
  localtime_r(&when, &local);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  const long offset = local.tm_gmtoff;
  const long magnitude = offset < 0 ? -offset : offset;
  char zone[32];
  // An offset of -19800 s gives "-05:30": 19800 / 3600 = 5 hours and 19800 / 60 % 60 = 30 minutes.
  std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", offset < 0 ? '-' : '+', magnitude / 3600, magnitude / 60 % 60);
  return std::string(text) + zone;
}

std::string CommandLineText(int argc, const char* const* argv) {
  std::string line;
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (i > 0) line += ' ';
    // An argument with no space, tab, quote, backslash, $ or backtick is copied as is. An empty
    // argument fails the first test and is written as ''.
    if (!arg.empty() && arg.find_first_of(" \t\"'\\$`") == std::string_view::npos) {
      line += arg;
      continue;
    }
    line += '\'';
    for (char c : arg) {
      // Inside single quotes, a quote is written as '\'' (close, escaped quote, reopen), so "it's"
      // becomes 'it'\''s'.
      if (c == '\'') line += "'\\''";
      else line += c;
    }
    line += '\'';
  }
  return line;
}

}  // namespace quillion::cli
