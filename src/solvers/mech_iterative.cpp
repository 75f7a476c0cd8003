// Iterative solvers of the geomechanics displacement system.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/format.hpp"
#include "core/stop.hpp"
#include "solvers/bicgstab_core.hpp"
#include "solvers/mech_solvers.hpp"

namespace qwm {

namespace {

// The ndim x ndim block of node b (interleaved rows); flag 2 transposes.
template <class M>
void node_block(const M& AH, const IArr2& LRN1, const IArr1& NLRN1, int b, int ndim, int flag,
                double AB[3][3]) {
  // Rows are numbered node by node, so node 3 in two dimensions owns rows 5 and 6. A coefficient
  // missing from the row's list counts as 0.
  for (int c = 1; c <= ndim; ++c) {
    const int r = ndim * (b - 1) + c;
    for (int cc = 1; cc <= ndim; ++cc) {
      const int t = ndim * (b - 1) + cc;
      double v = 0.0;
      for (int s = 1; s <= NLRN1(r); ++s)
        if (LRN1(s, r) == t) {
          v = AH(r, s);
          break;
        }
      if (flag == 1)
        AB[c - 1][cc - 1] = v;
      else
        AB[cc - 1][c - 1] = v;
    }
  }
}

double det3(const double a[3][3]) {
  return a[0][0] * a[1][1] * a[2][2] + a[1][0] * a[2][1] * a[0][2] + a[0][1] * a[1][2] * a[2][0] -
         a[0][2] * a[1][1] * a[2][0] - a[0][0] * a[1][2] * a[2][1] - a[0][1] * a[1][0] * a[2][2];
}

void warn(Console& console, Unit* printout, const std::string& text) {
  console.line(text);
  if (printout != nullptr) printout->write(text);
}

}  // namespace

// Unknowns 1 to NNP are first components, the rest second ones: with NNP 5, unknown 7 is component
// 2 of node 2. NNP is captured by value, so the function can outlive this call.
MechUnknownName mech_block_names(int NNP) {
  return [NNP](int u, int& node, int& comp) {
    comp = u <= NNP ? 1 : 2;
    node = u <= NNP ? u : u - NNP;
  };
}

// Integer division pairs the unknowns: 5 gives node 3, component 1, and 6 gives node 3, component
// 2.
MechUnknownName mech_interleaved_names() {
  return [](int u, int& node, int& comp) {
    node = (u + 1) / 2;
    comp = 2 - u % 2;
  };
}

namespace solvers_detail {

const SparseTexts kUpperSparseTexts{"NMAXGM TOO SMALL IN SPRSIN",
                                    "MISMATCHED VECTOR AND MATRIX IN SPRSAX",
                                    "MISMATCHED VECTOR AND MATRIX IN SPRSTX"};
const SparseTexts kLowerSparseTexts{"nmax too small in sprsin",
                                    "mismatched vector and matrix in sprsax",
                                    "mismatched vector and matrix in sprstx"};

namespace {
[[noreturn]] void storage_stop(const char* text, const std::string& detail) {
  throw Stop(std::string(text) + "\n " + detail);
}
std::string n_and_nmax(int N, std::int64_t nmax) {
  return "rows " + std::to_string(N) + ", capacity " + std::to_string(nmax);
}
// Row pointers and columns must stay inside the storage and the vectors.
void check_rows(const char* text, const RArr1& SA, const IArr1& IJA, const RArr1& X, const RArr1& B,
                int N) {
  // Values and positions share one numbering, so the shorter array limits both. Columns are not
  // tested here; the checked products test them as they read them.
  const std::int64_t cap = SA.extent(1) < IJA.extent(1) ? SA.extent(1) : IJA.extent(1);
  if (N + 1 > cap || X.extent(1) < N || B.extent(1) < N)
    storage_stop(text,
                 fortran_format("(A,I10,A)", {"rows", N, " exceed the storage or the vectors"}));
  // Positions 1 to N + 1 are taken by the diagonal and the row pointers, so no row may start
  // before N + 2. Equal neighbouring pointers mean a row without off-diagonal entries.
  for (int i = 1; i <= N; ++i)
    if (IJA(i) < N + 2 || IJA(i + 1) < IJA(i) || IJA(i + 1) - 1 > cap)
      storage_stop(text, fortran_format("(A,I10,A)", {"row", i, " points outside the storage"}));
}
}  // namespace

// Builds row-indexed sparse storage: the diagonal in SA(1) to SA(N), row starts in IJA(1) to IJA(N
// + 1), and from N + 2 on the off-diagonal values in SA with their columns in IJA. For N = 2 with
// one off-diagonal entry per row, IJA begins 4, 5, 6 and the entries sit at positions 4 and 5.
template <class M>
void sprsin_impl(const SparseTexts& t, int N, const M& A, double thresh, std::int64_t nmax,
                 const IArr2& LRN, const IArr1& NLRN, RArr1& SA, IArr1& IJA) {
  // The caller's capacity is cut to the real extents, so the test of k below also guards the
  // arrays.
  if (nmax > SA.extent(1)) nmax = SA.extent(1);
  if (nmax > IJA.extent(1)) nmax = IJA.extent(1);
  if (N + 1 > nmax) storage_stop(t.full, n_and_nmax(N, nmax));
  for (int i = 1; i <= N; ++i) {
    // The diagonal is stored whatever its size; a row that does not list itself keeps 0, which
    // LINBCG rejects when it preconditions by the diagonal.
    SA(i) = 0.0;
    for (int s = 1; s <= NLRN(i); ++s)
      if (LRN(s, i) == i) {
        SA(i) = A(i, s);
        break;
      }
  }
  IJA(1) = N + 2;
  std::int64_t k = N + 1;
  for (int i = 1; i <= N; ++i) {
    for (int s = 1; s <= NLRN(i); ++s) {
      const int c = LRN(s, i);
      if (c == i) continue;
      const double a = A(i, s);
      // An entry whose size equals thresh stays; smaller ones are dropped, so the products apply a
      // thinned matrix.
      if (!(std::abs(a) >= thresh)) continue;
      ++k;
      if (k > nmax) storage_stop(t.full, n_and_nmax(N, nmax));
      SA(k) = a;
      IJA(k) = c;
    }
    IJA(i + 1) = static_cast<int>(k + 1);
  }
}

void sprsin_rows(const SparseTexts& t, int N, const RArr2& A, double thresh, std::int64_t nmax,
                 const IArr2& LRN, const IArr1& NLRN, RArr1& SA, IArr1& IJA) {
  sprsin_impl(t, N, A, thresh, nmax, LRN, NLRN, SA, IJA);
}
void sprsin_rows(const SparseTexts& t, int N, ConstNodeRows A, double thresh, std::int64_t nmax,
                 const IArr2& LRN, const IArr1& NLRN, RArr1& SA, IArr1& IJA) {
  sprsin_impl(t, N, A, thresh, nmax, LRN, NLRN, SA, IJA);
}

void sprsax_rows(const SparseTexts& t, const RArr1& SA, const IArr1& IJA, const RArr1& X, RArr1& B,
                 int N) {
  // A first pointer other than N + 2 means the storage was built for another number of rows.
  if (IJA(1) != N + 2) throw Stop(t.sprsax);
  check_rows(t.sprsax, SA, IJA, X, B, N);
  for (int i = 1; i <= N; ++i) {
    double b = SA(i) * X(i);
    for (int k = IJA(i); k <= IJA(i + 1) - 1; ++k) {
      // The column is tested before X is read with it; a storage that gets through the whole loop
      // may go to the unchecked products.
      const int c = IJA(k);
      if (c < 1 || c > N)
        storage_stop(t.sprsax, fortran_format("(A,I10,A)", {"row", i, " has a column outside"}));
      b += SA(k) * X(c);
    }
    B(i) = b;
  }
}

void sprstx_rows(const SparseTexts& t, const RArr1& SA, const IArr1& IJA, const RArr1& X, RArr1& B,
                 int N) {
  if (IJA(1) != N + 2) throw Stop(t.sprstx);
  check_rows(t.sprstx, SA, IJA, X, B, N);
  // B takes all its diagonal terms first, because each row then scatters into any B(c), also one
  // with c > i.
  for (int i = 1; i <= N; ++i) B(i) = SA(i) * X(i);
  for (int i = 1; i <= N; ++i)
    for (int k = IJA(i); k <= IJA(i + 1) - 1; ++k) {
      const int c = IJA(k);
      if (c < 1 || c > N)
        storage_stop(t.sprstx, fortran_format("(A,I10,A)", {"row", i, " has a column outside"}));
      B(c) += SA(k) * X(i);
    }
}

// The two products of a storage that sprsax_rows has accepted (pointers,
// columns and vector lengths checked once): the same sums in the same
// order, without the checks.
void sprsax_checked_before(const RArr1& SA, const IArr1& IJA, const RArr1& X, RArr1& B, int N) {
  // Shifted by one so that the 1-based positions stored in IJA index the raw arrays directly.
  const double* sa = SA.data() - 1;
  const int* ija = IJA.data() - 1;
  const double* x = X.data() - 1;
  double* b = B.data() - 1;
  for (int i = 1; i <= N; ++i) {
    double v = sa[i] * x[i];
    const int end = ija[i + 1] - 1;
    for (int k = ija[i]; k <= end; ++k) v += sa[k] * x[ija[k]];
    b[i] = v;
  }
}

void sprstx_checked_before(const RArr1& SA, const IArr1& IJA, const RArr1& X, RArr1& B, int N) {
  const double* sa = SA.data() - 1;
  const int* ija = IJA.data() - 1;
  const double* x = X.data() - 1;
  double* b = B.data() - 1;
  for (int i = 1; i <= N; ++i) b[i] = sa[i] * x[i];
  // Row i of the storage is column i of the transpose, so it adds to many entries of b; b must not
  // share memory with x.
  for (int i = 1; i <= N; ++i) {
    const double xi = x[i];
    const int end = ija[i + 1] - 1;
    for (int k = ija[i]; k <= end; ++k) b[ija[k]] += sa[k] * xi;
  }
}

template <class M>
double block_det_impl(const M& AH, const IArr2& LRN1, const IArr1& NLRN1, int b, int ndim) {
  double AB[3][3] = {};
  node_block(AH, LRN1, NLRN1, b, ndim, 1, AB);
  if (ndim == 2) return AB[0][0] * AB[1][1] - AB[0][1] * AB[1][0];
  return det3(AB);
}

// Applies the inverse of each node's diagonal block to RR, or of its transpose for flag 2. ZZ
// stays untouched for another flag. The determinant is divided by without a test, so a caller has
// to rule out singular blocks first, as LINBCG does with node_block_det.
template <class M>
void blocks_solve_impl(const M& AH, const IArr2& LRN1, const IArr1& NLRN1, int nodes, int ndim,
                       const RArr1& RR, RArr1& ZZ, int flag) {
  if (flag != 1 && flag != 2) return;
  double AB[3][3] = {};
  for (int b = 1; b <= nodes; ++b) {
    node_block(AH, LRN1, NLRN1, b, ndim, flag, AB);
    const int o = ndim * (b - 1);
    if (ndim == 2) {
      // Both components are read before either is written, so RR and ZZ may be the same vector.
      const double XB1 = RR(o + 1), XB2 = RR(o + 2);
      const double det = AB[0][0] * AB[1][1] - AB[0][1] * AB[1][0];
      // Cramer's rule: the block with rows (4, 1) and (2, 3) and right side (5, 5) has determinant
      // 10 and gives (15 - 5) / 10 = 1 and (20 - 10) / 10 = 1.
      ZZ(o + 1) = (XB1 * AB[1][1] - XB2 * AB[0][1]) / det;
      ZZ(o + 2) = (AB[0][0] * XB2 - AB[1][0] * XB1) / det;
    } else if (ndim == 3) {
      const double det = det3(AB);
      double ABI[3][3];
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
          // r1, r2 and c1, c2 are the two indices left when r and c are struck out, in ascending
          // order: r = 1 leaves 0 and 2. Writing the cofactor to [c][r] supplies the transposition
          // the inverse needs.
          const int r1 = r == 0 ? 1 : 0, r2 = r == 2 ? 1 : 2;
          const int c1 = c == 0 ? 1 : 0, c2 = c == 2 ? 1 : 2;
          const double minor = AB[r1][c1] * AB[r2][c2] - AB[r1][c2] * AB[r2][c1];
          const double sgn = (r + c) % 2 == 0 ? 1.0 : -1.0;
          ABI[c][r] = sgn * minor / det;
        }
      const double XB[3] = {RR(o + 1), RR(o + 2), RR(o + 3)};
      for (int r = 0; r < 3; ++r) {
        double x = 0.0;
        for (int c = 0; c < 3; ++c) x += ABI[r][c] * XB[c];
        ZZ(o + 1 + r) = x;
      }
    }
  }
}

double node_block_det(const RArr2& AH, const IArr2& LRN1, const IArr1& NLRN1, int b, int ndim) {
  return block_det_impl(AH, LRN1, NLRN1, b, ndim);
}
double node_block_det(ConstNodeRows AH, const IArr2& LRN1, const IArr1& NLRN1, int b, int ndim) {
  return block_det_impl(AH, LRN1, NLRN1, b, ndim);
}
void node_blocks_solve(const RArr2& AH, const IArr2& LRN1, const IArr1& NLRN1, int nodes, int ndim,
                       const RArr1& RR, RArr1& ZZ, int flag) {
  blocks_solve_impl(AH, LRN1, NLRN1, nodes, ndim, RR, ZZ, flag);
}
void node_blocks_solve(ConstNodeRows AH, const IArr2& LRN1, const IArr1& NLRN1, int nodes, int ndim,
                       const RArr1& RR, RArr1& ZZ, int flag) {
  blocks_solve_impl(AH, LRN1, NLRN1, nodes, ndim, RR, ZZ, flag);
}

}  // namespace solvers_detail

