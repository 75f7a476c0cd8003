// Steady and transient heat drivers: assembly, boundary conditions, one
// solve, the solution into TR.  The transient driver runs the Lagrangian
// step first when LGRNT = 1.
#include <cstddef>
#include <vector>

#include "heat/heat.hpp"
#include "quadrature/point_rules.hpp"
#include "quadrature/side_integrals.hpp"
#include "setup/state/track.hpp"
#include "tracking/inflow_exits.hpp"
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

// With ILEBF 1 the rows of the heat boundary nodes (codes 1 to 4) are
// Eulerian: the exits read what the inflow nodes' rows pass on (the side
// terms of the variable sides and the rows' advection, SMDVK1, after the
// assembly), and an inflow node's tracked temperature carries what its
// row's mass terms leave at its Lagrangian neighbours (as for transport).
// Returns whether it set them.
bool inflow_row_faces(const HeatSettings& s, HeatArrays& a, InflowExits& x) {
  const int nnp = s.NNP, njbd = s.NJBD;
  const auto kept = [&](int n) { return a.IBT(n) != 0 && a.IBT(n) != 5; };
  const auto face = [&](int n) { return kept(n) && x.inlet(n); };
  const auto flux = [&](int p, double nx, double nz) {
    return (a.VXZ(p, 1) * s.SPHTW * a.RHON(p)) * nx + (a.VXZ(p, 2) * s.SPHTW * a.RHON(p)) * nz;
  };
  x.begin_faces();
  Vec2 RQ;
  Mat2 BQ;
  for (int j = 1; j <= s.NVEST; ++j) {
    if (a.IVTYPT(j) == 0) continue;
    const int ni = a.NPVBT(a.ISVT(1, j)), nj = a.NPVBT(a.ISVT(2, j));
    if (!face(ni) && !face(nj)) continue;
    const int M = a.MVEST(j);
    const double nx = a.DCOSLVT(1, j), nz = a.DCOSLVT(2, j);
    const double q1 = flux(a.IE(M, a.ISVT(3, j)), nx, nz), q2 = flux(a.IE(M, a.ISVT(4, j)), nx, nz);
    const double L = side_mean_radius(a.XZ, s.quad.CYLIND, ni, nj) * a.DCOSLVT(3, j);
    Q2TB_1(s.quad, L, q1, q2, 0.0, kSideVariable, RQ, BQ);
    const int nodes[2] = {ni, nj};
    for (int k = 0; k < 2; ++k) {
      if (!face(nodes[k])) continue;
      x.add_face(nodes[k], ni, -BQ(k + 1, 1));
      x.add_face(nodes[k], nj, -BQ(k + 1, 2));
      x.add_inflow(nodes[k], -(BQ(k + 1, 1) + BQ(k + 1, 2)));
    }
  }
  for (int n = 1; n <= nnp; ++n) {
    if (!face(n)) continue;
    for (int k = 1; k <= njbd; ++k)
      if (a.LRN(k, n) >= 1) x.add_face(n, a.LRN(k, n), a.SMDVK1(k, n));
    double weight = 0.0, old = 0.0;
    for (int k = 1; k <= njbd; ++k) {
      const int L = a.LRN(k, n);
      if (L < 1 || kept(L)) continue;
      for (int t = 1; t <= njbd; ++t)
        if (a.LRN(t, L) == n) weight += a.MMTRX(t, L);
      old += a.MMTRX(k, n) * a.TRP(L);
    }
    if (!(weight > 0.0)) continue;
    x.add_carried(n, a.TRP(n) - old / weight);
    for (int k = 1; k <= njbd; ++k) {
      const int L = a.LRN(k, n);
      if (L >= 1 && !kept(L)) x.add_carried_term(L, a.MMTRX(k, n) / weight);
    }
  }
  x.end_faces();
  return x.faces();
}

