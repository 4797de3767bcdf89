// The twelve lengths of pi the program computes, 2^14 to 2^25 decimals, with
// the five-character labels under which they are offered and reported.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quillion {

struct SizeEntry {
  std::int32_t size;       // the run's size: 2^size decimals, 2^(size-3) words
  std::string_view label;  // five characters, right-aligned ("  16K")
};

inline constexpr std::int32_t kSmallestSize = 14;
inline constexpr std::int32_t kLargestSize = 25;
inline constexpr std::size_t kSizeCount = 12;

inline constexpr std::array<SizeEntry, kSizeCount> SizeTable{{
    {14, "  16K"}, {15, "  32K"}, {16, "  64K"}, {17, " 128K"},
    {18, " 256K"}, {19, " 512K"}, {20, "   1M"}, {21, "   2M"},
    {22, "   4M"}, {23, "   8M"}, {24, "  16M"}, {25, "  32M"},
}};

// Index into SizeTable of a size, or -1 when it is not one of the twelve.
constexpr int SizeIndex(std::int32_t size) {
  return size >= kSmallestSize && size <= kLargestSize ? size - kSmallestSize : -1;
}

// The label of a size; empty when it is not one of the twelve.
constexpr std::string_view SizeLabel(std::int32_t size) {
  const int index = SizeIndex(size);
  return index < 0 ? std::string_view() : SizeTable[static_cast<std::size_t>(index)].label;
}

// The label without the blanks that align it in the table: "16K", "1M".
constexpr std::string_view TrimmedSizeLabel(std::int32_t size) {
  std::string_view label = SizeLabel(size);
  while (!label.empty() && label.front() == ' ') label.remove_prefix(1);
  return label;
}

// The size whose label is text, ignoring blanks around it and the case of the
// letter ("1m", " 16K"); nothing when no label matches.
std::optional<std::int32_t> FindSizeByLabel(std::string_view text);

}  // namespace quillion