void SPRSIN_LINRT(int N, const RArr2& A, double thresh, std::int64_t NMAXGM, const IArr2& LRN,
                  const IArr1& NLRN, RArr1& SA, IArr1& IJA) {
  solvers_detail::sprsin_rows(solvers_detail::kUpperSparseTexts, N, A, thresh, NMAXGM, LRN, NLRN,
                              SA, IJA);
}
void SPRSIN_LINRT(int N, ConstNodeRows A, double thresh, std::int64_t NMAXGM, const IArr2& LRN,
                  const IArr1& NLRN, RArr1& SA, IArr1& IJA) {
  solvers_detail::sprsin_rows(solvers_detail::kUpperSparseTexts, N, A, thresh, NMAXGM, LRN, NLRN,
                              SA, IJA);
}

void DSPRSAX_LINRT(const RArr1& SA, const IArr1& IJA, const RArr1& X, RArr1& B, int N) {
  solvers_detail::sprsax_rows(solvers_detail::kUpperSparseTexts, SA, IJA, X, B, N);
}

void DSPRSTX_LINRT(const RArr1& SA, const IArr1& IJA, const RArr1& X, RArr1& B, int N) {
  solvers_detail::sprstx_rows(solvers_detail::kUpperSparseTexts, SA, IJA, X, B, N);
}

