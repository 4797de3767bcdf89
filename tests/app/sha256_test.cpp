// SHA-256 on both paths (the processor's SHA instructions where it has them,
// and the portable one) against the published test vectors, and against
// OpenSSL's SHA-256 on random messages of every length around the block and
// padding boundaries, fed in random pieces.
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <random>
#include <string>
#include <vector>

#include "app/sha256.h"

namespace quillion {
namespace {

using Path = Sha256::Path;

// Feeds the whole message in one Update call on the chosen path and returns the digest as hex.
std::string HexOf(const std::string& message, Path path) {
  Sha256 hash(path);
  hash.Update(message.data(), message.size());
  return ToHex(hash.Finish());
}

// The reference digest comes from OpenSSL's one-shot function, independent of the class under
// test.
std::string OpenSslHex(const std::vector<std::uint8_t>& message) {
  Sha256::Digest digest{};
  ::SHA256(message.data(), message.size(), digest.data());
  return ToHex(digest);
}

// Each TEST_P below runs once for every path listed in the instantiation.
class Sha256Paths : public ::testing::TestWithParam<Path> {};

// The 56-byte message leaves no room for the 9 bytes of padding and length in its 64-byte block,
// so padding spills into a second block; the million-byte message runs through many full blocks.
TEST_P(Sha256Paths, PublishedVectors) {
  const struct {
    std::string message;
    const char* digest;
  } vectors[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& v : vectors) EXPECT_EQ(HexOf(v.message, GetParam()), v.digest) << v.message.size() << " bytes";
}

TEST_P(Sha256Paths, AgreesWithOpenSslOnRandomMessagesInRandomPieces) {
  // A fixed seed keeps the lengths, bytes and piece sizes the same on every run, so a failure
  // repeats.
  std::mt19937_64 rng(20261213);
  std::vector<std::size_t> lengths;
  // Lengths 0 to 200 cross the 55/56 and 64-byte boundaries of the first three blocks.
  for (std::size_t n = 0; n <= 200; ++n) lengths.push_back(n);  // every padding case
  for (int i = 0; i < 20; ++i) lengths.push_back(rng() % 100000);
  for (std::size_t length : lengths) {
    std::vector<std::uint8_t> message(length);
    for (auto& byte : message) byte = static_cast<std::uint8_t>(rng());
    Sha256 hash(GetParam());
    for (std::size_t at = 0; at < length;) {
      // A piece can be 0, which exercises empty updates, or up to 149 bytes, which spans more than
      // two blocks; the min keeps the last piece inside the message.
      const std::size_t piece = std::min<std::size_t>(length - at, rng() % 150);
      hash.Update(message.data() + at, piece);
      at += piece;
    }
    // ASSERT stops at the first length that differs, so one fault does not flood the output.
    ASSERT_EQ(ToHex(hash.Finish()), OpenSslHex(message)) << length << " bytes";
  }
}

INSTANTIATE_TEST_SUITE_P(BothPaths, Sha256Paths, ::testing::Values(Path::Fastest, Path::Portable),
                         [](const ::testing::TestParamInfo<Path>& info) {
                           // The name given to the Fastest case shows whether the processor's SHA
                           // instructions actually ran.
                           return info.param == Path::Portable ? std::string("Portable")
                                  : Sha256::UsesShaInstructions() ? std::string("ShaInstructions")
                                                                  : std::string("FastestIsPortable");
                         });

}  // namespace
}  // namespace quillion
