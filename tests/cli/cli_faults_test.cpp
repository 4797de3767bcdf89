// quillion-cli meeting faults as a user would meet them: a full disk while the
// work files or the digits are written, a directory where nothing can be
// created, work files cut short or taken away under a run, too little memory,
// a second run in the same directory, the leftovers of a killed run, digits
// that fail their check, and a record that cannot be read. A failed run says
// why on standard error, exits with 1, leaves no work file and never changes
// pi_rec.dat.
//
// Full disks and read-only directories are small tmpfs mounts inside a mount
// namespace of the test's own, so they vanish with the test process; they
// need root (CAP_SYS_ADMIN), and the cases that use them are skipped without.
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_process.h"
#include "support/digit_obstacles.h"
#include "support/old_record.h"
#include "support/pi_reference.h"
#include "support/scratch.h"

namespace quillion {
namespace {

using testing::AsNobody;
using testing::CliProcess;
using testing::OldRecord;
using testing::ReadFile;
using testing::RunCli;
using testing::ScratchDir;

constexpr const char* kWorkFiles[] = {"ia.dat", "ib.dat", "it.dat", "iv.dat", "iw.dat", "ix.dat", "iy.dat", "is.dat", "ir.dat"};

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}


std::vector<std::string> Entries(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(directory)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> WorkFilesIn(const std::string& directory) {
  std::vector<std::string> left;
  for (const char* name : kWorkFiles) {
    if (::access((directory + "/" + name).c_str(), F_OK) == 0) left.push_back(name);
  }
  return left;
}

void PutOldRecord(const std::string& directory) { WriteFile(directory + "/pi_rec.dat", OldRecord()); }

// Waits until the run's log shows line, then holds the run (SIGSTOP) while
// the fault is made and lets it go on: the run meets the fault where the
// line says and not later.
::testing::AssertionResult AtLine(CliProcess& p, const std::string& line, const std::function<void()>& fault) {
  if (!p.WaitForOutput(line)) {
    return ::testing::AssertionFailure() << "no \"" << line << "\" in\n" << p.Out() << p.Err();
  }
  p.Signal(SIGSTOP);
  fault();
  p.Signal(SIGCONT);
  return ::testing::AssertionSuccess();
}

// What every failed run must show: the one ERROR line naming the fault,
// exit status 1, no output line, no work file, and the record as it was.
void ExpectFailedRun(int status, const CliProcess& p, const std::string& message, const std::string& directory) {
  EXPECT_EQ(status, 1) << p.Err();
  EXPECT_NE(p.Err().find("ERROR: " + message), std::string::npos) << "stderr: " << p.Err();
  EXPECT_EQ(p.Out().find("PI value output"), std::string::npos) << p.Out();
  EXPECT_EQ(WorkFilesIn(directory), std::vector<std::string>{});
  EXPECT_EQ(ReadFile(directory + "/pi_rec.dat"), OldRecord());
}

// Enters a mount namespace of this process's own, with every mount private,
// so that what the tests mount is seen only here and by the children and
// disappears when the process ends, whatever way it ends. Empty on success,
// else why not.
std::string EnterPrivateMounts() {
  static std::optional<std::string> outcome;
  if (!outcome) {
    if (::unshare(CLONE_NEWNS) != 0) {
      outcome = std::string("cannot make a mount namespace: ") + std::strerror(errno);
    } else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      outcome = std::string("cannot make the mounts private: ") + std::strerror(errno);
    } else {
      outcome = std::string();
    }
  }
  return *outcome;
}

// A tmpfs of a given size mounted on a fresh directory; unmounted when it goes.
class SmallDisk {
 public:
  SmallDisk(const std::string& path, std::int64_t bytes) : path_(path) {
    if (::mkdir(path.c_str(), 0755) != 0) {
      error_ = "mkdir: " + std::string(std::strerror(errno));
      return;
    }
    error_ = EnterPrivateMounts();
    if (!error_.empty()) return;
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("quillion-test", path.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      error_ = "cannot mount a tmpfs: " + std::string(std::strerror(errno));
      return;
    }
    mounted_ = true;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  // Empty when mounted, else the reason.
  const std::string& Error() const { return error_; }
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

  bool Remount(const std::string& options, unsigned long flags = 0) {
    return ::mount("quillion-test", path_.c_str(), "tmpfs", MS_REMOUNT | flags, options.c_str()) == 0;
  }

 private:
  std::string path_;
  std::string error_;
  bool mounted_ = false;
};

#define SKIP_WITHOUT(disk)                                         \
  do {                                                             \
    if (!(disk).Error().empty()) {                                 \
      GTEST_SKIP() << "no test file system: " << (disk).Error();   \
    }                                                              \
  } while (false)

// Child setups.
CliProcess::ChildSetup FileSizeLimit(rlim_t bytes) {
  return [bytes] {
    const rlimit limit{bytes, bytes};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(127);
  };
}

// Word i (from 1) of a number file.
std::int32_t ReadWord(const std::string& path, std::int64_t i) {
  std::int32_t word = 0;
  const int fd = ::open(path.c_str(), O_RDONLY);
  EXPECT_EQ(::pread(fd, &word, 4, (i - 1) * 4), 4) << path;
  ::close(fd);
  return word;
}
void WriteWord(const std::string& path, std::int64_t i, std::int32_t word) {
  const int fd = ::open(path.c_str(), O_WRONLY);
  EXPECT_EQ(::pwrite(fd, &word, 4, (i - 1) * 4), 4) << path;
  ::close(fd);
}

TEST(CliFaults, FullDiskWhileWritingWorkFiles) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::int64_t diskBytes;
    std::string message;
  } cases[] = {
      // The first numbers do not fit.
      {"1M on 1 MB", {"1M"}, 1 << 20, "Cannot write i"},
      // The five numbers fit (2.9 MB); the transformed segments of the first
      // product out of core fill the rest.
      {"1M out of core on 4 MB", {"1M", "--memory", "6M"}, 4 << 20, "Cannot write ix.dat"},
      // A small run keeps its numbers in memory and writes them to the files
      // at the end of each stage: the first of these writes fails.
      {"64K on 64 KB", {"64K"}, 64 << 10, "Cannot write i"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    SmallDisk disk(dir.File("disk"), c.diskBytes);
    SKIP_WITHOUT(disk);
    PutOldRecord(disk.Path());
    CliProcess p(disk.Path(), c.args);
    const int status = p.Wait();
    ExpectFailedRun(status, p, c.message, disk.Path());
    EXPECT_NE(p.Err().find(std::strerror(ENOSPC)), std::string::npos) << p.Err();
    EXPECT_EQ(Entries(disk.Path()), std::vector<std::string>{"pi_rec.dat"});
  }
}

// The digits need 18,392 bytes; a limit of 12,000 bytes a file lets every
// work file of 16K (10,240 bytes) be written.
TEST(CliFaults, DigitFileOverTheFileSizeLimit) {
  ScratchDir dir;
  PutOldRecord(dir.Path());
  CliProcess p(dir.Path(), {"16K"}, FileSizeLimit(12000));
  const int status = p.Wait();
  ExpectFailedRun(status, p, "Cannot write pi_data.txt: " + std::string(std::strerror(EFBIG)), dir.Path());
  EXPECT_NE(p.Out().find("Loop 13 finished"), std::string::npos) << p.Out();
  // A cut-short digit file is removed, so it cannot pass for a result.
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"pi_rec.dat"});
}

