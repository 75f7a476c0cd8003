#pragma once
// Solvers of the finite-strain geomechanics system.  The system comes in
// degree-of-freedom neighbour storage: CMATRX(row, slot) holds the
// coefficient of unknown LRN1(slot, row), slots 1 .. NLRN1(row).  NDIM (2 or
// 3) unknowns per node, numbered in field order ((c - 1) NNP + I, solver
// codes 1 to 3) or node order (NDIM (I - 1) + c, code 4).  Every vector and
// list holds at least NDIM NNP rows; the solution replaces RLD in the
// numbering the right side came in.  None returns a status.
#include "core/array.hpp"
#include "core/io.hpp"

namespace qwm {

// Band geometry of the direct solve: m the band column of the diagonal, IB
// the half band width in unknowns, W the columns of the band matrix.
struct DirectBand {
  int m, IB, W;
};
DirectBand direct_band(int NDIM, int IHALFB);

// Direct band solve: copies the system into a node-order band of half width
// IB (coefficients farther out are dropped), factors and solves it with
// SOLVE (which stops on a zero pivot).  The ordering comes from IPNTGG; a
// code outside 1 .. 4 writes "DIRECT SOLVER STOP" and stops.  A non-finite
// solution stops naming node and component.  CMATRX is not changed.
void DIRECT_SVR(int IPNTGG, int NNP, int rows, int MXBW, int MXJBD, const IArr2& LRN1,
                const IArr1& NLRN1, int IHALFB, int NDIM, const RArr2& CMATRX, RArr1& RLD,
                Console& console);

// INNERPG2: result := x(1) y(1) + ... + x(N) y(N), summed from 0 in order.
void INNERPG2(const RArr1& x, const RArr1& y, int N, double& result);

// BiCGSTAB without preconditioner on the neighbour storage, tested on the
// largest relative change of the iterate against its own 1.0E-12 (TOL is
// set to it).  Breakdowns before the first update return RI (the start
// vector); rho = 0 or r0.v = 0 later keep the last iterate; the omega
// breakdown (t.s = 0) ends with the step along P.  The limit line "The number
// of iteration is exceeded." is written and the run goes on.  A non-finite
// iterate stops naming node and component.
void BICGSTG(int MAXNP, int MXBW, int NPITERG, int N, const RArr2& CMATRX, RArr1& RI,
             const IArr2& LRN, const IArr1& NLRN, int MXJBD, int NDIM, int IBUGG, int IPRT,
             double& TOL, RArr1& RO, RArr1& R, RArr1& V, RArr1& P, RArr1& S, RArr1& T, RArr1& RLD,
             Console& console);

// Row-indexed sparse storage (SA diagonal in 1 .. n, IJA(1) = n + 2, row i's
// off-diagonals in IJA(i) .. IJA(i + 1) - 1 in list order).  An off-diagonal
// below the threshold in magnitude (or NaN) is dropped.  The capacity is
// nmax (at most the extents of SA and IJA); nmax < n + 1 or a full storage
// stops with "nmax too small in sprsin" and the counts.
void SPRSIN(int n, int MXBW, double thresh, int nmax, const IArr2& LRN, const IArr1& NLRN,
            int MXJBD, int MAXNP, int NDIM, const RArr2& A, RArr1& SA, IArr1& IJA);
// B := A X and B := A^T X.  Storage not built for n stops with "mismatched
// vector and matrix in sprsax" ("sprstx"); so do pointers or columns that
// leave the storage or the vectors.
void DSPRSAX(const RArr1& SA, const IArr1& IJA, const RArr1& X, RArr1& B, int n);
void DSPRSTX(const RArr1& SA, const IArr1& IJA, const RArr1& X, RArr1& B, int n);
// Euclidean norm for ITOL <= 3, largest magnitude above.
double SNRM(int N, const RArr1& SX, int ITOL);
// X := B / diagonal; a zero or non-finite diagonal stops naming the row.
void ASOLVE(int N, const RArr1& B, RArr1& X, const RArr1& SA, const IArr1& IJA);
// R := A X (flag 0) or A^T X (any other flag).
void ATIMES(int N, const RArr1& X, RArr1& R, int itrnsp, const RArr1& SA, const IArr1& IJA);
// ZZ := D_i^-1 RR (mode 1) or D_i^-T RR (mode 2) for the NDIM x NDIM node
// blocks D_i of AH in node order.  RR and ZZ may be the same vector.  A
// singular block divides by zero (the iteration tests the blocks first).
void BLOCK_PRECZ(const RArr2& AH, int n, int MXBW, int NNP, int MAXNP, int MXJBD, int NDIM,
                 const RArr1& RR, RArr1& ZZ, const IArr1& NLRN1, const IArr2& LRN1, int mode);

// Preconditioned biconjugate gradients with the diagonal (LINBCG) or the
// node-block preconditioner (LINBCG_BLOCKWISE, reference norm from the
// start residual for ITOL 2 .. 4).  At most ITMAX + 1 passes; ITER the
// passes run, ERR the last estimate (unchanged when no pass ran).  A zero
// start residual returns X as it came; a zero rho or sigma ends with the last
// iterate.  An ITOL outside 1 .. 4 stops with "illegal itol in linbcg"; a
// zero diagonal or singular node block stops naming the node; a non-finite
// iterate stops.
void LINBCG(int N, const RArr1& B, RArr1& X, int ITOL, double TOL, int ITMAX, int& ITER,
            double& ERR, const RArr1& SA, const IArr1& IJA);
void LINBCG_BLOCKWISE(int N, const RArr1& B, RArr1& X, int ITOL, double TOL, int ITMAX, int& ITER,
                      int MAXNP, int MXBW, int MXJBD, int NNP, int NDIM, const RArr2& C,
                      const IArr1& NLRN1, const IArr2& LRN1, double& ERR, const RArr1& SA,
                      const IArr1& IJA);

// Sparse drivers of solver codes 2 (BICGSTAB: LINBCG, ITOL 4) and 4
// (BICGSTAB_BLOCK: LINBCG_BLOCKWISE, ITOL 2): start from DSPLMT in the
// ordering of IPNTGG, convert CMATRX with TOL as drop threshold into SA/IJA
// (capacity their extent), iterate at most NPITERG + 1 passes to TOL and put
// the last iterate into RLD.  A code outside 1 .. 4 stops; so does a
// non-finite right side or coefficient, naming the row's node.
void BICGSTAB(int IPNTGG, const RArr2& CMATRX, RArr1& RLD, const RArr2& DSPLMT, int NNP, int MAXNP,
              int MXBW, int MXJBD, int NPITERG, double TOL, const IArr2& LRN1, const IArr1& NLRN1,
              int NDIM, RArr1& SA, IArr1& IJA);
void BICGSTAB_BLOCK(int IPNTGG, const RArr2& CMATRX, RArr1& RLD, const RArr2& DSPLMT, int NNP,
                    int MAXNP, int MXBW, int MXJBD, int NPITERG, double TOL, const IArr2& LRN1,
                    const IArr1& NLRN1, int NDIM, RArr1& SA, IArr1& IJA);

}  // namespace qwm
