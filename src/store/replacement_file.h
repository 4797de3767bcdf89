// The one way a file of results is replaced: the new contents go to
// "<target>.tmp.<pid>" beside it, created anew (never through a link, never
// into a file that was there), and are renamed over the target only once
// complete, so that a reader, a stop or a crash finds either the old file or
// the new one, never a part of one. A temporary that is not committed is
// removed.
#pragma once

#include <cstddef>
#include <string>

#include "platform/file_descriptor.h"

namespace quillion {

class ReplacementFile {
 public:
  ReplacementFile() = default;
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  ~ReplacementFile() { Discard(); }

  // Creates the temporary beside target for writing, with the permissions of
  // the target when it is a regular file, else the ordinary ones. One left by
  // an earlier process that had the same id is removed first. False with
  // errno set on failure.
  [[nodiscard]] bool Create(const std::string& target);

  // Writes all of data. False with errno set on failure.
  [[nodiscard]] bool Write(const void* data, std::size_t size);

  // Closes the temporary, after flushing it to the disk when durable. False
  // with errno set when the system reports that the data could not be stored.
  [[nodiscard]] bool Close(bool durable);

  // Renames the closed temporary over the target; when durable, the rename
  // itself is then flushed to the disk (a failure of that loses nothing that
  // was there before and is not reported). False with errno set.
  [[nodiscard]] bool Commit(bool durable);

  // Closes and removes the temporary unless it was committed.
  void Discard();

 private:
  FileDescriptor fd_;
  std::string target_;
  std::string temporary_;  // empty once committed or removed
};

// "<path>.tmp.<pid>": where a replacement of path is written.
std::string TemporaryPath(const std::string& path, long pid);

}  // namespace quillion
