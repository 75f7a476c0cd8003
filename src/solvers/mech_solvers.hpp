#pragma once
// Solvers of the geomechanics displacement system.  The system comes in the
// per-unknown node-neighbour storage of the mechanics: CMATRX(row, slot)
// holds the coefficient of unknown LRN1(slot, row), slots 1..NLRN1(row),
// each row's slots adjacent (node_matrix.hpp).  The sparse-form builder and
// the biconjugate-gradient iteration also take the column-ordered RArr2 form
// of the finite-strain solvers.
// Unknowns of NNP nodes, two per node, in component blocks (x of node i at
// i, z at NNP + i) or interleaved (x at 2 i - 1, z at 2 i).
#include <string>

#include "core/array.hpp"
#include "core/node_matrix.hpp"
#include "core/stop.hpp"

namespace qwm {

// Relative pivot floor of the direct solve: a pivot below this times its
// row's largest coefficient means the displacements are not fixed (too few
// prescribed displacements).
inline constexpr double kMechPivotFloor = 1.0e-11;

// Band solve of the component-block system: the unknowns are renumbered
// node-interleaved into a full band of half width 2 IHALFB + 1, factored and
// solved by SOLVE, and the solution returned in RLD in component-block
// order.  Coefficients outside the band are left out.  A pivot that is zero,
// non-finite or below kMechPivotFloor times its row's largest magnitude, or a
// non-finite solution, stops the run naming node and component.
void DIRECT_SVR_LINR(int NNP, int N, int IBANDW, const IArr2& LRN1, const IArr1& NLRN1, int IHALFB,
                     ConstNodeRows CMATRX, RArr1& RLD);

// Stop text for the displacement of node `node`, component `comp` (1 x,
// 2 z) that no solve can determine.
std::string mech_singular_text(const char* routine, int node, int comp, const char* what);

// The stop of a solve whose solution is no number at node `node`, component
// `comp`; a caller that knows where the run stands (step, increment) catches
// it to name that as well.
class NonFiniteDisplacement : public Stop {
 public:
  NonFiniteDisplacement(const char* routine, int node, int comp)
      : Stop(mech_singular_text(routine, node, comp, "NON-FINITE DISPLACEMENT OF NODE")),
        node(node), comp(comp) {}
  int node, comp;
};

}  // namespace qwm

#include <cstdint>
#include <functional>

#include "core/io.hpp"
#include "solvers/iteration_record.hpp"

