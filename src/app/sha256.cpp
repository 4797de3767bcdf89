/*
 * Computes SHA-256 incrementally: Update gathers input into 64-byte blocks and hands whole blocks
 * to one of two compression functions, and Finish feeds the padding and bit length through Update
 * before reading the state out. The constructor picks the compression function once per object:
 * the SHA-instruction one only for Path::Fastest on a processor that has those instructions. Both
 * read and write the eight-word state in the same order, so the choice never changes the digest.
 * Finish comes after every Update and ends the object's use.
 */
#include "app/sha256.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "platform/machine.h"

namespace quillion {
namespace {

constexpr std::uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr std::array<std::uint32_t, 8> kInitialState = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

constexpr std::uint32_t RotateRight(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Message words are big-endian in the block, whatever the machine's byte order.
std::uint32_t LoadBigEndian(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// The compression function as the standard writes it, one 64-byte block at
// a time.
void CompressPortable(std::uint32_t* state, const std::uint8_t* blocks, std::size_t count) {
  for (; count > 0; --count, blocks += 64) {
    std::uint32_t w[64];
    for (int t = 0; t < 16; ++t) w[t] = LoadBigEndian(blocks + 4 * t);
    // Expands the 16 block words to the 64 words the rounds consume, each built from four earlier
    // ones.
    for (int t = 16; t < 64; ++t) {
      const std::uint32_t s0 = RotateRight(w[t - 15], 7) ^ RotateRight(w[t - 15], 18) ^ (w[t - 15] >> 3);
      const std::uint32_t s1 = RotateRight(w[t - 2], 17) ^ RotateRight(w[t - 2], 19) ^ (w[t - 2] >> 10);
      w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    // The 64 rounds each add one round constant and one schedule word; all arithmetic wraps modulo
    // 2^32.
    for (int t = 0; t < 64; ++t) {
      const std::uint32_t s1 = RotateRight(e, 6) ^ RotateRight(e, 11) ^ RotateRight(e, 25);
      const std::uint32_t choice = (e & f) ^ (~e & g);
      const std::uint32_t t1 = h + s1 + choice + kRoundConstants[t] + w[t];
      const std::uint32_t s0 = RotateRight(a, 2) ^ RotateRight(a, 13) ^ RotateRight(a, 22);
      const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
      const std::uint32_t t2 = s0 + majority;
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    // The block's result is added to the state it started from, not stored over it.
    state[0] += a, state[1] += b, state[2] += c, state[3] += d;
    state[4] += e, state[5] += f, state[6] += g, state[7] += h;
  }
}

// The same with the SHA extensions. The instructions keep the state as the
// two halves ABEF and CDGH and do two rounds each; the message schedule
// W[t] = sigma1(W[t-2]) + W[t-7] + sigma0(W[t-15]) + W[t-16] goes four words
// at a time: msg1 adds sigma0, the aligned W[t-7] are added, msg2 adds sigma1.
__attribute__((target("sha,sse4.1,ssse3"))) void CompressSha(std::uint32_t* state, const std::uint8_t* blocks,
                                                              std::size_t count) {
  // Shuffle mask that reverses the bytes of each 32-bit lane, giving the same big-endian words as
  // LoadBigEndian.
  const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
  __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
  // The state arrives as a..h in memory order; these shuffles regroup it into the ABEF and CDGH
  // halves the round instructions expect.
  const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
  const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
  for (; count > 0; --count, blocks += 64) {
    // Kept for the final addition of the block's result to its starting state.
    const __m128i abefBefore = abef, cdghBefore = cdgh;
    __m128i w[16];
    for (int g = 0; g < 4; ++g) {
      w[g] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * g)), byteSwap);
    }
    for (int g = 4; g < 16; ++g) {
      // msg1 supplies W[t-16] plus sigma0, the alignr brings in the four W[t-7] words, and msg2
      // finishes with sigma1 of the newest words.
      const __m128i partial = _mm_add_epi32(_mm_sha256msg1_epu32(w[g - 4], w[g - 3]), _mm_alignr_epi8(w[g - 1], w[g - 2], 4));
      w[g] = _mm_sha256msg2_epu32(partial, w[g - 1]);
    }
    for (int g = 0; g < 16; ++g) {
      __m128i message =
          _mm_add_epi32(w[g], _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRoundConstants + 4 * g)));
      // Each rnds2 uses only the low two words of message, so the shuffle moves words 2 and 3 down
      // for the second pair of rounds.
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);
      message = _mm_shuffle_epi32(message, 0x0E);
      abef = _mm_sha256rnds2_epu32(abef, cdgh, message);
    }
    abef = _mm_add_epi32(abef, abefBefore);
    cdgh = _mm_add_epi32(cdgh, cdghBefore);
  }
  // Undoes the regrouping so the state goes back to memory in a..h order, which keeps both
  // compression paths interchangeable.
  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  dcba = _mm_blend_epi16(feba, dchg, 0xF0);
  hgfe = _mm_alignr_epi8(dchg, feba, 8);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), dcba);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), hgfe);
}

}  // namespace

