// The digit file: its bytes against a layout built independently from the
// format (tests/support/pi_reference), with reference digits of pi from MPFR;
// a stop while it is written; and the failures to create or write it.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "calc/digits.h"
#include "support/digit_obstacles.h"
#include "support/pi_reference.h"
#include "support/scratch.h"

namespace quillion {
namespace {

using testing::ReadFile;

using testing::DigitsToWords;
using testing::ExpectedDigitFile;
using testing::PiDigits;
using testing::RunFixture;
using testing::WriteWords;
using testing::FakePlatform;
using testing::ScratchDir;
using testing::TestRun;

// Whether this process still holds a descriptor of a file with this name.
bool HoldsOpenFile(const std::string& name) {
  bool found = false;
  DIR* fds = ::opendir("/proc/self/fd");
  if (fds == nullptr) return false;
  while (dirent* entry = ::readdir(fds)) {
    char target[4096];
    const std::string link = std::string("/proc/self/fd/") + entry->d_name;
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
    if (length <= 0) continue;
    const std::string path(target, static_cast<std::size_t>(length));
    if (path.size() >= name.size() && path.compare(path.size() - name.size(), name.size(), name) == 0) found = true;
  }
  ::closedir(fds);
  return found;
}

// Puts the number whose decimal expansion is `digits` into ia.dat, over the
// whole length of the file.
void StoreNumber(RunFixture& f, const std::string& digits) {
  std::vector<std::int32_t> words = DigitsToWords(digits, f.numberWords + f.blockWords);
  WriteWords(f.st.fileA, words);
}

TEST(WriteDigits, SixteenThousandDecimalsOfPi) {
  const std::string digits = PiDigits(16384 + 16);  // with the two guard words
  RunFixture f(2048, 512);
  StoreNumber(f, digits);
  // An older and longer file of the same name is replaced.
  std::ofstream(f.dir.File("pi_data.txt")) << std::string(30000, 'x');

  WriteDigits(f.st, f.st.fileA, 2048);

  const std::string file = ReadFile(f.dir.File("pi_data.txt"));
  EXPECT_EQ(file.size(), 18392u);
  EXPECT_EQ(file, ExpectedDigitFile(digits.substr(0, 1 + 16384)));
  EXPECT_EQ(file.substr(0, 30), "PI=3.\r\n\r\n1415926535 8979323846");
  EXPECT_EQ(file.substr(file.size() - 39), digits.substr(1 + 16350, 10) + " " + digits.substr(1 + 16360, 10) +
                                               " " + digits.substr(1 + 16370, 10) + " " +
                                               digits.substr(1 + 16380, 4) + "\r\n");
  EXPECT_TRUE(f.platform.messages.empty());
  EXPECT_FALSE(HoldsOpenFile("/pi_data.txt"));
  struct stat info {};
  ASSERT_EQ(::lstat(f.dir.File("pi_data.txt").c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
  // The number itself is only read.
  EXPECT_EQ(testing::ReadWords(f.st.fileA, 2560), DigitsToWords(digits, 2560));
}

struct LayoutCase {
  const char* name;
  std::int32_t blockWords, n;
};

// Lengths that are not powers of two make the ends of the layout appear: a
// last line ending on a group, on a full line, on a thousandth digit.
TEST(WriteDigits, LayoutOfTheLinesAndTheirEnds) {
  const LayoutCase cases[] = {
      {"16 decimals, one partial line", 512, 2},
      {"40 decimals: the last line ends with its group's blank", 512, 5},
      {"200 decimals: four full lines, then an empty last line", 512, 25},
      {"1000 decimals: the empty line after the thousandth, then the empty last line", 512, 125},
      {"8192 decimals over two blocks and the guard block", 512, 1024},
      {"4800 decimals, the last block printing part of itself", 512, 600},
      {"larger blocks", 2048, 2048},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    RunFixture f(std::max(2048, 2 * c.n), c.blockWords);
    std::mt19937 rng(static_cast<std::uint32_t>(c.n));
    std::string digits = "7";
    for (std::int32_t i = 0; i < 8 * (c.n + 2); ++i) digits += static_cast<char>('0' + rng() % 10);
    digits.replace(1 + 8, 8, "00001234");  // word 2 has leading zeros
    if (c.n > 3) digits.replace(1 + 16, 8, "00000000");
    StoreNumber(f, digits);

    WriteDigits(f.st, f.st.fileA, c.n);

    const std::string file = ReadFile(f.dir.File("pi_data.txt"));
    EXPECT_EQ(file, ExpectedDigitFile(digits.substr(0, 1 + 8 * static_cast<std::size_t>(c.n))));
    EXPECT_EQ(file.substr(0, 9 + 17), "PI=7.\r\n\r\n" + digits.substr(1, 8) + "00 001234");
  }
}

TEST(ExpectedDigitFile, FollowsTheFormatAtItsEnds) {
  // The builder the tests compare with, checked on small hand-made texts.
  EXPECT_EQ(ExpectedDigitFile("3"), "PI=3.\r\n\r\n\r\n");
  EXPECT_EQ(ExpectedDigitFile("31415"), "PI=3.\r\n\r\n1415\r\n");
  EXPECT_EQ(ExpectedDigitFile("3" + std::string(10, '1')), "PI=3.\r\n\r\n1111111111 \r\n");
  EXPECT_EQ(ExpectedDigitFile("3" + std::string(50, '2')),
            "PI=3.\r\n\r\n" + std::string(10, '2') + " " + std::string(10, '2') + " " + std::string(10, '2') + " " +
                std::string(10, '2') + " " + std::string(10, '2') + "\r\n\r\n");
  const std::string thousand = ExpectedDigitFile("3" + std::string(1001, '5'));
  EXPECT_EQ(thousand.size(), 9u + 20 * 56 + 2 + 3);
  EXPECT_EQ(thousand.substr(9 + 20 * 56), "\r\n5\r\n");
}

// A stop while the file is written: the run ends, ia.dat is removed, the
// partial text is removed with its temporary file, and the digits of an
// earlier run, when there are any, stay as they were.
TEST(WriteDigits, StopDuringOutputLeavesTheEarlierFile) {
  const std::string digits = PiDigits(16384 + 16);
  const std::string earlier = "PI=3.\r\n\r\n14159 of an earlier run\r\n";
  for (const bool hadFile : {true, false}) {
    for (std::int64_t stopAt : {1, 2, 3, 5}) {
      SCOPED_TRACE("stop at the read of block " + std::to_string(stopAt) + (hadFile ? ", over a file" : ""));
      RunFixture f(2048, 512);
      StoreNumber(f, digits);
      if (hadFile) std::ofstream(f.dir.File("pi_data.txt"), std::ios::binary) << earlier;
      f.platform.stopAtTransfer = stopAt;

      EXPECT_THROW(f.platform.Recording([&] { WriteDigits(f.st, f.st.fileA, 2048); }), RunAborted);

      EXPECT_EQ(f.dir.Entries(), hadFile ? std::vector<std::string>{"pi_data.txt"} : std::vector<std::string>{});
      EXPECT_TRUE(f.platform.messages.empty());
      EXPECT_FALSE(HoldsOpenFile("/pi_data.txt.tmp." + std::to_string(::getpid())));
      if (hadFile) {
        EXPECT_EQ(ReadFile(f.dir.File("pi_data.txt")), earlier);
      }
    }
  }
}

// Something put in the place of pi_data.txt while the digits are written
// (a link, a directory, a FIFO, a file made read-only) ends the run with the
// message that names it; the entry is left as it was put there, and no
// temporary file stays.
TEST(WriteDigits, WhatTakesTheFilesPlaceDuringTheOutputIsLeftAlone) {
  // Puts an obstacle in the way when the output reads its second block.
  class Obstructing : public FakePlatform {
   public:
    bool StopNow() override {
      if (++reads == 2 && obstacle) {
        ::unlink(path.c_str());
        made = obstacle(path);
      }
      return FakePlatform::StopNow();
    }
    std::string path;
    std::function<bool(const std::string&)> obstacle;
    int reads = 0;
    bool made = false;
  };
  const std::string digits = PiDigits(16384 + 16);
  for (const testing::DigitObstacle& o : testing::DigitObstacles()) {
    SCOPED_TRACE(o.name);
    ScratchDir dir;
    Obstructing platform;
    TestRun st(platform, dir.Path(), 512);
    WriteWords(st.fileA, DigitsToWords(digits, 2048 + 512));
    std::ofstream(dir.File("pi_data.txt"), std::ios::binary) << "PI=3.\r\n\r\n14159 of an earlier run\r\n";
    platform.path = dir.File("pi_data.txt");
    platform.obstacle = o.make;
    platform.transfers = 0;
    EXPECT_THROW(platform.Recording([&] { WriteDigits(st, st.fileA, 2048); }), RunAborted);
    ASSERT_TRUE(platform.made);
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].text, o.message);
    // The obstacle stands as it was made: what was put there is not replaced.
    testing::ScratchDir fresh;
    ASSERT_TRUE(o.make(fresh.File("pi_data.txt")));
    EXPECT_EQ(DigitFileProblem(dir.Path()), o.message);
    struct stat made {}, expected {};
    ASSERT_EQ(::lstat(dir.File("pi_data.txt").c_str(), &made), 0);
    ASSERT_EQ(::lstat(fresh.File("pi_data.txt").c_str(), &expected), 0);
    EXPECT_EQ(made.st_mode, expected.st_mode);
    EXPECT_EQ(made.st_size, expected.st_size);
    for (const std::string& name : dir.Entries()) EXPECT_EQ(name.find(".tmp."), std::string::npos) << name;
  }
}

// A finished output replaces the earlier file as a whole.
TEST(WriteDigits, FinishedOutputReplacesTheEarlierFile) {
  const std::string digits = PiDigits(16384 + 16);
  RunFixture f(2048, 512);
  StoreNumber(f, digits);
  std::ofstream(f.dir.File("pi_data.txt"), std::ios::binary) << std::string(100000, '9');
  WriteDigits(f.st, f.st.fileA, 2048);
  EXPECT_EQ(ReadFile(f.dir.File("pi_data.txt")), ExpectedDigitFile(digits.substr(0, 1 + 16384)));
  for (const std::string& name : f.dir.Entries()) EXPECT_EQ(name.find(".tmp."), std::string::npos) << name;
}

// What stands in the place of pi_data.txt and would make the output fail is
// seen before a run starts.
TEST(DigitFileProblem, SeesWhatWouldStopTheOutput) {
  std::vector<testing::DigitObstacle> cases = testing::DigitObstacles();
  cases.push_back({"nothing there", [](const std::string&) { return true; }, ""});
  cases.push_back({"an earlier file", [](const std::string& p) { return !!(std::ofstream(p) << "PI=3."); }, ""});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScratchDir dir;
    ASSERT_TRUE(c.make(dir.File("pi_data.txt")));
    EXPECT_EQ(DigitFileProblem(dir.Path()), c.message);
  }
  // A file made read-only, for a user the permissions bind.
  if (::geteuid() != 0) {
    testing::ScratchDir dir;
    std::ofstream(dir.File("pi_data.txt")) << "PI=3.";
    ASSERT_EQ(::chmod(dir.File("pi_data.txt").c_str(), 0444), 0);
    EXPECT_EQ(DigitFileProblem(dir.Path()), "Cannot create pi_data.txt: " + std::string(std::strerror(EACCES)));
  }
}

// Lowers the largest file this process may write, and ignores the signal
// that would otherwise end it, for the lifetime of the object.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit lower = saved_;
    lower.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lower);
    savedHandler_ = ::signal(SIGXFSZ, SIG_IGN);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, savedHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  sighandler_t savedHandler_ = SIG_DFL;
};

