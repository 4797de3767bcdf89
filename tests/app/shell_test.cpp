#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/shell.h"
#include "support/fake_platform.h"
#include "support/scratch.h"

namespace quillion {
namespace {

using testing::FakePlatform;
using testing::ScratchDir;

// Everything the flow shows or asks, in order, in one transcript.
struct Recorder {
  std::vector<std::string> events;
};

// A scripted run: (size, start tick) -> 0 when it finished, 1 when it was
// stopped, or failed with failWith when that is set.
using ScriptedRun = std::function<int(std::int32_t size, std::uint32_t startTick)>;

RunFunction FromScript(const ScriptedRun& run, const std::optional<RunFailure>* failWith = nullptr) {
  return [&run, failWith](const RunRequest& request) {
    if (run(request.size, request.startTick) == 0) return RunOutcome::Finished();
    if (failWith != nullptr && *failWith) return RunOutcome::Failed(**failWith);
    return RunOutcome::Stopped();
  };
}

class FakeView : public ShellView {
 public:
  explicit FakeView(Recorder& r) : recorder(r) {}
  std::int32_t RunSizeDialog() override {
    recorder.events.push_back("size dialog");
    return sizeAnswer;
  }
  bool AskYesNo(std::string_view caption, std::string_view text) override {
    recorder.events.push_back("ask " + std::string(caption) + ": " + std::string(text));
    return yesAnswer;
  }
  void ShowAbout() override { recorder.events.push_back("about"); }
  void ShowHelp() override { recorder.events.push_back("help"); }
  void SetStopCommand(bool present) override {
    stopCommand = present;
    recorder.events.push_back(present ? "stop command added" : "stop command removed");
  }
  void RedrawLog() override { recorder.events.push_back("redraw"); }
  void ShowMessage(std::string_view caption, std::string_view text) override {
    messages.push_back({std::string(caption), std::string(text)});
    recorder.events.push_back("box " + std::string(caption) + ": " + std::string(text));
    if (watchedLog) logAtBox[std::string(caption)] = std::string(watchedLog->Text());
  }

  Recorder& recorder;
  std::vector<FakePlatform::Message> messages;
  const ProgressLog* watchedLog = nullptr;
  std::map<std::string, std::string> logAtBox;  // the log as it stood when each box was shown
  std::int32_t sizeAnswer = 14;
  bool yesAnswer = true;
  bool stopCommand = false;
};

std::uint32_t FileTime(const std::string& path, std::size_t index) {
  BestTimes times{};
  LoadBestTimes(times, path);
  return times[index];
}

// A shell in a scratch directory whose run is a scripted function.
struct ShellFixture {
  // The scripted runs write no digits; the check of real digits has tests of
  // its own, so here every run's digits are taken as correct.
  ShellFixture() {
    view.watchedLog = &log;
    shell.SetDigitCheck([](const std::string&, std::int32_t, std::string&) { return VerifyResult::Correct; });
  }

