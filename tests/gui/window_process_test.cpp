// The desktop program as a process of its own under the offscreen platform,
// ended from outside while a run goes: by the stop signals a log-out, a
// closed terminal or Ctrl-C send, by closing its window, and by a file-size
// limit; and beside the console program, sharing one record. A run that does
// not end well leaves no work file and the record as it was.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "cli/cli_process.h"
#include "support/digit_obstacles.h"
#include "support/old_record.h"
#include "support/pi_reference.h"
#include "support/scratch.h"

namespace quillion {
namespace {

using testing::OldRecord;
using testing::ProgramProcess;
using testing::ReadFile;
using testing::ScratchDir;

constexpr const char* k16K = "0";
constexpr const char* k64K = "2";
constexpr const char* k256K = "4";

// The program driven from inside (tests/gui/driven_program.cpp): it starts
// a run of the size index given and answers every box.
class Window : public ProgramProcess {
 public:
  Window(const std::string& directory, const std::vector<std::string>& args, const ChildSetup& setup = {})
      : ProgramProcess(QUILLION_DRIVEN, directory, args, setup) {}
};

void PutOldRecord(const ScratchDir& dir) { std::ofstream(dir.File("pi_rec.dat"), std::ios::binary) << OldRecord(); }

// What a run that was ended leaves: the record as it was, nothing else.
void ExpectRunLeftNothing(const ScratchDir& dir, const Window& w) {
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"pi_rec.dat"});
  EXPECT_EQ(ReadFile(dir.File("pi_rec.dat")), OldRecord());
  EXPECT_EQ(w.Out().find("PI value output"), std::string::npos) << w.Out();
}

TEST(WindowProcess, StopSignalsDuringARunStopItAndEndTheProgram) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1}) {
    SCOPED_TRACE(::strsignal(signal));
    ScratchDir dir;
    PutOldRecord(dir);
    Window w(dir.Path(), {k256K});
    ASSERT_TRUE(w.WaitForOutput("Loop 3 finished")) << w.Out() << w.Err();
    w.Signal(signal);
    EXPECT_EQ(w.Wait(), 1) << w.Out() << w.Err();
    ExpectRunLeftNothing(dir, w);
  }
}

// A signal while a box is up and a run is about to start, or waits behind
// the box: the box goes, no run starts or the run stops, and the program ends.
TEST(WindowProcess, StopSignalWhileABoxIsUpEndsTheProgram) {
  struct Case {
    const char* box;
    std::vector<std::string> args;
  } cases[] = {
      {"box Start: ", {k256K, "--hold-box", "Start"}},
      // The question of Stop, asked during the run, still unanswered.
      {"box Stop: ", {k256K, "--hold-box", "Stop", "--press-stop-after", "Loop 3 finished"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    ScratchDir dir;
    PutOldRecord(dir);
    Window w(dir.Path(), c.args);
    ASSERT_TRUE(w.WaitForOutput(c.box)) << w.Out() << w.Err();
    w.Signal(SIGTERM);
    EXPECT_EQ(w.Wait(), 1) << w.Out() << w.Err();
    ExpectRunLeftNothing(dir, w);
    EXPECT_EQ(w.Out().find("box Confirmation"), std::string::npos) << w.Out();  // no "Calculation will resume."
    if (c.args[2] == "Start") {
      EXPECT_EQ(w.Out().find("Real memory"), std::string::npos) << w.Out();
    }
  }
}

// The real quit path: the last window closed during a run.
TEST(WindowProcess, ClosingTheWindowDuringARunEndsTheProgram) {
  ScratchDir dir;
  PutOldRecord(dir);
  Window w(dir.Path(), {k256K, "--close-after", "Loop 3 finished"});
  EXPECT_EQ(w.Wait(), 0) << w.Out() << w.Err();
  EXPECT_NE(w.Out().find("closing the window"), std::string::npos) << w.Out();
  ExpectRunLeftNothing(dir, w);
}

// The digits (18,392 bytes) do not fit under the limit; every work file of
// 16K (10,240 bytes) does. The program reports the failed write and goes on.
TEST(WindowProcess, FileSizeLimitIsAnErrorAndTheProgramGoesOn) {
  ScratchDir dir;
  PutOldRecord(dir);
  Window w(dir.Path(), {k16K, "--quit-after-run"}, [] {
    const rlimit limit{12000, 12000};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(127);
  });
  EXPECT_EQ(w.Wait(), 0) << w.Out() << w.Err();
  EXPECT_NE(w.Out().find("box ERROR: Cannot write pi_data.txt: " + std::string(std::strerror(EFBIG))),
            std::string::npos)
      << w.Out();
  EXPECT_NE(w.Out().find("calculate done"), std::string::npos) << w.Out();
  ExpectRunLeftNothing(dir, w);
}

// What keeps the digits from being written is reported when Calculate is
// chosen, before any calculation.
TEST(WindowProcess, DigitFileThatCannotBeWrittenIsReportedBeforeTheRun) {
  for (const auto& obstacle : testing::DigitObstacles()) {
    SCOPED_TRACE(obstacle.name);
    ScratchDir dir;
    PutOldRecord(dir);
    ASSERT_TRUE(obstacle.make(dir.File("pi_data.txt")));
    Window w(dir.Path(), {k256K, "--quit-after-run"});
    EXPECT_EQ(w.Wait(), 0) << w.Out() << w.Err();
    EXPECT_NE(w.Out().find("box ERROR: " + obstacle.message + "\n"), std::string::npos) << w.Out();
    EXPECT_EQ(w.Out().find("box Start"), std::string::npos) << w.Out();
    EXPECT_EQ(w.Out().find("Real memory"), std::string::npos) << w.Out();
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"pi_data.txt", "pi_rec.dat"}));
    EXPECT_EQ(ReadFile(dir.File("pi_rec.dat")), OldRecord());
  }
}

