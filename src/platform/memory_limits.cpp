#include "platform/memory_limits.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>
#include <vector>

namespace quillion {
namespace {

// The whole of a small text file; nothing when it cannot be opened or read
// (a directory in its place reads as nothing too).
std::optional<std::string> ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return text.str();
}

std::string_view Trim(std::string_view s) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// A whole decimal number and nothing else.
std::optional<std::uint64_t> ParseCount(std::string_view s) {
  s = Trim(s);
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (s.empty() || error != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return value;
}

std::optional<std::uint64_t> ReadCount(const std::string& path) {
  const std::optional<std::string> text = ReadText(path);
  return text ? ParseCount(*text) : std::nullopt;
}

// The number after "key" at the start of a line of "key value" lines
// (memory.stat) or "key: value kB" lines (meminfo, status; scale 1024).
std::optional<std::uint64_t> FindField(const std::string& text, std::string_view key, std::uint64_t scale) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::string_view rest = line;
    if (rest.substr(0, key.size()) != key) continue;
    rest.remove_prefix(key.size());
    if (rest.empty() || (rest.front() != ' ' && rest.front() != '\t')) continue;
    if (scale != 1) {
      if (!rest.ends_with("kB")) return std::nullopt;
      rest.remove_suffix(2);
    }
    const std::optional<std::uint64_t> value = ParseCount(rest);
    if (!value) return std::nullopt;
    return *value * scale;
  }
  return std::nullopt;
}

// The soft limit of one "Max ..." line of proc/self/limits; nothing when
// unlimited.
std::optional<std::uint64_t> FindSoftLimit(const std::string& text, std::string_view name) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.compare(0, name.size(), name) != 0) continue;
    std::istringstream fields(line.substr(name.size()));
    std::string soft;
    fields >> soft;
    return ParseCount(soft);
  }
  return std::nullopt;
}

// Narrows the figures to the room a limit leaves.
void Bound(MemoryStatus& status, std::uint64_t limit, std::uint64_t used) {
  const std::uint64_t taken = used + kLimitHeadroom;
  const std::uint64_t room = limit > taken ? limit - taken : 0;
  status.totalPhysical = std::min(status.totalPhysical, room);
  status.availablePhysical = std::min(status.availablePhysical, room);
}

// The group's path in the hierarchy whose controllers field of
// proc/self/cgroup is controllers ("" for the unified one), or whose list
// names the controller.
std::optional<std::string> GroupPath(const std::string& text, std::string_view controller) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string_view controllers = std::string_view(line).substr(first + 1, second - first - 1);
    bool match = controller.empty() && controllers.empty() && line.compare(0, first, "0") == 0;
    if (!controller.empty()) {
      std::size_t start = 0;
      while (!match && start <= controllers.size()) {
        const std::size_t comma = std::min(controllers.find(',', start), controllers.size());
        match = controllers.substr(start, comma - start) == controller;
        start = comma + 1;
      }
    }
    if (match) return line.substr(second + 1);
  }
  return std::nullopt;
}

// The directories of a group and of every group above it, up to the mount
// point of its hierarchy. Levels that are not there (a group path seen from
// outside a container's own view) are passed over by the readers.
std::vector<std::string> GroupLevels(const std::string& mount, std::string path) {
  std::vector<std::string> levels;
  while (!path.empty() && path != "/") {
    levels.push_back(mount + path);
    const std::size_t slash = path.rfind('/');
    path.resize(slash == std::string::npos ? 0 : slash);
  }
  levels.push_back(mount);
  return levels;
}

// A limit this large binds nothing whatever the group uses (cgroup v1 writes
// its "unlimited" as 2^63 less a page): what the group uses is not read.
constexpr std::uint64_t kNoLimit = std::uint64_t{1} << 62;

// What a group uses that it would not give up: its charge less the inactive
// file cache.
std::uint64_t GroupUse(const std::string& level, const char* usageFile, std::string_view inactiveKey) {
  const std::uint64_t charged = ReadCount(level + "/" + usageFile).value_or(0);
  const std::optional<std::string> stat = ReadText(level + "/memory.stat");
  const std::uint64_t inactive = stat ? FindField(*stat, inactiveKey, 1).value_or(0) : 0;
  return charged > inactive ? charged - inactive : 0;
}

void BoundByUnifiedGroups(MemoryStatus& status, const std::string& root, const std::string& groups) {
  const std::optional<std::string> path = GroupPath(groups, "");
  if (!path) return;
  std::string mount = root + "/sys/fs/cgroup";
  if (!ReadText(mount + "/cgroup.controllers")) mount += "/unified";
  for (const std::string& level : GroupLevels(mount, *path)) {
    for (const char* file : {"memory.max", "memory.high"}) {
      const std::optional<std::uint64_t> limit = ReadCount(level + "/" + file);
      if (limit && *limit < kNoLimit) Bound(status, *limit, GroupUse(level, "memory.current", "inactive_file"));
    }
  }
}

void BoundBySeparateMemoryGroups(MemoryStatus& status, const std::string& root, const std::string& groups) {
  const std::optional<std::string> path = GroupPath(groups, "memory");
  if (!path) return;
  for (const std::string& level : GroupLevels(root + "/sys/fs/cgroup/memory", *path)) {
    const std::optional<std::uint64_t> limit = ReadCount(level + "/memory.limit_in_bytes");
    if (limit && *limit < kNoLimit) Bound(status, *limit, GroupUse(level, "memory.usage_in_bytes", "total_inactive_file"));
  }
}

void BoundByProcessLimits(MemoryStatus& status, const std::string& root) {
  const std::optional<std::string> limits = ReadText(root + "/proc/self/limits");
  if (!limits) return;
  std::optional<std::string> processStatus;  // read only when a limit is set
  const struct {
    std::string_view limitName;
    std::string_view usedKey;
  } kinds[] = {{"Max address space", "VmSize:"}, {"Max data size", "VmData:"}};
  for (const auto& kind : kinds) {
    const std::optional<std::uint64_t> limit = FindSoftLimit(*limits, kind.limitName);
    if (!limit) continue;
    if (!processStatus) processStatus = ReadText(root + "/proc/self/status").value_or("");
    Bound(status, *limit, FindField(*processStatus, kind.usedKey, 1024).value_or(0));
  }
}

}  // namespace

MemoryStatus ReadMemoryLimits(const std::string& rootDirectory) {
  std::string root = rootDirectory;
  while (!root.empty() && root.back() == '/') root.pop_back();
  MemoryStatus status;
  const std::optional<std::string> meminfo = ReadText(root + "/proc/meminfo");
  if (!meminfo) return status;
  status.totalPhysical = FindField(*meminfo, "MemTotal:", 1024).value_or(0);
  status.availablePhysical = FindField(*meminfo, "MemAvailable:", 1024).value_or(0);
  if (const std::optional<std::string> groups = ReadText(root + "/proc/self/cgroup")) {
    BoundByUnifiedGroups(status, root, *groups);
    BoundBySeparateMemoryGroups(status, root, *groups);
  }
  BoundByProcessLimits(status, root);
  return status;
}

}  // namespace quillion
