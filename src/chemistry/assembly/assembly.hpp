#pragma once
// Transport matrix assembly of the chemical components: the element
// assemblies into the node-neighbour set (reactive, Lagrangian step,
// non-reactive, equilibrium-rate) and the generators of one variable's
// global system, of one reaction-extent variable's balance and of the
// Lagrangian old-time nodal terms.
//
// Node-neighbour matrices are the model's (MXJBD, MAXNP) arrays: entry (k, I)
// is the coefficient of node I's equation for node LRN(k, I).  Rows 1 .. NNP
// and slots 1 .. NJBD are used; a slot holding a value below 1 is empty.
#include <limits>
#include <vector>

#include "core/array.hpp"
#include "core/column_view.hpp"
#include "core/io.hpp"
#include "core/element_memo.hpp"
#include "core/kept_slots.hpp"
#include "quadrature/transport_q3.hpp"
#include "quadrature/transport_q4.hpp"
#include "setup/chem_services.hpp"

namespace qwm {

struct Model;

// Run-wide values of one assembly call.
struct AssemblySettings {
  int NNP = 0, NEL = 0, NJBD = 0;
  int NOSP = 0;              // column NOSP + 1 of the profile tables holds the water rates
  int NSELC = 0, NWNPC = 0;  // element sources and wells of the chemistry input
  int NOCM = 0, NOKIV = 0, NOEQR = 0;
  int IALT = 0, IAPC = 0;
  double DELT = 0.0;
  QuadOptions quad;          // IQUAD, ILUMP, IWET, LGRN, IOPSRB, IOPSFM, CYLIND
  Unit* printout = nullptr;  // the main printout, for the neighbour-list stop
};
AssemblySettings assembly_settings(const Model& m);

// What every assembly reads: mesh, flow state at the points and nodes,
// material table, element sources and wells, minerals.
struct AssemblyFields {
  const RArr2& XZ;
  const IArr2& IE;
  const IArr2& LRN;
  const RArr3& AKDC;                                       // (3, 4, MAXEL)
  const RArr2 &TH, &DTH, &DTHDT, &EFFPOR, &GRHOVM, &RHOM;  // (4, MAXEL)
  const RArr2& WETAB;
  const RArr2& VXZ;
  const RArr1 &DHDT, &CNSLDA, &HW;
  const RArr2& PROP;
  const IArr2 &ISTYP, &IWTYP;
  const IArr1 &LES, &NPW;
  const RArr1 &RHSTRM, &RHSTRN, &RHSTRW;
  const RArr2 &SOS, &WSS;
  const IArr2& ISCN;
  const RArr2& CMINER;
  const RArr1& VOLMOL;
};
AssemblyFields assembly_fields(Model& m);

// The rows of the axis nodes of an axisymmetric section under the flow's
// nodal rule, formed without the radius factor.  The measure AUNIT of such a
// node is its plane weight (the radius there is 0), so the values that are
// row sums over it (the old-time nodal terms, the equilibrium rates) take
// these plane rows there.  As in the lumped projection frame, the element
// routine is called a second time, in the plane, only for the elements that
// hold an axis node, and its rows are kept at those nodes; the wells of an
// axis node enter with the section's divisor.  Filled by ASEMBL_LGRN and
// ASEMBL_EQR, empty in every other section; sized on first use.
struct AxisRows {
  std::vector<int> nodes;                    // ascending
  std::vector<int> index;                    // (0 .. NNP): column of a node in the rows, 0 for none
  RArr2 MMTRX, MMTRXT, DMTRX, SMTRX, VMTRX;  // (MXJBD, nodes): row of nodes[j - 1] in column j
  RArr2 RLD;                                 // (nodes, variables): the loads (ASEMBL_EQR)
};

// Elements of the reactive assemblies whose additions are held back, so that
// the outputs are written one at a time over a block of elements: per element
// its nodes, slots (from 0) and first reaches, the entries of the five
// operator matrices and each variable's load and reaction matrix (written
// there by the element routine: an element's variables adjacent, in the
// layout of ElementVariables' QR and QRX).
struct ElementBlock {
  int count = 0, capacity = 0, variables = 0;
  std::vector<int> nen;              // (capacity)
  std::vector<int> nodes;            // (4, capacity)
  std::vector<int> slot;             // (4, 4, capacity)
  std::vector<unsigned char> first;  // (4, capacity)
  std::vector<double> ops;           // (16, capacity, 5)
  std::vector<double> qrx;           // (16, variables, capacity)
  std::vector<double> qr;            // (4, variables, capacity)
};

// Element work of the four assemblies, made once and kept in the model.
struct TransportAssemblyWork {
  ElementVariables var{kMaxElementVariables};
  TransportElementInput in;
  TransportMatrices q;
  LagrangianTransportMatrices ql;
  EquilibriumRateMatrices qr;
  SorbingTransportMatrices qs;
  SorptionDecayInput sd;
  SideWeights wsd;
  RArr1 zero_column;     // (MAXNP) the parent of variable 1
  RArr1 node_terms;      // (4 * MAXNP) the generators' node values; sized on first use
  AxisRows axis;         // plane rows of the axis nodes: ASEMBL_LGRN
  AxisRows axis_extent;  // ... ASEMBL_EQR
  // (0 .. NNP): whether the call has cleared a node's rows (each row is
  // cleared when the element loop first reaches it); sized on first use.
  std::vector<unsigned char> reached;
  ElementBlock block;  // ASEMBL, ASEMBL_LGRN; sized on first use
  // What the gather reads of each node, formed once per call (a fixed
  // number of values per node, adjacent); sized on first use.
  std::vector<double> node_values;
  // Each element's slots, kept between calls while the mesh and the lists
  // stay the same.
  KeptSlots slots;
  // The non-reactive path's element matrices, kept with their inputs.
  ElementMemo sorbing;
};
TransportAssemblyWork& assembly_work(Model& m);

// Reactive path (ASEMBL) and its Lagrangian step (ASEMBL_LGRN).
struct ReactiveInputs {
  const RArr2 &ALHS, &RHS, &TRKIVP;  // (MAXNP, MXKIV)
  const RArr2 &SCOLD, &WCOLD;        // (MXSEL | MXWNP, MXCKV)
  View1<const double> DTI;           // inverse time increment per node
};
struct ReactiveOutputs {
  RArr2 &DMTRX, &MMTRX, &MMTRXT, &RLD;
  RArr3& RMTRX;
  RArr2 &SMTRX, &VMTRX;  // VMTRX: ASEMBL only
  RArr2& AMTRX;          // ASEMBL_LGRN only
};
void ASEMBL(const AssemblySettings& s, TransportAssemblyWork& w, const AssemblyFields& f,
            const ReactiveInputs& in, ReactiveOutputs& out);
// ASEMBL_LGRN also keeps the plane rows of the axis nodes in w.axis.
void ASEMBL_LGRN(const AssemblySettings& s, TransportAssemblyWork& w, const AssemblyFields& f,
                 const ReactiveInputs& in, ReactiveOutputs& out);

// Non-reactive path, one variable IV of a decay chain (parent IV - 1).
struct SorbingInputs {
  int IV = 1;
  View1<const double> SCOLD, WCOLD;  // the variable's source and well values
  View1<const double> TWK, TPK;      // its iterate and its parent's values
  const RArr3& PROPKD;               // (5, MXSPC, MXMAT)
};
struct SorbingOutputs {
  RArr2 &DMTRX, &MMTRX;
  View1<double> RLD;
  RArr2 &SMTRX, &VMTRX;
};
void ASEMBL_S(const AssemblySettings& s, TransportAssemblyWork& w, const AssemblyFields& f,
              const SorbingInputs& in, SorbingOutputs& out);

// Equilibrium-rate operator of the reaction-extent variables; the plane rows
// of the axis nodes, with their loads, in w.axis_extent.
struct ExtentInputs {
  const RArr2 &SCOLDR, &WCOLDR, &DKRTER;
};
struct ExtentOutputs {
  RArr2 &DMTRX, &MMTRX, &RLDR, &SMTRX, &VMTRX;
};
void ASEMBL_EQR(const AssemblySettings& s, TransportAssemblyWork& w, const AssemblyFields& f,
                const ExtentInputs& in, ExtentOutputs& out);

// ---------------------------------------------------------------------------
// Generators.

struct RowSettings {
  int NNP = 0, NJBD = 0, IBAND = 0, IHBP = 0;
  int IPNTS = 0;  // < 1 band form, >= 1 node-neighbour form
  int LGRN = 0, ILEBF = 0;
  double DELT = 0.0;
};
RowSettings row_settings(const Model& m);

// The node-neighbour set a generator reads.
struct RowMatrices {
  const IArr2& LRN;
  const IArr1& IB;
  const RArr2 &MMTRX, &MMTRXT, &DMTRX, &SMTRX, &VMTRX, &AMTRX;
};

using TransportColumns = ChemistryServices::TransportColumns;

// One transported variable's system into CMATRX and RVCTR: iteratively
// coupled (F), split (P, the mobile part alone) and non-reactive (S, every
// row Eulerian).  KSS <= 0: steady factors and DTI(1 .. NNP) := 0.
// node_terms, when given and of at least 4 * NNP entries, is work storage:
// the Eulerian node-neighbour rows of the coupled and non-reactive forms then
// read four values per node gathered once per call and are formed several
// rows at a time on vectors (the same values, the same operations, the same
// results).  lanes: 0 the widest vectors the processor has, 2 two rows at a
// time (tests compare the widths).
struct RowSystem {
  View1<double> DTI;
  RArr2& CMATRX;
  RArr1& RVCTR;
  RArr1* node_terms = nullptr;
  int lanes = 0;
};
void EQNGEN_F(const RowSettings& s, const RowMatrices& a, const TransportColumns& c, int KSS,
              double W, double WV, const IArr1& INFVBC, RowSystem& out);
void EQNGEN_P(const RowSettings& s, const RowMatrices& a, const TransportColumns& c, int KSS,
              double W, double WV, const IArr1& INFVBC, RowSystem& out);
void EQNGEN_S(const RowSettings& s, const RowMatrices& a, const TransportColumns& c, int KSS,
              double W, double WV, const IArr1& INFVBC, RowSystem& out);

// Balance of one reaction-extent variable: RVCTR = RLD + MMTRX (c - cp)/DELT
// + DMTRX (c + cp)/2 + (SMTRX + VMTRX)(a + ap)/2, row by row.
void EQNGEN_R(const RowSettings& s, const RowMatrices& a, View1<const double> RLD, const RArr1& CEQ,
              const RArr1& CEQP, const RArr1& CEQA, const RArr1& CEQAP, RArr1& RVCTR);

// EQNGEN_R's residual at the axis nodes of `axis` (ASEMBL_EQR's plane rows,
// row l of their loads) into RVCTR; other entries are left alone.
void EQNGEN_R_AXIS(const RowSettings& s, const IArr2& LRN, const AxisRows& axis, int l,
                   const RArr1& CEQ, const RArr1& CEQP, const RArr1& CEQA, const RArr1& CEQAP,
                   RArr1& RVCTR);

// Old-time nodal terms of the Lagrangian step into RLGRNP (MAXNP, 2), per
// unit measure (divided by AUNIT): column 1 the storage terms, column 2 the
// old-time operator terms without the load (which the tracked rows take in
// full from the current assembly); iteratively coupled (split = false) or
// split form.  The nodes of `axis` take their plane rows.
void EQNGENL(bool split, const RowSettings& s, const RowMatrices& a, const TransportColumns& c,
             View1<const double> DTI, const RArr1& AUNIT, View2<double> RLGRNP,
             const AxisRows& axis);

// The real routines of this area in the chemistry table.
void register_transport_assembly_services(ChemistryServices& t);

}  // namespace qwm