// ITOL up to 3 selects the Euclidean norm, above that the largest absolute entry: (3, -4) gives 5
// in the first case and 4 in the second. N = 0 gives 0.
double SNRM_LINRT(int N, const RArr1& SX, int ITOL) {
  if (ITOL <= 3) {
    double s = 0.0;
    for (int i = 1; i <= N; ++i) s += SX(i) * SX(i);
    return std::sqrt(s);
  }
  int isamax = 1;
  for (int i = 1; i <= N; ++i)
    if (std::abs(SX(i)) > std::abs(SX(isamax))) isamax = i;
  return N >= 1 ? std::abs(SX(isamax)) : 0.0;
}

void BLOCK_PRECZ_LINR(const RArr2& AH, int nblocks, const IArr2& LRN1, const IArr1& NLRN1,
                      const RArr1& RR, RArr1& ZZ, int flag) {
  solvers_detail::node_blocks_solve(AH, LRN1, NLRN1, nblocks, 2, RR, ZZ, flag);
}
void BLOCK_PRECZ_LINR(ConstNodeRows AH, int nblocks, const IArr2& LRN1, const IArr1& NLRN1,
                      const RArr1& RR, RArr1& ZZ, int flag) {
  solvers_detail::node_blocks_solve(AH, LRN1, NLRN1, nblocks, 2, RR, ZZ, flag);
}

