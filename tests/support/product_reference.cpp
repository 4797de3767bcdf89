#include "support/product_reference.h"

#include <algorithm>
#include <stdexcept>

#include "support/scratch.h"

namespace quillion::testing {
namespace {

constexpr std::int64_t kBase = 10000;

// The staged coefficients of a range, hi first.
std::vector<std::uint64_t> Stage(const StagedRange& r) {
  std::vector<std::uint64_t> c(2 * static_cast<std::size_t>(r.count));
  for (std::int32_t k = 0; k < r.count; ++k) {
    const std::int32_t w = (*r.words).at(static_cast<std::size_t>(r.from - 1 + k));
    if (w < 0) throw std::invalid_argument("negative word in a product operand");
    c[2 * static_cast<std::size_t>(k)] = static_cast<std::uint64_t>(w / kBase);
    c[2 * static_cast<std::size_t>(k) + 1] = static_cast<std::uint64_t>(w % kBase);
  }
  return c;
}

// The polynomial sum c_p X^p at X = 2^64. Every coefficient of a product of
// two such polynomials stays below 2^64 here (at most 2^23 terms, each below
// 2^36 except those of word 1), so the product's limbs are its coefficients.
void Pack(mpz_t out, const std::vector<std::uint64_t>& c) {
  mpz_import(out, c.size(), -1, sizeof(std::uint64_t), 0, 0, c.data());
}

// value of c[0 ... count - 1] read as base-10^4 digits, most significant first.
void DigitsValue(mpz_t out, const std::int64_t* c, std::size_t count) {
  if (count <= 32) {
    mpz_set_ui(out, 0);
    for (std::size_t j = 0; j < count; ++j) {
      mpz_mul_ui(out, out, kBase);
      mpz_add_ui(out, out, static_cast<unsigned long>(c[j]));
    }
    return;
  }
  const std::size_t half = count / 2;
  mpz_t low, scale;
  mpz_inits(low, scale, nullptr);
  DigitsValue(out, c, half);
  DigitsValue(low, c + half, count - half);
  mpz_ui_pow_ui(scale, kBase, count - half);
  mpz_mul(out, out, scale);
  mpz_add(out, out, low);
  mpz_clears(low, scale, nullptr);
}

}  // namespace

void ProductCoefficients::AddProduct(const StagedRange& a, const StagedRange& b, std::int64_t factor) {
  const std::vector<std::uint64_t> ca = Stage(a), cb = Stage(b);
  mpz_t pa, pb;
  mpz_inits(pa, pb, nullptr);
  Pack(pa, ca);
  Pack(pb, cb);
  mpz_mul(pa, pa, pb);
  std::vector<std::uint64_t> product(ca.size() + cb.size(), 0);
  std::size_t got = 0;
  mpz_export(product.data(), &got, -1, sizeof(std::uint64_t), 0, 0, pa);
  mpz_clears(pa, pb, nullptr);
  for (std::size_t j = 0; j < got; ++j) {
    const std::int64_t position = a.at + b.at + static_cast<std::int64_t>(j);
    if (position < Size()) c_[static_cast<std::size_t>(position)] += factor * static_cast<std::int64_t>(product[j]);
  }
}

Words ReleaseWords(const ProductCoefficients& c, std::int32_t L) {
  const std::int64_t K = 2 * static_cast<std::int64_t>(L) + 2;
  if (c.Size() < K + 3) throw std::invalid_argument("coefficients too short for the release");
  std::vector<std::int64_t> digits(static_cast<std::size_t>(K + 1));
  for (std::int64_t j = 0; j <= K; ++j) {
    if (c[j] < 0) throw std::invalid_argument("negative product coefficient");
    digits[static_cast<std::size_t>(j)] = c[j];
  }
  mpz_t value, carry;
  mpz_inits(value, carry, nullptr);
  DigitsValue(value, digits.data(), digits.size());
  mpz_set_si(carry, c[K + 1]);
  mpz_mul_ui(carry, carry, kBase);
  mpz_add_ui(carry, carry, static_cast<unsigned long>(c[K + 2]));
  mpz_fdiv_q_ui(carry, carry, static_cast<unsigned long>(kBase * kBase));
  mpz_add(value, value, carry);
  Words words = MpzToWords(value, L + 2);
  mpz_clears(value, carry, nullptr);
  return words;
}

ProductCoefficients ProductTerms(const Words& x, const Words& y, std::int32_t n) {
  ProductCoefficients c(2 * static_cast<std::int64_t>(n) + 5);
  const std::int64_t guards = 2 * static_cast<std::int64_t>(n);  // staged position of word n + 1
  c.AddProduct({&x, 1, n, 0}, {&y, 1, n, 0});
  c.AddProduct({&x, 1, 2, 0}, {&y, n + 1, 2, guards});
  c.AddProduct({&x, n + 1, 2, guards}, {&y, 1, 2, 0});
  return c;
}

ProductCoefficients HalfProductTerms(const Words& x, const Words& y, std::int32_t n) {
  const std::int32_t half = n / 2;
  ProductCoefficients c(static_cast<std::int64_t>(n) + 5);
  c.AddProduct({&x, 1, half, 0}, {&y, half + 1, half, 0});
  c.AddProduct({&x, 1, 2, 0}, {&y, n + 1, 2, n});
  c.AddProduct({&x, half + 1, 2, n}, {&y, half + 1, n == 2 ? 1 : 2, 0});
  return c;
}

ProductCoefficients HalfSquareTerms(const Words& x, std::int32_t n) {
  ProductCoefficients c(2 * static_cast<std::int64_t>(n) + 5);
  const StagedRange head{&x, 1, n / 2 + 2, 0};
  c.AddProduct(head, head);
  return c;
}

Words ModelProduct(const Words& x, const Words& y, std::int32_t n) {
  return ReleaseWords(ProductTerms(x, y, n), n);
}

Words ModelHalfSquare(const Words& x, std::int32_t n) { return ReleaseWords(HalfSquareTerms(x, n), n); }

Words ModelHalfProduct(const Words& x, const Words& y, const Words& zBefore, std::int32_t n) {
  const Words result = ReleaseWords(HalfProductTerms(x, y, n), n / 2);
  Words z = zBefore;
  std::copy(result.begin(), result.end(), z.begin() + n / 2);
  return z;
}

std::int64_t ProductShortfall(const Words& a, const Words& b, const Words& result) {
  mpz_t exact, released;
  mpz_inits(exact, released, nullptr);
  WordsToMpz(exact, a);
  WordsToMpz(released, b);
  mpz_mul(exact, exact, released);
  // exact has a.size() + b.size() words below the point, result has
  // result.size(): drop the difference.
  const std::size_t drop = a.size() + b.size() - result.size();
  mpz_t scale;
  mpz_init(scale);
  mpz_ui_pow_ui(scale, 100000000UL, drop);
  mpz_fdiv_q(exact, exact, scale);
  WordsToMpz(released, result);
  mpz_sub(exact, exact, released);
  const std::int64_t shortfall = mpz_get_si(exact);
  const bool fits = mpz_fits_slong_p(exact) != 0;
  mpz_clears(exact, released, scale, nullptr);
  if (!fits) throw std::runtime_error("product shortfall out of range");
  return shortfall;
}

std::int64_t ProductShortfallBound(std::int32_t L) {
  // Guard words against the far words of the other factor: below one unit
  // from each side; the floor of the last two positions: below one unit;
  // everything past them: up to 2L + 6 terms per position below 10^8 each,
  // at 10^-12 of a unit and less.
  return 3 + (2 * static_cast<std::int64_t>(L) + 6) / 9999 + 1;
}

Words Slice(const Words& words, std::int32_t first, std::int32_t last) {
  return Words(words.begin() + (first - 1), words.begin() + last);
}

}  // namespace quillion::testing
