/*
 * Fixtures for tests that touch disk: a temporary directory removed with its contents on
 * destruction, a run object holding the work store, the product engine and seven work files, and
 * helpers that read and write number files and convert between words and GMP integers without
 * going through the block transfers under test.
 */
#include "support/scratch.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <random>
#include <stdexcept>

namespace quillion::testing {

ScratchDir::ScratchDir() {
  const char* base = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp; mkdtemp rewrites the X's in place, so pattern
  // ends up holding the created path.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/quillion-test-XXXXXX";
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // Owner permissions are restored first so a test that locked the directory down still gets it
  // removed; errors are swallowed so the destructor never throws.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> ScratchDir::Entries() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration order is unspecified, so the names are sorted to be comparable.
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

// Creates a work file of the run, or throws: a fixture that cannot be built
// is not a failure of the code under test.
WorkFile& Create(WorkStore& store, const char* name) {
  WorkFile& file = store.CreateWorkFile(name);
  if (!file.IsOpen()) throw std::runtime_error("cannot create work file");
  return file;
}

WorkStore& WithBlocks(WorkStore& store, std::int32_t blockWords) {
  store.SetBlockWords(blockWords);
  return store;
}

WorkStore& WithStop(WorkStore& store, StopCheck& stop) {
  store.SetStopCheck(&stop);
  return store;
}

}  // namespace

// Members initialise in declaration order: the store gets its stop check and block size before the
// engine is built from it, then the files are created in the order a, b, t, v, w, x, y.
TestRun::TestRun(StopCheck& stop, const std::string& directory, std::int32_t blockWords)
    : store(directory),
      engine(WithBlocks(WithStop(store, stop), blockWords)),
      fileA(Create(store, "ia.dat")),
      fileB(Create(store, "ib.dat")),
      fileT(Create(store, "it.dat")),
      fileV(Create(store, "iv.dat")),
      fileW(Create(store, "iw.dat")),
      fileX(Create(store, "ix.dat")),
      fileY(Create(store, "iy.dat")) {
  engine.SetScratchFiles(fileX, fileY);
}

RunFixture::RunFixture(std::int32_t numberWords, std::int32_t blockWords, std::int32_t transformLength)
    : numberWords(numberWords), blockWords(blockWords), st(platform, dir.Path(), blockWords) {
  // A transformLength of 0 leaves the buffer unallocated until AllocateBuffer is called.
  if (transformLength > 0) AllocateBuffer(transformLength);
}

void RunFixture::AllocateBuffer(std::int32_t transformLength) {
  if (!st.engine.AllocateBuffer(transformLength)) throw std::runtime_error("cannot allocate transform buffer");
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::int32_t> ReadWords(const WorkFile& file, std::int32_t count) {
  std::vector<std::int32_t> words(static_cast<std::size_t>(count));
  const ssize_t bytes = static_cast<ssize_t>(count) * 4;
  // Reads from byte 0 of the file, four bytes per word in native layout.
  if (::pread(file.Descriptor(), words.data(), static_cast<std::size_t>(bytes), 0) != bytes) {
    throw std::runtime_error("short read of " + file.Name());
  }
  return words;
}

void WriteWords(const WorkFile& file, const std::vector<std::int32_t>& words) {
  const ssize_t bytes = static_cast<ssize_t>(words.size()) * 4;
  if (::pwrite(file.Descriptor(), words.data(), static_cast<std::size_t>(bytes), 0) != bytes) {
    throw std::runtime_error("short write of " + file.Name());
  }
}

void WordsToMpz(mpz_t out, const std::vector<std::int32_t>& words) {
  mpz_set_ui(out, 0);
  for (std::int32_t w : words) {
    // Negative words subtract, so {1, -1} gives 10^8 - 1 = 99999999.
    mpz_mul_ui(out, out, 100000000UL);
    if (w >= 0) {
      mpz_add_ui(out, out, static_cast<unsigned long>(w));
    } else {
      mpz_sub_ui(out, out, static_cast<unsigned long>(-static_cast<std::int64_t>(w)));
    }
  }
}

std::vector<std::int32_t> MpzToWords(const mpz_t value, std::int32_t k) {
  std::vector<std::int32_t> words(static_cast<std::size_t>(k));
  mpz_t rest;
  mpz_init_set(rest, value);
  // mpz_fdiv_q_ui returns the remainder; for value 3 * 10^16 + 5 and k = 2, word 2 is 5 and word 1
  // takes 300000000.
  for (std::int32_t i = k - 1; i >= 1; --i) {
    words[static_cast<std::size_t>(i)] =
        static_cast<std::int32_t>(mpz_fdiv_q_ui(rest, rest, 100000000UL));
  }
  words[0] = static_cast<std::int32_t>(mpz_get_si(rest));
  mpz_clear(rest);
  return words;
}

std::vector<std::int32_t> RandomWords(std::uint64_t seed, std::int32_t count, std::int32_t word1Limit) {
  // A fixed seed reproduces the same words on every run.
  std::mt19937_64 rng(seed);
  std::vector<std::int32_t> words(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) {
    const std::uint64_t limit = i == 0 ? static_cast<std::uint64_t>(word1Limit) : 100000000ULL;
    words[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(rng() % limit);
  }
  return words;
}

}  // namespace quillion::testing
