#include "app/best_times.h"

#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "calc/elapsed.h"
#include "platform/file_descriptor.h"
#include "platform/format_line.h"
#include "store/replacement_file.h"
#include "store/work_file.h"

namespace quillion {

namespace {

// The entries that lie wholly in the first got bytes into times: a torn
// entry is not a time, nor is one beyond kLongestBestTime, which is left as
// it was. Returns how many of those there were.
std::size_t TakeEntries(const unsigned char* bytes, std::size_t got, BestTimes& times) {
  std::size_t damaged = 0;
  for (std::size_t i = 0; i < got / 4; ++i) {
    const std::uint32_t time = static_cast<std::uint32_t>(bytes[4 * i]) |
                               static_cast<std::uint32_t>(bytes[4 * i + 1]) << 8 |
                               static_cast<std::uint32_t>(bytes[4 * i + 2]) << 16 |
                               static_cast<std::uint32_t>(bytes[4 * i + 3]) << 24;
    if (time > kLongestBestTime) {
      ++damaged;
    } else {
      times[i] = time;
    }
  }
  return damaged;
}

}  // namespace

std::string RecordPath(const std::string& directory) { return PathIn(directory, kRecordFileName); }

RecordStatus LoadBestTimes(BestTimes& times, const std::string& path) {
  RecordStatus status;
  // Non-blocking, so that a FIFO or a device of that name cannot hang the start.
  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (file.Get() < 0) {
    if (errno != ENOENT) status.error = DescribeFileError("Cannot read", path, errno);
    return status;
  }
  struct stat info {};
  if (::fstat(file.Get(), &info) != 0) {
    status.error = DescribeFileError("Cannot read", path, errno);
    return status;
  }
  if (!S_ISREG(info.st_mode)) {
    status.error = DescribeFileError("Cannot read", path, S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    return status;
  }
  unsigned char bytes[kRecordBytes];
  std::size_t got = 0;
  while (got < kRecordBytes) {
    const ssize_t n = ::read(file.Get(), bytes + got, kRecordBytes - got);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      status.error = DescribeFileError("Cannot read", path, errno);
      break;
    }
  }
  status.bytes = got;
  status.damaged = TakeEntries(bytes, got, times);
  status.whole = status.Ok() && got == kRecordBytes && info.st_size == static_cast<off_t>(kRecordBytes) &&
                 status.damaged == 0;
  return status;
}

RecordStatus SaveBestTimes(const BestTimes& times, const std::string& path) {
  RecordStatus status;
  unsigned char bytes[kRecordBytes];
  for (std::size_t i = 0; i < kSizeCount; ++i) {
    for (std::size_t k = 0; k < 4; ++k) bytes[4 * i + k] = static_cast<unsigned char>(times[i] >> (8 * k));
  }

  // A record made read-only says it is not to be replaced.
  struct stat info {};
  const bool exists = ::stat(path.c_str(), &info) == 0;
  if (exists && S_ISREG(info.st_mode) && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    status.error = DescribeFileError("Cannot replace", path, EACCES);
    return status;
  }
  // Written through to the disk before it replaces a record that holds times,
  // and the replacement too: the best times survive a crash right after the
  // save. A record that is empty (as the program makes it at its first start)
  // or missing has nothing a crash could cost, and the two flushes would be
  // a large share of a short run: it is replaced without them.
  const bool durable = exists && info.st_size > 0;
  ReplacementFile file;
  if (!file.Create(path)) {
    status.error = DescribeFileError("Cannot write", path, errno);
    return status;
  }
  if (!file.Write(bytes, kRecordBytes) || !file.Close(durable)) {
    status.error = DescribeFileError("Cannot write", path, errno);
    return status;
  }
  if (!file.Commit(durable)) {
    status.error = DescribeFileError("Cannot replace", path, errno);
    return status;
  }
  status.bytes = kRecordBytes;
  return status;
}

void CreateRecordIfMissing(const std::string& path) {
  const FileDescriptor created(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
}

int RemoveStaleTemporaries(const std::string& directory, const std::vector<std::string_view>& names) {
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return 0;
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    for (std::string_view base : names) {
      const std::string prefix = std::string(base) + ".tmp.";
      if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) continue;
      const std::string digits(name.substr(prefix.size()));
      if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9 || digits[0] == '0') {
        continue;  // not a name this program writes
      }
      const long pid = std::strtol(digits.c_str(), nullptr, 10);
      // This process has only just started, so a file with its own id is
      // an earlier process's that had the same id.
      if (pid == ::getpid() || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)) {
        stale.emplace_back(name);
      }
    }
  }
  ::closedir(dir);
  int removed = 0;
  for (const std::string& name : stale) {
    const std::string path = PathIn(directory, name);
    if (::unlink(path.c_str()) == 0) ++removed;
  }
  return removed;
}

bool UpdateBestTime(BestTimes& times, std::int32_t size, std::uint32_t elapsed) {
  const int index = SizeIndex(size);
  if (index < 0) return false;
  std::uint32_t& stored = times[static_cast<std::size_t>(index)];
  if (stored == 0 || (elapsed != 0 && elapsed < stored)) {
    const bool changed = stored != elapsed;
    stored = elapsed;
    return changed;
  }
  return false;
}

std::string ResultsTableLine(std::uint32_t time, bool shown, std::string_view label) {
  const int labelLength = static_cast<int>(label.size());
  if (!shown) return FormatLine("- Not calculated.   [%.*s]\n", labelLength, label.data());
  const ElapsedParts p = SplitElapsed(time);
  return FormatLine("+ %03uh %02um %02u.%03us  [%.*s]\n", p.hours, p.minutes, p.seconds, p.milliseconds, labelLength,
                    label.data());
}

void BuildResultsTable(ProgressLog& log, const BestTimes& times, int updatedIndex) {
  log.Clear();
  for (std::size_t i = 0; i < kSizeCount; ++i) {
    const bool shown = times[i] != 0 || static_cast<int>(i) == updatedIndex;
    log.Append(ResultsTableLine(times[i], shown, SizeTable[i].label));
  }
}

}  // namespace quillion
