#include <algorithm>
#include <vector>

#include "core/format.hpp"
#include "core/lanes.hpp"
#include "solvers/cg_core.hpp"
#include "solvers/iterative.hpp"

namespace qwm {

using namespace solvers_detail;

namespace {

// Largest absolute row sum over every slot, empty ones included.
double row_sum_norm(ConstNodeRows C, int NJBD, int N) {
  double e = -1.0;
  for (int i = 1; i <= N; ++i) {
    double s = 0.0;
    for (int j = 1; j <= NJBD; ++j) s += std::abs(C(i, j));
    if (s > e) e = s;
  }
  return e;
}

// How far a row reaches: the largest |m - i| over the filled slots m of the
// lists, or -1 when a list names a node beyond N (such a row reads values
// the products of this call never write).
int list_reach(const IArr2& LRN, int NJBD, int N) {
  int reach = 0;
  for (int i = 1; i <= N; ++i) {
    const int* l = list_of(LRN, i, NJBD);
    for (int j = 0; j < NJBD; ++j) {
      const int m = l[j];
      if (m == 0) continue;
      if (m < 0 || m > N) return -1;
      const int d = m > i ? m - i : i - m;
      if (d > reach) reach = d;
    }
  }
  return reach;
}

// The three products one after the other, each over every row; returns
// DOTPRD(SK, V, N).
double polynomial_passes(ConstNodeRows C, const RArr1& V, const IArr2& LRN, double c1, double c2,
                       double c3, int NJBD, int N, RArr1& ZK, RArr1& SK) {
  for (int i = 1; i <= N; ++i) ZK(i) = c1 * V(i) + row_product<true>(C, LRN, V, i, NJBD);
  for (int i = 1; i <= N; ++i) SK(i) = c2 * V(i) + row_product<true>(C, LRN, ZK, i, NJBD);
  for (int i = 1; i <= N; ++i) ZK(i) = SK(i);
  for (int i = 1; i <= N; ++i) SK(i) = c3 * V(i) + row_product<true>(C, LRN, ZK, i, NJBD);
  return DOTPRD(SK, V, N);
}

// The same three products in one sweep over the rows: stage 1 (V into SK)
// leads, stage 2 (SK into ZK) follows reach + 2 rows behind, stage 3 (ZK
// into SK) 2 reach + 4 rows behind, so that a row of the matrix is read from
// memory once and found in cache by the two later stages.  A stage reads only
// rows its predecessor finished at earlier steps, and stage 3 writes SK only
// where no later stage-2 row reads stage-1 values; so the six rows of a step
// (two per stage) are summed side by side, independent of each other.  Every
// row is summed as in polynomial_passes, from the same operands, so the
// results are identical.  Stage 3 finishes the rows in ascending order, so
// DOTPRD(SK, V, N) rides along (returned).
double polynomial_sweep(ConstNodeRows C, const RArr1& V, const IArr2& LRN, double c1, double c2,
                      double c3, int NJBD, int N, int reach, RArr1& ZK, RArr1& SK) {
  if (N > 0) {
    bounds_check(1, N, V.extent(1));
    bounds_check(1, N, ZK.extent(1));
    bounds_check(1, N, SK.extent(1));
  }
  const double* v = V.data() - 1;
  double* z = ZK.data() - 1;
  double* s = SK.data() - 1;
  const std::int64_t nz = ZK.extent(1), ns = SK.extent(1), nv = V.extent(1);
  // Rows r and r + 1 (those within 1 ... N) of one stage: out := c v + A in.
  auto stage = [&](int r, double c, const RArr1& in, double* out) {
    for (int q = r; q <= r + 1; ++q)
      if (q >= 1 && q <= N) out[q] = c * v[q] + row_product<true>(C, LRN, in, q, NJBD);
  };
  const int lag2 = reach + 2, lag3 = 2 * reach + 4;
  double dot = 0.0;
  for (int t = 1; t <= N + lag3; t += 2) {
    const int r2 = t - lag2, r3 = t - lag3;
    if (r3 < 1 || t + 1 > N) {
      stage(t, c1, V, s);
      stage(r2, c2, SK, z);
      stage(r3, c3, ZK, s);
      for (int q = r3; q <= r3 + 1; ++q)
        if (q >= 1 && q <= N) dot += s[q] * v[q];
      continue;
    }
    const double* a[6] = {C.row(t, NJBD),  C.row(t + 1, NJBD),  C.row(r2, NJBD),
                          C.row(r2 + 1, NJBD), C.row(r3, NJBD), C.row(r3 + 1, NJBD)};
    const int* l[6] = {list_of(LRN, t, NJBD),  list_of(LRN, t + 1, NJBD),
                       list_of(LRN, r2, NJBD), list_of(LRN, r2 + 1, NJBD),
                       list_of(LRN, r3, NJBD), list_of(LRN, r3 + 1, NJBD)};
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0, s4 = 0.0, s5 = 0.0;
    for (int j = 0; j < NJBD; ++j) {
      const int m0 = l[0][j], m1 = l[1][j], m2 = l[2][j], m3 = l[3][j], m4 = l[4][j],
                m5 = l[5][j];
      if (m0 != 0) {
        bounds_check(1, m0, nv);
        s0 += a[0][j] * v[m0];
      }
      if (m1 != 0) {
        bounds_check(1, m1, nv);
        s1 += a[1][j] * v[m1];
      }
      if (m2 != 0) {
        bounds_check(1, m2, ns);
        s2 += a[2][j] * s[m2];
      }
      if (m3 != 0) {
        bounds_check(1, m3, ns);
        s3 += a[3][j] * s[m3];
      }
      if (m4 != 0) {
        bounds_check(1, m4, nz);
        s4 += a[4][j] * z[m4];
      }
      if (m5 != 0) {
        bounds_check(1, m5, nz);
        s5 += a[5][j] * z[m5];
      }
    }
    s[t] = c1 * v[t] + s0;
    s[t + 1] = c1 * v[t + 1] + s1;
    z[r2] = c2 * v[r2] + s2;
    z[r2 + 1] = c2 * v[r2 + 1] + s3;
    s[r3] = c3 * v[r3] + s4;
    s[r3 + 1] = c3 * v[r3 + 1] + s5;
    dot += s[r3] * v[r3];
    dot += s[r3 + 1] * v[r3 + 1];
  }
  return dot;
}

// SK := the polynomial in A with estimate e applied to V; reach as
// list_reach gives it.  Returns DOTPRD(SK, V, N).
double polynomial(ConstNodeRows C, const RArr1& V, const IArr2& LRN, double e, int NJBD, int N,
                int reach, RArr1& ZK, RArr1& SK) {
  const double c1 = -2.25 * e;
  const double c2 = 1.6875 * e * e;
  const double c3 = -0.46875 * e * e * e;
  if (reach < 0) return polynomial_passes(C, V, LRN, c1, c2, c3, NJBD, N, ZK, SK);
  return polynomial_sweep(C, V, LRN, c1, c2, c3, NJBD, N, reach, ZK, SK);
}

}  // namespace

void POLYP(ConstNodeRows C, const RArr1& V, const IArr2& LRN, int KNORMP, double& ENORMP, int NJBD,
           int N, RArr1& ZK, RArr1& SK) {
  if (KNORMP != 0) ENORMP = row_sum_norm(C, NJBD, N);
  polynomial(C, V, LRN, ENORMP, NJBD, N, list_reach(LRN, NJBD, N), ZK, SK);
}

namespace {

// The matrix rows of a solve in groups of four (rows 4g - 3 ... 4g of
// group g), read by the products of the iteration in place of C and LRN.
// Lane k of packed slot p holds row 4g - 3 + k's p-th filled slot, its
// filled slots taken in ascending order (empty ones dropped): the four rows'
// sums advance side by side, each lane doing its row's additions in the
// row's own order, so every sum is the one row_product forms.  Past the end
// of its row a lane is held (not added to); its node there is the row's own,
// so that every node read is within 1 ... N.  Rows of an incomplete last
// group are summed row by row from C.
struct PackedRows {
  int groups = 0;           // complete groups
  std::vector<double> a;    // [first[g] + p][k]
  std::vector<int> m;       // node of the slot, same shape
  std::vector<int> first;   // groups + 1 offsets, in packed slots
  std::vector<int> common;  // slots of group g where all four rows are still filled
  std::vector<int> length;  // [g][k]: filled slots of row 4g - 3 + k

