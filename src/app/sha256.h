// SHA-256 (FIPS 180-4) of a byte stream, for the check of the digit file
// against the known digests. Two ways of running the compression function
// give the same digest: the portable one, and the processor's SHA
// instructions where it has them (chosen once, at the first use).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace quillion {

class Sha256 {
 public:
  enum class Path { Fastest, Portable };
  using Digest = std::array<std::uint8_t, 32>;

  explicit Sha256(Path path = Path::Fastest);

  void Update(const void* data, std::size_t size);
  // The digest of everything given to Update; the object is spent.
  Digest Finish();

  // Whether Path::Fastest uses the processor's SHA instructions.
  static bool UsesShaInstructions();

 private:
  using Compress = void (*)(std::uint32_t* state, const std::uint8_t* blocks, std::size_t count);

  Compress compress_;
  std::array<std::uint32_t, 8> state_;
  std::array<std::uint8_t, 64> pending_{};
  std::size_t pendingBytes_ = 0;
  std::uint64_t totalBytes_ = 0;
};

// Lower-case hexadecimal, two digits a byte.
std::string ToHex(const Sha256::Digest& digest);

}  // namespace quillion
