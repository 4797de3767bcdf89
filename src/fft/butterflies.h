// The butterflies of the radix-8 passes, each over k = 0 ... s-1 of one block
// (eight rows of s doubles) or of a pair of blocks. The loops carry no
// dependence from one k to the next and are written so that the compiler
// vectorises them; every value is formed by exactly the operations, in the
// order, that the formulas below state, so vector and scalar code, and any
// order of visiting blocks, give the same bits.
#pragma once

#include <cstddef>

#include "fft/passes.h"

namespace quillion::butterfly {

// Short names for the constants of passes.h, so that each formula below reads as written; every
// product with them is formed in the order shown, and the bit-for-bit agreement the file promises
// depends on keeping it.
inline constexpr double h = kHalfSqrt2;
inline constexpr double c8 = kCosPi8;
inline constexpr double s8 = kSinPi8;

// The first forward pass when m = 1 (mod 3): radix 2 with the second input
// zero, so the lower half is copied up.
inline void HalfZeroRadix2(std::size_t s, double* buffer) {
  double* lo = buffer;
  double* hi = buffer + s;
#pragma GCC ivdep
  for (std::size_t k = 0; k < s; ++k) hi[k] = lo[k];
}

// The first forward pass when m = 2 (mod 3): radix 4 with rows 2 and 3 zero.
inline void HalfZeroRadix4(std::size_t s, double* buffer) {
  double* x0 = buffer;
  double* x1 = buffer + s;
  double* x2 = buffer + 2 * s;
  double* x3 = buffer + 3 * s;
#pragma GCC ivdep
  // Rows 2 and 3 are zero on entry, so the radix-4 outputs shrink to a + b and a - b in rows 0 and
  // 1, with a and b themselves in rows 2 and 3. Both are loaded before any store, because rows 0
  // and 1 are overwritten in place.
  for (std::size_t k = 0; k < s; ++k) {
    const double a = x0[k], b = x1[k];
    x2[k] = a;
    x3[k] = b;
    x0[k] = a + b;
    x1[k] = a - b;
  }
}

// The last inverse pass when m = 1 (mod 3), optionally scaled by f.
template <bool kScale>
inline void Radix2Synthesis(std::size_t s, double* buffer, double f) {
  double* x0 = buffer;
  double* x1 = buffer + s;
#pragma GCC ivdep
  // Forms the sum and difference of the two rows; for example, a = 5, b = 3 and f = 0.5 store 4
  // and 1.
  for (std::size_t k = 0; k < s; ++k) {
    const double a = x0[k], b = x1[k];
    double y0 = a + b, y1 = a - b;
    // The scaling is chosen at compile time, so the unscaled form carries no multiply by 1.0 and
    // keeps the exact bits of a + b and a - b.
    if constexpr (kScale) {
      y0 *= f, y1 *= f;
    }
    x0[k] = y0;
    x1[k] = y1;
  }
}

// The last inverse pass when m = 2 (mod 3), optionally scaled by f.
template <bool kScale>
inline void Radix4Synthesis(std::size_t s, double* buffer, double f) {
  double* x0 = buffer;
  double* x1 = buffer + s;
  double* x2 = buffer + 2 * s;
  double* x3 = buffer + 3 * s;
#pragma GCC ivdep
  // Rows 2 and 3 enter doubled while rows 0 and 1 do not. For example, x0 = x1 = x2 = 1 and x3 = 0
  // give t2 = 2, then y0 = 4 and y2 = y1 = y3 = 0. Every y is formed before the first store, so
  // the stores may write back in any row order.
  for (std::size_t k = 0; k < s; ++k) {
    const double b0 = x0[k], b1 = x1[k];
    const double t2 = 2.0 * x2[k];
    const double t3 = 2.0 * x3[k];
    double y0 = (b0 + b1) + t2, y2 = (b0 + b1) - t2, y1 = (b0 - b1) + t3, y3 = (b0 - b1) - t3;
    if constexpr (kScale) {
      y0 *= f, y1 *= f, y2 *= f, y3 *= f;
    }
    x0[k] = y0;
    x2[k] = y2;
    x1[k] = y1;
    x3[k] = y3;
  }
}

// Forward, block 0 of the first pass of a transform with m = 0 (mod 3): rows
// 4 to 7 are zero and not read.
inline void AnalysisBlock0HalfZero(std::size_t s, double* x) {
  double* x0 = x;
  double* x1 = x + s;
  double* x2 = x + 2 * s;
  double* x3 = x + 3 * s;
  double* x4 = x + 4 * s;
  double* x5 = x + 5 * s;
  double* x6 = x + 6 * s;
  double* x7 = x + 7 * s;
#pragma GCC ivdep
  // These are the formulas of AnalysisBlock0 with rows 4 to 7 taken as zero, so t0..t3 and t4..t7
  // both become a0..a3. Rows 4 to 7 are only written, never read, so whatever they held before
  // does not matter.
  for (std::size_t k = 0; k < s; ++k) {
    const double a0 = x0[k], a1 = x1[k], a2 = x2[k], a3 = x3[k];
    const double p = h * (a1 - a3);
    const double q = h * (a1 + a3);
    x0[k] = (a0 + a2) + (a1 + a3);
    x1[k] = (a0 + a2) - (a1 + a3);
    x2[k] = a0 - a2;
    x3[k] = a1 - a3;
    x4[k] = a0 + p;
    x5[k] = q - a2;
    x6[k] = a0 - p;
    x7[k] = a2 + q;
  }
}

// Forward, block 0 (no twiddles).
inline void AnalysisBlock0(std::size_t s, double* x) {
  double* x0 = x;
  double* x1 = x + s;
  double* x2 = x + 2 * s;
  double* x3 = x + 3 * s;
  double* x4 = x + 4 * s;
  double* x5 = x + 5 * s;
  double* x6 = x + 6 * s;
  double* x7 = x + 7 * s;
#pragma GCC ivdep
  // All eight rows are read into t0..t7 before any row is written, which is what lets the results
  // go back into the same eight rows in place.
  for (std::size_t k = 0; k < s; ++k) {
    const double t0 = x0[k] + x4[k], t1 = x1[k] + x5[k], t2 = x2[k] + x6[k], t3 = x3[k] + x7[k];
    const double t4 = x0[k] - x4[k], t5 = x1[k] - x5[k], t6 = x2[k] - x6[k], t7 = x3[k] - x7[k];
    const double p = h * (t5 - t7);
    const double q = h * (t5 + t7);
    x0[k] = (t0 + t2) + (t1 + t3);
    x1[k] = (t0 + t2) - (t1 + t3);
    x2[k] = t0 - t2;
    x3[k] = t1 - t3;
    x4[k] = t4 + p;
    x5[k] = q - t6;
    x6[k] = t4 - p;
    x7[k] = t6 + q;
  }
}

// Forward, block 1 (the fixed angle pi/8).
inline void AnalysisBlock1(std::size_t s, double* x) {
  double* x0 = x;
  double* x1 = x + s;
  double* x2 = x + 2 * s;
  double* x3 = x + 3 * s;
  double* x4 = x + 4 * s;
  double* x5 = x + 5 * s;
  double* x6 = x + 6 * s;
  double* x7 = x + 7 * s;
#pragma GCC ivdep
  // p, q, pp and qq combine rows 2, 6, 3 and 7 with h, then a0..b3 combine them with rows 0, 4, 1
  // and 5; all reads finish before the first store. The results then land in a permuted row order
  // (x6, x7, x1 and so on), and the synthesis blocks read that order back.
  for (std::size_t k = 0; k < s; ++k) {
    const double p = h * (x2[k] - x6[k]), q = h * (x2[k] + x6[k]);
    const double pp = h * (x3[k] - x7[k]), qq = h * (x3[k] + x7[k]);
    const double a0 = x0[k] + p, b0 = x4[k] + q, a1 = x1[k] + pp, b1 = x5[k] + qq;
    const double a2 = x0[k] - p, b2 = x4[k] - q, a3 = x1[k] - pp, b3 = x5[k] - qq;
    const double u = a1 * c8 - b1 * s8;
    const double v = b1 * c8 + a1 * s8;
    // The leading minus applies to a3 before the product, which is exact, so -a3 * s8 has the same
    // bits as -(a3 * s8).
    const double uu = -a3 * s8 - b3 * c8;
    const double vv = a3 * c8 - b3 * s8;
    x0[k] = a0 + u;
    x6[k] = a0 - u;
    x7[k] = b0 + v;
    x1[k] = v - b0;
    x2[k] = a2 + uu;
    x4[k] = a2 - uu;
    x5[k] = b2 + vv;
    x3[k] = vv - b2;
  }
}

// Forward, a twiddled pair of blocks R (rows a) and I (rows b).
inline void AnalysisPair(std::size_t s, const TwiddleSet& tw, double* ra, double* rb) {
  // Row 0 of a twiddled pair is not rotated: c[0] and s[0] are never read.
  const double c1 = tw.c[1], c2 = tw.c[2], c3 = tw.c[3], c4 = tw.c[4], c5 = tw.c[5], c6 = tw.c[6], c7 = tw.c[7];
  const double s1 = tw.s[1], s2 = tw.s[2], s3 = tw.s[3], s4 = tw.s[4], s5 = tw.s[5], s6 = tw.s[6], s7 = tw.s[7];
  double* a0 = ra;
  double* a1 = ra + s;
  double* a2 = ra + 2 * s;
  double* a3 = ra + 3 * s;
  double* a4 = ra + 4 * s;
  double* a5 = ra + 5 * s;
  double* a6 = ra + 6 * s;
  double* a7 = ra + 7 * s;
  double* b0 = rb;
  double* b1 = rb + s;
  double* b2 = rb + 2 * s;
  double* b3 = rb + 3 * s;
  double* b4 = rb + 4 * s;
  double* b5 = rb + 5 * s;
  double* b6 = rb + 6 * s;
  double* b7 = rb + 7 * s;
#pragma GCC ivdep
  for (std::size_t k = 0; k < s; ++k) {
    // Each row j from 1 to 7 of the pair is rotated as the complex product (a + ib)(c_j + i s_j):
    // P = a c - b s and Q = a s + b c. With c_j = 1 and s_j = 0, P and Q are exactly a and b.
    const double P0 = a0[k], Q0 = b0[k];
    const double P1 = a1[k] * c1 - b1[k] * s1, Q1 = a1[k] * s1 + b1[k] * c1;
    const double P2 = a2[k] * c2 - b2[k] * s2, Q2 = a2[k] * s2 + b2[k] * c2;
    const double P3 = a3[k] * c3 - b3[k] * s3, Q3 = a3[k] * s3 + b3[k] * c3;
    const double P4 = a4[k] * c4 - b4[k] * s4, Q4 = a4[k] * s4 + b4[k] * c4;
    const double P5 = a5[k] * c5 - b5[k] * s5, Q5 = a5[k] * s5 + b5[k] * c5;
    const double P6 = a6[k] * c6 - b6[k] * s6, Q6 = a6[k] * s6 + b6[k] * c6;
    const double P7 = a7[k] * c7 - b7[k] * s7, Q7 = a7[k] * s7 + b7[k] * c7;
    const double e0 = P0 + P4, e1 = P0 - P4, e2 = P2 + P6, e3 = P2 - P6;
    const double o0 = P1 + P5, o1 = P1 - P5, o2 = P3 + P7, o3 = P3 - P7;
    const double f0 = Q0 + Q4, f1 = Q0 - Q4, f2 = Q2 + Q6, f3 = Q2 - Q6;
    const double w0 = Q1 + Q5, w1 = Q1 - Q5, w2 = Q3 + Q7, w3 = Q3 - Q7;
    const double u1 = h * ((o1 - w3) - (o3 + w1));
    const double u2 = h * ((o1 - w3) + (o3 + w1));
    const double u3 = -h * ((o1 + w3) + (w1 - o3));
    const double u4 = h * ((o1 + w3) - (w1 - o3));
    // All sixteen rows of both blocks were read into P and Q above, so the outputs may be stored
    // across both blocks in this permuted order.
    a0[k] = (e0 + e2) + (o0 + o2);
    a1[k] = (w0 + w2) - (f0 + f2);
    a2[k] = (e0 - e2) - (w0 - w2);
    a3[k] = (o0 - o2) - (f0 - f2);
    a4[k] = (e1 - f3) + u1;
    a5[k] = u2 - (e3 + f1);
    a6[k] = (e1 + f3) + u3;
    a7[k] = u4 - (f1 - e3);
    b7[k] = (f0 + f2) + (w0 + w2);
    b6[k] = (e0 + e2) - (o0 + o2);
    b4[k] = (e0 - e2) + (w0 - w2);
    b5[k] = (f0 - f2) + (o0 - o2);
    b2[k] = (e1 - f3) - u1;
    b3[k] = u2 + (e3 + f1);
    b0[k] = (e1 + f3) - u3;
    b1[k] = u4 + (f1 - e3);
  }
}

// Inverse, block 0. With kScale every result is stored multiplied by f, which
// is the same as storing it and multiplying it by f afterwards.
template <bool kScale>
inline void SynthesisBlock0(std::size_t s, double* x, double f) {
  double* x0 = x;
  double* x1 = x + s;
  double* x2 = x + 2 * s;
  double* x3 = x + 3 * s;
  double* x4 = x + 4 * s;
  double* x5 = x + 5 * s;
  double* x6 = x + 6 * s;
  double* x7 = x + 7 * s;
#pragma GCC ivdep
  // For example, x0 = 1 with every other row 0 gives u0 = u1 = 1, all v equal to 1 and all w equal
  // to 0, so all eight rows store 1 (times f when scaled).
  for (std::size_t k = 0; k < s; ++k) {
    const double u0 = x0[k] + x1[k], u1 = x0[k] - x1[k];
    const double v0 = u0 + 2.0 * x2[k], v2 = u0 - 2.0 * x2[k];
    const double v1 = u1 + 2.0 * x3[k], v3 = u1 - 2.0 * x3[k];
    const double w0 = 2.0 * (x4[k] + x6[k]);
    const double w2 = 2.0 * (x7[k] - x5[k]);
    // This is evaluated as (2.0 * h) * (...), so the doubled constant is one fixed factor;
    // regrouping it would change bits.
    const double w1 = 2.0 * h * ((x7[k] + x5[k]) + (x4[k] - x6[k]));
    const double w3 = 2.0 * h * ((x7[k] + x5[k]) - (x4[k] - x6[k]));
    double y0 = v0 + w0, y4 = v0 - w0, y1 = v1 + w1, y5 = v1 - w1;
    double y2 = v2 + w2, y6 = v2 - w2, y3 = v3 + w3, y7 = v3 - w3;
    if constexpr (kScale) {
      y0 *= f, y1 *= f, y2 *= f, y3 *= f, y4 *= f, y5 *= f, y6 *= f, y7 *= f;
    }
    x0[k] = y0;
    x4[k] = y4;
    x1[k] = y1;
    x5[k] = y5;
    x2[k] = y2;
    x6[k] = y6;
    x3[k] = y3;
    x7[k] = y7;
  }
}

// Inverse, block 1.
inline void SynthesisBlock1(std::size_t s, double* x) {
  double* x0 = x;
  double* x1 = x + s;
  double* x2 = x + 2 * s;
  double* x3 = x + 3 * s;
  double* x4 = x + 4 * s;
  double* x5 = x + 5 * s;
  double* x6 = x + 6 * s;
  double* x7 = x + 7 * s;
#pragma GCC ivdep
  // Undoes AnalysisBlock1, reading its permuted rows back in pairs. For example, x0 = 1 with every
  // other row 0 gives x0 = 2, x4 = 0, x1 = 2 * c8, x5 = -2 * s8, x2 = kSqrt2 and x6 = -kSqrt2.
  // This block takes no scale factor.
  for (std::size_t k = 0; k < s; ++k) {
    const double al0 = x0[k] + x6[k], al1 = x7[k] - x1[k], al2 = x0[k] - x6[k], al3 = x7[k] + x1[k];
    const double be0 = x2[k] + x4[k], be1 = x5[k] - x3[k], be2 = x2[k] - x4[k], be3 = x5[k] + x3[k];
    const double p = al3 * s8 + al2 * c8;
    const double q = al3 * c8 - al2 * s8;
    const double pp = be3 * c8 - be2 * s8;
    const double qq = -be3 * s8 - be2 * c8;
    x0[k] = 2.0 * (al0 + be0);
    x4[k] = 2.0 * (al1 + be1);
    x1[k] = 2.0 * (p + pp);
    x5[k] = 2.0 * (q + qq);
    x2[k] = kSqrt2 * ((al1 - be1) + (al0 - be0));
    x6[k] = kSqrt2 * ((al1 - be1) - (al0 - be0));
    x3[k] = kSqrt2 * ((q - qq) + (p - pp));
    x7[k] = kSqrt2 * ((q - qq) - (p - pp));
  }
}

// Inverse, a twiddled pair of blocks R (rows a) and I (rows b).
inline void SynthesisPair(std::size_t s, const TwiddleSet& tw, double* ra, double* rb) {
  const double c1 = tw.c[1], c2 = tw.c[2], c3 = tw.c[3], c4 = tw.c[4], c5 = tw.c[5], c6 = tw.c[6], c7 = tw.c[7];
  const double s1 = tw.s[1], s2 = tw.s[2], s3 = tw.s[3], s4 = tw.s[4], s5 = tw.s[5], s6 = tw.s[6], s7 = tw.s[7];
  double* a0 = ra;
  double* a1 = ra + s;
  double* a2 = ra + 2 * s;
  double* a3 = ra + 3 * s;
  double* a4 = ra + 4 * s;
  double* a5 = ra + 5 * s;
  double* a6 = ra + 6 * s;
  double* a7 = ra + 7 * s;
  double* b0 = rb;
  double* b1 = rb + s;
  double* b2 = rb + 2 * s;
  double* b3 = rb + 3 * s;
  double* b4 = rb + 4 * s;
  double* b5 = rb + 5 * s;
  double* b6 = rb + 6 * s;
  double* b7 = rb + 7 * s;
#pragma GCC ivdep
  for (std::size_t k = 0; k < s; ++k) {
    // The inverse butterfly runs first on the unrotated rows of both blocks; every read of a and b
    // finishes here and in the lines below before the first store.
    const double E0 = (a0[k] + b6[k]) + (a2[k] + b4[k]), E1 = (a0[k] + b6[k]) - (a2[k] + b4[k]);
    const double F0 = (b7[k] - a1[k]) + (b5[k] - a3[k]), F1 = (b7[k] - a1[k]) - (b5[k] - a3[k]);
    const double M0 = (a0[k] - b6[k]) + (b5[k] + a3[k]), M1 = (a0[k] - b6[k]) - (b5[k] + a3[k]);
    const double J0 = (b7[k] + a1[k]) + (b4[k] - a2[k]), J1 = (b7[k] + a1[k]) - (b4[k] - a2[k]);
    const double H0 = (b3[k] - a5[k]) + (b1[k] - a7[k]), H1 = (b3[k] - a5[k]) - (b1[k] - a7[k]);
    const double Y0 = (a4[k] + b2[k]) + (a6[k] + b0[k]), Y1 = (a6[k] + b0[k]) - (a4[k] + b2[k]);
    const double al = h * ((b3[k] + a5[k]) + (a4[k] - b2[k]));
    const double be = h * ((b3[k] + a5[k]) - (a4[k] - b2[k]));
    const double ga = -h * ((a6[k] - b0[k]) - (b1[k] + a7[k]));
    const double de = -h * ((b1[k] + a7[k]) + (a6[k] - b0[k]));
    const double K0 = al + ga, K1 = ga - al, L0 = be + de, L1 = be - de;
    const double u1 = M0 + K0, v1 = J0 + L0;
    const double u2 = E1 + H1, v2 = F1 + Y1;
    const double u3 = M1 + L1, v3 = J1 + K1;
    const double u4 = E0 - Y0, v4 = F0 - H0;
    const double u5 = M0 - K0, v5 = J0 - L0;
    const double u6 = E1 - H1, v6 = F1 - Y1;
    const double u7 = M1 - L1, v7 = J1 - K1;
    a0[k] = E0 + Y0;
    b0[k] = F0 + H0;
    // The rotation comes after the butterfly and uses the same form as the forward pass, u c - v s
    // and u s + v c. Rows 0 of both blocks stay unrotated.
    a1[k] = u1 * c1 - v1 * s1;
    b1[k] = u1 * s1 + v1 * c1;
    a2[k] = u2 * c2 - v2 * s2;
    b2[k] = u2 * s2 + v2 * c2;
    a3[k] = u3 * c3 - v3 * s3;
    b3[k] = u3 * s3 + v3 * c3;
    a4[k] = u4 * c4 - v4 * s4;
    b4[k] = u4 * s4 + v4 * c4;
    a5[k] = u5 * c5 - v5 * s5;
    b5[k] = u5 * s5 + v5 * c5;
    a6[k] = u6 * c6 - v6 * s6;
    b6[k] = u6 * s6 + v6 * c6;
    a7[k] = u7 * c7 - v7 * s7;
    b7[k] = u7 * s7 + v7 * c7;
  }
}

}  // namespace quillion::butterfly
