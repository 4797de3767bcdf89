// The best time reached for each length and its record file pi_rec.dat:
// 48 bytes, twelve unsigned 32-bit little-endian millisecond counts in the
// order of SizeTable, 0 meaning "not calculated", no header.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/progress_log.h"
#include "app/size_table.h"
#include "store/replacement_file.h"

namespace quillion {

using BestTimes = std::array<std::uint32_t, kSizeCount>;

inline constexpr std::string_view kRecordFileName = "pi_rec.dat";
inline constexpr std::size_t kRecordBytes = kSizeCount * 4;
// The longest time a run of this program takes, with room to spare: an entry
// beyond it is not a time but damage, read as "not calculated".
inline constexpr std::uint32_t kLongestBestTime = 100u * 3600u * 1000u;

// directory/pi_rec.dat ("pi_rec.dat" itself for an empty directory).
std::string RecordPath(const std::string& directory);

// The outcome of reading or writing the record. error is empty on success.
struct RecordStatus {
  std::size_t bytes = 0;  // bytes read or written
  bool whole = false;     // read: a regular file of exactly 48 bytes, all read, every entry a time
  std::size_t damaged = 0;  // read: entries that could not be times (above kLongestBestTime)
  std::string error;      // "<what> pi_rec.dat: <system reason>"
  bool Ok() const { return error.empty(); }
};

// Reads the times the record holds into times. A missing file is no error and
// leaves every time as it was; so does a file that cannot be read (a
// directory, a device, no permission), which is reported in the status. A
// short file fills only the entries it covers completely; bytes beyond the
// first 48 are ignored; an entry that cannot be a time (more than 100 hours)
// is damage and leaves its time as it was too, and such a record is not
// whole, so that the next save writes it whole. The file is never created or
// changed.
RecordStatus LoadBestTimes(BestTimes& times, const std::string& path);

// Replaces the record with times, atomically: the bytes go to a temporary file
// beside it, are flushed to the disk and then renamed over the record, so a
// full disk or a crash leaves either the old record or the new one; the new
// one keeps the old one's permissions. A record made read-only is kept, as
// the digits are: "Cannot replace <path>: Permission denied". On failure the
// old record stays as it was and no temporary file is left.
RecordStatus SaveBestTimes(const BestTimes& times, const std::string& path);

// Creates the record empty when there is none, as the window does at its
// first start, so that the file exists from then on. An existing file (or
// anything else of that name) is left as it is. Failures are not reported:
// the record is then simply not there yet.
void CreateRecordIfMissing(const std::string& path);

// Removes from directory the temporary files "<name>.tmp.<pid>" of the given
// names (pi_rec.dat, pi_data.txt) whose process no longer exists: a process
// killed while writing one leaves it behind. Those of a live process (or of a
// process this one may not signal) are left alone. Returns how many went.
int RemoveStaleTemporaries(const std::string& directory, const std::vector<std::string_view>& names);

// After a successful run of the given size that took elapsed milliseconds:
// the stored time is replaced when it is 0, or when elapsed is not 0 and is
// smaller. Returns whether it changed. Sizes outside the table change nothing.
bool UpdateBestTime(BestTimes& times, std::int32_t size, std::uint32_t elapsed);

// One line of the results table: "+ 000h 01m 23.456s  [  16K]\n" for a time
// that is shown, "- Not calculated.   [  32M]\n" otherwise.
std::string ResultsTableLine(std::uint32_t time, bool shown, std::string_view label);

// Replaces the log with the twelve lines of the table. A time of 0 reads
// "Not calculated." except for updatedIndex, the entry a run has just set.
void BuildResultsTable(ProgressLog& log, const BestTimes& times, int updatedIndex = -1);

}  // namespace quillion
