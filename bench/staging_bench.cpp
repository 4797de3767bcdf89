// Time of the passes that surround the transforms in a product of the largest
// length, 4,194,304 words (33,554,432 decimals), in blocks of 16384 words:
// staging the words as coefficients, the pointwise products of spectra of
// 2^24 doubles, the rounding check of 2^24 coefficients and the carry release
// of a full product (2^23 + 5 coefficients into 4,194,306 words). The work
// files go to a scratch directory (QUILLION_BENCH_DIR, else TMPDIR, else
// /tmp) and stay in the page cache, so the figures include the block
// transfers through the system.
//
//   staging-bench [--benchmark_filter=...] [other Google Benchmark options]
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "mul/staging.h"
#include "mul/pointwise.h"
#include "store/work_store.h"

namespace {

using namespace quillion;
using bench::QuietPlatform;

constexpr std::int32_t kNumberWords = 4194304;
constexpr std::int32_t kBlockWords = 16384;
constexpr std::int32_t kTransformLength = 4 * kNumberWords;  // 2^24 doubles

// A store with a holding a random number of full length, and two areas
// of 2^24 + 5 doubles: product coefficients as large as a product of this
// length makes them, each within 0.3 of an integer, and a spectrum.
class Fixture {
 public:
  Fixture() : directory_(bench::MakeScratchDirectory()), st_(directory_, platform_) {
    st_.SetBlockWords(kBlockWords);
    fileA = &st_.CreateWorkFile("ia.dat");
    fileT = &st_.CreateWorkFile("it.dat");
    std::mt19937_64 rng(1);
    std::int32_t* block = st_.BlockA();
    for (std::int32_t b = 1; b <= kNumberWords / kBlockWords + 1; ++b) {
      for (std::int32_t i = 0; i < kBlockWords; ++i) block[i] = static_cast<std::int32_t>(rng() % 100000000);
      WriteBlock(st_, *fileA, b, block);
      WriteBlock(st_, *fileT, b, block);
    }
    noisy.resize(kTransformLength + 5);
    for (double& v : noisy) {
      v = static_cast<double>(rng() % 800000000000000ULL) + (static_cast<double>(rng() % 600) - 300.0) * 1e-3;
    }
    spectrum.resize(kTransformLength + 5);
    for (double& v : spectrum) v = static_cast<double>(rng() % 2000000) - 1000000.0;
    work.resize(kTransformLength + 5);
  }
  ~Fixture() {
    st_.ReleaseRun();
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }

  WorkStore& Store() { return st_; }
  std::vector<double> noisy, spectrum, work;

 private:
  QuietPlatform platform_;
  std::string directory_;
  bench::BenchStore st_;

 public:
  WorkFile* fileA = nullptr;
  WorkFile* fileT = nullptr;
};

Fixture& Data() {
  static Fixture fixture;
  return fixture;
}

void BM_LoadCoefficients(benchmark::State& state) {
  Fixture& f = Data();
  for (auto _ : state) {
    LoadCoefficients(f.Store(), *f.fileA, f.work.data(), 1, kNumberWords);
    benchmark::ClobberMemory();
  }
}

void BM_SpectrumProduct(benchmark::State& state) {
  Fixture& f = Data();
  for (auto _ : state) {
    SpectrumProduct(f.spectrum.data(), f.work.data(), f.work.data(), kTransformLength);
    benchmark::ClobberMemory();
  }
}

void BM_SpectrumSquare(benchmark::State& state) {
  Fixture& f = Data();
  for (auto _ : state) {
    SpectrumSquare(f.spectrum.data(), f.work.data(), kTransformLength);
    benchmark::ClobberMemory();
  }
}

// The copy that gives the rounding its input is timed with it; the copy on
// its own is the next benchmark.
void BM_RoundCoefficients(benchmark::State& state) {
  Fixture& f = Data();
  for (auto _ : state) {
    f.work = f.noisy;
    RoundCoefficients(f.Store(), f.work.data(), kTransformLength);
    benchmark::ClobberMemory();
  }
}

void BM_CopyCoefficients(benchmark::State& state) {
  Fixture& f = Data();
  for (auto _ : state) {
    f.work = f.noisy;
    benchmark::ClobberMemory();
  }
}

void BM_ReleaseCarries(benchmark::State& state) {
  Fixture& f = Data();
  f.work.assign(f.noisy.begin(), f.noisy.end());
  for (double& v : f.work) v = std::floor(v);
  for (auto _ : state) ReleaseCarries(f.Store(), f.work.data(), *f.fileT, kNumberWords);
}

BENCHMARK(BM_LoadCoefficients)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SpectrumProduct)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SpectrumSquare)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RoundCoefficients)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyCoefficients)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReleaseCarries)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
