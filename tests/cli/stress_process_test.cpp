// quillion-cli --stress as a person runs it: the loops, the CPUs they ran on,
// the log it appends to, the injected errors it must catch, a stop by Ctrl-C,
// and the exit statuses.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_process.h"
#include "platform/machine.h"
#include "support/scratch.h"

namespace quillion {
namespace {

using testing::CliProcess;
using testing::ReadFile;
using testing::CpuListText;
using testing::LoopLines;
using testing::TwoAllowedCpus;
using testing::RunCli;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Runs quillion-cli with QUILLION_TEST_FAULT set to fault in the child only.
int RunWithFault(const std::string& directory, const char* fault, const std::vector<std::string>& args,
                 std::string* out, std::string* err) {
  return RunCli(directory, args, out, err, [fault] { ::setenv("QUILLION_TEST_FAULT", fault, 1); });
}

const std::vector<std::string> kLeftByARun = {"pi_data.txt", "pi_rec.dat"};

// Every loop reports the CPU that sched_getcpu gave at its end, and with
// --cpu that is the CPU the loop was held to: loop k on the k-th in turn.
TEST(StressProcess, EachLoopRunsOnItsCpuInTurn) {
  const std::vector<int> allowed = AllowedCpus();
  ASSERT_FALSE(allowed.empty());
  std::string list;
  for (int cpu : allowed) list += (list.empty() ? "" : ",") + std::to_string(cpu);
  testing::ScratchDir dir;
  const std::size_t loops = 2 * allowed.size() + 1;
  std::string out, err;
  ASSERT_EQ(RunCli(dir.Path(), {"--stress", "16K", "--loops", std::to_string(loops), "--cpu", list}, &out, &err), 0)
      << err;
  EXPECT_EQ(err, "");
  const auto lines = LoopLines(out);
  ASSERT_EQ(lines.size(), loops) << out;
  for (std::size_t k = 0; k < loops; ++k) {
    // The clock and temperature follow the time where the machine tells them.
    const std::regex line("loop " + std::to_string(k + 1) + "  cpu " + std::to_string(allowed[k % allowed.size()]) +
                          "  [0-9]+\\.[0-9]{3} s(  [0-9]+ MHz)?(  [0-9]+ \u00b0C)?  OK");
    EXPECT_TRUE(std::regex_match(lines[k], line)) << lines[k];
  }
  EXPECT_NE(out.find("Stress 16K: " + std::to_string(loops) + " loops, 0 errors\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Ended: " + std::to_string(loops) + " loops done\n"), std::string::npos) << out;
  // Every loop is an ordinary run: the best time is recorded, no work file stays.
  EXPECT_EQ(dir.Entries(), kLeftByARun);
  std::string table;
  ASSERT_EQ(RunCli(dir.Path(), {"--table"}, &table), 0);
  EXPECT_EQ(table.find("Not calculated.   [  16K]"), std::string::npos) << table;
}

// A CPU that does not exist or is not allowed is refused before anything is
// touched, for a stress run and a single run alike.
TEST(StressProcess, ACpuThatCannotBeUsedIsABadArgument) {
  const std::vector<int> allowed = AllowedCpus();
  const int absent = allowed.back() + 1 < 1024 ? allowed.back() + 1 : 1023;
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--stress", "16K", "--cpu", std::to_string(absent), "--log", "s.log"},
           {"--stress", "16K", "--cpu", std::to_string(allowed.front()) + "," + std::to_string(absent)},
           {"16K", "--cpu", std::to_string(absent)},
           {"16K", "--cpu", "0-"}}) {
    testing::ScratchDir dir;
    std::string out, err;
    EXPECT_EQ(RunCli(dir.Path(), args, &out, &err), 2) << args[2];
    EXPECT_EQ(out, "");
    EXPECT_NE(err.find("quillion-cli: "), std::string::npos) << err;
    EXPECT_TRUE(dir.Entries().empty()) << args[2];
  }
}

