#pragma once
// Transport of the chemical variables: the per-variable solve of one
// iteration of the transport-chemistry loop, the transport boundary
// conditions, the boundary terms of the equilibrium-rate residual, the
// boundary values of the Lagrangian-Eulerian step and the component mass
// flow through the variable boundary.
//
// The routines read the chemistry boundary tables (Model::state.chem), their
// counts (Model::chem_condition_counts), the transport options (Model::opt) and the mesh from
// the model; the values of the variable in hand come as columns.  A positive
// normal velocity or flux leaves the domain.
#include <functional>

#include "core/array.hpp"
#include "chemistry/totals/totals.hpp"
#include "core/column_view.hpp"
#include "solvers/selection.hpp"

namespace qwm {

struct Model;
struct ChemistryServices;
struct ExecutiveServices;

using Column = View1<const double>;

// Column K of the per-variable arrays that the boundary conditions read;
// CP is the variable's column of CSTAR (the old-level values outside the
// transient Lagrangian-Eulerian form).
class InflowExits;

struct BoundaryColumns {
  Column COLD, CP, S, P, TD, CDBD, CCBD, CNBN, CVBV;
  // The variable's inflow exits (Lagrangian-Eulerian steps): an inflow node
  // whose CP carries water moved along the sides takes its old level from
  // COLD.
  const InflowExits* exits = nullptr;
};
BoundaryColumns boundary_columns(const Model& m, int K);

// BC: adds the variable, Cauchy and Neumann side terms of one variable to
// the system CMATRX, RVCTR (band storage when IPNTS <= 0, node-neighbour
// storage otherwise), time-weighted by WV (1 and 0 when KSS = 0), and fixes
// every Dirichlet node: at TD (IALT = 0) or CDBD (split form), once per
// node at the value of its last entry, its column moved to the right side.
void BC(Model& m, const BoundaryColumns& v, RArr2& CMATRX, RArr1& RVCTR);

// BC_R: adds to the residual RVCTR the side terms of one reaction-extent row
// at the time-centred mobile totals 0.5 (CEQAP + CEQA) (Model::addon.eqx):
// side matrix times totals, less side vector.
void BC_R(Model& m, Column CVBV, Column CCBD, Column CNBN, RArr1& RVCTR);

// CHKVBC: INFVBC(1..MAXNP) = 0, then 1 at each node of a variable side where
// the normal Darcy velocity is below 0.
void CHKVBC(const Model& m, IArr1& INFVBC);

// Whether node n's row is an Eulerian inflow row of the transient
// Lagrangian-Eulerian step with ILEBF 1: a boundary node (IB neither 0 nor
// 5) on a variable side where water enters (INFVBC from CHKVBC).
inline bool eulerian_inflow_row(const IArr1& IB, const IArr1& INFVBC, int n) {
  return IB(n) != 0 && IB(n) != 5 && INFVBC(n) == 1;
}

// What one transport solve uses besides the model: the generator of the
// variable's system (fills CMATRX and RVCTR for variable K; the reactive
// path picks its form by IALT), the solver storage and sinks, and the
// tolerance and print switches of the iterative solvers.
struct TransportSolve {
  std::function<void(Model&, int K)> generate;
  SolverWork& work;
  SolverSinks& sinks;
  double TOLMX = 0.0;
  int IPRS1 = 0, IPRS2 = 0;
};

// TRANSP: every variable K = 1..NOCM+NOKIV of transport type 1, and of type
// 2 when ITERT = 1: generator, BC, the solver of IPNTS (start vector
// TW(., K)), and the store: T(., K) := solution, or in the split form
// T = TW := solution + SOLD + POLD.  The inflow marks (transient
// Lagrangian-Eulerian form) are made once, before the first solve.
void TRANSP(Model& m, TransportSolve& t, int ITERT);

// TRANSP_S: variable KVAR whatever its type; T(., KVAR) := solution.
void TRANSP_S(Model& m, TransportSolve& t, int KVAR);

// ADVBC: CSTAR at the nodes of inflowing variable sides (their own old
// level COLD: the inflow enters through the side term) and of Cauchy sides
// (sum L CCBD / sum L q over the node's sides), for every variable of
// transport type other than 0 and 3, then at the Dirichlet nodes (COLD) for
// types 1 and 2.  q is the time-centred Darcy normal flux
// 0.5 (VXZ + VXZP) . n; a node whose weight sum is exactly 0 keeps its
// value.
void ADVBC(Model& m);
// ADVBC_S: the same for component K, whose previous level the
// non-reactive driver keeps in TP(., K) (the Dirichlet nodes' value); R(., K)
// is the retardation of its tracking velocity, which the values do not
// depend on.
void ADVBC_S(Model& m, int K, const RArr2& R);

// SFLOW: the component mass flow through the variable sides from the nodal
// mass fluxes F: FRATE (rate, positive out), FLOW = FRATE DELT, TFLOW the
// running sum (restarted when ISTAGE < 1).  Nothing happens without
// variable sides.  Stops on side tables beyond MXVNP or MAXNP.
void SFLOW(Model& m, RArr2& FRATE, RArr2& FLOW, RArr2& TFLOW, const RArr3& F, int ISTAGE);

// Puts the routines of this area into the chemistry table (its own block)
// and the executive's table (SFLOW).
void register_transport_services(Model& m);

// The kinetic rates of the rate-law form of the equilibrium rates at node
// `node`: the reaction residual stage's RKRXNS on the concentrations CWX,
// with the node's number, its row of DTI and the stage time TIMEG.
void node_rates(Model& m, int node, RArr1& CWX);

// The routines of other stages that the transport solve and the equilibrium
// rates call: the generators of variable K's system (iterative and split
// forms of the reactive path, non-reactive path) and the rate operator.
struct TransportCallees {
  std::function<void(Model&, int K)> EQNGEN_F, EQNGEN_P, EQNGEN_S;
  EqRateCallees rates;
};
// Puts TRANSP, TRANSP_S (chemistry table) and EQ_RATE_X (executive table)
// in, joined with those routines.
void register_solve_services(Model& m, const TransportCallees& f);

}  // namespace qwm
