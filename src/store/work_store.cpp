/*
 * Carries out a run's block transfers and its teardown. ReadBlock and WriteBlock move one block
 * between a caller's buffer and a work file, or that file's in-memory copy, and then ask the stop
 * check. Any failure goes through FailRun, which releases the run before throwing RunAborted.
 * CreateWorkFile appends to a deque that ReleaseRun does not empty; it is emptied only when the
 * next run creates its first file, so WorkFile references stay valid while the exception unwinds.
 */
#include "store/work_store.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>

#include "platform/contract.h"

namespace quillion {

// Both buffers are sized for kMaxBlockWords at once, so SetBlockWords can change the geometry
// without ever reallocating them.
WorkStore::WorkStore(std::string directory)
    : directory_(std::move(directory)),
      blockA_(kMaxBlockWords),
      blockB_(kMaxBlockWords) {}

std::string WorkStore::PathOf(std::string_view name) const { return PathIn(directory_, name); }

void WorkStore::SetBlockWords(std::int32_t words) {
  // For example 1024 passes, while 1536 (not a power of two), 0 or 32768 trip the assertion;
  // BlockBytes is then four bytes per word.
  QUILLION_ASSERT(words > 0 && std::has_single_bit(static_cast<std::uint32_t>(words)) && words <= kMaxBlockWords);
  blockWords_ = words;
}

WorkFile& WorkStore::CreateWorkFile(std::string_view name) {
  // ReleaseRun only closes and deletes the files and sets this flag; the WorkFile objects
  // themselves are dropped here, when the next run creates its first file.
  if (filesReleased_) {
    files_.clear();
    filesReleased_ = false;
  }
  WorkFile& file = files_.emplace_back();
  switch (file.Create(directory_, name)) {
    case WorkFile::Creation::Created:
      break;
    case WorkFile::Creation::Failed:
      FailRun(*this, RunFailure::Disk("Cannot create", name, errno));
    case WorkFile::Creation::NotRegular:
      FailRun(*this, RunFailure::DiskProblem("Cannot create " + std::string(name) + ": not a regular file", name));
  }
  // Only files created while keepCopies_ is set hold a copy; files created earlier keep going
  // straight to disk.
  if (keepCopies_) file.KeepCopy();
  return file;
}

void WorkStore::Attach(RunResource& resource) { resources_.push_back(&resource); }

void WorkStore::Detach(RunResource& resource) { std::erase(resources_, &resource); }

void WorkStore::ReleaseRun() {
  for (RunResource* resource : resources_) resource->ReleaseRunResource();
  for (auto it = files_.rbegin(); it != files_.rend(); ++it) it->Close();
  for (std::size_t i = 1; i < files_.size(); ++i) files_[i].Delete();
  if (!files_.empty()) files_.front().Delete();
  filesReleased_ = true;
  lock_.Unlock();
}

namespace {

[[noreturn]] void FailMissingBlock(WorkStore& st, const WorkFile& file, std::int64_t block) {
  FailRun(st, RunFailure::CutShort(file.Name(), block));
}

}  // namespace

void ReadBlock(WorkStore& st, WorkFile& file, std::int32_t block, void* buffer) {
  QUILLION_ASSERT(block >= 1 && file.IsOpen());
  const std::size_t bytes = static_cast<std::size_t>(st.BlockBytes());
  // Blocks count from 1: with 1024 words a block is 4096 bytes, so block 3 starts at offset 2 *
  // 4096 = 8192.
  const off_t offset = static_cast<off_t>(block - 1) * static_cast<off_t>(bytes);
  auto* out = static_cast<char*>(buffer);
  if (file.KeepsCopy()) {
    // As from the file: a block that lies beyond the end was never written.
    if (!file.ReadCopy(offset, out, bytes)) FailMissingBlock(st, file, block);
    CheckStop(st);
    return;
  }
  std::size_t done = 0;
  // pread may return fewer bytes than asked, so the loop resumes from done; an EINTR leaves done
  // unchanged and retries the same remaining range.
  while (done < bytes) {
    const ssize_t got = ::pread(file.Descriptor(), out + done, bytes - done, offset + static_cast<off_t>(done));
    if (got > 0) {
      done += static_cast<std::size_t>(got);
    } else if (got == 0) {
      // A zero return is end of file before the block is complete: the block was never written, or
      // the file was cut short.
      FailMissingBlock(st, file, block);
    } else if (errno != EINTR) {
      FailRun(st, RunFailure::Disk("Cannot read", file.Name(), errno));
    }
  }
  CheckStop(st);
}

void WriteBlock(WorkStore& st, WorkFile& file, std::int32_t block, const void* buffer) {
  QUILLION_ASSERT(block >= 1 && file.IsOpen());
  const std::size_t bytes = static_cast<std::size_t>(st.BlockBytes());
  const off_t offset = static_cast<off_t>(block - 1) * static_cast<off_t>(bytes);
  if (file.KeepsCopy()) {
    // The block reaches the file at the next WriteBackCopies.
    file.WriteCopy(offset, buffer, bytes);
    file.NoteWritten(offset + static_cast<off_t>(bytes));
    CheckStop(st);
    return;
  }
  // A file cut short under the run has lost blocks it was given; writing on
  // would grow it again with a hole there that reads back as zeros.
  struct stat info {};
  // A WrittenEnd of zero means nothing was written yet, so nothing can have been lost. With
  // 4096-byte blocks, a WrittenEnd of 12288 and a file now 5000 bytes long report block 5000 /
  // 4096 + 1 = 2, the first block no longer whole.
  if (file.WrittenEnd() > 0 && ::fstat(file.Descriptor(), &info) == 0 &&
      S_ISREG(info.st_mode) && info.st_size < file.WrittenEnd()) {
    FailMissingBlock(st, file, info.st_size / st.BlockBytes() + 1);
  }
  if (!WriteFullyAt(file.Descriptor(), buffer, bytes, offset)) {
    FailRun(st, RunFailure::Disk("Cannot write", file.Name(), errno));
  }
  // This is recorded only after the write succeeds, so the next call compares the file's size with
  // the end of what really reached it.
  file.NoteWritten(offset + static_cast<off_t>(bytes));
  CheckStop(st);
}

void WorkStore::WriteBackCopies() {
  for (WorkFile& file : files_) {
    // Files already closed by ReleaseRun are skipped, as are files writing straight to disk.
    if (file.KeepsCopy() && file.IsOpen() && !file.WriteBackCopy()) {
      FailRun(*this, RunFailure::Disk("Cannot write", file.Name(), errno));
    }
  }
}

void AbortRun(WorkStore& st) {
  // The release comes before the throw, so the work files are closed and deleted and the lock is
  // given up before unwinding starts.
  st.ReleaseRun();
  throw RunAborted{};
}

void FailRun(WorkStore& st, RunFailure failure) {
  // Released at once: whoever shows the failure may wait for the user, and
  // nothing of the run is needed any more.
  st.ReleaseRun();
  throw RunAborted{std::move(failure)};
}

}  // namespace quillion
