#include "app/size_table.h"

namespace quillion {

std::optional<std::int32_t> FindSizeByLabel(std::string_view text) {
  auto trim = [](std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
  };
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  const std::string_view wanted = trim(text);
  for (const SizeEntry& entry : SizeTable) {
    const std::string_view label = trim(entry.label);
    if (label.size() != wanted.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < label.size() && same; ++i) same = upper(wanted[i]) == label[i];
    if (same) return entry.size;
  }
  return std::nullopt;
}

}  // namespace quillion
