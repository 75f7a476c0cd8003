#pragma once
// The coupled time-stepping executive: the initial phase, the steady coupling
// loop, the transient time loop with its coupling iteration and time-step
// control, the flow and heat boundary values at a time level, the results of
// a solved state, and the two helpers it shares with the processes (time
// profiles and the transport dispersion tensor).
#include "core/array.hpp"
#include "core/column_view.hpp"
#include "setup/model.hpp"

namespace qwm {

// Everything the executive keeps for the length of one run.
struct ExecutiveState {
  // Extents copied at entry.
  int MAXNP = 0, MAXEL = 0, NPEMAX = 0, NNP = 0, NEL = 0, NDIM = 0, NOSP = 0;

  // Frame and time loop.
  int ITIME = -1;  // -1 initial phase, 0 steady phase, the step in the time loop
  int ICOUPL = 0;  // flow and chemistry both take part in the current form
  int limit = 1;   // coupling-iteration limit of the current form
  double EPSF = 0.0, EPST = 0.0;
  int NTIMAX = 0, KDTCH = 0;
  int KPRNT = 0;               // print flag of the current step
  double TOLSOL = 0.0;         // iterative-solver tolerance of heat and transport
  int stage = -1;              // budget stage: -1 initial, 0 steady, 1 transient
  bool limit_reached = false;  // the time loop ended on its step or time limit
  // the run's last line, written after the run records' closing block
  const char* ending = " RUN COMPLETED!";

  // Coupling iteration.
  int ITER = 0;
  double RES = 0.0, RD = 0.0, DIFMAX = 0.0;
  int NNCVN = 0, KMXCMP = 1, NPMAX = 1;

  // Counters handed to the drivers and printouts.
  int transport_iterations = -1;
  int output_tables = 0;
  int flow_solves = 0;
  int flow_tables = 0;
  int heat_tables = 0;

  // Work arrays, allocated once at entry.
  RArr2 THPRP;               // (NPEMAX, MAXEL) previous level of THPR
  RArr1 SATRNG;              // (NNP) nodal saturation
  RArr1 PROSTY_C;            // (MAXNP) nodal porosity
  RArr3 FMASS;               // (NNP, NDIM, NOSP) species mass fluxes
  RArr3 TNODEGM, TTOTALGM;   // (NNP, NDIM, NDIM) effective and total stress
  RArr1 PWP, SWLP, TERML_P;  // (NNP) parts of the stress

  // Copies the extents and creates the work arrays.
  void enter(const Model& m);
};

// The executive: runs the whole simulation once the set-up is done.
void QWM43(Model& m);
// The same on a state the caller keeps (tests look at it afterwards).
void QWM43(Model& m, ExecutiveState& x);

// Values of profiles 1..NPROF of one kind at time t: linear interpolation in
// the first segment that brackets t (bounds inclusive), 0 when none does.  A
// segment of zero length that brackets t gives its first value.  Entries of
// FALL beyond NPROF are untouched.
void INTERP(RArr1& FALL, const RArr2& TRF, const RArr2& RF, double t, int MXPROF, int MXPTS,
            int NPROF, int NPTS);
// The same on slices of larger tables (one chemical of a chemistry kind).
void INTERP(View1<double> FALL, View2<const double> TRF, View2<const double> RF, double t,
            int MXPROF, int MXPTS, int NPROF, int NPTS);

// Transport dispersion tensor AKDC(1..3, point, element) of elements 1..NEL
// from the time-weighted nodal velocities and point moisture contents.
void DISPC(const RArr2& VXZ, const RArr2& VXZP, const RArr2& TH, const RArr2& THP,
           const RArr2& PROP, double W, int KSS, RArr3& AKDC, const IArr2& IE, int NEL, int IQUAD);

// Transport start state of the initial phase: T, TW := TP; kinetic rates
// cleared; TMIN, TCMAX; THP := TH, THPRP := THPR, RHO := RHOP.
void TRANSPORT_START_STATE(Model& m, RArr2& THPRP);
// Puts the executive's chemistry-state routines (TRANSPORT_START_STATE) in
// its table.
void register_chemistry_state_services(ExecutiveServices& x);

// The three editions of the chemistry boundary and source values: in the
// initial phase inside the flow block of the coupled mode (Dirichlet nodes,
// sources and wells only), in the initial phase for every kind, and at the
// start of every transient step (every kind, and the equilibrium-row totals
// of the sources and wells).
enum class ChemValues { coupled_start, full_start, step };
// Evaluates every listed chemical's profiles at TIME, forms the totals of
// every entry of the kinds of the variant, and writes the Dirichlet totals
// into TP (and TW) at their nodes.
void CHEM_VALUES(Model& m, ChemValues variant, double TIME);

// Initial chemical state of the initial phase: nodal moisture contents,
// initial speciation (or C = T without reactions), previous-level copies,
// KSS made non-negative, previous velocity, dispersion and weighting factors
// when the velocity is input (with their table), mass fluxes, the boundary
// budget rates, apparent distribution coefficients and the printout of the
// initial concentrations.  ITERT: the transport-iteration counter (-1 here);
// NTABLE: the printout's table counter.
void INITIAL_CHEMICAL_STATE(Model& m, RArr2& THPRP, RArr3& FMASS, int& ITERT, int& NTABLE);

// Puts CHEM_VALUES (three entries) and INITIAL_CHEMICAL_STATE in the
// executive's table.
void register_chemistry_value_services(ExecutiveServices& x);

// The executive's real routine in the service tables (RESTART_TIME).
void register_executive_services(SetupServices& s, ExecutiveServices& x);

namespace executive {

// Stretches of the executive, in the order of a run.
void initial_phase(Model& m, ExecutiveState& x);
void steady_phase(Model& m, ExecutiveState& x);
void transient_phase(Model& m, ExecutiveState& x);

// Flow and heat boundary values at the start time and at a step.
void flow_values_at_start(Model& m);
void flow_values_at_step(Model& m);
void heat_values(Model& m, bool start);

// The coupling iteration of the steady (steady = true) or transient form.
void coupling_iteration(Model& m, ExecutiveState& x, bool steady);

// Results of a solved state, after the steady phase or after a step.
void results(Model& m, ExecutiveState& x, bool steady);

// Smallest and largest previous totals of each transported variable, as the
// step start computes them.
void previous_total_bounds(Model& m);

// A non-finite value of the named array on the used nodes stops the run.
void check_finite(Model& m, const ExecutiveState& x, const char* driver);

// Writes a line into the main printout when it is open.
void printout(Model& m, const std::string& text);
// The line that says how the run ended: console (flushed) and main printout.
void closing_line(Model& m, const char* text);

}  // namespace executive
}  // namespace qwm
