// The memory bandwidth of this machine for one thread, as the limit that the
// sweeps of a run (staging, rounding, carry release, pointwise products,
// elementwise operations) are measured against: copy, scale, add and triad
// over arrays of doubles as long as the 32M run's transform buffer (2^24
// doubles, 128 MiB) and as one of its numbers (16 MiB), best of the repeats.
// Bytes count what the loop reads and writes (copy: 16 bytes per element).
// Every result is checked, so that no loop can be left out.
//
//   bandwidth-bench [repeats]      (default 5)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Kernel {
  const char* name;
  int arraysTouched;  // read and written, 8 bytes each per element
  void (*run)(double* a, const double* b, const double* c, std::size_t n);
  double (*expected)(double b, double c);  // what a[i] must hold afterwards
};

constexpr double kScale = 3.0;

const Kernel kKernels[] = {
    {"copy", 2, [](double* a, const double* b, const double*, std::size_t n) { std::copy(b, b + n, a); },
     [](double b, double) { return b; }},
    {"scale", 2,
     [](double* a, const double* b, const double*, std::size_t n) {
       for (std::size_t i = 0; i < n; ++i) a[i] = kScale * b[i];
     },
     [](double b, double) { return kScale * b; }},
    {"add", 3,
     [](double* a, const double* b, const double* c, std::size_t n) {
       for (std::size_t i = 0; i < n; ++i) a[i] = b[i] + c[i];
     },
     [](double b, double c) { return b + c; }},
    {"triad", 3,
     [](double* a, const double* b, const double* c, std::size_t n) {
       for (std::size_t i = 0; i < n; ++i) a[i] = b[i] + kScale * c[i];
     },
     [](double b, double c) { return b + kScale * c; }},
};

}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::printf("one thread, best of %d; GB/s = 1e9 bytes read and written per second\n", repeats);
  int failures = 0;
  for (const std::size_t n : {std::size_t{1} << 24, std::size_t{1} << 21}) {
    std::vector<double> a(n, 0.0), b(n), c(n);
    for (std::size_t i = 0; i < n; ++i) {
      b[i] = static_cast<double>(i % 1000);
      c[i] = static_cast<double>(i % 7);
    }
    for (const Kernel& k : kKernels) {
      double best = 1e300;
      for (int r = 0; r < repeats; ++r) {
        const auto start = std::chrono::steady_clock::now();
        k.run(a.data(), b.data(), c.data(), n);
        best = std::min(best, Seconds(start));
      }
      std::size_t wrong = 0;
      for (std::size_t i = 0; i < n; ++i) wrong += a[i] != k.expected(b[i], c[i]);
      failures += wrong != 0;
      const double bytes = 8.0 * static_cast<double>(n) * k.arraysTouched;
      std::printf("  %-5s %4zu MiB arrays: %7.2f GB/s  (%.4f s)%s\n", k.name, n * 8 >> 20, bytes / best / 1e9, best,
                  wrong ? "  WRONG RESULTS" : "");
    }
  }
  return failures == 0 ? 0 : 1;
}
