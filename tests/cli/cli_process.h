// A program of the project as a child process of a test: started in a
// directory with its standard output and error collected, optionally with
// something done in the child just before the program starts (a file-size
// limit, another user, a directory taken away). CliProcess runs quillion-cli,
// for the tests that are built with QUILLION_CLI, the path of the program.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace quillion::testing {

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A running program with its standard output and error collected.
class ProgramProcess {
 public:
  // Runs in the child after it has entered the directory and before the
  // program replaces it. The test process is single-threaded, so the child
  // may do anything a test can; a failure should end it with _exit(127).
  using ChildSetup = std::function<void()>;

  ProgramProcess(const char* program, const std::string& directory, const std::vector<std::string>& args,
                 const ChildSetup& setup = {}) {
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    std::vector<char*> argv{const_cast<char*>(program)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      const int in = ::open("/dev/null", O_RDONLY);
      if (in < 0 || ::dup2(in, 0) < 0 || ::dup2(out[1], 1) < 0 || ::dup2(err[1], 2) < 0) ::_exit(127);
      if (::chdir(directory.c_str()) != 0) ::_exit(127);
      if (setup) setup();
      ::execv(program, argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }
  ProgramProcess(const ProgramProcess&) = delete;
  ProgramProcess& operator=(const ProgramProcess&) = delete;
  ~ProgramProcess() {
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
  // Stops reading the program's standard output, as a reader that has seen
  // enough does (head): the program's next write finds the pipe closed.
  void CloseOutput() {
    ::close(out_);
    out_ = -1;
    eof_[0] = true;
  }
  pid_t Pid() const { return pid_; }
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

// A child setup that drops root to the unprivileged user nobody, so that
// file permissions count; without root the test's own user is as
// unprivileged as needed.
inline ProgramProcess::ChildSetup AsNobody() {
  return [] {
    constexpr uid_t kNobody = 65534;
    if (::geteuid() != 0) return;
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(127);
  };
}

#ifdef QUILLION_CLI
class CliProcess : public ProgramProcess {
 public:
  CliProcess(const std::string& directory, const std::vector<std::string>& args, const ChildSetup& setup = {})
      : ProgramProcess(QUILLION_CLI, directory, args, setup) {}
};

// Runs quillion-cli to its end; returns the exit status.
inline int RunCli(const std::string& directory, const std::vector<std::string>& args, std::string* out = nullptr,
                  std::string* err = nullptr, const CliProcess::ChildSetup& setup = {}) {
  CliProcess p(directory, args, setup);
  const int status = p.Wait();
  if (out) *out = p.Out();
  if (err) *err = p.Err();
  return status;
}

// The lines of a stress run's output that start with "loop ".
inline std::vector<std::string> LoopLines(const std::string& out) {
  std::vector<std::string> loops;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("loop ", 0) == 0) loops.push_back(line);
  }
  return loops;
}

// The first two of the CPUs this process may run on (fewer on a machine
// that allows fewer): the copies of a --parallel run in its tests.
inline std::vector<int> TwoAllowedCpus() {
  std::vector<int> cpus = AllowedCpus();
  if (cpus.size() > 2) cpus.resize(2);
  return cpus;
}

// "0,2": a list of CPUs as --cpu takes it.
inline std::string CpuListText(const std::vector<int>& cpus) {
  std::string list;
  for (int cpu : cpus) list += (list.empty() ? "" : ",") + std::to_string(cpu);
  return list;
}

#endif  // QUILLION_CLI

}  // namespace quillion::testing