// A single run with --cpu runs there; --json tells the machine it ran on.
TEST(StressProcess, ASingleRunHeldToACpu) {
  testing::ScratchDir dir;
  std::string out, err;
  const int cpu = AllowedCpus().back();
  ASSERT_EQ(RunCli(dir.Path(), {"16K", "--cpu", std::to_string(cpu), "--json"}, &out, &err), 0) << err;
  EXPECT_NE(out.find("Verified: digits are correct."), std::string::npos);
  EXPECT_NE(out.find("\"machine\":{\"processor\":"), std::string::npos) << out;
  EXPECT_NE(out.find("\"instruction_set\":"), std::string::npos) << out;
}

// The log: a header with the command line and the machine, a line per loop,
// the summary, every line stamped; a second run appends to it.
TEST(StressProcess, TheLogFileIsAppendedWithStampedLines) {
  testing::ScratchDir dir;
  std::string out, err;
  ASSERT_EQ(RunCli(dir.Path(), {"--stress", "16K", "--loops", "2", "--log", "stress.log"}, &out, &err), 0) << err;
  ASSERT_EQ(RunCli(dir.Path(), {"--stress", "16K", "--loops", "1", "--log=stress.log"}, &out, &err), 0) << err;
  const auto lines = Lines(ReadFile(dir.File("stress.log")));
  const std::regex stamp("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[+-][0-9]{2}:[0-9]{2} (.*)");
  std::vector<std::string> texts;
  for (const std::string& line : lines) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, stamp)) << line;
    texts.push_back(m[1]);
  }
  const std::vector<std::string> head = {"Quillion " QUILLION_VERSION " stress test",
                                         "Command: " QUILLION_CLI " --stress 16K --loops 2 --log stress.log"};
  const char* fields[] = {"Processor: ", "Logical CPUs: ", "Memory: ", "Kernel: ", "Instruction set: ", "Compiler: ",
                          "Build: "};
  const std::size_t oneRun = 2 + std::size(fields) + 2 + 3;  // head, machine, loops, summary
  ASSERT_EQ(texts.size(), oneRun + oneRun - 1) << ReadFile(dir.File("stress.log"));
  EXPECT_EQ(texts[0], head[0]);
  EXPECT_EQ(texts[1], head[1]);
  for (std::size_t i = 0; i < std::size(fields); ++i) EXPECT_EQ(texts[2 + i].rfind(fields[i], 0), 0u) << texts[2 + i];
  EXPECT_EQ(texts[9].rfind("loop 1  cpu ", 0), 0u) << texts[9];
  EXPECT_EQ(texts[10].rfind("loop 2  cpu ", 0), 0u) << texts[10];
  EXPECT_EQ(texts[11], "Stress 16K: 2 loops, 0 errors");
  EXPECT_EQ(texts[12].rfind("Times: fastest ", 0), 0u);
  EXPECT_EQ(texts[13], "Ended: 2 loops done");
  EXPECT_EQ(texts[14], head[0]);
  EXPECT_EQ(texts.back(), "Ended: 1 loop done");
  // The loop lines of the log are those of the standard output.
  EXPECT_EQ(LoopLines(out), std::vector<std::string>{texts[texts.size() - 4]});
}

TEST(StressProcess, ALogThatCannotBeOpenedFailsBeforeAnyRun) {
  testing::ScratchDir dir;
  std::string out, err;
  EXPECT_EQ(RunCli(dir.Path(), {"--stress", "16K", "--loops", "1", "--log", "no/such/dir/s.log"}, &out, &err), 1);
  EXPECT_NE(err.find("ERROR: Cannot open no/such/dir/s.log"), std::string::npos) << err;
  EXPECT_EQ(out, "");
  EXPECT_TRUE(dir.Entries().empty());
}