struct FailureCase {
  const char* name;
  std::function<void(RunFixture&)> prepare;
  std::string message;
  std::vector<std::string> leftInDirectory;  // only what the test itself put there
};

TEST(WriteDigits, FailuresEndTheRunWithAnErrorAndLeaveNothingBehind) {
  const FailureCase cases[] = {
      {"a symbolic link where the file would be",
       [](RunFixture& f) {
         ASSERT_EQ(::symlink(f.dir.File("elsewhere.txt").c_str(), f.dir.File("pi_data.txt").c_str()), 0);
       },
       "Cannot create pi_data.txt: " + std::string(std::strerror(ELOOP)), {"pi_data.txt"}},
      {"a working directory that has gone",
       [](RunFixture& f) { f.st.store.SetDirectory(f.dir.File("gone")); },
       "Cannot create pi_data.txt: " + std::string(std::strerror(ENOENT)), {}},
      {"a write that the system refuses (file size limit)", nullptr,
       "Cannot write pi_data.txt: " + std::string(std::strerror(EFBIG)), {}},
  };
  const std::string digits = PiDigits(16384 + 16);
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    RunFixture f(2048, 512);
    StoreNumber(f, digits);
    if (c.prepare) {
      c.prepare(f);
      EXPECT_THROW(f.platform.Recording([&] { WriteDigits(f.st, f.st.fileA, 2048); }), RunAborted);
    } else {
      FileSizeLimit limit(6000);  // ia.dat is written already; pi_data.txt stops after block 1
      EXPECT_THROW(f.platform.Recording([&] { WriteDigits(f.st, f.st.fileA, 2048); }), RunAborted);
    }
    ASSERT_EQ(f.platform.messages.size(), 1u);
    EXPECT_EQ(f.platform.messages[0].caption, "ERROR");
    EXPECT_EQ(f.platform.messages[0].text, c.message);
    EXPECT_EQ(f.dir.Entries(), c.leftInDirectory);
    EXPECT_FALSE(HoldsOpenFile("/pi_data.txt"));
    EXPECT_FALSE(f.st.fileA.IsOpen());
  }
}

}  // namespace
}  // namespace quillion
