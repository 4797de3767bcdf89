// The decisions of a stress run apart from the runs: its arguments, when it
// goes on, what it prints and logs, and its exit status.
#include <gtest/gtest.h>

#include <cerrno>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "cli/report.h"
#include "cli/stress.h"

namespace quillion::cli {
namespace {

using namespace std::chrono_literals;
using Outcome = StressLoop::Outcome;

// A loop as the run ends it.
StressLoop Loop(std::uint64_t number, int cpu, std::uint32_t ms, Outcome outcome, std::string error,
                std::optional<FailureKind> kind = std::nullopt, std::string sensors = "") {
  StressLoop loop;
  loop.number = number;
  loop.cpu = cpu;
  loop.ms = ms;
  loop.outcome = outcome;
  loop.error = std::move(error);
  loop.kind = kind;
  loop.sensors = std::move(sensors);
  return loop;
}

// ParseCpuList keeps the order the items are written in, so "3,0-1" gives 3, 0, 1. It accepts CPUs
// from 0 to 1023 and a range whose ends are equal. It refuses empty items, reversed ranges, signs,
// spaces, letters, overflowing numbers and any CPU named twice, even through a range as in
// "0-2,1".
TEST(StressArguments, CpuLists) {
  struct Case {
    const char* text;
    std::optional<std::vector<int>> cpus;
  } cases[] = {
      {"0", std::vector<int>{0}},
      {"0,2", std::vector<int>{0, 2}},
      {"0-3", std::vector<int>{0, 1, 2, 3}},
      {"3,0-1", std::vector<int>{3, 0, 1}},
      {"5-5", std::vector<int>{5}},
      {"1023", std::vector<int>{1023}},
      {"1024", std::nullopt},
      {"", std::nullopt},
      {",", std::nullopt},
      {"0,", std::nullopt},
      {"0,,1", std::nullopt},
      {"3-1", std::nullopt},
      {"-1", std::nullopt},
      {"1-", std::nullopt},
      {"0-1-2", std::nullopt},
      {"+1", std::nullopt},
      {" 1", std::nullopt},
      {"0,0", std::nullopt},
      {"0-2,1", std::nullopt},
      {"a", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  // The streamed text names the failing input, since the cases share one EXPECT.
  for (const Case& c : cases) EXPECT_EQ(ParseCpuList(c.text), c.cpus) << '"' << c.text << '"';
}

// CpuListProblem is empty when every requested CPU is allowed, and an empty request counts as
// that. Otherwise it names the first CPU that is not allowed (5 here, not 7) and joins the allowed
// list with commas.
TEST(StressArguments, CpusOutsideTheAllowedOnesAreNamed) {
  EXPECT_EQ(CpuListProblem({0, 1}, {0, 1, 2}), "");
  EXPECT_EQ(CpuListProblem({}, {0}), "");
  EXPECT_EQ(CpuListProblem({0, 5, 7}, {0, 1, 2}), "CPU 5 does not exist or is not allowed (allowed: 0,1,2)");
}

// A bare number is seconds, and only the lowercase suffixes s, m and h are taken. 87840h is the
// largest duration accepted and one hour more is refused. Zero, fractions, days, "M", inner spaces
// and overflow are refused. Loop counts run from 1 to 999999999, with no suffix or exponent.
TEST(StressArguments, DurationsAndLoopCounts) {
  struct Case {
    const char* text;
    std::optional<std::chrono::seconds> duration;
  } durations[] = {
      {"90s", 90s}, {"90", 90s}, {"30m", 1800s}, {"2h", 7200s}, {"1s", 1s}, {"87840h", 87840h},
      {"87841h", std::nullopt}, {"0s", std::nullopt}, {"0", std::nullopt}, {"", std::nullopt}, {"s", std::nullopt},
      {"-5m", std::nullopt}, {"1.5h", std::nullopt}, {"10d", std::nullopt}, {"10M", std::nullopt},
      {"5 m", std::nullopt}, {"99999999999999999999s", std::nullopt},
  };
  for (const Case& c : durations) EXPECT_EQ(ParseDuration(c.text), c.duration) << '"' << c.text << '"';

  struct LoopCase {
    const char* text;
    std::optional<std::uint64_t> loops;
  } loops[] = {
      {"1", 1}, {"250", 250}, {"999999999", 999999999}, {"1000000000", std::nullopt}, {"0", std::nullopt},
      {"", std::nullopt}, {"-3", std::nullopt}, {"3x", std::nullopt}, {"1e3", std::nullopt},
  };
  for (const LoopCase& c : loops) EXPECT_EQ(ParseLoopCount(c.text), c.loops) << '"' << c.text << '"';
}

// A null or empty text gives no faults. Malformed items are dropped while the good ones keep their
// order: a zero loop, a missing or non-numeric loop, an unknown name, an empty name, an "@" with
// no CPU or a non-numeric one, and a CPU of 1024. A CPU of -1 in the result means any CPU.
TEST(StressArguments, InjectedFaultsComeOnlyFromWellFormedItems) {
  EXPECT_TRUE(ParseInjectedFaults(nullptr).empty());
  EXPECT_TRUE(ParseInjectedFaults("").empty());
  const auto faults = ParseInjectedFaults(
      "round:2,word:5,round:0,word,bits:3,word:x,:4,main:6,inv:7,sqr05:8,sqr:9,round:3@1,word:4@,sqr:4@x,main:2@1024");
  EXPECT_EQ(faults, (std::vector<InjectedFaultAt>{{2, -1, InjectedFault::Rounding},
                                                  {5, -1, InjectedFault::Word},
                                                  {6, -1, InjectedFault::MainLoops},
                                                  {7, -1, InjectedFault::ReciprocalSteps},
                                                  {8, -1, InjectedFault::InverseSqrtOfTwoSteps},
                                                  {9, -1, InjectedFault::SquareRootSteps},
                                                  {3, 1, InjectedFault::Rounding}}));
  // A fault aimed at a CPU goes only into that copy's loop.
  EXPECT_EQ(FaultFor(faults, 3, 1), InjectedFault::Rounding);
  // Loop 3 is aimed at CPU 1, so CPU 0 and the no-CPU value -1 both see None. Loop 2 has no CPU,
  // so it fires on CPU 0 and CPU 7 alike.
  EXPECT_EQ(FaultFor(faults, 3, 0), InjectedFault::None);
  EXPECT_EQ(FaultFor(faults, 3, -1), InjectedFault::None);
  EXPECT_EQ(FaultFor(faults, 2, 0), InjectedFault::Rounding);
  EXPECT_EQ(FaultFor(faults, 2, 7), InjectedFault::Rounding);
  EXPECT_EQ(FaultFor(faults, 10, 0), InjectedFault::None);
}

// The copies of a --parallel run share the memory equally; a share below
// the least for the length is a refusal, and a share that holds whole
// products keeps them in core.
TEST(StressArguments, CopiesShareTheMemory) {
  // available is in bytes, copies is the --parallel count and size is the length argument
  // PlanCopyMemory takes.
  struct Case {
    std::uint64_t available;
    std::size_t copies;
    std::int32_t size;
    bool enough;
    std::uint64_t perCopy;
    bool inCore;
  } cases[] = {
      {24ull << 30, 2, 25, true, 12ull << 30, true},
      {100000000, 2, 25, true, 50000000, false},          // 32M wants 268435496 in core
      {2 * 268435496ull, 2, 25, true, 268435496, true},    // exactly enough for in core
      {2 * 268435496ull - 1, 2, 25, true, 268435495, false},
      {2 * 524328ull, 2, 25, true, 524328, false},         // the least for 32M
      {2 * 524328ull - 1, 2, 25, false, 524327, false},
      {16424, 1, 14, true, 16424, false},
      {1ull << 30, 0, 14, false, 0, false},
  };
  // Each copy gets available / copies, and 100000000 over 2 gives 50000000, enough but not in
  // core. The boundaries are exact: 524328 per copy is enough and 524327 is not; 268435496 is in
  // core and one byte less is not. Zero copies give perCopy 0 and not enough instead of a
  // division.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.available) + " for " + std::to_string(c.copies));
    const CopyMemory plan = PlanCopyMemory(c.available, c.copies, c.size);
    EXPECT_EQ(plan.enough, c.enough);
    EXPECT_EQ(plan.perCopy, c.perCopy);
    EXPECT_EQ(plan.inCore, c.inCore);
  }
}

// A loop's outcome comes from the kind of its run's failure, never from
// the failure's text.
TEST(StressLoops, ComputationErrorsAreTheChecksOfTheResult) {
  struct Case {
    RunOutcome run;
    Outcome loop;
    std::optional<FailureKind> kind;
  } cases[] = {
      {RunOutcome::Finished(), Outcome::Ok, std::nullopt},
      {RunOutcome::Stopped(), Outcome::Stopped, std::nullopt},
      {RunOutcome::Failed(RunFailure::DigitsMismatch()), Outcome::ComputationError, FailureKind::DigitsMismatch},
      {RunOutcome::Failed(RunFailure::NotExactInRound()), Outcome::ComputationError, FailureKind::NotExactInRound},
      {RunOutcome::Failed(RunFailure::NotConvergent(ConvergenceCheck::Main)), Outcome::ComputationError,
       FailureKind::NotConvergent},
      {RunOutcome::Failed(RunFailure::NotConvergent(ConvergenceCheck::SquareRoot)), Outcome::ComputationError,
       FailureKind::NotConvergent},
      {RunOutcome::Failed(RunFailure::DirectoryBusy("..")), Outcome::Failed, FailureKind::DirectoryBusy},
      {RunOutcome::Failed(RunFailure::Disk("Cannot write", "ia.dat", ENOSPC)), Outcome::Failed,
       FailureKind::DiskError},
      {RunOutcome::Failed(RunFailure::CutShort("ix.dat", 3)), Outcome::Failed, FailureKind::CutShort},
      {RunOutcome::Failed(RunFailure::BufferNotAllocated(1 << 20)), Outcome::Failed, FailureKind::NotEnoughMemory},
  };
  // The loop's error is always the failure's Text(), empty when there is none. Outcome and kind
  // follow the failure alone: the three checks of the result (digits, exactness in round,
  // convergence of either check) make a computation error. Directory, disk, truncation and
  // allocation failures make a plain failure.
  for (const Case& c : cases) {
    const StressLoop loop = LoopOf(c.run);
    const std::string text = c.run.failure ? c.run.failure->Text() : "";
    EXPECT_EQ(loop.outcome, c.loop) << text;
    EXPECT_EQ(loop.kind, c.kind) << text;
    EXPECT_EQ(loop.error, text);
  }
}

// With no CPUs the plan gives -1. Otherwise loop k, counted from 1, takes cpus[(k - 1) % 3]: loop
// 4 gives index 0, which is CPU 2, and loop 7 gives CPU 2 again.
TEST(StressLoops, TheCpusTakeTurns) {
  StressPlan plan;
  EXPECT_EQ(CpuForLoop(plan, 1), -1);
  plan.cpus = {2, 0, 3};
  const int expected[] = {2, 0, 3, 2, 0, 3, 2};
  for (std::uint64_t k = 1; k <= 7; ++k) EXPECT_EQ(CpuForLoop(plan, k), expected[k - 1]) << k;
}

// Milliseconds print with three decimals, so 40 gives "0.040 s" and 61005 gives "61.005 s". The
// sensors text is placed as given, leading spaces included, before the verdict. The verdict is OK,
// ERROR: or FAILED: with the error text, or stopped.
TEST(StressLoops, OneLinePerLoop) {
  EXPECT_EQ(LoopLine(Loop(1, 0, 2981, Outcome::Ok, "")), "loop 1  cpu 0  2.981 s  OK");
  EXPECT_EQ(LoopLine(Loop(12, 3, 40, Outcome::ComputationError, "NOT EXACT IN ROUND")),
            "loop 12  cpu 3  0.040 s  ERROR: NOT EXACT IN ROUND");
  EXPECT_EQ(LoopLine(Loop(2, 1, 61005, Outcome::Failed, "Cannot write ia.dat: No space left on device")),
            "loop 2  cpu 1  61.005 s  FAILED: Cannot write ia.dat: No space left on device");
  EXPECT_EQ(LoopLine(Loop(7, 1, 1200, Outcome::Stopped, "")), "loop 7  cpu 1  1.200 s  stopped");
  EXPECT_EQ(LoopLine(Loop(3, 1, 2981, Outcome::Ok, "", std::nullopt, "  2596 MHz  67 \u00b0C")),
            "loop 3  cpu 1  2.981 s  2596 MHz  67 \u00b0C  OK");
}

// Adds the loops in order, as a run would.
StressTally TallyOf(const std::vector<StressLoop>& loops) {
  StressTally tally;
  for (const StressLoop& loop : loops) tally.Add(loop);
  return tally;
}

// A default plan has no loop or time limit, so a clean tally goes on even after 100h. Any loop
// that is not OK ends the run, a stop included.
TEST(StressLoops, WhenTheRunGoesOn) {
  StressPlan plan;
  EXPECT_TRUE(TallyOf({}).GoOn(plan, 0s));
  EXPECT_TRUE(TallyOf({Loop(1, 0, 10, Outcome::Ok, "")}).GoOn(plan, 100h));
  const StressTally wrong = TallyOf({Loop(1, 0, 10, Outcome::Ok, ""), Loop(2, 1, 3, Outcome::ComputationError, "x")});
  EXPECT_FALSE(wrong.GoOn(plan, 1s));
  EXPECT_FALSE(TallyOf({Loop(1, 0, 10, Outcome::Failed, "x")}).GoOn(plan, 1s));
  EXPECT_FALSE(TallyOf({Loop(1, 0, 10, Outcome::Stopped, "")}).GoOn(plan, 1s));

  // keepGoing lets computation errors pass but never failures.
  plan.keepGoing = true;
  EXPECT_TRUE(wrong.GoOn(plan, 1s));
  EXPECT_FALSE(TallyOf({Loop(1, 0, 10, Outcome::Failed, "x")}).GoOn(plan, 1s));

  // A limit of 2 ends the run once two loops are tallied, keepGoing or not.
  plan.loops = 2;
  EXPECT_FALSE(wrong.GoOn(plan, 1s));
  EXPECT_TRUE(TallyOf({Loop(1, 0, 10, Outcome::Ok, "")}).GoOn(plan, 1s));

  // The run goes on only while the elapsed time is below the duration: 29999 ms goes on and 30 s
  // ends it.
  plan.duration = 30s;
  EXPECT_TRUE(TallyOf({Loop(1, 0, 10, Outcome::Ok, "")}).GoOn(plan, 29999ms));
  EXPECT_FALSE(TallyOf({Loop(1, 0, 10, Outcome::Ok, "")}).GoOn(plan, 30s));
}

// The median of an even count is the lower middle value: the sorted 2900, 2950, 3000, 3100 give
// 2950.
TEST(StressLoops, ExitStatusAndSummary) {
  const StressTally right = TallyOf({Loop(1, 0, 3000, Outcome::Ok, ""), Loop(2, 1, 2900, Outcome::Ok, ""),
                                     Loop(3, 0, 3100, Outcome::Ok, ""), Loop(4, 1, 2950, Outcome::Ok, "")});
  EXPECT_EQ(right.ExitStatus(), 0);
  EXPECT_EQ(right.SummaryLines("4M", "4 loops done"),
            (std::vector<std::string>{"Stress 4M: 4 loops, 0 errors",
                                      "Times: fastest 2.900 s, median 2.950 s, slowest 3.100 s",
                                      "Ended: 4 loops done"}));

  // A wrong result outweighs a stop; the stopped loop is not counted.
  const StressTally wrong = TallyOf(
      {Loop(1, 0, 3000, Outcome::Ok, ""),
       Loop(2, 1, 10, Outcome::ComputationError, "NOT EXACT IN ROUND", FailureKind::NotExactInRound),
       Loop(3, 0, 2000, Outcome::ComputationError, "Digits do not match the known value of pi.",
      FailureKind::DigitsMismatch),
       Loop(4, 0, 20, Outcome::ComputationError, "NOT EXACT IN ROUND", FailureKind::NotExactInRound),
       Loop(5, 1, 500, Outcome::Stopped, "")});
  // Stopped loops count neither as loops nor as errors. The times come only from OK loops, here
  // just 3000 ms, so all three figures are 3.000 s. Each error gets its own line in loop order
  // before the count by kind.
  EXPECT_EQ(wrong.ExitStatus(), kExitComputationError);
  EXPECT_EQ(wrong.SummaryLines("4M", "stopped"),
            (std::vector<std::string>{"Stress 4M: 4 loops, 3 errors", "Error in loop 2 on cpu 1: NOT EXACT IN ROUND",
                                      "Error in loop 3 on cpu 0: Digits do not match the known value of pi.",
                                      "Error in loop 4 on cpu 0: NOT EXACT IN ROUND",
                                      "Errors by kind: not exact in round 2, digits that do not match 1",
                                      "Times: fastest 3.000 s, median 3.000 s, slowest 3.000 s", "Ended: stopped"}));

  // A failure gives status 1 even after a good loop.
  EXPECT_EQ(TallyOf({Loop(1, 0, 3000, Outcome::Ok, ""), Loop(2, 0, 5, Outcome::Failed, "disk full")}).ExitStatus(), 1);

  // The copies of a --parallel run: a line for each CPU before the end.
  const StressTally copies = TallyOf({Loop(1, 1, 3100, Outcome::Ok, ""),
                                      Loop(1, 0, 3000, Outcome::Ok, ""),
                                      Loop(2, 0, 2900, Outcome::Ok, ""),
                                      Loop(2, 1, 10, Outcome::ComputationError, "NOT EXACT IN ROUND",
      FailureKind::NotExactInRound)});
  // When the third argument is true, one line per CPU follows the overall times, in CPU order. The
  // error loop's 10 ms is left out of every time, so CPU 0's 3000 and 2900 give a median of 2.900
  // and CPU 1 has only 3100. A count of one reads "1 error".
  EXPECT_EQ(copies.SummaryLines("4M", "a computation error", true),
            (std::vector<std::string>{"Stress 4M: 4 loops, 1 error", "Error in loop 2 on cpu 1: NOT EXACT IN ROUND",
                                      "Errors by kind: not exact in round 1",
                                      "Times: fastest 2.900 s, median 3.000 s, slowest 3.100 s",
                                      "cpu 0: 2 loops, 0 errors, fastest 2.900 s, median 2.900 s, slowest 3.000 s",
                                      "cpu 1: 2 loops, 1 error, fastest 3.100 s, median 3.100 s, slowest 3.100 s",
                                      "Ended: a computation error"}));
  // With only a stopped loop nothing was counted, and the status is 1, not 0.
  const StressTally none = TallyOf({Loop(1, 0, 700, Outcome::Stopped, "")});
  EXPECT_EQ(none.ExitStatus(), 1);
  EXPECT_EQ(none.SummaryLines("32M", "stopped")[0], "Stress 32M: 0 loops, 0 errors");
  EXPECT_EQ(none.SummaryLines("32M", "stopped")[1], "Times: no loop ran to a checked end");
}

// loop_ms lists every loop's time, the error loop's 10 included, while fastest, median and slowest
// use the OK loop only. The quotes in the processor name come out escaped.
TEST(StressLoops, JsonReport) {
  const StressTally tally = TallyOf({Loop(1, 0, 3000, Outcome::Ok, ""),
                                     Loop(2, 1, 10, Outcome::ComputationError, "NOT EXACT IN ROUND",
      FailureKind::NotExactInRound)});
  // The fields are given in the order of the "machine" keys in the JSON.
  MachineInfo machine{"Some \"CPU\"", 2, 4096, 1024, "Linux 6 x86_64", "AVX2", "GCC 12", "Release"};
  EXPECT_EQ(StressJsonReport(22, tally, "a computation error", machine, 3),
            "{\"stress\":true,\"size\":\"4M\",\"loops\":2,\"errors\":[{\"loop\":2,\"cpu\":1,"
            "\"kind\":\"not exact in round\",\"error\":"
            "\"NOT EXACT IN ROUND\"}],\"loop_ms\":[3000,10],\"fastest_ms\":3000,\"median_ms\":3000,"
            "\"slowest_ms\":3000,\"ended\":\"a computation error\",\"machine\":{\"processor\":\"Some \\\"CPU\\\"\","
            "\"logical_cpus\":2,\"memory_bytes\":4096,\"available_bytes\":1024,\"kernel\":\"Linux 6 x86_64\","
            "\"instruction_set\":\"AVX2\",\"compiler\":\"GCC 12\",\"build\":\"Release\"},\"exit_status\":3}");
  // A --parallel run adds each CPU's loops, errors and times.
  const std::string parallel = StressJsonReport(22, tally, "a computation error", machine, 3, true);
  // For CPU 1, whose only loop failed, there is no OK time, so its three times are null. The
  // per_cpu array sits just before "ended".
  EXPECT_NE(parallel.find(",\"per_cpu\":[{\"cpu\":0,\"loops\":1,\"errors\":0,\"fastest_ms\":3000,\"median_ms\":3000,"
                          "\"slowest_ms\":3000},{\"cpu\":1,\"loops\":1,\"errors\":1,\"fastest_ms\":null,"
                          "\"median_ms\":null,\"slowest_ms\":null}],\"ended\":"),
            std::string::npos)
      << parallel;
}

// Runs body with the time zone set to zone, then restores the old one.
template <typename Body>
void InZone(const char* zone, Body body) {
  // Copied to a string because setenv may overwrite the storage that getenv points to.
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  ::setenv("TZ", zone, 1);
  ::tzset();
  // TZ is unset again afterwards if it was unset before, and tzset reloads the zone each time.
  body();
  if (old) ::setenv("TZ", saved.c_str(), 1); else ::unsetenv("TZ");
  ::tzset();
}

// POSIX TZ offsets are written west-positive, so "-5:30" is 5:30 east of UTC. The stamp gives the
// offset with its sign and minutes, and the third zone moves the date back a day.
TEST(StressLog, TimestampsAreLocalWithTheirOffset) {
  const std::time_t when = 1797130867;  // 2026-12-13T03:01:07Z
  InZone("UTC0", [&] { EXPECT_EQ(LogTimestamp(when), "2026-12-13T03:01:07+00:00"); });
  InZone("<+0530>-5:30", [&] { EXPECT_EQ(LogTimestamp(when), "2026-12-13T08:31:07+05:30"); });
  InZone("<-0930>9:30", [&] { EXPECT_EQ(LogTimestamp(when), "2026-12-12T17:31:07-09:30"); });
}

// Only arguments with a space, a quote or no text are quoted. A quote inside becomes '\'' (the C++
// literal doubles the backslash), and an empty argument becomes ''.
TEST(StressLog, TheCommandLineAsTyped) {
  const char* argv[] = {"quillion-cli", "--stress", "4M", "--log", "my log.txt", "--cpu", "0,1", "it's", ""};
  EXPECT_EQ(CommandLineText(9, argv), "quillion-cli --stress 4M --log 'my log.txt' --cpu 0,1 'it'\\''s' ''");
}

}  // namespace
}  // namespace quillion::cli
