// Helpers of the tests of numbers: random garbage to fill files with, and a
// fast exact conversion of words to a GMP integer.
#pragma once

#include <gmp.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace quillion::testing {

using Words = std::vector<std::int32_t>;

constexpr std::int32_t kRadix = 100000000;

// Any 32-bit values: what lies beyond a number must never reach its words.
inline Words GarbageWords(std::size_t count, std::uint64_t seed) {
  std::mt19937 rng(static_cast<std::uint32_t>(seed));
  Words w(count);
  for (auto& x : w) x = static_cast<std::int32_t>(rng());
  return w;
}

// The words w_1 ... w_k as the integer sum w_i R^(k - i), for any int32
// words. Through a decimal string, so that GMP's subquadratic conversion does
// the work at lengths of tens of thousands of words; a word outside
// 0 ... R - 1 (past a non-negative word 1) is split as q R + r and its q added
// on its own.
inline void WordsToMpzFast(mpz_ptr out, const Words& words) {
  std::string digits;
  digits.reserve(words.size() * 8 + 16);
  std::vector<std::pair<std::size_t, std::int64_t>> overflows;
  char text[24];
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::int64_t w = words[i];
    if (i == 0 && w >= 0) {
      std::snprintf(text, sizeof text, "%lld", static_cast<long long>(w));
    } else {
      std::int64_t q = w / kRadix;
      if (w - q * kRadix < 0) --q;
      if (q != 0) overflows.push_back({i, q});
      std::snprintf(text, sizeof text, "%08lld", static_cast<long long>(w - q * kRadix));
    }
    digits += text;
  }
  mpz_set_str(out, digits.c_str(), 10);
  mpz_t term;
  mpz_init(term);
  for (const auto& [i, q] : overflows) {
    mpz_ui_pow_ui(term, kRadix, static_cast<unsigned long>(words.size() - i));
    mpz_mul_si(term, term, static_cast<long>(q));
    mpz_add(out, out, term);
  }
  mpz_clear(term);
}

}  // namespace quillion::testing
