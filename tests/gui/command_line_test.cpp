// The window program's command line: --help, --version and a missing display
// answered without a window, -C checked before anything, and the directory
// the window works in (-C, the user's data directory, the current one).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "gui/command_line.h"
#include "support/scratch.h"

namespace quillion {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;  // exit status; -1 for a death by signal
  std::string out, err;
};

// Runs the built quillion in directory with exactly the environment given.
Outcome RunWindowProgram(const std::string& directory, const std::vector<std::string>& args,
                         const std::vector<std::string>& environment) {
  testing::ScratchDir capture;
  const std::string outPath = capture.File("out"), errPath = capture.File("err");
  std::vector<char*> argv{const_cast<char*>(QUILLION_WINDOW)};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(127);
    if (::chdir(directory.c_str()) != 0) ::_exit(127);
    ::execve(QUILLION_WINDOW, argv.data(), envp.data());
    ::_exit(127);
  }
  Outcome outcome;
  int status = 0;
  ::waitpid(pid, &status, 0);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  outcome.out = testing::ReadFile(outPath);
  outcome.err = testing::ReadFile(errPath);
  return outcome;
}

const std::string kNoDisplayLine =
    "quillion: needs a display to open its window and found none; quillion-cli runs without one\n";

TEST(WindowCommandLine, HelpAndVersionNeedNoDisplay) {
  testing::ScratchDir dir;
  for (const char* option : {"--help", "-h"}) {
    const Outcome help = RunWindowProgram(dir.Path(), {option}, {});
    EXPECT_EQ(help.status, 0) << option << help.err;
    EXPECT_EQ(help.err, "");
    for (const char* text : {"Usage: quillion [options]", "-C, --directory <DIR>", "--user-data", "-v, --version",
                             "-h, --help"}) {
      EXPECT_NE(help.out.find(text), std::string::npos) << text << "\n" << help.out;
    }
  }
  for (const char* option : {"--version", "-v"}) {
    const Outcome version = RunWindowProgram(dir.Path(), {option}, {});
    EXPECT_EQ(version.status, 0) << option;
    EXPECT_EQ(version.out, "quillion " QUILLION_VERSION "\n");
    EXPECT_EQ(version.err, "");
  }
  EXPECT_TRUE(dir.Entries().empty());
}

// Over SSH or on a console: no display at all, a platform that needs one
// that is not set, or a display that is named but cannot be opened. One
// line, status 1, no core dump.
TEST(WindowCommandLine, WithoutADisplayItSaysSoInOneLine) {
  testing::ScratchDir dir;
  const std::vector<std::vector<std::string>> environments = {
      {},
      {"HOME=" + dir.Path()},
      {"QT_QPA_PLATFORM=xcb", "WAYLAND_DISPLAY=wayland-0"},
      {"QT_QPA_PLATFORM=wayland", "DISPLAY=:0"},
      {"QT_QPA_PLATFORM=wayland;xcb:nograb"},
      {"DISPLAY=:97", "XDG_RUNTIME_DIR=" + dir.Path()},  // nothing listens there
  };
  for (const auto& environment : environments) {
    const Outcome outcome = RunWindowProgram(dir.Path(), {}, environment);
    const std::string name = environment.empty() ? std::string("(empty)") : environment.front();
    EXPECT_EQ(outcome.status, 1) << name;
    EXPECT_EQ(outcome.err, kNoDisplayLine) << name;
    EXPECT_EQ(outcome.out, "") << name;
  }
  // Qt's own options are not taken for bundles of -v or -h.
  for (const char* qtOption : {"-reverse", "-stylesheet"}) {
    const Outcome outcome = RunWindowProgram(dir.Path(), {qtOption, "x.qss"}, {});
    EXPECT_EQ(outcome.status, 1) << qtOption;
    EXPECT_EQ(outcome.err, kNoDisplayLine) << qtOption;
  }
  // -platform on the command line counts as much as the variable.
  const Outcome named = RunWindowProgram(dir.Path(), {"-platform", "xcb"}, {"QT_QPA_PLATFORM=offscreen"});
  EXPECT_EQ(named.status, 1);
  EXPECT_EQ(named.err, kNoDisplayLine);
  EXPECT_TRUE(dir.Entries().empty());
}

