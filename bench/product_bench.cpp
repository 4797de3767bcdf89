// Time of one Square of a number of the largest length, 4,194,304 words
// (33,554,432 decimals) in blocks of 16384 words: in core with the buffer of
// 2^25 doubles a run of that length gets when memory allows, and out of core
// with a buffer of 2^20 doubles (16 segments of 262,144 words, kept in
// ix.dat / iy.dat). Beside them, the forward + inverse transform pair of the
// lengths each one transforms at. Work files go to a scratch directory
// (QUILLION_BENCH_DIR, else TMPDIR, else /tmp); the files of this size stay
// in the page cache on most machines, so the out-of-core figure is that of
// the block transfers through the system, not of a disk.
//
//   product-bench [repeats]      (default 3; each time is the best of them)
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "fft/transform.h"
#include "mul/multiply.h"
#include "mul/product_engine.h"
#include "store/work_store.h"

namespace {

using namespace quillion;
using bench::QuietPlatform;

constexpr std::int32_t kNumberWords = 4194304;
constexpr std::int32_t kBlockWords = 16384;

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A run of the largest length with a random a in ia.dat and the buffer of
// transformLength doubles; squares go to it.dat.
class SquareRun {
 public:
  explicit SquareRun(std::int32_t transformLength)
      : directory_(bench::MakeScratchDirectory()), st_(directory_, platform_), engine_(st_) {
    st_.SetBlockWords(kBlockWords);
    if (!engine_.AllocateBuffer(transformLength)) {
      std::fprintf(stderr, "cannot allocate %d doubles\n", transformLength);
      std::exit(1);
    }
    fileA_ = &st_.CreateWorkFile("ia.dat");
    fileT_ = &st_.CreateWorkFile("it.dat");
    engine_.SetScratchFiles(st_.CreateWorkFile("ix.dat"), st_.CreateWorkFile("iy.dat"));
    std::mt19937_64 rng(1);
    std::int32_t* block = st_.BlockA();
    for (WorkFile* file : {fileA_, fileT_}) {
      for (std::int32_t b = 1; b <= kNumberWords / kBlockWords + 1; ++b) {
        for (std::int32_t i = 0; i < kBlockWords; ++i) block[i] = static_cast<std::int32_t>(rng() % 100000000);
        if (b == 1) block[0] = 84721308;  // about the arithmetic-geometric mean of 1 and 1/sqrt(2)
        WriteBlock(st_, *file, b, block);
      }
    }
  }
  ~SquareRun() {
    st_.ReleaseRun();
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }

  // Best time of `repeats` squares and the block transfers of one.
  std::pair<double, std::int64_t> Time(int repeats) {
    double best = 1e300;
    std::int64_t transfers = 0;
    for (int r = 0; r < repeats; ++r) {
      const std::int64_t before = platform_.transfers;
      const auto start = std::chrono::steady_clock::now();
      (void)Multiply({engine_, *fileA_, *fileA_, *fileT_, kNumberWords}, ProductMode::Square);
      best = std::min(best, Seconds(start));
      transfers = platform_.transfers - before;
    }
    return {best, transfers};
  }

  // Words 1 ... n + 2 of the square.
  std::vector<std::int32_t> Result() {
    std::vector<std::int32_t> words;
    std::int32_t* block = st_.BlockA();
    for (std::int32_t b = 1; b <= kNumberWords / kBlockWords + 1; ++b) {
      ReadBlock(st_, *fileT_, b, block);
      words.insert(words.end(), block, block + kBlockWords);
    }
    words.resize(kNumberWords + 2);
    return words;
  }

 private:
  QuietPlatform platform_;
  std::string directory_;
  bench::BenchStore st_;
  ProductEngine engine_;
  WorkFile* fileA_ = nullptr;
  WorkFile* fileT_ = nullptr;
};

double TransformPair(std::int32_t m, int repeats) {
  const std::size_t n = std::size_t{1} << m;
  std::vector<double> data(n);
  std::mt19937_64 rng(static_cast<std::uint64_t>(m));
  double best = 1e300;
  for (int r = 0; r < repeats; ++r) {
    for (std::size_t i = 0; i < n / 2; ++i) data[i] = static_cast<double>(rng() % 10000);
    const auto start = std::chrono::steady_clock::now();
    ForwardTransform(m, data.data());
    InverseTransform(m, data.data());
    best = std::min(best, Seconds(start));
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  std::printf("Square of %d words (blocks of %d words), best of %d\n", kNumberWords, kBlockWords, repeats);

  std::vector<std::int32_t> inCoreWords, outOfCoreWords;
  {
    SquareRun run(1 << 25);
    const auto [seconds, transfers] = run.Time(repeats);
    std::printf("  in core,     b = 2^25: %8.3f s per square, %lld block transfers\n", seconds,
                static_cast<long long>(transfers));
    inCoreWords = run.Result();
  }
  {
    SquareRun run(1 << 20);
    const auto [seconds, transfers] = run.Time(repeats);
    std::printf("  out of core, b = 2^20: %8.3f s per square, %lld block transfers\n", seconds,
                static_cast<long long>(transfers));
    outOfCoreWords = run.Result();
  }
  std::printf("  transform pair 2^24 (in core's length): %8.3f s\n", TransformPair(24, repeats));
  std::printf("  transform pair 2^20 (a segment's):      %8.3f s\n", TransformPair(20, repeats));

  // Both squares stand for the same product; they may differ only in the
  // last words, where the out-of-core release truncates in two parts.
  std::int32_t firstDifference = 0;
  for (std::int32_t k = 0; k < kNumberWords + 2; ++k) {
    if (inCoreWords[k] != outOfCoreWords[k]) {
      firstDifference = k + 1;
      break;
    }
  }
  if (firstDifference == 0) {
    std::printf("  the two squares agree in all %d words\n", kNumberWords + 2);
  } else {
    std::printf("  the two squares first differ at word %d of %d\n", firstDifference, kNumberWords + 2);
  }
  return firstDifference != 0 && firstDifference < kNumberWords ? 1 : 0;
}
