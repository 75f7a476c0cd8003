#include <algorithm>
#include <utility>
#include <vector>

#include "core/format.hpp"
#include "core/lanes.hpp"
#include "core/pages.hpp"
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
    const double* a[6] = {C.row(t, NJBD),      C.row(t + 1, NJBD), C.row(r2, NJBD),
                          C.row(r2 + 1, NJBD), C.row(r3, NJBD),    C.row(r3 + 1, NJBD)};
    const int* l[6] = {list_of(LRN, t, NJBD),  list_of(LRN, t + 1, NJBD),
                       list_of(LRN, r2, NJBD), list_of(LRN, r2 + 1, NJBD),
                       list_of(LRN, r3, NJBD), list_of(LRN, r3 + 1, NJBD)};
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0, s4 = 0.0, s5 = 0.0;
    for (int j = 0; j < NJBD; ++j) {
      const int m0 = l[0][j], m1 = l[1][j], m2 = l[2][j], m3 = l[3][j], m4 = l[4][j], m5 = l[5][j];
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
  int groups = 0;                                      // complete groups
  std::vector<double, LargeBlockAllocator<double>> a;  // [first[g] + p][k]
  std::vector<int, LargeBlockAllocator<int>> m;        // node of the slot, same shape
  std::vector<int> first;                              // groups + 1 offsets, in packed slots
  std::vector<int> common;  // slots of group g where all four rows are still filled
  std::vector<int> length;  // [g][k]: filled slots of row 4g - 3 + k
  // Groups whose four rows are of one length and at every slot read four
  // consecutive nodes (m, m + 1, m + 2, m + 3), as neighbouring rows of a
  // regularly numbered mesh do: their operands are one contiguous load
  // instead of four.  Slot p of such a group g reads from node
  // 4g + 1 + offsets[pattern[g] + p]; groups of one pattern share the
  // offsets, so that groups summed side by side read one offset per slot.
  // pattern[g] is -1 for other groups.
  std::vector<int> pattern;
  std::vector<int> offsets;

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
    pattern.assign(static_cast<size_t>(groups), -1);
    offsets.clear();
    std::vector<std::pair<int, int>> recent;  // the last patterns made (start, length)
    recent.reserve(8);
    for (int g = 0; g < groups; ++g) {
      const int len = first[g + 1] - first[g];
      if (common[g] != len) continue;
      const int* mg = m.data() + 4 * static_cast<std::int64_t>(first[g]);
      bool run = true;
      for (int p = 0; run && p < len; ++p)
        for (int k = 1; k < 4; ++k) run = run && mg[4 * p + k] == mg[4 * p] + k;
      if (!run) continue;
      auto same = [&](const std::pair<int, int>& r) {
        const int at = r.first;
        if (r.second != len) return false;
        for (int p = 0; p < len; ++p)
          if (offsets[static_cast<size_t>(at + p)] != mg[4 * p] - (4 * g + 1)) return false;
        return true;
      };
      const auto hit = std::find_if(recent.rbegin(), recent.rend(), same);
      if (hit != recent.rend()) {
        pattern[g] = hit->first;
        continue;
      }
      pattern[g] = static_cast<int>(offsets.size());
      for (int p = 0; p < len; ++p) offsets.push_back(mg[4 * p] - (4 * g + 1));
      if (recent.size() == 8) recent.erase(recent.begin());
      recent.emplace_back(pattern[g], len);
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

// plain_groups_sums for groups of one pattern (PackedRows::pattern): slot
// p's operands of group q are N consecutive values of x[q] from node
// 4 g[q] + 1 + offset.  Each lane's sum is group_sums's.
template <int N, int K>
[[gnu::always_inline]] inline void shared_groups_sums(const PackedRows& P, const int (&g)[K],
                                                      const double* const (&x)[K],
                                                      [[maybe_unused]] std::int64_t nx,
                                                      Lanes<N> (&s)[K][4 / N]) {
  const std::int64_t len = P.first[g[0] + 1] - P.first[g[0]];
  const int* off = P.offsets.data() + P.pattern[g[0]];
  const double* a[K];
  const double* xb[K];
  for (int q = 0; q < K; ++q) {
    a[q] = P.a.data() + 4 * static_cast<std::int64_t>(P.first[g[q]]);
    xb[q] = x[q] + 4 * static_cast<std::int64_t>(g[q]) + 1;
    for (auto& v : s[q]) v = Lanes<N>{};
  }
  for (std::int64_t p = 0; p < len; ++p) {
    const std::int64_t o = off[p];
    for (int q = 0; q < K; ++q)
      for (int h = 0; h < 4 / N; ++h) {
        bounds_check(1, 4 * static_cast<std::int64_t>(g[q]) + 1 + o + N * h, nx);
        bounds_check(1, 4 * static_cast<std::int64_t>(g[q]) + o + N * h + N, nx);
        Lanes<N> c, y;
        lanes::load<N>(c, a[q] + 4 * p + N * h);
        lanes::load<N>(y, xb[q] + o + N * h);
        s[q][h] = s[q][h] + c * y;
      }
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

// Whether groups g ... g + K - 1 exist and share pattern at (>= 0).
template <int K>
inline bool runs_of(const PackedRows& P, int g, int at) {
  if (g < 0 || g + K > P.groups) return false;
  for (int q = 0; q < K; ++q)
    if (P.pattern[g + q] != at) return false;
  return true;
}

// S streams of B consecutive groups each, all of one pattern: stream i's
// groups g[i] ... g[i] + B - 1 with x[i] (x(1) at x[i][1]), summed side by
// side.  Consecutive groups of one length lie one stride apart in the packed
// rows and their operands four nodes apart, so that every group's slot is
// addressed from its stream's.  Each lane's sum is group_sums's.
template <int N, int S, int B>
[[gnu::always_inline]] inline void stream_sums(const PackedRows& P, const int (&g)[S],
                                               const double* const (&x)[S],
                                               [[maybe_unused]] std::int64_t nx,
                                               Lanes<N> (&s)[S][B][4 / N]) {
  const std::int64_t len = P.first[g[0] + 1] - P.first[g[0]];
  const std::int64_t stride = 4 * len;
  const int* off = P.offsets.data() + P.pattern[g[0]];
  const double* a[S];
  const double* xb[S];
  for (int i = 0; i < S; ++i) {
    a[i] = P.a.data() + 4 * static_cast<std::int64_t>(P.first[g[i]]);
    xb[i] = x[i] + 4 * static_cast<std::int64_t>(g[i]) + 1;
    for (auto& u : s[i])
      for (auto& w : u) w = Lanes<N>{};
  }
  for (std::int64_t p = 0; p < len; ++p) {
    const std::int64_t o = off[p];
    for (int i = 0; i < S; ++i)
      for (int b = 0; b < B; ++b)
        for (int h = 0; h < 4 / N; ++h) {
          bounds_check(1, 4 * static_cast<std::int64_t>(g[i] + b) + 1 + o + N * h, nx);
          bounds_check(1, 4 * static_cast<std::int64_t>(g[i] + b) + o + N * h + N, nx);
          Lanes<N> c, y;
          lanes::load<N>(c, a[i] + b * stride + 4 * p + N * h);
          lanes::load<N>(y, xb[i] + o + 4 * b + N * h);
          s[i][b][h] = s[i][b][h] + c * y;
        }
  }
}

// A stream of stream_sums: B groups from g, read from x, written to out.
struct StreamStage {
  int g;
  const double* x;
  double* out;
  double coef;
};

// The S streams st[0 ... S - 1] of B groups each summed and stored.
template <int N, int S, int B, bool WithV>
[[gnu::always_inline]] inline void streams(const PackedRows& P, const StreamStage* st,
                                           const double* v, std::int64_t nx) {
  int g[S];
  const double* x[S];
  for (int i = 0; i < S; ++i) {
    g[i] = st[i].g;
    x[i] = st[i].x;
  }
  Lanes<N> sums[S][B][4 / N];
  stream_sums<N, S, B>(P, g, x, nx, sums);
  for (int i = 0; i < S; ++i)
    for (int b = 0; b < B; ++b)
      store_group<N, WithV>(g[i] + b, st[i].coef, v, sums[i][b], st[i].out);
}

// One group's rows of a product: out := coef * v + A in (WithV) or
// out := A in, rows of group g.
struct GroupJob {
  int g;
  const RArr1* in;
  double* out;
  double coef;
};

// Jobs j[0 ... K - 1], independent of each other, summed side by side:
// Shared, groups of one pattern; otherwise plain groups of one length.
template <int N, int K, bool WithV, bool Shared>
[[gnu::always_inline]] inline void side_by_side(const PackedRows& P, const GroupJob* j,
                                                const double* v, std::int64_t nx) {
  int g[K];
  const double* x[K];
  for (int q = 0; q < K; ++q) {
    g[q] = j[q].g;
    x[q] = j[q].in->data() - 1;
  }
  Lanes<N> sums[K][4 / N];
  if constexpr (Shared)
    shared_groups_sums<N, K>(P, g, x, nx, sums);
  else
    plain_groups_sums<N, K>(P, g, x, nx, sums);
  for (int q = 0; q < K; ++q) store_group<N, WithV>(g[q], j[q].coef, v, sums[q], j[q].out);
}

// side_by_side for 1 <= k <= Most jobs.
template <int N, int Most, bool WithV, bool Shared>
[[gnu::always_inline]] inline void side_by_side_n(int k, const PackedRows& P, const GroupJob* j,
                                                  const double* v, std::int64_t nx) {
  if constexpr (Most >= 1) {
    if (k == Most) return side_by_side<N, Most, WithV, Shared>(P, j, v, nx);
    side_by_side_n<N, Most - 1, WithV, Shared>(k, P, j, v, nx);
  }
}

// Jobs j[0 ... k - 1] (k <= Most), independent of each other, in any order:
// all side by side where all share one pattern or all are plain and of one
// length; else those of the first job's pattern side by side and the others
// one by one.
template <int N, int Most, bool WithV>
[[gnu::always_inline]] inline void run_jobs(const PackedRows& P, ConstNodeRows C, const IArr2& LRN,
                                            int NJBD, int rows, const RArr1& V, GroupJob* j,
                                            int k) {
  const double* v = V.data() - 1;
  const std::int64_t nx = V.extent(1);
  auto pattern = [&](int g) { return g < P.groups ? P.pattern[g] : -1; };
  auto length = [&](int g) { return P.first[g + 1] - P.first[g]; };
  const int at = pattern(j[0].g);
  bool shared = at >= 0, plain = true;
  for (int q = 0; q < k; ++q) {
    shared = shared && pattern(j[q].g) == at;
    plain =
        plain && j[q].g < P.groups && plain_group(P, j[q].g) && length(j[q].g) == length(j[0].g);
  }
  if (shared) return side_by_side_n<N, Most, WithV, true>(k, P, j, v, nx);
  if (plain && k == Most) return side_by_side<N, Most, WithV, false>(P, j, v, nx);
  GroupJob same[Most];
  int ns = 0;
  for (int q = 0; q < k; ++q) {
    if (at >= 0 && pattern(j[q].g) == at) {
      same[ns++] = j[q];
      continue;
    }
    group_rows<N, WithV>(P, C, LRN, NJBD, rows, j[q].g, j[q].coef, V, *j[q].in, j[q].out);
  }
  if (ns > 0) side_by_side_n<N, Most, WithV, true>(ns, P, same, v, nx);
}

// The packed coefficients of groups ga ... gb - 1 (those that exist) asked
// into cache.
[[gnu::always_inline]] inline void prefetch_groups(const PackedRows& P, int ga, int gb) {
  ga = std::min(ga, P.groups);
  gb = std::min(gb, P.groups);
  const char* bytes = reinterpret_cast<const char*>(P.a.data());
  for (std::int64_t off = 32 * static_cast<std::int64_t>(P.first[ga]);
       off < 32 * static_cast<std::int64_t>(P.first[gb]); off += 64)
    __builtin_prefetch(bytes + off);
}

// The three products of the polynomial in one sweep over the groups, B steps
// at a time: stage 1 (V into SK) at groups t ... t + B - 1, stage 2 (SK into
// ZK) lag groups behind, stage 3 (ZK into SK) 2 lag behind, lag =
// ceil(reach / 4) + B: a stage reads only rows its predecessor finished at
// earlier batches, and stage 3 overwrites stage-1 rows that no stage-2
// group of this or a later batch reads; so the 3 B groups of a batch are
// independent, and are summed side by side where they are alike
// (run_jobs).  Returns DOTPRD(SK, V, N), summed as stage 3 finishes its
// rows in ascending order.  Ahead > 0: stage 1's coefficients are asked for
// Ahead batches before it reaches them.
template <int N, int B, int Ahead>
[[gnu::always_inline]] inline double packed_sweep(const PackedRows& P, ConstNodeRows C,
                                                  const RArr1& V, const IArr2& LRN, double c1,
                                                  double c2, double c3, int NJBD, int rows,
                                                  int reach, RArr1& ZK, RArr1& SK) {
  const int lag = (reach + 3) / 4 + B;
  const int last = P.groups + (rows % 4 != 0 ? 1 : 0);  // groups 0 ... last - 1
  double* s = SK.data() - 1;
  double* z = ZK.data() - 1;
  const double* v = V.data() - 1;
  double dot = 0.0;
  for (int t = 0; t < last + 2 * lag; t += B) {
    if constexpr (Ahead > 0) prefetch_groups(P, t + Ahead * B, t + Ahead * B + B);
    // Stages whose B groups run in one pattern are summed side by side as
    // streams, the other stages' groups as run_jobs takes them.
    const int gs[3] = {t, t - lag, t - 2 * lag};
    const RArr1* ins[3] = {&V, &SK, &ZK};
    double* outs[3] = {s, z, s};
    const double cs[3] = {c1, c2, c3};
    StreamStage st[3];
    int ns = 0, at = -1;
    GroupJob jobs[3 * B];
    int k = 0;
    for (int i = 0; i < 3; ++i) {
      const int g = gs[i];
      const int pg = g >= 0 && g < P.groups ? P.pattern[g] : -1;
      if (pg >= 0 && (at < 0 || pg == at) && runs_of<B>(P, g, pg)) {
        at = pg;
        st[ns++] = {g, ins[i]->data() - 1, outs[i], cs[i]};
        continue;
      }
      for (int b = 0; b < B; ++b)
        if (g + b >= 0 && g + b < last) jobs[k++] = {g + b, ins[i], outs[i], cs[i]};
    }
    if (ns == 3) streams<N, 3, B, true>(P, st, v, V.extent(1));
    if (ns == 2) streams<N, 2, B, true>(P, st, v, V.extent(1));
    if (ns == 1) streams<N, 1, B, true>(P, st, v, V.extent(1));
    if (k > 0) run_jobs<N, 3 * B, true>(P, C, LRN, NJBD, rows, V, jobs, k);
    for (int g3 = std::max(0, t - 2 * lag); g3 < std::min(last, t + B - 2 * lag); ++g3)
      for (int q = 4 * g3 + 1; q <= std::min(rows, 4 * g3 + 4); ++q) dot += s[q] * v[q];
  }
  return dot;
}

// y := A v with the sum of y(i) * v(i) from 0 in ascending i (returned),
// K groups at a time; Ahead > 0: the coefficients asked for Ahead steps
// before they are read.
template <int N, int K, int Ahead>
[[gnu::always_inline]] inline double packed_product_dot(const PackedRows& P, ConstNodeRows C,
                                                        const IArr2& LRN, const RArr1& v, int NJBD,
                                                        int rows, RArr1& y) {
  const int last = P.groups + (rows % 4 != 0 ? 1 : 0);
  double* out = y.data() - 1;
  const double* x = v.data() - 1;
  double dot = 0.0;
  for (int g0 = 0; g0 < last; g0 += K) {
    if constexpr (Ahead > 0) prefetch_groups(P, g0 + Ahead * K, g0 + Ahead * K + K);
    if (g0 < P.groups && P.pattern[g0] >= 0 && runs_of<K>(P, g0, P.pattern[g0])) {
      Lanes<N> sums[1][K][4 / N];
      stream_sums<N, 1, K>(P, {g0}, {x}, v.extent(1), sums);
      for (int b = 0; b < K; ++b) store_group<N, false>(g0 + b, 0.0, x, sums[0][b], out);
      for (int q = 4 * g0 + 1; q <= 4 * (g0 + K); ++q) dot += out[q] * x[q];
      continue;
    }
    GroupJob jobs[K];
    int k = 0;
    for (int g = g0; g < std::min(last, g0 + K); ++g) jobs[k++] = {g, &v, out, 0.0};
    run_jobs<N, K, false>(P, C, LRN, NJBD, rows, v, jobs, k);
    for (int q = 4 * g0 + 1; q <= std::min(rows, 4 * (g0 + K)); ++q) dot += out[q] * x[q];
  }
  return dot;
}

// Steps of the sweep and groups of the product summed side by side: enough
// independent sums to keep the adds busy, few enough for the registers.  The
// product takes two groups: at 10^6 nodes, where it streams the rows from
// memory, four groups' rows read side by side (four streams 4 x 9 slots
// apart) came in slower than two (the product some 25 % slower); at 10^4
// and 10^5 nodes the two are alike.  The sweep takes two steps: one, three
// or four were slower at every size measured.
constexpr int kSweepSteps = 2, kProductGroups = 2;

// How far ahead the sweep and the product ask for the packed coefficients
// of their leading groups (in their steps), where the rows lie beyond the
// core's own cache: without it the leading stream's loads waited on each
// line (on the machine measured, at 10^5 and 10^6 nodes, the sweep took 1.25
// times as long and the product 1.4 to 1.6 times; 4 to 32 steps ahead were
// alike, 16 best).  Rows that stay in the core's cache (10^4 nodes) gain
// nothing and pay for the requests (the product some 20 %).
constexpr int kAheadSteps = 16;
constexpr double kAheadBytes = 2.0 * 1024 * 1024;

// The kernels at their lane width, asking ahead (`ahead`) or not.
template <int N>
[[gnu::always_inline]] inline double sweep_of(bool ahead, const PackedRows& P, ConstNodeRows C,
                                              const RArr1& V, const IArr2& LRN, double c1,
                                              double c2, double c3, int NJBD, int rows, int reach,
                                              RArr1& ZK, RArr1& SK) {
  if (ahead)
    return packed_sweep<N, kSweepSteps, kAheadSteps>(P, C, V, LRN, c1, c2, c3, NJBD, rows, reach,
                                                     ZK, SK);
  return packed_sweep<N, kSweepSteps, 0>(P, C, V, LRN, c1, c2, c3, NJBD, rows, reach, ZK, SK);
}
template <int N>
[[gnu::always_inline]] inline double product_of(bool ahead, const PackedRows& P, ConstNodeRows C,
                                                const IArr2& LRN, const RArr1& v, int NJBD,
                                                int rows, RArr1& y) {
  if (ahead) return packed_product_dot<N, kProductGroups, kAheadSteps>(P, C, LRN, v, NJBD, rows, y);
  return packed_product_dot<N, kProductGroups, 0>(P, C, LRN, v, NJBD, rows, y);
}

double packed_sweep_2(bool ahead, const PackedRows& P, ConstNodeRows C, const RArr1& V,
                      const IArr2& LRN, double c1, double c2, double c3, int NJBD, int rows,
                      int reach, RArr1& ZK, RArr1& SK) {
  return sweep_of<2>(ahead, P, C, V, LRN, c1, c2, c3, NJBD, rows, reach, ZK, SK);
}
double packed_product_dot_2(bool ahead, const PackedRows& P, ConstNodeRows C, const IArr2& LRN,
                            const RArr1& v, int NJBD, int rows, RArr1& y) {
  return product_of<2>(ahead, P, C, LRN, v, NJBD, rows, y);
}
#ifdef QWM_LANES_4
[[gnu::target("avx2")]] double packed_sweep_4(bool ahead, const PackedRows& P, ConstNodeRows C,
                                              const RArr1& V, const IArr2& LRN, double c1,
                                              double c2, double c3, int NJBD, int rows, int reach,
                                              RArr1& ZK, RArr1& SK) {
  return sweep_of<4>(ahead, P, C, V, LRN, c1, c2, c3, NJBD, rows, reach, ZK, SK);
}
[[gnu::target("avx2")]] double packed_product_dot_4(bool ahead, const PackedRows& P,
                                                    ConstNodeRows C, const IArr2& LRN,
                                                    const RArr1& v, int NJBD, int rows, RArr1& y) {
  return product_of<4>(ahead, P, C, LRN, v, NJBD, rows, y);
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
  int lanes;  // 2: the two-lane kernels even where four run
  // The matrix and the lists stay the same through a solve: the norm
  // (KNORMP non-zero), the lists' reach and the packed rows are formed at
  // its first application only.  Lists that name a node outside 1 ... N
  // (reach -1) are read as they are, product by product.
  // The packed rows are formed up to kPackedBytes of rows: the copy (written
  // in full once per solve, in the memory kept from the last) is repaid within a few
  // iterations, in cache by faster products, from memory because rows that
  // run in a pattern stream their coefficients only (8 bytes a slot against
  // 12 for C and its lists); beyond that the copy's memory is spared and C
  // and its lists are read as they are.
  static constexpr double kPackedBytes = 1.0e9;
  PackedRows& packed;
  int reach = 0;
  bool formed = false, four = false, use_packed = false, ahead = false;
  double start() {
    if (!formed) {
      if (KNORMP != 0) ENORMP = row_sum_norm(C, NJBD, N);
      reach = list_reach(LRN, NJBD, N);
      use_packed = reach >= 0 && 12.0 * N * NJBD <= kPackedBytes;
      if (use_packed) packed.form(C, LRN, NJBD, N);
      ahead = use_packed && 32.0 * packed.first[static_cast<size_t>(packed.groups)] > kAheadBytes;
      four = lanes != 2 && lanes::four_lanes();
      formed = true;
    }
    if (!use_packed) return polynomial(C, RK, LRN, ENORMP, NJBD, N, reach, ZK, SK);
    const double e = ENORMP;
    const double c1 = -2.25 * e;
    const double c2 = 1.6875 * e * e;
    const double c3 = -0.46875 * e * e * e;
#ifdef QWM_LANES_4
    if (four) return packed_sweep_4(ahead, packed, C, RK, LRN, c1, c2, c3, NJBD, N, reach, ZK, SK);
#endif
    return packed_sweep_2(ahead, packed, C, RK, LRN, c1, c2, c3, NJBD, N, reach, ZK, SK);
  }
  // DOTPRD(SK, RK, N), formed as the polynomial's last product finishes rows.
  double apply() { return start(); }
  void after(int) {}
  // y := A v and DOTPRD(y, v, N), as cg_product_dot forms them.
  double product_dot(const RArr1& v, RArr1& y) {
    if (!use_packed) return cg_product_dot(C, LRN, v, NJBD, N, y);
#ifdef QWM_LANES_4
    if (four) return packed_product_dot_4(ahead, packed, C, LRN, v, NJBD, N, y);
#endif
    return packed_product_dot_2(ahead, packed, C, LRN, v, NJBD, N, y);
  }
};

}  // namespace

struct PpcgRows::Rows {
  PackedRows packed;
};
PpcgRows::PpcgRows() : rows_(std::make_unique<Rows>()) {}
PpcgRows::~PpcgRows() = default;

bool PPCG(ConstNodeRows C, const RArr1& XX, const IArr2& LRN, int KNORMP, double& ENORMP,
          double EPS, double EPSG, int IPRT1, int IPRT2, int NJBD, int N, int ID, RArr1& SK,
          RArr1& RK, RArr1& ZK, RArr1& PK, RArr1& XK, Unit& printout, PpcgRows& kept, int lanes) {
  const int n = N < 0 ? 0 : N;
  cg_require("PPCG", C, LRN, NJBD, n, {&XX, &SK, &RK, &ZK, &PK, &XK});
  const std::string warning =
      fortran_format("(1X,A,A,I3)", {"===> WARNING: NONCONVERGENCE IN PPCG OCCURS", "  ID =", ID});
  Polynomial M{C, LRN, KNORMP, ENORMP, NJBD, n, RK, ZK, SK, lanes, kept.rows().packed};
  const CgCall call{.routine = "PPCG",
                    .C = C,
                    .LRN = LRN,
                    .NJBD = NJBD,
                    .N = n,
                    .XX = XX,
                    .EPS = EPS,
                    .EPSG = EPSG,
                    .ID = ID,
                    .IPRT1 = IPRT1,
                    .IPRT2 = IPRT2,
                    .printout = printout,
                    .floor_rzold = true,
                    .warning = warning,
                    .SK = SK,
                    .RK = RK,
                    .ZK = ZK,
                    .PK = PK,
                    .XK = XK};
  return cg_iterate(call, M);
}

bool PPCG(ConstNodeRows C, const RArr1& XX, const IArr2& LRN, int KNORMP, double& ENORMP,
          double EPS, double EPSG, int IPRT1, int IPRT2, int NJBD, int N, int ID, RArr1& SK,
          RArr1& RK, RArr1& ZK, RArr1& PK, RArr1& XK, Unit& printout, int lanes) {
  PpcgRows once;
  return PPCG(C, XX, LRN, KNORMP, ENORMP, EPS, EPSG, IPRT1, IPRT2, NJBD, N, ID, SK, RK, ZK, PK, XK,
              printout, once, lanes);
}

}  // namespace qwm