// An injected fault in a given loop: the loop is caught and named with its
// CPU, in the output and the log; the stress run stops with status 3, or with
// --keep-going counts it and goes on; no work file is left.
TEST(StressProcess, InjectedErrorsAreCaught) {
  const int cpu = AllowedCpus().front();
  const std::string cpuText = std::to_string(cpu);
  struct Case {
    const char* fault;
    bool keepGoing;
    std::vector<std::string> loopEnds;  // each loop line after its time
  } cases[] = {
      {"round:2", false, {"OK", "ERROR: NOT EXACT IN ROUND"}},
      {"word:1", false, {"ERROR: Digits do not match the known value of pi."}},
      {"word:2,round:3", true,
       {"OK", "ERROR: Digits do not match the known value of pi.", "ERROR: NOT EXACT IN ROUND", "OK"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    testing::ScratchDir dir;
    std::vector<std::string> args = {"--stress", "16K", "--loops", "4", "--cpu", cpuText, "--log", "s.log", "--json"};
    if (c.keepGoing) args.push_back("--keep-going");
    std::string out, err;
    EXPECT_EQ(RunWithFault(dir.Path(), c.fault, args, &out, &err), 3) << out << err;
    EXPECT_EQ(err, "");
    const auto lines = LoopLines(out);
    ASSERT_EQ(lines.size(), c.loopEnds.size()) << out;
    std::size_t errors = 0;
    for (std::size_t k = 0; k < lines.size(); ++k) {
      const std::string start = "loop " + std::to_string(k + 1) + "  cpu " + cpuText + "  ";
      EXPECT_EQ(lines[k].rfind(start, 0), 0u) << lines[k];
      EXPECT_EQ(lines[k].substr(lines[k].size() - c.loopEnds[k].size()), c.loopEnds[k]) << lines[k];
      if (c.loopEnds[k] == "OK") continue;
      ++errors;
      const std::string named = "Error in loop " + std::to_string(k + 1) + " on cpu " + cpuText + ": " +
                                c.loopEnds[k].substr(std::string("ERROR: ").size());
      EXPECT_NE(out.find(named + "\n"), std::string::npos) << out;
      EXPECT_NE(ReadFile(dir.File("s.log")).find(" " + named + "\n"), std::string::npos);
      EXPECT_NE(ReadFile(dir.File("s.log")).find(" " + lines[k] + "\n"), std::string::npos);
    }
    EXPECT_NE(out.find(": " + std::to_string(lines.size()) + (lines.size() == 1 ? " loop, " : " loops, ") +
                       std::to_string(errors) +
                       (errors == 1 ? " error\n" : " errors\n")),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(c.keepGoing ? "Ended: 4 loops done\n" : "Ended: a computation error\n"), std::string::npos);
    EXPECT_NE(out.find("\"exit_status\":3}"), std::string::npos) << out;
    for (const std::string& name : dir.Entries()) {
      EXPECT_TRUE(name == "pi_data.txt" || name == "pi_rec.dat" || name == "s.log") << name;
    }
  }
}

// Every kind of computation error, through the console: a single run prints
// its text as an ERROR line and ends with status 1 leaving no work file; the
// stress run that meets them all goes on (--keep-going), names each in its
// loop line and counts them by kind, status 3.
TEST(StressProcess, EveryComputationErrorKindThroughTheConsole) {
  struct Case {
    const char* fault;
    const char* text;
  } cases[] = {
      {"word:1", "Digits do not match the known value of pi."},
      {"round:1", "NOT EXACT IN ROUND"},
      {"main:1", "not convergent in main."},
      {"inv:1", "NOT CONVERGENT IN INV"},
      {"sqr05:1", "NOT CONVERGENT IN SQR05"},
      {"sqr:1", "NOT CONVERGENT IN SQR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    testing::ScratchDir dir;
    std::string out, err;
    EXPECT_EQ(RunWithFault(dir.Path(), c.fault, {"16K"}, &out, &err), 1) << out;
    EXPECT_EQ(err, std::string("ERROR: ") + c.text + "\n");
    EXPECT_EQ(out.find("PI calculation is done!"), std::string::npos);
    for (const std::string& name : dir.Entries()) EXPECT_TRUE(name == "pi_data.txt" || name == "pi_rec.dat") << name;
  }

  testing::ScratchDir dir;
  std::string out, err;
  EXPECT_EQ(RunWithFault(dir.Path(), "word:1,round:2,main:3,inv:4,sqr05:5,sqr:6,round:7",
                         {"--stress", "16K", "--loops", "8", "--keep-going"}, &out, &err),
            3)
      << out << err;
  const auto lines = LoopLines(out);
  ASSERT_EQ(lines.size(), 8u) << out;
  for (std::size_t k = 0; k < 6; ++k) {
    const std::string end = std::string("  ERROR: ") + cases[k].text;
    EXPECT_EQ(lines[k].substr(lines[k].size() - end.size()), end) << lines[k];
  }
  EXPECT_NE(out.find("Stress 16K: 8 loops, 7 errors\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Errors by kind: not convergent 4, not exact in round 2, digits that do not match 1\n"),
            std::string::npos)
      << out;
}

// A failure of the machine's resources is not a computation error: the
// stress run names it and ends, status 1.
TEST(StressProcess, AFailureOfAnotherKindEndsTheStressRun) {
  testing::ScratchDir dir;
  ASSERT_EQ(::mkdir(dir.File("pi_data.txt").c_str(), 0755), 0);
  std::string out, err;
  EXPECT_EQ(RunCli(dir.Path(), {"--stress", "16K", "--loops", "3"}, &out, &err), 1) << out;
  const auto lines = LoopLines(out);
  ASSERT_EQ(lines.size(), 1u) << out;
  EXPECT_NE(lines[0].find("  FAILED: Cannot create pi_data.txt: Is a directory"), std::string::npos) << lines[0];
  EXPECT_NE(out.find("Stress 16K: 1 loop, 0 errors\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Ended: a run failed\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("Errors by kind"), std::string::npos) << out;
}

// Without the variable, or with a value that names nothing, a run is clean;
// a single run with an injected rounding fault fails as before (status 1).
TEST(StressProcess, TheFaultVariableOnlyActsWhenItNamesAFault) {
  testing::ScratchDir dir;
  std::string out, err;
  EXPECT_EQ(RunWithFault(dir.Path(), "round:x,flip:1", {"--stress", "16K", "--loops", "2"}, &out, &err), 0) << out;
  EXPECT_EQ(RunWithFault(dir.Path(), "round:1", {"16K"}, &out, &err), 1);
  EXPECT_EQ(err, "ERROR: NOT EXACT IN ROUND\n");
  EXPECT_EQ(dir.Entries(), kLeftByARun);
}

// Ctrl-C during a stress run: the loop under way stops, the summary is
// printed, status 1, no work file.
TEST(StressProcess, CtrlCEndsWithTheSummary) {
  testing::ScratchDir dir;
  CliProcess p(dir.Path(), {"--stress", "1M", "--log", "s.log"});
  ASSERT_TRUE(p.WaitForOutput("loop 1  cpu ")) << p.Out();
  p.Signal(SIGINT);
  EXPECT_EQ(p.Wait(), 1) << p.Out();
  EXPECT_EQ(p.Err(), "");
  EXPECT_NE(p.Out().find("\nEnded: stopped\n"), std::string::npos) << p.Out();
  EXPECT_NE(ReadFile(dir.File("s.log")).find(" Ended: stopped\n"), std::string::npos);
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"pi_data.txt", "pi_rec.dat", "s.log"}));
}

TEST(StressProcess, ADurationEndsTheRun) {
  testing::ScratchDir dir;
  std::string out, err;
  ASSERT_EQ(RunCli(dir.Path(), {"--stress", "16K", "--duration", "1s"}, &out, &err), 0) << err;
  EXPECT_GE(LoopLines(out).size(), 1u);
  EXPECT_NE(out.find("Ended: the duration has passed\n"), std::string::npos) << out;
}

TEST(StressProcess, InfoNamesTheMachine) {
  testing::ScratchDir dir;
  std::string out, err;
  ASSERT_EQ(RunCli(dir.Path(), {"--info"}, &out, &err), 0);
  const auto lines = Lines(out);
  ASSERT_EQ(lines.size(), 7u) << out;
  EXPECT_EQ(lines[0].rfind("Processor:", 0), 0u);
  EXPECT_EQ(lines[1], "Logical CPUs:    " + std::to_string(OnlineCpuCount()));
  EXPECT_TRUE(std::regex_match(lines[4], std::regex("Instruction set: (AVX-512|AVX2|plain x86-64|transform .*)")))
      << lines[4];
  EXPECT_TRUE(dir.Entries().empty());
}

}  // namespace
}  // namespace quillion

