// The plain pass-by-pass transform pair: every radix-8 pass sweeps the whole
// buffer, groups in order g = 0, 1, ..., and the reorderings swap one pair at
// a time. The production transform must give the same bits. It takes its
// cosines and sines from the production CosSin, which is checked on its own
// against correctly rounded values.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "fft/passes.h"

namespace quillion::reference {

// Literal values of pi, sqrt(2)/2, sqrt(2), cos(pi/8) and sin(pi/8); the fixed-angle blocks use
// these bits with no CosSin call.
inline constexpr double kPi = 3.141592653589793;
inline constexpr double kHalfSqrt2 = 0.7071067811865476;
inline constexpr double kSqrt2 = 1.4142135623730951;
inline constexpr double kCosPi8 = 0.9238795325112867;
inline constexpr double kSinPi8 = 0.3826834323650898;

// c[j] and s[j] hold the cosine and sine of j times one angle for j = 1 to 7; index 0 stays zero
// and no pass reads it.
struct TwiddleSet {
  double c[8];
  double s[8];
};

// Reflects r inside its octave [o, 2o), o being the largest power of two not above r, so r and the
// result add to 3o - 1: 6 gives 5 and 16 gives 31.
inline std::size_t MirrorBlock(std::size_t r) {
  std::size_t octave = 1;
  while (octave * 2 <= r) octave *= 2;
  return 3 * octave - 1 - r;
}


// Only the first angle comes from CosSin; multiples 2 to 7 follow by angle sums of lower ones
// (1+1, 2+1, 2+2, 2+3, 3+3, 3+4), so their bits carry these roundings and the lines cannot be
// reordered. A sign other than positive negates s[1], and through the formulas every s[j] exactly,
// giving the negative angle.
inline TwiddleSet MakeTwiddleSet(double theta, int sign) {
  TwiddleSet t{};
  double* c = t.c;
  double* s = t.s;
  double sine;
  quillion::CosSin(theta, c[1], sine);
  s[1] = sign > 0 ? sine : -sine;
  c[2] = c[1] * c[1] - s[1] * s[1];
  s[2] = 2.0 * s[1] * c[1];
  c[3] = c[2] * c[1] - s[1] * s[2];
  s[3] = s[1] * c[2] + c[1] * s[2];
  c[4] = c[2] * c[2] - s[2] * s[2];
  s[4] = 2.0 * c[2] * s[2];
  c[5] = c[2] * c[3] - s[2] * s[3];
  s[5] = s[2] * c[3] + c[2] * s[3];
  c[6] = c[3] * c[3] - s[3] * s[3];
  s[6] = 2.0 * c[3] * s[3];
  c[7] = c[3] * c[4] - s[3] * s[4];
  s[7] = s[3] * c[4] + c[3] * s[4];
  return t;
}

// g is bit-reversed over log2(groupSize/16) bits to r, and the angle is 2r times pi/groupSize. At
// groupSize 64 there are 2 bits, so g = 1 (01) becomes 2 (10), the angle 4*pi/64.
inline double GroupAngle(std::size_t g, std::size_t groupSize) {
  std::size_t bits = 0;
  while ((std::size_t{16} << bits) < groupSize) ++bits;
  std::size_t rev = 0;
  for (std::size_t b = 0; b < bits; ++b) rev |= ((g >> b) & 1u) << (bits - 1 - b);
  // The quotient is rounded first and then scaled by the whole number 2r.
  const double step = kPi / static_cast<double>(groupSize);
  return static_cast<double>(2 * rev) * step;
}

// First pass when m = 1 (mod 3): with a zero upper half the butterfly a + b, a - b yields a twice,
// so the upper half only gets a copy and is never read.
inline void HalfZeroRadix2Pass(std::size_t s, double* buffer) {
  for (std::size_t k = 0; k < s; ++k) buffer[s + k] = buffer[k];
}

// First pass when m = 2 (mod 3), rows 2 and 3 taken as zero and unread. At m = 2, [a, b, 0, 0]
// becomes [a + b, a - b, a, b]: Y_0, Y_2, then the real and imaginary parts of Y_1 = a + ib.
inline void HalfZeroRadix4Pass(std::size_t s, double* buffer) {
  for (std::size_t k = 0; k < s; ++k) {
    const double a = buffer[k];
    const double b = buffer[s + k];
    buffer[2 * s + k] = a;
    buffer[3 * s + k] = b;
    buffer[k] = a + b;
    buffer[s + k] = a - b;
  }
}

// Last pass of the inverse when m = 1 (mod 3); it does not scale, the 1/n at the end of
// InverseTransform does.
inline void Radix2SynthesisPass(std::size_t s, double* buffer) {
  for (std::size_t k = 0; k < s; ++k) {
    const double a = buffer[k];
    const double b = buffer[s + k];
    buffer[k] = a + b;
    buffer[s + k] = a - b;
  }
}

// Rows 2 and 3 stand for a value whose conjugate is not stored, so they enter doubled; at m = 2
// the outputs are y0 + y1 + 2y2, y0 - y1 + 2y3, y0 + y1 - 2y2 and y0 - y1 - 2y3, four times
// DirectInverse's values.
inline void Radix4SynthesisPass(std::size_t s, double* buffer) {
  for (std::size_t k = 0; k < s; ++k) {
    const double b0 = buffer[k];
    const double b1 = buffer[s + k];
    const double t2 = 2.0 * buffer[2 * s + k];
    const double t3 = 2.0 * buffer[3 * s + k];
    buffer[k] = (b0 + b1) + t2;
    buffer[2 * s + k] = (b0 + b1) - t2;
    buffer[s + k] = (b0 - b1) + t3;
    buffer[3 * s + k] = (b0 - b1) - t3;
  }
}


constexpr double h = kHalfSqrt2;
constexpr double c8 = kCosPi8;
constexpr double s8 = kSinPi8;

// Block 0 of the first pass of a transform with m = 0 (mod 3): rows 4 to 7
// are zero and not read.
inline void AnalysisBlock0HalfZero(std::size_t s, double* x) {
  // Follows AnalysisBlock0 term by term with t_j and t_{j+4} both replaced by x_j, which is what
  // its sums and differences reduce to when rows 4 to 7 are zero.
  for (std::size_t k = 0; k < s; ++k) {
    const double x0 = x[k], x1 = x[s + k], x2 = x[2 * s + k], x3 = x[3 * s + k];
    const double p = h * (x1 - x3);
    const double q = h * (x1 + x3);
    x[k] = (x0 + x2) + (x1 + x3);
    x[s + k] = (x0 + x2) - (x1 + x3);
    x[2 * s + k] = x0 - x2;
    x[3 * s + k] = x1 - x3;
    x[4 * s + k] = x0 + p;
    x[5 * s + k] = q - x2;
    x[6 * s + k] = x0 - p;
    x[7 * s + k] = x2 + q;
  }
}

// Eight-point transform of each column k with no twiddles, giving Y_0, Y_4, Re Y_2, Im Y_2, Re
// Y_1, Im Y_3, Re Y_3, Im Y_1; ReverseOddRuns later puts the two swapped imaginary parts back. All
// eight inputs are read before any store, so the work is in place.
inline void AnalysisBlock0(std::size_t s, double* x) {
  for (std::size_t k = 0; k < s; ++k) {
    const double x0 = x[k], x1 = x[s + k], x2 = x[2 * s + k], x3 = x[3 * s + k];
    const double x4 = x[4 * s + k], x5 = x[5 * s + k], x6 = x[6 * s + k], x7 = x[7 * s + k];
    const double t0 = x0 + x4, t1 = x1 + x5, t2 = x2 + x6, t3 = x3 + x7;
    const double t4 = x0 - x4, t5 = x1 - x5, t6 = x2 - x6, t7 = x3 - x7;
    const double p = h * (t5 - t7);
    const double q = h * (t5 + t7);
    x[k] = (t0 + t2) + (t1 + t3);
    x[s + k] = (t0 + t2) - (t1 + t3);
    x[2 * s + k] = t0 - t2;
    x[3 * s + k] = t1 - t3;
    x[4 * s + k] = t4 + p;
    x[5 * s + k] = q - t6;
    x[6 * s + k] = t4 - p;
    x[7 * s + k] = t6 + q;
  }
}

// Block 1 takes its twiddles from h, c8 and s8 rather than a TwiddleSet, and stores its results in
// the row order 0, 6, 7, 1, 2, 4, 5, 3.
inline void AnalysisBlock1(std::size_t s, double* x) {
  for (std::size_t k = 0; k < s; ++k) {
    const double x0 = x[k], x1 = x[s + k], x2 = x[2 * s + k], x3 = x[3 * s + k];
    const double x4 = x[4 * s + k], x5 = x[5 * s + k], x6 = x[6 * s + k], x7 = x[7 * s + k];
    const double p = h * (x2 - x6), q = h * (x2 + x6);
    const double pp = h * (x3 - x7), qq = h * (x3 + x7);
    const double a0 = x0 + p, b0 = x4 + q, a1 = x1 + pp, b1 = x5 + qq;
    const double a2 = x0 - p, b2 = x4 - q, a3 = x1 - pp, b3 = x5 - qq;
    const double u = a1 * c8 - b1 * s8;
    const double v = b1 * c8 + a1 * s8;
    const double uu = -a3 * s8 - b3 * c8;
    const double vv = a3 * c8 - b3 * s8;
    x[k] = a0 + u;
    x[6 * s + k] = a0 - u;
    x[7 * s + k] = b0 + v;
    x[s + k] = v - b0;
    x[2 * s + k] = a2 + uu;
    x[4 * s + k] = a2 - uu;
    x[5 * s + k] = b2 + vv;
    x[3 * s + k] = vv - b2;
  }
}

// Works block 2g and its mirror as one complex block: row j of ra and of rb form a + ib, turned by
// j times the group angle into P and Q, then eight-point butterflies spread sixteen results over
// both blocks.
inline void AnalysisPair(std::size_t s, const TwiddleSet& tw, double* ra, double* rb) {
  const double* c = tw.c;
  const double* sn = tw.s;
  for (std::size_t k = 0; k < s; ++k) {
    double P[8], Q[8];
    P[0] = ra[k];
    Q[0] = rb[k];
    // Row 0 has the zero angle, so it skips the multiply and keeps its exact value.
    for (int j = 1; j < 8; ++j) {
      const double a = ra[j * s + k], b = rb[j * s + k];
      P[j] = a * c[j] - b * sn[j];
      Q[j] = a * sn[j] + b * c[j];
    }
    const double e0 = P[0] + P[4], e1 = P[0] - P[4], e2 = P[2] + P[6], e3 = P[2] - P[6];
    const double o0 = P[1] + P[5], o1 = P[1] - P[5], o2 = P[3] + P[7], o3 = P[3] - P[7];
    const double f0 = Q[0] + Q[4], f1 = Q[0] - Q[4], f2 = Q[2] + Q[6], f3 = Q[2] - Q[6];
    const double w0 = Q[1] + Q[5], w1 = Q[1] - Q[5], w2 = Q[3] + Q[7], w3 = Q[3] - Q[7];
    const double u1 = h * ((o1 - w3) - (o3 + w1));
    const double u2 = h * ((o1 - w3) + (o3 + w1));
    const double u3 = -h * ((o1 + w3) + (w1 - o3));
    const double u4 = h * ((o1 + w3) - (w1 - o3));
    ra[k] = (e0 + e2) + (o0 + o2);
    ra[s + k] = (w0 + w2) - (f0 + f2);
    ra[2 * s + k] = (e0 - e2) - (w0 - w2);
    ra[3 * s + k] = (o0 - o2) - (f0 - f2);
    ra[4 * s + k] = (e1 - f3) + u1;
    ra[5 * s + k] = u2 - (e3 + f1);
    ra[6 * s + k] = (e1 + f3) + u3;
    ra[7 * s + k] = u4 - (f1 - e3);
    rb[7 * s + k] = (f0 + f2) + (w0 + w2);
    rb[6 * s + k] = (e0 + e2) - (o0 + o2);
    rb[4 * s + k] = (e0 - e2) + (w0 - w2);
    rb[5 * s + k] = (f0 - f2) + (o0 - o2);
    rb[2 * s + k] = (e1 - f3) - u1;
    rb[3 * s + k] = u2 + (e3 + f1);
    rb[k] = (e1 + f3) - u3;
    rb[s + k] = u4 + (f1 - e3);
  }
}

// Counterpart of AnalysisBlock0 without scaling: rows 2 to 7 stand for values whose conjugates are
// not stored, so each enters doubled.
inline void SynthesisBlock0(std::size_t s, double* x) {
  for (std::size_t k = 0; k < s; ++k) {
    const double x0 = x[k], x1 = x[s + k], x2 = x[2 * s + k], x3 = x[3 * s + k];
    const double x4 = x[4 * s + k], x5 = x[5 * s + k], x6 = x[6 * s + k], x7 = x[7 * s + k];
    const double u0 = x0 + x1, u1 = x0 - x1;
    const double v0 = u0 + 2.0 * x2, v2 = u0 - 2.0 * x2;
    const double v1 = u1 + 2.0 * x3, v3 = u1 - 2.0 * x3;
    const double w0 = 2.0 * (x4 + x6);
    const double w2 = 2.0 * (x7 - x5);
    const double w1 = 2.0 * h * ((x7 + x5) + (x4 - x6));
    const double w3 = 2.0 * h * ((x7 + x5) - (x4 - x6));
    x[k] = v0 + w0;
    x[4 * s + k] = v0 - w0;
    x[s + k] = v1 + w1;
    x[5 * s + k] = v1 - w1;
    x[2 * s + k] = v2 + w2;
    x[6 * s + k] = v2 - w2;
    x[3 * s + k] = v3 + w3;
    x[7 * s + k] = v3 - w3;
  }
}

inline void SynthesisBlock1(std::size_t s, double* x) {
  for (std::size_t k = 0; k < s; ++k) {
    const double x0 = x[k], x1 = x[s + k], x2 = x[2 * s + k], x3 = x[3 * s + k];
    const double x4 = x[4 * s + k], x5 = x[5 * s + k], x6 = x[6 * s + k], x7 = x[7 * s + k];
    const double al0 = x0 + x6, al1 = x7 - x1, al2 = x0 - x6, al3 = x7 + x1;
    const double be0 = x2 + x4, be1 = x5 - x3, be2 = x2 - x4, be3 = x5 + x3;
    const double p = al3 * s8 + al2 * c8;
    const double q = al3 * c8 - al2 * s8;
    const double pp = be3 * c8 - be2 * s8;
    const double qq = -be3 * s8 - be2 * c8;
    x[k] = 2.0 * (al0 + be0);
    x[4 * s + k] = 2.0 * (al1 + be1);
    x[s + k] = 2.0 * (p + pp);
    x[5 * s + k] = 2.0 * (q + qq);
    x[2 * s + k] = kSqrt2 * ((al1 - be1) + (al0 - be0));
    x[6 * s + k] = kSqrt2 * ((al1 - be1) - (al0 - be0));
    x[3 * s + k] = kSqrt2 * ((q - qq) + (p - pp));
    x[7 * s + k] = kSqrt2 * ((q - qq) - (p - pp));
  }
}

// Reverses AnalysisPair's order, butterflies first and turning last, so with a TwiddleSet of sign
// -1 each row turns back by the angle analysis gave it.
inline void SynthesisPair(std::size_t s, const TwiddleSet& tw, double* ra, double* rb) {
  const double* c = tw.c;
  const double* sn = tw.s;
  for (std::size_t k = 0; k < s; ++k) {
    double a[8], b[8];
    for (int j = 0; j < 8; ++j) {
      a[j] = ra[j * s + k];
      b[j] = rb[j * s + k];
    }
    const double e0 = (a[0] + b[6]) + (a[2] + b[4]), e1 = (a[0] + b[6]) - (a[2] + b[4]);
    const double f0 = (b[7] - a[1]) + (b[5] - a[3]), f1 = (b[7] - a[1]) - (b[5] - a[3]);
    const double m0 = (a[0] - b[6]) + (b[5] + a[3]), m1 = (a[0] - b[6]) - (b[5] + a[3]);
    const double j0 = (b[7] + a[1]) + (b[4] - a[2]), j1 = (b[7] + a[1]) - (b[4] - a[2]);
    const double h0 = (b[3] - a[5]) + (b[1] - a[7]), h1 = (b[3] - a[5]) - (b[1] - a[7]);
    const double y0 = (a[4] + b[2]) + (a[6] + b[0]), y1 = (a[6] + b[0]) - (a[4] + b[2]);
    const double al = h * ((b[3] + a[5]) + (a[4] - b[2]));
    const double be = h * ((b[3] + a[5]) - (a[4] - b[2]));
    const double ga = -h * ((a[6] - b[0]) - (b[1] + a[7]));
    const double de = -h * ((b[1] + a[7]) + (a[6] - b[0]));
    const double k0 = al + ga, k1 = ga - al, l0 = be + de, l1 = be - de;
    double u[8], v[8];
    u[1] = m0 + k0, v[1] = j0 + l0;
    u[2] = e1 + h1, v[2] = f1 + y1;
    u[3] = m1 + l1, v[3] = j1 + k1;
    u[4] = e0 - y0, v[4] = f0 - h0;
    u[5] = m0 - k0, v[5] = j0 - l0;
    u[6] = e1 - h1, v[6] = f1 - y1;
    u[7] = m1 - l1, v[7] = j1 - k1;
    ra[k] = e0 + y0;
    rb[k] = f0 + h0;
    for (int j = 1; j < 8; ++j) {
      ra[j * s + k] = u[j] * c[j] - v[j] * sn[j];
      rb[j * s + k] = u[j] * sn[j] + v[j] * c[j];
    }
  }
}


// Covers groupSize/8 blocks of 8s values, n = s * groupSize. groupSize 8 arises only as the first
// pass when m = 0 (mod 3). Otherwise group g pairs block 2g with its mirror: at 64 that is 2 with
// 3, 4 with 7, 6 with 5, so each of the eight blocks is worked once; at 16 the loop is empty.
inline void Radix8AnalysisPass(std::size_t s, std::size_t groupSize, double* buffer) {
  const std::size_t blockLength = 8 * s;
  if (groupSize == 8) {
    AnalysisBlock0HalfZero(s, buffer);
    return;
  }
  AnalysisBlock0(s, buffer);
  AnalysisBlock1(s, buffer + blockLength);
  for (std::size_t g = 1; g < groupSize / 16; ++g) {
    const TwiddleSet tw = MakeTwiddleSet(GroupAngle(g, groupSize), +1);
    const std::size_t r = 2 * g;
    AnalysisPair(s, tw, buffer + r * blockLength, buffer + MirrorBlock(r) * blockLength);
  }
}

// Same walk with negated angles; at groupSize 8 block 0 is read in full, there being no half-zero
// synthesis.
inline void Radix8SynthesisPass(std::size_t s, std::size_t groupSize, double* buffer) {
  const std::size_t blockLength = 8 * s;
  SynthesisBlock0(s, buffer);
  if (groupSize == 8) return;
  SynthesisBlock1(s, buffer + blockLength);
  for (std::size_t g = 1; g < groupSize / 16; ++g) {
    const TwiddleSet tw = MakeTwiddleSet(GroupAngle(g, groupSize), -1);
    const std::size_t r = 2 * g;
    SynthesisPair(s, tw, buffer + r * blockLength, buffer + MirrorBlock(r) * blockLength);
  }
}

// In each run [h, 2h), h = 2, 4, ..., n/2, the odd indices are reversed and the even ones stay: i
// goes to 3h - i, so at h = 8 the swaps are 9 with 15 and 11 with 13.
inline void ReverseOddRuns(std::int32_t m, double* buffer) {
  const std::size_t n = std::size_t{1} << m;
  for (std::size_t h = 2; h <= n / 2; h *= 2) {
    for (std::size_t i = h + 1, j = 2 * h - 1; i < j; i += 2, j -= 2) std::swap(buffer[i], buffer[j]);
  }
}

// Exchanges pair p with pair q, p's m-1 bits reversed; swapping only when p < q does each exchange
// once and leaves palindromes alone. At m = 3 pairs 1 (01) and 2 (10) trade places. m must be at
// least 1 for the shift.
inline void ReorderPairs(std::int32_t m, double* buffer) {
  const std::size_t pairs = std::size_t{1} << (m - 1);
  const int bits = m - 1;
  for (std::size_t p = 0; p < pairs; ++p) {
    std::size_t q = 0;
    for (int b = 0; b < bits; ++b) q |= ((p >> b) & 1u) << (bits - 1 - b);
    if (p < q) {
      std::swap(buffer[2 * p], buffer[2 * q]);
      std::swap(buffer[2 * p + 1], buffer[2 * q + 1]);
    }
  }
}



// Reads only the lower half. A half-zero radix-2 or radix-4 pass takes m mod 3, then m/3 radix-8
// passes grow groupSize by 8 up to n with span n/groupSize; at m = 7 that is radix-2 with span 64,
// then groupSize 16 (span 8) and 128 (span 1).
inline void ForwardTransform(std::int32_t m, double* buffer) {
  const std::size_t n = std::size_t{1} << m;
  const std::int32_t eights = m / 3;
  const std::int32_t r = m - 3 * eights;
  std::size_t groupSize = 1;
  if (r == 1) {
    HalfZeroRadix2Pass(n / 2, buffer);
    groupSize = 2;
  } else if (r == 2) {
    HalfZeroRadix4Pass(n / 4, buffer);
    groupSize = 4;
  }
  for (std::int32_t pass = 0; pass < eights; ++pass) {
    groupSize *= 8;
    Radix8AnalysisPass(n / groupSize, groupSize, buffer);
  }
  // At m = 3 the pass leaves [Y0, Y4, Re Y2, Im Y2, Re Y1, Im Y3, Re Y3, Im Y1]; swapping entries
  // 5 and 7, then pairs 1 and 2, gives [Y0, Y4, Re Y1, Im Y1, Re Y2, Im Y2, Re Y3, Im Y3].
  ReverseOddRuns(m, buffer);
  ReorderPairs(m, buffer);
}

inline void InverseTransform(std::int32_t m, double* buffer) {
  const std::size_t n = std::size_t{1} << m;
  const std::int32_t eights = m / 3;
  const std::int32_t r = m - 3 * eights;
  // Both reorderings are involutions, so taking them in the opposite order undoes the forward's
  // last steps.
  ReorderPairs(m, buffer);
  ReverseOddRuns(m, buffer);
  // Group sizes run downward from n: at m = 7, 128 then 16, then the radix-2 pass.
  std::size_t groupSize = n;
  for (std::int32_t pass = 0; pass < eights; ++pass) {
    Radix8SynthesisPass(n / groupSize, groupSize, buffer);
    groupSize /= 8;
  }
  if (r == 1) {
    Radix2SynthesisPass(n / 2, buffer);
  } else if (r == 2) {
    Radix4SynthesisPass(n / 4, buffer);
  }
  // 1/n is an exact power of two, so each product is the same correctly rounded x/n a division
  // would give.
  const double f = 1.0 / static_cast<double>(n);
  for (std::size_t i = 0; i < n; ++i) buffer[i] *= f;
}

}  // namespace quillion::reference
