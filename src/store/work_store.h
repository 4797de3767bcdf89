// The work-file store: every number of a run lives in a work file and moves
// between disk and memory one block at a time. Block i (from 1) of a file lies
// at byte offset (i - 1) * blockBytes. After every block transfer the run's
// stop check is asked, so a stop takes effect between any two blocks of any
// operation.
//
// The store owns what every layer above it shares during a run: the block
// geometry, the two block buffers, the run's work files and the lock on the
// directory. A stop or a failure releases
// the run at once, from any depth: the resources that the layers above attach
// (the transform buffer), then the work files and the lock, and the
// RunAborted exit is taken.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/block_buffer.h"
#include "store/run_control.h"
#include "store/run_end.h"
#include "store/work_file.h"

namespace quillion {

// What a layer above the store holds for a run and gives back when the run is
// released (by a stop, a failure, or the start of the next run).
class RunResource {
 public:
  virtual void ReleaseRunResource() = 0;

 protected:
  ~RunResource() = default;
};

class WorkStore {
 public:
  static constexpr std::int32_t kMaxBlockWords = 16384;

  // directory is where the work files are created; the digits and the record
  // go to the same directory.
  explicit WorkStore(std::string directory = ".");
  WorkStore(const WorkStore&) = delete;
  WorkStore& operator=(const WorkStore&) = delete;
  ~WorkStore() { ReleaseRun(); }

  // What the block transfers ask whether the run must end; none (never
  // stop) until set. It must outlive the runs that use it.
  void SetStopCheck(StopCheck* check) { stopCheck_ = check; }
  bool StopNow() { return stopCheck_ != nullptr && stopCheck_->StopNow(); }

  const std::string& Directory() const { return directory_; }
  // Takes effect for the work files created from now on.
  void SetDirectory(std::string directory) { directory_ = std::move(directory); }
  // The path of a file in the directory (PathIn).
  std::string PathOf(std::string_view name) const;

  // Words per block: a power of two up to kMaxBlockWords.
  void SetBlockWords(std::int32_t words);
  std::int32_t BlockWords() const { return blockWords_; }
  std::int32_t HalfBlockWords() const { return blockWords_ / 2; }  // doubles per block
  std::int32_t BlockBytes() const { return blockWords_ * 4; }

  // One block each; the elementwise operations read the first operand into A
  // and the second into B and form the result in A.
  std::int32_t* BlockA() { return blockA_.data(); }
  std::int32_t* BlockB() { return blockB_.data(); }

  // A work file of the run, created empty (or truncated) in the directory; it
  // stays the store's until the run is released. A failure ends the run as a
  // disk error that names the file and the system's reason.
  WorkFile& CreateWorkFile(std::string_view name);

  // Whether the work files created from now on keep a copy in memory that
  // their blocks are read back from (WorkFile::KeepCopy). For the small runs,
  // whose passes are a few short blocks each, the system calls of the
  // transfers and of the check for a file cut short would take as long as
  // the arithmetic; the files receive their blocks at each WriteBackCopies.
  void SetKeepCopies(bool keep) { keepCopies_ = keep; }
  // Writes to each work file what its copy holds that the file does not, in
  // one system call per changed file. A failure ends the run as a failed
  // block transfer does.
  void WriteBackCopies();

  // An exclusive lock on the directory for the duration of a run, so that a
  // second run in the same directory is refused instead of corrupting both.
  [[nodiscard]] RunDirectoryLock::Result LockDirectory() { return lock_.Lock(directory_); }
  void UnlockDirectory() { lock_.Unlock(); }
  bool DirectoryLocked() const { return lock_.IsLocked(); }

  void Attach(RunResource& resource);
  void Detach(RunResource& resource);

  // Releases the attached resources, closes the work files from the last
  // created to the first and deletes them in the order of creation, the
  // first one last; then gives up the directory lock. Whatever was already
  // released is skipped.
  void ReleaseRun();

 private:
  StopCheck* stopCheck_ = nullptr;
  std::string directory_;
  std::int32_t blockWords_ = 0;
  BlockBuffer<std::int32_t> blockA_, blockB_;
  std::deque<WorkFile> files_;  // stable addresses; emptied when a new run creates its first file
  bool filesReleased_ = false;
  bool keepCopies_ = false;
  std::vector<RunResource*> resources_;
  RunDirectoryLock lock_;
};

// Block transfers of blockBytes bytes, one system call each, then the stop
// check. A failed or short transfer ends the run as a failure, and so does a
// write to a file that has become shorter than what the run wrote to it.
// A file that keeps a copy takes its blocks in the copy; they reach the file
// at the next WriteBackCopies.
void ReadBlock(WorkStore& st, WorkFile& file, std::int32_t block, void* buffer);
void WriteBlock(WorkStore& st, WorkFile& file, std::int32_t block, const void* buffer);

// Ends the run (AbortRun) when its stop check says so.
inline void CheckStop(WorkStore& st);

// Releases the run and takes the RunAborted exit of a stop.
[[noreturn]] void AbortRun(WorkStore& st);

// Releases the run and takes the RunAborted exit with the failure.
[[noreturn]] void FailRun(WorkStore& st, RunFailure failure);

inline void CheckStop(WorkStore& st) {
  if (st.StopNow()) [[unlikely]] AbortRun(st);
}

}  // namespace quillion
