#pragma once
// Reactive-transport drivers: the chemistry module's steady and transient
// steps, called by the executive once per coupling iteration.
//
// Non-reactive path (IOPQWM = 1): the components K = 1 .. NOCM are solved one
// after the other, each by a fixed-point iteration of ASEMBL_S and TRANSP_S
// with under-relaxation OME until the largest change is below TOLA (steady)
// or TOLB (transient); component K - 1's newest solution is the parent of
// component K's decay source.  Both work on the model's arrays (st.chem T,
// TW, TP, CSTAR, DTI; st.mat RLD) and reach the assembly, the solve, the
// boundary step and the run record through the service tables.
//
// Reactive path (IOPQWM = 0): CHEMIS (steady) and CHEMIT (transient) iterate
// the node chemistry (OCSPIT) and the transport solve of every transported
// variable (ASEMBL, TRANSP) in the iterative (IALT = 0) or split (IALT = 1)
// scheme, with the immobile updates, the kinetic linearisation and, in
// CHEMIT, the Lagrangian-Eulerian old-time stage (LGRN = 1).
#include <string>

#include "core/array.hpp"
#include "core/column_view.hpp"

namespace qwm {

struct Model;

// What differs from one call of a reactive driver to the next.
struct DriverCall {
  int ITIME = 0;        // 0 steady, above 0 the time step
  double TIME = 0.0;    // printed in the heading
  int IITR = 0;         // non-zero: the iteration table on print steps
  int ICOND = 0;        // handed to the node chemistry
  int NQWMI = 0;        // node printout interval inside the loop
  double TOLSOL = 0.0;  // tolerance of the iterative matrix solvers
  int KPRF = 0;         // print flag of the step (handed to the solvers)
};

// ITER: the executive's transport-iteration counter; the number of
// iterations performed on return.
void CHEMIS(Model& m, const DriverCall& call, int& ITER);
void CHEMIT(Model& m, const DriverCall& call, int& ITER);

// -- immobile updates and kinetic-term linearisation (node-local kernels)
// Backward-Euler step of the immobile components (INDTC 0) over nodes
// 1..NNP: T = TW = THN TP / (THN + DELT (DTHN + AFAN THN CNSLDA)).
void TACADZ(RArr2& T, RArr2& TW, const RArr2& TP, const IArr1& INDTC, const RArr1& THN,
            const RArr1& DTHN, double DELT, int NNP, int NOCM, const RArr1& CNSLDA,
            const RArr1& AFAN);
// The same for the immobile kinetic variables (INDTC 3) with the linearised
// source RHS - ALHS X.
void TACKINIM(RArr2& T, RArr2& TW, const RArr2& TP, const IArr1& INDTC, const RArr1& THN,
              const RArr1& DTHN, double DELT, int NNP, int NOCM, int NOKIV, const RArr1& CNSLDA,
              const RArr1& AFAN, const RArr2& RHS, const RArr2& ALHS);
// Linearised kinetic source of kinetic variable KV at node NP: RHS(NP, KV)
// and ALHS(NP, KV) from the rate TRKIV and, when IDRNRL is not 0, the rate
// derivatives RTE(row, column, NP) about TW at the latest totals T; advances
// MOB(NP) for every variable it serves.
void PRTYLR(int KV, int NP, const RArr2& TW, const RArr2& T, const RArr3& RTE, const RArr2& TRKIV,
            const IArr1& NKRKV, const IArr1& INDTC, int NOCM, int NOKIV, int IDRNRL, IArr1& MOB,
            RArr2& RHS, RArr2& ALHS);

// -- smoothing of the reaction time scale
// DTI (one column, nodes 1..NNP) := AUNIT / (sum over the node's elements of
// the integral of N_i / DTI interpolated): the area-weighted harmonic mean
// (flow rule IQUARF, radius when axisymmetric, the projection frame's axis
// rule).  A node of no element keeps its value.
void ACRD_DT(const Model& m, RArr1& WWRK, const RArr1& AUNIT, View1<double> DTI);

// The non-reactive drivers read ITIME, IITR, TOLSOL and the step's print
// flag KPRF of the call record (KPR0 for the steady call, KPR(ITIME) for a
// time step: the executive's table sets it); TIME, ICOND and NQWMI are not
// used.
void CHEMIS_S(Model& m, const DriverCall& call, int& ITER);
void CHEMIT_S(Model& m, const DriverCall& call, int& ITER);

// The iteration line and the two non-convergence warnings of the drivers
// (records separated by '\n').
std::string transport_iteration_line(int IT, double DIFMAX, double TOL, int KMX, int NPMAX);

// Puts CHEMIS, CHEMIT, CHEMIS_S and CHEMIT_S into the executive's table.
void register_driver_services(Model& m);

}  // namespace qwm
