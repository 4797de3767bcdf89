// Prints the expected pi_data.txt of a size (14 ... 25, or a label such as
// 16K or 32M), built from MPFR's digits of pi and a formatter of its own,
// independent of the program's arithmetic and output. Used to check runs and
// to compute the digests the program verifies its output against.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/size_table.h"
#include "support/pi_reference.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pi-expected SIZE   (14 ... 25, or 16K ... 32M)\n");
    return 2;
  }
  int size = std::atoi(argv[1]);
  if (const auto bySize = quillion::FindSizeByLabel(argv[1])) size = *bySize;
  if (size < 14 || size > 25) {
    std::fprintf(stderr, "pi-expected: unknown size '%s'\n", argv[1]);
    return 2;
  }
  const std::string file = quillion::testing::ExpectedDigitFile(quillion::testing::PiDigits(std::size_t{1} << size));
  return std::fwrite(file.data(), 1, file.size(), stdout) == file.size() ? 0 : 1;
}
