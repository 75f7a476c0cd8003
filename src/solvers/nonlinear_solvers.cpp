// Solvers of the finite-strain geomechanics system: the direct band solve,
// BiCGSTAB on the neighbour storage and the preconditioned biconjugate
// gradients on row-indexed storage.  The iterations are the cores shared
// with the other solvers (bicgstab_core.hpp, LINBCG of mech_solvers.hpp)
// under the lower-case texts and silent policy of this model.
#include "solvers/nonlinear_solvers.hpp"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

#include "core/format.hpp"
#include "core/node_matrix.hpp"
#include "core/stop.hpp"
#include "solvers/band.hpp"
#include "solvers/bicgstab_core.hpp"
#include "solvers/checks.hpp"
#include "solvers/mech_solvers.hpp"

namespace qwm {

namespace {

using solvers_detail::require_extent;

// Codes 1 to 3 number the unknowns in component blocks. Any other value counts as node order, so
// callers that accept only 1 to 4 must reject a bad code before asking here.
bool field_order(int IPNTGG) { return IPNTGG >= 1 && IPNTGG <= 3; }

// Field-order number of unknown (I, c) and the node-order one.
int field_number(int NNP, int I, int c) { return (c - 1) * NNP + I; }
// With NNP = 10 and NDIM = 3, component 3 of node 2 is unknown 2 x 10 + 2 = 22 in field order and
// 3 x 1 + 3 = 6 in node order.
int node_number(int NDIM, int I, int c) { return NDIM * (I - 1) + c; }

// Inverse of field_number: for NNP = 10, unknown 22 gives comp = 21 / 10 + 1 = 3 and node = 22 -
// 20 = 2. NNP is captured by value, so the function may outlive this call; it divides by NNP,
// which must not be 0.
MechUnknownName field_names(int NNP) {
  return [NNP](int u, int& node, int& comp) {
    comp = (u - 1) / NNP + 1;
    node = u - (comp - 1) * NNP;
  };
}
// Inverse of node_number: for NDIM = 3, unknown 6 gives node = 5 / 3 + 1 = 2 and comp = 6 - 3 = 3.
MechUnknownName node_names(int NDIM) {
  return [NDIM](int u, int& node, int& comp) {
    node = (u - 1) / NDIM + 1;
    comp = u - NDIM * (node - 1);
  };
}

[[noreturn]] void bad_code(const char* routine, int IPNTGG) {
  solvers_detail::bad_argument(routine, "SOLVER CODE IPNTGG", IPNTGG);
}

// Rows are the first subscript of CMATRX but the second of LRN1, hence the different extents
// compared. The row counts come first because the loop then reads NLRN1(r) for every row up to N.
void require_system(const char* routine, int N, const RArr2& CMATRX, const IArr2& LRN1,
                    const IArr1& NLRN1, const RArr1& RLD) {
  require_extent(routine, "UNKNOWNS", N, CMATRX.extent(1));
  require_extent(routine, "UNKNOWNS", N, LRN1.extent(2));
  require_extent(routine, "UNKNOWNS", N, NLRN1.extent(1));
  require_extent(routine, "UNKNOWNS", N, RLD.extent(1));
  for (int r = 1; r <= N; ++r) {
    require_extent(routine, "LIST LENGTH", NLRN1(r), CMATRX.extent(2));
    require_extent(routine, "LIST LENGTH", NLRN1(r), LRN1.extent(1));
  }
}

}  // namespace

// Nodes at most IHALFB apart have unknowns at most NDIM x IHALFB + NDIM - 1 = m - 1 apart in node
// order. That is the half width IB, and it puts the diagonal in column m. For NDIM = 2 and IHALFB
// = 3: m = 8, IB = 7, width 15. For NDIM = 3 the width NDIM x IB + 1 exceeds the 2 IB + 1 columns
// of the band itself.
DirectBand direct_band(int NDIM, int IHALFB) {
  const int m = NDIM * (IHALFB + 1);
  const int IB = m - 1;
  return {m, IB, NDIM * IB + 1};
}

// Solves in node order whatever the caller's numbering, because that keeps the components of a
// node adjacent and the band narrow. For codes 1 to 3 the load is permuted on entry, rows and
// columns are renumbered during assembly, and the solution is permuted back at the end.
void DIRECT_SVR(int IPNTGG, int NNP, int rows, int MXBW, int MXJBD, const IArr2& LRN1,
                const IArr1& NLRN1, int IHALFB, int NDIM, const RArr2& CMATRX, RArr1& RLD,
                Console& console) {
  (void)MXBW;
  (void)MXJBD;
  const char* routine = "DIRECT_SVR";
  if (IPNTGG < 1 || IPNTGG > 4) {
    console.line("DIRECT SOLVER STOP");
    throw Stop::written("DIRECT SOLVER STOP");
  }
  const int N = NDIM * NNP;
  require_extent(routine, "ROW CAPACITY", N, rows);
  require_system(routine, N, CMATRX, LRN1, NLRN1, RLD);
  const DirectBand g = direct_band(NDIM, IHALFB);
  RArr2 C(N > 0 ? N : 0, g.W);
  RArr1 AX(N > 0 ? N : 0);
  const bool field = field_order(IPNTGG);
  // Node-order number of a field-order unknown.
  auto to_node = [&](int n) {
    const int c = (n - 1) / NNP + 1;
    return node_number(NDIM, n - (c - 1) * NNP, c);
  };
  // The permutation goes through AX, since moving entries within RLD would overwrite loads not yet
  // read. With NNP = 3 and NDIM = 2, the second component of node 1 moves from place 4 to place 2.
  if (field) {
    for (int I = 1; I <= NNP; ++I)
      for (int c = 1; c <= NDIM; ++c) AX(node_number(NDIM, I, c)) = RLD(field_number(NNP, I, c));
    for (int n = 1; n <= N; ++n) RLD(n) = AX(n);
  }
  // k is the row in the caller's numbering, which also indexes the lists; r and s are its row and
  // column in node order.
  for (int k = 1; k <= N; ++k) {
    const int r = field ? to_node(k) : k;
    for (int l = 1; l <= NLRN1(k); ++l) {
      const int j = LRN1(l, k);
      // An entry outside 1 to N, such as 0, names no unknown and its slot is passed over.
      if (j < 1 || j > N) continue;
      const int s = field ? to_node(j) : j;
      // Band storage: column s of row r sits at s - r + m. With m = 8 and r = 10, s = 3 lands in
      // column 1, while s = 2 is 8 away and is left out. The value is assigned, not added, so if a
      // column occurs twice in a list the later slot wins.
      if (std::abs(r - s) < g.m) C(r, s - r + g.m) = CMATRX(k, l);
    }
  }
  // Factorization comes first, then the solution with the same C and RLD; the second call depends
  // on what the first left in them.
  SOLVE(1, C, RLD, N, g.IB);
  SOLVE(2, C, RLD, N, g.IB);
  // This check has to stay ahead of the permutation back, because it derives node and component
  // from node-order positions. When it throws, RLD is still in node order.
  for (int n = 1; n <= N; ++n)
    if (!std::isfinite(RLD(n))) {
      const int I = (n - 1) / NDIM + 1;
      throw NonFiniteDisplacement(routine, I, n - NDIM * (I - 1));
    }
  if (field) {
    for (int I = 1; I <= NNP; ++I)
      for (int c = 1; c <= NDIM; ++c) AX(field_number(NNP, I, c)) = RLD(node_number(NDIM, I, c));
    for (int n = 1; n <= N; ++n) RLD(n) = AX(n);
  }
}

// Sums in ascending i directly into result, which is therefore 0 when N is below 1.
void INNERPG2(const RArr1& x, const RArr1& y, int N, double& result) {
  result = 0.0;
  for (int i = 1; i <= N; ++i) result = result + x(i) * y(i);
}

// Adapts the finite-strain arguments to the shared BiCGSTAB iteration: it sets the policy, copies
// the matrix into row-contiguous storage and hands over the caller's work vectors. Unknowns are
// named in field order.
void BICGSTG(int MAXNP, int MXBW, int NPITERG, int N, const RArr2& CMATRX, RArr1& RI,
             const IArr2& LRN, const IArr1& NLRN, int MXJBD, int NDIM, int IBUGG, int IPRT,
             double& TOL, RArr1& RO, RArr1& R, RArr1& V, RArr1& P, RArr1& S, RArr1& T, RArr1& RLD,
             Console& console) {
  (void)MAXNP;
  (void)MXJBD;
  // TOL is a reference: the value passed in has no effect, and the caller's variable holds 1.0E-12
  // afterwards.
  TOL = 1.0e-12;
  // The node count serves only to name unknowns; the fallback of 1 on the next line keeps
  // field_names from dividing by zero.
  const int NNP = NDIM > 0 ? N / NDIM : 0;
  const MechUnknownName name = field_names(NNP > 0 ? NNP : 1);
  BicgstabPolicy pol;
  pol.routine = "BICGSTG";
  pol.stop_at_limit = false;
  pol.lower_case = true;
  // Captures by reference, which holds because the iteration runs while this frame and its name
  // function are alive.
  pol.non_finite = [&](int i, int) {
    int node = 0, comp = 0;
    name(i, node, comp);
    throw NonFiniteDisplacement("BICGSTG", node, comp);
  };
  // The shared iteration reads node-major rows; CMATRX is column-major.
  const int n = N > 0 ? N : 0;
  require_extent("BICGSTG", "UNKNOWNS", n, CMATRX.extent(1));
  require_extent("BICGSTG", "UNKNOWNS", n, NLRN.extent(1));
  // Starting from 1 keeps at least one slot per row even if there are no rows or all lists are
  // empty. Lists of 5, 9 and 7 entries give 9.
  int slots = 1;
  for (int r = 1; r <= n; ++r) slots = std::max(slots, NLRN(r));
  // The longest list is compared with both the declared width and the real column extent before
  // the copy below reads CMATRX.
  require_extent("BICGSTG", "LIST LENGTH", slots, MXBW);
  require_extent("BICGSTG", "LIST LENGTH", slots, CMATRX.extent(2));
  NodeMatrix rows(n, slots);
  for (int r = 1; r <= n; ++r)
    for (int k = 1; k <= NLRN(r); ++k) rows(r, k) = CMATRX(r, k);
  NoIterationRecord no_record;
  bicgstab_iterate(pol, {.N = N,
                         .CMATRX = rows,
                         .LRN = LRN,
                         .NLRN = NLRN,
                         .RLD = RLD,
                         .RI = RI,
                         .NPITER = NPITERG,
                         .TOL = TOL,
                         .IPRT1 = IBUGG,
                         .IPRT2 = IPRT,
                         .RO = RO,
                         .R = R,
                         .V = V,
                         .P = P,
                         .S = S,
                         .T = T,
                         .console = console,
                         .record = no_record});
}

// Checks that the matrix and lists cover rows 1 to n, then leaves the building to the shared
// routine with the lower-case texts. MXBW, MXJBD, MAXNP and NDIM are not used.
void SPRSIN(int n, int MXBW, double thresh, int nmax, const IArr2& LRN, const IArr1& NLRN,
            int MXJBD, int MAXNP, int NDIM, const RArr2& A, RArr1& SA, IArr1& IJA) {
  (void)MXBW;
  (void)MXJBD;
  (void)MAXNP;
  (void)NDIM;
  require_extent("SPRSIN", "UNKNOWNS", n, A.extent(1));
  require_extent("SPRSIN", "UNKNOWNS", n, LRN.extent(2));
  require_extent("SPRSIN", "UNKNOWNS", n, NLRN.extent(1));
  solvers_detail::sprsin_rows(solvers_detail::kLowerSparseTexts, n, A, thresh, nmax, LRN, NLRN, SA,
                              IJA);
}

void DSPRSAX(const RArr1& SA, const IArr1& IJA, const RArr1& X, RArr1& B, int n) {
  solvers_detail::sprsax_rows(solvers_detail::kLowerSparseTexts, SA, IJA, X, B, n);
}

void DSPRSTX(const RArr1& SA, const IArr1& IJA, const RArr1& X, RArr1& B, int n) {
  solvers_detail::sprstx_rows(solvers_detail::kLowerSparseTexts, SA, IJA, X, B, n);
}

// For the vector (3, -4) this gives 5 with ITOL up to 3 and 4 above that.
double SNRM(int N, const RArr1& SX, int ITOL) { return SNRM_LINRT(N, SX, ITOL); }

// Diagonal preconditioner: the first N places of SA hold the diagonal. A diagonal is its own
// transpose, so no transpose flag is needed. X may be the same vector as B, since each entry is
// read before it is written.
void ASOLVE(int N, const RArr1& B, RArr1& X, const RArr1& SA, const IArr1& IJA) {
  (void)IJA;
  for (int i = 1; i <= N; ++i) {
    // Tested before the division because an infinite diagonal would otherwise quietly yield 0 and
    // a zero one an infinity or no number.
    if (SA(i) == 0.0 || !std::isfinite(SA(i))) solvers_detail::bad_pivot("ASOLVE", i, SA(i));
    X(i) = B(i) / SA(i);
  }
}

// Any itrnsp other than 0 selects the transposed product. SA and IJA must already have been built
// by SPRSIN for the same N.
void ATIMES(int N, const RArr1& X, RArr1& R, int itrnsp, const RArr1& SA, const IArr1& IJA) {
  if (itrnsp == 0)
    DSPRSAX(SA, IJA, X, R, N);
  else
    DSPRSTX(SA, IJA, X, R, N);
}

// The blocks are taken from AH itself, not from the sparse form, so coefficients dropped there
// still count here. Block inverses exist only for 2 and 3 components, hence the test of NDIM.
void BLOCK_PRECZ(const RArr2& AH, int n, int MXBW, int NNP, int MAXNP, int MXJBD, int NDIM,
                 const RArr1& RR, RArr1& ZZ, const IArr1& NLRN1, const IArr2& LRN1, int mode) {
  (void)MXBW;
  (void)MAXNP;
  (void)MXJBD;
  if (NDIM != 2 && NDIM != 3) solvers_detail::bad_argument("BLOCK_PRECZ", "BLOCK SIZE NDIM", NDIM);
  require_extent("BLOCK_PRECZ", "UNKNOWNS", NDIM * NNP, n);
  solvers_detail::node_blocks_solve(AH, LRN1, NLRN1, NNP, NDIM, RR, ZZ, mode);
}

namespace {

// One call of the silent biconjugate-gradient solve of LINBCG and
// LINBCG_BLOCKWISE: A X = B from X, A in the row-indexed sparse form SA,
// IJA; ITOL picks the norm of the stopping test, TOL is its bound and
// ITMAX the iteration limit.
struct BcgCall {
  const char* routine;
  // The node-block preconditioner from C over LRN1 (node-order unknowns),
  // else the diagonal (field-order unknowns, C unread).
  bool block = false;
  int N = 0;
  // Arrays and results are held by reference, so a call object must not outlive the arguments it
  // was built from.
  const RArr1& B;
  RArr1& X;  // in: the start; out: the last iterate
  const RArr1& SA;
  const IArr1& IJA;
  int ITOL = 0;
  double TOL = 0.0;
  // The iteration admits one more than this: 100 lets 101 iterations run.
  int ITMAX = 0;
  int NNP = 0, NDIM = 1;  // nodes and components per node, which name an unknown
  const RArr2& C;
  const IArr1& NLRN1;
  const IArr2& LRN1;
  int& ITER;    // out: the iterations performed
  double& ERR;  // out: the error estimate (left as it was when none ran)
};

// Translates the call into BcgSettings, runs the shared LINBCG with output diverted, and returns
// the iteration count and estimate through the references in the call.
void run_bcg(const BcgCall& call) {
  const bool block = call.block;
  BcgSettings st;
  st.routine = call.routine;
  st.ITOL = call.ITOL;
  st.limit = call.ITMAX;
  st.tol = call.TOL;
  st.block = block;
  // With blocks the stopping test is relative to the preconditioned starting residual, otherwise
  // to the preconditioned right side. The same TOL thus asks for more in block mode when the start
  // is already close.
  st.bnrm_from_residual = block;
  st.block_size = call.NDIM;
  st.lower_case = true;
  // Only warnings are silenced; stops for a singular diagonal or block or a non-finite X still
  // reach the caller as exceptions.
  st.warnings = false;
  // Silent policy: the iteration writes nothing.
  std::ostringstream out;
  // Both streams must be declared before the console that is built on them; whatever it writes is
  // discarded on return.
  std::istringstream in;
  Console quiet(out, in);
  NoIterationRecord no_record;
  const MechUnknownName name =
      block ? node_names(call.NDIM) : field_names(call.NNP > 0 ? call.NNP : 1);
  const BcgResult res = LINBCG(st, call.N, call.B, call.X, call.SA, call.IJA, call.C, call.LRN1,
                               call.NLRN1, name, quiet, nullptr, no_record);
  call.ITER = res.iterations;
  if (res.iterations > 0) call.ERR = res.estimate;
}

}  // namespace

// Diagonal-preconditioned form. It knows nothing of nodes, so it passes NNP = N and NDIM = 1: a
// stop at unknown 7 then names node 7, component 1.
void LINBCG(int N, const RArr1& B, RArr1& X, int ITOL, double TOL, int ITMAX, int& ITER,
            double& ERR, const RArr1& SA, const IArr1& IJA) {
  // Empty placeholders for the reference members that only the block preconditioner needs. They
  // are constant, so sharing them between calls does no harm.
  static const RArr2 no_matrix;
  static const IArr2 no_lists;
  static const IArr1 no_lengths;
  run_bcg({.routine = "LINBCG",
           .N = N,
           .B = B,
           .X = X,
           .SA = SA,
           .IJA = IJA,
           .ITOL = ITOL,
           .TOL = TOL,
           .ITMAX = ITMAX,
           .NNP = N,
           .NDIM = 1,
           .C = no_matrix,
           .NLRN1 = no_lengths,
           .LRN1 = no_lists,
           .ITER = ITER,
           .ERR = ERR});
}

// Needs the matrix twice: SA and IJA for the products, C with its lists for the node blocks.
// Unknowns are in node order, so for NDIM = 3 node 2 owns rows 4 to 6.
void LINBCG_BLOCKWISE(int N, const RArr1& B, RArr1& X, int ITOL, double TOL, int ITMAX, int& ITER,
                      int MAXNP, int MXBW, int MXJBD, int NNP, int NDIM, const RArr2& C,
                      const IArr1& NLRN1, const IArr2& LRN1, double& ERR, const RArr1& SA,
                      const IArr1& IJA) {
  (void)MAXNP;
  (void)MXBW;
  (void)MXJBD;
  if (NDIM != 2 && NDIM != 3)
    solvers_detail::bad_argument("LINBCG_BLOCKWISE", "BLOCK SIZE NDIM", NDIM);
  require_extent("LINBCG_BLOCKWISE", "UNKNOWNS", NDIM * NNP, N);
  run_bcg({.routine = "LINBCG_BLOCKWISE",
           .block = true,
           .N = N,
           .B = B,
           .X = X,
           .SA = SA,
           .IJA = IJA,
           .ITOL = ITOL,
           .TOL = TOL,
           .ITMAX = ITMAX,
           .NNP = NNP,
           .NDIM = NDIM,
           .C = C,
           .NLRN1 = NLRN1,
           .LRN1 = LRN1,
           .ITER = ITER,
           .ERR = ERR});
}

namespace {

// One call of BICGSTAB or BICGSTAB_BLOCK: the system CMATRX over LRN1,
// NLRN1 of NDIM x NNP unknowns (field order for IPNTGG 1 to 3, node order
// for 4), solved from DSPLMT into RLD (in: the right side) through the
// sparse form SA, IJA (out) with drop threshold and tolerance TOL.
struct SparseDriverCall {
  const char* routine;
  bool block = false;  // node-block preconditioner (BICGSTAB_BLOCK), else the diagonal
  int IPNTGG = 0;
  const RArr2& CMATRX;
  RArr1& RLD;
  const RArr2& DSPLMT;
  // Apart from NNP, these sizes are only passed on to routines that ignore them.
  int NNP = 0, MAXNP = 0, MXBW = 0, MXJBD = 0;
  int NPITERG = 0;  // iteration limit
  double TOL = 0.0;
  const IArr2& LRN1;
  const IArr1& NLRN1;
  int NDIM = 0;
  RArr1& SA;
  IArr1& IJA;
};

// Common path of both drivers: check the system, gather the start vector, build the sparse form,
// iterate, and copy the result to RLD. RLD is only read until the last loop, so a stop before that
// leaves the load intact.
void sparse_driver(const SparseDriverCall& call) {
  const char* routine = call.routine;
  const int IPNTGG = call.IPNTGG, NNP = call.NNP, NDIM = call.NDIM;
  const int MAXNP = call.MAXNP, MXBW = call.MXBW, MXJBD = call.MXJBD;
  const double TOL = call.TOL;
  const RArr2& CMATRX = call.CMATRX;
  const RArr2& DSPLMT = call.DSPLMT;
  const IArr2& LRN1 = call.LRN1;
  const IArr1& NLRN1 = call.NLRN1;
  RArr1& RLD = call.RLD;
  RArr1& SA = call.SA;
  IArr1& IJA = call.IJA;
  // Must precede field_order, which would take a code such as 0 or 5 for node order.
  if (IPNTGG < 1 || IPNTGG > 4) bad_code(routine, IPNTGG);
  const int N = NDIM * NNP;
  require_system(routine, N, CMATRX, LRN1, NLRN1, RLD);
  require_extent(routine, "NODES", NNP, DSPLMT.extent(1));
  require_extent(routine, "COMPONENTS", NDIM, DSPLMT.extent(2));
  const int n = N > 0 ? N : 0;
  RArr1 AX(n), RLD1(n);
  const bool field = field_order(IPNTGG);
  for (int I = 1; I <= NNP; ++I)
    for (int c = 1; c <= NDIM; ++c)
      AX(field ? field_number(NNP, I, c) : node_number(NDIM, I, c)) = DSPLMT(I, c);
  // A non-finite right side would end the iteration at its start (its
  // residual norm is no number) and hand back the start vector; the sparse
  // form would drop a non-finite off-diagonal coefficient.
  for (int j = 1; j <= N; ++j) {
    // The whole row is scanned along with its load, so the stop can name the node and component
    // where the bad number sits.
    bool finite = std::isfinite(RLD(j));
    for (int k = 1; k <= NLRN1(j); ++k) finite = finite && std::isfinite(CMATRX(j, k));
    if (!finite) {
      int node = 0, comp = 0;
      (field ? field_names(NNP) : node_names(NDIM))(j, node, comp);
      throw Stop(mech_singular_text(routine, node, comp, "NON-FINITE SYSTEM IN THE ROW OF NODE"));
    }
    RLD1(j) = RLD(j);
  }
  // SA and IJA are filled in step, so the shorter one sets the capacity: 500 and 480 places give
  // 480.
  const std::int64_t cap = SA.extent(1) < IJA.extent(1) ? SA.extent(1) : IJA.extent(1);
  // TOL acts here as an absolute threshold on off-diagonal coefficients, so raising it thins the
  // matrix as well as loosening the stopping test.
  SPRSIN(N, MXBW, TOL, static_cast<int>(cap), LRN1, NLRN1, MXJBD, MAXNP, NDIM, CMATRX, SA, IJA);
  int ITER = 0;
  double ERR = 0.0;
  // Blocks are paired with ITOL 2, the Euclidean norm, and the diagonal with ITOL 4, the largest
  // magnitude.
  if (call.block)
    LINBCG_BLOCKWISE(N, RLD1, AX, 2, TOL, call.NPITERG, ITER, MAXNP, MXBW, MXJBD, NNP, NDIM, CMATRX,
                     NLRN1, LRN1, ERR, SA, IJA);
  else
    LINBCG(N, RLD1, AX, 4, TOL, call.NPITERG, ITER, ERR, SA, IJA);
  // RLD receives the last iterate, also when the iteration ended at its limit.
  for (int j = 1; j <= N; ++j) RLD(j) = AX(j);
}

}  // namespace

// Leaves block at its default, which selects the diagonal preconditioner. DSPLMT supplies the
// start and is not changed; SA and IJA are overwritten.
void BICGSTAB(int IPNTGG, const RArr2& CMATRX, RArr1& RLD, const RArr2& DSPLMT, int NNP, int MAXNP,
              int MXBW, int MXJBD, int NPITERG, double TOL, const IArr2& LRN1, const IArr1& NLRN1,
              int NDIM, RArr1& SA, IArr1& IJA) {
  sparse_driver({.routine = "BICGSTAB",
                 .IPNTGG = IPNTGG,
                 .CMATRX = CMATRX,
                 .RLD = RLD,
                 .DSPLMT = DSPLMT,
                 .NNP = NNP,
                 .MAXNP = MAXNP,
                 .MXBW = MXBW,
                 .MXJBD = MXJBD,
                 .NPITERG = NPITERG,
                 .TOL = TOL,
                 .LRN1 = LRN1,
                 .NLRN1 = NLRN1,
                 .NDIM = NDIM,
                 .SA = SA,
                 .IJA = IJA});
}

// Differs from BICGSTAB only in the routine name used in messages and in the block flag, which
// switches the preconditioner, the norm and the reference of the stopping test.
void BICGSTAB_BLOCK(int IPNTGG, const RArr2& CMATRX, RArr1& RLD, const RArr2& DSPLMT, int NNP,
                    int MAXNP, int MXBW, int MXJBD, int NPITERG, double TOL, const IArr2& LRN1,
                    const IArr1& NLRN1, int NDIM, RArr1& SA, IArr1& IJA) {
  sparse_driver({.routine = "BICGSTAB_BLOCK",
                 .block = true,
                 .IPNTGG = IPNTGG,
                 .CMATRX = CMATRX,
                 .RLD = RLD,
                 .DSPLMT = DSPLMT,
                 .NNP = NNP,
                 .MAXNP = MAXNP,
                 .MXBW = MXBW,
                 .MXJBD = MXJBD,
                 .NPITERG = NPITERG,
                 .TOL = TOL,
                 .LRN1 = LRN1,
                 .NLRN1 = NLRN1,
                 .NDIM = NDIM,
                 .SA = SA,
                 .IJA = IJA});
}

}  // namespace qwm