// A window left open while the console program saves a better time: the
// window's own save afterwards keeps it. What killed processes left beside
// the record and the digits is gone once the window has started.
TEST(WindowProcess, AWindowLeftOpenKeepsTheTimeTheConsoleProgramSaved) {
  ScratchDir dir;
  ScratchDir signals;
  PutOldRecord(dir);
  const pid_t dead = [] {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
  }();
  for (const char* name : {"pi_rec.dat", "pi_data.txt"}) {
    std::ofstream(dir.File(std::string(name) + ".tmp." + std::to_string(dead))) << "cut short";
  }

  Window w(dir.Path(), {k64K, "--start-when", signals.File("go"), "--quit-after-run"});
  ASSERT_TRUE(w.WaitForOutput("[  32M]\n")) << w.Out() << w.Err();  // the table read at the start
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"pi_rec.dat"});

  std::string out, err;
  ASSERT_EQ(testing::RunCli(dir.Path(), {"16K"}, &out, &err), 0) << err;
  const std::uint32_t consoleTime = testing::RecordEntry(ReadFile(dir.File("pi_rec.dat")), 0);
  ASSERT_LT(consoleTime, testing::RecordEntry(OldRecord(), 0));

  std::ofstream(signals.File("go")) << "";
  EXPECT_EQ(w.Wait(), 0) << w.Out() << w.Err();
  EXPECT_NE(w.Out().find("Verified: digits are correct."), std::string::npos) << w.Out();
  const std::string record = ReadFile(dir.File("pi_rec.dat"));
  ASSERT_EQ(record.size(), 48u);
  EXPECT_EQ(testing::RecordEntry(record, 0), consoleTime);
  EXPECT_LT(testing::RecordEntry(record, 2), testing::RecordEntry(OldRecord(), 2));
  for (std::size_t i : {1, 3, 4, 5, 6, 7, 8, 9, 10, 11}) {
    EXPECT_EQ(testing::RecordEntry(record, i), testing::RecordEntry(OldRecord(), i)) << i;
  }
  EXPECT_EQ(ReadFile(dir.File("pi_data.txt")), testing::ExpectedDigitFile(testing::PiDigits(65536)));
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"pi_data.txt", "pi_rec.dat"}));
}

}  // namespace
}  // namespace quillion
