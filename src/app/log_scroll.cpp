#include "app/log_scroll.h"

#include <algorithm>

namespace quillion {
namespace {

// The move a scroll code asks for, before it is limited to the range.
std::int32_t RequestedChange(std::int32_t code, std::int32_t thumb, std::int32_t pos, std::int32_t page) {
  switch (code) {
    case kScrollLineBack: return -1;
    case kScrollLineForward: return 1;
    case kScrollPageBack: return -page;
    case kScrollPageForward: return page;
    case kScrollThumbDrag: return thumb - pos;
    default: return 0;
  }
}

// Moves pos by change, limited so that it stays in 0 ... max; returns the move.
std::int32_t Apply(std::int32_t change, std::int32_t& pos, std::int32_t max) {
  change = std::max(-pos, std::min(change, max - pos));
  pos += change;
  return change;
}

}  // namespace

void LogScroll::SetFontMetrics(std::int32_t averageCharWidth, std::int32_t height) {
  charWidth = std::max(averageCharWidth, 1);
  lineHeight = std::max(height, 1);
  textWidth = kPageColumns * charWidth;
}

void LogScroll::Resize(std::int32_t width, std::int32_t height) {
  clientWidth = width;
  clientHeight = height;
  vScrollMax = std::max(kPageLines - clientHeight / lineHeight, 0);
  vScrollPos = std::min(vScrollPos, vScrollMax);
  // Truncating division: a client area wider than the text by two columns or
  // more has nothing to scroll sideways.
  hScrollMax = std::max((textWidth - clientWidth) / charWidth + 2, 0);
  hScrollPos = std::min(hScrollPos, hScrollMax);
}

std::int32_t LogScroll::ScrollHorizontally(std::int32_t code, std::int32_t thumb) {
  return Apply(RequestedChange(code, thumb, hScrollPos, kHorizontalPageChars), hScrollPos, hScrollMax);
}

std::int32_t LogScroll::ScrollVertically(std::int32_t code, std::int32_t thumb) {
  // A vertical page is the whole lines the client area shows, at least one.
  const std::int32_t page = std::max(1, clientHeight / lineHeight);
  return Apply(RequestedChange(code, thumb, vScrollPos, page), vScrollPos, vScrollMax);
}

}  // namespace quillion
