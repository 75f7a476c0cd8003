#pragma once
// Totals of the transported chemical variables of a node from its species
// concentrations.
#include <functional>
#include <vector>

#include "core/array.hpp"

namespace qwm {

struct Model;

// TOTAL_0: at node NODE, the total of every component (columns 1..NOCM) and
// kinetic variable (columns NOCM+1..NOCM+NOKIV) as the sum of coefficient x
// concentration over the variable's species, into TP, and split by species
// type into the mobile part C (aqueous 1 and gas 3), the precipitated part P
// (mineral 4) and the sorbed part S (501..699); other types count in TP only.
// A gas species is scaled by the node's gas/water volume ratio from THN
// (water content) and FI (porosity), each floored at the machine precision
// (SETMINTHG, which leaves the node's values in Model::addon.fik).  The
// node's rows are cleared over their whole width first; nothing else is
// touched.  NSPKV is read in its first column.  Counts NOCM and NOKIV are the
// chemistry data base's (Model::chem_counts).
void TOTAL_0(Model& m, int NODE, const IArr1& NSPCM, const IArr2& MGSCM, const RArr2& SPCCM,
             const IArr2& ISCN, const IArr2& NSPKV, const IArr2& MGSKV, const RArr2& SPCKV,
             const RArr2& CP, const RArr1& THN, const RArr1& FI, RArr2& TP, RArr2& C, RArr2& S,
             RArr2& P);

// One call of totals_at_nodes: TOTAL_0's arguments, for nodes 1..NNP.
struct NodeTotalsCall {
  int NNP;
  // The species of each component and of each kinetic variable (NSPKV in
  // its first column) with their coefficients, and the species table.
  const IArr1& NSPCM;
  const IArr2& MGSCM;
  const RArr2& SPCCM;
  const IArr2& ISCN;
  const IArr2& NSPKV;
  const IArr2& MGSKV;
  const RArr2& SPCKV;
  const RArr2& CP;   // species concentrations (node, species)
  const RArr1& THN;  // water content of each node
  const RArr1& FI;   // porosity of each node
  // Out: the totals and their mobile, sorbed and precipitated parts.
  RArr2 &TP, &C, &S, &P;
};

// TOTAL_0 at nodes 1..NNP in turn, with the same sums and results, worked
// column by column over the node-major arrays.
void totals_at_nodes(Model& m, const NodeTotalsCall& call);

// Totals of one entry of the boundary and source tables from the species
// values of its profiles (CP(profile, species), the profile of species L at
// entry IENT IDTYP(IENT, L), 0 for none), with the species lists of the
// components and kinetic variables (Model::state.chem) and the counts of
// Model::chem_counts.  Each call rebuilds row IENT of its result.
//   TOTAL_DB: Dirichlet entry: TP all species (gas species by the gas/water
//     ratio of node NPDB(IENT)), C the aqueous and gas part.  With IOPQWM = 1
//     species I is component I, and C takes TP's row (all of it is mobile).
//   TOTAL_SS: sources and wells, aqueous species; TOTAL_VB: variable sides,
//     aqueous species; TOTAL_CNB: Cauchy and Neumann sides, aqueous and gas
//     species with their plain coefficient.  IOPQWM = 1: C(IENT, I) is the
//     value of chemical I.
//   TOTALEV_SS: the reaction-extent rows (Model::addon.eqx) of a source or
//     well, aqueous species; nothing with IOPQWM = 1.
void TOTAL_DB(Model& m, int IENT, const RArr2& CP, const IArr2& IDTYP, const RArr1& THNR,
              const RArr1& FI, RArr2& TP, RArr2& C);
void TOTAL_SS(Model& m, int IENT, const RArr2& CP, const IArr2& IDTYP, RArr2& C);
void TOTAL_VB(Model& m, int IENT, const RArr2& CP, const IArr2& IDTYP, RArr2& C);
void TOTAL_CNB(Model& m, int IENT, const RArr2& CP, const IArr2& IDTYP, RArr2& C);
void TOTALEV_SS(Model& m, int IENT, const RArr2& CP, const IArr2& IDTYP, RArr2& C);

// The routines of other stages that the equilibrium rates call.
struct EqRateCallees {
  // The rate operator MMTRX, DMTRX, VMTRX, SMTRX and the loads RLDR from the
  // kinetic parts DKRTER, all rows at once.
  std::function<void(Model&)> ASEMBL_EQR;
  // The interior residual of row l at CEQ, CEQP, CEQA, CEQAP into RVCTR.
  std::function<void(Model&, int l, RArr1& RVCTR)> EQNGEN_R;
  // The same at the axis nodes of an axisymmetric section under the flow's
  // nodal rule, from the rows the rate operator formed there in the plane
  // (the measure AUNIT of those nodes is their plane weight), into R at
  // those nodes; returns them (empty: none).  Unset: no axis rule.
  std::function<const std::vector<int>&(Model&, int l, RArr1& R)> EQNGEN_R_AXIS;
  // The row-IR totals of the first N entries of one side kind into C(1..N).
  std::function<void(Model&, int IR, const RArr2& CP, const IArr2& IDTYP, int N, RArr1& C)>
      TOTAL2RS;
  // The kinetic rates of node `node` at its species concentrations CWX
  // into Model::state.chem.RRATE(1..NOKIR).
  std::function<void(Model&, int node, RArr1& CWX)> RKRXNS;
};

// EQ_RATE_X: EQRAT of every reaction-extent row at every node from the
// rows' transport residual (mobile rows) or storage change (immobile rows),
// less the kinetic rates RATE_K, over the coefficient of the row's
// equilibrium reaction times THN; then RTENTHP, the heat of reaction (only
// when heat is solved, KMODT = 1; cleared otherwise).  THN, DTHN: the nodal
// total moisture content and its rate; CW, CP: species at the new and the
// previous level.  Stops on a row without an equilibrium reaction or with a
// zero coefficient; EQRAT is 0 at nodes with THN <= 0.
void EQ_RATE_X(Model& m, const EqRateCallees& f, const RArr1& THN, const RArr1& DTHN,
               const RArr2& CW, const RArr2& CP);

// The rates of a mobile reaction-extent row at nodes 1 .. NNP (out[n - 1])
// from its residual R: (0 + R / AU) / (coefficient TH), 0 where TH is not
// above 0; several nodes at a time on vectors, the same operations on each.
// lanes: 0 the widest vectors the processor has, 2 two nodes at a time
// (tests compare the widths).
void mobile_rates(const double* R, const double* AU, const double* TH, double coefficient, int NNP,
                  double* out, int lanes = 0);

// EQ_RATE: the same rates with the kinetic rates evaluated by RKRXNS at
// every node, the reactions numbered above NOEQR taken as kinetic and the
// mobile species (ISCN column 2) in the mobile totals; no heat of reaction.
void EQ_RATE(Model& m, const EqRateCallees& f, const RArr1& THN, const RArr1& DTHN, const RArr2& CW,
             const RArr2& CP);

}  // namespace qwm
