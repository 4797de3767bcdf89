#include "store/work_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <utility>

#include "calc/app_state.h"

namespace quillion {

WorkFile::WorkFile(WorkFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      name_(std::move(other.name_)),
      path_(std::exchange(other.path_, std::string())),
      writtenEnd_(std::exchange(other.writtenEnd_, 0)) {}

WorkFile& WorkFile::operator=(WorkFile&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = std::exchange(other.fd_, -1);
    name_ = std::move(other.name_);
    path_ = std::exchange(other.path_, std::string());
    writtenEnd_ = std::exchange(other.writtenEnd_, 0);
  }
  return *this;
}

bool WorkFile::Create(const std::string& directory, std::string_view name) {
  Release();
  writtenEnd_ = 0;
  name_ = std::string(name);
  std::string path = directory.empty() ? name_ : directory + "/" + name_;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  fd_ = fd;
  path_ = std::move(path);
  return true;
}

void WorkFile::Close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

void WorkFile::Delete() {
  if (!path_.empty()) {
    ::unlink(path_.c_str());
    path_.clear();
  }
}

bool WriteFully(int fd, const void* data, std::size_t size, std::size_t& written) {
  const auto* bytes = static_cast<const char*>(data);
  written = 0;
  while (written < size) {
    const ssize_t put = ::write(fd, bytes + written, size - written);
    if (put > 0) {
      written += static_cast<std::size_t>(put);
    } else if (put == 0) {
      errno = ENOSPC;
      return false;
    } else if (errno != EINTR) {
      return false;
    }
  }
  return true;
}

std::string DescribeFileError(std::string_view what, std::string_view file, int error) {
  std::string text(what);
  text += ' ';
  text += file;
  text += ": ";
  text += std::strerror(error);
  return text;
}

void CreateWorkFile(AppState& st, WorkFile& file, std::string_view name) {
  if (!file.Create(st.workDirectory, name)) {
    FailRun(st, DescribeFileError("Cannot create", name, errno));
  }
}

namespace {

[[noreturn]] void FailMissingBlock(AppState& st, const WorkFile& file, std::int64_t block) {
  FailRun(st, file.Name() + ": block " + std::to_string(block) +
                  " is missing (the file was truncated or removed during the run)");
}

}  // namespace

void ReadBlock(AppState& st, WorkFile& file, std::int32_t block, void* buffer) {
  const std::size_t bytes = static_cast<std::size_t>(st.blockBytes);
  const off_t offset = static_cast<off_t>(block - 1) * static_cast<off_t>(st.blockBytes);
  auto* out = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < bytes) {
    const ssize_t got = ::pread(file.Descriptor(), out + done, bytes - done, offset + static_cast<off_t>(done));
    if (got > 0) {
      done += static_cast<std::size_t>(got);
    } else if (got == 0) {
      FailMissingBlock(st, file, block);
    } else if (errno != EINTR) {
      FailRun(st, DescribeFileError("Cannot read", file.Name(), errno));
    }
  }
  PumpMessages(st);
}

void WriteBlock(AppState& st, WorkFile& file, std::int32_t block, const void* buffer) {
  const std::size_t bytes = static_cast<std::size_t>(st.blockBytes);
  const off_t offset = static_cast<off_t>(block - 1) * static_cast<off_t>(st.blockBytes);
  const auto* in = static_cast<const char*>(buffer);
  // A file cut short under the run has lost blocks it was given; writing on
  // would grow it again with a hole there that reads back as zeros.
  struct stat info {};
  if (file.WrittenEnd() > 0 && ::fstat(file.Descriptor(), &info) == 0 && S_ISREG(info.st_mode) &&
      info.st_size < file.WrittenEnd()) {
    FailMissingBlock(st, file, info.st_size / st.blockBytes + 1);
  }
  std::size_t done = 0;
  while (done < bytes) {
    const ssize_t put = ::pwrite(file.Descriptor(), in + done, bytes - done, offset + static_cast<off_t>(done));
    if (put > 0) {
      done += static_cast<std::size_t>(put);
    } else if (put == 0) {
      FailRun(st, DescribeFileError("Cannot write", file.Name(), ENOSPC));
    } else if (errno != EINTR) {
      FailRun(st, DescribeFileError("Cannot write", file.Name(), errno));
    }
  }
  file.NoteWritten(offset + static_cast<off_t>(bytes));
  PumpMessages(st);
}

void PumpMessages(AppState& st) {
  while (st.platform.DispatchWaitingMessage()) {
    if (st.platform.stopFlag != 0) AbortRun(st);
  }
}

void AbortRun(AppState& st) {
  st.ReleaseRun();
  throw RunAborted{};
}

void FailRun(AppState& st, std::string_view text) {
  // Release first: the message box may wait for the user, and nothing of the
  // run is needed any more.
  st.ReleaseRun();
  st.platform.ShowMessage("ERROR", text);
  throw RunAborted{};
}

void AppState::ReleaseRun() {
  transformBuffer.Release();
  // Nothing kept for reuse outlives the buffer and files it lies in.
  inCoreKept.Forget();
  outOfCoreKept = OutOfCoreKept{};
  for (WorkFile* f : {&fileY, &fileX, &fileW, &fileV, &fileT, &fileB, &fileA}) f->Close();
  for (WorkFile* f : {&fileB, &fileT, &fileV, &fileW, &fileX, &fileY, &fileA}) f->Delete();
  directoryLock.Unlock();
}

RunDirectoryLock::Result RunDirectoryLock::Lock(const std::string& directory) {
  Unlock();
  const int fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Result::Failed;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return error == EWOULDBLOCK ? Result::Busy : Result::Failed;
  }
  fd_ = fd;
  return Result::Locked;
}

void RunDirectoryLock::Unlock() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

}  // namespace quillion
