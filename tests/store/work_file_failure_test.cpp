// Failures of the work-file store in the middle of an operation: a full
// disk, a read that the system refuses, a failed positioning, a file cut
// short, a file that cannot be created. Each ends the run with an "ERROR"
// message that names the file and the system's reason, nothing further is
// computed, and no work file is left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "mp/number.h"
#include "store/work_file.h"
#include "support/scratch.h"

namespace quillion {
namespace {

using testing::RandomWords;
using testing::RunFixture;
using testing::WriteWords;

std::string Reason(int error) { return std::strerror(error); }

// Puts the file or device at path in the place of a work file's descriptor,
// as if the work file had become that file.
void Replace(const WorkFile& file, const char* path, int flags) {
  const int fd = ::open(path, flags | O_CLOEXEC);
  ASSERT_GE(fd, 0) << path;
  ASSERT_GE(::dup2(fd, file.Descriptor()), 0);
  ::close(fd);
}

struct StoreFailure {
  const char* name;
  std::function<void(RunFixture&)> prepare;
  std::function<void(testing::TestRun&)> run;
  std::string message;
  std::int64_t transfers;  // block transfers completed before the failure
  std::vector<std::string> leftInDirectory;  // only what the test itself put there
};

TEST(WorkFileFailure, EndsTheRunWithAnErrorAndLeavesNothingBehind) {
  const StoreFailure cases[] = {
      {"a full disk under the result of an addition",
       [](RunFixture& f) { Replace(f.st.fileT, "/dev/full", O_RDWR); },
       [](testing::TestRun& st) { AddNumbers(st, st.fileA, st.fileB, st.fileT, 2048); },
       "Cannot write it.dat: " + Reason(ENOSPC), 2, {}},
      {"a read that the system refuses",
       [](RunFixture& f) { Replace(f.st.fileB, f.dir.Path().c_str(), O_RDONLY | O_DIRECTORY); },
       [](testing::TestRun& st) { SubtractNumbers(st, st.fileA, st.fileB, st.fileT, 2048); },
       "Cannot read ib.dat: " + Reason(EISDIR), 1, {}},
      {"a positioning that fails (the file has become a pipe)",
       [](RunFixture& f) {
         int ends[2];
         ASSERT_EQ(::pipe(ends), 0);
         ASSERT_GE(::dup2(ends[0], f.st.fileV.Descriptor()), 0);
         ::close(ends[0]);
         ::close(ends[1]);
       },
       [](testing::TestRun& st) { ReadBlock(st, st.fileV, 1, st.store.BlockA()); },
       "Cannot read iv.dat: " + Reason(ESPIPE), 0, {}},
      {"an operand file cut short in its last block",
       [](RunFixture& f) { ASSERT_EQ(::ftruncate(f.st.fileY.Descriptor(), 2048 * 4 + 100), 0); },
       [](testing::TestRun& st) { MultiplyBySmall(st, st.fileY, 3, st.fileW, 2048); },
       "iy.dat: block 5 is missing (the file was truncated or removed during the run)", 0, {}},
      {"a work file in a directory that has gone",
       [](RunFixture& f) { f.st.store.SetDirectory(f.dir.File("gone")); },
       [](testing::TestRun& st) { (void)st.store.CreateWorkFile("ix.dat"); },
       "Cannot create ix.dat: " + Reason(ENOENT), 0, {}},
      {"a symbolic link where a work file would be",
       [](RunFixture& f) {
         f.st.fileW.Release();
         ASSERT_EQ(::symlink(f.dir.File("target").c_str(), f.dir.File("iw.dat").c_str()), 0);
       },
       [](testing::TestRun& st) { (void)st.store.CreateWorkFile("iw.dat"); },
       "Cannot create iw.dat: " + Reason(ELOOP), 0, {"iw.dat"}},
  };
  for (const StoreFailure& c : cases) {
    SCOPED_TRACE(c.name);
    RunFixture f(2048, 512);
    const std::vector<std::int32_t> words = RandomWords(3, 2560, 100000000);
    for (WorkFile* file : {&f.st.fileA, &f.st.fileB, &f.st.fileT, &f.st.fileV, &f.st.fileW, &f.st.fileX,
                           &f.st.fileY}) {
      WriteWords(*file, words);
    }
    if (c.prepare) c.prepare(f);
    if (::testing::Test::HasFatalFailure()) return;
    const std::int64_t before = f.platform.transfers;

    EXPECT_THROW(f.platform.Recording([&] { c.run(f.st); }), RunAborted);

    ASSERT_EQ(f.platform.messages.size(), 1u);
    EXPECT_EQ(f.platform.messages[0].caption, "ERROR");
    EXPECT_EQ(f.platform.messages[0].text, c.message);
    EXPECT_EQ(f.dir.Entries(), c.leftInDirectory);
    // The operation stopped at the failing transfer: nothing was read or
    // written after it.
    EXPECT_EQ(f.platform.transfers - before, c.transfers);
    for (const WorkFile* file : {&f.st.fileA, &f.st.fileB, &f.st.fileT, &f.st.fileV, &f.st.fileW, &f.st.fileX,
                                 &f.st.fileY}) {
      EXPECT_FALSE(file->IsOpen()) << file->Name();
    }
  }
}

}  // namespace
}  // namespace quillion
