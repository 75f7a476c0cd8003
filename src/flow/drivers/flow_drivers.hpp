#pragma once
// Water flow: the steady and transient Picard drivers, the fluid density and
// viscosity ratios, the soil curves and the properties built on them.
//
// The drivers reach the assembly, boundary conditions, velocities and
// tracking of other areas through Model::executive_services; everything else they call is
// here.
#include <memory>

#include "core/array.hpp"
#include "solvers/selection.hpp"

namespace qwm {

struct Model;
struct SetupServices;
struct ExecutiveServices;

// ---- fluid density and viscosity

// Exponential equation of state rho0 * exp(beta (h - h0) - alphaT (T - T0)).
double DENSITY(double RHO0, double BETA, double ALPHAT, double T, double T0, double H, double H0);

// The density every routine uses: the law expanded to first order about the
// reference state, its slopes taken by forward differences at (T, h).  A
// value of exactly -1.0E-7 (where the relative step vanishes) takes the
// analytic slope of the law.
double RHOHT(double RHO0, double BETA, double ALPHAT, double T, double T0, double H, double H0);

// Density and viscosity ratios at the points of every element from the nodal
// heads H, the concentrations CWK (columns: components, then kinetic
// variables) and the solute switch IDENSC (1: solutes count).  Writes RHOM,
// AMUM and the density RHOD.
void RHOMU0(Model& m, int IDENSC, const RArr2& CWK, const RArr1& H, RArr2& RHOM, RArr2& AMUM,
            RArr2& RHOD);

// Density ratios of the water of element sources (RHSTRM), passing through
// wells (RHSTRN) and standing at well nodes (RHSTRW).  Entries beyond the
// flow's sources and wells are 1.
void SROSTR(Model& m, int IDENSC, const RArr2& CWK);

// Apparent distribution coefficients RKD of the components at every node
// ((S + P) THN / RHOBN / C; 1.0E99 where C is 0 or there is no solid).
void CALKD(Model& m);

// ---- soil curves

// Se, kr (before the CNSTKR floor) and the capacity C of one material at
// head h.  `clamped` reports a linear or Brooks-Corey value held in [0, 1].
struct SoilPoint {
  double Se = 0.0, kr = 0.0, C = 0.0;
  bool saturated = false;  // analytic model at h >= 0
  bool table = false;      // tabulated material (C is dSe/dh, scaled by range and u)
};
// Returns false when the material's KSP selects no curve; a NaN head at a
// soil table stops the run.
bool soil_curve(const Model& m, int mat, double h, SoilPoint& p);

// A head that is not finite cannot enter the soil curves: the run stops,
// naming the node, the value and what the user can change.
void check_head(const Model& m, int node, double h);

// Soil properties at the points of every element for the heads H.
void SPROP(Model& m, const RArr1& H);

// Head derivative of the gravity-flux coefficient (AKRHCPT) by a one-sided
// difference at h (1 + DHREL) - 1.0E-12.
void SPROPLT(Model& m, const RArr1& H, double DHREL);

// ---- drivers

// Where a driver call spends its time (seconds of `clock`, summed over the
// calls), for benchmarks: every stretch of a call goes to one share.
struct FlowShareTimes {
  double (*clock)() = nullptr;
  double properties = 0.0;  // RHOMU0 and SPROP of each iteration
  double advective = 0.0;   // gravity-flux terms, weighting, tracking (LGRNF >= 0)
  double assembly = 0.0;    // FASEMB (and FASEMB_LGRN with its interpolation)
  double boundary = 0.0;    // saved rows and boundary conditions
  double solve = 0.0;       // the linear solve
  double cycle_end = 0.0;   // properties and velocities of the new heads, switching
  double own = 0.0;         // the driver's own work: start values, measure,
                            // relaxation, test, reports
};

// What the drivers keep for the whole run: the solver work vectors (sized
// at the first call) and the sparse direct front end of code -1, so that an
// iteration allocates nothing.  `shares`, when set, collects the times.
struct FlowSolveStore {
  SolverWork work;
  std::unique_ptr<SparseFrontEnd> sparse;
  bool ready = false;
  FlowShareTimes* shares = nullptr;
  void prepare(Model& m);
};

void HYDROS(Model& m, FlowSolveStore& keep, int ITIM, double TIME, int IDENSC, int& NDIAGF);
void HYDROT(Model& m, FlowSolveStore& keep, int ITIM, double TIME, int IDENSC, int& NDIAGF);
// The same with storage of their own for this call.
void HYDROS(Model& m, int ITIM, double TIME, int IDENSC, int& NDIAGF);
void HYDROT(Model& m, int ITIM, double TIME, int IDENSC, int& NDIAGF);

// The deck checks of the flow controls and soil tables (file name for the
// message).
void check_flow_controls(const Model& m, const char* file);

void register_flow_driver_services(SetupServices& s, ExecutiveServices& x);

}  // namespace qwm
