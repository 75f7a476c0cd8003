#pragma once
// Iterative solvers on node-neighbour storage.
//
// Row i of the matrix belongs to node i: slot k of the row holds the
// coefficient of node LRN(k,i).  The matrix is read through its node-neighbour
// accessor (core/node_matrix.hpp: extent 1 the rows, extent 2 the slots), the
// lists and vectors carry their own extents; N is the number of equations and
// NJBD the row length swept by the conjugate-gradient solvers.  Every solver works in place on the
// caller's vectors and allocates nothing.
//
// Besides the iteration's own warnings, each solver stops the run with a
// message when the arrays are too small for N and the row lengths, and when
// an iterate turns non-finite (a zero diagonal, an overflow): a NaN must never
// come back as a converged answer.
#include <memory>

#include "core/array.hpp"
#include "core/io.hpp"
#include "core/node_matrix.hpp"
#include "solvers/iteration_record.hpp"
#include "solvers/ssor_schedule.hpp"

namespace qwm {

// Relaxed point iteration (symmetric SOR sweeps).  RL right side, RI start
// vector in and last iterate out, R the solution.  IDCS 1 tests the largest
// absolute change, 2 the largest relative change, from iteration 2 on.
// Table and warning go to the printout; every iteration is recorded.
void PISS(ConstNodeRows C, const RArr1& RL, const IArr2& LRN, double OMI, double TOL, int NPITER,
          int IPRT1, int IPRT2, int N, int IDCS, const IArr1& ND, const IArr1& NLRN, RArr1& RI,
          RArr1& R, Unit& printout, IterationRecorder& record);

// BiCGSTAB without preconditioning.  RLD right side in, solution out; RI
// start vector in, last accepted iterate out; RO, R, V, P, S, T work.
// Messages go to the console; an exhausted limit writes two lines and stops
// the run.
void BICGST(int NPITER, int N, ConstNodeRows CMATRX, RArr1& RI, const IArr2& LRN, const IArr1& NLRN,
            int IPRT1, int IPRT2, double TOL, RArr1& RO, RArr1& R, RArr1& V, RArr1& P, RArr1& S,
            RArr1& T, RArr1& RLD, Console& console, IterationRecorder& record);

// Conjugate gradients with the cubic polynomial preconditioner.  XX right
// side, ZK start vector in (work afterwards), XK solution; SK, RK, PK work.
// ENORMP is rewritten when KNORMP is non-zero.  Returns false when the
// iterations ran out (the warning is written and the last iterate kept).
// lanes: 0 the widest vector kernels the processor runs, 2 the two-lane
// ones (tests: they give the same bits as the four-lane ones).
bool PPCG(ConstNodeRows C, const RArr1& XX, const IArr2& LRN, int KNORMP, double& ENORMP,
          double EPS, double EPSG, int IPRT1, int IPRT2, int NJBD, int N, int ID, RArr1& SK,
          RArr1& RK, RArr1& ZK, RArr1& PK, RArr1& XK, Unit& printout, int lanes = 0);

// What PPCG keeps from one solve to the next: the memory of its packed copy
// of the rows, formed anew at every solve in the pages of the last, so that
// a run's solves do not each fault in a fresh copy.  Solves sharing one
// must not run at the same time.
class PpcgRows {
 public:
  PpcgRows();
  ~PpcgRows();
  PpcgRows(const PpcgRows&) = delete;
  PpcgRows& operator=(const PpcgRows&) = delete;
  struct Rows;
  Rows& rows() { return *rows_; }

 private:
  std::unique_ptr<Rows> rows_;
};
// PPCG with its packed rows formed in `kept`.
bool PPCG(ConstNodeRows C, const RArr1& XX, const IArr2& LRN, int KNORMP, double& ENORMP,
          double EPS, double EPSG, int IPRT1, int IPRT2, int NJBD, int N, int ID, RArr1& SK,
          RArr1& RK, RArr1& ZK, RArr1& PK, RArr1& XK, Unit& printout, PpcgRows& kept,
          int lanes = 0);

// SK := (A^3 - 2.25 e A^2 + 1.6875 e^2 A - 0.46875 e^3 I) V, ZK work.
void POLYP(ConstNodeRows C, const RArr1& V, const IArr2& LRN, int KNORMP, double& ENORMP, int NJBD,
           int N, RArr1& ZK, RArr1& SK);

// Conjugate gradients with the SSOR preconditioner (relaxation OMSSOR); UD
// receives the diagonal.  Vectors and result as PPCG.
bool SSORCG(ConstNodeRows C, const RArr1& XX, const IArr2& LRN, double OMSSOR, double EPS,
            double EPSG, int IPRT1, int IPRT2, int NJBD, int N, int ID, RArr1& SK, RArr1& RK,
            RArr1& ZK, RArr1& PK, RArr1& UD, RArr1& XK, Unit& printout);
// The same with the order of its sweeps kept in `kept` from call to call
// (rebuilt when the lists differ from those it was built for).
bool SSORCG(ConstNodeRows C, const RArr1& XX, const IArr2& LRN, double OMSSOR, double EPS,
            double EPSG, int IPRT1, int IPRT2, int NJBD, int N, int ID, RArr1& SK, RArr1& RK,
            RArr1& ZK, RArr1& PK, RArr1& UD, RArr1& XK, Unit& printout, SsorSchedule& kept);

// SK := SSOR preconditioner applied to V.  A mode other than 1 first records
// the diagonal into UD.
void SSORP(ConstNodeRows C, const RArr1& V, const IArr2& LRN, double OMSSOR, int mode, int NJBD,
           int N, RArr1& UD, RArr1& SK);

// Incomplete-LU (no fill) preconditioned Craig iteration.  The lists NC must
// be sorted ascending with a symmetric pattern, ND(i) the slot of node i, and
// NT(i) the list lengths.  B right side in, solution out (also in X); S, R,
// Q, P, AA (factors), IL (slot counters) work.  False when the iteration
// ran past N iterations without meeting its test (the last iterate is in B).
bool ILUCG(ConstNodeRows A, RArr1& B, const IArr2& NC, const IArr1& ND, const IArr1& NT, double EPS,
           double EPSG, int IPRT1, int IPRT2, int NJBD, int N, int ID, RArr1& S, RArr1& R, RArr1& Q,
           RArr1& P, NodeRows AA, IArr1& IL, RArr1& X, Unit& printout);

// W := L^-T L^-1 V with the unit lower factor held in the slots before ND(i).
void LLTINV(ConstNodeRows AA, const RArr1& V, const IArr2& NC, const IArr1& ND, const IArr1& NT,
            int N, IArr1& IL, RArr1& W);

}  // namespace qwm