// A real full disk under the digits: the disk is sized to the work files of
// the run, which the test keeps open so that their space stays taken after
// the run deletes them; what is left is less than the digit file.
TEST(CliFaults, DigitFileOnAFullDisk) {
  ScratchDir dir;
  SmallDisk disk(dir.File("disk"), 64 << 20);
  SKIP_WITHOUT(disk);
  // Lets a run of 64K go to its end holding every work file open; returns
  // the exit status and sets the bytes the files took.
  auto runHoldingWorkFiles = [&](CliProcess& p, std::int64_t& bytes) -> int {
    std::vector<int> held;
    EXPECT_TRUE(AtLine(p, "The Initial value finished", [&] {
      for (const char* name : kWorkFiles) {
        const int fd = ::open(disk.File(name).c_str(), O_RDONLY);
        EXPECT_GE(fd, 0) << name << " already gone: the run was too quick to catch";
        held.push_back(fd);
      }
    }));
    const int status = p.Wait();
    bytes = 0;
    for (int fd : held) {
      struct stat info {};
      if (fd >= 0 && ::fstat(fd, &info) == 0) bytes += static_cast<std::int64_t>(info.st_blocks) * 512;
      if (fd >= 0) ::close(fd);
    }
    return status;
  };

  // A run on ample space gives the room the work files take.
  PutOldRecord(disk.Path());
  std::int64_t workBytes = 0;
  {
    CliProcess p(disk.Path(), {"64K"});
    ASSERT_EQ(runHoldingWorkFiles(p, workBytes), 0) << p.Err();
    ASSERT_NE(p.Out().find("Verified: digits are correct."), std::string::npos) << p.Out() << p.Err();
  }
  ASSERT_GT(workBytes, 0);
  const std::int64_t digitBytes = static_cast<std::int64_t>(ReadFile(disk.File("pi_data.txt")).size());
  ASSERT_EQ(::unlink(disk.File("pi_data.txt").c_str()), 0);
  PutOldRecord(disk.Path());

  // The same run on a disk with room for the work files, one page for the
  // record and two pages to spare.
  const std::int64_t page = ::sysconf(_SC_PAGESIZE);
  const std::int64_t diskBytes = workBytes + page + 2 * page;
  ASSERT_LT(2 * page, digitBytes);
  ASSERT_TRUE(disk.Remount("size=" + std::to_string(diskBytes))) << std::strerror(errno);
  CliProcess p(disk.Path(), {"64K"});
  std::int64_t ignored = 0;
  const int status = runHoldingWorkFiles(p, ignored);
  ExpectFailedRun(status, p, "Cannot write pi_data.txt: " + std::string(std::strerror(ENOSPC)), disk.Path());
  EXPECT_NE(p.Out().find("Loop 15 finished"), std::string::npos) << p.Out();
  EXPECT_EQ(Entries(disk.Path()), std::vector<std::string>{"pi_rec.dat"});
}

