// quillion-cli under memory limits that the machine's own figures do not
// show: the process's address-space or data-segment limit (ulimit -v, -d),
// and a memory control group. A 4M run needs 32 MiB for its products in
// core; under a limit that leaves less, it must size its buffer from the room
// the limit leaves and finish out of core, not fail its allocation or be
// killed by the kernel.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "cli/cli_process.h"
#include "support/scratch.h"

namespace quillion {
namespace {

using testing::CliProcess;
using testing::ReadFile;
using testing::ScratchDir;

constexpr std::uint64_t kMiB = 1024 * 1024;
// 4M: n = 2^19 words, in core a transform of 8n doubles and 5 spare ones.
constexpr std::uint64_t kInCoreBytes = ((std::uint64_t{8} << 19) + 5) * 8;
// Less than the program's own mappings and an in-core buffer take, more
// than they take with an out-of-core one.
constexpr std::uint64_t kLimit = 36 * kMiB;

// The figure of a log line such as "Allocated memory      =  16777256"; -1
// when the line is not there.
long long Figure(const std::string& out, const std::string& name) {
  const std::size_t at = out.find(name);
  if (at == std::string::npos) return -1;
  const std::size_t equals = out.find('=', at);
  return equals == std::string::npos ? -1 : std::atoll(out.c_str() + equals + 1);
}

// A finished run that went out of core with the figures it logged kept
// within the limit, and only its results left in the directory.
void ExpectOutOfCoreRun(const CliProcess& p, int status, const ScratchDir& dir, std::uint64_t limit) {
  EXPECT_EQ(status, 0) << p.Out() << p.Err();
  const long long total = Figure(p.Out(), "Real memory");
  const long long available = Figure(p.Out(), "Available real memory");
  const long long allocated = Figure(p.Out(), "Allocated memory");
  EXPECT_GT(total, 0) << p.Out();
  EXPECT_LE(static_cast<std::uint64_t>(total), limit) << p.Out();
  EXPECT_LE(available, total) << p.Out();
  EXPECT_GT(allocated, 0) << p.Out();
  EXPECT_LT(static_cast<std::uint64_t>(allocated), kInCoreBytes) << p.Out();
  EXPECT_LE(allocated, available) << p.Out();
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"pi_data.txt", "pi_rec.dat"}));
}

TEST(CliMemoryLimits, ProcessLimitSendsTheRunOutOfCore) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer maps more memory than these limits allow";
#endif
  for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    SCOPED_TRACE(resource == RLIMIT_AS ? "address space (ulimit -v)" : "data segment (ulimit -d)");
    ScratchDir dir;
    CliProcess p(dir.Path(), {"4M"}, [resource] {
      const rlimit limit{kLimit, kLimit};
      if (::setrlimit(resource, &limit) != 0) ::_exit(127);
    });
    const int status = p.Wait();
    ExpectOutOfCoreRun(p, status, dir, kLimit);
  }
}

// A memory control group of the unified hierarchy, made for one test under
// /sys/fs/cgroup and removed with it.
class MemoryGroup {
 public:
  // Empty when it can be made; else why not, for the skip message.
  std::string Make(std::uint64_t max) {
    constexpr const char* kRoot = "/sys/fs/cgroup";
    if (::geteuid() != 0) return "needs root to make a control group";
    const std::string controllers = ReadFile(std::string(kRoot) + "/cgroup.subtree_control");
    if (controllers.find("memory") == std::string::npos) {
      return std::string("the memory controller is not enabled for groups under ") + kRoot +
             " (cgroup v2 with memory in cgroup.subtree_control)";
    }
    const std::string path = std::string(kRoot) + "/quillion-test-" + std::to_string(::getpid());
    if (::mkdir(path.c_str(), 0755) != 0) return "cannot make " + path + ": " + std::strerror(errno);
    path_ = path;
    if (!Write("memory.max", std::to_string(max))) return "cannot set memory.max of " + path_;
    // Past its limit the group must not swap instead: the run would only be
    // slow, where a run that ignores the limit is to be killed.
    if (::access((path_ + "/memory.swap.max").c_str(), F_OK) == 0 && !Write("memory.swap.max", "0")) {
      return "cannot set memory.swap.max of " + path_;
    }
    return {};
  }
  ~MemoryGroup() {
    if (!path_.empty()) ::rmdir(path_.c_str());
  }
  // Moves the calling process into the group: for the child before exec.
  void Enter() const {
    if (!Write("cgroup.procs", "0")) ::_exit(127);
  }

 private:
  bool Write(const char* file, const std::string& value) const {
    std::ofstream out(path_ + "/" + file);
    out << value << std::flush;
    return static_cast<bool>(out);
  }
  std::string path_;
};

TEST(CliMemoryLimits, ControlGroupLimitSendsTheRunOutOfCore) {
  MemoryGroup group;
  const std::string why = group.Make(kLimit);
  if (!why.empty()) GTEST_SKIP() << "no memory control group for the run: " << why;
  ScratchDir dir;
  CliProcess p(dir.Path(), {"4M"}, [&group] { group.Enter(); });
  const int status = p.Wait();
  ExpectOutOfCoreRun(p, status, dir, kLimit);
}

}  // namespace
}  // namespace quillion
