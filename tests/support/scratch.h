// A scratch directory per test and direct access to the words of a number
// file, independent of the block transfers under test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gmp.h>

#include "mul/product_engine.h"
#include "store/work_store.h"
#include "support/fake_platform.h"

namespace quillion::testing {

// A fresh directory under the system's temporary directory, removed with its
// contents when the object goes.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  // Names of the entries in the directory, sorted.
  std::vector<std::string> Entries() const;

 private:
  std::string path_;
};

// What the driver holds during a run: the work-file store with its block
// size set, the product engine, and the seven work files a, b, t, v, w and
// the scratch files x, y, created in that order. It stands for the store or
// the engine wherever an operation takes one.
class TestRun {
 public:
  // stop is asked between block transfers.
  TestRun(StopCheck& stop, const std::string& directory, std::int32_t blockWords);

  operator WorkStore&() { return store; }
  operator ProductEngine&() { return engine; }

  WorkStore store;
  ProductEngine engine;
  WorkFile &fileA, &fileB, &fileT, &fileV, &fileW, &fileX, &fileY;
};

// A run in its own scratch directory, with the block size set and the seven
// work files created, as a run has them after its start.
class RunFixture {
 public:
  RunFixture(std::int32_t numberWords, std::int32_t blockWords, std::int32_t transformLength = 0);

  const std::int32_t numberWords;  // n: a number has n + 2 words, its file n + blockWords
  const std::int32_t blockWords;
  FakePlatform platform;
  ScratchDir dir;
  TestRun st;

  // Allocates transformLength + 5 doubles.
  void AllocateBuffer(std::int32_t transformLength);
};

// The whole contents of a file; empty when it cannot be read.
std::string ReadFile(const std::string& path);

// Words 1 ... count of a number file, read straight from the file.
std::vector<std::int32_t> ReadWords(const WorkFile& file, std::int32_t count);
// Writes words 1 ... words.size() straight into the file.
void WriteWords(const WorkFile& file, const std::vector<std::int32_t>& words);

// The words w_1 ... w_k as the integer sum w_i * 10^(8 (k - i)); words may be
// unnormalised (any int32 value).
void WordsToMpz(mpz_t out, const std::vector<std::int32_t>& words);
// The k words of value in radix 10^8, most significant first; word 1 takes
// whatever does not fit below it (it may exceed 10^8). Requires value >= 0.
std::vector<std::int32_t> MpzToWords(const mpz_t value, std::int32_t k);

// A uniformly random number of n + 2 normal words with word 1 below word1Limit.
std::vector<std::int32_t> RandomWords(std::uint64_t seed, std::int32_t count, std::int32_t word1Limit);

}  // namespace quillion::testing
