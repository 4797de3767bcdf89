// Bit reversal of an index: the reordering of spectrum pairs and the twiddle
// angles of the passes both need the low bits of an index read backwards.
#pragma once

#include <cstdint>

namespace quillion {

// The low `bits` bits of x in reverse order (0 <= bits <= 32; x below 2^bits):
// bit i of x becomes bit bits-1-i of the result. Swaps neighbouring bits,
// pairs and nibbles, then the bytes, and drops the 32 - bits low bits that
// the reversal of a 32-bit word leaves below the wanted ones.
constexpr std::uint32_t ReverseBits(std::uint32_t x, int bits) {
  x = ((x >> 1) & 0x55555555u) | ((x & 0x55555555u) << 1);
  x = ((x >> 2) & 0x33333333u) | ((x & 0x33333333u) << 2);
  x = ((x >> 4) & 0x0F0F0F0Fu) | ((x & 0x0F0F0F0Fu) << 4);
  x = __builtin_bswap32(x);
  return bits > 0 ? x >> (32 - bits) : 0;
}

}  // namespace quillion
