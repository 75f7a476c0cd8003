// Steady and transient heat drivers: assembly, boundary conditions, one
// solve, the solution into TR.  The transient driver runs the Lagrangian
// step first when LGRNT = 1.
#include "heat/heat.hpp"
#include "tracking/tracking.hpp"

namespace qwm {

namespace {

// Start vector by solver code, the solve, the solution into TR.
void solve_heat(const HeatSettings& s, HeatArrays& a, HeatSolver& solver, Process p,
                double tolerance, int flag, const RArr1& ssor_start) {
  SolveSettings set = settings_for(p, solver.deck, tolerance, flag);
  if (set.code >= 1) {
    const RArr1& start = set.code == 5 ? ssor_start : a.TRW;
    for (int n = 1; n <= s.NNP; ++n) a.RI(n) = start(n);
  }
  SystemArrays sys{a.CMATRX,  a.RVCTR, a.RL,   a.RI,     a.LRN,  solver.NT,
                   solver.ND, s.NNP,   s.NJBD, s.IHALFB, s.IHBP, s.IBAND};
  solve_system(p, set, sys, solver.work, solver.sinks);
  solver.deck.ENORMP = set.ENORMP;
  for (int n = 1; n <= s.NNP; ++n) a.TR(n) = a.RVCTR(n);
}

void reset_steps(const HeatSettings& s, HeatArrays& a) {
  const double r = 1.0 / s.DELT;
  for (int n = 1; n <= s.NNP; ++n) a.DTI(n, 1) = r;
}

}  // namespace

void HEATS(const HeatSettings& s, HeatArrays& a, HeatSolver& solver) {
  for (int n = 1; n <= s.NNP; ++n) a.RLGRNR(n, 1, 1) = a.RLGRNR(n, 2, 1) = 0.0;
  TASEMB(s, a);
  if (s.LGRNT == -1)
    TBC(s, a);
  else if (s.LGRNT == 0)
    TBC_1(s, a);
  solve_heat(s, a, solver, Process::heat_steady, 0.5 * s.TOLAT, solver.deck.KPR0, a.TRW);
}

void HEATT(const HeatSettings& s, HeatArrays& a, HeatSolver& solver, HeatTracking& tracking,
           double TOLSOL, bool first_step, int KPRNT) {
  const int nnp = s.NNP;
  if (s.LGRNT == 1) {
    LANGVT(a.RHOBN, a.RHON, a.THN, a.SHTMN, a.VXZ, a.VTRKT, nnp, s.SPHTW);
    // The first step a run executes has no previous tracking velocity (a
    // restart does not carry it).
    if (first_step)
      for (int c = 1; c <= 2; ++c)
        for (int n = 1; n <= nnp; ++n) a.VTRKTP(n, c) = a.VTRKT(n, c);
    reset_steps(s, a);
    for (int c = 1; c <= 2; ++c)
      for (int n = 1; n <= nnp; ++n) a.VAVG(n, c) = 0.5 * (a.VTRKT(n, c) + a.VTRKTP(n, c));
    TADVBC(s, a, 1);
    for (int n = 1; n <= nnp; ++n) {
      tracking.carried(n) = a.TRP(n);
      tracking.tracked(n) = a.TRS(n);
    }
    tracking.track(tracking.carried, tracking.tracked);
    for (int n = 1; n <= nnp; ++n) a.TRS(n) = tracking.tracked(n);
    TADVBC(s, a, 1);
    release_variable_inflow(s, a);
    TASEMB_LGRN(s, a);
    for (int c = 1; c <= 2; ++c)
      for (int n = 1; n <= nnp; ++n) a.RLGRNR(n, c, 1) = a.RLGRNP(n, c, 1);
    tracking.interpolate(1);
    tracking.interpolate(2);
    if (tracking.records != nullptr)
      tracking.exits.find(*tracking.records, table(a.XZ), table(a.IE), nnp, view(a.IBT),
                          view(a.TRP), view(a.TRS), s.DELT, kTolTrack, 3, 0,
                          tracking.weights ? &tracking.weights : nullptr);
  } else {
    reset_steps(s, a);
  }
  if (s.IDTI == 0)
    reset_steps(s, a);
  else if (s.LGRNT == 1 && tracking.records != nullptr)
    tracking.exits.whole_step(column(a.DTI, 1), s.DELT);
  if (s.LGRNT == 1 && s.ILEBF == 1) {
    const double r = 1.0 / s.DELT;
    for (int n = 1; n <= nnp; ++n)
      if (a.IBT(n) != 0) a.DTI(n, 1) = r;
  }
  const auto solve = [&] {
    TASEMB(s, a);
    if (s.LGRNT == 0 || s.LGRNT == 1)
      TBC_1(s, a);
    else if (s.LGRNT == -1)
      TBC(s, a);
    solve_heat(s, a, solver, Process::heat_transient, TOLSOL, KPRNT, a.TRP);
  };
  if (s.LGRNT != 1 || tracking.records == nullptr || tracking.exits.empty()) {
    solve();
  } else {
    // The first pass reads the inflow nodes' old temperatures (TRS there).
    InflowExits& x = tracking.exits;
    x.start(view(a.TRS), s.W);
    double change = 0.0;
    bool converged = false;
    for (int pass = 1; pass <= kHeatInflowPasses && !converged; ++pass) {
      solve();
      change = x.pass(view(a.TR), false);
      converged = change <= TOLSOL;
      if (!converged) x.apply(view(a.TRS));
    }
    if (!converged && tracking.unconverged) tracking.unconverged(change);
  }
  // The prescribed temperature (set into TRP by the executive) at every
  // Dirichlet node that has a profile.
  for (int k = 1; k <= s.NDNPT; ++k)
    if (a.IDTYPT(k) != 0) a.TR(a.NPDBT(k)) = a.TRP(a.NPDBT(k));
}

}  // namespace qwm
