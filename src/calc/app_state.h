// The state record of one run. The driver owns it; every operation of the
// calculation reaches it by reference. A test builds one with any block size
// and buffer size it likes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mul/kept_transforms.h"
#include "platform/platform.h"
#include "store/progress_log.h"
#include "mul/transform_buffer.h"
#include "store/work_file.h"

namespace quillion {

// What a run measured, for reports: the memory figures and the elapsed time
// at the end of each stage, as the progress lines show them.
struct RunReport {
  struct Stage {
    std::string name;        // "The Initial value", "Loop 1", ...
    std::uint32_t elapsed;   // milliseconds since the start of the run
  };
  MemoryStatus memory;
  std::int64_t allocatedBytes = 0;
  std::vector<Stage> stages;
};

struct AppState {
  static constexpr std::int32_t kMaxBlockWords = 16384;

  AppState(Platform& platformRef, ProgressLog& logRef)
      : platform(platformRef),
        log(logRef),
        blockBufferA(kMaxBlockWords),
        blockBufferB(kMaxBlockWords),
        spectrumBlockA(kMaxBlockWords / 2),
        spectrumBlockB(kMaxBlockWords / 2) {}
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;
  ~AppState() { ReleaseRun(); }

  Platform& platform;
  ProgressLog& log;

  // Where the work files are created; the digits go to the same directory.
  std::string workDirectory = ".";

  // Lengths of the run (words of radix 10^8 unless said otherwise).
  std::int32_t numberWords = 0;     // n, the full length of every number
  std::int32_t blockWords = 0;      // words per work-file block
  std::int32_t halfBlockWords = 0;  // doubles per block of a scratch file
  std::int32_t blockBytes = 0;      // bytes per block

  std::int32_t transformLength = 0;  // doubles of the buffer the products may use
  TransformBuffer transformBuffer;   // transformLength + 5 doubles

  WorkFile fileA, fileB, fileT, fileV, fileW, fileX, fileY;

  std::int32_t loopIndex = 0;    // the main loop's k, from 1
  std::int32_t agreedWords = 0;  // leading words on which a and b agree

  // One block each; the elementwise operations read the first operand into A
  // and the second into B and form the result in A.
  std::vector<std::int32_t, PageAlignedAllocator<std::int32_t>> blockBufferA, blockBufferB;

  // Set by the Newton iterations, read by the out-of-core products.
  std::int32_t newtonAgreedWords = 0;
  std::int32_t newtonFirstPass = 0;

  // One block of doubles each, for the streaming spectral products.
  std::vector<double, PageAlignedAllocator<double>> spectrumBlockA, spectrumBlockB;

  // Carry out of the top word of the last segment that an out-of-core
  // product released; valid only between the calls of one product.
  double segmentCarry = 0.0;

  // Tags of the transforms that keeping product modes left for reuse.
  InCoreKept inCoreKept;
  OutOfCoreKept outOfCoreKept;

  RunDirectoryLock directoryLock;

  // Filled by the driver as the run goes.
  RunReport report;

  // Sets numberWords and the block sizes derived from blockWords.
  void SetLengths(std::int32_t words, std::int32_t wordsPerBlock) {
    numberWords = words;
    blockWords = wordsPerBlock;
    halfBlockWords = wordsPerBlock / 2;
    blockBytes = wordsPerBlock * 4;
  }

  // Releases the buffer, closes y, x, w, v, t, b, a and deletes
  // b, t, v, w, x, y, a, then gives up the directory lock. Whatever was
  // already released is skipped.
  void ReleaseRun();
};

}  // namespace quillion
