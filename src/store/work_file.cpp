/*
 * Manages work files on POSIX descriptors. Create makes the file anew under O_EXCL, and bytes
 * reach the file through WriteAll, either at the file's position (WriteFully) or at an offset
 * (WriteFullyAt). For a file that keeps a copy, WriteCopy grows an in-memory image and widens a
 * single pending range, which WriteBackCopy then sends to the file in one positioned write.
 * Release closes and then unlinks, and both the destructor and move assignment rely on it.
 * RunDirectoryLock takes a non-blocking flock on the directory, so a second lock attempt gets Busy
 * while the first descriptor stays open.
 */
#include "store/work_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <utility>


namespace quillion {

WorkFile::WorkFile(WorkFile&& other) noexcept
    : fd_(std::move(other.fd_)),
      name_(std::move(other.name_)),
      path_(std::exchange(other.path_, std::string())),
      writtenEnd_(std::exchange(other.writtenEnd_, 0)),
      keepsCopy_(std::exchange(other.keepsCopy_, false)),
      copy_(std::move(other.copy_)),
      changedFrom_(std::exchange(other.changedFrom_, 0)),
      changedTo_(std::exchange(other.changedTo_, 0)) {}

WorkFile& WorkFile::operator=(WorkFile&& other) noexcept {
  if (this != &other) {
    // Releasing first deletes the file this object held, just as its destruction would.
    Release();
    fd_ = std::move(other.fd_);
    name_ = std::move(other.name_);
    path_ = std::exchange(other.path_, std::string());
    writtenEnd_ = std::exchange(other.writtenEnd_, 0);
    keepsCopy_ = std::exchange(other.keepsCopy_, false);
    copy_ = std::move(other.copy_);
    changedFrom_ = std::exchange(other.changedFrom_, 0);
    changedTo_ = std::exchange(other.changedTo_, 0);
  }
  return *this;
}

WorkFile::Creation WorkFile::Create(const std::string& directory, std::string_view name) {
  Release();
  // A reused object starts with an empty copy and no pending range, so bytes from the old file
  // never reach the new one.
  writtenEnd_ = 0;
  copy_.clear();
  changedFrom_ = changedTo_ = 0;
  name_ = std::string(name);
  std::string path = PathIn(directory, name_);
  struct stat info {};
  // lstat rather than stat, so that a symbolic link is seen as itself and not followed.
  if (::lstat(path.c_str(), &info) == 0) {
    if (S_ISLNK(info.st_mode) || S_ISDIR(info.st_mode)) {
      errno = S_ISLNK(info.st_mode) ? ELOOP : EISDIR;
      return Creation::Failed;
    }
    if (!S_ISREG(info.st_mode)) return Creation::NotRegular;
    // ENOENT means the file vanished in the meantime, which is the result wanted anyway.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return Creation::Failed;
  } else if (errno != ENOENT) {
    return Creation::Failed;
  }
  // O_EXCL: should anything take the name meanwhile, the creation fails
  // rather than write into a file this run did not make.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return Creation::Failed;
  fd_.Reset(fd);
  path_ = std::move(path);
  return Creation::Created;
}

void WorkFile::Close() { fd_.Reset(); }

void WorkFile::Delete() {
  if (!path_.empty()) {
    ::unlink(path_.c_str());
    path_.clear();
  }
}

bool WorkFile::ReadCopy(std::int64_t offset, void* out, std::size_t size) const {
  // For example, a copy of 4096 bytes refuses offset 4000 with size 200, because 4200 goes past
  // its end.
  if (static_cast<std::size_t>(offset) + size > copy_.size()) return false;
  std::memcpy(out, copy_.data() + offset, size);
  return true;
}

void WorkFile::WriteCopy(std::int64_t offset, const void* data, std::size_t size) {
  const std::size_t begin = static_cast<std::size_t>(offset);
  const std::size_t end = begin + size;
  // resize value-initializes the new chars, so a gap below the end reads as zeros.
  if (copy_.size() < end) copy_.resize(end);
  std::memcpy(copy_.data() + begin, data, size);
  // Equal bounds mean nothing is pending. Writes at [100,200) and then [0,50) give [0,200), so the
  // untouched bytes in between are written back as well.
  if (changedFrom_ == changedTo_) {
    changedFrom_ = begin;
    changedTo_ = end;
  } else {
    changedFrom_ = std::min(changedFrom_, begin);
    changedTo_ = std::max(changedTo_, end);
  }
}

bool WorkFile::WriteBackCopy() {
  if (changedFrom_ < changedTo_ &&
      !WriteFullyAt(fd_.Get(), copy_.data() + changedFrom_, changedTo_ - changedFrom_,
                    static_cast<std::int64_t>(changedFrom_))) {
    return false;
  }
  // The range is reset only on success, so after a failed write-back it stays pending for the next
  // attempt.
  changedFrom_ = changedTo_ = 0;
  return true;
}

std::string PathIn(std::string_view directory, std::string_view name) {
  std::string path(directory);
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return path;
}

namespace {

// Writes all size bytes at offset, or at the file's position when offset is
// negative, going on after partial writes and interruptions; done says how
// far it got.
bool WriteAll(int fd, const void* data, std::size_t size, std::int64_t offset, std::size_t& done) {
  const auto* bytes = static_cast<const char*>(data);
  done = 0;
  while (done < size) {
    const ssize_t put = offset < 0 ? ::write(fd, bytes + done, size - done)
                                   : ::pwrite(fd, bytes + done, size - done,
                                              static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (put > 0) {
      done += static_cast<std::size_t>(put);
    } else if (put == 0) {
      // A write that stores zero bytes would make the loop spin forever, so it is reported as a
      // full disk.
      errno = ENOSPC;
      return false;
    } else if (errno != EINTR) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool WriteFully(int fd, const void* data, std::size_t size, std::size_t& written) {
  return WriteAll(fd, data, size, -1, written);
}

bool WriteFullyAt(int fd, const void* data, std::size_t size, std::int64_t offset) {
  std::size_t done = 0;
  return WriteAll(fd, data, size, offset, done);
}

std::string DescribeFileError(std::string_view what, std::string_view file, int error) {
  std::string text(what);
  text += ' ';
  text += file;
  text += ": ";
  text += std::strerror(error);
  return text;
}

RunDirectoryLock::Result RunDirectoryLock::Lock(const std::string& directory) {
  Unlock();
  const int fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Result::Failed;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    // EWOULDBLOCK means another open descriptor holds the lock. errno is saved across close
    // because close may overwrite it.
    return error == EWOULDBLOCK ? Result::Busy : Result::Failed;
  }
  fd_.Reset(fd);
  return Result::Locked;
}

void RunDirectoryLock::Unlock() { fd_.Reset(); }

}  // namespace quillion