// A directory where the run cannot create its files: it says so, and
// nothing is created or changed.
TEST(CliFaults, ReadOnlyWorkingDirectory) {
  ScratchDir dir;
  SmallDisk disk(dir.File("disk"), 1 << 20);
  SKIP_WITHOUT(disk);
  PutOldRecord(disk.Path());
  ASSERT_TRUE(disk.Remount("", MS_RDONLY)) << std::strerror(errno);
  CliProcess p(disk.Path(), {"16K"});
  const int status = p.Wait();
  ExpectFailedRun(status, p, "Cannot create ia.dat: " + std::string(std::strerror(EROFS)), disk.Path());
  EXPECT_EQ(p.Out().find("Initial value"), std::string::npos) << p.Out();
  EXPECT_EQ(Entries(disk.Path()), std::vector<std::string>{"pi_rec.dat"});

  // The table still reads the record there.
  std::string out, err;
  EXPECT_EQ(RunCli(disk.Path(), {"--table"}, &out, &err), 0);
  EXPECT_EQ(err, "");
  EXPECT_EQ(out.substr(0, 28), "+ 080h 00m 00.123s  [  16K]\n");
}

// The program starts in a directory that has just been removed.
TEST(CliFaults, WorkingDirectoryRemovedBeforeTheRun) {
  ScratchDir dir;
  const std::string gone = dir.File("gone");
  ASSERT_EQ(::mkdir(gone.c_str(), 0755), 0);
  CliProcess p(gone, {"16K"}, [gone] {
    if (::rmdir(gone.c_str()) != 0) ::_exit(127);
  });
  const int status = p.Wait();
  EXPECT_EQ(status, 1) << p.Err();
  EXPECT_NE(p.Err().find("ERROR: Cannot create ia.dat: " + std::string(std::strerror(ENOENT))), std::string::npos)
      << p.Err();
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{});  // nothing brought it back
}

