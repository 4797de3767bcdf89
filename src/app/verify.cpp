/*
 * Hashes a digit file with SHA-256 in fixed chunks and compares the hex digest with the one stored
 * for its size. A file that cannot be read yields an empty digest, which VerifyDigitFile reports
 * as Unreadable rather than as a mismatch.
 */
#include "app/verify.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "app/sha256.h"
#include "store/work_file.h"

namespace quillion {
namespace {

constexpr const char* kKnownDigests[] = {
#include "app/known_digests.inc"
};

}  // namespace

std::string KnownDigest(std::int32_t size) {
  // Sizes outside 14 to 25 would index past the table, so they get an empty digest; such a size
  // can then only come out as Mismatch or Unreadable.
  if (size < 14 || size > 25) return {};
  return kKnownDigests[size - 14];
}

std::string FileDigest(const std::string& path, std::string& error) {
  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  const int fd = file.Get();
  if (fd < 0) {
    error = DescribeFileError("Cannot read", path, errno);
    return {};
  }
  Sha256 hash;
  // A chunk that stays in cache, left uninitialised: zeroing a large one
  // would cost a small run more page faults than the reads themselves.
  constexpr std::size_t kChunkBytes = std::size_t{64} << 10;
  const std::unique_ptr<unsigned char[]> chunk(new unsigned char[kChunkBytes]);
  for (;;) {
    const ssize_t got = ::read(fd, chunk.get(), kChunkBytes);
    if (got == 0) break;
    if (got < 0) {
      // A read cut short by a signal is retried rather than reported, since the stop handler may
      // be installed without SA_RESTART.
      if (errno == EINTR) continue;
      error = DescribeFileError("Cannot read", path, errno);
      return {};
    }
    hash.Update(chunk.get(), static_cast<std::size_t>(got));
  }
  return ToHex(hash.Finish());
}

VerifyResult VerifyDigitFile(const std::string& path, std::int32_t size, std::string& error) {
  const std::string digest = FileDigest(path, error);
  if (digest.empty()) return VerifyResult::Unreadable;
  return digest == KnownDigest(size) ? VerifyResult::Correct : VerifyResult::Mismatch;
}

}  // namespace quillion
