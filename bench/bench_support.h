// What the benchmarks that drive the calculation's operations share: a stop
// check that never stops and counts the block transfers, and a scratch
// directory for the work files.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "store/run_control.h"
#include "store/work_store.h"

namespace quillion::bench {

// Never stops; counts the block transfers (every transfer asks once).
class QuietPlatform final : public StopCheck {
 public:
  bool StopNow() override {
    ++transfers;
    return false;
  }

  std::int64_t transfers = 0;
};

// The store of a benchmark's work files, asking stop between transfers.
class BenchStore : public WorkStore {
 public:
  BenchStore(std::string directory, StopCheck& stop) : WorkStore(std::move(directory)) { SetStopCheck(&stop); }
};

// A new directory under QUILLION_BENCH_DIR, else TMPDIR, else /tmp; exits
// the program when it cannot be made.
inline std::string MakeScratchDirectory() {
  const char* base = std::getenv("QUILLION_BENCH_DIR");
  if (base == nullptr || *base == '\0') base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/quillion-bench-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  return pattern;
}

}  // namespace quillion::bench
