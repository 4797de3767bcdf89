// What the benchmarks that drive the calculation's operations share: a
// platform without a window and a scratch directory for the work files.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace quillion::bench {

// No window: nothing is ever waiting, so the pump returns at once. Counts
// the block transfers (every transfer asks once).
class QuietPlatform : public Platform {
 public:
  bool DispatchWaitingMessage() override {
    ++transfers;
    return false;
  }
  void ShowMessage(std::string_view caption, std::string_view text) override {
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
                 static_cast<int>(text.size()), text.data());
  }
  void Repaint() override {}
  MemoryStatus QueryMemoryStatus() override { return QuerySystemMemory(); }
  std::uint32_t TickCount() override { return SystemTickCount(); }

  std::int64_t transfers = 0;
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
