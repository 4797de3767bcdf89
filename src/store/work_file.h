// Work files and the lock on a run's directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_descriptor.h"

namespace quillion {

// One open work file. It belongs to one run: releasing it closes the handle
// and deletes the file, and so does destruction.
class WorkFile {
 public:
  WorkFile() = default;
  WorkFile(const WorkFile&) = delete;
  WorkFile& operator=(const WorkFile&) = delete;
  WorkFile(WorkFile&& other) noexcept;
  WorkFile& operator=(WorkFile&& other) noexcept;
  ~WorkFile() { Release(); }

  bool IsOpen() const { return fd_.IsOpen(); }
  int Descriptor() const { return fd_.Get(); }
  const std::string& Name() const { return name_; }
  const std::string& Path() const { return path_; }
  // The end of the furthest block written through WriteBlock since Create.
  std::int64_t WrittenEnd() const { return writtenEnd_; }
  void NoteWritten(std::int64_t end) {
    if (end > writtenEnd_) writtenEnd_ = end;
  }

  // A copy in memory of every byte written through WriteBlock since Create,
  // kept for the small runs: their blocks are read back from the copy and
  // reach the file together, in one write of the range changed since the
  // last one (WriteBackCopy), instead of one system call per block. The
  // bytes never written below the end read as zeros, as a hole in the file
  // does.
  void KeepCopy() { keepsCopy_ = true; }
  bool KeepsCopy() const { return keepsCopy_; }
  // The bytes [offset, offset + size) from the copy; false, reading nothing,
  // when they reach beyond what was written.
  bool ReadCopy(std::int64_t offset, void* out, std::size_t size) const;
  void WriteCopy(std::int64_t offset, const void* data, std::size_t size);
  // Writes the bytes of the copy changed since the last write-back to the
  // file. False, with errno set, when the file does not take them all.
  [[nodiscard]] bool WriteBackCopy();

  // Creates directory/name anew for reading and writing, with the ordinary
  // permissions. A regular file of that name (left by a killed run) is
  // removed first, never truncated: another name may link to it. What is not
  // a regular file is left alone: a symbolic link (ELOOP), a directory
  // (EISDIR), and anything else (a FIFO, a device), which is NotRegular. On
  // failure the file is not open, and errno is set for Failed.
  enum class Creation { Created, Failed, NotRegular };
  [[nodiscard]] Creation Create(const std::string& directory, std::string_view name);

  void Close();   // closes the handle, keeps the file
  void Delete();  // removes the file; harmless when it is already gone
  void Release() {
    Close();
    Delete();
  }

 private:
  FileDescriptor fd_;
  std::string name_;
  std::string path_;  // empty once deleted
  std::int64_t writtenEnd_ = 0;
  bool keepsCopy_ = false;
  std::vector<char> copy_;
  // The bytes [changedFrom_, changedTo_) of the copy are not in the file yet.
  std::size_t changedFrom_ = 0;
  std::size_t changedTo_ = 0;
};

// An exclusive lock on a directory for the duration of a run, so that a second
// run in the same directory is refused instead of corrupting both.
class RunDirectoryLock {
 public:
  RunDirectoryLock() = default;
  RunDirectoryLock(const RunDirectoryLock&) = delete;
  RunDirectoryLock& operator=(const RunDirectoryLock&) = delete;
  ~RunDirectoryLock() { Unlock(); }

  enum class Result { Locked, Busy, Failed };
  // Failed leaves errno set (a missing or unreadable directory).
  [[nodiscard]] Result Lock(const std::string& directory);
  void Unlock();
  bool IsLocked() const { return fd_.IsOpen(); }

 private:
  FileDescriptor fd_;
};

// Writes all size bytes at the file's position, going on after partial writes
// and interruptions. Returns false with errno set (ENOSPC when the system
// stored nothing more) on failure; written says how far it got.
[[nodiscard]] bool WriteFully(int fd, const void* data, std::size_t size, std::size_t& written);
// The same at offset, leaving the file's position as it is.
[[nodiscard]] bool WriteFullyAt(int fd, const void* data, std::size_t size, std::int64_t offset);

// directory/name; name alone when directory is empty, and no second slash
// when directory ends with one.
std::string PathIn(std::string_view directory, std::string_view name);

// "<what> <file>: <system reason>" for the messages of failed file operations.
std::string DescribeFileError(std::string_view what, std::string_view file, int error);

}  // namespace quillion
