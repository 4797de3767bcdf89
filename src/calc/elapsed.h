// Millisecond counts as hours, minutes, seconds and milliseconds, the way the
// progress lines and the results table show them.
#pragma once

#include <cstdint>
#include <string>

namespace quillion {

struct ElapsedParts {
  std::uint32_t hours;         // t / 3,600,000
  std::uint32_t minutes;       // (t / 60,000) mod 60
  std::uint32_t seconds;       // (t mod 60,000) / 1000
  std::uint32_t milliseconds;  // (t mod 60,000) mod 1000
};

constexpr ElapsedParts SplitElapsed(std::uint32_t t) {
  return {t / 3600000u, (t / 60000u) % 60u, (t % 60000u) / 1000u, (t % 60000u) % 1000u};
}

// "%3dh %02dm %02d.%03ds": 75,123 ms is "  0h 01m 15.123s".
std::string FormatElapsed(std::uint32_t milliseconds);

}  // namespace quillion
