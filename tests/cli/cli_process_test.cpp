// quillion-cli as a user runs it: a process in a directory, its output, its
// exit status, the files it leaves, and a stop by signal at several moments.
#include <signal.h>
#include <string.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "cli/cli_process.h"
#include "support/pi_reference.h"
#include "support/scratch.h"

namespace quillion {
namespace {

using testing::CliProcess;
using testing::ReadFile;
using testing::RunCli;

TEST(CliProcess, ComputesSixteenKAndKeepsTheBestTime) {
  testing::ScratchDir dir;
  std::string out, err;
  ASSERT_EQ(RunCli(dir.Path(), {"16k"}, &out, &err), 0) << err;
  EXPECT_EQ(err, "");
  EXPECT_EQ(ReadFile(dir.File("pi_data.txt")), testing::ExpectedDigitFile(testing::PiDigits(16384)));
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"pi_data.txt", "pi_rec.dat"}));
  EXPECT_EQ(ReadFile(dir.File("pi_rec.dat")).size(), 48u);

  // The log, then the output line, then the results table.
  const auto first = out.find("  16K Calculation Start.  13 iterations.\n");
  const auto loop = out.find(" Loop 13 finished\n");
  const auto output = out.find(" PI value output -> pi_data.txt\n");
  const auto table = out.find("  [  16K]\n");
  ASSERT_NE(first, std::string::npos) << out;
  EXPECT_LT(first, loop);
  EXPECT_LT(loop, output);
  EXPECT_LT(output, table);
  EXPECT_EQ(out.find(" Loop 14 finished"), std::string::npos);
  EXPECT_NE(out.find("- Not calculated.   [  32M]\n"), std::string::npos);

  std::string tableOut;
  ASSERT_EQ(RunCli(dir.Path(), {"--table"}, &tableOut), 0);
  // --table prints what the run printed last: the twelve lines of the table.
  std::size_t start = out.size() - 1;
  for (int lines = 0; lines < 12; ++lines) start = out.rfind('\n', start - 1);
  EXPECT_EQ(tableOut, out.substr(start + 1));
  EXPECT_EQ(tableOut.substr(0, 14), "+ 000h 00m 00.");
}

TEST(CliProcess, BadArgumentsTouchNothing) {
  const std::vector<std::vector<std::string>> bad = {
      {"5M"}, {"1M", "2M"}, {"--memory", "0"}, {"--memory", "-3"}, {"--memory", "999999999999G"},
      {"--memory", "lots"}, {"--bogus"}, {"16K", "extra"},
  };
  for (const auto& args : bad) {
    testing::ScratchDir dir;
    std::string out, err;
    EXPECT_EQ(RunCli(dir.Path(), args, &out, &err), 2) << args[0];
    EXPECT_NE(err.find("Usage:"), std::string::npos) << args[0];
    EXPECT_NE(err.find("32M"), std::string::npos) << args[0];
    EXPECT_TRUE(dir.Entries().empty()) << args[0];
  }
}

// -C DIR: the run and all its files are in DIR, none in the directory the
// program was started in.
TEST(CliProcess, DirectoryOptionPutsEverythingThere) {
  testing::ScratchDir start, target;
  std::string out, err;
  ASSERT_EQ(RunCli(start.Path(), {"-C", target.Path(), "16K"}, &out, &err), 0) << err;
  EXPECT_TRUE(start.Entries().empty());
  EXPECT_EQ(target.Entries(), (std::vector<std::string>{"pi_data.txt", "pi_rec.dat"}));
  EXPECT_EQ(ReadFile(target.File("pi_data.txt")), testing::ExpectedDigitFile(testing::PiDigits(16384)));

  // A relative DIR is taken from where the program starts; --table reads the
  // record there.
  ASSERT_EQ(::mkdir(start.File("runs").c_str(), 0755), 0);
  std::ofstream(start.File("runs/pi_rec.dat"), std::ios::binary) << std::string(48, '\0');
  std::string table;
  ASSERT_EQ(RunCli(start.Path(), {"--directory=runs", "--table"}, &table, &err), 0) << err;
  EXPECT_NE(table.find("- Not calculated.   [  16K]"), std::string::npos) << table;
  ASSERT_EQ(RunCli(start.Path(), {"--table", "-C", target.Path()}, &table, &err), 0) << err;
  EXPECT_EQ(table.substr(0, 14), "+ 000h 00m 00.") << table;
}

TEST(CliProcess, BadDirectoryIsRefusedAndNothingIsTouched) {
  testing::ScratchDir start;
  ASSERT_EQ(::chmod(start.Path().c_str(), 0755), 0);
  std::ofstream(start.File("file")) << "x";
  ASSERT_EQ(::mkdir(start.File("read-only").c_str(), 0555), 0);
  struct Case {
    std::string dir;
    std::string message;
    bool asNobody;
  } cases[] = {
      {start.File("missing"), "directory '" + start.File("missing") + "' does not exist", false},
      {start.File("file"), "'" + start.File("file") + "' is not a directory", false},
      {start.File("read-only"), "directory '" + start.File("read-only") + "' is not writable: Permission denied", true},
  };
  for (const Case& c : cases) {
    for (const char* size : {"16K", "--table"}) {
      std::string out, err;
      EXPECT_EQ(RunCli(start.Path(), {"-C", c.dir, size}, &out, &err, c.asNobody ? testing::AsNobody() : nullptr), 2)
          << c.dir;
      EXPECT_EQ(out, "") << c.dir;
      EXPECT_EQ(err, "quillion-cli: " + c.message + "\n");
    }
  }
  EXPECT_EQ(start.Entries(), (std::vector<std::string>{"file", "read-only"}));
  EXPECT_EQ(testing::ReadFile(start.File("file")), "x");
}

