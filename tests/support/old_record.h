// A pi_rec.dat that any successful run would change, for the tests that show
// that a run which does not end well leaves the record alone: every best
// time is eighty hours or more, each a different one (and all below the
// hundred hours beyond which an entry is damage, not a time).
#pragma once

#include <cstdint>
#include <string>

namespace quillion::testing {

inline std::string OldRecord() {
  std::string bytes;
  for (std::uint32_t i = 0; i < 12; ++i) {
    const std::uint32_t ms = 3600000u * (80u + i) + 123u;
    for (int k = 0; k < 4; ++k) bytes += static_cast<char>(ms >> (8 * k));
  }
  return bytes;
}

// Entry index (0 for 16K) of a record's bytes.
inline std::uint32_t RecordEntry(const std::string& record, std::size_t index) {
  std::uint32_t value = 0;
  for (int k = 3; k >= 0; --k) value = value << 8 | static_cast<unsigned char>(record.at(4 * index + k));
  return value;
}

}  // namespace quillion::testing
