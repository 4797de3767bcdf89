// Reference digits of pi from MPFR and the expected bytes of a digit file,
// both built independently of the program's own arithmetic and output code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillion::testing {

// "3" followed by the first `decimals` decimals of pi, truncated (not
// rounded) after the last one.
std::string PiDigits(std::size_t decimals);

// The words 1 ... count of a number whose decimal expansion is `digits`: the
// first character is the integer part (a single digit), the rest are decimals.
// Word 1 is the integer part times 10^8 plus the first eight decimals; every
// later word takes the next eight decimals, with zeros after the end of
// `digits`.
std::vector<std::int32_t> DigitsToWords(std::string_view digits, std::int32_t count);

// The exact bytes of pi_data.txt for `digits` (integer digit first, then the
// decimals): "PI=" and the integer part, ".", CR LF and an empty line; then
// the decimals fifty to a line in groups of ten separated by blanks, every
// line ending in CR LF; an empty line after each line that completes a
// thousandth decimal; and finally the partial last line (a blank at its end
// when its digit count is a multiple of ten, empty when it has no digits).
std::string ExpectedDigitFile(std::string_view digits);

}  // namespace quillion::testing
