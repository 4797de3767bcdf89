// The choice of the directory a program works in: -C's check and the
// window's own directory under the user's data directory.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/work_directory.h"
#include "support/scratch.h"

namespace quillion {
namespace {

namespace fs = std::filesystem;

// stat follows symbolic links, so a link to a directory counts as a directory. Any stat failure,
// such as a missing path, gives false.
bool IsDirectory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Ends a death-test child as an unprivileged user, so that permissions
// count (root may write anywhere).
void BecomeNobody() {
  // Only the child process runs this. As root it drops the group first and then the user, because
  // after setuid a process no longer has the right to call setgid. If either call fails, the child
  // exits with 127, which no expectation here accepts, so the test cannot pass with root's rights.
  if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(127);
}

TEST(UserDataDirectory, FollowsXdgDataHomeElseHome) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* expected;
  };
  // XDG_DATA_HOME is used only when it is set, non-empty and absolute. Otherwise HOME with
  // .local/share is used, and when HOME is unset, empty or relative, the result is an empty
  // string.
  const Case cases[] = {
      {"/data", "/home/u", "/data/quillion"},
      {nullptr, "/home/u", "/home/u/.local/share/quillion"},
      {"", "/home/u", "/home/u/.local/share/quillion"},
      {"relative/data", "/home/u", "/home/u/.local/share/quillion"},  // not absolute: ignored
      {nullptr, nullptr, ""},
      {nullptr, "", ""},
      {"relative", "also-relative", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UserDataDirectory(c.xdg, c.home), c.expected)
        << "XDG_DATA_HOME=" << (c.xdg ? c.xdg : "(unset)") << " HOME=" << (c.home ? c.home : "(unset)");
  }
}

TEST(UserDataDirectory, IsCreatedWithItsParentsForTheUserAlone) {
  testing::ScratchDir scratch;
  const std::string home = scratch.File("home");
  ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);

  // XDG_DATA_HOME unset: ~/.local/share/quillion, none of it there yet.
  const DirectoryChoice unset = PrepareUserDataDirectory(nullptr, home.c_str());
  ASSERT_TRUE(unset.Ok()) << unset.error;
  EXPECT_EQ(unset.path, home + "/.local/share/quillion");
  EXPECT_TRUE(IsDirectory(unset.path));
  struct stat info {};
  ASSERT_EQ(::stat(unset.path.c_str(), &info), 0);
  // The mode is masked to its permission bits. Both the data directory and the intermediate .local
  // are 0700, so the parents are created for the user alone as well.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((home + "/.local").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // XDG_DATA_HOME set to a directory that does not exist yet.
  const std::string data = scratch.File("xdg/data");
  const DirectoryChoice set = PrepareUserDataDirectory(data.c_str(), home.c_str());
  ASSERT_TRUE(set.Ok()) << set.error;
  EXPECT_EQ(set.path, data + "/quillion");
  EXPECT_TRUE(IsDirectory(set.path));

  // A second start finds it again and leaves what is in it.
  std::ofstream(set.path + "/pi_rec.dat") << "kept";
  const DirectoryChoice again = PrepareUserDataDirectory(data.c_str(), home.c_str());
  ASSERT_TRUE(again.Ok()) << again.error;
  EXPECT_EQ(testing::ReadFile(set.path + "/pi_rec.dat"), "kept");
}

TEST(UserDataDirectory, ReportsWhatStandsInTheWay) {
  testing::ScratchDir scratch;
  // A file where the directory should be.
  std::ofstream(scratch.File("quillion")) << "not a directory";
  // XDG_DATA_HOME is the scratch directory, where "quillion" is a regular file. The chosen path
  // therefore exists but is not a directory, and the null HOME plays no part.
  const DirectoryChoice file = PrepareUserDataDirectory(scratch.Path().c_str(), nullptr);
  EXPECT_FALSE(file.Ok());
  EXPECT_NE(file.error.find("is not a directory"), std::string::npos) << file.error;

  // Neither variable usable.
  const DirectoryChoice nowhere = PrepareUserDataDirectory("", "");
  EXPECT_FALSE(nowhere.Ok());
  EXPECT_NE(nowhere.error.find("XDG_DATA_HOME"), std::string::npos) << nowhere.error;
}

