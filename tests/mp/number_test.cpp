// The elementwise operations on numbers against exact integer arithmetic.
//
// Every case fills the work files with random garbage over their whole
// length, puts the operands into the leading n + 2 words, runs the operation
// and reads the whole result file back: words 1 ... n + 2 must hold the exact
// value (compared as integers scaled by R^(n+2) with GMP) in the normal word
// ranges, the slots beyond word n + 2 of the last block what the operation
// promises for them, and everything after that block, and every file that is
// not the result, must be untouched.
#include <gmp.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "mp/number.h"
#include "number_words.h"
#include "support/scratch.h"

namespace quillion {
namespace {

using testing::GarbageWords;
using testing::RandomWords;
using testing::ReadWords;
using testing::RunFixture;
using testing::WriteWords;
using testing::Words;
using testing::WordsToMpzFast;

constexpr std::int32_t R = testing::kRadix;

class Mpz {
 public:
  Mpz() { mpz_init(v_); }
  explicit Mpz(const Words& words) {
    mpz_init(v_);
    WordsToMpzFast(v_, words);
  }
  ~Mpz() { mpz_clear(v_); }
  Mpz(const Mpz&) = delete;
  Mpz& operator=(const Mpz&) = delete;
  mpz_ptr get() { return v_; }
  mpz_srcptr get() const { return v_; }

