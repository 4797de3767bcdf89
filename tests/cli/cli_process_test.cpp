// quillion-cli as a user runs it: a process in a directory, its output, its
// exit status, the files it leaves, and a stop by signal at several moments.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/pi_reference.h"
#include "support/scratch.h"

extern char** environ;

namespace quillion {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A running quillion-cli with its standard output and error collected.
class CliProcess {
 public:
  CliProcess(const std::string& directory, const std::vector<std::string>& args) {
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv{const_cast<char*>(QUILLION_CLI)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, QUILLION_CLI, &actions, nullptr, argv.data(), environ) != 0) {
      throw std::runtime_error("spawn");
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }
  ~CliProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
  }

  // Reads standard output until it holds text (true) or the output ends.
  bool WaitForOutput(const std::string& text) {
    while (stdout_.find(text) == std::string::npos) {
      if (!Pump(true)) return false;
    }
    return true;
  }
  void Signal(int signal) { ::kill(pid_, signal); }
  // Collects all output and returns the exit status (-1 for a signal death).
  int Wait() {
    while (Pump(false)) {
    }
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    ::close(out_);
    ::close(err_);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  const std::string& Out() const { return stdout_; }
  const std::string& Err() const { return stderr_; }

 private:
  // One read from whichever pipe has data; false when both have ended.
  bool Pump(bool stdoutOnly) {
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    const int count = stdoutOnly ? 1 : 2;
    if (::poll(fds, count, 60000) <= 0) return false;
    bool open = false;
    for (int i = 0; i < count; ++i) {
      if (fds[i].revents == 0) {
        open = open || !(eof_[i]);
        continue;
      }
      char chunk[4096];
      const ssize_t got = ::read(fds[i].fd, chunk, sizeof chunk);
      if (got > 0) {
        (i == 0 ? stdout_ : stderr_).append(chunk, static_cast<std::size_t>(got));
        open = true;
      } else {
        eof_[i] = true;
        fds[i].fd = -1;
      }
    }
    return open || (!eof_[0] || (!stdoutOnly && !eof_[1]));
  }

  pid_t pid_ = -1;
  int out_ = -1, err_ = -1;
  bool eof_[2] = {false, false};
  std::string stdout_, stderr_;
};

int RunCli(const std::string& directory, const std::vector<std::string>& args, std::string* out = nullptr,
        std::string* err = nullptr) {
  CliProcess p(directory, args);
  const int status = p.Wait();
  if (out) *out = p.Out();
  if (err) *err = p.Err();
  return status;
}

TEST(CliProcess, ComputesSixteenKAndKeepsTheBestTime) {
  testing::ScratchDir dir;
  std::string out, err;
  ASSERT_EQ(RunCli(dir.Path(), {"16k"}, &out, &err), 0) << err;
  EXPECT_EQ(err, "");
  EXPECT_EQ(ReadFile(dir.File("pi_data.txt")), testing::ExpectedDigitFile(testing::PiDigits(16384)));
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"pi_data.txt", "pi_rec.dat"}));
  EXPECT_EQ(ReadFile(dir.File("pi_rec.dat")).size(), 48u);

  // The log, then the output line, then the results table.
  const auto first = out.find("  16K Calculation Start.  13 iterations.\n");
  const auto loop = out.find(" Loop 13 finished\n");
  const auto output = out.find(" PI value output -> pi_data.txt\n");
  const auto table = out.find("  [  16K]\n");
  ASSERT_NE(first, std::string::npos) << out;
  EXPECT_LT(first, loop);
  EXPECT_LT(loop, output);
  EXPECT_LT(output, table);
  EXPECT_EQ(out.find(" Loop 14 finished"), std::string::npos);
  EXPECT_NE(out.find("- Not calculated.   [  32M]\n"), std::string::npos);

  std::string tableOut;
  ASSERT_EQ(RunCli(dir.Path(), {"--table"}, &tableOut), 0);
  // --table prints what the run printed last: the twelve lines of the table.
  std::size_t start = out.size() - 1;
  for (int lines = 0; lines < 12; ++lines) start = out.rfind('\n', start - 1);
  EXPECT_EQ(tableOut, out.substr(start + 1));
  EXPECT_EQ(tableOut.substr(0, 14), "+ 000h 00m 00.");
}

TEST(CliProcess, BadArgumentsTouchNothing) {
  const std::vector<std::vector<std::string>> bad = {
      {"5M"}, {"1M", "2M"}, {"--memory", "0"}, {"--memory", "-3"}, {"--memory", "999999999999G"},
      {"--memory", "lots"}, {"--bogus"}, {"16K", "extra"},
  };
  for (const auto& args : bad) {
    testing::ScratchDir dir;
    std::string out, err;
    EXPECT_EQ(RunCli(dir.Path(), args, &out, &err), 2) << args[0];
    EXPECT_NE(err.find("Usage:"), std::string::npos) << args[0];
    EXPECT_NE(err.find("32M"), std::string::npos) << args[0];
    EXPECT_TRUE(dir.Entries().empty()) << args[0];
  }
}

// SIGINT or SIGTERM when a given log line has appeared: the run ends through
// the stop, exit status 1, no work file, pi_rec.dat untouched.
TEST(CliProcess, StopBySignalAtSeveralMoments) {
  struct Moment {
    const char* after;  // the line after which the signal is sent
    int signal;
  } moments[] = {
      {"Allocated memory", SIGINT},      // initial values
      {"Loop 4 finished", SIGINT},       // a loop
      {"Loop 10 finished", SIGTERM},     // a later loop
      {"Loop 18 finished", SIGINT},      // the final stage of 512K
  };
  const std::string record(48, '\x11');
  for (const Moment& m : moments) {
    testing::ScratchDir dir;
    std::ofstream(dir.File("pi_rec.dat"), std::ios::binary) << record;
    CliProcess p(dir.Path(), {"512K"});
    ASSERT_TRUE(p.WaitForOutput(m.after)) << m.after << "\n" << p.Out();
    p.Signal(m.signal);
    EXPECT_EQ(p.Wait(), 1) << m.after;
    EXPECT_EQ(p.Out().find("PI value output"), std::string::npos) << m.after;
    for (const auto& name : dir.Entries()) {
      EXPECT_TRUE(name == "pi_rec.dat" || name == "pi_data.txt") << m.after << ": " << name << " left";
    }
    EXPECT_EQ(ReadFile(dir.File("pi_rec.dat")), record) << m.after;
  }
}

}  // namespace
}  // namespace quillion
