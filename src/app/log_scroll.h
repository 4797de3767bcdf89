// The geometry of the log view: the log is laid out as a page of 42 lines of
// 80 columns whatever it holds, drawn from 4 pixels inside the top-left
// corner and scrolled by whole lines and characters. The window code feeds
// the client size and the scroll bars' actions in and draws from the result.
#pragma once

#include <cstdint>

namespace quillion {

// What a scroll bar asks for. The numbers are those of the scroll bars'
// notification codes.
enum ScrollCode : std::int32_t {
  kScrollLineBack = 0,     // line up / left
  kScrollLineForward = 1,  // line down / right
  kScrollPageBack = 2,     // page up / left
  kScrollPageForward = 3,  // page down / right
  kScrollThumbRelease = 4,
  kScrollThumbDrag = 5,
  kScrollToStart = 6,  // these and any other code move nothing
  kScrollToEnd = 7,
  kScrollEnd = 8,
};

struct LogScroll {
  static constexpr std::int32_t kPageLines = 42;
  static constexpr std::int32_t kPageColumns = 80;
  static constexpr std::int32_t kMargin = 4;              // pixels before the first column and line
  static constexpr std::int32_t kHorizontalPageChars = 8;  // a horizontal page move

  std::int32_t charWidth = 8;   // average character width of the log's font
  std::int32_t lineHeight = 16;  // character height plus external leading
  std::int32_t textWidth = kPageColumns * 8;
  std::int32_t clientWidth = 512;  // until the first resize
  std::int32_t clientHeight = 600;
  std::int32_t hScrollPos = 0, hScrollMax = 0;  // characters
  std::int32_t vScrollPos = 0, vScrollMax = 0;  // lines

  // Takes the font's metrics (at least 1 pixel each) and lays the text out
  // as 80 columns.
  void SetFontMetrics(std::int32_t averageCharWidth, std::int32_t height);

  // The client area has a new size: recompute both ranges and pull each
  // position back into its range.
  void Resize(std::int32_t width, std::int32_t height);

  // A scroll bar action, thumb being the dragged position for kScrollThumbDrag.
  // Returns the change actually made (clamped to the range), in characters or
  // lines; 0 means nothing moves and the scroll bar is left alone.
  std::int32_t ScrollHorizontally(std::int32_t code, std::int32_t thumb);
  std::int32_t ScrollVertically(std::int32_t code, std::int32_t thumb);

  // Where the first character of the log is drawn.
  std::int32_t TextLeft() const { return kMargin - hScrollPos * charWidth; }
  std::int32_t TextTop() const { return kMargin - vScrollPos * lineHeight; }
};

}  // namespace quillion
