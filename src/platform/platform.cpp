/*
 * Supplies the real machine's readings: memory figures bounded by the limits read under "/", and a
 * monotonic millisecond clock cut to 32 bits.
 */
#include <time.h>

#include "platform/memory_limits.h"
#include "platform/platform.h"

namespace quillion {

MemoryStatus QuerySystemMemory() { return ReadMemoryLimits("/"); }

std::uint32_t SystemTickCount() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const std::uint64_t ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000ULL +
                           static_cast<std::uint64_t>(ts.tv_nsec) / 1000000ULL;
  return static_cast<std::uint32_t>(ms);
}

}  // namespace quillion
