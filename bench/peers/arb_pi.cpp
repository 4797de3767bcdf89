// A peer for the whole-process comparison: pi to D decimals with Arb's
// arb_const_pi, converted to decimal with arb_get_str and written to a file,
// as a pi program of this class does. Usage: arb-pi DECIMALS [OUTPUT]
//
// The file holds "3" and the D decimals, without the point, as mpfr-pi writes
// them, so that the two can be compared byte for byte. arb_get_str rounds its
// last digit, so a few more digits are asked for and the string is cut after
// the D-th decimal.
#include <arb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Digits asked for beyond the D decimals, so that the rounding of the last one
// printed does not reach the D-th.
constexpr long kGuardDigits = 16;

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: arb-pi DECIMALS [OUTPUT]\n");
    return 2;
  }
  const long decimals = std::atol(argv[1]);
  if (decimals < 1) {
    std::fprintf(stderr, "arb-pi: DECIMALS must be a positive number\n");
    return 2;
  }
  const char* output = argc > 2 ? argv[2] : "arb_pi.txt";
  const long digits = decimals + 1 + kGuardDigits;
  // log2(10) bits per digit and a few guard bits.
  const slong bits = static_cast<slong>(static_cast<double>(digits) * 3.3219280948873623) + 64;
  arb_t pi;
  arb_init(pi);
  arb_const_pi(pi, bits);
  char* text = arb_get_str(pi, digits, ARB_STR_NO_RADIUS);
  // "3." and at least the D decimals, else the ball was too wide to print them.
  const std::size_t length = std::strlen(text);
  if (length < static_cast<std::size_t>(decimals) + 2 || std::strncmp(text, "3.", 2) != 0) {
    std::fprintf(stderr, "arb-pi: arb_get_str gave %zu characters, not \"3.\" and %ld decimals\n", length, decimals);
    return 1;
  }
  std::FILE* out = std::fopen(output, "w");
  if (!out) return 1;
  const bool written = std::fputc('3', out) != EOF &&
                       std::fwrite(text + 2, 1, static_cast<std::size_t>(decimals), out) ==
                           static_cast<std::size_t>(decimals);
  const bool closed = std::fclose(out) == 0;
  flint_free(text);
  arb_clear(pi);
  return written && closed ? 0 : 1;
}