 private:
  mpz_t v_;
};

struct Geometry {
  std::int32_t blockWords;
  std::int32_t numberWords;
  std::int32_t n;
};

std::string Describe(const Geometry& g) {
  return "blockWords " + std::to_string(g.blockWords) + ", numberWords " + std::to_string(g.numberWords) +
         ", n " + std::to_string(g.n);
}

// Lengths from 2 to several blocks; n < blockWords keeps the whole number in
// block 1, n >= blockWords leaves the two guard words alone in the last block,
// n = numberWords ends in the last block of the file.
const Geometry kGeometries[] = {
    {512, 2048, 2},      {512, 2048, 4},     {512, 2048, 256},   {512, 2048, 512},
    {512, 2048, 1024},   {512, 2048, 2048},  {1024, 4096, 2},    {1024, 4096, 4096},
    {2048, 8192, 4096},  {16384, 65536, 32768},
};

std::int32_t FileWords(const Geometry& g) { return g.numberWords + g.blockWords; }
// Words up to the end of the block that holds word n + 2.
std::int32_t PassWords(const Geometry& g) { return ((g.n + 2 - 1) / g.blockWords + 1) * g.blockWords; }

enum class Pattern { Random, RandomBelowOne, AllNines, Zero, One, LastOne, LastWordR, LastWordZero };

const char* Name(Pattern p) {
  switch (p) {
    case Pattern::Random: return "random";
    case Pattern::RandomBelowOne: return "random below 1";
    case Pattern::AllNines: return "all words 99999999";
    case Pattern::Zero: return "zero";
    case Pattern::One: return "one";
    case Pattern::LastOne: return "last word 1";
    case Pattern::LastWordR: return "random, last word R";
    case Pattern::LastWordZero: return "random, last word 0";
  }
  return "?";
}

const Pattern kPatterns[] = {Pattern::Random,  Pattern::RandomBelowOne, Pattern::AllNines,  Pattern::Zero,
                             Pattern::One,     Pattern::LastOne,        Pattern::LastWordR, Pattern::LastWordZero};

Words MakeNumber(Pattern p, std::int32_t n, std::uint64_t seed) {
  const std::int32_t count = n + 2;
  Words w(static_cast<std::size_t>(count), 0);
  switch (p) {
    case Pattern::Random: return RandomWords(seed, count, 1000000000);
    case Pattern::RandomBelowOne: return RandomWords(seed, count, R);
    case Pattern::AllNines: return Words(static_cast<std::size_t>(count), R - 1);
    case Pattern::Zero: return w;
    case Pattern::One: w[0] = R; return w;
    case Pattern::LastOne: w.back() = 1; return w;
    case Pattern::LastWordR: w = RandomWords(seed, count, R); w.back() = R; return w;
    case Pattern::LastWordZero: w = RandomWords(seed, count, R); w.back() = 0; return w;
  }
  return w;
}

// What the slots beyond word n + 2 in the last block of a pass receive.
enum class Beyond { Zeroed, FromX, ResultKeepsItsOwn };

// Which work files the operands and the result are.
enum class Files { Distinct, ResultIsX, ResultIsY, AllSame };

const char* Name(Files f) {
  switch (f) {
    case Files::Distinct: return "x, y, z distinct";
    case Files::ResultIsX: return "z is x";
    case Files::ResultIsY: return "z is y";
    case Files::AllSame: return "x, y, z the same file";
  }
  return "?";
}

using RunOp = std::function<void(testing::TestRun&, WorkFile& x, WorkFile& y, WorkFile& z, std::int32_t n, std::int32_t arg)>;
// The exact result scaled by R^(n+2); false when the operands break the
// operation's precondition.
using Reference = std::function<bool(mpz_ptr out, mpz_srcptr x, mpz_srcptr y, std::int32_t n, std::int32_t arg)>;

struct OpCase {
  const char* name;
  int operands;  // 0: the result only, 1: x, 2: x and y
  bool inPlace;  // the result is always x
  Beyond beyond;
  std::int32_t lastWordMax;  // R - 1 when the last word comes out normalised, R when R may pass through
  std::vector<std::int32_t> args;
  RunOp run;
  Reference reference;
};

std::ostream& operator<<(std::ostream& os, const OpCase& op) { return os << op.name; }

void ScaleOf(mpz_ptr out, std::int32_t words) { mpz_ui_pow_ui(out, R, static_cast<unsigned long>(words)); }

const OpCase kOps[] = {
    {"ClearNumber", 0, false, Beyond::Zeroed, R - 1, {0},
     [](testing::TestRun& st, WorkFile&, WorkFile&, WorkFile& z, std::int32_t n, std::int32_t) { ClearNumber(st, z, n); },
     [](mpz_ptr out, mpz_srcptr, mpz_srcptr, std::int32_t, std::int32_t) {
       mpz_set_ui(out, 0);
       return true;
     }},
    {"CopyNumber", 1, false, Beyond::ResultKeepsItsOwn, R, {0},
     [](testing::TestRun& st, WorkFile& x, WorkFile&, WorkFile& z, std::int32_t n, std::int32_t) { CopyNumber(st, x, z, n); },
     [](mpz_ptr out, mpz_srcptr x, mpz_srcptr, std::int32_t, std::int32_t) {
       mpz_set(out, x);
       return true;
     }},
    {"AddNumbers", 2, false, Beyond::FromX, R - 1, {0},
     [](testing::TestRun& st, WorkFile& x, WorkFile& y, WorkFile& z, std::int32_t n, std::int32_t) {
       AddNumbers(st, x, y, z, n);
     },
     [](mpz_ptr out, mpz_srcptr x, mpz_srcptr y, std::int32_t, std::int32_t) {
       mpz_add(out, x, y);
       return true;
     }},
    {"SubtractNumbers", 2, false, Beyond::FromX, R, {0},
     [](testing::TestRun& st, WorkFile& x, WorkFile& y, WorkFile& z, std::int32_t n, std::int32_t) {
       SubtractNumbers(st, x, y, z, n);
     },
     [](mpz_ptr out, mpz_srcptr x, mpz_srcptr y, std::int32_t, std::int32_t) {
       if (mpz_cmp(x, y) < 0) return false;
       mpz_sub(out, x, y);
       return true;
     }},
    {"SubtractFromInteger", 1, false, Beyond::FromX, R, {1, 2, 21},
     [](testing::TestRun& st, WorkFile& x, WorkFile&, WorkFile& z, std::int32_t n, std::int32_t k) {
       SubtractFromInteger(st, k, x, z, n);
     },
     [](mpz_ptr out, mpz_srcptr x, mpz_srcptr, std::int32_t n, std::int32_t k) {
       ScaleOf(out, n + 2);
       mpz_mul_ui(out, out, static_cast<unsigned long>(k));
       // x = k is allowed too, but its exact zero comes out in the complement
       // form (-1, R - 1, ..., R - 1, R), outside the word ranges checked here.
       if (mpz_cmp(x, out) >= 0) return false;
       mpz_sub(out, out, x);
       return true;
     }},
    {"MultiplyBySmall", 1, false, Beyond::FromX, R - 1, {0, 1, 2, 7, 12345, 67108864},
     [](testing::TestRun& st, WorkFile& x, WorkFile&, WorkFile& z, std::int32_t n, std::int32_t k) {
       MultiplyBySmall(st, x, k, z, n);
     },
     [](mpz_ptr out, mpz_srcptr x, mpz_srcptr, std::int32_t, std::int32_t k) {
       mpz_mul_ui(out, x, static_cast<unsigned long>(k));
       return true;
     }},
    {"HalveNumber", 1, true, Beyond::ResultKeepsItsOwn, R, {0},
     [](testing::TestRun& st, WorkFile& x, WorkFile&, WorkFile&, std::int32_t n, std::int32_t) { HalveNumber(st, x, n); },
     [](mpz_ptr out, mpz_srcptr x, mpz_srcptr, std::int32_t, std::int32_t) {
       mpz_fdiv_q_2exp(out, x, 1);
       return true;
     }},
    {"MultiplyByPowerOfTwo", 1, true, Beyond::ResultKeepsItsOwn, R, {0, 1, 25, 26, 27, 52, 53},
     [](testing::TestRun& st, WorkFile& x, WorkFile&, WorkFile&, std::int32_t n, std::int32_t e) {
       MultiplyByPowerOfTwo(st, x, e, n);
     },
     [](mpz_ptr out, mpz_srcptr x, mpz_srcptr, std::int32_t, std::int32_t e) {
       mpz_mul_2exp(out, x, static_cast<mp_bitcnt_t>(e));
       return true;
     }},
};

// Operand pairs of the two-operand operations: random ones, and the
// extremes where a carry or borrow runs through every word and every block,
// or where a last word R comes in.
const std::pair<Pattern, Pattern> kPairs[] = {
    {Pattern::Random, Pattern::Random},         {Pattern::RandomBelowOne, Pattern::Random},
    {Pattern::AllNines, Pattern::LastOne},      {Pattern::AllNines, Pattern::AllNines},
    {Pattern::One, Pattern::LastOne},           {Pattern::LastWordR, Pattern::RandomBelowOne},
    {Pattern::RandomBelowOne, Pattern::LastWordR}, {Pattern::LastWordR, Pattern::LastWordR},
    {Pattern::LastWordZero, Pattern::AllNines}, {Pattern::Zero, Pattern::LastWordR},
};

// Runs one case and checks the whole of every file. Returns false when the
// operands break the operation's precondition (the case is then not run).
bool RunCase(RunFixture& f, const Geometry& g, const OpCase& op, Files files, std::int32_t arg, Words x, Words y,
             std::uint64_t seed) {
  WorkFile* fileX = &f.st.fileA;
  WorkFile* fileY = files == Files::AllSame ? &f.st.fileA : &f.st.fileB;
  WorkFile* fileZ = &f.st.fileT;
  if (files == Files::ResultIsX || files == Files::AllSame) fileZ = fileX;
  if (files == Files::ResultIsY) fileZ = fileY;
  if (files == Files::AllSame) y = x;

  Mpz vx(x), vy(y), expected;
  if (!op.reference(expected.get(), vx.get(), vy.get(), g.n, arg)) return false;
  // Word 1 must stay below 2^31: scaled, the result must stay below
  // 2^31 R^(n+1). Where a factor is too large for the operand, the operand's
  // leading words are cleared until the result fits.
  Mpz limit;
  ScaleOf(limit.get(), g.n + 1);
  mpz_mul_2exp(limit.get(), limit.get(), 31);
  for (std::size_t lead = 0; mpz_cmp(expected.get(), limit.get()) >= 0; ++lead) {
    if (op.operands != 1 || lead >= x.size()) return false;
    x[lead] = 0;
    WordsToMpzFast(vx.get(), x);
    if (!op.reference(expected.get(), vx.get(), vy.get(), g.n, arg)) return false;
  }

  const std::int32_t fileWords = FileWords(g);
  Words beforeA = GarbageWords(static_cast<std::size_t>(fileWords), seed * 3 + 1);
  Words beforeB = GarbageWords(static_cast<std::size_t>(fileWords), seed * 3 + 2);
  Words beforeT = GarbageWords(static_cast<std::size_t>(fileWords), seed * 3 + 3);
  if (op.operands >= 1) std::copy(x.begin(), x.end(), beforeA.begin());
  if (op.operands == 2 && fileY != fileX) std::copy(y.begin(), y.end(), beforeB.begin());
  WriteWords(f.st.fileA, beforeA);
  WriteWords(f.st.fileB, beforeB);
  WriteWords(f.st.fileT, beforeT);
  auto before = [&](const WorkFile* file) -> const Words& {
    return file == &f.st.fileA ? beforeA : file == &f.st.fileB ? beforeB : beforeT;
  };

  op.run(f.st, *fileX, *fileY, *fileZ, g.n, arg);

  const Words result = ReadWords(*fileZ, fileWords);
  const std::size_t count = static_cast<std::size_t>(g.n) + 2;
  Mpz got(Words(result.begin(), result.begin() + static_cast<std::ptrdiff_t>(count)));
  EXPECT_EQ(mpz_cmp(got.get(), expected.get()), 0) << "value of the result";
  EXPECT_GE(result[0], 0) << "word 1";
  for (std::size_t k = 1; k + 1 < count; ++k) {
    if (result[k] < 0 || result[k] >= R) {
      ADD_FAILURE() << "word " << k + 1 << " = " << result[k] << " is out of range";
      break;
    }
  }
  EXPECT_GE(result[count - 1], 0) << "last word";
  EXPECT_LE(result[count - 1], op.lastWordMax) << "last word";

  // Beyond word n + 2: the rest of the last block as promised, then nothing
  // touched.
  Words expectedTail = before(fileZ);
  for (std::int32_t k = g.n + 2; k < PassWords(g); ++k) {
    const auto i = static_cast<std::size_t>(k);
    if (op.beyond == Beyond::Zeroed) expectedTail[i] = 0;
    if (op.beyond == Beyond::FromX) expectedTail[i] = before(fileX)[i];
  }
  EXPECT_TRUE(std::equal(result.begin() + static_cast<std::ptrdiff_t>(count), result.end(),
                         expectedTail.begin() + static_cast<std::ptrdiff_t>(count)))
      << "the words beyond word n + 2";
  for (const WorkFile* file : {&f.st.fileA, &f.st.fileB, &f.st.fileT}) {
    if (file != fileZ) {
      EXPECT_EQ(ReadWords(*file, fileWords), before(file)) << file->Name() << " was changed";
    }
  }
  EXPECT_TRUE(f.platform.messages.empty());
  return true;
}

class ElementwiseOperation : public ::testing::TestWithParam<OpCase> {};

TEST_P(ElementwiseOperation, AgreesWithExactArithmetic) {
  const OpCase& op = GetParam();
  std::vector<Files> fileChoices;
  if (op.inPlace) {
    fileChoices = {Files::ResultIsX};
  } else if (op.operands == 2) {
    fileChoices = {Files::Distinct, Files::ResultIsX, Files::ResultIsY, Files::AllSame};
  } else if (op.operands == 1) {
    fileChoices = {Files::Distinct, Files::ResultIsX};
  } else {
    fileChoices = {Files::Distinct};
  }
  std::vector<std::pair<Pattern, Pattern>> operands;
  if (op.operands == 2) {
    operands.assign(std::begin(kPairs), std::end(kPairs));
  } else {
    for (Pattern p : op.operands == 1 ? std::vector<Pattern>(std::begin(kPatterns), std::end(kPatterns))
                                      : std::vector<Pattern>{Pattern::Zero}) {
      operands.push_back({p, Pattern::Zero});
    }
  }

  int ran = 0, tried = 0;
  std::uint64_t seed = 1;
  for (const Geometry& g : kGeometries) {
    RunFixture f(g.numberWords, g.blockWords);
    for (Files files : fileChoices) {
      for (const auto& [px, py] : operands) {
        for (std::int32_t arg : op.args) {
          ++seed;
          SCOPED_TRACE(Describe(g) + "; " + Name(files) + "; x " + Name(px) + ", y " + Name(py) + "; argument " +
                       std::to_string(arg));
          Words x = MakeNumber(px, g.n, seed * 7 + 1);
          Words y = MakeNumber(py, g.n, seed * 7 + 2);
          bool done = RunCase(f, g, op, files, arg, x, y, seed);
          if (!done && op.operands == 2 && files != Files::AllSame) {
            done = RunCase(f, g, op, files, arg, y, x, seed);  // x >= y for the subtraction
          }
          ran += done ? 1 : 0;
          ++tried;
          if (::testing::Test::HasFailure()) return;
        }
      }
    }
  }
  // The precondition may rule out a few combinations, never most of them.
  EXPECT_GT(ran, tried * 3 / 4);
}

INSTANTIATE_TEST_SUITE_P(Numbers, ElementwiseOperation, ::testing::ValuesIn(kOps),
                         [](const ::testing::TestParamInfo<OpCase>& info) { return std::string(info.param.name); });

// The exact words of the extremes, including the unnormalised last word R
// that a subtraction from an integer leaves when the last word of its operand
// is 0, and the operations that pass it on.
struct ExactCase {
  const char* name;
  bool resultInY;  // the result goes into y; otherwise over x
  std::function<void(testing::TestRun&, WorkFile& x, WorkFile& y, std::int32_t n)> run;
  std::function<Words(std::int32_t n)> x, y, expected;
};

Words WordsOf(std::int32_t n, std::int32_t first, std::int32_t middle, std::int32_t last) {
  Words w(static_cast<std::size_t>(n) + 2, middle);
  w.front() = first;
  w.back() = last;
  return w;
}

Words Zeros(std::int32_t n) { return WordsOf(n, 0, 0, 0); }

const ExactCase kExactCases[] = {
    {"0.99999999... + R^-(n+2) carries into word 1", false,
     [](testing::TestRun& st, WorkFile& x, WorkFile& y, std::int32_t n) { AddNumbers(st, x, y, x, n); },
     [](std::int32_t n) { return WordsOf(n, R - 1, R - 1, R - 1); },
     [](std::int32_t n) { return WordsOf(n, 0, 0, 1); },
     [](std::int32_t n) { return WordsOf(n, R, 0, 0); }},
    {"1 - R^-(n+2) borrows through every word", false,
     [](testing::TestRun& st, WorkFile& x, WorkFile& y, std::int32_t n) { SubtractNumbers(st, x, y, x, n); },
     [](std::int32_t n) { return WordsOf(n, R, 0, 0); },
     [](std::int32_t n) { return WordsOf(n, 0, 0, 1); },
     [](std::int32_t n) { return WordsOf(n, R - 1, R - 1, R - 1); }},
    {"1 - 0.75 leaves the last word R", true,
     [](testing::TestRun& st, WorkFile& x, WorkFile& y, std::int32_t n) { SubtractFromInteger(st, 1, x, y, n); },
     [](std::int32_t n) { return WordsOf(n, 75000000, 0, 0); }, Zeros,
     [](std::int32_t n) { return WordsOf(n, 24999999, R - 1, R); }},
    {"a copy passes the last word R on", true,
     [](testing::TestRun& st, WorkFile& x, WorkFile& y, std::int32_t n) { CopyNumber(st, x, y, n); },
     [](std::int32_t n) { return WordsOf(n, 24999999, R - 1, R); }, Zeros,
     [](std::int32_t n) { return WordsOf(n, 24999999, R - 1, R); }},
    {"a subtraction passes the last word R on", false,
     [](testing::TestRun& st, WorkFile& x, WorkFile& y, std::int32_t n) { SubtractNumbers(st, x, y, x, n); },
     [](std::int32_t n) { return WordsOf(n, 24999999, R - 1, R); },
     [](std::int32_t n) { return WordsOf(n, 1, 0, 0); },
     [](std::int32_t n) { return WordsOf(n, 24999998, R - 1, R); }},
    {"an addition normalises a last word R", false,
     [](testing::TestRun& st, WorkFile& x, WorkFile& y, std::int32_t n) { AddNumbers(st, x, y, x, n); },
     [](std::int32_t n) { return WordsOf(n, 24999999, R - 1, R); }, Zeros,
     [](std::int32_t n) { return WordsOf(n, 25000000, 0, 0); }},
    {"two last words R carry 2, which runs on through words R - 1", false,
     [](testing::TestRun& st, WorkFile& x, WorkFile& y, std::int32_t n) { AddNumbers(st, x, y, x, n); },
     [](std::int32_t n) { return WordsOf(n, 1, R - 1, R); },
     [](std::int32_t n) { return WordsOf(n, 0, 0, R); },
     // The last words R + R leave 0 and carry 2; word n + 1 becomes
     // R - 1 + 2 = R + 1, that is 1 and a carry of 1, which clears every
     // word R - 1 above it and makes word 1 2.
     [](std::int32_t n) {
       Words w = WordsOf(n, 2, 0, 0);
       w[static_cast<std::size_t>(n)] = 1;  // word n + 1
       return w;
     }},
    {"halving 1.0", false,
     [](testing::TestRun& st, WorkFile& x, WorkFile&, std::int32_t n) { HalveNumber(st, x, n); },
     [](std::int32_t n) { return WordsOf(n, R, 0, 0); }, Zeros,
     [](std::int32_t n) { return WordsOf(n, 50000000, 0, 0); }},
    {"halving word 1 = 1 moves half a unit into word 2", false,
     [](testing::TestRun& st, WorkFile& x, WorkFile&, std::int32_t n) { HalveNumber(st, x, n); },
     [](std::int32_t n) { return WordsOf(n, 1, 0, 0); }, Zeros,
     [](std::int32_t n) {
       Words w = Zeros(n);
       w[1] = 50000000;
       return w;
     }},
    {"halving passes a last word R on when a remainder comes down", false,
     [](testing::TestRun& st, WorkFile& x, WorkFile&, std::int32_t n) { HalveNumber(st, x, n); },
     [](std::int32_t n) {
       Words w = WordsOf(n, 0, 0, R);
       w[static_cast<std::size_t>(n)] = 1;  // word n + 1
       return w;
     },
     Zeros, [](std::int32_t n) { return WordsOf(n, 0, 0, R); }},
    {"2^26 times 0.9999..., the largest factor that stays exact", true,
     [](testing::TestRun& st, WorkFile& x, WorkFile& y, std::int32_t n) { MultiplyBySmall(st, x, 67108864, y, n); },
     [](std::int32_t n) { return WordsOf(n, 0, R - 1, R - 1); }, Zeros,
     // 2^26 (R^(n+1) - 1) = (2^26 - 1) R^(n+1) + (R^(n+1) - 2^26)
     [](std::int32_t n) { return WordsOf(n, 67108863, R - 1, R - 67108864); }},
};

TEST(ElementwiseOperation, ExactWordsAtTheExtremes) {
  const Geometry geometries[] = {{512, 2048, 2}, {512, 2048, 1024}, {1024, 4096, 4096}};
  for (const Geometry& g : geometries) {
    RunFixture f(g.numberWords, g.blockWords);
    for (const ExactCase& c : kExactCases) {
      SCOPED_TRACE(Describe(g) + "; " + c.name);
      Words fileX(static_cast<std::size_t>(FileWords(g)), 0), fileY = fileX;
      const Words x = c.x(g.n), y = c.y(g.n);
      std::copy(x.begin(), x.end(), fileX.begin());
      std::copy(y.begin(), y.end(), fileY.begin());
      WriteWords(f.st.fileA, fileX);
      WriteWords(f.st.fileB, fileY);
      c.run(f.st, f.st.fileA, f.st.fileB, g.n);
      EXPECT_EQ(ReadWords(c.resultInY ? f.st.fileB : f.st.fileA, g.n + 2), c.expected(g.n));
    }
  }
}

}  // namespace
}  // namespace quillion