// Faults that strike a run while it goes, once a given line has appeared:
// each ends the run with a message that names what went wrong.
TEST(CliFaults, WorkFilesCutShortOrTakenAwayUnderARun) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* after;
    const char* cutFile;  // the file cut short, or null for the whole directory removed
    off_t cutTo;
    std::string message;
  } cases[] = {
      {"ib.dat cut to nothing", {"256K"}, "Loop 3 finished", "ib.dat", 0, "ib.dat: block "},
      {"it.dat cut in its middle", {"256K"}, "Loop 5 finished", "it.dat", 40000, "it.dat: block "},
      {"iv.dat cut to nothing in the last loop", {"256K"}, "Loop 16 finished", "iv.dat", 0, "iv.dat: block "},
      // The next product out of core writes its transformed segments into
      // ix.dat from the start again: the cut must not go unnoticed.
      {"ix.dat of a run out of core cut to nothing", {"256K", "--memory", "600K"}, "Loop 5 finished", "ix.dat", 0,
       "ix.dat: block 1 is missing"},
      // The open files go on working, but the digits have nowhere to go.
      {"the whole directory removed", {"256K"}, "Loop 3 finished", nullptr, 0,
       "Cannot create pi_data.txt: " + std::string(std::strerror(ENOENT))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string run = dir.File("run");
    ASSERT_EQ(::mkdir(run.c_str(), 0755), 0);
    PutOldRecord(run);
    CliProcess p(run, c.args);
    ASSERT_TRUE(AtLine(p, c.after, [&] {
      if (c.cutFile) {
        ASSERT_EQ(::truncate((run + "/" + c.cutFile).c_str(), c.cutTo), 0);
      } else {
        std::filesystem::remove_all(run);
      }
    }));
    const int status = p.Wait();
    EXPECT_EQ(status, 1) << p.Err();
    EXPECT_NE(p.Err().find("ERROR: " + c.message), std::string::npos) << p.Err();
    if (c.cutFile) {
      EXPECT_NE(p.Err().find("(the file was truncated or removed during the run)"), std::string::npos) << p.Err();
      EXPECT_EQ(Entries(run), std::vector<std::string>{"pi_rec.dat"});
      EXPECT_EQ(ReadFile(run + "/pi_rec.dat"), OldRecord());
    } else {
      EXPECT_NE(p.Out().find("Loop 17 finished"), std::string::npos) << p.Out();
      EXPECT_FALSE(std::filesystem::exists(run));
    }
    EXPECT_EQ(p.Out().find("PI value output"), std::string::npos) << p.Out();
  }
}

// A work file unlinked under a run is still the run's open file; a small run
// (up to 64K) reads its blocks back from the copies it keeps in memory, so a
// file cut short under it loses nothing the run needs. Either way the digits
// come out right and nothing is left.
TEST(CliFaults, WorkFileUnlinkedOrCutUnderASmallRunIsNotMissed) {
  const std::pair<const char*, std::function<int(const std::string&)>> cases[] = {
      {"unlinked", [](const std::string& path) { return ::unlink(path.c_str()); }},
      {"cut to nothing", [](const std::string& path) { return ::truncate(path.c_str(), 0); }},
  };
  for (const auto& [name, damage] : cases) {
    SCOPED_TRACE(name);
    ScratchDir dir;
    CliProcess p(dir.Path(), {"64K"});
    ASSERT_TRUE(AtLine(p, "Loop 2 finished", [&] { ASSERT_EQ(damage(dir.File("ib.dat")), 0); }));
    EXPECT_EQ(p.Wait(), 0) << p.Err();
    EXPECT_NE(p.Out().find("Verified: digits are correct."), std::string::npos) << p.Out();
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"pi_data.txt", "pi_rec.dat"}));
  }
}

// Too little memory: believed (--memory below the smallest buffer of the
// size), or real (the buffer the machine's memory allows cannot be had).
TEST(CliFaults, TooLittleMemory) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    CliProcess::ChildSetup setup;
    std::string message;
  } cases[] = {
#if !defined(__SANITIZE_ADDRESS__)  // AddressSanitizer reserves more address space than the limit
      // The buffer of 32M is 256 MB. Left to itself the run sizes its buffer
      // from the room the limit leaves; told of more memory than that, its
      // allocation fails.
      {"32M told of 1G in an address space of 200 MB", {"32M", "--memory", "1G"},
       [] {
         const rlimit limit{200000000, 200000000};
         if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(127);
       },
       "\u30e1\u30e2\u30ea\u304c\u78ba\u4fdd\u3067\u304d\u307e\u305b\u3093\u3067\u3057\u305f"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    PutOldRecord(dir.Path());
    CliProcess p(dir.Path(), c.args, c.setup);
    const int status = p.Wait();
    ExpectFailedRun(status, p, c.message, dir.Path());
    EXPECT_EQ(p.Out().find("Allocated memory"), std::string::npos) << p.Out();
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"pi_rec.dat"});
    // After the box's text, in English: what was needed and the way out.
    EXPECT_NE(p.Err().find("\nThe run could not have the 268435496 bytes of its transform buffer. Give it less "
                           "with --memory BYTES (at least 524328 for 32M): it then sizes its buffer to fit and works "
                           "out of core.\n"),
              std::string::npos)
        << p.Err();
  }
}

