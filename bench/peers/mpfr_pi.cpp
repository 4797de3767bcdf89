// A peer for the whole-process comparison: pi to D decimals with MPFR's
// mpfr_const_pi (an AGM), converted to decimal and written to a file, as a
// pi program of this class does. Usage: mpfr-pi DECIMALS [OUTPUT]
#include <mpfr.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: mpfr-pi DECIMALS [OUTPUT]\n");
    return 2;
  }
  const long decimals = std::atol(argv[1]);
  const char* output = argc > 2 ? argv[2] : "mpfr_pi.txt";
  // log2(10) bits per decimal and a few guard bits.
  const mpfr_prec_t bits = static_cast<mpfr_prec_t>(decimals * 3.3219280948873623) + 64;
  mpfr_t pi;
  mpfr_init2(pi, bits);
  mpfr_const_pi(pi, MPFR_RNDZ);
  mpfr_exp_t exponent = 0;
  char* digits = mpfr_get_str(nullptr, &exponent, 10, static_cast<size_t>(decimals) + 1, pi, MPFR_RNDZ);
  std::FILE* out = std::fopen(output, "w");
  if (!out) return 1;
  std::fputs(digits, out);
  std::fclose(out);
  mpfr_free_str(digits);
  mpfr_clear(pi);
  return 0;
}
