// A work file cut short while a run is writing it. The blocks written before
// the cut are gone; writing on after them grows the file again with a hole in
// their place, which reads back as zeros without any error. The transformed
// segments of the out-of-core products are written that way (whole blocks in
// order, nothing read back until later), and a product over such zeros fails
// its rounding check or, worse, passes it. The first write after the cut
// must end the run instead, naming the file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "mul/out_of_core.h"
#include "support/fake_platform.h"
#include "support/scratch.h"

namespace quillion {
namespace {

// Cuts a file to a given length after a given number of block transfers, as
// another program could at any moment of a run.
class CuttingPlatform : public testing::FakePlatform {
 public:
  bool StopNow() override {
    const bool stop = FakePlatform::StopNow();
    if (transfers == cutAfter && file != nullptr) {
      EXPECT_EQ(::ftruncate(file->Descriptor(), cutTo), 0);
    }
    return stop;
  }
  std::int64_t cutAfter = 0;
  const WorkFile* file = nullptr;
  off_t cutTo = 0;
};

struct CutFixture {
  CuttingPlatform platform;
  testing::ScratchDir dir;
  testing::TestRun st{platform, dir.Path(), 512};  // blocks of 2048 bytes, 256 doubles
};

TEST(WorkFileCut, AWriteAfterTheFileWasCutShortEndsTheRun) {
  struct Case {
    const char* name;
    std::int64_t cutAfter;  // blocks written before the cut
    off_t cutTo;
    std::string message;
  } cases[] = {
      {"cut to nothing after the first segment", 4, 0, "ix.dat: block 1 is missing"},
      {"cut inside the sixth block after the second segment", 8, 5 * 2048 + 1000, "ix.dat: block 6 is missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CutFixture f;
    f.platform.file = &f.st.fileX;
    f.platform.cutAfter = c.cutAfter;
    f.platform.cutTo = c.cutTo;
    // Three segments of 1024 doubles, four blocks each.
    std::vector<double> segments(3 * 1024);
    for (std::size_t i = 0; i < segments.size(); ++i) segments[i] = 1.0 + static_cast<double>(i);

    try {
      f.platform.Recording([&] {
        for (std::int32_t k = 1; k <= 3; ++k) StoreSegment(f.st, segments.data() + (k - 1) * 1024, f.st.fileX, 1024, k);
      std::vector<double> first(1024);
      ASSERT_EQ(::pread(f.st.fileX.Descriptor(), first.data(), 1024 * sizeof(double), 0), 1024 * 8);
      ADD_FAILURE() << "the writes went on over the cut; segment 1 now begins " << first[0] << " instead of 1";
      });
    } catch (const RunAborted&) {
    }
    ASSERT_EQ(f.platform.messages.size(), 1u);
    EXPECT_EQ(f.platform.messages[0].caption, "ERROR");
    EXPECT_EQ(f.platform.messages[0].text, c.message + " (the file was truncated or removed during the run)");
    EXPECT_EQ(f.platform.transfers, c.cutAfter);  // the write after the cut did not happen
    EXPECT_EQ(f.dir.Entries(), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace quillion