// --memory below the least a length can be sized for is a bad argument,
// refused before anything is touched, naming the option and that least.
TEST(CliFaults, MemoryTooLittleForTheLengthIsABadArgument) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--memory", "1"}, "--memory 1 is too little: a run of 1M needs at least 524328 bytes"},
      {{"16K", "--memory", "1K"}, "--memory 1024 is too little: a run of 16K needs at least 16424 bytes"},
      {{"16K", "--memory", "4096"}, "--memory 4096 is too little: a run of 16K needs at least 16424 bytes"},
      {{"1M", "--memory", "100K"}, "--memory 102400 is too little: a run of 1M needs at least 524328 bytes"},
      {{"--stress", "32M", "--memory", "512K"}, "--memory 524288 is too little: a run of 32M needs at least 524328 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ScratchDir dir;
    PutOldRecord(dir.Path());
    std::string out, err;
    EXPECT_EQ(RunCli(dir.Path(), c.args, &out, &err), 2);
    EXPECT_EQ(err, "quillion-cli: " + c.message + "\n");
    EXPECT_EQ(out, "");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"pi_rec.dat"});
    EXPECT_EQ(ReadFile(dir.File("pi_rec.dat")), OldRecord());
  }
  // The least is enough: the run goes on (and is stopped at once here).
  ScratchDir dir;
  EXPECT_EQ(RunCli(dir.Path(), {"16K", "--memory", "16424", "--no-verify"}), 0);
}

// Output that cannot be written is said so on standard error, with a status
// that is not 0; only a reader that went away is left without a word.
TEST(CliFaults, OutputThatCannotBeWrittenIsReported) {
  const auto toFullDevice = [] {
    const int full = ::open("/dev/full", O_WRONLY);
    if (full < 0 || ::dup2(full, 1) < 0) ::_exit(127);
  };
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  const std::string written = "write error: " + std::string(std::strerror(ENOSPC)) + "\n";
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"64K"}, {"--help"}, {"--version"}, {"--info"}, {"--table"}, {"--stress", "16K", "--loops", "1"}}) {
    SCOPED_TRACE(args[0]);
    ScratchDir dir;
    std::string err;
    EXPECT_EQ(RunCli(dir.Path(), args, nullptr, &err, toFullDevice), 1);
    EXPECT_NE(err.find(written), std::string::npos) << err;
    for (const char* name : kWorkFiles) EXPECT_NE(::access(dir.File(name).c_str(), F_OK), 0) << name;
    // A run whose output is lost stops, as a stop signal stops it: no digits,
    // no best time.
    if (args[0] == "64K") {
      EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{});
    }
  }
}

