/*
 * Checks how elapsed milliseconds become progress-line and results-table text, how the twelve-row
 * table from 16K to 32M is built from a BestTimes array, when a run's time replaces a stored best,
 * and how size labels map to size exponents. An entry's index is its size exponent minus 14, so
 * exponent 14 is 16K (2^14 bytes), 17 is index 3 and 20 is 1M at index 6.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/best_times.h"
#include "calc/elapsed.h"
#include "app/size_table.h"

namespace quillion {
namespace {

// Each case goes through both formatters: 3723004 ms is 3600000 (1h) plus 120000 (2m) plus 3004
// (03.004s). Hours pad to three places but widen past 999, so the largest 32-bit count gives 1193h
// and its table line grows by one character.
TEST(ResultsTable, TimesAreShownAsHoursMinutesSecondsMilliseconds) {
  struct Case {
    std::uint32_t ms;
    const char* progress;  // as in the progress lines
    const char* table;     // as in the results table, for 16K
  };
  const Case cases[] = {
      {83456, "  0h 01m 23.456s", "+ 000h 01m 23.456s  [  16K]\n"},
      {3723004, "  1h 02m 03.004s", "+ 001h 02m 03.004s  [  16K]\n"},  // minutes modulo 60
      {75123, "  0h 01m 15.123s", "+ 000h 01m 15.123s  [  16K]\n"},
      {59999, "  0h 00m 59.999s", "+ 000h 00m 59.999s  [  16K]\n"},
      {3599999, "  0h 59m 59.999s", "+ 000h 59m 59.999s  [  16K]\n"},
      {360000000, "100h 00m 00.000s", "+ 100h 00m 00.000s  [  16K]\n"},
      {4294967295u, "1193h 02m 47.295s", "+ 1193h 02m 47.295s  [  16K]\n"},  // widest 32-bit count
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ms);
    EXPECT_EQ(FormatElapsed(c.ms), c.progress);
    EXPECT_EQ(ResultsTableLine(c.ms, true, "  16K"), c.table);
  }
}

// With the set flag false the time passed in is ignored and the fixed-width Not calculated text is
// shown.
TEST(ResultsTable, UntouchedSizeIsNotCalculated) {
  EXPECT_EQ(ResultsTableLine(0, false, "  32M"), "- Not calculated.   [  32M]\n");
}

// The text appended before the build does not survive: afterwards the log holds only the table.
TEST(ResultsTable, HasOneLinePerSizeInTableOrder) {
  BestTimes times{};
  times[0] = 83456;
  times[6] = 3723004;
  ProgressLog log;
  log.Append("left over from a run\n");
  BuildResultsTable(log, times);
  EXPECT_EQ(log.Text(),
            "+ 000h 01m 23.456s  [  16K]\n"
            "- Not calculated.   [  32K]\n"
            "- Not calculated.   [  64K]\n"
            "- Not calculated.   [ 128K]\n"
            "- Not calculated.   [ 256K]\n"
            "- Not calculated.   [ 512K]\n"
            "+ 001h 02m 03.004s  [   1M]\n"
            "- Not calculated.   [   2M]\n"
            "- Not calculated.   [   4M]\n"
            "- Not calculated.   [   8M]\n"
            "- Not calculated.   [  16M]\n"
            "- Not calculated.   [  32M]\n");
}

// The third argument marks one index as just set, so its zero shows as a time, while other zero
// entries still read Not calculated.
TEST(ResultsTable, EntryJustSetByARunIsShownEvenAtZero) {
  BestTimes times{};
  ProgressLog log;
  BuildResultsTable(log, times, SizeIndex(16));
  const std::string text(log.Text());
  EXPECT_NE(text.find("+ 000h 00m 00.000s  [  64K]\n"), std::string::npos);
  EXPECT_NE(text.find("- Not calculated.   [  32K]\n"), std::string::npos);
}

// A stored 0 means no time yet, so a 0 ms run fills an empty entry but never overwrites a real
// time.
TEST(BestTimeRule, ReplacesOnlyAStoredZeroOrASmallerNonZeroTime) {
  struct Case {
    std::uint32_t stored, elapsed, expected;
  };
  const Case cases[] = {
      {0, 5000, 5000},                        // any time replaces a stored 0
      {0, 0, 0},                              // ...even 0 ms
      {5000, 4999, 4999},                     // smaller replaces
      {5000, 5000, 5000},                     // equal keeps
      {5000, 5001, 5000},                     // larger keeps
      {5000, 0, 5000},                        // a 0 ms run never replaces a time
      {4000000000u, 3999999999u, 3999999999u},  // compared unsigned
      {100, 4000000000u, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stored << " <- " << c.elapsed);
    BestTimes times{};
    // Filling every entry with 777 shows that size 17 writes index 3 and leaves its neighbours
    // alone.
    times.fill(777);
    times[3] = c.stored;
    UpdateBestTime(times, 17, c.elapsed);
    EXPECT_EQ(times[3], c.expected);
    EXPECT_EQ(times[2], 777u);
    EXPECT_EQ(times[4], 777u);
  }
  BestTimes times{};
  // Sizes outside 14 to 25 return false and leave every entry zero.
  EXPECT_FALSE(UpdateBestTime(times, 13, 10));  // not a size of the table
  EXPECT_FALSE(UpdateBestTime(times, 26, 10));
  EXPECT_EQ(times, BestTimes{});
}

// Labels are five characters wide and right-aligned; lookup ignores letter case and surrounding
// blanks of any kind, but rejects inner blanks, extra suffixes and sizes outside the table.
TEST(SizeTable, LabelsAndSizes) {
  EXPECT_EQ(SizeLabel(14), "  16K");
  EXPECT_EQ(SizeLabel(19), " 512K");
  EXPECT_EQ(SizeLabel(25), "  32M");
  EXPECT_EQ(SizeLabel(13), "");
  EXPECT_EQ(SizeLabel(0), "");
  for (const SizeEntry& e : SizeTable) {
    EXPECT_EQ(e.label.size(), 5u);
    EXPECT_EQ(FindSizeByLabel(e.label), e.size);
  }
  EXPECT_EQ(FindSizeByLabel("1m"), 20);
  EXPECT_EQ(FindSizeByLabel("128k"), 17);
  EXPECT_EQ(FindSizeByLabel(" 32M "), 25);
  // Blanks around it are blanks, whichever kind (as --memory takes them).
  EXPECT_EQ(FindSizeByLabel("\t4M\t"), 22);
  EXPECT_EQ(FindSizeByLabel(" \t16k\n"), 14);
  for (const char* bad : {"", "1", "M", "1G", "64M", "16KB", "1 M", "1\tM"}) {
    EXPECT_FALSE(FindSizeByLabel(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace quillion