  void form(ConstNodeRows C, const IArr2& LRN, int NJBD, int N) {
    groups = N / 4;
    first.assign(static_cast<size_t>(groups) + 1, 0);
    common.assign(static_cast<size_t>(groups), 0);
    length.assign(4 * static_cast<size_t>(groups), 0);
    std::int64_t total = 0;
    for (int g = 0; g < groups; ++g) {
      int most = 0, least = NJBD;
      for (int k = 0; k < 4; ++k) {
        const int* l = list_of(LRN, 4 * g + k + 1, NJBD);
        int filled = 0;
        for (int j = 0; j < NJBD; ++j) filled += l[j] != 0;
        length[4 * g + k] = filled;
        most = std::max(most, filled);
        least = std::min(least, filled);
      }
      common[g] = least;
      total += most;
      first[g + 1] = static_cast<int>(total);
    }
    a.assign(4 * static_cast<size_t>(total), 0.0);
    m.assign(4 * static_cast<size_t>(total), 0);
    for (int g = 0; g < groups; ++g)
      for (int k = 0; k < 4; ++k) {
        const int i = 4 * g + k + 1;
        const double* c = C.row(i, NJBD);
        const int* l = list_of(LRN, i, NJBD);
        std::int64_t q = 4 * static_cast<std::int64_t>(first[g]) + k;
        for (int j = 0; j < NJBD; ++j)
          if (l[j] != 0) {
            a[q] = c[j];
            m[q] = l[j];
            q += 4;
          }
        for (; q < 4 * static_cast<std::int64_t>(first[g + 1]); q += 4) m[q] = i;
      }
  }
};

template <int N>
using Lanes = lanes::Reals<N>;
template <int N>
using LaneMasks = lanes::Masks<N>;

// y[k] := x[m[k]] for the N lanes (loaded one by one: on the processors
// measured a gather instruction was slower).
template <int N>
[[gnu::always_inline]] inline void gather(Lanes<N>& y, const double* x, const int* m,
                                          [[maybe_unused]] std::int64_t nx) {
  for (int k = 0; k < N; ++k) {
    bounds_check(1, m[k], nx);
    y[k] = x[m[k]];
  }
}

// The four row sums of group g with x (x(1) at x[1], extent nx), in
// 4 / N vectors of N lanes.
template <int N>
[[gnu::always_inline]] inline void group_sums(const PackedRows& P, int g, const double* x,
                                              [[maybe_unused]] std::int64_t nx,
                                              Lanes<N> (&s)[4 / N]) {
  const std::int64_t p0 = P.first[g], p1 = P.first[g + 1], pc = p0 + P.common[g];
  const double* a = P.a.data();
  const int* m = P.m.data();
  for (auto& v : s) v = Lanes<N>{};
  for (std::int64_t p = p0; p < pc; ++p)
    for (int h = 0; h < 4 / N; ++h) {
      Lanes<N> c, y;
      lanes::load<N>(c, a + 4 * p + N * h);
      gather<N>(y, x, m + 4 * p + N * h, nx);
      s[h] = s[h] + c * y;
    }
  for (std::int64_t p = pc; p < p1; ++p)
    for (int h = 0; h < 4 / N; ++h) {
      Lanes<N> c, y;
      LaneMasks<N> live;
      lanes::load<N>(c, a + 4 * p + N * h);
      for (int k = 0; k < N; ++k) {
        bounds_check(1, m[4 * p + N * h + k], nx);
        y[k] = x[m[4 * p + N * h + k]];
        live[k] = p - p0 < P.length[4 * g + N * h + k] ? -1 : 0;
      }
      Lanes<N> t = s[h] + c * y;
      const LaneMasks<N> held = reinterpret_cast<LaneMasks<N>>(s[h]);
      lanes::keep_or<N>(t, live, held);
      s[h] = t;
    }
}

// Whether group g has no held lane (all four rows of one length).
inline bool plain_group(const PackedRows& P, int g) {
  return P.common[g] == P.first[g + 1] - P.first[g];
}

// The sums of K plain groups of one length side by side, group q with x[q]
// (x(1) at x[q][1]): independent sums whose additions overlap.  Each lane's
// sum is group_sums's.
template <int N, int K>
[[gnu::always_inline]] inline void plain_groups_sums(const PackedRows& P, const int (&g)[K],
                                                     const double* const (&x)[K],
                                                     [[maybe_unused]] std::int64_t nx,
                                                     Lanes<N> (&s)[K][4 / N]) {
  const std::int64_t len = P.first[g[0] + 1] - P.first[g[0]];
  const double* a[K];
  const int* m[K];
  for (int q = 0; q < K; ++q) {
    a[q] = P.a.data() + 4 * static_cast<std::int64_t>(P.first[g[q]]);
    m[q] = P.m.data() + 4 * static_cast<std::int64_t>(P.first[g[q]]);
    for (auto& v : s[q]) v = Lanes<N>{};
  }
  for (std::int64_t p = 0; p < len; ++p)
    for (int q = 0; q < K; ++q)
      for (int h = 0; h < 4 / N; ++h) {
        Lanes<N> c, y;
        lanes::load<N>(c, a[q] + 4 * p + N * h);
        gather<N>(y, x[q], m[q] + 4 * p + N * h, nx);
        s[q][h] = s[q][h] + c * y;
      }
}

// Rows 4g + 1 ... 4g + 4 of out := coef * v + s (WithV) or out := s.
template <int N, bool WithV>
[[gnu::always_inline]] inline void store_group(int g, double coef, const double* v,
                                               const Lanes<N> (&s)[4 / N], double* out) {
  const int r0 = 4 * g + 1;
  for (int h = 0; h < 4 / N; ++h) {
    if constexpr (WithV) {
      Lanes<N> cv, vv;
      lanes::splat<N>(cv, coef);
      lanes::load<N>(vv, v + r0 + N * h);
      const Lanes<N> r = cv * vv + s[h];
      lanes::store<N>(out + r0 + N * h, r);
    } else {
      lanes::store<N>(out + r0 + N * h, s[h]);
    }
  }
}

// Rows of group g (1-based rows 4g + 1 ... 4g + 4 for 0-based g) of
// out := coef * v + A in (WithV) or out := A in; rows of an incomplete last
// group (g == P.groups) row by row.
template <int N, bool WithV>
[[gnu::always_inline]] inline void group_rows(const PackedRows& P, ConstNodeRows C,
                                              const IArr2& LRN, int NJBD, int rows, int g,
                                              double coef, const RArr1& v, const RArr1& in,
                                              double* out) {
  const int r0 = 4 * g + 1;
  if (g == P.groups) {
    for (int q = r0; q <= rows; ++q) {
      if constexpr (WithV)
        out[q] = coef * v.data()[q - 1] + row_product<true>(C, LRN, in, q, NJBD);
      else
        out[q] = row_product<true>(C, LRN, in, q, NJBD);
    }
    return;
  }
  Lanes<N> s[4 / N] = {};
  group_sums<N>(P, g, in.data() - 1, in.extent(1), s);
  store_group<N, WithV>(g, coef, v.data() - 1, s, out);
}

// The three products of the polynomial in one sweep over the groups: stage 1
// (V into SK) at group t, stage 2 (SK into ZK) lag groups behind, stage 3
// (ZK into SK) 2 lag behind, lag = ceil(reach / 4) + 1: a stage reads only
// rows its predecessor finished at earlier steps, and stage 3 overwrites
// stage-1 rows that no stage-2 group of this or a later step reads; so the
// three groups of a step are independent, and where all three are plain
// and of one length they are summed side by side.  Returns
// DOTPRD(SK, V, N), summed as stage 3 finishes its rows in ascending order.
template <int N>
[[gnu::always_inline]] inline double packed_sweep(const PackedRows& P, ConstNodeRows C,
                                                  const RArr1& V, const IArr2& LRN, double c1,
                                                  double c2, double c3, int NJBD, int rows,
                                                  int reach, RArr1& ZK, RArr1& SK) {
  const int lag = (reach + 3) / 4 + 1;
  const int last = P.groups + (rows % 4 != 0 ? 1 : 0);  // groups 0 ... last - 1
  double* s = SK.data() - 1;
  double* z = ZK.data() - 1;
  const double* v = V.data() - 1;
  double dot = 0.0;
  auto finish = [&](int g3) {
    for (int q = 4 * g3 + 1; q <= std::min(rows, 4 * g3 + 4); ++q) dot += s[q] * v[q];
  };
  for (int t = 0; t < last + 2 * lag; ++t) {
    const int g2 = t - lag, g3 = t - 2 * lag;
    if (g3 >= 0 && t < P.groups && plain_group(P, t) && plain_group(P, g2) &&
        plain_group(P, g3) && P.first[t + 1] - P.first[t] == P.first[g2 + 1] - P.first[g2] &&
        P.first[t + 1] - P.first[t] == P.first[g3 + 1] - P.first[g3]) {
      Lanes<N> sums[3][4 / N];
      plain_groups_sums<N, 3>(P, {t, g2, g3}, {v, s, z}, V.extent(1), sums);
      store_group<N, true>(t, c1, v, sums[0], s);
      store_group<N, true>(g2, c2, v, sums[1], z);
      store_group<N, true>(g3, c3, v, sums[2], s);
      finish(g3);
      continue;
    }
    if (t < last) group_rows<N, true>(P, C, LRN, NJBD, rows, t, c1, V, V, s);
    if (g2 >= 0 && g2 < last) group_rows<N, true>(P, C, LRN, NJBD, rows, g2, c2, V, SK, z);
    if (g3 >= 0 && g3 < last) {
      group_rows<N, true>(P, C, LRN, NJBD, rows, g3, c3, V, ZK, s);
      finish(g3);
    }
  }
  return dot;
}

// y := A v with the sum of y(i) * v(i) from 0 in ascending i (returned).
template <int N>
[[gnu::always_inline]] inline double packed_product_dot(const PackedRows& P, ConstNodeRows C,
                                                        const IArr2& LRN, const RArr1& v,
                                                        int NJBD, int rows, RArr1& y) {
  const int last = P.groups + (rows % 4 != 0 ? 1 : 0);
  double* out = y.data() - 1;
  const double* x = v.data() - 1;
  double dot = 0.0;
  auto finish = [&](int g) {
    for (int q = 4 * g + 1; q <= std::min(rows, 4 * g + 4); ++q) dot += out[q] * x[q];
  };
  for (int g = 0; g < last; ++g) {
    if (g + 1 < P.groups && plain_group(P, g) && plain_group(P, g + 1) &&
        P.first[g + 1] - P.first[g] == P.first[g + 2] - P.first[g + 1]) {
      Lanes<N> sums[2][4 / N];
      plain_groups_sums<N, 2>(P, {g, g + 1}, {x, x}, v.extent(1), sums);
      store_group<N, false>(g, 0.0, x, sums[0], out);
      store_group<N, false>(g + 1, 0.0, x, sums[1], out);
      finish(g);
      finish(++g);
      continue;
    }
    group_rows<N, false>(P, C, LRN, NJBD, rows, g, 0.0, v, v, out);
    finish(g);
  }
  return dot;
}

double packed_sweep_2(const PackedRows& P, ConstNodeRows C, const RArr1& V, const IArr2& LRN,
                      double c1, double c2, double c3, int NJBD, int rows, int reach, RArr1& ZK,
                      RArr1& SK) {
  return packed_sweep<2>(P, C, V, LRN, c1, c2, c3, NJBD, rows, reach, ZK, SK);
}
double packed_product_dot_2(const PackedRows& P, ConstNodeRows C, const IArr2& LRN,
                            const RArr1& v, int NJBD, int rows, RArr1& y) {
  return packed_product_dot<2>(P, C, LRN, v, NJBD, rows, y);
}
#ifdef QWM_LANES_4
[[gnu::target("avx2")]] double packed_sweep_4(const PackedRows& P, ConstNodeRows C,
                                              const RArr1& V, const IArr2& LRN, double c1,
                                              double c2, double c3, int NJBD, int rows,
                                              int reach, RArr1& ZK, RArr1& SK) {
  return packed_sweep<4>(P, C, V, LRN, c1, c2, c3, NJBD, rows, reach, ZK, SK);
}
[[gnu::target("avx2")]] double packed_product_dot_4(const PackedRows& P, ConstNodeRows C,
                                                    const IArr2& LRN, const RArr1& v, int NJBD,
                                                    int rows, RArr1& y) {
  return packed_product_dot<4>(P, C, LRN, v, NJBD, rows, y);
}
#endif

// The polynomial preconditioner as the iteration drives it.
struct Polynomial {
  static constexpr bool reuses_zk = false;
  ConstNodeRows C;
  const IArr2& LRN;
  int KNORMP;
  double& ENORMP;
  int NJBD, N;
  RArr1 &RK, &ZK, &SK;
  // The matrix and the lists stay the same through a solve: the norm
  // (KNORMP non-zero), the lists' reach and the packed rows are formed at
  // its first application only.  Lists that name a node outside 1 ... N
  // (reach -1) are read as they are, product by product.
  // The packed rows are formed only while they stay small (kPackedBytes):
  // the copy's cost (a fresh allocation written in full) is repaid by faster
  // products while the rows are read from cache; a larger matrix streams
  // from memory either way, and C and its lists are read as they are.
  static constexpr double kPackedBytes = 32.0e6;
  int reach = 0;
  bool formed = false, four = false, use_packed = false;
  PackedRows packed;
  double start() {
    if (!formed) {
      if (KNORMP != 0) ENORMP = row_sum_norm(C, NJBD, N);
      reach = list_reach(LRN, NJBD, N);
      use_packed = reach >= 0 && 12.0 * N * NJBD <= kPackedBytes;
      if (use_packed) packed.form(C, LRN, NJBD, N);
      four = lanes::four_lanes();
      formed = true;
    }
    if (!use_packed) return polynomial(C, RK, LRN, ENORMP, NJBD, N, reach, ZK, SK);
    const double e = ENORMP;
    const double c1 = -2.25 * e;
    const double c2 = 1.6875 * e * e;
    const double c3 = -0.46875 * e * e * e;
#ifdef QWM_LANES_4
    if (four) return packed_sweep_4(packed, C, RK, LRN, c1, c2, c3, NJBD, N, reach, ZK, SK);
#endif
    return packed_sweep_2(packed, C, RK, LRN, c1, c2, c3, NJBD, N, reach, ZK, SK);
  }
  // DOTPRD(SK, RK, N), formed as the polynomial's last product finishes rows.
  double apply() { return start(); }
  void after(int) {}
  // y := A v and DOTPRD(y, v, N), as cg_product_dot forms them.
  double product_dot(const RArr1& v, RArr1& y) {
    if (!use_packed) return cg_product_dot(C, LRN, v, NJBD, N, y);
#ifdef QWM_LANES_4
    if (four) return packed_product_dot_4(packed, C, LRN, v, NJBD, N, y);
#endif
    return packed_product_dot_2(packed, C, LRN, v, NJBD, N, y);
  }
};

}  // namespace

bool PPCG(ConstNodeRows C, const RArr1& XX, const IArr2& LRN, int KNORMP, double& ENORMP, double EPS,
          double EPSG, int IPRT1, int IPRT2, int NJBD, int N, int ID, RArr1& SK, RArr1& RK,
          RArr1& ZK, RArr1& PK, RArr1& XK, Unit& printout) {
  const int n = N < 0 ? 0 : N;
  cg_require("PPCG", C, LRN, NJBD, n, {&XX, &SK, &RK, &ZK, &PK, &XK});
  const std::string warning =
      fortran_format("(1X,A,A,I3)", {"===> WARNING: NONCONVERGENCE IN PPCG OCCURS", "  ID =", ID});
  Polynomial M{C, LRN, KNORMP, ENORMP, NJBD, n, RK, ZK, SK, 0, false, false, false, {}};
  return cg_iterate("PPCG", C, XX, LRN, EPS, EPSG, IPRT1, IPRT2, NJBD, n, ID, SK, RK, ZK, PK, XK, printout,
             M, true, warning);
}

}  // namespace qwm