// Names, sizes and modification times of a directory's entries.
std::map<std::string, std::pair<off_t, std::int64_t>> Snapshot(const std::string& directory) {
  std::map<std::string, std::pair<off_t, std::int64_t>> files;
  for (const std::string& name : Entries(directory)) {
    struct stat info {};
    ::stat((directory + "/" + name).c_str(), &info);
    files[name] = {info.st_size, static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
  }
  return files;
}

TEST(CliFaults, SecondRunInTheSameDirectoryIsRefusedBeforeItTouchesAnything) {
  ScratchDir dir;
  PutOldRecord(dir.Path());
  CliProcess first(dir.Path(), {"256K"});
  // The first run is held while the second one tries, so that the first is
  // surely still going.
  ASSERT_TRUE(AtLine(first, "Loop 2 finished", [&] {
    const auto before = Snapshot(dir.Path());
    ASSERT_EQ(before.count("ia.dat"), 1u);
    CliProcess second(dir.Path(), {"16K"});
    EXPECT_EQ(second.Wait(), 1);
    EXPECT_NE(second.Err().find("ERROR: Another calculation is running in ."), std::string::npos) << second.Err();
    EXPECT_EQ(second.Out().find("Allocated memory"), std::string::npos) << second.Out();
    EXPECT_EQ(Snapshot(dir.Path()), before);

    // Showing the table is no run: it is not refused.
    std::string table;
    EXPECT_EQ(RunCli(dir.Path(), {"--table"}, &table), 0);
    EXPECT_EQ(table.substr(0, 28), "+ 080h 00m 00.123s  [  16K]\n");
  }));
  EXPECT_EQ(first.Wait(), 0) << first.Err();
  EXPECT_NE(first.Out().find("Verified: digits are correct."), std::string::npos) << first.Out();
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"pi_data.txt", "pi_rec.dat"}));
  // Only the first run's size has a new time.
  const std::string record = ReadFile(dir.File("pi_rec.dat"));
  ASSERT_EQ(record.size(), 48u);
  EXPECT_EQ(record.substr(0, 16), OldRecord().substr(0, 16));
  EXPECT_NE(record.substr(16, 4), OldRecord().substr(16, 4));
  EXPECT_EQ(record.substr(20), OldRecord().substr(20));
}

TEST(CliFaults, LeftoversOfAKilledRunAreReplacedByTheNextRun) {
  ScratchDir dir;
  PutOldRecord(dir.Path());
  {
    CliProcess killed(dir.Path(), {"256K"});
    ASSERT_TRUE(AtLine(killed, "Loop 3 finished", [&] { killed.Signal(SIGKILL); }));
    EXPECT_EQ(killed.Wait(), -1);
  }
  const std::vector<std::string> all(std::begin(kWorkFiles), std::end(kWorkFiles));
  ASSERT_EQ(WorkFilesIn(dir.Path()), all);
  // A digit file cut short, as a kill during the output leaves it.
  WriteFile(dir.File("pi_data.txt"), "PI=3.\r\n\r\n14159");

  // The leftovers are larger than the next run's own files.
  std::string out, err;
  EXPECT_EQ(RunCli(dir.Path(), {"16K"}, &out, &err), 0) << err;
  EXPECT_NE(out.find("Verified: digits are correct."), std::string::npos) << out;
  EXPECT_EQ(ReadFile(dir.File("pi_data.txt")), testing::ExpectedDigitFile(testing::PiDigits(16384)));
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"pi_data.txt", "pi_rec.dat"}));
  const std::string record = ReadFile(dir.File("pi_rec.dat"));
  EXPECT_NE(record.substr(0, 4), OldRecord().substr(0, 4));
  EXPECT_EQ(record.substr(4), OldRecord().substr(4));
}

// One word of t changed under a run (as a fault of the machine would change
// it) gives wrong digits: the check finds them, the run fails, the digits
// stay for inspection and the record keeps its times.
TEST(CliFaults, DigitsThatFailTheCheckLeaveTheRecord) {
  ScratchDir dir;
  PutOldRecord(dir.Path());
  CliProcess p(dir.Path(), {"256K"});
  // t only ever has terms subtracted from it, so the change stays to the end;
  // a word in the middle of t (n = 32768) spoils the second half of the digits.
  const std::string t = dir.File("it.dat");
  ASSERT_TRUE(AtLine(p, "Loop 3 finished", [&] { WriteWord(t, 16385, (ReadWord(t, 16385) + 50000000) % 100000000); }));
  const int status = p.Wait();
  EXPECT_EQ(status, 1);
  EXPECT_NE(p.Err().find("ERROR: Digits do not match the known value of pi."), std::string::npos) << p.Err();
  EXPECT_NE(p.Out().find("PI value output -> pi_data.txt"), std::string::npos) << p.Out();
  EXPECT_EQ(p.Out().find("Verified"), std::string::npos) << p.Out();
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"pi_data.txt", "pi_rec.dat"}));
  EXPECT_EQ(ReadFile(dir.File("pi_rec.dat")), OldRecord());
  const std::string digits = ReadFile(dir.File("pi_data.txt"));
  const std::string expected = testing::ExpectedDigitFile(testing::PiDigits(262144));
  ASSERT_EQ(digits.size(), expected.size());
  EXPECT_NE(digits, expected);
}