// A stop signal when a given log line has appeared: the run ends through
// the stop, exit status 1, no work file, pi_rec.dat untouched, and the digits
// of an earlier run still in pi_data.txt, whole, even when the stop came
// while the new digits were being written.
TEST(CliProcess, StopBySignalAtSeveralMoments) {
  struct Moment {
    const char* after;  // the line after which the signal is sent
    int signal;
  } moments[] = {
      {"Allocated memory", SIGINT},      // initial values
      {"Loop 4 finished", SIGINT},       // a loop
      {"Loop 10 finished", SIGTERM},     // a later loop
      {"Loop 18 finished", SIGINT},      // the final stage of 512K, up to the digits
      {"Loop 2 finished", SIGHUP},       // the terminal closed
      {"Loop 3 finished", SIGQUIT},      // Ctrl-\ .
      {"Loop 5 finished", SIGPIPE},
      {"Loop 6 finished", SIGALRM},
      {"Loop 7 finished", SIGUSR1},
      {"Loop 8 finished", SIGXCPU},      // the CPU time limit reached
  };
  const std::string record(48, '\x11');
  const std::string earlier = testing::ExpectedDigitFile(testing::PiDigits(16384));
  for (const Moment& m : moments) {
    SCOPED_TRACE(std::string(m.after) + ", " + ::strsignal(m.signal));
    testing::ScratchDir dir;
    std::ofstream(dir.File("pi_rec.dat"), std::ios::binary) << record;
    std::ofstream(dir.File("pi_data.txt"), std::ios::binary) << earlier;
    CliProcess p(dir.Path(), {"512K"});
    ASSERT_TRUE(p.WaitForOutput(m.after)) << m.after << "\n" << p.Out();
    p.Signal(m.signal);
    EXPECT_EQ(p.Wait(), 1);
    EXPECT_EQ(p.Err(), "");
    EXPECT_EQ(p.Out().find("PI value output"), std::string::npos);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"pi_data.txt", "pi_rec.dat"}));
    EXPECT_EQ(ReadFile(dir.File("pi_rec.dat")), record);
    EXPECT_EQ(ReadFile(dir.File("pi_data.txt")), earlier);
  }
}

// A reader that goes away (quillion-cli 256K | head -3): the next line the
// run prints finds the pipe closed and the run ends as by a stop, quietly.
TEST(CliProcess, ReaderGoneStopsTheRunQuietly) {
  testing::ScratchDir dir;
  const std::string record(48, '\x22');
  std::ofstream(dir.File("pi_rec.dat"), std::ios::binary) << record;
  CliProcess p(dir.Path(), {"512K"});
  ASSERT_TRUE(p.WaitForOutput("Loop 2 finished")) << p.Out();
  p.CloseOutput();
  EXPECT_EQ(p.Wait(), 1);
  EXPECT_EQ(p.Err(), "");
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"pi_rec.dat"});
  EXPECT_EQ(ReadFile(dir.File("pi_rec.dat")), record);
}

// A signal the parent has set to be ignored (nohup's SIGHUP) stays ignored:
// the run goes on to its end.
TEST(CliProcess, IgnoredSignalStaysIgnored) {
  testing::ScratchDir dir;
  CliProcess p(dir.Path(), {"256K"}, [] { ::signal(SIGHUP, SIG_IGN); });
  ASSERT_TRUE(p.WaitForOutput("Loop 2 finished")) << p.Out();
  p.Signal(SIGHUP);
  EXPECT_EQ(p.Wait(), 0) << p.Err();
  EXPECT_NE(p.Out().find("Verified: digits are correct."), std::string::npos) << p.Out();
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"pi_data.txt", "pi_rec.dat"}));
}

// --no-verify: the digits are written, the record is not touched.
TEST(CliProcess, UncheckedRunLeavesTheRecord) {
  testing::ScratchDir dir;
  const std::string record(48, '\x33');
  std::ofstream(dir.File("pi_rec.dat"), std::ios::binary) << record;
  std::string out, err;
  EXPECT_EQ(RunCli(dir.Path(), {"16K", "--no-verify"}, &out, &err), 0) << err;
  EXPECT_NE(out.find("The time was not recorded: the digits were not checked."), std::string::npos) << out;
  EXPECT_EQ(ReadFile(dir.File("pi_data.txt")), testing::ExpectedDigitFile(testing::PiDigits(16384)));
  EXPECT_EQ(ReadFile(dir.File("pi_rec.dat")), record);

  // No record: none is made.
  testing::ScratchDir fresh;
  EXPECT_EQ(RunCli(fresh.Path(), {"16K", "--no-verify"}), 0);
  EXPECT_EQ(fresh.Entries(), std::vector<std::string>{"pi_data.txt"});
}

}  // namespace
}  // namespace quillion
