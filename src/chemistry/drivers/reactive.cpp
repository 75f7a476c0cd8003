// Reactive transport drivers: the steady iteration (CHEMIS) and the
// transient step (CHEMIT) of the full reaction network, with the
// Lagrangian-Eulerian old-time stage of the transient step.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "chemistry/drivers/acceleration.hpp"
#include "chemistry/drivers/drivers.hpp"
#include "chemistry/drivers/iteration.hpp"
#include "chemistry/transport/transport.hpp"
#include "core/column_view.hpp"
#include "core/format.hpp"
#include "core/stop.hpp"
#include "setup/condition_counts.hpp"
#include "setup/model.hpp"
#include "setup/record_events.hpp"
#include "setup/state/matrix.hpp"
#include "setup/state/mesh.hpp"
#include "setup/state/track.hpp"
#include "setup/state/work.hpp"
#include "tracking/inflow_exits.hpp"
#include "tracking/tracking.hpp"

namespace qwm {

namespace {

// No reaction network: the totals are all mobile.
void totals_without_reactions(Model& m, const RArr2& from) {
  auto& c = m.state.chem;
  const int NNP = m.gen.NNP, NV = m.chem_counts.NOCM + m.chem_counts.NOKIV;
  for (int K = 1; K <= NV; ++K)
    for (int NP = 1; NP <= NNP; ++NP) {
      const double v = from(NP, K);
      c.T(NP, K) = v;
      c.C(NP, K) = v;
      c.S(NP, K) = 0.0;
      c.P(NP, K) = 0.0;
    }
}

// The node chemistry of every node from TW.
void node_chemistry(Model& m, const DriverCall& call, int ITER, int KPRF, int NQWMI,
                    int only_node = 0, bool latest_start = false) {
  OcspitCall oc;
  oc.only_node = only_node;
  oc.latest_start = latest_start;
  oc.ITIME = call.ITIME;
  oc.ITER = ITER;
  oc.IALT = m.opt.IALT;
  oc.IAPC = m.opt.IAPC;
  oc.IITR = call.IITR;
  oc.ICOND = call.ICOND;
  oc.NQWMI = NQWMI;
  oc.KPRF = KPRF;
  oc.THN = &m.state.flow.THNR;
  m.chemistry_services.OCSPIT(m, oc);
}

// The stages a linearised pass repeats (acceleration.hpp): the node
// chemistry (each node from the pass's own species) and the transport
// solve of the pass, without printout.
class Stages final : public PassStages {
 public:
  Stages(Model& m, const DriverCall& call, int ITER) : m_(m), call_(call), ITER_(ITER) {}
  void chemistry() override { node_chemistry(m_, call_, ITER_, 0, 1000000, 0, true); }
  void chemistry_at(int NP) override { node_chemistry(m_, call_, ITER_, 0, 1000000, NP, true); }
  void transport() override { m_.chemistry_services.TRANSP(m_, call_.TOLSOL, 0, 0, ITER_); }

