#pragma once
// Heat transport: the conduction-dispersion tensor, the global assembly of
// the heat equation in its three forms (-1 conservative, 0 advective,
// 1 Lagrangian-Eulerian), the boundary conditions, the steady and transient
// drivers and the temperature and chemistry printouts.
//
// The routines take the run-wide scalars in HeatSettings and the arrays in
// HeatArrays (references into the model state, built by heat_arrays()).
// Indices start at 1; nodal arrays are used over 1..NNP.
#include <functional>
#include <string>
#include <vector>

#include "core/array.hpp"
#include "core/io.hpp"
#include "setup/heat_work.hpp"
#include "setup/state.hpp"
#include "quadrature/element_types.hpp"
#include "solvers/selection.hpp"
#include "tracking/inflow_exits.hpp"

namespace qwm {

struct Model;
struct SetupServices;
struct ExecutiveServices;
struct PrintoutCall;

// Run-wide scalars of one heat solve.
struct HeatSettings {
  int NNP = 0, NEL = 0, NJBD = 0;
  int IHALFB = 0, IHBP = 0, IBAND = 0;
  int IPNTS = 0;  // <= 0 band storage, >= 1 node-neighbour storage
  int KSS = 0;    // 0 steady, 1 transient
  int LGRNT = 0;  // -1 conservative, 0 advective, 1 Lagrangian-Eulerian
  int ILEBF = 0, IDTI = 0;
  int NOSP = 0;  // columns NOSP + 1 (rate) and NOSP + 2 (density) of the source tables
  double DELT = 0.0, W = 0.0, WV = 0.0, SPHTW = 0.0, TOLAT = 0.0;
  // element sources and wells of the chemistry input (water rates) and of
  // the heat input (temperatures)
  int NSELC = 0, NWNPC = 0, NSELT = 0, NWNPT = 0;
  // heat boundary counts
  int NVEST = 0, NVNPT = 0, NCEST = 0, NCNPT = 0, NNEST = 0, NDNPT = 0;
  QuadOptions quad;  // IQUAD, ILUMP, IWET, LGRNT, KSS, CYLIND of the element routines
  // Where fatal messages go (the main printout and the console); a routine
  // without them only stops.
  Unit* printout = nullptr;
  Console* console = nullptr;
};

// The arrays of the heat routines.  Each reference names the model array of
// the same name; DTI, RLD are the first column of the transport arrays and
// RLGRNP, RLGRNR their first variable slab.
struct HeatArrays {
  // mesh
  const RArr2& XZ;
  const IArr2& IE;   // (NEL, 5)
  const IArr2& LRN;  // (MXJBD, MAXNP)
  // element and nodal properties
  RArr3& AKTC;
  const RArr2 &PROP, &PROPT;
  const RArr2 &RHO, &TH, &THP, &DTH, &EFFPOR, &WETAB;
  const RArr1 &RHON, &RHONP, &THN, &HW, &DHDT, &CNSLDA, &RTENTHP, &RHOBN, &SHTMN, &AUNIT;
  const RArr2 &VXZ, &VXZP;
  // sources and wells
  const IArr2 &ISTYP, &IWTYP;
  const IArr1 &ISTYPT, &IWTYPT, &LES, &LEST, &NPW, &NPWT;
  const RArr2 &SOS, &WSS;
  const RArr1 &SOST, &WSST;
  // boundary tables
  const IArr1& IBT;
  const IArr1 &NPVBT, &NPCBT, &NPNBT, &NPDBT;
  const IArr1 &IVTYPT, &ICTYPT, &INTYPT, &IDTYPT;
  const IArr1 &MVEST, &MCEST, &MNEST;
  const IArr2 &ISVT, &ISCT, &ISNT;
  const RArr2 &DCOSLVT, &DCOSLCT, &DCOSLNT;
  const RArr1 &TVB, &TCB, &TNB, &TDB;
  // temperatures
  RArr1 &TR, &TRP, &TRS, &TRW;
  // the system and its parts
  RArr2& CMATRX;
  RArr1 &RVCTR, &RL, &RI;
  RArr2 &MMTRX, &SMDVK, &SMDVK1;
  RArr2& RLD;  // column 1
  RArr2& DTI;  // column 1
  // Lagrangian-Eulerian step
  RArr3 &RLGRNP, &RLGRNR;  // (MAXNP, 2, MXCKV), slab 1
  RArr2 &VTRKT, &VTRKTP, &VAVG;
  // work of the assembly (sized on first use)
  HeatAssemblyWork& work;
};

// Builds the settings, the solver deck (ENORMP is written back after the
// solve) and the arrays of a heat solve from the model.
HeatSettings heat_settings(const Model& m);
SolverDeck heat_solver_deck(const Model& m);
HeatArrays heat_arrays(Model& m);

// Thermal conduction-dispersion tensor (xx, zz, xz) at the quadrature points
// of every element.
void DISPT(const RArr2& VXZ, const RArr2& VXZP, const RArr2& TH, const RArr2& THP,
           const RArr2& PROP, const RArr2& PROPT, double W, int KSS, const RArr1& RHON, RArr3& AKTC,
           const IArr2& IE, int NEL, int IQUAD, double SPHTW);

// Global heat system (CMATRX, RVCTR) with its parts MMTRX, SMDVK, SMDVK1 and
// the load RLD.  Steady (KSS <= 0): DTI := 0.
void TASEMB(const HeatSettings& s, HeatArrays& a);

// Thermal tracking velocity: Cw rho q / (Cw rho theta + rho_b c_s); 0 where
// the capacity is not positive.
void LANGVT(const RArr1& RHOBN, const RArr1& RHON, const RArr1& THN, const RArr1& SHTMN,
            const RArr2& VXZ, RArr2& VTRKT, int NNP, double SPHTW);

// The two Lagrangian values per node (RLGRNP slab 1) from the tracked
// temperatures TRS; values per unit volume (divided by AUNIT).  inflow
// (NNP entries, with W < 1 and Eulerian boundary rows): the variable inflow
// nodes, to whose rows a Lagrangian row takes its links on TRP.
void TASEMB_LGRN(const HeatSettings& s, HeatArrays& a,
                 const std::vector<unsigned char>* inflow = nullptr);

// With W < 1, Eulerian boundary rows and consistent mass (Gauss points in
// the elements): the old-time rate (RLGRNR, column 2) of each variable
// inflow node (inflow, as for TASEMB_LGRN) as its Lagrangian neighbours'
// rows read it.  Such a row applies none of the old-time rates, yet its
// neighbours read its rate through their consistent mass terms, and its own
// terms at them are missing: the rate they read becomes what its terms
// would apply of theirs, sum_J QAA(I,J) R(J) / sum_J QAA(J,I) over its
// Lagrangian neighbours J.  Read as the interpolation left it, the old-time
// conduction-dispersion did not add up to nothing: the oblique plane at
// W 0.5 lost 2.0-2.25 % of what came in from the second step at Courant 0.5.
void inflow_rates_as_read(const HeatSettings& s, HeatArrays& a,
                          const std::vector<unsigned char>& inflow);

// Boundary conditions of the conservative form (TBC) and of the advective
// and Lagrangian-Eulerian forms (TBC_1), applied to the assembled system.
void TBC(const HeatSettings& s, HeatArrays& a);
// With routes, the side terms of the inflow nodes that take heat along the
// sides read their old level TRP (their TRS holds what the sides moved).
void TBC_1(const HeatSettings& s, HeatArrays& a, const InflowExits* routes = nullptr);

// Boundary temperatures of the Lagrangian step into TRS (mode 1; mode 2 the
// Dirichlet nodes only); RI and RL serve as scratch.
void TADVBC(const HeatSettings& s, HeatArrays& a, int mode);

// After the tracking: an inflow node of a variable side (code 2) whose path
// left the mesh (tracked time 1.0E30) takes DTI = 1/DELT, so that its row is
// an ordinary flux row and not held at TRS.
void release_variable_inflow(const HeatSettings& s, HeatArrays& a);

// The solve of a heat driver: storage of the solver and its sinks.
struct HeatSolver {
  SolverDeck deck;
  SolverWork& work;
  SolverSinks& sinks;
  const IArr1& NT;  // row lengths
  const IArr1& ND;  // diagonal slots
};

// The tracking of the Lagrangian step: backward tracking of every node with
// VAVG carrying `carried` into `tracked` (DTI and the arrival records set),
// and the interpolation of one column of RLGRNR at the arrival points.
//
// Paths that leave through a variable inflow side take the new temperatures
// of the side's nodes (InflowExits): the step is solved to a fixed point in
// them, stopping when they change by at most the step's tolerance, after
// kHeatInflowPasses solves unless each pass still halves the change (and
// after twice as many in any case); records: the arrival records of the
// tracking (none: the exits keep the old temperatures), unconverged: called
// with the last change and the passes when they run out.
struct HeatTracking {
  std::function<void(const RArr1& carried, RArr1& tracked)> track;
  std::function<void(int column)> interpolate;
  RArr1 carried, tracked;  // (MAXNP) work vectors of the step (TRPW, TRSW)
  const TrackState* records = nullptr;
  ElementWeights weights;  // the mesh's interpolation weights (the exits inside elements)
  std::function<void(double change, int passes)> unconverged;
  InflowExits exits;
  std::vector<unsigned char> inflow_nodes;  // work of the step (TASEMB_LGRN's inflow)
};
inline constexpr int kHeatInflowPasses = kInflowPasses;

// Steady heat solve (no inner iteration).
void HEATS(const HeatSettings& s, HeatArrays& a, HeatSolver& solver);

// One transient heat solve.  first_step: the first step this run executes
// (VTRKTP := VTRKT there).  Returns the solves of the step (the passes of
// the inflow fixed point, 1 without one).
int HEATT(const HeatSettings& s, HeatArrays& a, HeatSolver& solver, HeatTracking& tracking,
          double TOLSOL, bool first_step, int KPRNT);

// Temperature table (print flag > 0); appends its records to `out`.  The
// call's own count is that of the temperature blocks, not null.
void TPRINT(std::string& out, const RArr1& TEMPR, int NNP, double DELT, const PrintoutCall& call);

// What the chemistry printout reads.
struct ChemPrintData {
  const RArr2 &T, &C, &S, &P, &RKD, &VXZ, &FRATE, &FLOW, &TFLOW;
  const IArr1& ISCMI;
  const TArr1& SPECN;
  int NNP = 0, NOCM = 0, NOKIV = 0, NVNPC = 0;
  double DELT = 0.0;
};

// Chemistry printout: component and kinetic-variable tables (flag != 0),
// mass flows (flag > 4), velocities (flag > 4, != 5).
void PRINTT(std::string& out, const ChemPrintData& d, const PrintoutCall& call);

// Puts HEATS, HEATT, DISPT, TPRINT and PRINTT into the executive's table.
void register_heat_services(SetupServices& svc, ExecutiveServices& xsvc);

}  // namespace qwm
