#include "store/replacement_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "store/work_file.h"

namespace quillion {
namespace {

constexpr int kCreateFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string TemporaryPath(const std::string& path, long pid) { return path + ".tmp." + std::to_string(pid); }

bool ReplacementFile::Create(const std::string& target) {
  Discard();
  // The name carries the process id, so that two programs saving at once
  // never write into the same temporary file.
  std::string temporary = TemporaryPath(target, ::getpid());
  int fd = ::open(temporary.c_str(), kCreateFlags, 0666);
  if (fd < 0 && errno == EEXIST) {
    // Left by an earlier process that had the same id and was killed.
    ::unlink(temporary.c_str());
    fd = ::open(temporary.c_str(), kCreateFlags, 0666);
  }
  if (fd < 0) return false;
  fd_.Reset(fd);
  // What replaces a file keeps its permissions (a record made private stays
  // private).
  struct stat info {};
  if (::stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::fchmod(fd, info.st_mode & 07777) != 0) {
    const int error = errno;
    fd_.Reset();
    ::unlink(temporary.c_str());
    errno = error;
    return false;
  }
  target_ = target;
  temporary_ = std::move(temporary);
  return true;
}

bool ReplacementFile::Write(const void* data, std::size_t size) {
  std::size_t written = 0;
  return WriteFully(fd_.Get(), data, size, written);
}

bool ReplacementFile::Close(bool durable) {
  if (durable && ::fsync(fd_.Get()) != 0) return false;
  return fd_.Close();
}

bool ReplacementFile::Commit(bool durable) {
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) return false;
  temporary_.clear();
  if (durable) {
    const FileDescriptor directory(::open(DirectoryOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.IsOpen()) ::fsync(directory.Get());
  }
  return true;
}

void ReplacementFile::Discard() {
  fd_.Reset();
  if (!temporary_.empty()) ::unlink(std::exchange(temporary_, std::string()).c_str());
}

}  // namespace quillion
