// The work-file store: every number of a run lives in a work file and moves
// between disk and memory one block at a time. Block i (from 1) of a file lies
// at byte offset (i - 1) * blockBytes. After every block transfer the waiting
// window messages are dispatched, so a stop takes effect between any two
// blocks of any operation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillion {

struct AppState;

// The exit that ends a run from any depth; RunCalculation catches it.
struct RunAborted {};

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

  bool IsOpen() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }
  const std::string& Name() const { return name_; }
  const std::string& Path() const { return path_; }
  // The end of the furthest block written through WriteBlock since Create.
  std::int64_t WrittenEnd() const { return writtenEnd_; }
  void NoteWritten(std::int64_t end) {
    if (end > writtenEnd_) writtenEnd_ = end;
  }

  // Creates (or truncates) directory/name for reading and writing, with the
  // ordinary permissions and never through a symbolic link. On failure returns
  // false with errno set; the file is then not open.
  bool Create(const std::string& directory, std::string_view name);

  void Close();   // closes the handle, keeps the file
  void Delete();  // removes the file; harmless when it is already gone
  void Release() {
    Close();
    Delete();
  }

 private:
  int fd_ = -1;
  std::string name_;
  std::string path_;  // empty once deleted
  std::int64_t writtenEnd_ = 0;
};

// Creates a work file of the run; a failure ends the run with an "ERROR"
// message that names the file and the system's reason.
void CreateWorkFile(AppState& st, WorkFile& file, std::string_view name);

// Block transfers of blockBytes bytes, one system call each, then the pump.
// A failed or short transfer ends the run with an "ERROR" message, and so does
// a write to a file that has become shorter than what the run wrote to it.
void ReadBlock(AppState& st, WorkFile& file, std::int32_t block, void* buffer);
void WriteBlock(AppState& st, WorkFile& file, std::int32_t block, const void* buffer);

// Dispatches every waiting message; after each one, a set stopFlag ends the
// run. With nothing waiting it returns at once without looking at the flag.
void PumpMessages(AppState& st);

// Releases the buffer and every work file of the run (in the run's order) and
// takes the RunAborted exit.
[[noreturn]] void AbortRun(AppState& st);

// Shows an "ERROR" message box with text, releases the run as AbortRun does
// and takes the RunAborted exit.
[[noreturn]] void FailRun(AppState& st, std::string_view text);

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
  Result Lock(const std::string& directory);
  void Unlock();
  bool IsLocked() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Writes all size bytes at the file's position, going on after partial writes
// and interruptions. Returns false with errno set (ENOSPC when the system
// stored nothing more) on failure; written says how far it got.
bool WriteFully(int fd, const void* data, std::size_t size, std::size_t& written);

// "<what> <file>: <system reason>" for the messages of failed file operations.
std::string DescribeFileError(std::string_view what, std::string_view file, int error);

}  // namespace quillion
