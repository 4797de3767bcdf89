/*
 * Reads the physical memory totals from /proc/meminfo and a millisecond tick from the monotonic
 * clock.
 */
#include <time.h>

#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace quillion {

MemoryStatus QuerySystemMemory() {
  MemoryStatus status;
  std::FILE* f = std::fopen("/proc/meminfo", "r");
  if (!f) return status;
  char line[256];
  while (std::fgets(line, sizeof line, f)) {
    unsigned long long kib = 0;
    // The kB values are multiplied by 1024, so 16384 kB becomes 16777216 bytes; a line that
    // matches neither pattern leaves the status as it is.
    if (std::sscanf(line, "MemTotal: %llu kB", &kib) == 1) status.totalPhysical = kib * 1024ULL;
    if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1) status.availablePhysical = kib * 1024ULL;
  }
  std::fclose(f);
  return status;
}

std::uint32_t SystemTickCount() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const std::uint64_t ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000ULL +
                           static_cast<std::uint64_t>(ts.tv_nsec) / 1000000ULL;
  // Only the low 32 bits are kept, so the tick wraps every 4294967296 ms, about 49.7 days.
  return static_cast<std::uint32_t>(ms);
}

}  // namespace quillion
