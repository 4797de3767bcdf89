// The progress log: one zero-terminated text of at most 2048 bytes, lines
// ending in a line feed. The window draws it; the console prints what is new.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quillion {

class ProgressLog {
 public:
  static constexpr std::size_t kCapacity = 2048;  // bytes, the terminating zero included

  void Clear() {
    length_ = 0;
    text_[0] = '\0';
    ++generation_;
  }

  // Appends as much of text as fits; the log never grows past its capacity.
  void Append(std::string_view text) {
    const std::size_t room = kCapacity - 1 - length_;
    const std::size_t n = text.size() < room ? text.size() : room;
    for (std::size_t i = 0; i < n; ++i) text_[length_ + i] = text[i];
    length_ += n;
    text_[length_] = '\0';
  }

  std::string_view Text() const { return {text_.data(), length_}; }
  const char* CString() const { return text_.data(); }

  // Changes whenever the text is replaced rather than extended.
  std::uint32_t Generation() const { return generation_; }

 private:
  std::array<char, kCapacity> text_{};
  std::size_t length_ = 0;
  std::uint32_t generation_ = 0;
};

}  // namespace quillion
