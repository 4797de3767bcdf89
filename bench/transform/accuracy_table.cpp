// Prints, for each transform length, how far the products of the transform
// pair land from integers and whether they round to the exact product (GMP):
// the hardest case (two sequences of N/2 entries all 9999), random entries in
// [0, 9999], and the round-trip error on inputs in [-1, 1).
//
//   transform-accuracy [first_m [last_m]]     (default 4 ... 24)
#include <cstdio>
#include <cstdlib>

#include "fft/transform_check.h"

int main(int argc, char** argv) {
  using namespace quillion::testing;
  const int first = argc > 1 ? std::atoi(argv[1]) : 4;
  const int last = argc > 2 ? std::atoi(argv[2]) : 24;
  std::printf(" m  largest coefficient  all-9999 distance  exact  random distance  exact  round-trip error\n");
  for (int m = first; m <= last; ++m) {
    const ConvolutionReport worst = ConvolveDigits(m, 0, true);
    const ConvolutionReport random = ConvolveDigits(m, 1000 + m, false);
    const double largest = 9999.0 * 9999.0 * double(std::size_t{1} << (m - 1));
    std::printf("%2d  %19.0f  %17.6f  %5s  %15.6f  %5s  %16.3e\n", m, largest, worst.maxDistance,
                worst.exact ? "yes" : "NO", random.maxDistance, random.exact ? "yes" : "NO",
                RoundTripError(m, 2000 + m));
    std::fflush(stdout);
  }
  return 0;
}