TEST(UserDataDirectoryDeathTest, NotWritableIsAnErrorAndNothingIsCreated) {
  testing::ScratchDir scratch;
  // The scratch directory must be searchable by others so that the child can still reach the
  // subdirectories after it drops to user 65534.
  ASSERT_EQ(::chmod(scratch.Path().c_str(), 0755), 0);
  const std::string locked = scratch.File("locked");
  const std::string existing = scratch.File("existing");
  ASSERT_EQ(::mkdir(locked.c_str(), 0555), 0);
  ASSERT_EQ(::mkdir(existing.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((existing + "/quillion").c_str(), 0555), 0);
  // The lambda runs in the death-test child. It prints the error on stderr, which is where
  // EXPECT_EXIT matches its pattern. It ends with _Exit, using 3 for a refusal and 0 for success.
  const auto prepare = [](const std::string& xdg) {
    BecomeNobody();
    const DirectoryChoice choice = PrepareUserDataDirectory(xdg.c_str(), nullptr);
    std::fprintf(stderr, "%s\n", choice.error.c_str());
    std::_Exit(choice.Ok() ? 0 : 3);
  };
  // The data directory cannot be created inside a read-only XDG_DATA_HOME ...
  EXPECT_EXIT(prepare(locked), ::testing::ExitedWithCode(3), "cannot create directory '.*locked/quillion'");
  // This check runs in the parent and confirms that the failed child created nothing.
  EXPECT_FALSE(IsDirectory(locked + "/quillion"));
  // ... and one that exists but is read-only is refused.
  EXPECT_EXIT(prepare(existing), ::testing::ExitedWithCode(3), "is not writable");
}

TEST(EnterDirectory, GoodDirectoryBecomesTheWorkingDirectory) {
  testing::ScratchDir scratch;
  const fs::path before = fs::current_path();
  const DirectoryChoice choice = EnterDirectory(scratch.Path());
  const fs::path inside = fs::current_path();
  // The old working directory is restored before any assertion runs. A failing ASSERT therefore
  // cannot leave the test process inside the scratch directory, which is removed at the end of the
  // scope.
  fs::current_path(before);
  ASSERT_TRUE(choice.Ok()) << choice.error;
  // The returned path is compared with the canonical form, because the scratch path may contain
  // links that EnterDirectory resolves.
  EXPECT_EQ(fs::path(choice.path), fs::canonical(scratch.Path()));
  EXPECT_EQ(inside, fs::canonical(scratch.Path()));
}

TEST(EnterDirectory, BadDirectoriesAreRefusedAndTheWorkingDirectoryStays) {
  testing::ScratchDir scratch;
  std::ofstream(scratch.File("file")) << "x";
  struct Case {
    std::string path;
    const char* message;
  };
  // A path that runs through a regular file fails in the system call itself, so its message
  // carries the system's text for ENOTDIR.
  const Case cases[] = {
      {scratch.File("missing"), "does not exist"},
      {scratch.File("file"), "is not a directory"},
      {scratch.File("file/below"), "Not a directory"},
      {"", "no directory given"},
  };
  const fs::path before = fs::current_path();
  for (const Case& c : cases) {
    const DirectoryChoice choice = EnterDirectory(c.path);
    EXPECT_FALSE(choice.Ok()) << c.path;
    EXPECT_NE(choice.error.find(c.message), std::string::npos) << choice.error;
    EXPECT_EQ(fs::current_path(), before);
  }
  // None of the refused paths was created; the scratch directory still holds only the test's own
  // file.
  EXPECT_EQ(scratch.Entries(), std::vector<std::string>{"file"});
}

TEST(EnterDirectoryDeathTest, ReadOnlyDirectoryIsRefused) {
  testing::ScratchDir scratch;
  ASSERT_EQ(::chmod(scratch.Path().c_str(), 0755), 0);
  const std::string readOnly = scratch.File("ro");
  ASSERT_EQ(::mkdir(readOnly.c_str(), 0555), 0);
  // As root the directory would be writable, so the child drops to the unprivileged user first.
  // The expected message ends with the system's text for EACCES.
  EXPECT_EXIT(
      {
        BecomeNobody();
        const DirectoryChoice choice = EnterDirectory(readOnly);
        std::fprintf(stderr, "%s\n", choice.error.c_str());
        std::_Exit(choice.Ok() ? 0 : 3);
      },
      ::testing::ExitedWithCode(3), "directory '.*ro' is not writable: Permission denied");
}

}  // namespace
}  // namespace quillion
