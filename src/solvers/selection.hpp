#pragma once
// Which solver and which storage form each process uses, the set-up checks of
// the codes and of the band against the storage, and the solve that a process
// driver performs after assembly.
//
// Codes: IPNTSF for flow, IPNTS for heat and transport together.  Direct
// codes (0, -1) assemble a band, iterative codes (1 ... 5) the node-neighbour
// form; for flow the band form and solver further depend on LGRNF.
#include "core/array.hpp"
#include "core/io.hpp"
#include "core/node_matrix.hpp"
#include "solvers/band.hpp"
#include "solvers/iteration_record.hpp"
#include "solvers/iterative.hpp"
#include "solvers/ssor_schedule.hpp"

namespace qwm {

enum class Process { flow_steady, flow_transient, heat_steady, heat_transient, transport };

enum class SolverChoice {
  none,
  BANSOL,
  SOLVE,
  sparse_front_end,
  PISS,
  BICGST,
  PPCG,
  ILUCG,
  SSORCG
};

enum class StorageForm { node_neighbour, full_band, half_band };

// The solver a process runs for its code (flow also by LGRNF); `none` where
// the code gives no solve.
SolverChoice solver_for(Process p, int code, int LGRNF);

// The form in which the process assembles its matrix for the code.
StorageForm storage_for(Process p, int code, int LGRNF);

// Refuses, when the deck is read, codes that give no solver and ILUCG
// without ascending neighbour lists:
//   IPNTSF outside -1 ... 4, or -1 or 0 with an LGRNF that leaves the steady
//   or the transient flow unsolved (LGRNF other than -1 and 0);
//   IPNTS outside -1 ... 5;
//   IPNTSF = 4 or IPNTS = 4 (ILUCG for flow or transport) when lists_sorted
//   is false (the set-up sorts the lists only for code 3).
// Stops the run with a message naming the code.
void check_solver_codes(int IPNTSF, int IPNTS, int LGRNF, bool lists_sorted);

// True when slots 1 ... NLRN(i) of every list hold ascending node numbers.
bool node_lists_sorted(const IArr2& LRN, const IArr1& NLRN, int NNP);

// The sparse direct front end, plugged in by its own module: solves process
// p's NNP x IBAND band in CMATRX (diagonal column IHBP) for the right side RL
// into RVCTR.
class SparseFrontEnd {
 public:
  virtual ~SparseFrontEnd() = default;
  virtual void solve(Process p, int NNP, int IBAND, int IHBP, const RArr2& CMATRX, const RArr1& RL,
                     RArr1& RVCTR) = 0;
};

// The deck and run values that choose and steer the solvers (what the run's
// shared state holds for them).
struct SolverDeck {
  int IPNTSF = 0, IPNTS = 0, LGRNF = 0;
  double OMIF = 0.0, OMI = 0.0;      // relaxation factors of PISS
  int NPITERF = 0, NPITER = 0;       // iteration limits of PISS and BICGST
  double TOLAF = 0.0, TOLBF = 0.0;   // steady and transient flow allowances
  double TOLAT = 0.0;                // steady heat allowance
  int IBUG = 0, IITR = 0, KPR0 = 0;  // print switches
  int KNORMP = 0;                    // PPCG norm re-estimation switch
  double ENORMP = 0.0;               // PPCG norm estimate (written back)
  double OMSSOR = 0.0;               // SSORCG relaxation factor
  double EPSG = 0.0;                 // residual tolerance
};

// What one solve needs besides the arrays.
struct SolveSettings {
  int code = 0, LGRNF = 0;
  double relaxation = 0.0;  // PISS
  double tolerance = 0.0;   // PISS; change tolerance of PPCG, ILUCG, SSORCG
  int iteration_limit = 0;  // PISS, BICGST
  double EPSG = 0.0;
  int print1 = 0, print2 = 0;
  int piss_criterion = 2;
  int cg_criterion = 2;
  int KNORMP = 0;
  double ENORMP = 0.0;  // in and out
  double OMSSOR = 0.0;
};

// The settings each process hands to its solver.  chem_tolerance: the
// executive's heat-and-transport tolerance (half of TOLA in the steady
// phase, half of TOLB in the transient one); step_flag: the printer flag of
// the current step.  After the solve the caller copies ENORMP back.
SolveSettings settings_for(Process p, const SolverDeck& deck, double chem_tolerance, int step_flag);

// The set-up driver's solve arrays and the mesh values a solve reads.
struct SystemArrays {
  RArr2& CMATRX;  // MAXNP x MXBW; band form as (row, band column), see node_form()
  RArr1& RVCTR;   // right side in, solution out
  RArr1& RL;      // right-side copy / work
  RArr1& RI;      // start vector (filled by the caller) / work
  const IArr2& LRN;
  const IArr1& NLRN;
  const IArr1& ND;
  int NNP = 0, NJBD = 0, IHALFB = 0, IHBP = 0, IBAND = 0;

  // CMATRX in node-neighbour form, NJBD slots a row: the one layout that the
  // processes assemble into and the iterative solvers read.
  NodeRows node_form() { return node_rows(CMATRX, NJBD); }
};

// Work storage of the iterative solvers, allocated once at set-up.
struct SolverWork {
  RArr1 W1, W2, W3, W4, W5;        // nodal work vectors
  RArr1 UD;                        // SSORCG diagonal
  SsorSchedule ssor;               // SSORCG sweep order, kept for the lists of the last solve
                                   // (shared with other processes when share() was called)
  RArr2 AA;                        // ILUCG factors, MAXNP x MXJBD storage in node-neighbour form
  IArr1 IL;                        // ILUCG slot counters
  std::shared_ptr<PpcgRows> ppcg;  // PPCG's packed rows, their memory kept between solves
                                   // (shared with other processes when share() was called)
  BandFactors band;                // SOLVE's factors of the last band factored
  void allocate(int MAXNP, int MXJBD);
  // PPCG's packed rows (made at the first use).
  PpcgRows& ppcg_rows();
  // Use `store`'s packed rows instead of these (a null store takes these).
  void share(std::shared_ptr<PpcgRows>& store);
};

struct SolverSinks {
  Console& console;           // BICGST
  Unit& printout;             // main printout: PISS and conjugate-gradient tables
  IterationRecorder& record;  // PISS and BICGST iterations
  SparseFrontEnd* sparse = nullptr;
};

// One solve as a process driver performs it after assembly: the right side
// is in RVCTR and, for the iterative solvers, the start vector in RI.  Copies
// RL := RVCTR where the solver keeps b apart, calls the solver of the code
// (both band modes for the direct codes) and leaves the solution in RVCTR.
// Returns the solver that ran (`none`: RVCTR is left as it was).
SolverChoice solve_system(Process p, SolveSettings& s, SystemArrays& a, SolverWork& w,
                          SolverSinks& out);

}  // namespace qwm