// A pi_data.txt that cannot take the digits is reported before the run
// starts, not after half a minute of calculation.
TEST(CliFaults, DigitFileThatCannotBeWrittenIsReportedBeforeTheRun) {
  struct Case {
    testing::DigitObstacle obstacle;
    bool asNobody = false;
  };
  std::vector<Case> cases;
  for (const auto& obstacle : testing::DigitObstacles()) cases.push_back({obstacle});
  cases.push_back({{"no permission",
                    [](const std::string& p) {
                      WriteFile(p, "PI=3.");
                      return ::chmod(p.c_str(), 0444) == 0;
                    },
                    "Cannot create pi_data.txt: " + std::string(std::strerror(EACCES))},
                   true});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.obstacle.name);
    ScratchDir dir;
    if (c.asNobody) {
      ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
    }
    PutOldRecord(dir.Path());
    ASSERT_TRUE(c.obstacle.make(dir.File("pi_data.txt")));
    const auto before = Entries(dir.Path());
    CliProcess p(dir.Path(), {"32M"}, c.asNobody ? AsNobody() : nullptr);
    const int status = p.Wait();
    ExpectFailedRun(status, p, c.obstacle.message, dir.Path());
    EXPECT_EQ(p.Out().find("Real memory"), std::string::npos) << p.Out();
    EXPECT_EQ(Entries(dir.Path()), before);
  }
}

// Temporary files of the record and the digits that killed processes left
// are removed when the next run starts; a live process's are left alone.
TEST(CliFaults, TemporaryFilesOfDeadProcessesAreRemovedAtTheNextStart) {
  ScratchDir dir;
  PutOldRecord(dir.Path());
  // A process killed while it saved the record, and one while it wrote digits.
  std::vector<pid_t> dead;
  for (int i = 0; i < 2; ++i) {
    CliProcess killed(dir.Path(), {"16K"});
    killed.Signal(SIGKILL);
    const pid_t pid = killed.Pid();
    EXPECT_EQ(killed.Wait(), -1);
    dead.push_back(pid);
  }
  WriteFile(dir.File("pi_rec.dat.tmp." + std::to_string(dead[0])), "half a rec");
  WriteFile(dir.File("pi_data.txt.tmp." + std::to_string(dead[1])), "PI=3.\r\n\r\n14159");
  const std::string live = "pi_rec.dat.tmp." + std::to_string(::getpid());
  WriteFile(dir.File(live), "another program's");
  WriteFile(dir.File("pi_rec.dat.tmp.notanumber"), "");

  std::string out, err;
  EXPECT_EQ(RunCli(dir.Path(), {"16K"}, &out, &err), 0) << err;
  EXPECT_EQ(Entries(dir.Path()),
            (std::vector<std::string>{"pi_data.txt", "pi_rec.dat", live, "pi_rec.dat.tmp.notanumber"}));
  EXPECT_EQ(ReadFile(dir.File(live)), "another program's");

  // Showing the table changes nothing.
  WriteFile(dir.File("pi_rec.dat.tmp." + std::to_string(dead[0])), "half a rec");
  EXPECT_EQ(RunCli(dir.Path(), {"--table"}), 0);
  EXPECT_EQ(Entries(dir.Path()).size(), 5u);
}

// A process that had the same id as the new one left its temporary files:
// the new program, started under that id (the files are written, then the
// program replaces the process that wrote them), removes them at its start,
// as it would a dead process's. The run is stopped before it saves anything,
// so that only the start can have removed them.
TEST(CliFaults, TemporaryFilesNamedWithTheProgramsOwnIdAreRemovedAtItsStart) {
  ScratchDir dir;
  PutOldRecord(dir.Path());
  CliProcess p(dir.Path(), {"1M"}, [] {
    const std::string own = std::to_string(::getpid());
    for (const std::string& name : {"pi_rec.dat.tmp." + own, "pi_data.txt.tmp." + own}) {
      std::ofstream file(name, std::ios::binary);
      if (!(file << "left by an earlier process" << std::flush)) ::_exit(127);
    }
  });
  ASSERT_TRUE(p.WaitForOutput("Allocated memory")) << p.Err();
  p.Signal(SIGTERM);
  EXPECT_EQ(p.Wait(), 1);  // a stopped run
  EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"pi_rec.dat"});
}