 private:
  Model& m_;
  const DriverCall& call_;
  int ITER_;
};

// Measure, end record of the iteration and iteration line (both drivers):
// variables 1..K2; CHEMIT relaxes the variables 1..KR in the same pass over
// the totals (KR 0: CHEMIS, which relaxes before its chemistry).  True when
// only one iteration is allowed: TW := T, no relaxation, and the loop ends
// without line or test.
bool measure_iteration(Model& m, const char* driver, const DriverCall& call, int it, int K2,
                       double TOL, bool table, int KR = 0, const RArr1* FLOOR = nullptr) {
  auto& c = m.state.chem;
  const int NNP = m.gen.NNP;
  const bool single = m.opt.NITER == 1;
  const Change ch = measure_and_relax(m, {driver, call.ITIME, it}, c.T, c.TW, m.state.mesh.IB, NNP,
                                      K2, &c.INDTC, -1.0, m.opt.OME, single ? 0 : KR, FLOOR);
  m.reactive_driver.DIFMAX = ch.DIFMAX;
  m.executive_services.ITER_COUNTER_GEN(m, kIterChem, it, ch.DIFMAX, 0.0);
  if (single) {
    copy_columns(c.TW, c.T, NNP, m.chem_counts.NOCM + m.chem_counts.NOKIV);
    return true;
  }
  if (table) driver_print(m, transport_iteration_line(it, ch.DIFMAX, TOL, ch.KMX, ch.NPMAX));
  return false;
}

// After the loop: count 0 means the iterations ran out (warning, count
// NITER); then the end record and ITER := count.
template <class Warning>
void finish_loop(Model& m, int count, int& ITER, int step, Warning&& warning) {
  if (count == 0) {
    ITER = m.opt.NITER;
    driver_print(m, warning());
    m.nonconv.report("TRANSPORT", "ITERATION", step);
    count = m.opt.NITER;
  }
  m.executive_services.ITER_COUNTER_GEN(m, kIterModuleEnd, count, m.reactive_driver.DIFMAX, 0.0);
  ITER = count;
}

// A component whose species all count positively cannot hold a negative
// amount, but the element scheme undershoots ahead of a front sharper than
// the elements (the exchange front of a favoured cation: 4e-5 below 0 for
// 1.5e-3 behind it).  The node takes such a total as none of the component,
// so the negative amount is all mobile: it leaves the front with the water,
// unretarded, and crosses the column.  At the end of the step each negative
// total of such a component is filled from the nearest positive totals, ring
// by ring of neighbours, in proportion to their stored amounts (the row sums
// of the mass matrix as weights): the stored amount of the component is kept
// to round-off and no negative total reaches the node or the results.  A
// deficit with no positive total within kRings rings is taken from all
// positive totals of the component alike.  Dirichlet nodes neither give nor
// take (their values are held, so an amount taken from one would be made
// anew at the next step).  Where the fill cannot keep the amount, the node
// still takes a negative total as none of the component: a deficit larger
// than all positive totals, a negative total at a Dirichlet node, and any
// total of the Lagrangian-Eulerian form, whose steps are not filled.  Every filled value goes to the
// iterate TW too: the step's last node solves and the next step's first take
// their totals from it (else they took the unfilled negative totals, and a
// restart, which starts TW from the stored filled totals, went on from
// other totals than the uninterrupted run).
void fill_negative_totals(Model& m) {
  constexpr int kRings = 16;
  auto& c = m.state.chem;
  const auto& mesh = m.state.mesh;
  const auto& M = m.state.mat.MMTRX;
  const int NNP = m.gen.NNP, NJBD = m.geometry.NJBD;
  auto weight = [&](int I) {
    double w = 0.0;
    for (int k = 1; k <= NJBD; ++k)
      if (mesh.LRN(k, I) >= 1) w += M(k, I);
    return w;
  };
  std::vector<int> mark, ring, next;  // formed at the first negative total
  int search = 0;
  for (int K = 1; K <= m.chem_counts.NOCM; ++K) {
    const int sp = c.ISCMI(K);
    if (c.INDTC(K) < 1 || c.INDTC(K) > 3 || c.INDCOECM(K) != 0 || sp == m.chem_counts.LNH ||
        sp == m.chem_counts.LNE)
      continue;
    for (int I = 1; I <= NNP; ++I) {
      if (!(c.T(I, K) < 0.0) || mesh.IB(I) == 1) continue;
      const double wI = weight(I);
      if (!(wI > 0.0)) continue;
      if (mark.empty()) {
        mark.assign(static_cast<std::size_t>(NNP) + 1, 0);
        ring.reserve(static_cast<std::size_t>(NNP));
        next.reserve(static_cast<std::size_t>(NNP));
      }
      ++search;
      mark[static_cast<std::size_t>(I)] = search;
      ring.assign(1, I);
      double deficit = -wI * c.T(I, K);
      for (int r = 1; r <= kRings && deficit > 0.0 && !ring.empty(); ++r) {
        next.clear();
        double held = 0.0;  // the ring's positive stored amount
        for (int J : ring)
          for (int k = 1; k <= NJBD; ++k) {
            const int L = mesh.LRN(k, J);
            if (L < 1 || mark[static_cast<std::size_t>(L)] == search) continue;
            mark[static_cast<std::size_t>(L)] = search;
            next.push_back(L);
            if (c.T(L, K) > 0.0 && mesh.IB(L) != 1) held += weight(L) * c.T(L, K);
          }
        if (held > 0.0) {
          const double taken = std::min(deficit, held);
          const double keep = taken == held ? 0.0 : 1.0 - taken / held;
          for (int L : next)
            if (c.T(L, K) > 0.0 && mesh.IB(L) != 1) c.TW(L, K) = c.T(L, K) *= keep;
          deficit -= taken;
        }
        ring.swap(next);
      }
      c.TW(I, K) = c.T(I, K) = deficit > 0.0 ? -deficit / wI : 0.0;
    }
    // What the rings left (the element scheme's round-off far ahead of a
    // front, 1e-17 in the exchange column) comes from all positive totals.
    double left = 0.0, held = 0.0;
    for (int I = 1; I <= NNP; ++I) {
      if (mesh.IB(I) == 1) continue;
      const double v = c.T(I, K);
      if (v < 0.0)
        left -= weight(I) * v;
      else if (v > 0.0)
        held += weight(I) * v;
    }
    if (!(left > 0.0) || !(held > left)) continue;
    const double keep = 1.0 - left / held;
    for (int I = 1; I <= NNP; ++I) {
      if (mesh.IB(I) == 1 || !(weight(I) > 0.0)) continue;
      double& v = c.T(I, K);
      v = v < 0.0 ? 0.0 : v * keep;
      c.TW(I, K) = v;
    }
  }
}

// -- Lagrangian-Eulerian stage, first half: pore velocities over the current
// moisture content, boundary values, backward tracking of COLD into CSTAR,
// boundary values again, and the reciprocal tracked time in the DTI columns.
void lagrangian_first_half(Model& m, const RArr1& THN) {
  auto& c = m.state.chem;
  auto& fl = m.state.flow;
  const int NNP = m.gen.NNP, NOCM = m.chem_counts.NOCM, NOKIV = m.chem_counts.NOKIV,
            NV = NOCM + NOKIV;
  reset_dti_column(m, 1);
  for (int NP = 1; NP <= NNP; ++NP) {
    const double th = THN(NP);
    if (!(th > 0.0))
      throw Stop("CHEMIT: MOISTURE CONTENT THN(" + std::to_string(NP) +
                 ") =" + fortran_format("(1PE13.5)", {th}) +
                 " NOT POSITIVE; NO PORE VELOCITY FOR THE TRACKING");
    for (int I = 1; I <= 2; ++I) {
      c.VTRK(NP, I) = fl.VXZ(NP, I) / th;
      c.VTRKP(NP, I) = fl.VXZP(NP, I) / th;
      fl.VAVG(NP, I) = 0.5 * (c.VTRK(NP, I) + c.VTRKP(NP, I));
    }
    for (int K = 1; K <= NV; ++K)
      if (c.INDTC(K) == 0 || c.INDTC(K) == 3) c.CSTAR(NP, K) = 0.0;
  }
  m.chemistry_services.ADVBC(m);
  GNTRAK(m, NOCM, NOKIV, 1, m.opt.DELT, view(std::as_const(m.state.mesh.IB)),
         table(std::as_const(c.COLD)), table(std::as_const(fl.VAVG)), view(std::as_const(c.INDTC)),
         table(c.CSTAR), column(c.DTI, 1));
  m.chemistry_services.ADVBC(m);
  // With ILEBF 1 too: the Lagrangian assembly weights its terms by the
  // tracked time at the points, so a kept 1.0E30 would leave the inflow
  // node's own point out of its neighbours' rows (the strip at Courant 2
  // with IDTI 1 then held 1 % less than came in); now that the exits' nodes
  // measure their step over the whole step the released step is stable (at
  // most 0.977 per step on the stability table; while they kept their
  // tracked times it grew by 1.10 / 1.20 / 1.43 at Courant 2 / 4 / 8, W 0.5,
  // nodal rule).
  release_variable_inflow(m);
  for (int K = 1; K <= NV; ++K) {
    if (c.INDTC(K) == 1 || c.INDTC(K) == 2)
      find_inflow_exits(m, K, column(std::as_const(c.COLD), K), column(std::as_const(c.CSTAR), K));
    else
      inflow_exits(m, K).clear();
  }
  // Column 1 is the source of the copies: it is set last.
  const double r = 1.0 / m.opt.DELT;
  for (int K = 2; K <= NV; ++K)
    for (int NP = 1; NP <= NNP; ++NP) c.DTI(NP, K) = c.INDTC(K) != 0 ? c.DTI(NP, 1) : r;
  if (NV >= 1 && c.INDTC(1) == 0) reset_dti_column(m, 1);
}

// A node whose path left the mesh through the inflow nodes of a variable
// side (code 2) keeps its own old-time operator term: the inflow enters
// through the side term alone, and the inlet node's term there, a boundary
// flux rather than a rate of the node's own, makes the step grow.
void own_rate_at_variable_inflow(Model& m, int K) {
  const auto& tr = m.state.track;
  const auto& IB = m.state.mesh.IB;
  const auto& RLGRNP = m.state.chem.RLGRNP;
  auto& RLGRNR = m.state.track.RLGRNR;
  for (int NP = 1; NP <= m.gen.NNP; ++NP) {
    const int code = tr.NODEM(NP);
    if (code != -2 && code != -3) continue;
    if (IB(tr.MTRAK(NP, 1)) == 2 || (code == -3 && IB(tr.MTRAK(NP, 2)) == 2))
      RLGRNR(NP, 2, K) = RLGRNP(NP, 2, K);
  }
}

// The least share of an Eulerian inflow row's own terms at its Lagrangian
// neighbours with which they read its rate for it to carry their missing
// terms (conserve_inflow_rates).
constexpr double kReadShare = 1e-10;

// With an old-time part (W < 1) the rates at the departure points keep the
// total of the nodes' rates at a variable inflow side (InflowExits::
// conserve_rates), the rows applying node j's value with the column sum of
// AMTRX; the paths that left through the side take none of the inflow
// nodes' rates.
void conserve_inflow_rates(Model& m, int K) {
  // Without variable sides or nodes no node is an inflow node.
  const auto& counts = m.chem_condition_counts;
  if (counts.NVESC == 0 && counts.NVNPC == 0) return;
  const auto& c = m.state.chem;
  const auto& LRN = m.state.mesh.LRN;
  const int NNP = m.gen.NNP, NJBD = m.geometry.NJBD;
  InflowExits& x = inflow_exits(m, K);
  std::vector<double>& a = x.rate_weights();
  a.assign(static_cast<std::size_t>(NNP) + 1, 0.0);
  for (int I = 1; I <= NNP; ++I)
    for (int k = 1; k <= NJBD; ++k)
      if (LRN(k, I) > 0) a[static_cast<std::size_t>(LRN(k, I))] += c.AMTRX(k, I);
  const ElementWeights weights = element_weights(m);
  x.conserve_rates(m.state.track, table(m.geometry.XZ), table(m.geometry.IE), NNP,
                   view(m.state.mesh.IB), View1<const double>(a.data() + 1, NNP),
                   column(std::as_const(c.RLGRNP), 2, K), column(m.state.track.RLGRNR, 2, K),
                   kTolTrack, weights, m.opt.ILEBF == 1);
  if (m.opt.ILEBF != 1 || m.opt.KSS != 1) return;
  // An Eulerian inflow row applies none of the old-time rates, but its
  // Lagrangian neighbours' rows read its own through their consistent terms
  // (Gauss points), and its rows' terms at them are missing: its value as
  // they read it is what its row's terms would have applied of theirs (the
  // strip with Gauss points lost 2.5 % at t 12, 5 % after the second step).
  auto& R = m.state.track.RLGRNR;
  const auto& IB = m.state.mesh.IB;
  m.transport_work.allocate(m.maxima.MAXNP);
  IArr1& INFVBC = m.transport_work.INFVBC;
  CHKVBC(m, INFVBC);
  const auto eulerian = [&](int n) { return eulerian_inflow_row(IB, INFVBC, n); };
  // A row that its neighbours hardly read (read small against its own
  // terms at them, the lumped rule: none) keeps the interpolated rate.
  for (int I = 1; I <= NNP; ++I) {
    if (!eulerian(I)) continue;
    double read = 0.0, missing = 0.0, own = 0.0;
    for (int k = 1; k <= NJBD; ++k) {
      const int J = LRN(k, I);
      if (J < 1 || eulerian(J)) continue;
      missing += c.AMTRX(k, I) * R(J, 2, K);
      own += std::abs(c.AMTRX(k, I));
      for (int s = 1; s <= NJBD; ++s)
        if (LRN(s, J) == I) read += c.AMTRX(s, J);
    }
    if (read > kReadShare * own) R(I, 2, K) = missing / read;
  }
}

// Second half: the Lagrangian matrices, the old-time terms of every mobile
// variable on the mesh and at the departure points.
void lagrangian_second_half(Model& m) {
  auto& c = m.state.chem;
  auto& RLGRNR = m.state.track.RLGRNR;
  const int NNP = m.gen.NNP, NV = m.chem_counts.NOCM + m.chem_counts.NOKIV;
  m.chemistry_services.ASEMBL_LGRN(m);
  for (int K = 1; K <= NV; ++K) {
    if (c.INDTC(K) != 1 && c.INDTC(K) != 2) continue;
    if (m.opt.IALT == 1)
      m.chemistry_services.EQNGENL_P(m, transport_columns(m, K), K);
    else if (m.opt.IALT == 0)
      m.chemistry_services.EQNGENL_F(m, transport_columns(m, K), K);
    for (int J = 1; J <= 2; ++J)
      for (int NP = 1; NP <= NNP; ++NP) RLGRNR(NP, J, K) = c.RLGRNP(NP, J, K);
    for (int J = 1; J <= 2; ++J)
      INTPK_H(m, NNP, m.opt.DELT, kTolTrack, column(std::as_const(c.RLGRNP), J, K),
              column(RLGRNR, J, K));
    if (m.opt.W < 1.0)
      conserve_inflow_rates(m, K);
    else
      own_rate_at_variable_inflow(m, K);
  }
}

}  // namespace

void CHEMIS(Model& m, const DriverCall& call, int& ITER) {
  auto& c = m.state.chem;
  const auto& o = m.opt;
  const int NNP = m.gen.NNP, NOCM = m.chem_counts.NOCM, NOKIV = m.chem_counts.NOKIV,
            NV = NOCM + NOKIV;
  const bool reactions = m.chem_counts.NORXN != 0;
  const bool table = call.IITR != 0 && o.KPR0 != 0;

  c.ALHS.fill(0.0);
  c.RHS.fill(0.0);
  m.chemistry_services.ASEMBL(m);
  if (table) driver_print(m, iteration_heading(call.TIME, o.DELT));
  ITER = 0;

  int count = 0;  // iterations of the loop when it ended early
  for (int it = 1; it <= o.NITER && count == 0; ++it) {
    ITER = it;
    for (int K = 1; K <= NV; ++K)
      if (c.INDTC(K) >= 1 && c.INDTC(K) <= 3) relax_column(c.TW, c.T, o.OME, NNP, K);
    if (reactions)
      node_chemistry(m, call, ITER, o.KPR0, call.NQWMI);
    else
      totals_without_reactions(m, c.TW);
    m.chemistry_services.TRANSP(m, call.TOLSOL, call.IITR, call.KPRF, ITER);
    if (!reactions) {
      copy_columns(c.TW, c.T, NNP, NV);
      count = 1;
    } else if (measure_iteration(m, "CHEMIS", call, it, NV, o.TOLA, table)) {
      count = 1;
    } else if (it >= 2 && m.reactive_driver.DIFMAX < o.TOLA) {
      count = it;
    }
  }
  finish_loop(m, count, ITER, 0,
              [&] { return steady_warning(o.NITER, o.NITER, m.reactive_driver.DIFMAX, o.TOLA); });
  if (reactions)
    node_chemistry(m, call, ITER, o.KPR0, o.KPR0 != 0 ? 1 : 1000000);
  else
    totals_without_reactions(m, c.TW);
}

void CHEMIT(Model& m, const DriverCall& call, int& ITER) {
  auto& c = m.state.chem;
  auto& fl = m.state.flow;
  const auto& o = m.opt;
  const int NNP = m.gen.NNP, NOCM = m.chem_counts.NOCM, NOKIV = m.chem_counts.NOKIV,
            NV = NOCM + NOKIV;
  const bool reactions = m.chem_counts.NORXN != 0;
  const bool table = call.IITR != 0 && call.KPRF != 0;
  const RArr1& THN = fl.THNR;
  const auto& CNSLDA = m.state.work.CNSLDA;

  // Old-time data of the step and the immobile components.
  if (o.LGRN == 1) {
    lagrangian_first_half(m, THN);
  } else {
    reset_dti_column(m, 1);
    // The other columns keep their values, but the kinetic rows of the node
    // chemistry divide by them: an entry no stage has set (0) takes 1/DELT,
    // the value the tracking stage gives a node it does not track.
    // (Every entry is written, so that the pass has no branch.)
    const double r = 1.0 / o.DELT;
    for (int K = 2; K <= NV; ++K) {
      double* __restrict d = &c.DTI(1, K);
      for (int i = 0; i < NNP; ++i) d[i] = d[i] == 0.0 ? r : d[i];
    }
    copy_columns(c.CSTAR, c.COLD, NNP, NV);
  }
  TACADZ(c.T, c.TW, c.TP, c.INDTC, THN, fl.DTHN, o.DELT, NNP, NOCM, CNSLDA, fl.AFAN);
  if (o.IDTI == 0) {
    reset_dti_column(m, 1);
  } else if (o.LGRN == 1) {
    for (int K = 1; K <= NV; ++K)
      if (c.INDTC(K) == 1 || c.INDTC(K) == 2)
        inflow_exits(m, K).whole_step(column(c.DTI, 1), o.DELT);
  }
  if (o.LGRN == 1) lagrangian_second_half(m);

  c.RHS.fill(0.0);
  c.ALHS.fill(0.0);
  for (int NP = 1; NP <= NNP; ++NP)
    for (int SP = 1; SP <= m.chem_counts.NOSP; ++SP)
      for (int KV = 1; KV <= NOKIV; ++KV) c.RTE(KV, SP, NP) = 0.0;
  if (table) driver_print(m, iteration_heading(call.TIME, o.DELT));
  ITER = 0;
  begin_acceleration(m);

  // Paths that left through a variable inflow side read the new values of
  // the side's nodes: with reactions those of the iterate (its mobile part),
  // without them the step is iterated to a fixed point in those values.
  // With Eulerian inflow rows (ILEBF 1) the exits read what those rows pass
  // on, from this step's matrices.
  bool exits = false;
  bool assembled = false;
  if (o.LGRN == 1)
    for (int K = 1; K <= NV; ++K)
      if (c.INDTC(K) == 1 || c.INDTC(K) == 2) {
        InflowExits& x = inflow_exits(m, K);
        if (x.empty()) continue;
        exits = true;
        if (o.ILEBF == 1 && !assembled) {
          m.chemistry_services.ASEMBL(m);
          assembled = true;
        }
        const bool faces = o.ILEBF == 1 && inflow_row_faces(m, K, column(std::as_const(c.COLD), K));
        x.start(column(std::as_const(c.CSTAR), K), o.WV, column(std::as_const(c.COLD), K));
        if (faces) x.apply(column(c.CSTAR, K));
      }

  // Without reactions the loop is the fixed point in the inflow values
  // alone: NITER bounds the coupling iteration, not it.
  const bool inflow_only = exits && !reactions;
  const int limit = inflow_only ? kInflowPasses : o.NITER;
  int count = 0;  // iterations of the loop when it ended early
  for (int it = 1; it <= limit && count == 0; ++it) {
    ITER = it;
    for (int NP = 1; NP <= NNP; ++NP) c.MOB(NP) = 0;
    if (!reactions)
      totals_without_reactions(m, c.TW);
    else if (o.IALT == 0)
      // (a step gone on linearised: each node from its species of the pass
      // before, which its linearised form moved by a Newton step)
      node_chemistry(m, call, ITER, call.KPRF, call.NQWMI, 0, linearising(m));
    if (o.IALT == 0 && it == 1) {
      for (int KV = 1; KV <= NOKIV; ++KV) {
        const int t = c.INDTC(NOCM + KV);
        if (t < 1 || t > 3) continue;
        for (int NP = 1; NP <= NNP; ++NP) {
          c.RHS(NP, KV) = c.TRKIV(NP, KV);
          c.ALHS(NP, KV) = 0.0;
        }
      }
    } else if (o.IALT == 0) {
      // Node by node, each node's kinetic variables in ascending order: the
      // same calls per node as variable by variable (a call reads and writes
      // its node only), with one pass over the derivative slabs.
      for (int NP = 1; NP <= NNP; ++NP)
        for (int KV = 1; KV <= NOKIV; ++KV) {
          const int t = c.INDTC(NOCM + KV);
          if (t < 1 || t > 3) continue;
          PRTYLR(KV, NP, c.TW, c.TWK, c.RTE, c.TRKIV, c.NKRKV, c.INDTC, NOCM, NOKIV, o.IDRNRL,
                 c.MOB, c.RHS, c.ALHS);
        }
    }
    if (it == 1 || (NOKIV != 0 && o.IALT == 0)) m.chemistry_services.ASEMBL(m);
    if (exits && reactions && it >= 2)
      for (int K = 1; K <= NV; ++K) {
        if (c.INDTC(K) != 1 && c.INDTC(K) != 2) continue;
        inflow_exits(m, K).apply_from([&](int n) { return c.TW(n, K) - (c.S(n, K) + c.P(n, K)); },
                                      column(c.CSTAR, K));
      }
    // Without reactions the passes of the fixed point solve every mobile
    // variable again (those solved once per step too).
    m.chemistry_services.TRANSP(m, call.TOLSOL, call.IITR, call.KPRF,
                                exits && !reactions ? 1 : ITER);
    TACKINIM(c.T, c.TW, c.TP, c.INDTC, THN, fl.DTHN, o.DELT, NNP, NOCM, NOKIV, CNSLDA, fl.AFAN,
             c.RHS, c.ALHS);
    if (!reactions) {
      // The change of the inflow values (exits only): the iterate becomes
      // the accelerated one while it exceeds TOLB.
      bool more = false;
      if (exits) {
        double change = 0.0;
        for (int K = 1; K <= NV; ++K) {
          if (c.INDTC(K) != 1 && c.INDTC(K) != 2) continue;
          InflowExits& x = inflow_exits(m, K);
          if (x.empty()) continue;
          const double d = x.pass(column(c.T, K), it < limit, o.TOLB);
          change = std::max(change, d);
          if (d > o.TOLB) {
            more = true;
            x.apply(column(c.CSTAR, K));
          }
        }
        m.reactive_driver.DIFMAX = change;
        m.executive_services.ITER_COUNTER_GEN(m, kIterChem, it, change, 0.0);
        if (table) driver_print(m, transport_iteration_line(it, change, o.TOLB, 1, 1));
      }
      copy_columns(c.TW, c.T, NNP, NV);
      if (more && it < limit) continue;
      if (more) {
        driver_print(m, inflow_warning(call.ITIME, it, m.reactive_driver.DIFMAX, o.TOLB));
        m.nonconv.report("TRANSPORT", "INFLOW ITERATION", call.ITIME);
      }
      m.con().line(fortran_format("(6X,A)", {"NORXN=0, No Chemical convergence check"}));
      totals_without_reactions(m, c.T);
      count = it;
      break;
    }
    // The split scheme measures the components only; the components are
    // relaxed from iteration 1, the kinetic variables of the iterative
    // scheme from iteration 2, in the measure's pass.
    // A step whose plain iteration cannot converge goes on with linearised
    // passes (acceleration.hpp): its measure takes the component floors, and
    // each pass but the one that ends it is followed by its linearised form;
    // once it drops them for a failed or no faster one (and in the split
    // scheme, whose passes solve no node chemistry and so have none) its
    // plain passes take the Anderson step instead.
    const int relaxed = o.IALT == 0 && it >= 2 ? NV : NOCM;
    if (o.NITER != 1 && records_pass(m, it)) record_pass(m);
    if (measure_iteration(m, "CHEMIT", call, it, o.IALT == 1 ? NOCM : NV, o.TOLB, table, relaxed,
                          m.reactive_driver.acc.on ? &m.reactive_driver.acc.floor : nullptr)) {
      count = 1;
      break;
    }
    const bool tested = o.IALT != 0 || it >= 2;
    const bool ends = tested && ((NOCM == 0 && o.IALT == 1) || m.reactive_driver.DIFMAX < o.TOLB);
    if (!ends && it < o.NITER) {
      const bool linear =
          switch_to_acceleration(m, it, m.reactive_driver.DIFMAX, o.TOLB, o.NITER, o.IALT == 0);
      Stages stages(m, call, ITER);
      if (!(linear && linearised_pass(m, stages)) && plain_accelerating(m))
        accelerate_components(m, o.OME);
    }
    if (ends) count = it;
  }
  finish_loop(m, count, ITER, call.ITIME, [&] {
    return transient_warning(call.ITIME, o.NITER, o.NITER, m.reactive_driver.DIFMAX, o.TOLB);
  });
  if (!reactions) return;
  if (o.LGRN != 1) fill_negative_totals(m);
  if (o.IALT == 1)
    for (int K = 1; K <= NV; ++K) {
      if (c.INDTC(K) != 0)
        ACRD_DT(m, m.state.work.WWRK, m.state.mesh.AUNIT, column(c.DTI, K));
      else
        reset_dti_column(m, K);
    }
  node_chemistry(m, call, ITER, call.KPRF, call.KPRF != 0 ? 1 : 1000000);
}

}  // namespace qwm
