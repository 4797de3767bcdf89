// Multiply with every mode in every band against the exact models, the
// reuse sequences of the Newton iterations against the plain modes, and the
// limits of the buffer: all in core with eight times the length, a clear
// refusal when segments cannot be block-aligned.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "mul/multiply_fixture.h"

namespace quillion {
namespace {

using namespace quillion::testing;

// b = 2048 doubles, blocks of 512 words: band A n <= 256, B n = 512,
// C n = 1024, D n >= 2048.
constexpr std::int32_t kNumberWords = 4096, kBlockWords = 512, kB = 2048;

enum class Alias { None, ZIsX, ZIsY, YIsX };

const char* AliasName(Alias a) {
  switch (a) {
    case Alias::None: return "";
    case Alias::ZIsX: return "_zIsX";
    case Alias::ZIsY: return "_zIsY";
    case Alias::YIsX: return "_yIsX";
  }
  return "?";
}

struct ModeCase {
  ProductMode mode;
  std::int32_t n;
  Operands operands;
  Alias alias;
};

void PrintTo(const ModeCase& c, std::ostream* os) {
  *os << "mode " << static_cast<int>(c.mode) << " n=" << c.n << " " << OperandsName(c.operands) << AliasName(c.alias);
}

class MultiplyMode : public ::testing::TestWithParam<ModeCase> {};

TEST_P(MultiplyMode, MatchesTheModelWordForWord) {
  const ModeCase& tc = GetParam();
  ProductRun run(kNumberWords, kBlockWords, kB);
  const Words x = MakeOperand(tc.operands, 1 + tc.n, run.fileWords, tc.n, true);
  const Words y = tc.alias == Alias::YIsX ? x : MakeOperand(tc.operands, 2 + tc.n, run.fileWords, tc.n, false);
  WriteWords(run.X(), x);
  WriteWords(run.Y(), y);
  WriteWords(run.Z(), RandomWords(3, run.fileWords, 100000000));
  WorkFile& yFile = tc.alias == Alias::YIsX ? run.X() : run.Y();
  WorkFile& z = tc.alias == Alias::ZIsX ? run.X() : tc.alias == Alias::ZIsY ? run.Y() : run.Z();
  const Words zBefore = run.Read(z);

  Multiply({run.f.st, run.X(), yFile, z, tc.n}, tc.mode);

  EXPECT_EQ(run.Read(z), ExpectedAfterMultiply(x, y, zBefore, tc.n, tc.mode, kB));
  // Segments are written to the scratch files exactly when the rule of the
  // bands (RunsOutOfCore) sends the product out of core.
  EXPECT_EQ(run.FileSize("ix.dat") + run.FileSize("iy.dat") > 0, RunsOutOfCore(tc.mode, BandOf(tc.n, kB)));
  if (z.Descriptor() != run.Y().Descriptor() && tc.alias != Alias::YIsX) {
    EXPECT_EQ(run.Read(run.Y()), y);  // an operand that is not z is left alone
  }
  EXPECT_TRUE(run.f.platform.messages.empty());
}

std::vector<ModeCase> AllModeCases() {
  std::vector<ModeCase> cases;
  const std::pair<Operands, Alias> kinds[] = {
      {Operands::Random, Alias::None},     {Operands::AllNines, Alias::None}, {Operands::LargeWord1, Alias::None},
      {Operands::LastWordRadix, Alias::None}, {Operands::Random, Alias::ZIsX},  {Operands::Random, Alias::ZIsY},
      {Operands::Random, Alias::YIsX}};
  for (ProductMode mode : kAllModes) {
    for (std::int32_t n : {2, 256, 512, 1024, 2048, 4096}) {
      for (const auto& [operands, alias] : kinds) cases.push_back({mode, n, operands, alias});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryBand, MultiplyMode, ::testing::ValuesIn(AllModeCases()),
                         [](const ::testing::TestParamInfo<ModeCase>& info) {
                           return "mode" + std::to_string(static_cast<int>(info.param.mode)) + "_n" + std::to_string(info.param.n) +
                                  "_" + OperandsName(info.param.operands) + AliasName(info.param.alias);
                         });

// After a HalfSquare of x, x's file is changed behind the products' back: a
// half product that takes x's head from the HalfSquare gives the old head's
// product, one that loads x again the new one's, in band A (spectrum in the
// buffer) and band D (segments).
TEST(MultiplyMode, HalfProductAfterHalfSquareTakesTheKeptHead) {
  for (std::int32_t n : {256, 4096}) {
    for (ProductMode mode : {HalfProductAfterHalfSquare, HalfProduct}) {
      ProductRun run(kNumberWords, kBlockWords, kB);
      const Words x = MakeOperand(Operands::Random, 5, run.fileWords, n, true);
      Words changed = x;
      changed[2] += 1;  // word 3: in the head, not one of the words the guard terms read
      const Words y = MakeOperand(Operands::Random, 6, run.fileWords, n, false);
      WriteWords(run.X(), x);
      WriteWords(run.Y(), y);
      WriteWords(run.Z(), y);
      Multiply({run.f.st, run.X(), run.X(), run.Z(), n}, HalfSquare);
      WriteWords(run.X(), changed);
      const Words zBefore = run.Read(run.Z());
      Multiply({run.f.st, run.X(), run.Y(), run.Z(), n}, mode);
      const Words& head = mode == HalfProduct ? changed : x;
      EXPECT_EQ(run.Read(run.Z()), ExpectedAfterMultiply(head, y, zBefore, n, HalfProduct, kB))
          << "n " << n << " mode " << static_cast<int>(mode);
    }
  }
}

// The square root's step: a half square of v, a keeping full product of w
// and the square, the half product of v's head and the residual, and at the
// end the root's product that takes w's spectrum again. In band A, up to
// b/16 words, both kept spectra stay where their takers look: each taker
// gives the product of the operand as it was kept, although both files have
// changed behind the products' back.
TEST(MultiplyMode, KeptSpectraOutliveTheSquareRootsStep) {
  for (std::int32_t n : {kB / 64, kB / 16}) {
    ProductRun run(kNumberWords, kBlockWords, kB);
    testing::TestRun& st = run.f.st;
    const Words v = MakeOperand(Operands::Random, 11, run.fileWords, n, true);
    const Words w = MakeOperand(Operands::Random, 12, run.fileWords, n, false);
    WriteWords(run.X(), v);
    WriteWords(run.Y(), w);
    WriteWords(run.Z(), w);
    Words z = run.Read(run.Z());
    Multiply({st, run.X(), run.X(), run.Z(), n}, HalfSquare);
    const Words square = run.Read(run.Z());
    Multiply({st, run.Y(), run.Z(), run.Z(), n}, ProductKeepFirst);
    const Words product = ExpectedAfterMultiply(w, square, square, n, Product, kB);
    ASSERT_EQ(run.Read(run.Z()), product) << "n " << n;
    Words changed = v;
    changed[2] += 1;
    WriteWords(run.X(), changed);
    Multiply({st, run.X(), run.Z(), run.Z(), n}, HalfProductAfterHalfSquare);
    z = ExpectedAfterMultiply(v, product, product, n, HalfProduct, kB);
    ASSERT_EQ(run.Read(run.Z()), z) << "n " << n << ": the half product did not take v's kept head";
    Words wChanged = w;
    wChanged[2] += 1;
    WriteWords(run.Y(), wChanged);
    Multiply({st, run.Y(), run.X(), run.Z(), n}, ProductReuseFirst);
    EXPECT_EQ(run.Read(run.Z()), ExpectedAfterMultiply(w, changed, z, n, Product, kB))
        << "n " << n << ": the root's product did not take w's kept spectrum";
  }
}

TEST(Multiply, BufferOfEightTimesTheLengthKeepsEveryProductInCore) {
  ProductRun run(2048, kBlockWords, 8 * 2048);
  testing::TestRun& st = run.f.st;
  const Words x = MakeOperand(Operands::Random, 7, run.fileWords, 2048, true);
  const Words y = MakeOperand(Operands::Random, 8, run.fileWords, 2048, false);
  WriteWords(run.X(), x);
  WriteWords(run.Y(), y);
  WriteWords(run.Z(), y);
  // The modes in the order the iterations pair them, at every length.
  const ProductMode order[] = {HalfSquare, HalfProductAfterHalfSquare, ProductKeepFirst, HalfProduct,
                               ProductReuseFirst, ProductKeepSecond, HalfProductReuseKept, Square, Product};
  ProductHints hints;
  hints.firstPass = true;
  for (std::int32_t n = 2; n <= 2048; n *= 2) {
    for (ProductMode mode : order) {
      const Words zBefore = run.Read(run.Z());
      const ProductPlan plan = Multiply({st, run.X(), run.Y(), run.Z(), n}, mode, hints);
      ASSERT_EQ(run.Read(run.Z()), ExpectedAfterMultiply(x, y, zBefore, n, mode, 8 * 2048))
          << "n " << n << " mode " << static_cast<int>(mode);
      EXPECT_FALSE(plan.OutOfCore());
      EXPECT_FALSE(plan.firstPassTaken);  // only an out-of-core product takes it
    }
  }
  EXPECT_EQ(run.FileSize("ix.dat"), 0);
  EXPECT_EQ(run.FileSize("iy.dat"), 0);
}

TEST(Multiply, RefusesToCutSegmentsThatCannotStartOnBlocks) {
  // Blocks of 1024 words need b >= 4096 for out-of-core products.
  ProductRun run(4096, 1024, 2048);
  testing::TestRun& st = run.f.st;
  const Words x = MakeOperand(Operands::Random, 9, run.fileWords, 1024, true);
  WriteWords(run.X(), x);
  WriteWords(run.Z(), x);
  // What stays in core still works: band A, and the half square of band C.
  for (const auto& [n, mode] : {std::pair{256, Product}, std::pair{1024, HalfSquare}}) {
    const Words zBefore = run.Read(run.Z());
    Multiply({st, run.X(), run.X(), run.Z(), n}, mode);
    EXPECT_EQ(run.Read(run.Z()), ExpectedAfterMultiply(x, x, zBefore, n, mode, 2048));
  }
  EXPECT_THROW(run.f.platform.Recording([&] { Multiply({st, run.X(), run.X(), run.Z(), 1024}, Square); }), RunAborted);
  ASSERT_EQ(run.f.platform.messages.size(), 1u);
  EXPECT_EQ(run.f.platform.messages[0].caption, "ERROR");
  const std::string& text = run.f.platform.messages[0].text;
  EXPECT_NE(text.find("4096 doubles"), std::string::npos) << text;
  EXPECT_NE(text.find(std::to_string((4096 + 5) * 8) + " bytes"), std::string::npos) << text;
  EXPECT_EQ(MinimumTransformLength(1024), 4096);
  EXPECT_TRUE(run.f.dir.Entries().empty());  // the run was released
}

// The Newton iterations' call sequences with the fields set as the
// iterations set them, on synthetic iterates: the iterate of a step at
// length f has f/2 + 2 words and shares its leading words with the previous
// one; the residual is zero in its words 1 ... f/2. Every product must give
// the words of the plain mode, and the reusing sequence must move fewer
// blocks than the same sequence of plain modes.
enum class Iteration { SquareRoot, InverseSqrtOfTwo, Reciprocal };

const char* IterationName(Iteration it) {
  switch (it) {
    case Iteration::SquareRoot: return "SquareRoot";
    case Iteration::InverseSqrtOfTwo: return "InverseSqrtOfTwo";
    case Iteration::Reciprocal: return "Reciprocal";
  }
  return "?";
}

class NewtonSequence {
 public:
  NewtonSequence(std::int32_t b, bool reuse) : run_(kNumberWords, kBlockWords, b), b_(b), reuse_(reuse) {}

  testing::TestRun& St() { return run_.f.st; }
  std::int64_t Transfers() const { return run_.f.platform.transfers; }

  void Write(WorkFile& file, const Words& words) { WriteWords(file, words); }

  // Multiply with the mode, or with its plain counterpart when not reusing,
  // and the check against the plain mode's model. The first pass is cleared
  // once a product has taken it, as the iterations do.
  void Step(WorkFile& x, WorkFile& y, WorkFile& z, std::int32_t n, ProductMode mode) {
    const ProductMode plain = PlainMode(mode);
    const Words xw = run_.Read(x), yw = run_.Read(y), zBefore = run_.Read(z);
    const ProductPlan plan = Multiply({St(), x, y, z, n}, reuse_ ? mode : plain, hints_);
    if (plan.firstPassTaken) hints_.firstPass = false;
    ASSERT_EQ(run_.Read(z), ExpectedAfterMultiply(xw, yw, zBefore, n, plain, b_))
        << "n " << n << " mode " << static_cast<int>(mode);
  }

  // What the iterations and the driver tell the products (left at 0 without
  // reuse, so that the plain sequence transforms everything).
  void SetAgreed(std::int32_t words) {
    if (reuse_) hints_.iterateAgreedWords = words;
  }
  void SetFirstPass() {
    if (reuse_) hints_.firstPass = true;
  }
  void SetMeansAgreed(std::int32_t words) { hints_.meansAgreedWords = words; }

  ProductRun& Run() { return run_; }

 private:
  ProductRun run_;
  std::int32_t b_;
  bool reuse_;
  ProductHints hints_;
};

void WriteResidual(NewtonSequence& seq, WorkFile& file, std::int32_t f, std::uint64_t seed) {
  seq.Write(file, WithResidual(seq.Run().Read(file), f, seed));
}

// Runs the iteration's products at f = 2, 4, ..., lastF; returns the blocks moved.
std::int64_t RunIteration(Iteration it, std::int32_t b, bool reuse, std::int32_t lastF) {
  NewtonSequence seq(b, reuse);
  testing::TestRun& st = seq.St();
  WorkFile &v = st.fileV, &w = st.fileW, &t = st.fileT, &out = st.fileB;
  const std::int32_t words = seq.Run().fileWords;
  seq.Write(out, RandomWords(20, words, 100000000));
  Words iterate = NextIterate(RandomWords(21, words, 200000000), 0, 2, 22);

  if (it == Iteration::SquareRoot) {
    // The previous main loop kept the old w's segments; the new w agrees
    // with it on agreedWords words.
    const Words oldW = RandomWords(23, words, 200000000);
    Words newW = RandomWords(24, words, 200000000);
    std::copy(oldW.begin(), oldW.begin() + 700, newW.begin());
    seq.Write(w, oldW);
    seq.Step(w, out, out, kNumberWords, ProductKeepFirst);
    seq.Step(w, out, out, kNumberWords, ProductReuseFirst);
    seq.Write(w, newW);
    seq.SetMeansAgreed(700);
    seq.SetFirstPass();
  }
  if (it == Iteration::Reciprocal) {
    seq.Write(t, RandomWords(25, words, 200000000));
    seq.SetFirstPass();
  }
  seq.SetAgreed(0);
  for (std::int32_t f = 2; f <= lastF; f *= 2) {
    seq.Write(v, iterate);
    switch (it) {
      case Iteration::SquareRoot:
        seq.Step(v, v, out, f, HalfSquare);
        seq.Step(w, out, out, f, ProductKeepFirst);
        WriteResidual(seq, out, f, 100 + f);
        seq.Step(v, out, out, f, HalfProduct);
        break;
      case Iteration::InverseSqrtOfTwo:
        seq.Step(v, v, out, f, HalfSquare);
        WriteResidual(seq, out, f, 100 + f);
        seq.Step(v, out, out, f, HalfProductAfterHalfSquare);
        break;
      case Iteration::Reciprocal:
        seq.Step(t, v, out, f, ProductKeepSecond);
        WriteResidual(seq, out, f, 100 + f);
        seq.Step(v, out, out, f, HalfProductReuseKept);
        break;
    }
    if (::testing::Test::HasFatalFailure()) return 0;
    // The next iterate agrees with this one on about half its words.
    const std::int32_t agree = f / 2 + 1;
    iterate = NextIterate(iterate, agree, 2 * f, 200 + f);
    seq.SetAgreed(agree);
  }
  if (it == Iteration::SquareRoot) seq.Step(w, out, out, kNumberWords, ProductReuseFirst);
  return seq.Transfers();
}

class NewtonIteration : public ::testing::TestWithParam<Iteration> {};

TEST_P(NewtonIteration, ReusingModesGiveThePlainModesWords) {
  const std::int64_t reusing = RunIteration(GetParam(), kB, true, kNumberWords);
  ASSERT_FALSE(HasFatalFailure());
  const std::int64_t plain = RunIteration(GetParam(), kB, false, kNumberWords);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_LT(reusing, plain);
}

INSTANTIATE_TEST_SUITE_P(Iterations, NewtonIteration,
                         ::testing::Values(Iteration::SquareRoot, Iteration::InverseSqrtOfTwo, Iteration::Reciprocal),
                         [](const ::testing::TestParamInfo<Iteration>& info) { return IterationName(info.param); });

// The square root converged at half the full length: its last
// ProductKeepFirst ran at N/2, while the transforms of the previous main
// loop's w at the full length N are still kept. The final ProductReuseFirst
// at N must multiply the new w, in core (b = 32768, band A) and out of core
// (b = 16384: N/2 in band A, N in band B).
TEST(Multiply, ReuseAfterAKeepAtHalfTheLengthMultipliesTheNewNumber) {
  for (std::int32_t b : {32768, 16384}) {
    NewtonSequence seq(b, true);
    testing::TestRun& st = seq.St();
    const std::int32_t words = seq.Run().fileWords;
    const Words y = RandomWords(30, words, 200000000);
    seq.Write(st.fileB, y);
    seq.Write(st.fileT, y);
    seq.Write(st.fileW, RandomWords(31, words, 200000000));
    seq.Step(st.fileW, st.fileB, st.fileT, kNumberWords, ProductKeepFirst);
    seq.Step(st.fileW, st.fileB, st.fileT, kNumberWords, ProductReuseFirst);
    seq.Write(st.fileW, RandomWords(32, words, 200000000));
    seq.SetFirstPass();
    seq.SetMeansAgreed(0);
    seq.Step(st.fileW, st.fileB, st.fileT, kNumberWords / 2, ProductKeepFirst);
    seq.Step(st.fileW, st.fileB, st.fileT, kNumberWords, ProductReuseFirst);
  }
}

// An out-of-core product in between fills the whole buffer: the spectra that
// band A's keeping modes left there are gone, and the reusing modes must
// load their x again.
TEST(Multiply, ReuseAfterAnOutOfCoreProductInBetweenLoadsAgain) {
  for (const auto& [keep, reuse] : {std::pair{ProductKeepFirst, ProductReuseFirst},
                                    std::pair{HalfSquare, HalfProductAfterHalfSquare}}) {
    NewtonSequence seq(kB, true);
    testing::TestRun& st = seq.St();
    const std::int32_t words = seq.Run().fileWords;
    for (WorkFile* file : {&st.fileA, &st.fileB, &st.fileT, &st.fileW}) {
      seq.Write(*file, RandomWords(40 + file->Descriptor(), words, 200000000));
    }
    seq.Step(st.fileW, st.fileB, st.fileT, 256, keep);
    seq.Step(st.fileA, st.fileA, st.fileB, 2048, Square);
    seq.Step(st.fileW, st.fileB, st.fileT, 256, reuse);
  }
}

}  // namespace
}  // namespace quillion
