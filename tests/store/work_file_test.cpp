#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/scratch.h"
#include "store/work_file.h"
#include "support/scratch.h"

namespace quillion {
namespace {

using testing::RunFixture;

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
  EXPECT_THROW(ReadBlock(f.st, f.st.fileB, 1, buffer.data()), RunAborted);
  ASSERT_EQ(f.platform.messages.size(), 1u);
  EXPECT_EQ(f.platform.messages[0].caption, "ERROR");
  EXPECT_NE(f.platform.messages[0].text.find("ib.dat"), std::string::npos);
  EXPECT_TRUE(f.dir.Entries().empty());
}

TEST(WorkFileStore, PumpLooksAtStopFlagOnlyAfterADispatchedMessage) {
  RunFixture f(2048, 512);
  std::vector<std::int32_t> block(512, 7);
  f.platform.stopFlag = 1;  // set, but nothing waits: transfers go on
  WriteBlock(f.st, f.st.fileA, 1, block.data());
  ReadBlock(f.st, f.st.fileA, 1, block.data());
  f.platform.messagesWaiting = 1;  // any dispatched message now ends the run
  EXPECT_THROW(WriteBlock(f.st, f.st.fileA, 2, block.data()), RunAborted);
  EXPECT_TRUE(f.dir.Entries().empty());
  EXPECT_TRUE(f.platform.messages.empty());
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
  EXPECT_FALSE(file.Create(dir.Path(), "ia.dat"));
  EXPECT_FALSE(file.IsOpen());
}

}  // namespace
}  // namespace quillion
