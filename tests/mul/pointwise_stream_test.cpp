// The streamed pointwise products against the pointwise rule written out
// element by element, the block layout of stored segments, and how many
// blocks a pass reads.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "mul/out_of_core.h"
#include "mul/pointwise.h"
#include "mul/pointwise_stream.h"
#include "support/scratch.h"

namespace quillion {
namespace {

using testing::RunFixture;
using Spectrum = std::vector<double>;

Spectrum RandomSpectrum(std::uint64_t seed, std::int32_t len) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> value(-1.0e6, 1.0e6);
  Spectrum s(static_cast<std::size_t>(len));
  for (double& v : s) v = value(rng);
  return s;
}

enum class Form { Product, Square, DoubleProduct };

// z (op)= f * g by the pointwise rule: elements 0 and 1 real, then complex
// pairs; the doubling forms scale each result by 2 before it is stored.
void Expected(Form form, bool accumulate, const Spectrum& f, const Spectrum& g, Spectrum& z) {
  const double scale = form == Form::DoubleProduct ? 2.0 : 1.0;
  auto put = [&](std::size_t e, double v) { z[e] = accumulate ? z[e] + v * scale : v * scale; };
  put(0, f[0] * g[0]);
  put(1, f[1] * g[1]);
  for (std::size_t e = 2; e + 1 < f.size(); e += 2) {
    const double a = f[e], b = f[e + 1], c = g[e], d = g[e + 1];
    put(e, a * c - b * d);
    put(e + 1, form == Form::Square ? (a * b) * 2.0 : a * d + c * b);
  }
}

// Runs the operation under test on segment 3 of F and segment 2 of G (the
// squares take F's segment 3 only).
using StreamRun = void (*)(testing::TestRun&, WorkFile& F, WorkFile& G, double* Z, std::int32_t len);

struct StreamCase {
  const char* name;
  Form form;
  bool accumulate;
  bool sameFile;  // G is F (two segments of one file)
  StreamRun run;
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class StreamedOperation : public ::testing::TestWithParam<StreamCase> {};

// Segments 1 ... 3 of ix.dat and iy.dat hold random spectra of four blocks
// each.
TEST_P(StreamedOperation, FollowsThePointwiseRuleAcrossBlocks) {
  const StreamCase& tc = GetParam();
  RunFixture f(2048, 512);
  const std::int32_t len = 4 * f.st.store.HalfBlockWords();
  std::vector<Spectrum> x, y;
  for (std::int32_t k = 1; k <= 3; ++k) {
    x.push_back(RandomSpectrum(10 + k, len));
    y.push_back(RandomSpectrum(20 + k, len));
    StoreSegment(f.st, x.back().data(), f.st.fileX, len, k);
    StoreSegment(f.st, y.back().data(), f.st.fileY, len, k);
  }
  WorkFile& G = tc.sameFile ? f.st.fileX : f.st.fileY;
  const Spectrum& second = tc.form == Form::Square ? x[2] : tc.sameFile ? x[1] : y[1];
  const Spectrum start = RandomSpectrum(99, len);
  Spectrum want = start;
  Expected(tc.form, tc.accumulate, x[2], second, want);
  Spectrum z = start;
  tc.run(f.st, f.st.fileX, G, z.data(), len);
  EXPECT_EQ(z, want);
}

INSTANTIATE_TEST_SUITE_P(
    AllForms, StreamedOperation,
    ::testing::Values(
        StreamCase{"Product", Form::Product, false, false,
                   [](testing::TestRun& st, WorkFile& F, WorkFile& G, double* Z, std::int32_t len) {
                     SegmentProduct(st, {F, 3}, {G, 2}, Z, len);
                   }},
        StreamCase{"ProductAdd", Form::Product, true, false,
                   [](testing::TestRun& st, WorkFile& F, WorkFile& G, double* Z, std::int32_t len) {
                     SegmentProductAdd(st, {F, 3}, {G, 2}, Z, len);
                   }},
        StreamCase{"ProductOfOneFile", Form::Product, false, true,
                   [](testing::TestRun& st, WorkFile& F, WorkFile& G, double* Z, std::int32_t len) {
                     SegmentProduct(st, {F, 3}, {G, 2}, Z, len);
                   }},
        StreamCase{"DoubleProduct", Form::DoubleProduct, false, false,
                   [](testing::TestRun& st, WorkFile& F, WorkFile& G, double* Z, std::int32_t len) {
                     SegmentDoubleProduct(st, {F, 3}, {G, 2}, Z, len);
                   }},
        StreamCase{"DoubleProductAdd", Form::DoubleProduct, true, true,
                   [](testing::TestRun& st, WorkFile& F, WorkFile& G, double* Z, std::int32_t len) {
                     SegmentDoubleProductAdd(st, {F, 3}, {G, 2}, Z, len);
                   }},
        StreamCase{"Square", Form::Square, false, false,
                   [](testing::TestRun& st, WorkFile& F, WorkFile&, double* Z, std::int32_t len) {
                     SegmentSquare(st, {F, 3}, Z, len);
                   }},
        StreamCase{"SquareAdd", Form::Square, true, false,
                   [](testing::TestRun& st, WorkFile& F, WorkFile&, double* Z, std::int32_t len) {
                     SegmentSquareAdd(st, {F, 3}, Z, len);
                   }}),
    [](const ::testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

TEST(StreamedOperation, SpectrumTimesSegmentMayWriteOverItsOperand) {
  RunFixture f(2048, 512);
  const std::int32_t len = 2 * f.st.store.HalfBlockWords();
  const Spectrum seg1 = RandomSpectrum(1, len), seg2 = RandomSpectrum(2, len);
  StoreSegment(f.st, seg1.data(), f.st.fileY, len, 1);
  StoreSegment(f.st, seg2.data(), f.st.fileY, len, 2);
  const Spectrum x = RandomSpectrum(3, len);
  Spectrum want(static_cast<std::size_t>(len));
  Expected(Form::Product, false, x, seg2, want);

  Spectrum separate(static_cast<std::size_t>(len), 0.0);
  SpectrumTimesSegment(f.st, x.data(), {f.st.fileY, 2}, separate.data(), len);
  EXPECT_EQ(separate, want);
  Spectrum inPlace = x;
  SpectrumTimesSegment(f.st, inPlace.data(), {f.st.fileY, 2}, inPlace.data(), len);
  EXPECT_EQ(inPlace, want);
}

TEST(StreamedOperation, StreamsAreTheSameAsInMemoryProducts) {
  // A square streamed from a file equals the product of the segment with
  // itself and the in-memory square bit for bit, so out-of-core and in-core
  // products of the same operands round the same values.
  RunFixture f(2048, 512);
  const std::int32_t len = 2 * f.st.store.HalfBlockWords();
  const Spectrum s = RandomSpectrum(5, len);
  StoreSegment(f.st, s.data(), f.st.fileY, len, 1);
  Spectrum squared(static_cast<std::size_t>(len)), product(static_cast<std::size_t>(len)),
      inMemory(static_cast<std::size_t>(len));
  SegmentSquare(f.st, {f.st.fileY, 1}, squared.data(), len);
  SegmentProduct(f.st, {f.st.fileY, 1}, {f.st.fileY, 1}, product.data(), len);
  SpectrumSquare(s.data(), inMemory.data(), len);
  EXPECT_EQ(squared, product);
  EXPECT_EQ(squared, inMemory);
}

TEST(StoredSegment, OccupiesItsBlocksInOrder) {
  RunFixture f(2048, 512);
  const std::int32_t half = f.st.store.HalfBlockWords();  // doubles per block
  const std::int32_t len = 4 * half;
  const Spectrum s = RandomSpectrum(7, len);
  StoreSegment(f.st, s.data(), f.st.fileX, len, 3);  // blocks 9 ... 12
  std::vector<double> block(static_cast<std::size_t>(half));
  for (std::int32_t q = 1; q <= 4; ++q) {
    ReadBlock(f.st, f.st.fileX, 8 + q, block.data());
    EXPECT_TRUE(std::equal(block.begin(), block.end(), s.begin() + (q - 1) * half)) << "block " << 8 + q;
  }
}

TEST(StreamedOperation, ReadsEachBlockOfEachFileOperandOnce) {
  RunFixture f(2048, 512);
  const std::int32_t half = f.st.store.HalfBlockWords();
  const Spectrum s = RandomSpectrum(8, 4 * half);
  for (std::int32_t k = 1; k <= 3; ++k) StoreSegment(f.st, s.data(), f.st.fileX, 4 * half, k);
  Spectrum z(static_cast<std::size_t>(4 * half));

  struct Count {
    std::int32_t len;
    std::int64_t transfers;
  };
  for (const Count& tc : {Count{half, 2}, Count{4 * half, 8}}) {
    const std::int64_t before = f.platform.transfers;
    SegmentProduct(f.st, {f.st.fileX, 1}, {f.st.fileX, 1}, z.data(), tc.len);
    EXPECT_EQ(f.platform.transfers - before, tc.transfers) << "len " << tc.len;
  }
  // Segment 3 of length 4 blocks is blocks 9 ... 12: the file has exactly
  // 12 blocks, so a wrong block number would end the run on a short read.
  const std::int64_t before = f.platform.transfers;
  SegmentSquare(f.st, {f.st.fileX, 3}, z.data(), 4 * half);
  EXPECT_EQ(f.platform.transfers - before, 4);
  EXPECT_TRUE(f.platform.messages.empty());
}

}  // namespace
}  // namespace quillion
