// Times a forward + inverse transform pair against the real-to-complex +
// complex-to-real pair of FFTW of the same length (FFTW_MEASURE, one thread),
// and checks accuracy on the same data while it measures: the round-trip
// error of both, and the largest difference between the two spectra (FFTW's
// forward transform has the negative exponent, so ours is its conjugate).
//
//   transform-bench [repeats] [m ...]     (default 5; 16 19 20 22 23 24)
// Each time is the best of `repeats` runs.
#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "fft/transform.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Measurement {
  double quillion = 0.0, fftw = 0.0;
  double quillionTrip = 0.0, fftwTrip = 0.0, spectrumDifference = 0.0;
};

Measurement Measure(int m, int repeats) {
  const std::size_t n = std::size_t{1} << m;
  std::mt19937_64 rng(m);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::vector<double> input(n / 2);
  for (double& x : input) x = unit(rng);

  double* ours = fftw_alloc_real(n);
  double* theirs = fftw_alloc_real(n + 2);  // in place: N/2 + 1 complex values
  fftw_complex* spectrum = reinterpret_cast<fftw_complex*>(theirs);
  fftw_plan forward = fftw_plan_dft_r2c_1d(static_cast<int>(n), theirs, spectrum, FFTW_MEASURE);
  fftw_plan inverse = fftw_plan_dft_c2r_1d(static_cast<int>(n), spectrum, theirs, FFTW_MEASURE);

  Measurement result;
  // The spectra of both, compared once.
  std::copy(input.begin(), input.end(), ours);
  std::fill(ours + n / 2, ours + n, 0.0);
  std::copy(input.begin(), input.end(), theirs);
  std::fill(theirs + n / 2, theirs + n + 2, 0.0);
  quillion::ForwardTransform(m, ours);
  fftw_execute(forward);
  double diff = std::max(std::fabs(ours[0] - spectrum[0][0]), std::fabs(ours[1] - spectrum[n / 2][0]));
  for (std::size_t k = 1; k < n / 2; ++k) {
    diff = std::max(diff, std::fabs(ours[2 * k] - spectrum[k][0]));
    diff = std::max(diff, std::fabs(ours[2 * k + 1] + spectrum[k][1]));
  }
  result.spectrumDifference = diff;

  result.quillion = result.fftw = 1e300;
  for (int r = 0; r < repeats; ++r) {
    std::copy(input.begin(), input.end(), ours);
    auto start = std::chrono::steady_clock::now();
    quillion::ForwardTransform(m, ours);
    quillion::InverseTransform(m, ours);
    result.quillion = std::min(result.quillion, Seconds(start));

    std::copy(input.begin(), input.end(), theirs);
    std::fill(theirs + n / 2, theirs + n, 0.0);
    start = std::chrono::steady_clock::now();
    fftw_execute(forward);
    fftw_execute(inverse);
    result.fftw = std::min(result.fftw, Seconds(start));
  }
  const double scale = 1.0 / static_cast<double>(n);  // FFTW does not scale
  for (std::size_t i = 0; i < n; ++i) {
    const double x = i < n / 2 ? input[i] : 0.0;
    result.quillionTrip = std::max(result.quillionTrip, std::fabs(ours[i] - x));
    result.fftwTrip = std::max(result.fftwTrip, std::fabs(theirs[i] * scale - x));
  }
  fftw_destroy_plan(forward);
  fftw_destroy_plan(inverse);
  fftw_free(ours);
  fftw_free(theirs);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  int repeats = argc > 1 ? std::atoi(argv[1]) : 5;
  if (repeats < 1) repeats = 1;
  std::vector<int> lengths;
  for (int i = 2; i < argc; ++i) lengths.push_back(std::atoi(argv[i]));
  if (lengths.empty()) lengths = {16, 19, 20, 22, 23, 24};
  for (int m : lengths) {
    if (m < 1 || m > 24) {
      std::fprintf(stderr, "m must lie in 1 ... 24\n");
      return 2;
    }
    // Short lengths are timed over more runs to get past timer noise.
    const int runs = m < 20 ? repeats * 8 : repeats;
    const Measurement t = Measure(m, runs);
    std::printf("m=%d quillion=%.6f s fftw=%.6f s ratio=%.3f roundtrip=%.2e fftw_roundtrip=%.2e spectrum_diff=%.2e\n",
                m, t.quillion, t.fftw, t.quillion / t.fftw, t.quillionTrip, t.fftwTrip, t.spectrumDifference);
    std::fflush(stdout);
  }
  return 0;
}