TEST(WindowCommandLine, BadDirectoryOrArgumentIsRefused) {
  testing::ScratchDir dir;
  std::ofstream(dir.File("file")) << "x";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"-C", dir.File("missing")}, "quillion: directory '" + dir.File("missing") + "' does not exist\n"},
      // Named with bytes that are not UTF-8: the message gives them as they were.
      {{"-C", dir.File("gone\xff\xfe")}, "quillion: directory '" + dir.File("gone\xff\xfe") + "' does not exist\n"},
      {{"--directory=" + dir.File("file")}, "quillion: '" + dir.File("file") + "' is not a directory\n"},
      {{"--user-data"}, "quillion: cannot create directory '" + dir.File("file") + "/quillion': Not a directory\n"},
      {{"--user-data", "-C"}, "quillion: Missing value after '-C'.\n\n"},
  };
  for (const Case& c : cases) {
    // Refused before the display is looked for: none is needed for this.
    const Outcome outcome = RunWindowProgram(dir.Path(), c.args, {"XDG_DATA_HOME=" + dir.File("file")});
    EXPECT_EQ(outcome.status, 2) << c.args[0];
    EXPECT_EQ(outcome.err.substr(0, c.message.size()), c.message);
  }
  // Unknown arguments are judged once Qt has taken its own.
  for (const char* bad : {"--bogus", "extra"}) {
    const Outcome outcome = RunWindowProgram(dir.Path(), {bad}, {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + dir.Path()});
    EXPECT_EQ(outcome.status, 2) << bad;
    EXPECT_EQ(outcome.err.rfind("quillion: ", 0), 0u) << outcome.err;
    EXPECT_NE(outcome.err.find(std::string(bad).substr(bad[0] == '-' ? 2 : 0)), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find("Usage: quillion"), std::string::npos) << outcome.err;
  }
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"file"});
}

// The directory the window works in, as the program's own start chooses it.
class WindowDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"XDG_DATA_HOME", "HOME"}) {
      const char* value = std::getenv(name);
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  void TearDown() override {
    const char* names[] = {"XDG_DATA_HOME", "HOME"};
    for (std::size_t i = 0; i < saved_.size(); ++i) {
      if (saved_[i]) {
        ::setenv(names[i], saved_[i]->c_str(), 1);
      } else {
        ::unsetenv(names[i]);
      }
    }
    fs::current_path(start_);
  }
  // Starts as the program does; the working directory afterwards.
  WindowStart Start(std::vector<std::string> args) {
    args.insert(args.begin(), "quillion");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    WindowStart start = ReadCommandLine(static_cast<int>(argv.size()), argv.data());
    if (start.exitStatus < 0) FinishCommandLine({QStringLiteral("quillion")});
    cwd_ = fs::current_path();
    fs::current_path(start_);
    return start;
  }

  testing::ScratchDir scratch;
  fs::path cwd_;

 private:
  fs::path start_ = fs::current_path();
  std::vector<std::optional<std::string>> saved_;
};

TEST_F(WindowDirectory, UserDataFollowsXdgDataHomeElseHome) {
  const std::string home = scratch.File("home");
  ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);
  ::setenv("HOME", home.c_str(), 1);

  // XDG_DATA_HOME set, to a directory that does not exist yet.
  ::setenv("XDG_DATA_HOME", scratch.File("data").c_str(), 1);
  WindowStart start = Start({"--user-data"});
  ASSERT_EQ(start.exitStatus, -1);
  EXPECT_EQ(start.directory.toStdString(), scratch.File("data/quillion"));
  EXPECT_EQ(cwd_, fs::path(scratch.File("data/quillion")));

  // Unset: under the home directory.
  ::unsetenv("XDG_DATA_HOME");
  start = Start({"--user-data"});
  ASSERT_EQ(start.exitStatus, -1);
  EXPECT_EQ(start.directory.toStdString(), home + "/.local/share/quillion");
  EXPECT_TRUE(fs::is_directory(home + "/.local/share/quillion"));

  // -C wins over --user-data.
  start = Start({"--user-data", "-C", scratch.Path()});
  ASSERT_EQ(start.exitStatus, -1);
  EXPECT_EQ(start.directory.toStdString(), fs::canonical(scratch.Path()).string());
}

// -C takes the argument's own bytes, as the console program does, whether
// they are UTF-8 or not.
TEST_F(WindowDirectory, DirectoryIsNamedByTheArgumentsOwnBytes) {
  for (const char* name : {"bad\xff\xfe", "caf\xc3\xa9", "latin\xe9"}) {
    const std::string path = scratch.File(name);
    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << name;
    const WindowStart start = Start({"-C", path});
    ASSERT_EQ(start.exitStatus, -1) << name;
    EXPECT_EQ(cwd_.string(), fs::canonical(path).string()) << name;
  }
}

TEST_F(WindowDirectory, FromATerminalItStaysInTheCurrentDirectory) {
  ::setenv("XDG_DATA_HOME", scratch.File("data").c_str(), 1);
  fs::current_path(scratch.Path());
  const WindowStart start = Start({});
  ASSERT_EQ(start.exitStatus, -1);
  EXPECT_EQ(start.directory.toStdString(), fs::canonical(scratch.Path()).string());
  EXPECT_EQ(cwd_, fs::canonical(scratch.Path()));
  EXPECT_FALSE(fs::exists(scratch.File("data")));  // the data directory is not made
}

TEST_F(WindowDirectory, DesktopEntryAsksForTheUserDataDirectory) {
  std::ifstream entry(QUILLION_DESKTOP_ENTRY);
  std::string line, exec;
  while (std::getline(entry, line)) {
    if (line.rfind("Exec=", 0) == 0) exec = line;
  }
  EXPECT_EQ(exec, "Exec=quillion --user-data");
}

}  // namespace
}  // namespace quillion