namespace {

// Preconditioned biconjugate gradients. R and P belong to A, the shadow vectors RR and PP to its
// transpose, and two inner products per iteration give the step ak and the direction factor bk /
// bkden. X brings the start vector and returns the last iterate. The products read the sparse form
// in SA and IJA; AH serves only the block preconditioner, which needs its rows numbered node by
// node.
template <class M>
BcgResult linbcg_impl(const BcgSettings& st, int N, const RArr1& B, RArr1& X, const RArr1& SA,
                      const IArr1& IJA, const M& AH, const IArr2& LRN1, const IArr1& NLRN1,
                      const MechUnknownName& name, Console& console, Unit* printout,
                      IterationRecorder& record) {
  const int ITOL = st.ITOL;
  if (ITOL < 1 || ITOL > 4)
    throw Stop(st.lower_case ? "illegal itol in linbcg" : "ILLEGAL ITOL IN LINBCG");
  const auto& texts =
      st.lower_case ? solvers_detail::kLowerSparseTexts : solvers_detail::kUpperSparseTexts;
  const int nb = st.block_size;
  BcgResult res;
  auto stop_at = [&](int u, const char* what) {
    int node = 0, comp = 0;
    name(u, node, comp);
    throw Stop(mech_singular_text(st.routine, node, comp, what));
  };
  // The preconditioner must be invertible.
  if (st.block) {
    for (int b = 1; b <= N / nb; ++b) {
      // Tested once before the iteration, as every application divides by these determinants. The
      // stop names the block's first unknown: block 3 of size 2 reports unknown 5.
      const double det = solvers_detail::node_block_det(AH, LRN1, NLRN1, b, nb);
      if (det == 0.0 || !std::isfinite(det)) stop_at(nb * (b - 1) + 1, "SINGULAR BLOCK OF NODE");
    }
  } else {
    for (int i = 1; i <= N; ++i)
      if (SA(i) == 0.0 || !std::isfinite(SA(i))) stop_at(i, "ZERO DIAGONAL OF NODE");
  }
  // The 2 x 2 node blocks of the preconditioner, found in the rows once
  // rather than in every application: (a11, a12, a21, a22, det) per node,
  // det formed as node_blocks_solve forms it (the transposed block of flag 2
  // has the same determinant to the bit: its products only swap factors).
  std::vector<double> blocks;
  if (st.block && nb == 2) {
    blocks.resize(static_cast<std::size_t>(N / 2) * 5);
    double AB[3][3] = {};
    for (int b = 1; b <= N / 2; ++b) {
      node_block(AH, LRN1, NLRN1, b, 2, 1, AB);
      double* q = &blocks[static_cast<std::size_t>(b - 1) * 5];
      q[0] = AB[0][0];
      q[1] = AB[0][1];
      q[2] = AB[1][0];
      q[3] = AB[1][1];
      q[4] = AB[0][0] * AB[1][1] - AB[0][1] * AB[1][0];
    }
  }
  // Flag 1 solves with the preconditioner, flag 2 with its transpose. A diagonal is its own
  // transpose, so the last branch ignores flag.
  auto precond = [&](const RArr1& in, RArr1& out, int flag) {
    if (st.block && nb == 2) {
      // node_blocks_solve's arithmetic on the stored blocks; flag 2 reads
      // the block transposed.
      const double* q = blocks.data();
      for (int b = 1; b <= N / 2; ++b, q += 5) {
        const int o = 2 * (b - 1);
        const double XB1 = in(o + 1), XB2 = in(o + 2);
        const double a01 = flag == 1 ? q[1] : q[2], a10 = flag == 1 ? q[2] : q[1];
        out(o + 1) = (XB1 * q[3] - XB2 * a01) / q[4];
        out(o + 2) = (q[0] * XB2 - a10 * XB1) / q[4];
      }
    } else if (st.block) {
      solvers_detail::node_blocks_solve(AH, LRN1, NLRN1, N / nb, nb, in, out, flag);
    } else {
      for (int i = 1; i <= N; ++i) out(i) = in(i) / SA(i);
    }
  };
  // The first product checks the storage and the vectors; the iteration's
  // products run on what it accepted (its vectors are all of length N).
  auto product = [&](const RArr1& in, RArr1& out) {
    solvers_detail::sprsax_checked_before(SA, IJA, in, out, N);
  };
  auto product_t = [&](const RArr1& in, RArr1& out) {
    solvers_detail::sprstx_checked_before(SA, IJA, in, out, N);
  };
  auto nrm = [&](const RArr1& v) { return SNRM_LINRT(N, v, ITOL); };

  RArr1 R(N), RR(N), Z(N), ZZ(N), P(N), PP(N);
  bool zero_rhs = true;
  for (int j = 1; j <= N; ++j)
    if (B(j) != 0.0) zero_rhs = false;
  // With a zero right side X = 0 is exact whatever the start vector was. The early return still
  // records an end, with count 0.
  if (zero_rhs) {
    for (int j = 1; j <= N; ++j) X(j) = 0.0;
    record.ITER_COUNTER_MTRX(kMtrxEnd, 0, 0.0);
    res.converged = true;
    return res;
  }

  int iter = 0;
  // This checked product has to come first: product and product_t index without tests.
  solvers_detail::sprsax_rows(texts, SA, IJA, X, R, N);
  bool zero_residual = true;
  for (int j = 1; j <= N; ++j) {
    R(j) = B(j) - R(j);
    RR(j) = R(j);
    if (R(j) != 0.0) zero_residual = false;
  }
  if (zero_residual) {
    // The start vector already solves the system.
    record.ITER_COUNTER_MTRX(kMtrxEnd, 0, 0.0);
    res.converged = true;
    return res;
  }
  double bnrm = 0.0, znrm = 0.0, err = 0.0;
  // The reference for ITOL 2 to 4 is the starting residual or the right side. With the residual,
  // ITOL 2 asks for a reduction relative to the start.
  const RArr1& ref = st.bnrm_from_residual ? R : B;
  if (ITOL == 1) {
    bnrm = nrm(B);
    precond(R, Z, 1);
  } else {
    // Z first serves for the reference norm and is then overwritten: the loop expects it to hold
    // the preconditioned residual.
    precond(ref, Z, 1);
    bnrm = nrm(Z);
    precond(R, Z, 1);
    if (ITOL >= 3) znrm = nrm(Z);
  }
  if (bnrm == 0.0) {
    // The start vector already solves the system.
    record.ITER_COUNTER_MTRX(kMtrxEnd, 0, 0.0);
    res.converged = true;
    return res;
  }

  double bkden = 0.0;
  const std::string breakdown = std::string(" WARNING! ") + st.routine +
                                ": BREAKDOWN OF THE ITERATION; THE LAST ITERATE IS KEPT";
  // iter is tested before it is raised, so a limit of 100 admits 101 passes.
  while (iter <= st.limit) {
    ++iter;
    const int k = iter;
    if (k == 2) record.ITER_COUNTER_MTRX(kMtrxIteration, 1, err);
    if (k >= 3) record.ITER_COUNTER_MTRX(kMtrxIteration, k, err);
    precond(RR, ZZ, 2);
    double bk = 0.0;
    for (int j = 1; j <= N; ++j) bk += Z(j) * RR(j);
    if (k == 1) {
      for (int j = 1; j <= N; ++j) {
        P(j) = Z(j);
        PP(j) = ZZ(j);
      }
    } else {
      // bkden is bk of the previous pass. If it is zero or non-finite it cannot scale the old
      // directions, so the loop ends with X as the previous pass left it.
      if (bkden == 0.0 || !std::isfinite(bkden)) {
        if (st.warnings) warn(console, printout, breakdown);
        res.breakdown = true;
        break;
      }
      const double bkr = bk / bkden;
      for (int j = 1; j <= N; ++j) {
        P(j) = bkr * P(j) + Z(j);
        PP(j) = bkr * PP(j) + ZZ(j);
      }
    }
    bkden = bk;
    // Z changes its role to A P here; it holds the preconditioned residual again only after the
    // precond call below.
    product(P, Z);
    double akden = 0.0;
    for (int j = 1; j <= N; ++j) akden += Z(j) * PP(j);
    // Tested before X is touched, so a breakdown keeps the last complete iterate.
    if (akden == 0.0 || !std::isfinite(akden)) {
      if (st.warnings) warn(console, printout, breakdown);
      res.breakdown = true;
      break;
    }
    const double ak = bk / akden;
    product_t(PP, ZZ);
    for (int j = 1; j <= N; ++j) {
      X(j) += ak * P(j);
      R(j) -= ak * Z(j);
      RR(j) -= ak * ZZ(j);
    }
    // Needed for every ITOL: the next pass builds bk and P from Z, even where the test uses R.
    precond(R, Z, 1);
    if (ITOL == 1) {
      err = nrm(R) / bnrm;
    } else if (ITOL == 2) {
      err = nrm(Z) / bnrm;
    } else {
      const double zm1nrm = znrm;
      znrm = nrm(Z);
      // ITOL 3 and 4 estimate the error in X from the last step and the rate at which the
      // preconditioned residual falls. From norm 1.0 to 0.1 with a step of 0.9 the estimate is 0.1
      // / 0.9 * 0.9 = 0.1; with a solution norm of 2 it becomes 0.05. A norm that hardly changed
      // would leave a divisor near zero.
      if (std::abs(zm1nrm - znrm) > 1.0e-14 * znrm) {
        const double dxnrm = std::abs(ak) * nrm(P);
        err = znrm / std::abs(zm1nrm - znrm) * dxnrm;
        const double xnrm = nrm(X);
        // An estimate above half the solution's norm is not used: the residual ratio is kept for
        // the record and continue skips the tolerance test.
        if (err <= 0.5 * xnrm) {
          err /= xnrm;
        } else {
          err = znrm / bnrm;
          continue;
        }
      } else {
        err = znrm / bnrm;
        continue;
      }
    }
    if (err <= st.tol) {
      res.converged = true;
      break;
    }
  }
  // The end is recorded before the finite check, so it is on record even when that check throws.
  record.ITER_COUNTER_MTRX(kMtrxEnd, iter, err);
  res.iterations = iter;
  res.estimate = err;
  for (int j = 1; j <= N; ++j)
    if (!std::isfinite(X(j))) {
      int node = 0, comp = 0;
      name(j, node, comp);
      throw NonFiniteDisplacement(st.routine, node, comp);
    }
  if (!res.converged && !res.breakdown) record.unconverged(st.routine);
  if (!res.converged && !res.breakdown && st.warnings)
    warn(console, printout,
         fortran_format("(1X,A,A,A,I8,A,1P,E12.4,A)",
                        {"WARNING! ", st.routine, ": NO CONVERGENCE IN", iter,
                         " ITERATIONS, ERROR ESTIMATE", err, "; THE LAST ITERATE IS KEPT"}));
  return res;
}

}  // namespace

