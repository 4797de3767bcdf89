// The memory the process can have, read from trees of system files laid out
// as the kernel shows them: the physical figures alone, the unified and the
// separate memory control-group hierarchies with their limits at one level
// and at several, limits that say "max" or are not there or cannot be read,
// and the process's own address-space and data-segment limits.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/memory_limits.h"
#include "support/scratch.h"

namespace quillion {
namespace {

using testing::ScratchDir;

// These match BaseFiles. MemTotal 8388608 kB is 8192 MiB and MemAvailable 6291456 kB is 6144 MiB.
// VmSize 10000 kB and VmData 2000 kB of proc/self/status are turned into bytes here, as the reader
// is expected to do.
constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::uint64_t kTotal = 8192 * kMiB;      // the machine: 8 GiB
constexpr std::uint64_t kAvailable = 6144 * kMiB;  // of which 6 GiB free
constexpr std::uint64_t kVmSize = 10000 * 1024;    // the process's address space
constexpr std::uint64_t kVmData = 2000 * 1024;     // and its data segment

// The room a limit leaves, as the figures show it.
constexpr std::uint64_t Room(std::uint64_t bytes) { return bytes - kLimitHeadroom; }

// Only the soft limits of the data-size and address-space rows vary, and the hard limits stay
// unlimited, so an expected room comes from the soft column. For example, Limits("157286400",
// "unlimited") sets an address space of 150 MiB.
std::string Limits(const std::string& addressSpace, const std::string& data) {
  return "Limit                     Soft Limit           Hard Limit           Units     \n"
         "Max cpu time              unlimited            unlimited            seconds   \n"
         "Max data size             " + data + "            unlimited            bytes     \n"
         "Max stack size            8388608              unlimited            bytes     \n"
         "Max address space         " + addressSpace + "            unlimited            bytes     \n";
}

// Bytes(100) gives 104857600 followed by a newline: a size in MiB written as one decimal byte
// count, the form of the control-group files.
std::string Bytes(std::uint64_t mib) { return std::to_string(mib * kMiB) + "\n"; }

// A machine with no limit of any kind; each case adds files to it, replaces
// some, removes some, or puts a directory where a file is read.
std::map<std::string, std::string> BaseFiles() {
  // MemFree differs from MemAvailable, so the case with the physical figures alone shows that the
  // available figure is taken from MemAvailable.
  return {{"proc/meminfo", "MemTotal:        8388608 kB\nMemFree:         1000000 kB\n"
                           "MemAvailable:    6291456 kB\nBuffers:           10000 kB\n"},
          {"proc/self/status", "Name:\tquillion-cli\nVmPeak:\t   12000 kB\nVmSize:\t   10000 kB\n"
                               "VmData:\t    2000 kB\nVmStk:\t     132 kB\n"},
          {"proc/self/limits", Limits("unlimited", "unlimited")}};
}

// files are laid over BaseFiles by path, replacing a base text of the same path. removed names are
// then dropped, so a removal wins over an override. total and available are the figures
// ReadMemoryLimits must return.
struct Case {
  const char* name;
  std::map<std::string, std::string> files;
  std::vector<std::string> removed;
  std::vector<std::string> directories;  // made where a file is read
  std::uint64_t total, available;
};

void Lay(const std::string& root, const Case& c) {
  std::map<std::string, std::string> files = BaseFiles();
  for (const auto& [path, text] : c.files) files[path] = text;
  for (const std::string& path : c.removed) files.erase(path);
  for (const auto& [path, text] : files) {
    const std::filesystem::path full = root + "/" + path;
    // Parent directories are made for each file, so a case can name a deep group path such as
    // sys/fs/cgroup/a/b without listing its directories.
    std::filesystem::create_directories(full.parent_path());
    // The unnamed stream is closed at the end of this statement, so every file is complete before
    // the reader runs.
    std::ofstream(full, std::ios::binary) << text;
  }
  // Directories come last and take a path no file was laid at, so the reader meets a directory
  // where it opens a file and has to treat that limit as unreadable.
  for (const std::string& path : c.directories) std::filesystem::create_directories(root + "/" + path);
}

// A root cgroup.controllers file marks the unified hierarchy. In proc/self/cgroup, a line starting
// 0:: names the process's group in that hierarchy, here /app.
constexpr const char* kUnified = "sys/fs/cgroup/cgroup.controllers";
constexpr const char* kInUnifiedApp = "0::/app\n";

// Each expected figure is the room a limit leaves, less kLimitHeadroom. In the first v2 case,
// memory.max is 100 MiB and memory.current is 10 MiB, of which 4 MiB of inactive_file is not
// counted as held: 100 - (10 - 4) = 94 MiB. With memory.high at 50 and memory.max at 200, the
// lower one binds: 50 - 10 = 40.
TEST(MemoryLimits, FiguresOnFixtureTrees) {
  // Memory is listed among other controllers, as the kernel shows them. The case beside the
  // separate hierarchies lists memory alone.
  const std::string controllers = "cpuset cpu io memory pids\n";
  // More traced cases follow. Nested v2 leaves 500 - 20 = 480 MiB at a/b and 100 - 60 = 40 at a,
  // and the smaller wins. V1 leaves 100 - (30 - 10 of total_inactive_file) = 80. An address space
  // of 157286400 bytes is 150 MiB, less kVmSize. A group with memory.high at 50 that holds 70 must
  // give 0, not a wrapped value.
  const Case cases[] = {
      {"physical figures alone", {}, {}, {}, kTotal, kAvailable},
      {"no meminfo: nothing known", {}, {"proc/meminfo"}, {}, 0, 0},

      // The unified hierarchy.
      {"v2 memory.max less what the group holds, inactive cache not counted",
       {{"proc/self/cgroup", kInUnifiedApp}, {kUnified, controllers}, {"sys/fs/cgroup/app/memory.max", Bytes(100)},
        {"sys/fs/cgroup/app/memory.current", Bytes(10)},
        {"sys/fs/cgroup/app/memory.stat", "anon 6291456\nfile 4194304\ninactive_file 4194304\n"}},
       {}, {}, Room(94 * kMiB), Room(94 * kMiB)},
      {"v2 max at every level: no limit",
       {{"proc/self/cgroup", kInUnifiedApp}, {kUnified, controllers}, {"sys/fs/cgroup/app/memory.max", "max\n"},
        {"sys/fs/cgroup/app/memory.high", "max\n"}, {"sys/fs/cgroup/app/memory.current", Bytes(10)}},
       {}, {}, kTotal, kAvailable},
      {"v2 memory.high below memory.max",
       {{"proc/self/cgroup", kInUnifiedApp}, {kUnified, controllers}, {"sys/fs/cgroup/app/memory.max", Bytes(200)},
        {"sys/fs/cgroup/app/memory.high", Bytes(50)}, {"sys/fs/cgroup/app/memory.current", Bytes(10)}},
       {}, {}, Room(40 * kMiB), Room(40 * kMiB)},
      {"v2 nested: the group above leaves less room than the process's own",
       {{"proc/self/cgroup", "0::/a/b\n"}, {kUnified, controllers}, {"sys/fs/cgroup/a/b/memory.max", Bytes(500)},
        {"sys/fs/cgroup/a/b/memory.current", Bytes(20)}, {"sys/fs/cgroup/a/memory.max", Bytes(100)},
        {"sys/fs/cgroup/a/memory.current", Bytes(60)}},
       {}, {}, Room(40 * kMiB), Room(40 * kMiB)},
      {"v2 nested: a limit at the top of a container's view",
       {{"proc/self/cgroup", "0::/not/seen/here\n"}, {kUnified, controllers},
        {"sys/fs/cgroup/memory.max", Bytes(300)}, {"sys/fs/cgroup/memory.current", Bytes(100)}},
       {}, {}, Room(200 * kMiB), Room(200 * kMiB)},
      {"v2 beside the separate hierarchies (sys/fs/cgroup/unified)",
       {{"proc/self/cgroup", "4:memory:/\n0::/app\n"}, {"sys/fs/cgroup/unified/cgroup.controllers", "memory\n"},
        {"sys/fs/cgroup/unified/app/memory.max", Bytes(100)}},
       {}, {}, Room(100 * kMiB), Room(100 * kMiB)},
      {"v2 group directory without memory files: no limit",
       {{"proc/self/cgroup", kInUnifiedApp}, {kUnified, controllers}, {"sys/fs/cgroup/app/cgroup.procs", "1\n"}},
       {}, {}, kTotal, kAvailable},
      {"v2 memory.max unreadable (a directory in its place): no limit",
       {{"proc/self/cgroup", kInUnifiedApp}, {kUnified, controllers}},
       {}, {"sys/fs/cgroup/app/memory.max"}, kTotal, kAvailable},
      {"v2 memory.max not a number: no limit",
       {{"proc/self/cgroup", kInUnifiedApp}, {kUnified, controllers}, {"sys/fs/cgroup/app/memory.max", "100M\n"}},
       {}, {}, kTotal, kAvailable},
      {"v2 group over its limit: no room",
       {{"proc/self/cgroup", kInUnifiedApp}, {kUnified, controllers}, {"sys/fs/cgroup/app/memory.high", Bytes(50)},
        {"sys/fs/cgroup/app/memory.current", Bytes(70)}},
       {}, {}, 0, 0},
      {"v2 limit with no proc/self/cgroup: not ours to read",
       {{kUnified, controllers}, {"sys/fs/cgroup/memory.max", Bytes(100)}}, {}, {}, kTotal, kAvailable},

      // The separate memory hierarchy.
      {"v1 limit less usage, the hierarchy's inactive cache not counted",
       {{"proc/self/cgroup", "9:name=systemd:/\n4:memory:/svc\n0::/\n"},
        {"sys/fs/cgroup/memory/svc/memory.limit_in_bytes", Bytes(100)},
        {"sys/fs/cgroup/memory/svc/memory.usage_in_bytes", Bytes(30)},
        {"sys/fs/cgroup/memory/svc/memory.stat", "cache 20971520\ninactive_file 0\ntotal_inactive_file 10485760\n"}},
       {}, {}, Room(80 * kMiB), Room(80 * kMiB)},
      {"v1 no limit (the largest page-rounded value)",
       {{"proc/self/cgroup", "4:memory:/svc\n"},
        {"sys/fs/cgroup/memory/svc/memory.limit_in_bytes", "9223372036854771712\n"},
        {"sys/fs/cgroup/memory/svc/memory.usage_in_bytes", Bytes(30)}},
       {}, {}, kTotal, kAvailable},
      {"v1 nested, memory among other controllers of its hierarchy",
       {{"proc/self/cgroup", "3:cpu,memory:/x/y\n"},
        {"sys/fs/cgroup/memory/x/y/memory.limit_in_bytes", "9223372036854771712\n"},
        {"sys/fs/cgroup/memory/x/memory.limit_in_bytes", Bytes(64)},
        {"sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n"}},
       {}, {}, Room(64 * kMiB), Room(64 * kMiB)},
      {"v1 limit of another controller's hierarchy is not read",
       {{"proc/self/cgroup", "3:memoryless:/x\n"}, {"sys/fs/cgroup/memory/x/memory.limit_in_bytes", Bytes(64)}},
       {}, {}, kTotal, kAvailable},

      // The process's own limits.
      {"address space less what is mapped",
       {{"proc/self/limits", Limits("157286400", "unlimited")}}, {}, {}, Room(150 * kMiB - kVmSize), Room(150 * kMiB - kVmSize)},
      {"data segment less what it holds",
       {{"proc/self/limits", Limits("unlimited", "52428800")}}, {}, {}, Room(50 * kMiB - kVmData), Room(50 * kMiB - kVmData)},
      {"address space limit without proc/self/status: the whole limit",
       {{"proc/self/limits", Limits("157286400", "unlimited")}}, {"proc/self/status"}, {}, Room(150 * kMiB), Room(150 * kMiB)},

      // Several bounds: the smallest room wins; the free memory may be smaller still.
      {"group and process limits together",
       {{"proc/self/cgroup", kInUnifiedApp}, {kUnified, controllers}, {"sys/fs/cgroup/app/memory.max", Bytes(100)},
        {"proc/self/limits", Limits("52428800", "unlimited")}},
       {}, {}, Room(50 * kMiB - kVmSize), Room(50 * kMiB - kVmSize)},
      {"limits above the machine's memory change nothing",
       {{"proc/self/cgroup", kInUnifiedApp}, {kUnified, controllers},
        {"sys/fs/cgroup/app/memory.max", Bytes(100 * 1024)}, {"proc/self/limits", Limits("107374182400", "unlimited")}},
       {}, {}, kTotal, kAvailable},
      {"less free memory than the group's room",
       {{"proc/meminfo", "MemTotal:        8388608 kB\nMemAvailable:      51200 kB\n"},
        {"proc/self/cgroup", kInUnifiedApp}, {kUnified, controllers}, {"sys/fs/cgroup/app/memory.max", Bytes(100)}},
       {}, {}, Room(100 * kMiB), 50 * kMiB},
  };
  // A fresh scratch directory for each case keeps the files of one tree out of the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    Lay(dir.Path(), c);
    // The reader is given the scratch root, under which the tree was laid with the kernel's
    // relative paths under proc and sys.
    const MemoryStatus status = ReadMemoryLimits(dir.Path());
    // Total and available are checked separately. Where a limit binds, both become its room, but
    // available may be lower still. In the last case, MemAvailable of 51200 kB gives 50 MiB, with
    // no headroom taken off.
    EXPECT_EQ(status.totalPhysical, c.total);
    EXPECT_EQ(status.availablePhysical, c.available);
  }
}

}  // namespace
}  // namespace quillion
