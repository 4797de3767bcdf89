/*
 * Turns a typed label back into its size: the text and each SizeTable label are trimmed of blanks
 * and compared character by character.
 */
#include "app/size_table.h"

#include <cctype>

namespace quillion {

std::optional<std::int32_t> FindSizeByLabel(std::string_view text) {
  auto trim = [](std::string_view s) {
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
  };
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  const std::string_view wanted = trim(text);
  for (const SizeEntry& entry : SizeTable) {
    const std::string_view label = trim(entry.label);
    if (label.size() != wanted.size()) continue;
    bool same = true;
    // Only the typed side is upper-cased, as the table's letters already are: " 1m " becomes "1M",
    // matches "   1M" trimmed, and gives 20.
    for (std::size_t i = 0; i < label.size() && same; ++i) same = upper(wanted[i]) == label[i];
    if (same) return entry.size;
  }
  return std::nullopt;
}

}  // namespace quillion
