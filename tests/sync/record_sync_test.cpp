// When the record is flushed to the disk. This program defines fsync, so the
// saves it makes count their flushes (and still make them).
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/best_times.h"
#include "support/scratch.h"

namespace {
std::atomic<int> flushes{0};
}  // namespace

extern "C" int fsync(int fd) {
  ++flushes;
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace quillion {
namespace {

using testing::ScratchDir;

void WriteBytes(const std::string& path, std::size_t count, unsigned char value) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const std::vector<char> bytes(count, static_cast<char>(value));
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A record that holds times is written through to the disk, the file and the
// rename, so that a crash right after the save cannot cost them; one that
// holds none (missing, or empty as the first start makes it) has nothing to
// lose and is replaced without the two flushes.
TEST(RecordSync, OnlyARecordThatHeldTimesIsFlushed) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> before;
    int flushes;
  };
  const Case cases[] = {
      {"missing", [](const std::string&) {}, 0},
      {"empty, as the first start makes it", [](const std::string& path) { WriteBytes(path, 0, 0); }, 0},
      {"whole, with times", [](const std::string& path) { WriteBytes(path, kRecordBytes, 0x10); }, 2},
      {"cut short, with some times", [](const std::string& path) { WriteBytes(path, 20, 0x10); }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string path = dir.File("pi_rec.dat");
    c.before(path);
    BestTimes times{};
    times[3] = 1234;
    flushes = 0;
    const RecordStatus status = SaveBestTimes(times, path);
    ASSERT_TRUE(status.Ok()) << status.error;
    EXPECT_EQ(flushes.load(), c.flushes);
    BestTimes back{};
    LoadBestTimes(back, path);
    EXPECT_EQ(back, times);
  }
}

}  // namespace
}  // namespace quillion