// --table with a record of any content: a table of twelve lines, and when the
// record cannot be read, one ERROR line saying why and exit status 1. The
// record is never changed, nor created, by showing it.
TEST(CliFaults, TableFromAnyRecord) {
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> make;
    std::string error;  // expected on stderr; empty for none
    std::string firstLine;
    bool asNobody = false;
  } cases[] = {
      {"missing", [](const std::string&) {}, "", "- Not calculated.   [  16K]\n"},
      {"empty", [](const std::string& p) { WriteFile(p, ""); }, "", "- Not calculated.   [  16K]\n"},
      {"three bytes", [](const std::string& p) { WriteFile(p, "\x01\x02\x03"); }, "", "- Not calculated.   [  16K]\n"},
      // 1193 hours in every entry: not a time this program makes.
      {"a megabyte of 0xFF", [](const std::string& p) { WriteFile(p, std::string(1 << 20, '\xFF')); }, "",
       "- Not calculated.   [  16K]\n"},
      {"a directory", [](const std::string& p) { ASSERT_EQ(::mkdir(p.c_str(), 0755), 0); },
       "ERROR: Cannot read ./pi_rec.dat: " + std::string(std::strerror(EISDIR)) + "\n",
       "- Not calculated.   [  16K]\n"},
      {"a link to itself", [](const std::string& p) { ASSERT_EQ(::symlink("pi_rec.dat", p.c_str()), 0); },
       "ERROR: Cannot read ./pi_rec.dat: " + std::string(std::strerror(ELOOP)) + "\n",
       "- Not calculated.   [  16K]\n"},
      {"unreadable",
       [](const std::string& p) {
         WriteFile(p, OldRecord());
         ASSERT_EQ(::chmod(p.c_str(), 0), 0);
       },
       "ERROR: Cannot read ./pi_rec.dat: " + std::string(std::strerror(EACCES)) + "\n",
       "- Not calculated.   [  16K]\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    if (c.asNobody) {
      ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
    }
    c.make(dir.File("pi_rec.dat"));
    struct stat before {};
    ::lstat(dir.File("pi_rec.dat").c_str(), &before);
    const std::string content = ReadFile(dir.File("pi_rec.dat"));
    std::string out, err;
    EXPECT_EQ(RunCli(dir.Path(), {"--table"}, &out, &err, c.asNobody ? AsNobody() : nullptr),
              c.error.empty() ? 0 : 1)
        << err;
    EXPECT_EQ(err, c.error);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 12) << out;
    EXPECT_EQ(out.substr(0, c.firstLine.size()), c.firstLine) << out;
    EXPECT_NE(out.find("[  32M]\n"), std::string::npos) << out;
    struct stat after {};
    ::lstat(dir.File("pi_rec.dat").c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(ReadFile(dir.File("pi_rec.dat")), content);
    EXPECT_EQ(dir.Entries(), before.st_ino == 0 ? std::vector<std::string>{} : std::vector<std::string>{"pi_rec.dat"});
  }
}

// A record that exists but cannot be read holds best times the program never
// saw; a successful run must not replace it with a record built without them.
TEST(CliFaults, UnreadableRecordIsNotReplacedAfterARun) {
  ScratchDir dir;
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
  PutOldRecord(dir.Path());
  ASSERT_EQ(::chmod(dir.File("pi_rec.dat").c_str(), 0), 0);
  CliProcess p(dir.Path(), {"16K"}, AsNobody());
  EXPECT_EQ(p.Wait(), 0) << p.Err();
  EXPECT_NE(p.Out().find("Verified: digits are correct."), std::string::npos) << p.Out();
  EXPECT_NE(p.Out().find("The best times were not saved: Cannot read ./pi_rec.dat: " +
                         std::string(std::strerror(EACCES))),
            std::string::npos)
      << p.Out();
  struct stat info {};
  ASSERT_EQ(::stat(dir.File("pi_rec.dat").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, ::geteuid());
  EXPECT_EQ(info.st_mode & 07777, 0u);
  ASSERT_EQ(::chmod(dir.File("pi_rec.dat").c_str(), 0600), 0);  // for a test without root
  EXPECT_EQ(ReadFile(dir.File("pi_rec.dat")), OldRecord());
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"pi_data.txt", "pi_rec.dat"}));
}

}  // namespace
}  // namespace quillion
