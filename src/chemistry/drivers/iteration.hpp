#pragma once
// What the four transport drivers share: the change measure of a coupling
// iteration, the relaxation of the working totals and the printed table
// (heading, iteration line, the steady and transient warnings).
#include <string>

#include "core/array.hpp"
#include "core/column_view.hpp"

namespace qwm {

struct Model;
class InflowExits;
struct InflowSides;

// Largest change of a measure and where it was found.
struct Change {
  double DIFMAX = -1.0;
  int KMX = 1, NPMAX = 1;
};

// Where a measure runs, for the stop on a change that is not finite.
struct MeasureSite {
  const char* driver = "";
  int ITIME = 0;
  int ITER = 0;
};

// Change between T and TW over the variables K1..K2 (ascending) and nodes
// 1..NNP (ascending), nodes with IB = 1 left out; with INDTC given, variables
// of type 0 and 2 are left out too.  Relative where |TW| > 1E-99, absolute
// otherwise; the first largest change in visiting order is kept; nothing
// measured leaves DIFMAX at start.  A change that is not finite stops the run
// (main printout and console), naming driver, step, iteration, variable and
// node: a NaN would otherwise be passed over by the next node's change.
Change measure_change(Model& m, const MeasureSite& site, const RArr2& T, const RArr2& TW,
                      const IArr1& IB, int NNP, int K1, int K2, const IArr1* INDTC, double start);

// measure_change over the variables 1..K2 and, in the same pass, the
// relaxation of relax_column for the variables 1..KR (KR 0: none); a node's
// change is measured before it is relaxed, so DIFMAX, KMX and NPMAX are
// those of measure_change.  With FLOOR given, variable K's change is taken
// relative to max(|TW|, FLOOR(K)): a total below the floor counts by its
// change against the floor (FLOOR(K) = 0 is the plain measure).
Change measure_and_relax(Model& m, const MeasureSite& site, const RArr2& T, RArr2& TW,
                         const IArr1& IB, int NNP, int K2, const IArr1* INDTC, double start,
                         double OME, int KR, const RArr1* FLOOR = nullptr);

// TW(., K) := OME T(., K) + (1 - OME) TW(., K) over nodes 1..NNP.
void relax_column(RArr2& TW, const RArr2& T, double OME, int NNP, int K);

// TW(., K) := T(., K) for K = 1..NV, nodes 1..NNP.
void copy_columns(RArr2& TW, const RArr2& T, int NNP, int NV);

// The printed table of a reactive driver (records separated by '\n').
std::string iteration_heading(double TIME, double DELT);
std::string steady_warning(int ITER, int NITER, double DIFMAX, double TOLA);
std::string transient_warning(int ITIME, int ITER, int NITER, double DIFMAX, double TOLB);
// The warning of a step whose fixed point in the inflow values ran out of
// passes (PASSES of them, the last change CHANGE).
std::string inflow_warning(int ITIME, int PASSES, double CHANGE, double TOLB);

// DTI(NP, K) := 1 / DELT for nodes 1..NNP.
void reset_dti_column(Model& m, int K);

// After the Lagrangian tracking: an inflow node of a variable side (code 2)
// whose path left the mesh (DTI(., 1) = 1.0E30) takes DTI(., 1) = 1/DELT,
// so that its row is an ordinary flux row and not held at CSTAR.
void release_variable_inflow(Model& m);

// The variable sides' inflow of the step for the exits (InflowSides): what
// enters at each node, the nodes' lumped masses (moisture content x
// retardation, none: 1, x lumped measure), and the sides between two inflow
// nodes, directed along the flow.  Only a side that water enters along its
// whole length carries water on.
void inflow_sides(Model& m, View1<const double> retardation, InflowSides& s);

// The exits through variable inflow sides of transported variable K
// (made at first use).
InflowExits& inflow_exits(Model& m, int K);
// After the tracking and the boundary values: the exits of variable K from
// the arrival records, COLD and CS its old and tracked values.
// retardation: the component's nodal retardation factors (none: 1), by
// which the exits' volumes are measured.
void find_inflow_exits(Model& m, int K, View1<const double> COLD, View1<const double> CS,
                       View1<const double> retardation = View1<const double>());
// With ILEBF 1 (transient Lagrangian-Eulerian steps) the rows of the inflow
// nodes of the variable sides are Eulerian: the exits of variable K then
// read what those rows pass on to the interior (InflowExits::begin_faces),
// from the boundary terms of the variable sides and the rows' advection of
// the assembled matrices (assemble first); COLD: the variable's old values.
// Returns whether it set them.  own_side: a side's terms are read at the
// inflow node's own value (their sum there), not spread over the side's
// two nodes as the consistent rule (Gauss points) spreads them.  Spread, a
// variation along the side reached the exits at a third of its size; where
// the old-time dispersion acts on the tracked values (the path without a
// reaction network, W < 1) the exits' nodes then dipped against their
// neighbours, the explicit half turned the dip into a peak that the inflow
// rows took up, and above a diffusion number D DELT / h^2 of about 10 the
// step grew (by 1.37 per step at 24).
bool inflow_row_faces(Model& m, int K, View1<const double> COLD, bool own_side = false);

// Writes text to the main printout when it is open.
void driver_print(Model& m, const std::string& text);

}  // namespace qwm
