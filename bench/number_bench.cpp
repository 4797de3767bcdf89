// Time of one pass of the elementwise operations over a number of the
// largest length, 4,194,304 words (33,554,432 decimals) in blocks of 16384
// words, in work files of a scratch directory (QUILLION_BENCH_DIR, else
// TMPDIR, else /tmp). Next to them: CopyNumber, a pass with the same block
// transfers and no arithmetic, and a plain memcpy of the 16 MiB of one number,
// the floor that any pass over it has.
//
//   number-bench [--benchmark_filter=...] [other Google Benchmark options]
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "mp/number.h"
#include "store/work_store.h"

namespace {

using namespace quillion;
using bench::QuietPlatform;

constexpr std::int32_t kNumberWords = 4194304;
constexpr std::int32_t kBlockWords = 16384;
constexpr std::size_t kNumberBytes = std::size_t{kNumberWords} * 4;  // 16 MiB

// A store with a, b and t holding random numbers of full length.
class NumberFiles {
 public:
  NumberFiles()
      : directory_(bench::MakeScratchDirectory()),
        st_(directory_, platform_),
        fileA(Create("ia.dat")),
        fileB(Create("ib.dat")),
        fileT(Create("it.dat")) {
    std::mt19937_64 rng(1);
    std::int32_t* block = st_.BlockA();
    for (WorkFile* file : {&fileA, &fileB, &fileT}) {
      for (std::int32_t b = 1; b <= kNumberWords / kBlockWords + 1; ++b) {
        for (std::int32_t i = 0; i < kBlockWords; ++i) block[i] = static_cast<std::int32_t>(rng() % 100000000);
        if (b == 1) block[0] = 31;  // word 1 stays below 2^31 even times 2^26
        WriteBlock(st_, *file, b, block);
      }
    }
  }
  ~NumberFiles() {
    st_.ReleaseRun();
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }

  WorkStore& Store() { return st_; }

 private:
  WorkFile& Create(const char* name) {
    st_.SetBlockWords(kBlockWords);
    return st_.CreateWorkFile(name);
  }

  QuietPlatform platform_;
  std::string directory_;
  bench::BenchStore st_;

 public:
  WorkFile &fileA, &fileB, &fileT;
};

NumberFiles& Files() {
  static NumberFiles files;
  return files;
}

void ReportPass(benchmark::State& state, double bytesMoved) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytesMoved));
  state.counters["words/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kNumberWords, benchmark::Counter::kIsRate);
}

void BM_AddNumbers(benchmark::State& state) {
  NumberFiles& f = Files();
  for (auto _ : state) AddNumbers(f.Store(), f.fileA, f.fileB, f.fileT, kNumberWords);
  ReportPass(state, 3.0 * kNumberBytes);  // two numbers read, one written
}

void BM_MultiplyBySmall(benchmark::State& state) {
  NumberFiles& f = Files();
  const auto k = static_cast<std::int32_t>(state.range(0));
  for (auto _ : state) MultiplyBySmall(f.Store(), f.fileA, k, f.fileT, kNumberWords);
  ReportPass(state, 2.0 * kNumberBytes);
}

void BM_CopyNumber(benchmark::State& state) {
  NumberFiles& f = Files();
  for (auto _ : state) CopyNumber(f.Store(), f.fileA, f.fileT, kNumberWords);
  ReportPass(state, 2.0 * kNumberBytes);
}

void BM_Memcpy16MiB(benchmark::State& state) {
  std::vector<char> from(kNumberBytes, 1), to(kNumberBytes, 0);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), kNumberBytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kNumberBytes));
}

BENCHMARK(BM_AddNumbers)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MultiplyBySmall)->Arg(3)->Arg(67108864)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyNumber)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Memcpy16MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