// The variable sides' inflow of the step for the exits: what enters at each
// node (the column sums of the sides' inflow terms, as TBC_1 forms them,
// times the step), the nodes' lumped heat capacities, and the sides between
// two inflow nodes with their direction along the flow.  Only a side that
// water enters along its whole length carries heat on along the sides.
void inflow_sides(const HeatSettings& s, const HeatArrays& a, InflowSides& sides) {
  const int nnp = s.NNP;
  const std::size_t N = static_cast<std::size_t>(nnp) + 1;
  sides.inflow.assign(N, 0.0);
  sides.mass.assign(N, 0.0);
  sides.edges.clear();
  sides.edges.reserve(static_cast<std::size_t>(s.NVEST));
  for (int n = 1; n <= nnp; ++n)
    sides.mass[static_cast<std::size_t>(n)] =
        (s.SPHTW * a.RHON(n) * a.THN(n) + a.RHOBN(n) * a.SHTMN(n)) * a.AUNIT(n);
  const auto flux = [&](int p, double nx, double nz) {
    return (a.VXZ(p, 1) * s.SPHTW * a.RHON(p)) * nx + (a.VXZ(p, 2) * s.SPHTW * a.RHON(p)) * nz;
  };
  Vec2 RQ;
  Mat2 BQ;
  for (int j = 1; j <= s.NVEST; ++j) {
    if (a.IVTYPT(j) == 0) continue;
    const int ni = a.NPVBT(a.ISVT(1, j)), nj = a.NPVBT(a.ISVT(2, j));
    const int M = a.MVEST(j);
    const int A = a.IE(M, a.ISVT(3, j)), B = a.IE(M, a.ISVT(4, j));
    const double nx = a.DCOSLVT(1, j), nz = a.DCOSLVT(2, j);
    const double qa = flux(A, nx, nz), qb = flux(B, nx, nz);
    const double L = side_mean_radius(a.XZ, s.quad.CYLIND, ni, nj) * a.DCOSLVT(3, j);
    Q2TB_1(s.quad, L, qa, qb, 0.0, kSideVariable, RQ, BQ);
    const int nodes[2] = {ni, nj};
    for (int k = 0; k < 2; ++k)
      sides.inflow[static_cast<std::size_t>(nodes[k])] -= (BQ(1, k + 1) + BQ(2, k + 1)) * s.DELT;
    if (a.IBT(A) != 2 || a.IBT(B) != 2 || !(qa < 0.0 && qb < 0.0)) continue;
    // The flux along the side, from A towards B.
    const double tx = -nz, tz = nx;
    const double t = 0.5 * ((a.VXZ(A, 1) + a.VXZ(B, 1)) * tx + (a.VXZ(A, 2) + a.VXZ(B, 2)) * tz);
    const double sx = a.XZ(B, 1) - a.XZ(A, 1), sz = a.XZ(B, 2) - a.XZ(A, 2);
    const double along = t * (sx * tx + sz * tz >= 0.0 ? 1.0 : -1.0);
    if (along > 0.0)
      sides.edges.push_back({A, B, along});
    else if (along < 0.0)
      sides.edges.push_back({B, A, -along});
  }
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

int HEATT(const HeatSettings& s, HeatArrays& a, HeatSolver& solver, HeatTracking& tracking,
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
    // With W < 1 and Eulerian boundary rows, the variable inflow nodes
    // (code 2 whose paths left at once).
    std::vector<unsigned char>* inflow = nullptr;
    if (s.W < 1.0 && s.ILEBF == 1 && s.KSS == 1 && tracking.records != nullptr) {
      inflow = &tracking.inflow_nodes;
      inflow->assign(static_cast<std::size_t>(nnp) + 1, 0);
      for (int n = 1; n <= nnp; ++n)
        (*inflow)[static_cast<std::size_t>(n)] =
            a.IBT(n) == 2 && tracking.records->NODEM(n) == 0 ? 1 : 0;
    }
    TASEMB_LGRN(s, a, inflow);
    for (int c = 1; c <= 2; ++c)
      for (int n = 1; n <= nnp; ++n) a.RLGRNR(n, c, 1) = a.RLGRNP(n, c, 1);
    tracking.interpolate(1);
    tracking.interpolate(2);
    if (tracking.records != nullptr) {
      // Finite-element inflow rows (ILEBF 0) take the heat moved along the
      // sides through their tracked values, Eulerian ones (ILEBF 1) into
      // their rows (TBC_1).
      const bool eulerian = s.ILEBF == 1 && s.KSS == 1;
      InflowSides* sides = s.ILEBF == 0 || eulerian ? &tracking.exits.sides() : nullptr;
      if (sides != nullptr) inflow_sides(s, a, *sides);
      tracking.exits.find(*tracking.records, table(a.XZ), table(a.IE), nnp, view(a.IBT),
                          view(a.TRP), view(a.TRS), s.DELT, kTolTrack, 3, 0,
                          tracking.weights ? &tracking.weights : nullptr, sides, eulerian);
      // With an old-time part the conduction-dispersion rates at the
      // departure points keep the nodes' total at the inflow sides; the
      // Lagrangian rows apply node j's rate with its measure AUNIT(j).
      if (s.W < 1.0 && s.KSS == 1 && tracking.weights)
        tracking.exits.conserve_rates(*tracking.records, table(a.XZ), table(a.IE), nnp, view(a.IBT),
                                      view(a.AUNIT), column(a.RLGRNP, 2, 1), column(a.RLGRNR, 2, 1),
                                      kTolTrack, tracking.weights, eulerian);
      // With consistent mass the Eulerian inflow rows' rates as their
      // Lagrangian neighbours read them.
      if (inflow != nullptr && !nodal_rule(s.quad.IQUAD)) inflow_rates_as_read(s, a, *inflow);
    }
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
      TBC_1(s, a, s.LGRNT == 1 ? &tracking.exits : nullptr);
    else if (s.LGRNT == -1)
      TBC(s, a);
    solve_heat(s, a, solver, Process::heat_transient, TOLSOL, KPRNT, a.TRP);
    // The prescribed temperature (set into TRP by the executive) at every
    // Dirichlet node that has a profile, before a pass of the inflow fixed
    // point reads the solution: the values the Eulerian inflow rows pass on
    // read their neighbours', and the solver's entry of a Dirichlet node is
    // its row's imbalance (the uniform plane with Dirichlet nodes on its
    // inflow side rose to 1.056 next to them).
    for (int k = 1; k <= s.NDNPT; ++k)
      if (a.IDTYPT(k) != 0) a.TR(a.NPDBT(k)) = a.TRP(a.NPDBT(k));
  };
  if (s.LGRNT != 1 || tracking.records == nullptr || tracking.exits.empty()) {
    solve();
    return 1;
  }
  // The first pass reads the inflow nodes' old temperatures (TRS there).
  InflowExits& x = tracking.exits;
  bool faces = false;
  if (s.ILEBF == 1 && s.KSS == 1) {
    TASEMB(s, a);
    faces = inflow_row_faces(s, a, x);
  }
  // The feeds along the sides partly in the rows (InflowExits::feed_rows):
  // read whole at the values passed on, a change at an inflow node reached
  // the next one downstream a pass later (the oblique plane at Courant 0.5,
  // quadrilaterals, ran out of its 20 solves in steps 1-3 with Gauss points
  // on the sides at W 1, in every step with Gauss points in the elements
  // only, and in one or two steps with lumped rows at W 1).  Only where find
  // left a feed: without one no row reads the own values, yet as values of
  // the fixed point they entered its least-squares step as a second
  // direction, and the second pass's extrapolation missed the fixed point
  // (the strip with Eulerian rows took 4 solves every step instead of 3).
  if (faces && x.feeds()) x.feed_rows(true);
  x.start(view(a.TRS), s.W, view(a.TRP));
  if (faces) x.apply(view(a.TRS));
  // Past the bound the passes go on while each still takes off more than
  // half of the change, up to twice the bound: a disturbance goes
  // downstream along an inflow side one inflow node per pass (a node's
  // value passed on reads the paths that left through the side at the
  // upstream nodes a pass before), and no combination of recent passes
  // takes it off faster than it contracts along the side.  On the oblique
  // plane of triangles at Courant 2, lumped Eulerian rows at W 1, it
  // contracted by 0.21 per pass and its change was 1.16e-13 after the
  // 20th (tolerance 1e-13).  A fixed point that stalls ends at the bound.
  double change = 0.0, before = 0.0;
  bool converged = false;
  int pass = 0;
  for (;;) {
    solve();
    change = x.pass(view(a.TR), false);
    ++pass;
    converged = change <= TOLSOL;
    if (converged) break;
    if (pass >= kHeatInflowPasses && !(pass < 2 * kHeatInflowPasses && change < 0.5 * before))
      break;
    before = change;
    x.apply(view(a.TRS));
  }
  if (!converged && tracking.unconverged) tracking.unconverged(change, pass);
  return pass;
}

}  // namespace qwm
