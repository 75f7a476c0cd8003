// Residual fluxes of the boundary nodes and the water budget of flow.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/format.hpp"
#include "core/stop.hpp"

#include "flow/drivers/budget.hpp"
#include "flow/drivers/flow_drivers.hpp"
#include "flow/assembly/flow_integrals.hpp"
#include "flow/boundary/flow_boundary.hpp"
#include "flow/boundary/kinds.hpp"
#include "setup/condition_counts.hpp"
#include "setup/flow_codes.hpp"
#include "setup/material_rows.hpp"
#include "setup/model.hpp"
#include "setup/state/flow_boundary.hpp"
#include "setup/state/matrix.hpp"
#include "setup/state/mesh.hpp"
#include "setup/utilities.hpp"

namespace qwm {

void FSFLOWPRE(Model& m) {
  auto& f = m.state.flow;
  const auto& a = m.state.mat;
  const auto& LRN = m.state.mesh.LRN;
  const auto& NPBB = m.state.mesh.NPBB;
  for (int i = 1; i <= m.gen.NBNP; ++i) {
    f.BFLXWF(i) = 0.0;
    const int n = NPBB(i);
    if (flow_code(m.state.mesh.IBF(n)) == FlowBoundaryCode::none) continue;
    double sum = 0.0;
    for (int j = 1; j <= m.geometry.NJBD; ++j) {
      const int k = LRN(j, n);
      if (k == 0) break;
      sum += a.BCMTRX(i, j) * f.H(k);
    }
    f.BFLXWF(i) = a.BCRLD(i) - sum;
  }
  // Where the boundary routine is FBC_1 the element rows leave the gravity
  // flux through the boundary to its side terms, so the saved rows lack it
  // at every side; without it a hydrostatic column reports K through a
  // held side as a flow.  Taken off here as FBC_1 takes it off a side
  // without a condition, the residual is the whole outward flux again.
  const FlowDriver driver = m.opt.KSSF == 0 ? FlowDriver::steady : FlowDriver::transient;
  if (boundary_routine_for(driver, m.opt.LGRNF, m.opt.LGRNF2).routine != BoundaryRoutine::FBC_1)
    return;
  std::vector<int> entry(static_cast<std::size_t>(m.gen.NNP) + 1, 0);
  for (int i = m.gen.NBNP; i >= 1; --i)
    if (NPBB(i) >= 1 && NPBB(i) <= m.gen.NNP) entry[static_cast<std::size_t>(NPBB(i))] = i;
  for (int s = 1; s <= m.gen.NBES; ++s) {
    const Vec2 RQ = side_gravity_load(m, s);
    const int ends[2] = {m.state.mesh.ISB(1, s), m.state.mesh.ISB(2, s)};
    for (int l = 1; l <= 2; ++l) {
      const int n = ends[l - 1];
      if (n < 1 || n > m.gen.NNP) continue;
      const int i = entry[static_cast<std::size_t>(n)];
      if (i == 0 || flow_code(m.state.mesh.IBF(n)) == FlowBoundaryCode::none) continue;
      f.BFLXWF(i) -= RQ(l);
    }
  }
}

namespace {

// Entry of a node in the boundary-node list, 0 when it is none.
int boundary_entry(const Model& m, int node) {
  for (int i = 1; i <= m.gen.NBNP; ++i)
    if (m.state.mesh.NPBB(i) == node) return i;
  return 0;
}

// The integral over element e of the nodal values THG times the interpolated
// head change DHQ and the density, in the budget's quadrature.
double element_storage(const Model& m, const FlowElementOptions& opt, int e, int nen,
                       const Vec4& DHQ, const Vec4& THG) {
  const auto& XZ = m.geometry.XZ;
  const auto& IE = m.geometry.IE;
  Vec4 XQ, ZQ, RHOQ;
  for (int a = 1; a <= nen; ++a) {
    const int g = IE(e, a);
    XQ(a) = XZ(g, 1);
    ZQ(a) = XZ(g, 2);
    RHOQ(a) = m.state.flow.RHOM(a, e);
  }
  double QTHE = 0.0, QSSE = 0.0;
  if (nen == 3)
    FQ3TH(opt, QTHE, DHQ, XQ, ZQ, THG, QSSE, 0.0, RHOQ);
  else
    FQ4TH(opt, QTHE, DHQ, XQ, ZQ, THG, QSSE, 0.0, RHOQ);
  return QTHE;
}

// The water that holding the Dirichlet nodes at their boundary values added
// to the deck's initial state.  Its moisture part is W, the water held in
// the pores now, less W0, the water the deck's own heads there would hold
// (the properties are formed again for the deck's heads and then for the
// held ones: they depend on the heads alone, so the state is left as it
// was).  Its compressive part is the integral of the storage the budget's
// row 9 counts beside the moisture capacity, ALP Se + BETA theta, times the
// change of head (held less deck head at the held nodes, 0 elsewhere); in a
// saturated zone it is the whole change.  No line when it is 0.
void held_storage_change(Model& m, double W) {
  auto& f = m.state.flow;
  auto& b = m.flow_budget;
  b.show_held_change = false;
  b.held_storage_change = 0.0;
  const int n = std::max(m.flow_condition_counts.NDNP, 0);
  auto& deck = b.deck_heads;
  if (m.restart.IRSTRT == 1 || deck.size() != static_cast<std::size_t>(n)) return;
  bool changed = false;
  for (int i = 1; i <= n; ++i) changed = changed || deck[i - 1] != f.H(f.boundary.NPDBF(i));
  if (!changed) return;
  // Swapped in and swapped back in reverse order: a node listed twice ends
  // with its held head again.
  for (int i = 1; i <= n; ++i) std::swap(f.H(f.boundary.NPDBF(i)), deck[i - 1]);
  SPROP(m, f.H);
  const double W0 = stored_water(m);
  for (int i = n; i >= 1; --i) std::swap(f.H(f.boundary.NPDBF(i)), deck[i - 1]);
  SPROP(m, f.H);

  RArr1 dh(m.gen.NNP);
  dh.fill(0.0);
  for (int i = 1; i <= n; ++i) dh(f.boundary.NPDBF(i)) = f.H(f.boundary.NPDBF(i)) - deck[i - 1];
  const auto& IE = m.geometry.IE;
  const FlowElementOptions opt = flow_element_options(m);
  double P = 0.0;
  for (int e = 1; e <= m.gen.NEL; ++e) {
    const int nen = IE(e, 4) == 0 ? 3 : 4;
    const int mat = material(IE, e);
    const double alpha = f.PROPF(propf::kMediumCompressibility, mat),
                 beta = f.PROPF(propf::kWaterCompressibility, mat);
    Vec4 DHQ, THG;
    bool touched = false;
    for (int a = 1; a <= nen; ++a) {
      DHQ(a) = dh(IE(e, a));
      touched = touched || DHQ(a) != 0.0;
      THG(a) = alpha * f.TH(a, e) / f.EFFPOR(a, e) + beta * f.TH(a, e);
    }
    if (touched) P = P + element_storage(m, opt, e, nen, DHQ, THG);
  }
  b.held_storage_change = W - W0 + P;
  b.show_held_change = b.held_storage_change != 0.0;
}

}  // namespace

void FSFLOW(Model& m, int KPHASE) {
  auto& f = m.state.flow;
  auto& b = m.flow_budget;
  const auto& ms = m.state.mesh;
  const auto& XZ = m.geometry.XZ;
  const auto& IE = m.geometry.IE;
  const int NBNP = m.gen.NBNP;
  const double DELT = m.opt.DELT;
  const double CYLIND = m.tilt.CYLIND;
  auto& BFLX = f.BFLXF;

  for (int i = 1; i <= NBNP; ++i) {
    BFLX(i, 1) = BFLX(i, 2);
    BFLX(i, 2) = 0.0;
  }
  if (KPHASE < 0) {
    for (int s = 1; s <= m.gen.NBES; ++s) {
      const int na = ms.ISB(1, s), nb = ms.ISB(2, s), e = ms.MBES(s);
      const int pa = ms.ISB(3, s), pb = ms.ISB(4, s);
      const double nx = ms.DCOSLB(1, s), nz = ms.DCOSLB(2, s), L = ms.DCOSLB(3, s);
      const double R = CYLIND != 0.0 ? (XZ(na, 1) + XZ(nb, 1)) / 2.0 : 1.0;
      const double qa = (f.VXZ(na, 1) * nx + f.VXZ(na, 2) * nz) * L * R * f.RHOM(pa, e);
      const double qb = (f.VXZ(nb, 1) * nx + f.VXZ(nb, 2) * nz) * L * R * f.RHOM(pb, e);
      const int ia = boundary_entry(m, na), ib = boundary_entry(m, nb);
      if (ia != 0) BFLX(ia, 2) += qa / 3.0 + qb / 6.0;
      if (ib != 0) BFLX(ib, 2) += qb / 3.0 + qa / 6.0;
    }
  } else {
    for (int i = 1; i <= NBNP; ++i) BFLX(i, 2) = f.BFLXWF(i);
  }
  if (KPHASE < 1) {
    for (int i = 1; i <= NBNP; ++i) BFLX(i, 1) = BFLX(i, 2);
    for (int k = 1; k <= 10; ++k) b.TFLOW(k) = 0.0;
  }

  // Increments: the rate times DELT.  A boundary rate after a step is the
  // residual of the step's own equation (its time weighting, old-level
  // terms included), so rate x DELT is the water that the step moved
  // through the boundary and the cumulative columns close with the stored
  // water; a trapezoid of the rates at both ends of the step would weight
  // the step twice (and take the initial state's fluxes, which no step
  // solved, into the first one).  In the initial and steady budgets both
  // levels hold the current fluxes, so both rules agree there.
  double sc = 0.0, rin = 0.0, rout = 0.0;
  for (int i = 1; i <= NBNP; ++i) {
    const double q = BFLX(i, 2);
    sc += q;
    if (q > 0.0)
      rout += q;
    else
      rin -= q;
  }
  b.FRATE(7) = sc;
  b.FLOW(7) = sc * DELT;

  // Each kind's nodes into its rows: one row, or (rainfall-seepage) the
  // outward fluxes into one and the inward ones into another.
  for (const flow_boundary::FlowKindRow& k : flow_boundary::kFlowKinds) {
    if (k.nodes == nullptr) continue;
    const int count = k.node_count(m);
    const bool split = k.budget_in != k.budget_out;
    if (!split) {
      b.FRATE(k.budget_out) = 0.0;
      b.FLOW(k.budget_out) = 0.0;
      if (count <= 0) continue;
    }
    const IArr1& list = k.nodes(m);
    double out = 0.0, in = 0.0;
    for (int j = 1; j <= count; ++j) {
      const int i = boundary_entry(m, list(j));
      if (i == 0) continue;
      if (split && BFLX(i, 2) < 0.0)
        in += BFLX(i, 2);
      else
        out += BFLX(i, 2);
    }
    b.FRATE(k.budget_out) = out;
    b.FLOW(k.budget_out) = out * DELT;
    if (split) {
      b.FRATE(k.budget_in) = in;
      b.FLOW(k.budget_in) = in * DELT;
    }
  }
  const auto& flow_counts = m.flow_condition_counts;
  // Row 6, the boundary nodes without a condition: the net flow less the
  // rows of the kinds.
  b.FRATE(6) =
      b.FRATE(7) - (b.FRATE(1) + b.FRATE(2) + b.FRATE(3) + b.FRATE(4) + b.FRATE(5) + b.FRATE(10));
  b.FLOW(6) = b.FLOW(7) - (b.FLOW(1) + b.FLOW(2) + b.FLOW(3) + b.FLOW(4) + b.FLOW(5) + b.FLOW(10));

  const FlowElementOptions opt = flow_element_options(m);
  double S = 0.0, W = 0.0;
  for (int e = 1; e <= m.gen.NEL; ++e) {
    const int nen = IE(e, 4) == 0 ? 3 : 4;
    const int mat = material(IE, e);
    const double alpha = f.PROPF(propf::kMediumCompressibility, mat),
                 beta = f.PROPF(propf::kWaterCompressibility, mat);
    double SOSEL = 0.0;
    for (int k = 1; k <= flow_counts.NSEL; ++k)
      if (f.LES(k) == e) {
        SOSEL = f.SOS(f.ISTYP(k));
        if (SOSEL > 0.0) SOSEL *= f.RHSTRM(k);
        break;
      }
    Vec4 XQ, ZQ, DHQ, RHOQ, THG;
    for (int a = 1; a <= nen; ++a) {
      const int g = IE(e, a);
      XQ(a) = XZ(g, 1);
      ZQ(a) = XZ(g, 2);
      DHQ(a) = KPHASE < 1 ? 1.0 : f.H(g) - f.HP(g);
      RHOQ(a) = f.RHOM(a, e);
      THG(a) = f.TH(a, e);
      if (KPHASE > 0)
        THG(a) = f.DTH(a, e) + alpha * f.TH(a, e) / f.EFFPOR(a, e) + beta * f.TH(a, e);
    }
    double QTHE = 0.0, QSSE = 0.0;
    if (nen == 3)
      FQ3TH(opt, QTHE, DHQ, XQ, ZQ, THG, QSSE, SOSEL, RHOQ);
    else
      FQ4TH(opt, QTHE, DHQ, XQ, ZQ, THG, QSSE, SOSEL, RHOQ);
    S = S - QSSE;
    W = W + QTHE;
    if (QSSE > 0.0)
      rin += QSSE;
    else
      rout -= QSSE;
  }
  for (int k = 1; k <= flow_counts.NWNP; ++k) {
    const double q = f.WSS(f.IWTYP(k)) * f.RHSTRN(k) / std::pow(kTwoPi, CYLIND);
    S = S - q;
    if (q > 0.0)
      rin += q;
    else
      rout -= q;
  }
  b.FRATE(8) = S;
  b.FLOW(8) = S * DELT;
  b.SRATEP = S;
  b.FLOW(9) = W;
  b.FRATE(9) = KPHASE < 1 ? -(b.FRATE(7) + b.FRATE(8)) : W / DELT;
  for (int k = 1; k <= 10; ++k) b.TFLOW(k) = b.TFLOW(k) + b.FLOW(k);
  // A budget that is not finite would be printed as the run's water balance:
  // stop, naming the row, the column and the value.
  for (int k = 1; k <= 10; ++k) {
    const std::pair<const char*, double> cols[] = {{"RATE (FRATE)", b.FRATE(k)},
                                                   {"INC. FLOW (FLOW)", b.FLOW(k)},
                                                   {"TOTAL FLOW (TFLOW)", b.TFLOW(k)}};
    for (const auto& [col, v] : cols)
      if (!std::isfinite(v))
        throw Stop(" ERROR! WATER BUDGET " +
                   (KPHASE < 0    ? std::string("OF THE INITIAL STATE")
                    : KPHASE == 0 ? std::string("OF THE STEADY STATE")
                                  : "OF STEP " + std::to_string(m.gen.ITIMEG) + " (TIME =" +
                                        fortran_format("(1PE13.5)", {m.gen.TIMEG}) + ")") +
                   ", ROW " + std::to_string(k) + ", " + col + ": " +
                   (std::isnan(v) ? "NaN"
                    : v > 0.0     ? "+Infinity"
                                  : "-Infinity"));
  }
  // Entry 11 (never a row): the larger of the rates of entry and exit, and
  // the water that entered and left since the last initial or steady budget.
  b.FRATE(kBudgetScale) = std::max(rin, rout);
  if (KPHASE < 1) {
    b.FLOW(kBudgetScale) = 0.0;
    b.TFLOW(kBudgetScale) = 0.0;
  } else {
    b.FLOW(kBudgetScale) += rin * DELT;
    b.TFLOW(kBudgetScale) += rout * DELT;
  }
  if (KPHASE >= 0) b.largest_rate = std::max(b.largest_rate, b.FRATE(kBudgetScale));
  if (KPHASE < 0) held_storage_change(m, W);
  if (KPHASE == 0) b.show_held_change = false;  // the totals count from here
}

double stored_water(Model& m) {
  const auto& f = m.state.flow;
  const auto& IE = m.geometry.IE;
  const FlowElementOptions opt = flow_element_options(m);
  double W = 0.0;
  for (int e = 1; e <= m.gen.NEL; ++e) {
    const int nen = IE(e, 4) == 0 ? 3 : 4;
    Vec4 DHQ, THG;
    for (int a = 1; a <= nen; ++a) {
      DHQ(a) = 1.0;
      THG(a) = f.TH(a, e);
    }
    W = W + element_storage(m, opt, e, nen, DHQ, THG);
  }
  return W;
}

}  // namespace qwm