namespace quillion {
namespace {

// An error aimed at one copy names that copy's CPU and loop, ends every copy
// and gives status 3.
TEST(StressParallel, AnErrorInOneCopyNamesItsCpu) {
  const std::vector<int> cpus = TwoAllowedCpus();
  if (cpus.size() < 2) GTEST_SKIP() << "this machine lets the test run on one CPU only";
  testing::ScratchDir dir;
  const std::string aimed = std::to_string(cpus[1]);
  std::string out, err;
  EXPECT_EQ(RunWithFault(dir.Path(), ("round:2@" + aimed).c_str(),
                         {"--stress", "64K", "--parallel", "--loops", "50", "--cpu", CpuListText(cpus)}, &out, &err),
            3)
      << out << err;
  EXPECT_NE(out.find("\nError in loop 2 on cpu " + aimed + ": NOT EXACT IN ROUND\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Stress 64K: "), std::string::npos) << out;
  EXPECT_NE(out.find(", 1 error\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Ended: a computation error\n"), std::string::npos) << out;
  EXPECT_EQ(LoopLines(out).size() < 100u, true) << out;  // the other copy ended too
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{});
}

// Ctrl-C ends every copy at its next block: the summary, status 1, and no
// file anywhere (work files, digits, the copies' directories).
TEST(StressParallel, CtrlCEndsEveryCopyAndLeavesNoFile) {
  const std::vector<int> cpus = TwoAllowedCpus();
  testing::ScratchDir dir;
  CliProcess p(dir.Path(), {"--stress", "4M", "--parallel", "--cpu", CpuListText(cpus)});
  ASSERT_TRUE(p.WaitForOutput("Copies: ")) << p.Out();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the copies are computing
  p.Signal(SIGINT);
  EXPECT_EQ(p.Wait(), 1) << p.Out();
  EXPECT_EQ(p.Err(), "");
  EXPECT_NE(p.Out().find("\nEnded: stopped\n"), std::string::npos) << p.Out();
  for (int c : cpus) EXPECT_NE(p.Out().find("  cpu " + std::to_string(c) + "  "), std::string::npos) << p.Out();
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{});
}