// The processor is asked only once; the function-local static initialisation is thread-safe in
// C++.
bool Sha256::UsesShaInstructions() {
  static const bool uses = ProcessorHas(InstructionSet::Sha);
  return uses;
}

Sha256::Sha256(Path path)
    : compress_(path == Path::Fastest && UsesShaInstructions() ? CompressSha : CompressPortable),
      state_(kInitialState) {}

// Bytes waiting in pending_ are completed to a block first; e.g. 60 pending and 10 given: 4 fill
// the block, which is compressed, no whole block remains, and the last 6 become the new pending
// bytes.
void Sha256::Update(const void* data, std::size_t size) {
  if (size == 0) return;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  totalBytes_ += size;
  if (pendingBytes_ > 0) {
    const std::size_t take = std::min(size, pending_.size() - pendingBytes_);
    std::memcpy(pending_.data() + pendingBytes_, bytes, take);
    pendingBytes_ += take;
    bytes += take;
    size -= take;
    if (pendingBytes_ < pending_.size()) return;
    compress_(state_.data(), pending_.data(), 1);
    pendingBytes_ = 0;
  }
  const std::size_t whole = size / 64;
  // Whole blocks are compressed straight from the caller's buffer, without copying.
  if (whole > 0) compress_(state_.data(), bytes, whole);
  bytes += whole * 64;
  size -= whole * 64;
  if (size > 0) std::memcpy(pending_.data(), bytes, size);
  pendingBytes_ = size;
}

Sha256::Digest Sha256::Finish() {
  // The message, a one bit, zeros up to 56 bytes modulo 64, the bit length.
  const std::uint64_t bits = totalBytes_ * 8;
  std::uint8_t tail[128] = {0x80};
  // tail[0] is the one bit; e.g. 10 pending bytes give padding 46, so 54 tail bytes complete one
  // block, while 60 pending bytes give 60 + 8 tail bytes and two blocks.
  const std::size_t padding = (pendingBytes_ < 56 ? 56 : 120) - pendingBytes_;
  // The bit length, taken before the tail's own Update adds to totalBytes_, is stored big-endian
  // in the last eight bytes.
  for (int i = 0; i < 8; ++i) tail[padding + i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
  Update(tail, padding + 8);
  Digest digest{};
  for (int i = 0; i < 8; ++i) {
    // Each state word is written out big-endian, four bytes each.
    for (int k = 0; k < 4; ++k) digest[4 * i + k] = static_cast<std::uint8_t>(state_[i] >> (24 - 8 * k));
  }
  return digest;
}

// Each byte becomes two characters, high nibble first: 0xa5 gives "a5".
std::string ToHex(const Sha256::Digest& digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (std::uint8_t byte : digest) {
    hex += kHex[byte >> 4];
    hex += kHex[byte & 15];
  }
  return hex;
}

}  // namespace quillion
