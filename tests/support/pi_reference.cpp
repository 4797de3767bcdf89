/*
 * Reference material for the tests, computed without the program's own arithmetic: PiDigits gets
 * digits of pi from MPFR and caches them per length, DigitsToWords packs a digit string into
 * base-10^8 words, and ExpectedDigitFile renders the text a digit file should contain. The other
 * two functions take a string shaped like PiDigits' result, with the integer digit first and then
 * the decimals.
 */
#include "support/pi_reference.h"

#include <gmp.h>
#include <mpfr.h>

#include <algorithm>
#include <map>
#include <stdexcept>

namespace quillion::testing {

std::string PiDigits(std::size_t decimals) {
  // Each length is computed once per process; later calls return the cached string.
  static std::map<std::size_t, std::string> cache;
  if (auto found = cache.find(decimals); found != cache.end()) return found->second;

  // floor(pi * 10^decimals) from pi with 64 bits more than the decimals need.
  // The truncation could only be wrong if pi had a run of about twenty 9s or
  // 0s right after the last decimal; it has none at the lengths the tests use.
  const auto precision = static_cast<mpfr_prec_t>(static_cast<double>(decimals) * 3.3219280948873623 + 64);
  mpfr_t pi;
  mpfr_init2(pi, precision);
  mpfr_const_pi(pi, MPFR_RNDN);
  mpz_t scale, digits;
  mpz_init(scale);
  mpz_init(digits);
  mpz_ui_pow_ui(scale, 10, decimals);
  // pi is positive, so rounding the scaled value toward zero yields floor(pi * 10^decimals).
  mpfr_mul_z(pi, pi, scale, MPFR_RNDN);
  mpfr_get_z(digits, pi, MPFR_RNDZ);
  // With a null buffer GMP allocates the text itself, so it must be released through GMP's own
  // free function, with the size including the terminating null.
  char* text = mpz_get_str(nullptr, 10, digits);
  std::string result(text);
  void (*freeFunction)(void*, std::size_t) = nullptr;
  mp_get_memory_functions(nullptr, nullptr, &freeFunction);
  freeFunction(text, result.size() + 1);
  mpz_clear(digits);
  mpz_clear(scale);
  mpfr_clear(pi);
  // For decimals = 5 the text must be "314159": six characters, leading 3.
  if (result.size() != decimals + 1 || result[0] != '3') throw std::runtime_error("bad digits of pi");
  return cache.emplace(decimals, std::move(result)).first->second;
}

std::vector<std::int32_t> DigitsToWords(std::string_view digits, std::int32_t count) {
  if (digits.empty()) throw std::invalid_argument("no digits");
  std::vector<std::int32_t> words(static_cast<std::size_t>(count), 0);
  const std::string_view decimals = digits.substr(1);
  for (std::int32_t k = 0; k < count; ++k) {
    std::int32_t word = 0;
    for (std::size_t j = 0; j < 8; ++j) {
      const std::size_t at = static_cast<std::size_t>(k) * 8 + j;
      // Positions past the end of the decimals read as zero, padding the last word.
      word = word * 10 + (at < decimals.size() ? decimals[at] - '0' : 0);
    }
    words[static_cast<std::size_t>(k)] = word;
  }
  // For "314159265358" and count 2: word 1 = 14159265 + 3 * 10^8 = 314159265, word 2 = 35800000.
  words[0] += (digits[0] - '0') * 100000000;
  return words;
}

std::string ExpectedDigitFile(std::string_view digits) {
  std::string out = "PI=";
  out += digits[0];
  out += ".\r\n\r\n";
  const std::string_view decimals = digits.substr(1);
  auto lineOf = [&](std::size_t first, std::size_t count) {
    std::string line;
    for (std::size_t g = 0; g < count; g += 10) {
      if (g > 0) line += ' ';
      line += decimals.substr(first + g, std::min<std::size_t>(10, count - g));
    }
    return line;
  };
  const std::size_t fullLines = decimals.size() / 50;
  for (std::size_t l = 0; l < fullLines; ++l) {
    out += lineOf(l * 50, 50);
    out += "\r\n";
    // Twenty lines of fifty make 1000 decimals, hence the blank line after every twentieth.
    if ((l + 1) % 20 == 0) out += "\r\n";  // the line ended on a thousandth decimal
  }
  const std::size_t rest = decimals.size() % 50;
  out += lineOf(fullLines * 50, rest);
  // With 120 decimals, rest is 20, so the last line ends "... yyyyyyyyyy " before CR LF.
  if (rest > 0 && rest % 10 == 0) out += ' ';
  out += "\r\n";
  return out;
}

}  // namespace quillion::testing