namespace qwm {

// Unknown -> (node, component) of the numbering in use, for messages.
using MechUnknownName = std::function<void(int unknown, int& node, int& comp)>;
MechUnknownName mech_block_names(int NNP);  // component blocks
MechUnknownName mech_interleaved_names();   // interleaved per node

// Row-indexed sparse form: SA(i) the diagonal of row i (stored even when 0),
// IJA(1) = N + 2, row i's off-diagonal places IJA(i) .. IJA(i + 1) - 1 in
// the order of its slots (values SA, columns IJA); an off-diagonal
// coefficient below the drop threshold in magnitude (or not a number) is
// left out.  SA and IJA must hold N + 1 places plus the kept coefficients;
// a shortage stops with "NMAXGM TOO SMALL IN SPRSIN".
void SPRSIN_LINRT(int N, const RArr2& A, double thresh, std::int64_t NMAXGM, const IArr2& LRN,
                  const IArr1& NLRN, RArr1& SA, IArr1& IJA);
void SPRSIN_LINRT(int N, ConstNodeRows A, double thresh, std::int64_t NMAXGM, const IArr2& LRN,
                  const IArr1& NLRN, RArr1& SA, IArr1& IJA);
// B := A X and B := A^T X over the sparse form.  A form not built for N
// (IJA(1) != N + 2) stops with "MISMATCHED VECTOR AND MATRIX IN SPRSAX"
// (SPRSTX).
void DSPRSAX_LINRT(const RArr1& SA, const IArr1& IJA, const RArr1& X, RArr1& B, int N);
void DSPRSTX_LINRT(const RArr1& SA, const IArr1& IJA, const RArr1& X, RArr1& B, int N);
// The same three with the stop texts given (the texts above or the lower-case
// ones of the finite-strain solvers).  The products also stop when the row
// pointers or columns leave the storage or the vectors.
namespace solvers_detail {
struct SparseTexts {
  const char* full;    // SPRSIN: the storage is full
  const char* sprsax;  // DSPRSAX: storage not built for N
  const char* sprstx;  // DSPRSTX: storage not built for N
};
extern const SparseTexts kUpperSparseTexts;
extern const SparseTexts kLowerSparseTexts;
void sprsin_rows(const SparseTexts& t, int N, const RArr2& A, double thresh, std::int64_t nmax,
                 const IArr2& LRN, const IArr1& NLRN, RArr1& SA, IArr1& IJA);
void sprsin_rows(const SparseTexts& t, int N, ConstNodeRows A, double thresh, std::int64_t nmax,
                 const IArr2& LRN, const IArr1& NLRN, RArr1& SA, IArr1& IJA);
void sprsax_rows(const SparseTexts& t, const RArr1& SA, const IArr1& IJA, const RArr1& X, RArr1& B,
                 int N);
void sprstx_rows(const SparseTexts& t, const RArr1& SA, const IArr1& IJA, const RArr1& X, RArr1& B,
                 int N);
// The ndim x ndim diagonal block of node b in node-interleaved numbering
// (flag 2 transposed; a coefficient missing from its row's list counts 0),
// and ZZ := block^-1 RR over nodes 1 .. nodes (Cramer's rule for 2, the
// explicit cofactor inverse for 3).  RR and ZZ may be the same vector.
double node_block_det(const RArr2& AH, const IArr2& LRN1, const IArr1& NLRN1, int b, int ndim);
double node_block_det(ConstNodeRows AH, const IArr2& LRN1, const IArr1& NLRN1, int b, int ndim);
void node_blocks_solve(const RArr2& AH, const IArr2& LRN1, const IArr1& NLRN1, int nodes, int ndim,
                       const RArr1& RR, RArr1& ZZ, int flag);
void node_blocks_solve(ConstNodeRows AH, const IArr2& LRN1, const IArr1& NLRN1, int nodes, int ndim,
                       const RArr1& RR, RArr1& ZZ, int flag);
}  // namespace solvers_detail
// Euclidean norm for ITOL <= 3, largest magnitude above.
double SNRM_LINRT(int N, const RArr1& SX, int ITOL);
// ZZ := M^-1 RR (flag 1) or M^-T RR (flag 2), M the 2 x 2 node blocks of
// the interleaved node-neighbour matrix AH (nothing dropped), by Cramer's
// rule.  RR and ZZ may be the same vector.  Any other flag leaves ZZ.
void BLOCK_PRECZ_LINR(const RArr2& AH, int nblocks, const IArr2& LRN1, const IArr1& NLRN1,
                      const RArr1& RR, RArr1& ZZ, int flag);
void BLOCK_PRECZ_LINR(ConstNodeRows AH, int nblocks, const IArr2& LRN1, const IArr1& NLRN1,
                      const RArr1& RR, RArr1& ZZ, int flag);

// The preconditioned biconjugate-gradient iteration of both drivers.
struct BcgSettings {
  const char* routine = "LINBCG_LINRT";
  int ITOL = 4;
  int limit = 0;
  double tol = 0.0;
  bool block = false;               // node-block preconditioner (else the diagonal)
  bool bnrm_from_residual = false;  // reference from M^-1 r0 (else M^-1 b)
  int block_size = 2;               // unknowns per node of the block preconditioner
  bool lower_case = false;          // lower-case texts of the storage and ITOL stops
  bool warnings = true;             // breakdown and limit warnings (else silent)
};
struct BcgResult {
  int iterations = 0;
  double estimate = 0.0;
  bool converged = false;
  bool breakdown = false;
};
// Solves A X = B from X.  The diagonal (or node blocks, from AH) must be
// non-singular: a zero one stops naming node and component.  A zero right
// side gives X = 0 and records 99 with 0.  A zero or non-finite rho_previous
// or sigma writes a warning and keeps the last iterate.  The limit admits
// limit + 1 iterations; running out writes a warning (count, estimate) to the
// console and the printout and goes on.  A non-finite X stops.
BcgResult LINBCG(const BcgSettings& s, int N, const RArr1& B, RArr1& X, const RArr1& SA,
                 const IArr1& IJA, const RArr2& AH, const IArr2& LRN1, const IArr1& NLRN1,
                 const MechUnknownName& name, Console& console, Unit* printout,
                 IterationRecorder& record);
BcgResult LINBCG(const BcgSettings& s, int N, const RArr1& B, RArr1& X, const RArr1& SA,
                 const IArr1& IJA, ConstNodeRows AH, const IArr2& LRN1, const IArr1& NLRN1,
                 const MechUnknownName& name, Console& console, Unit* printout,
                 IterationRecorder& record);

// What DISPLACEMENT_LINR hands to solvers 2 to 4.
struct MechIterativeSolve {
  int IPNTGG = 0;
  int NNP = 0;
  int NPITERG = 0;
  double tol = 0.0;       // SQEPSM: drop threshold and tolerance of solvers 2 and 4
  std::int64_t NMAX = 0;  // NDOF x IBANDW: the sparse form gets NMAX + 1 places
};
// Solvers 2 (BICGSTAB_LINRT, diagonal BCG, ITOL 4), 3 (BICGSTG_LINR,
// BiCGSTAB without preconditioner, change below 1.0E-12) and 4
// (BICGSTAB_BLOCK_LINR, node-block BCG, ITOL 2) from a zero start; RLD the
// load in, the solution out.  A sparse form beyond 32-bit positions stops
// naming NNP and IBANDW.
void mech_iterative_solve(const MechIterativeSolve& s, ConstNodeRows CMATRX, const IArr2& LRN1,
                          const IArr1& NLRN1, RArr1& RLD, Console& console, Unit* printout,
                          IterationRecorder& record);

}  // namespace qwm