// The copies share the memory: with little, each goes out of core and still
// gets the digits right; with less than the least, the run is refused before
// anything starts.
TEST(StressParallel, CopiesShareTheMemory) {
  const std::vector<int> cpus = TwoAllowedCpus();
  testing::ScratchDir dir;
  std::string out, err;
  const std::string total = std::to_string(cpus.size() * 1100000);  // 1.1 MB a copy: 1M runs out of core
  ASSERT_EQ(RunCli(dir.Path(), {"--stress", "1M", "--parallel", "--loops", "1", "--memory", total, "--cpu",
                                CpuListText(cpus)},
                   &out, &err),
            0)
      << out << err;
  EXPECT_NE(out.find(" 1100000 bytes of memory each, products out of core\n"), std::string::npos) << out;
  EXPECT_EQ(LoopLines(out).size(), cpus.size()) << out;

  const std::string tooLittle = std::to_string(cpus.size() * 524328 - 1);
  EXPECT_EQ(RunCli(dir.Path(), {"--stress", "1M", "--parallel", "--memory", tooLittle, "--cpu", CpuListText(cpus)},
                   &out, &err),
            cpus.size() > 1 ? 1 : 2)
      << out << err;
  if (cpus.size() > 1) {
    EXPECT_EQ(err, "quillion-cli: " + std::to_string(cpus.size()) +
                       " copies of 1M need at least 524328 bytes of memory each; there are " + tooLittle + " for all\n");
  }
  EXPECT_EQ(out, "");
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{});
}

}  // namespace
}  // namespace quillion
