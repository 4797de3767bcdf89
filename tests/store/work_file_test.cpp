#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <cstring>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "store/run_control.h"
#include "store/work_file.h"
#include "support/scratch.h"

namespace quillion {
namespace {

using testing::RunFixture;
using testing::ScratchDir;
using testing::TestRun;

TEST(WorkFileStore, BlockLandsAtItsOffsetAndReadsBack) {
  RunFixture f(2048, 512);
  std::vector<std::int32_t> block(512);
  for (int i = 0; i < 512; ++i) block[i] = 1000 + i;
  WriteBlock(f.st, f.st.fileA, 3, block.data());
  struct stat info {};
  ASSERT_EQ(::stat(f.dir.File("ia.dat").c_str(), &info), 0);
  EXPECT_EQ(info.st_size, 3 * 2048);  // block 3 ends at 6144 bytes
  std::int32_t word = 0;
  ASSERT_EQ(::pread(f.st.fileA.Descriptor(), &word, 4, 4096), 4);
  EXPECT_EQ(word, 1000);
  std::vector<std::int32_t> back(512, -1);
  ReadBlock(f.st, f.st.fileA, 3, back.data());
  EXPECT_EQ(back, block);
}

TEST(WorkFileStore, ReadingPastTheEndEndsTheRunAndRemovesFiles) {
  RunFixture f(2048, 512);
  std::vector<std::int32_t> buffer(512);
  EXPECT_THROW(f.platform.Recording([&] { ReadBlock(f.st, f.st.fileB, 1, buffer.data()); }), RunAborted);
  ASSERT_EQ(f.platform.messages.size(), 1u);
  EXPECT_EQ(f.platform.messages[0].caption, "ERROR");
  EXPECT_NE(f.platform.messages[0].text.find("ib.dat"), std::string::npos);
  EXPECT_TRUE(f.dir.Entries().empty());
}

// The same transfers with and without a copy in memory: the file receives
// every block either way (with a copy, at the write-back), and what reads
// back is what was written, zeros in a block never written below the end, a
// failure past the end.
class WorkFileTransfers : public ::testing::TestWithParam<bool> {};

TEST_P(WorkFileTransfers, ReadBackWhatWasWritten) {
  RunFixture f(2048, 512);
  if (GetParam()) f.st.fileA.KeepCopy();
  std::vector<std::int32_t> block(512);
  for (int i = 0; i < 512; ++i) block[i] = 7000 + i;
  WriteBlock(f.st, f.st.fileA, 3, block.data());
  block[0] = -5;
  WriteBlock(f.st, f.st.fileA, 3, block.data());  // written over
  WriteBlock(f.st, f.st.fileA, 1, block.data());
  if (GetParam()) {
    struct stat info {};
    ASSERT_EQ(::fstat(f.st.fileA.Descriptor(), &info), 0);
    EXPECT_EQ(info.st_size, 0);  // nothing written to the file yet
  }
  f.st.store.WriteBackCopies();

  EXPECT_EQ(testing::ReadWords(f.st.fileA, 3 * 512),
            [&] {
              std::vector<std::int32_t> file(3 * 512, 0);
              std::copy(block.begin(), block.end(), file.begin());
              std::copy(block.begin(), block.end(), file.begin() + 1024);
              return file;
            }());
  std::vector<std::int32_t> back(512, -1);
  ReadBlock(f.st, f.st.fileA, 3, back.data());
  EXPECT_EQ(back, block);
  ReadBlock(f.st, f.st.fileA, 2, back.data());
  EXPECT_EQ(back, std::vector<std::int32_t>(512, 0));
  const std::int64_t transfers = f.platform.transfers;
  EXPECT_THROW(f.platform.Recording([&] { ReadBlock(f.st, f.st.fileA, 4, back.data()); }), RunAborted);
  EXPECT_EQ(f.platform.transfers, transfers);
  ASSERT_EQ(f.platform.messages.size(), 1u);
  EXPECT_EQ(f.platform.messages[0].text, "ia.dat: block 4 is missing (the file was truncated or removed during the run)");
}

// A file cut short by another program loses blocks; read from the file they
// would come back as zeros once the run has written past them, so the next
// write ends the run. A file with a copy reads its blocks from the copy:
// the run goes on and reads what it wrote.
TEST_P(WorkFileTransfers, AFileCutShortUnderTheRun) {
  RunFixture f(2048, 512);
  const bool copy = GetParam();
  if (copy) f.st.fileB.KeepCopy();
  std::vector<std::int32_t> block(512, 4321);
  WriteBlock(f.st, f.st.fileB, 1, block.data());
  WriteBlock(f.st, f.st.fileB, 2, block.data());
  ASSERT_EQ(::ftruncate(f.st.fileB.Descriptor(), 0), 0);
  if (!copy) {
    EXPECT_THROW(f.platform.Recording([&] { WriteBlock(f.st, f.st.fileB, 3, block.data()); }), RunAborted);
    ASSERT_EQ(f.platform.messages.size(), 1u);
    EXPECT_EQ(f.platform.messages[0].text, "ib.dat: block 1 is missing (the file was truncated or removed during the run)");
    return;
  }
  WriteBlock(f.st, f.st.fileB, 3, block.data());
  std::vector<std::int32_t> back(512, 0);
  for (std::int32_t b = 1; b <= 3; ++b) {
    ReadBlock(f.st, f.st.fileB, b, back.data());
    EXPECT_EQ(back, block) << "block " << b;
  }
  EXPECT_TRUE(f.platform.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(FileAndCopy, WorkFileTransfers, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("WithCopy") : std::string("FileOnly");
                         });

// Every transfer asks the stop check once, after the transfer; the first
// that finds a stop asked for ends the run with its files removed and no
// failure.
TEST(WorkFileStore, AStopEndsTheRunAtTheNextTransfer) {
  RunFixture f(2048, 512);
  std::vector<std::int32_t> block(512, 7);
  WriteBlock(f.st, f.st.fileA, 1, block.data());
  ReadBlock(f.st, f.st.fileA, 1, block.data());
  EXPECT_EQ(f.platform.transfers, 2);
  f.platform.stopRequested = true;
  EXPECT_THROW(f.platform.Recording([&] { WriteBlock(f.st, f.st.fileA, 2, block.data()); }), RunAborted);
  EXPECT_EQ(f.platform.transfers, 3);
  EXPECT_TRUE(f.dir.Entries().empty());
  EXPECT_TRUE(f.platform.messages.empty());
}

// The real control: a stop asked from another thread ends a run that is
// held at a transfer, and a run that is held waits until it is resumed.
TEST(WorkFileStore, AHeldRunWaitsAtItsNextTransferUntilResumedOrStopped) {
  for (const bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "stopped while held" : "resumed");
    ScratchDir dir;
    RunControl control;
    TestRun st(control, dir.Path(), 512);
    std::vector<std::int32_t> block(512, 7);
    control.Hold();
    std::atomic<int> written{0};
    std::atomic<bool> aborted{false};
    std::thread run([&] {
      try {
        WriteBlock(st, st.fileA, 1, block.data());
        ++written;
        WriteBlock(st, st.fileA, 2, block.data());
        ++written;
      } catch (const RunAborted& end) {
        aborted = !end.failure.has_value();
      }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(written.load(), 0);  // the first transfer's check waits
    if (stop) {
      control.RequestStop();
    } else {
      control.Resume();
    }
    run.join();
    EXPECT_EQ(written.load(), stop ? 0 : 2);
    EXPECT_EQ(aborted.load(), stop);
    EXPECT_EQ(dir.Entries().empty(), stop);
  }
}

TEST(WorkFileStore, SecondRunInTheSameDirectoryIsRefused) {
  testing::ScratchDir dir;
  RunDirectoryLock first, second;
  ASSERT_EQ(first.Lock(dir.Path()), RunDirectoryLock::Result::Locked);
  EXPECT_EQ(second.Lock(dir.Path()), RunDirectoryLock::Result::Busy);
  first.Unlock();
  EXPECT_EQ(second.Lock(dir.Path()), RunDirectoryLock::Result::Locked);
  EXPECT_EQ(first.Lock(dir.File("missing")), RunDirectoryLock::Result::Failed);
}

TEST(WorkFileStore, CreationRefusesASymbolicLink) {
  testing::ScratchDir dir;
  ASSERT_EQ(::symlink("/tmp/elsewhere-target", dir.File("ia.dat").c_str()), 0);
  WorkFile file;
  EXPECT_EQ(file.Create(dir.Path(), "ia.dat"), WorkFile::Creation::Failed);
  EXPECT_EQ(errno, ELOOP);
  EXPECT_FALSE(file.IsOpen());
}

// A work file of a killed run is replaced by a new file, never written
// through: a hard link to it elsewhere keeps its bytes. What is not a
// regular file under a work file's name is refused, with the reason, and
// left as it is.
TEST(WorkFileStore, WorkFilesAreCreatedAnewAndOnlyOverRegularFiles) {
  ScratchDir dir;
  std::ofstream(dir.File("victim"), std::ios::binary) << "precious";
  ASSERT_EQ(::link(dir.File("victim").c_str(), dir.File("ia.dat").c_str()), 0);
  WorkFile file;
  ASSERT_EQ(file.Create(dir.Path(), "ia.dat"), WorkFile::Creation::Created);
  ASSERT_EQ(::write(file.Descriptor(), "xxxx", 4), 4);
  EXPECT_EQ(testing::ReadFile(dir.File("victim")), "precious");
  struct stat info {};
  ASSERT_EQ(::stat(dir.File("victim").c_str(), &info), 0);
  EXPECT_EQ(info.st_nlink, 1u);

  struct Obstacle {
    const char* name;
    std::function<int(const std::string&)> make;
    std::string message;
  } obstacles[] = {
      {"a FIFO", [](const std::string& p) { return ::mkfifo(p.c_str(), 0644); }, "Cannot create ib.dat: not a regular file"},
      // /dev/zero's numbers: read back as work, it would be all zeros.
      {"a device", [](const std::string& p) { return ::mknod(p.c_str(), S_IFCHR | 0666, ::makedev(1, 5)); },
       "Cannot create ib.dat: not a regular file"},
      {"a directory", [](const std::string& p) { return ::mkdir(p.c_str(), 0755); },
       "Cannot create ib.dat: " + std::string(std::strerror(EISDIR))},
  };
  for (const Obstacle& o : obstacles) {
    SCOPED_TRACE(o.name);
    RunFixture f(2048, 512);
    if (o.make(f.dir.File("ib.dat.new")) != 0) {
      std::printf("skipped %s: cannot be made here\n", o.name);
      continue;
    }
    f.st.store.ReleaseRun();
    ASSERT_EQ(::rename(f.dir.File("ib.dat.new").c_str(), f.dir.File("ib.dat").c_str()), 0);
    struct stat before {};
    ASSERT_EQ(::lstat(f.dir.File("ib.dat").c_str(), &before), 0);
    f.st.store.CreateWorkFile("ia.dat");
    EXPECT_THROW(f.platform.Recording([&] { f.st.store.CreateWorkFile("ib.dat"); }), RunAborted);
    ASSERT_EQ(f.platform.messages.size(), 1u);
    EXPECT_EQ(f.platform.messages[0].text, o.message);
    struct stat after {};
    ASSERT_EQ(::lstat(f.dir.File("ib.dat").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
  }
}

}  // namespace
}  // namespace quillion
