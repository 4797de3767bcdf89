/*
 * Exercises the best-times record on disk. LoadBestTimes reads up to twelve little-endian 32-bit
 * times from pi_rec.dat, one per size, and SaveBestTimes writes the 48-byte image back.
 * BuildResultsTable turns the times into 28-character lines, in which 0 shows as not calculated.
 * The tests cover partial, long, random and empty files, things that are not regular files, failed
 * saves that must leave the old record, entries out of range, and the permissions of a replaced
 * record. Each test works in its own ScratchDir, with RecordPath naming the record inside it.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <csignal>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/best_times.h"
#include "support/scratch.h"

namespace quillion {
namespace {

using testing::ScratchDir;

void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // The record is written as raw bytes, truncating any earlier content, so each case sees exactly
  // the image given.
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<unsigned char> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Twelve little-endian times 0x01020304 * (i + 1), then extra bytes.
std::vector<unsigned char> RecordImage(std::size_t size) {
  // 0xEE fills whatever whole entries do not cover, so bytes past the twelfth entry or a trailing
  // partial entry are non-zero. For size 10, entries 0 and 1 fill bytes 0 to 7, and bytes 8 and 9
  // stay 0xEE.
  std::vector<unsigned char> bytes(size, 0xEE);
  for (std::size_t i = 0; i < 12 && 4 * i + 3 < size; ++i) {
    const std::uint32_t t = 0x01020304u * static_cast<std::uint32_t>(i + 1);
    for (int k = 0; k < 4; ++k) bytes[4 * i + k] = static_cast<unsigned char>(t >> (8 * k));
  }
  return bytes;
}

TEST(RecordFile, ReadsTheEntriesThatTheFileCovers) {
  struct Case {
    std::size_t size;
    std::size_t entries;  // entries taken from the file; the rest stay 0
  };
  // Only whole four-byte groups count: 10 bytes give two entries, 47 give eleven, and anything
  // past 48 bytes is ignored.
  const Case cases[] = {{0, 0}, {3, 0}, {4, 1}, {10, 2}, {16, 4}, {47, 11}, {48, 12}, {60, 12}, {5000, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    ScratchDir dir;
    const std::string path = RecordPath(dir.Path());
    WriteBytes(path, RecordImage(c.size));
    // The times start zeroed, so entries the file does not cover can be checked as 0.
    BestTimes times{};
    const RecordStatus status = LoadBestTimes(times, path);
    EXPECT_TRUE(status.Ok()) << status.error;
    for (std::size_t i = 0; i < 12; ++i) {
      EXPECT_EQ(times[i], i < c.entries ? 0x01020304u * (i + 1) : 0u) << "entry " << i;
    }
    EXPECT_EQ(ReadBytes(path), RecordImage(c.size));  // reading never changes the file
  }
}

TEST(RecordFile, SixteenBytesSetSixteenKTo128K) {
  ScratchDir dir;
  const std::string path = RecordPath(dir.Path());
  // 83,456 = 0x00014600, then 2, 3 and 4 ms.
  WriteBytes(path, {0x00, 0x46, 0x01, 0x00, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0});
  BestTimes times{};
  LoadBestTimes(times, path);
  ProgressLog log;
  BuildResultsTable(log, times);
  // Each table line is 28 characters, so the first four lines are compared at once; 83,456 ms
  // shows as 01m 23.456s.
  EXPECT_EQ(log.Text().substr(0, 4 * 28),
            "+ 000h 01m 23.456s  [  16K]\n"
            "+ 000h 00m 00.002s  [  32K]\n"
            "+ 000h 00m 00.003s  [  64K]\n"
            "+ 000h 00m 00.004s  [ 128K]\n");
  // The file holds only four entries, so the fifth size reads as 0 and shows as not calculated.
  EXPECT_EQ(log.Text().substr(4 * 28, 28), "- Not calculated.   [ 256K]\n");
}

TEST(RecordFile, EmptyOrAllZeroFileGivesTwelveNotCalculatedLines) {
  for (std::size_t size : {0u, 48u}) {
    ScratchDir dir;
    const std::string path = RecordPath(dir.Path());
    // Size 0 and 48 zero bytes must give the same table, because a stored 0 counts the same as a
    // missing entry.
    WriteBytes(path, std::vector<unsigned char>(size, 0));
    BestTimes times{};
    LoadBestTimes(times, path);
    ProgressLog log;
    BuildResultsTable(log, times);
    std::string expected;
    for (const SizeEntry& e : SizeTable) expected += "- Not calculated.   [" + std::string(e.label) + "]\n";
    EXPECT_EQ(log.Text(), expected) << size << " bytes";
  }
}

TEST(RecordFile, MissingFileReadsAsNoTimesAndIsNotCreated) {
  ScratchDir dir;
  BestTimes times{};
  const RecordStatus status = LoadBestTimes(times, RecordPath(dir.Path()));
  EXPECT_TRUE(status.Ok());
  EXPECT_EQ(times, BestTimes{});
  // Loading must not create the record, so the directory stays empty.
  EXPECT_TRUE(dir.Entries().empty());
}

TEST(RecordFile, SomethingThatIsNotAFileIsReportedAndReadsAsNoTimes) {
  ScratchDir dir;
  const std::string path = RecordPath(dir.Path());
  ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
  BestTimes times{};
  RecordStatus status = LoadBestTimes(times, path);
  EXPECT_FALSE(status.Ok());
  // The error names the record's file, so the message shows which path failed.
  EXPECT_NE(status.error.find("pi_rec.dat"), std::string::npos);
  EXPECT_EQ(times, BestTimes{});
  ::rmdir(path.c_str());

  // A FIFO must not hang the start-up waiting for a writer.
  ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
  // Opening a FIFO for reading would wait for a writer; the load must fail instead of blocking.
  status = LoadBestTimes(times, path);
  EXPECT_FALSE(status.Ok());
  EXPECT_EQ(times, BestTimes{});
}

TEST(RecordFile, AnyContentGivesATableOfTwelveLines) {
  ScratchDir dir;
  const std::string path = RecordPath(dir.Path());
  // A fixed seed keeps the 300 rounds the same from run to run. Lengths range from 0 to 119 bytes,
  // so short, exact and long files all occur.
  std::mt19937 random(20240607);
  for (int round = 0; round < 300; ++round) {
    std::vector<unsigned char> bytes(random() % 120);
    for (auto& b : bytes) b = static_cast<unsigned char>(random());
    WriteBytes(path, bytes);
    BestTimes times{};
    LoadBestTimes(times, path);
    ProgressLog log;
    BuildResultsTable(log, times);
    const std::string text(log.Text());
    // There must be exactly twelve newline-ended lines, one per SizeTable entry, whatever the
    // times are.
    ASSERT_EQ(std::count(text.begin(), text.end(), '\n'), 12) << text;
    for (std::size_t i = 0; i < 12; ++i) {
      std::string entry = "[";
      entry += SizeTable[i].label;
      entry += "]\n";
      ASSERT_NE(text.find(entry), std::string::npos);
    }
  }
}

TEST(RecordFile, SaveWritesTheLittleEndianImageAndReadsBack) {
  ScratchDir dir;
  const std::string path = RecordPath(dir.Path());
  // 100 bytes of 0xFF are longer than the new image, so the comparison below fails if the save
  // leaves old bytes past byte 48.
  WriteBytes(path, std::vector<unsigned char>(100, 0xFF));  // an old, longer file
  BestTimes times{};
  for (std::size_t i = 0; i < 12; ++i) times[i] = 0x01020304u * static_cast<std::uint32_t>(i + 1);
  const RecordStatus status = SaveBestTimes(times, path);
  ASSERT_TRUE(status.Ok()) << status.error;
  EXPECT_EQ(status.bytes, 48u);
  EXPECT_EQ(ReadBytes(path), RecordImage(48));
  // Only the record remains, so nothing the save used along the way is left behind.
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"pi_rec.dat"});  // no temporary left
  BestTimes back{};
  LoadBestTimes(back, path);
  EXPECT_EQ(back, times);
}

TEST(RecordFile, FailedSaveIsReportedAndLeavesTheOldRecord) {
  BestTimes times{};
  times[0] = 1234;
  {
    SCOPED_TRACE("directory missing");
    ScratchDir dir;
    // The parent directory does not exist, so the record cannot be created there.
    const RecordStatus status = SaveBestTimes(times, dir.File("gone") + "/pi_rec.dat");
    EXPECT_FALSE(status.Ok());
    EXPECT_NE(status.error.find("pi_rec.dat"), std::string::npos);
  }
  {
    SCOPED_TRACE("a directory in the way");
    ScratchDir dir;
    const std::string path = RecordPath(dir.Path());
    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
    const RecordStatus status = SaveBestTimes(times, path);
    EXPECT_FALSE(status.Ok());
    // The directory in the record's place stays, and nothing else appears beside it.
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"pi_rec.dat"});
  }
  {
    SCOPED_TRACE("disk full");
    ScratchDir dir;
    const std::string path = RecordPath(dir.Path());
    const std::vector<unsigned char> old = RecordImage(48);
    WriteBytes(path, old);
    // A file-size limit below 48 bytes makes the write fail as on a full disk.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default; while it is
    // ignored, the write fails with an error instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // A 20-byte limit allows less than the 48-byte image.
    small.rlim_cur = 20;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const RecordStatus status = SaveBestTimes(times, path);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(status.Ok());
    EXPECT_NE(status.error.find("Cannot write"), std::string::npos) << status.error;
    // The old 48 bytes must be intact despite the failed write.
    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"pi_rec.dat"});
  }
}

}  // namespace
}  // namespace quillion

namespace quillion {
namespace {

// A text file in the record's place is not a record of 350-hour runs: an
// entry that cannot be a time reads as not calculated and makes the record
// one to write whole again; 100 hours still is a time.
TEST(RecordFile, EntriesThatCannotBeTimesReadAsNotCalculated) {
  ScratchDir dir;
  const std::string path = RecordPath(dir.Path());
  const std::string text = "best-times:1M=0.6s;4M=3s";  // 24 bytes of text
  ASSERT_EQ(text.size(), 24u);
  std::ofstream(path, std::ios::binary) << text;
  BestTimes times{};
  RecordStatus status = LoadBestTimes(times, path);
  EXPECT_TRUE(status.Ok());
  // The 24 bytes hold six whole entries, and all six are rejected as times, leaving every entry 0;
  // with damaged entries the status is not whole.
  EXPECT_EQ(status.damaged, 6u);
  EXPECT_FALSE(status.whole);
  EXPECT_EQ(times, BestTimes{});

  std::vector<unsigned char> bytes(48, 0);
  // The first entry is exactly kLongestBestTime and is kept. The second is one more and reads as
  // 0, counted once as damaged, so even a full 48-byte file can be not whole.
  const std::uint32_t edges[] = {kLongestBestTime, kLongestBestTime + 1};
  for (int k = 0; k < 4; ++k) {
    bytes[k] = static_cast<unsigned char>(edges[0] >> (8 * k));
    bytes[4 + k] = static_cast<unsigned char>(edges[1] >> (8 * k));
  }
  WriteBytes(path, bytes);
  times = BestTimes{};
  status = LoadBestTimes(times, path);
  EXPECT_EQ(times[0], kLongestBestTime);
  EXPECT_EQ(times[1], 0u);
  EXPECT_EQ(status.damaged, 1u);
  EXPECT_FALSE(status.whole);
}

// The record keeps its permissions when it is replaced; one made read-only
// is not replaced at all, whoever runs the program.
TEST(RecordFile, ReplacementKeepsThePermissionsAndAReadOnlyRecordStays) {
  BestTimes times{};
  times[3] = 4242;
  // 0444 gives no one write permission; the exact error and the unchanged bytes show the record
  // was not replaced.
  for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0444}}) {
    SCOPED_TRACE(mode);
    ScratchDir dir;
    const std::string path = RecordPath(dir.Path());
    WriteBytes(path, RecordImage(48));
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    const RecordStatus status = SaveBestTimes(times, path);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // Only the permission bits are compared, so the file-type bits of st_mode are masked off.
    EXPECT_EQ(info.st_mode & 07777, mode);
    if (mode == 0444) {
      EXPECT_EQ(status.error, "Cannot replace " + path + ": " + std::strerror(EACCES));
      EXPECT_EQ(ReadBytes(path), RecordImage(48));
    } else {
      EXPECT_TRUE(status.Ok()) << status.error;
      BestTimes back{};
      LoadBestTimes(back, path);
      EXPECT_EQ(back, times);
    }
    // In every mode, no temporary file is left beside the record.
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"pi_rec.dat"});
  }
}

}  // namespace
}  // namespace quillion
