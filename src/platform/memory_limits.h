// The memory this process can really have: the machine's physical figures,
// bounded by the memory control groups the process belongs to (its own group
// and every group above it) and by its address-space and data-segment limits.
// A run sized from the physical figures alone is killed by the kernel in a
// small control group, or fails its allocation under a small address-space
// limit, where it could have gone out of core.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace quillion {

// Reads the figures from the files below root ("/" for the running system):
//   proc/meminfo                   MemTotal and MemAvailable, the physical figures;
//   proc/self/cgroup               the process's group in each hierarchy;
//   sys/fs/cgroup                  the unified hierarchy (cgroup.controllers there),
//   or sys/fs/cgroup/unified       else this one: memory.max and memory.high,
//                                  less memory.current, at each level;
//   sys/fs/cgroup/memory           the separate memory hierarchy: memory.limit_in_bytes
//                                  less memory.usage_in_bytes, at each level;
//   proc/self/limits               "Max address space" and "Max data size" (soft);
//   proc/self/status               VmSize and VmData, what counts against them.
// Each limit bounds both figures by the room it leaves: the limit less what is
// already charged to it (for a group, without the inactive file cache that
// memory.stat shows, which the kernel reclaims before it refuses memory) and
// less kLimitHeadroom. What is charged is not given back to this run, so the
// room is all the memory the process may still take under that limit. A file
// that is absent, cannot be read or says "max" sets no limit. Without
// proc/meminfo both figures are 0, as when the system says nothing.
[[nodiscard]] MemoryStatus ReadMemoryLimits(const std::string& root);

// Kept back from the room under each limit, which is a hard one: past it an
// allocation fails or the kernel ends the process, where physical memory
// would only be paged. It covers what the process takes beyond the transform
// buffer that the figures size: the buffer's rounding and alignment to 2 MiB
// (up to 4 MiB of address space) and the smaller buffers a run allocates
// after sizing.
inline constexpr std::uint64_t kLimitHeadroom = std::uint64_t{8} << 20;

}  // namespace quillion