  Recorder recorder;
  FakePlatform platform;
  FakeView view{recorder};
  ProgressLog log;
  ScratchDir dir;
  ScriptedRun run = [](std::int32_t, std::uint32_t) { return 0; };
  std::optional<RunFailure> failWith;  // how a run that returns 1 failed, if it did
  Shell shell{platform, log, view, FromScript(run, &failWith), dir.Path()};
  std::string RecordFile() const { return dir.File("pi_rec.dat"); }
  // The record holds stored when the shell starts.
  void StartOver(const BestTimes& stored) {
    ASSERT_TRUE(SaveBestTimes(stored, RecordFile()).Ok());
    shell.Start();
  }
  // Every run from now on succeeds after ms milliseconds.
  void RunsTaking(std::uint32_t ms) {
    run = [this, ms](std::int32_t, std::uint32_t) {
      platform.tick += ms;
      return 0;
    };
  }
};

TEST(Shell, StartShowsTheResultsTableOfTheRecord) {
  ShellFixture f;
  BestTimes stored{};
  stored[2] = 83456;
  ASSERT_TRUE(SaveBestTimes(stored, f.RecordFile()).Ok());
  f.log.Append("junk\n");
  f.shell.Start();
  ProgressLog expected;
  BuildResultsTable(expected, stored);
  EXPECT_EQ(f.log.Text(), expected.Text());
  EXPECT_FALSE(f.shell.Running());
  EXPECT_FALSE(f.shell.Running());
}

// A record that cannot be read leaves the table empty and says why under it;
// the console's table (ShowOnly) says it on its own error line instead.
TEST(Shell, StartSaysWhyTheRecordCannotBeRead) {
  for (const Shell::StartMode mode : {Shell::StartMode::Window, Shell::StartMode::ShowOnly}) {
    ShellFixture f;
    ASSERT_EQ(::mkdir(f.RecordFile().c_str(), 0755), 0);
    f.shell.Start(mode);
    ProgressLog table;
    BuildResultsTable(table, BestTimes{});
    const std::string said =
        "\nThe best times cannot be read: Cannot read " + f.RecordFile() + ": " + std::strerror(EISDIR) + "\n";
    EXPECT_EQ(f.log.Text(), std::string(table.Text()) + (mode == Shell::StartMode::Window ? said : ""));
  }
}

TEST(Shell, SuccessfulRunLogsTheTimeRecordsItAndShowsTheTable) {
  ShellFixture f;
  f.shell.Start();
  f.platform.tick = 0xFFFFF000u;  // the tick count wraps during the run
  std::string logAtRun;
  f.run = [&](std::int32_t size, std::uint32_t startTick) {
    EXPECT_EQ(size, 14);
    EXPECT_EQ(startTick, 0xFFFFF000u);
    EXPECT_FALSE(f.shell.Control().StopRequested());
    EXPECT_TRUE(f.view.stopCommand);
    EXPECT_TRUE(f.shell.Running());
    logAtRun = std::string(f.log.Text());
    f.log.Append("run line\n");
    f.platform.tick += 83456;
    return 0;
  };
  f.view.sizeAnswer = 14;
  f.shell.Calculate();

  EXPECT_EQ(logAtRun, "  16K Calculation Start.  13 iterations.\n");
  const std::vector<std::string> expected = {
      "size dialog",
      "box Start: Now start to calculate   16K digits of PI.",
      "redraw",
      "stop command added",
      "stop command removed",
      "redraw",  // the output line
      "redraw",  // the check of the digits
      "box Finish: PI calculation is done!",
      "redraw",
  };
  EXPECT_EQ(f.recorder.events, expected);
  EXPECT_EQ(f.shell.StartTick(), 83456u);  // now the elapsed time
  EXPECT_EQ(f.shell.Times()[0], 83456u);
  EXPECT_EQ(FileTime(f.RecordFile(), 0), 83456u);
  EXPECT_EQ(f.log.Text().substr(0, 28), "+ 000h 01m 23.456s  [  16K]\n");
  EXPECT_FALSE(f.shell.Running());
  EXPECT_FALSE(f.view.stopCommand);
  EXPECT_FALSE(f.shell.Running());
}

TEST(Shell, OutputLineFollowsTheRunsLinesBeforeTheFinishBox) {
  ShellFixture f;
  f.shell.Start();
  f.run = [&](std::int32_t, std::uint32_t) {
    f.log.Append("  0h 00m 01.000s Loop 1 finished\n");
    f.platform.tick += 3723004;
    return 0;
  };
  f.view.sizeAnswer = 20;
  f.shell.Calculate();
  EXPECT_EQ(f.view.logAtBox["Finish"],
            "   1M Calculation Start.  19 iterations.\n"
            "  0h 00m 01.000s Loop 1 finished\n"
            "  1h 02m 03.004s PI value output -> pi_data.txt\n"
            "Verified: digits are correct.\n");
  EXPECT_EQ(f.shell.Times()[6], 3723004u);
  EXPECT_EQ(f.log.Text().substr(6 * 28, 28), "+ 001h 02m 03.004s  [   1M]\n");
}

TEST(Shell, ARunThatFillsTheLogNeverWritesPastIt) {
  ShellFixture f;
  f.shell.Start();
  f.run = [&](std::int32_t, std::uint32_t) {
    for (int k = 1; k <= 100; ++k) f.log.Append("  0h 00m 00.000s Loop " + std::to_string(k) + " finished\n");
    return 0;
  };
  f.shell.Calculate();
  const std::string& full = f.view.logAtBox["Finish"];
  EXPECT_EQ(full.size(), ProgressLog::kCapacity - 1);
  EXPECT_EQ(full.find("PI value output"), std::string::npos);  // no room left for it
  EXPECT_EQ(f.log.Text().substr(0, 28), "+ 000h 00m 00.000s  [  16K]\n");  // the table replaces it
}

TEST(Shell, CancelledDialogStartsNothing) {
  ShellFixture f;
  f.shell.Start();
  const std::string before(f.log.Text());
  bool ran = false;
  f.run = [&](std::int32_t, std::uint32_t) {
    ran = true;
    return 0;
  };
  f.view.sizeAnswer = 0;
  f.shell.Calculate();
  EXPECT_FALSE(ran);
  EXPECT_EQ(f.recorder.events, std::vector<std::string>{"size dialog"});
  EXPECT_EQ(f.log.Text(), before);
  EXPECT_EQ(f.shell.SelectedSize(), 0);
  EXPECT_TRUE(f.dir.Entries().empty());  // not even pi_rec.dat
}

TEST(Shell, StoppedOrFailedRunKeepsItsLinesAndTheRecord) {
  ShellFixture f;
  BestTimes stored{};
  stored[1] = 5000;
  ASSERT_TRUE(SaveBestTimes(stored, f.RecordFile()).Ok());
  f.shell.Start();
  f.run = [&](std::int32_t, std::uint32_t) {
    f.log.Append("  0h 00m 00.100s The Initial value finished\n");
    f.platform.tick += 100;
    return 1;
  };
  f.view.sizeAnswer = 15;
  f.shell.Calculate();
  EXPECT_EQ(f.log.Text(),
            "  32K Calculation Start.  14 iterations.\n"
            "  0h 00m 00.100s The Initial value finished\n");
  EXPECT_EQ(f.recorder.events.back(), "stop command removed");
  EXPECT_EQ(f.shell.Times(), stored);
  EXPECT_EQ(FileTime(f.RecordFile(), 1), 5000u);
  EXPECT_FALSE(f.shell.Running());
}

TEST(Shell, CalculateDuringARunIsRefusedAndChangesNothing) {
  ShellFixture f;
  f.shell.Start();
  int runs = 0;
  std::string logBefore, logAfter;
  f.run = [&](std::int32_t, std::uint32_t) {
    ++runs;
    f.log.Append("run line\n");
    logBefore = std::string(f.log.Text());
    f.recorder.events.push_back("-- second Calculate --");
    f.view.sizeAnswer = 25;
    f.shell.Calculate();
    logAfter = std::string(f.log.Text());
    EXPECT_FALSE(f.shell.Control().StopRequested());
    EXPECT_TRUE(f.view.stopCommand);
    return 1;
  };
  f.view.sizeAnswer = 14;
  f.shell.Calculate();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(logAfter, logBefore);
  EXPECT_EQ(f.shell.SelectedSize(), 14);
  const auto second = std::find(f.recorder.events.begin(), f.recorder.events.end(), "-- second Calculate --");
  ASSERT_NE(second, f.recorder.events.end());
  EXPECT_EQ(*(second + 1), "box Now calculating...: If you will do over again, please stop!");
  EXPECT_EQ(*(second + 2), "stop command removed");
}

TEST(Shell, StopAsksAndSetsTheFlagOnlyOnYes) {
  for (bool yes : {true, false}) {
    SCOPED_TRACE(yes ? "Yes" : "No");
    ShellFixture f;
    f.shell.Start();
    f.view.yesAnswer = yes;
    std::int32_t flagAfterStop = -1;
    std::size_t eventsBeforeStop = 0;
    f.run = [&](std::int32_t, std::uint32_t) {
      eventsBeforeStop = f.recorder.events.size();
      f.shell.Stop();
      flagAfterStop = f.shell.Control().StopRequested() ? 1 : 0;
      return flagAfterStop == 0 ? 0 : 1;
    };
    f.shell.Calculate();
    std::vector<std::string> stopEvents(f.recorder.events.begin() + static_cast<long>(eventsBeforeStop),
                                        f.recorder.events.end());
    if (yes) {
      EXPECT_EQ(flagAfterStop, 1);
      EXPECT_EQ(stopEvents, (std::vector<std::string>{"ask Stop: Will you stop calculation ?", "stop command removed"}));
      EXPECT_EQ(f.shell.Times()[0], 0u);
    } else {
      EXPECT_EQ(flagAfterStop, 0);
      ASSERT_GE(stopEvents.size(), 3u);
      EXPECT_EQ(stopEvents[0], "ask Stop: Will you stop calculation ?");
      EXPECT_EQ(stopEvents[1], "box Confirmation: Calculation will resume.");
      EXPECT_EQ(stopEvents[2], "stop command removed");
      EXPECT_NE(std::find(stopEvents.begin(), stopEvents.end(), "box Finish: PI calculation is done!"),
                stopEvents.end());
    }
  }
}

TEST(Shell, AboutAndHelpDuringARunLeaveItGoing) {
  ShellFixture f;
  f.shell.Start();
  f.run = [&](std::int32_t, std::uint32_t) {
    f.shell.About();
    f.shell.Help();
    EXPECT_FALSE(f.shell.Control().StopRequested());
    return 0;
  };
  f.shell.Calculate();
  EXPECT_NE(std::find(f.recorder.events.begin(), f.recorder.events.end(), "about"), f.recorder.events.end());
  EXPECT_NE(std::find(f.recorder.events.begin(), f.recorder.events.end(), "help"), f.recorder.events.end());
  EXPECT_EQ(f.recorder.events[f.recorder.events.size() - 2], "box Finish: PI calculation is done!");
}

TEST(Shell, ClosingTheWindowDuringARunAsksItToStop) {
  ShellFixture f;
  f.shell.Start();
  f.run = [&](std::int32_t, std::uint32_t) {
    f.shell.Close();
    EXPECT_TRUE(f.shell.Control().StopRequested());
    return 1;
  };
  f.shell.Calculate();
  EXPECT_EQ(f.recorder.events.back(), "stop command removed");
  EXPECT_FALSE(f.shell.Running());
}

TEST(Shell, RunThatFinishesAsTheWindowClosesIsRecordedWithoutAFinishBox) {
  ShellFixture f;
  f.shell.Start();
  f.run = [&](std::int32_t, std::uint32_t) {
    f.shell.Close();
    f.platform.tick += 1000;
    return 0;  // the last block was done before any message was dispatched
  };
  f.shell.Calculate();
  for (const std::string& e : f.recorder.events) EXPECT_EQ(e.find("box Finish"), std::string::npos);
  EXPECT_EQ(FileTime(f.RecordFile(), 0), 1000u);
}

TEST(Shell, RunThatThrowsStillReturnsToIdle) {
  ShellFixture f;
  f.shell.Start();
  f.run = [&](std::int32_t, std::uint32_t) -> int { throw std::runtime_error("out of memory"); };
  EXPECT_THROW(f.shell.Calculate(), std::runtime_error);
  EXPECT_FALSE(f.shell.Running());
  EXPECT_FALSE(f.view.stopCommand);
  EXPECT_FALSE(f.shell.Running());
}

TEST(Shell, BestTimeKeepsTheFasterRunAndTheFileFollows) {
  ShellFixture f;
  BestTimes stored{};
  stored[0] = 50000;
  ASSERT_TRUE(SaveBestTimes(stored, f.RecordFile()).Ok());
  f.shell.Start();
  std::uint32_t runTime = 83456;
  f.run = [&](std::int32_t, std::uint32_t) {
    f.platform.tick += runTime;
    return 0;
  };
  f.shell.Calculate();
  EXPECT_EQ(FileTime(f.RecordFile(), 0), 50000u);
  EXPECT_EQ(f.log.Text().substr(0, 28), "+ 000h 00m 50.000s  [  16K]\n");
  runTime = 40000;
  f.shell.Calculate();
  EXPECT_EQ(FileTime(f.RecordFile(), 0), 40000u);
  EXPECT_EQ(f.log.Text().substr(0, 28), "+ 000h 00m 40.000s  [  16K]\n");
}

// A run that does not better a whole record leaves the file untouched (the
// same file, never replaced); a record that is missing or cut short is
// written whole even then.
TEST(Shell, RecordIsRewrittenOnlyWhenItsBytesWouldChange) {
  struct Case {
    const char* name;
    std::size_t storedBytes;  // of the record before the run; 0: no file
    std::uint32_t storedTime;  // 16K entry
    std::uint32_t runTime;
    bool replaced;
  };
  const Case cases[] = {
      {"slower run, whole record", kRecordBytes, 50000, 60000, false},
      {"equal run, whole record", kRecordBytes, 50000, 50000, false},
      {"faster run, whole record", kRecordBytes, 50000, 40000, true},
      {"slower run, record cut short", kRecordBytes - 3, 50000, 60000, true},
      {"no record", 0, 0, 60000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShellFixture f;
    BestTimes stored{};
    stored[0] = c.storedTime;
    stored[4] = 777;
    ASSERT_TRUE(SaveBestTimes(stored, f.RecordFile()).Ok());
    if (c.storedBytes == 0) {
      ASSERT_EQ(::unlink(f.RecordFile().c_str()), 0);
    } else {
      ASSERT_EQ(::truncate(f.RecordFile().c_str(), static_cast<off_t>(c.storedBytes)), 0);
    }
    struct stat before {};
    const bool existed = ::stat(f.RecordFile().c_str(), &before) == 0;
    f.shell.Start();
    f.RunsTaking(c.runTime);
    f.shell.Calculate();

    struct stat after {};
    ASSERT_EQ(::stat(f.RecordFile().c_str(), &after), 0);
    EXPECT_EQ(after.st_size, static_cast<off_t>(kRecordBytes));
    const bool sameFile = existed && after.st_ino == before.st_ino;
    EXPECT_EQ(!sameFile, c.replaced);
    BestTimes onDisk{};
    ASSERT_TRUE(LoadBestTimes(onDisk, f.RecordFile()).Ok());
    const bool faster = c.storedTime == 0 || c.runTime < c.storedTime;
    EXPECT_EQ(onDisk[0], faster ? c.runTime : c.storedTime);
    EXPECT_EQ(onDisk[4], c.storedBytes == 0 ? 0u : 777u);
  }
}

TEST(Shell, RecordThatCannotBeSavedIsReportedInTheLog) {
  ShellFixture f;
  ASSERT_EQ(::mkdir(f.RecordFile().c_str(), 0755), 0);  // a directory in its place
  f.shell.Start();
  EXPECT_FALSE(f.shell.LoadStatus().Ok());
  EXPECT_EQ(f.log.Text().substr(0, 28), "- Not calculated.   [  16K]\n");
  f.run = [&](std::int32_t, std::uint32_t) {
    f.platform.tick += 2000;
    return 0;
  };
  f.shell.Calculate();
  const std::string text(f.log.Text());
  EXPECT_EQ(text.substr(0, 28), "+ 000h 00m 02.000s  [  16K]\n");
  EXPECT_NE(text.find("The best times were not saved: Cannot replace"), std::string::npos) << text;
  EXPECT_EQ(f.shell.Times()[0], 2000u);  // kept for the rest of the session
}

}  // namespace
}  // namespace quillion

namespace quillion {
namespace {

// Two programs over one record, each started before the other saved: each
// save adds its own run's time to the record as it then stands, so neither
// program's best time is lost, whatever the order.
TEST(Shell, TwoProgramsOverOneRecordLoseNoBestTime) {
  ShellFixture first;
  Recorder recorder;
  FakePlatform platform;
  FakeView view{recorder};
  ProgressLog log;
  const ScriptedRun run = [&platform](std::int32_t, std::uint32_t) {
    platform.tick += 7000;
    return 0;
  };
  Shell second{platform, log, view, FromScript(run), first.dir.Path()};
  second.SetDigitCheck([](const std::string&, std::int32_t, std::string&) { return VerifyResult::Correct; });

  BestTimes stored{};
  stored[0] = 90000;  // 16K
  stored[2] = 90000;  // 64K
  stored[5] = 12345;  // 512K, better than any run here
  first.StartOver(stored);
  second.Start();

  first.RunsTaking(5000);
  first.view.sizeAnswer = 14;
  first.shell.Calculate();  // 16K in 5 s
  view.sizeAnswer = 16;
  second.Calculate();       // 64K in 7 s, with the 16K time of before in memory
  first.view.sizeAnswer = 16;
  first.RunsTaking(8000);
  first.shell.Calculate();  // 64K in 8 s: slower than the second program's

  BestTimes expected = stored;
  expected[0] = 5000;
  expected[2] = 7000;
  BestTimes onDisk{};
  ASSERT_TRUE(LoadBestTimes(onDisk, first.RecordFile()).Ok());
  EXPECT_EQ(onDisk, expected);
  EXPECT_EQ(first.shell.Times(), expected);  // the table shows the other program's time too
  // The second program saw the first one's 16K time when it saved.
  EXPECT_EQ(second.Times(), expected);
}

// A record deleted to start the table afresh stays fresh: a save puts in
// only the run's own time, not the times the program read at its start.
TEST(Shell, RecordDeletedDuringTheSessionStartsAfresh) {
  ShellFixture f;
  BestTimes stored{};
  stored[3] = 4242;
  f.StartOver(stored);
  ASSERT_EQ(::unlink(f.RecordFile().c_str()), 0);
  f.RunsTaking(3000);
  f.shell.Calculate();
  BestTimes expected{};
  expected[0] = 3000;
  BestTimes onDisk{};
  ASSERT_TRUE(LoadBestTimes(onDisk, f.RecordFile()).Ok());
  EXPECT_EQ(onDisk, expected);
}

}  // namespace
}  // namespace quillion
