#include "app/verify.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <vector>

#include "store/work_file.h"

namespace quillion {
namespace {

constexpr const char* kKnownDigests[] = {
#include "app/known_digests.inc"
};

}  // namespace

std::string KnownDigest(std::int32_t size) {
  if (size < 14 || size > 25) return {};
  return kKnownDigests[size - 14];
}

std::string FileDigest(const std::string& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = DescribeFileError("Cannot read", path, errno);
    return {};
  }
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr);
  std::vector<unsigned char> chunk(1 << 20);
  for (;;) {
    const ssize_t got = ::read(fd, chunk.data(), chunk.size());
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      error = DescribeFileError("Cannot read", path, errno);
      ::close(fd);
      return {};
    }
    EVP_DigestUpdate(context.get(), chunk.data(), static_cast<std::size_t>(got));
  }
  ::close(fd);
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_DigestFinal_ex(context.get(), digest.data(), &length);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

VerifyResult VerifyDigitFile(const std::string& path, std::int32_t size, std::string& error) {
  const std::string digest = FileDigest(path, error);
  if (digest.empty()) return VerifyResult::Unreadable;
  return digest == KnownDigest(size) ? VerifyResult::Correct : VerifyResult::Mismatch;
}

}  // namespace quillion
