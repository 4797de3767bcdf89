/*
 * Checks LogScroll's scroll arithmetic under an 8 x 16 font. It covers how the client size sets
 * the horizontal and vertical ranges, how resizing clamps the positions, how each scroll code
 * moves one bar, and that zero font metrics are raised to 1. The tables encode the horizontal
 * range as (textWidth − width) / charWidth + 2 columns and the vertical one as 42 minus the whole
 * lines of the client, each clamped at zero.
 */
#include <gtest/gtest.h>

#include "app/log_scroll.h"

namespace quillion {
namespace {

// A font of 8 x 16 pixels: the text is 640 pixels wide.
LogScroll Log8x16() {
  LogScroll s;
  s.SetFontMetrics(8, 16);
  return s;
}

TEST(LogScroll, StartsWithTheWindowSizeAndNothingToScroll) {
  const LogScroll s = Log8x16();
  EXPECT_EQ(s.clientWidth, 512);
  EXPECT_EQ(s.clientHeight, 600);
  EXPECT_EQ(s.textWidth, 640);
  EXPECT_EQ(s.hScrollPos, 0);
  EXPECT_EQ(s.vScrollPos, 0);
  // With nothing scrolled, the text starts 4 pixels in from the client's left and top edges.
  EXPECT_EQ(s.TextLeft(), 4);
  EXPECT_EQ(s.TextTop(), 4);
}

TEST(LogScroll, RangesFollowTheClientSize) {
  struct Case {
    int width, height;
    int hMax, vMax;
  };
  const Case cases[] = {
      {512, 600, 18, 5},  // (640 - 512) / 8 + 2; 42 - 37
      {640, 672, 2, 0},   // exactly 42 lines: nothing to scroll down
      {640, 671, 2, 1},   // one pixel less: 41 whole lines
      {640, 2000, 2, 0},  // taller than the page
      {655, 600, 1, 5},   // (640 - 655) / 8 = -1 (truncated toward zero)
      {656, 600, 0, 5},   // 80 columns plus two: no sideways range
      {657, 600, 0, 5},   // -17 / 8 = -2
      {700, 600, 0, 5},   // negative before the clamp
      {0, 0, 82, 42},     // minimised
      {1, 15, 81, 42},    // less than one line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    // Each case gets a fresh LogScroll, so no position or range carries over from the previous
    // size.
    LogScroll s = Log8x16();
    s.Resize(c.width, c.height);
    EXPECT_EQ(s.hScrollMax, c.hMax);
    EXPECT_EQ(s.vScrollMax, c.vMax);
  }
}

TEST(LogScroll, GrowingTheWindowPullsPositionsBackIntoRange) {
  LogScroll s = Log8x16();
  s.Resize(320, 320);  // 42 - 20 = 22 lines, (640 - 320) / 8 + 2 = 42 columns
  s.ScrollVertically(kScrollThumbDrag, 22);
  s.ScrollHorizontally(kScrollThumbDrag, 42);
  ASSERT_EQ(s.vScrollPos, 22);
  ASSERT_EQ(s.hScrollPos, 42);
  // 560 / 16 = 35 whole lines give 42 − 35 = 7, and (640 − 600) / 8 + 2 = 7 columns; both
  // positions, at 22 and 42, are clamped down to 7.
  s.Resize(600, 560);  // 7 lines, 7 columns
  EXPECT_EQ(s.vScrollPos, 7);
  EXPECT_EQ(s.hScrollPos, 7);
  // Scrolled text moves left by the position times the character width and up by the position
  // times the line height.
  EXPECT_EQ(s.TextLeft(), 4 - 7 * 8);
  EXPECT_EQ(s.TextTop(), 4 - 7 * 16);
  // Both ranges become empty, so both positions fall to 0.
  s.Resize(700, 700);
  EXPECT_EQ(s.vScrollPos, 0);
  EXPECT_EQ(s.hScrollPos, 0);
  s.Resize(320, 320);  // shrinking again keeps the positions
  EXPECT_EQ(s.vScrollPos, 0);
}

TEST(LogScroll, ActionsMoveByLinesPagesAndThumbWithinTheRange) {
  struct Case {
    const char* what;
    int height;  // client height; width is 320: 42 columns of range
    int startPos;
    bool vertical;
    int code, thumb;
    int change;
  };
  // At height 320 the client holds 20 whole lines, so the vertical range is 0..22 and a page is 20
  // lines. At height 15 no whole line fits and a page still moves by one. Thumb cases report the
  // distance to the clamped thumb position: from 3, thumb 99 ends at 22, a change of 19.
  const Case cases[] = {
      {"line down", 320, 0, true, kScrollLineForward, 0, 1},
      {"line up at the top", 320, 0, true, kScrollLineBack, 0, 0},
      {"line down at the bottom", 320, 22, true, kScrollLineForward, 0, 0},
      {"page down: whole lines of the client", 320, 0, true, kScrollPageForward, 0, 20},
      {"page down clamped", 320, 10, true, kScrollPageForward, 0, 12},
      {"page up clamped", 320, 10, true, kScrollPageBack, 0, -10},
      {"page of a client lower than a line", 15, 5, true, kScrollPageForward, 0, 1},
      {"page up of a client lower than a line", 15, 5, true, kScrollPageBack, 0, -1},
      {"thumb dragged", 320, 3, true, kScrollThumbDrag, 17, 14},
      {"thumb dragged beyond the range", 320, 3, true, kScrollThumbDrag, 99, 19},
      {"thumb dragged before the range", 320, 3, true, kScrollThumbDrag, -5, -3},
      {"thumb released", 320, 3, true, kScrollThumbRelease, 17, 0},
      {"to the end is ignored", 320, 3, true, kScrollToEnd, 0, 0},
      {"unknown code", 320, 3, true, 99, 0, 0},
      {"line right", 320, 0, false, kScrollLineForward, 0, 1},
      {"page right: always 8 characters", 320, 0, false, kScrollPageForward, 0, 8},
      {"page left: always 8 characters", 15, 20, false, kScrollPageBack, 0, -8},
      {"page right clamped", 320, 40, false, kScrollPageForward, 0, 2},
      {"thumb right beyond the range", 320, 0, false, kScrollThumbDrag, 1000, 42},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LogScroll s = Log8x16();
    s.Resize(320, c.height);
    (c.vertical ? s.vScrollPos : s.hScrollPos) = c.startPos;
    const int change = c.vertical ? s.ScrollVertically(c.code, c.thumb) : s.ScrollHorizontally(c.code, c.thumb);
    EXPECT_EQ(change, c.change);
    EXPECT_EQ(c.vertical ? s.vScrollPos : s.hScrollPos, c.startPos + c.change);
    EXPECT_EQ(c.vertical ? s.hScrollPos : s.vScrollPos, 0);  // the other bar does not move
  }
}

TEST(LogScroll, NothingScrollsWhenTheRangeIsEmpty) {
  LogScroll s = Log8x16();
  s.Resize(1000, 1000);
  // With both ranges empty, every listed code changes nothing, including those that would
  // otherwise move by a line or a page.
  for (int code : {0, 1, 2, 3, 5}) {
    EXPECT_EQ(s.ScrollVertically(code, 10), 0);
    EXPECT_EQ(s.ScrollHorizontally(code, 10), 0);
  }
}

TEST(LogScroll, DegenerateFontMetricsCannotDivideByZero) {
  LogScroll s;
  s.SetFontMetrics(0, 0);
  s.Resize(100, 100);
  // Zero metrics are raised to 1. With 80 one-pixel columns and 42 one-pixel lines, the 100 x 100
  // client holds the whole text, so both ranges are empty.
  EXPECT_EQ(s.charWidth, 1);
  EXPECT_EQ(s.lineHeight, 1);
  EXPECT_EQ(s.vScrollMax, 0);
  EXPECT_EQ(s.hScrollMax, 0);
}

}  // namespace
}  // namespace quillion