BcgResult LINBCG(const BcgSettings& st, int N, const RArr1& B, RArr1& X, const RArr1& SA,
                 const IArr1& IJA, const RArr2& AH, const IArr2& LRN1, const IArr1& NLRN1,
                 const MechUnknownName& name, Console& console, Unit* printout,
                 IterationRecorder& record) {
  return linbcg_impl(st, N, B, X, SA, IJA, AH, LRN1, NLRN1, name, console, printout, record);
}
BcgResult LINBCG(const BcgSettings& st, int N, const RArr1& B, RArr1& X, const RArr1& SA,
                 const IArr1& IJA, ConstNodeRows AH, const IArr2& LRN1, const IArr1& NLRN1,
                 const MechUnknownName& name, Console& console, Unit* printout,
                 IterationRecorder& record) {
  return linbcg_impl(st, N, B, X, SA, IJA, AH, LRN1, NLRN1, name, console, printout, record);
}

// Picks the solver by IPNTGG: 3 runs BiCGSTAB on the node-neighbour rows, 4 LINBCG with node
// blocks, any other value LINBCG with the diagonal. RLD brings the right side and returns the
// solution. For 4 the rows of CMATRX must be numbered node by node, otherwise in component blocks.
void mech_iterative_solve(const MechIterativeSolve& s, ConstNodeRows CMATRX, const IArr2& LRN1,
                          const IArr1& NLRN1, RArr1& RLD, Console& console, Unit* printout,
                          IterationRecorder& record) {
  const int NNP = s.NNP;
  const int N = 2 * NNP;
  if (s.IPNTGG == 3) {
    // BICGSTG_LINR: BiCGSTAB on the node-neighbour storage, change below
    // 1.0E-12 (its own tolerance), warnings and go on.
    RArr1 RI(N), RO(N), R(N), V(N), P(N), S(N), T(N);
    const MechUnknownName name = mech_block_names(NNP);
    BicgstabPolicy pol;
    pol.routine = "BICGSTG_LINR";
    pol.stop_at_limit = false;
    pol.non_finite = [&](int i, int) {
      int node = 0, comp = 0;
      name(i, node, comp);
      throw Stop(mech_singular_text("BICGSTG_LINR", node, comp, "NON-FINITE DISPLACEMENT OF NODE"));
    };
    bicgstab_iterate(pol, {.N = N,
                           .CMATRX = CMATRX,
                           .LRN = LRN1,
                           .NLRN = NLRN1,
                           .RLD = RLD,
                           .RI = RI,
                           .NPITER = s.NPITERG,
                           .TOL = 1.0e-12,
                           .RO = RO,
                           .R = R,
                           .V = V,
                           .P = P,
                           .S = S,
                           .T = T,
                           .console = console,
                           .record = record});
    return;
  }
  const bool block = s.IPNTGG == 4;
  const std::int64_t places = s.NMAX + 1;
  // IJA stores positions as int, so a larger storage could not be addressed. The test precedes the
  // allocation.
  if (places > std::numeric_limits<int>::max())
    throw Stop(fortran_format("(1X,A,A,I10,A,I6,A)",
                              {"ERROR! ", block ? "BICGSTAB_BLOCK_LINR" : "BICGSTAB_LINRT",
                               static_cast<int>(NNP), " NODES WITH IBANDW",
                               static_cast<int>(CMATRX.extent(2)),
                               " NEED A SPARSE FORM BEYOND 32-BIT POSITIONS"}));
  RArr1 SA(places);
  IArr1 IJA(places);
  // s.tol serves twice: here as the size below which off-diagonal entries are dropped, later as
  // the convergence tolerance.
  SPRSIN_LINRT(N, CMATRX, s.tol, places, LRN1, NLRN1, SA, IJA);
  RArr1 AX(N), RLD1(N);
  for (int j = 1; j <= N; ++j) RLD1(j) = RLD(j);
  BcgSettings st;
  st.routine = block ? "BICGSTAB_BLOCK_LINR" : "BICGSTAB_LINRT";
  // Block runs stop on the preconditioned residual relative to the start, the others on the error
  // estimate in the largest-entry norm.
  st.ITOL = block ? 2 : 4;
  st.limit = s.NPITERG;
  st.tol = s.tol;
  st.block = block;
  st.bnrm_from_residual = block;
  LINBCG(st, N, RLD1, AX, SA, IJA, CMATRX, LRN1, NLRN1,
         block ? mech_interleaved_names() : mech_block_names(NNP), console, printout, record);
  // Reached also without convergence, then with the last iterate. If LINBCG throws, RLD still
  // holds the right side.
  for (int j = 1; j <= N; ++j) RLD(j) = AX(j);
}

}  // namespace qwm
