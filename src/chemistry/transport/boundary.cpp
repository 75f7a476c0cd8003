// Transport boundary conditions (BC), the boundary terms of the
// equilibrium-rate residual (BC_R) and the inflow marks of the
// Lagrangian-Eulerian form (CHKVBC).  BC and BC_R share one side loop: a side
// of any kind gives its 2 x 2 matrix and 2-vector (Q2VB) to a sink, which
// either loads the system through the storage view of the flow boundary
// conditions or applies the side to known totals.
#include "chemistry/transport/transport.hpp"
#include "flow/boundary/flow_system.hpp"
#include "flow/boundary/side_terms.hpp"
#include "quadrature/side_integrals.hpp"
#include "setup/condition_counts.hpp"
#include "setup/model.hpp"
#include "setup/state/mesh.hpp"
#include "tracking/inflow_exits.hpp"

namespace qwm {

namespace {

// The tables of one side kind of the chemistry boundary conditions.
struct SideKind {
  int kind;  // Q2VB side kind: 1 variable, 2 Cauchy, 3 Neumann
  int count;
  Column value;  // given value per side
  const IArr1& elements;
  const IArr2& table;  // rows 1, 2: node-list positions; 3, 4: positions in IE
  const RArr2& dcos;   // outward normal, length
  const IArr1& nodes;
};

// Calls sink(NI, NJ, BQ, RQ) for every side: variable sides, then Cauchy,
// then Neumann, each in order.  The normal Darcy velocities come from the
// element's nodes of the side.  In an axisymmetric run the length passed on
// carries the side's mean radius, as the element integrals carry the radius
// of their points.
template <class Sink>
void side_loop(const Model& m, Column CVBV, Column CCBD, Column CNBN, Sink&& sink) {
  const auto& c = m.state.chem;
  const auto& VXZ = m.state.flow.VXZ;
  const auto& IE = m.geometry.IE;
  const double CYLIND = m.tilt.CYLIND;
  QuadOptions opt;
  opt.IQUAD = m.opt.IQUAD;
  opt.LGRN = m.opt.LGRN;
  const SideKind kinds[3] = {
      {kSideVariable, m.chem_condition_counts.NVESC, CVBV, c.MVES, c.ISV, c.DCOSLV, c.NPVB},
      {kSideCauchy, m.chem_condition_counts.NCESC, CCBD, c.MCES, c.ISC, c.DCOSLC, c.NPCB},
      {kSideNeumann, m.chem_condition_counts.NNESC, CNBN, c.MNES, c.ISN, c.DCOSLN, c.NPNB},
  };
  Mat2 BQ;
  Vec2 RQ;
  for (const SideKind& s : kinds) {
    for (int k = 1; k <= s.count; ++k) {
      const int M = s.elements(k);
      const int A = IE(M, s.table(3, k)), B = IE(M, s.table(4, k));
      const double nx = s.dcos(1, k), nz = s.dcos(2, k);
      const double F1N = VXZ(A, 1) * nx + VXZ(A, 2) * nz;
      const double F2N = VXZ(B, 1) * nx + VXZ(B, 2) * nz;
      const double L = flow_boundary::mean_radius(m.geometry.XZ, CYLIND, A, B) * s.dcos(3, k);
      Q2VB(opt, BQ, RQ, L, F1N, F2N, s.kind, s.value(k));
      sink(s.nodes(s.table(1, k)), s.nodes(s.table(2, k)), BQ, RQ);
    }
  }
}

Column column_or_empty(const RArr2& a, int K) {
  return a.extent(2) >= K && K >= 1 ? column(a, K) : Column();
}

}  // namespace

BoundaryColumns boundary_columns(const Model& m, int K) {
  const auto& c = m.state.chem;
  const auto& p = m.reactive_driver.inflow_exits;
  const InflowExits* exits = p && K >= 1 && static_cast<int>(p->size()) >= K
                                 ? &(*p)[static_cast<std::size_t>(K - 1)]
                                 : nullptr;
  return {column_or_empty(c.COLD, K), column_or_empty(c.CSTAR, K),
          column_or_empty(c.S, K),    column_or_empty(c.P, K),
          column_or_empty(c.TD, K),   column_or_empty(c.CDBD, K),
          column_or_empty(c.CCBD, K), column_or_empty(c.CNBN, K),
          column_or_empty(c.CVBV, K), exits};
}

void BC(Model& m, const BoundaryColumns& v, RArr2& CMATRX, RArr1& RVCTR) {
  const auto& o = m.opt;
  const bool steady = o.KSS == 0;
  const double W1 = steady ? 1.0 : o.WV, W2 = steady ? 0.0 : 1.0 - o.WV;
  const double F = o.IALT == 0 ? 1.0 : 0.0;
  const bool lagrangian = o.ILEBF == 1 && o.LGRN == 1 && o.KSS == 1;
  const Column old = lagrangian ? v.COLD : v.CP;
  // An inflow node's CP holds its old level plus the water moved along the
  // sides in the step; its side term's old level is the old level itself.
  const InflowExits* routes = !lagrangian && o.LGRN == 1 && !steady ? v.exits : nullptr;
  const auto old_level = [&](int n) {
    return routes != nullptr && routes->routed(n) ? v.COLD(n) : old(n);
  };
  FlowSystem sys(storage_for(Process::transport, o.IPNTS, o.LGRN), CMATRX, RVCTR, m.state.mesh.LRN,
                 m.gen.NNP, m.geometry.NJBD, m.setup_values.IHALFB);
  side_loop(m, v.CVBV, v.CCBD, v.CNBN, [&](int NI, int NJ, const Mat2& BQ, const Vec2& RQ) {
    const double CI = old_level(NI), CJ = old_level(NJ);
    RVCTR(NI) += RQ(1) - W2 * (BQ(1, 1) * CI + BQ(1, 2) * CJ);
    RVCTR(NJ) += RQ(2) - W2 * (BQ(2, 1) * CI + BQ(2, 2) * CJ);
    const double SPI = v.S(NI) + v.P(NI), SPJ = v.S(NJ) + v.P(NJ);
    RVCTR(NI) += W1 * F * (BQ(1, 1) * SPI + BQ(1, 2) * SPJ);
    RVCTR(NJ) += W1 * F * (BQ(2, 1) * SPI + BQ(2, 2) * SPJ);
    sys.add(NJ, NJ, W1 * BQ(2, 2));
    sys.add(NJ, NI, W1 * BQ(2, 1));
    sys.add(NI, NI, W1 * BQ(1, 1));
    sys.add(NI, NJ, W1 * BQ(1, 2));
  });
  // Eulerian inflow rows take what an upstream inflow node's exits do not
  // carry of its inflow (part of it at the rows' new values: feed_rows).
  if (lagrangian && v.exits != nullptr) {
    v.exits->each_feed([&](int n, double a) { RVCTR(n) += a / o.DELT; });
    v.exits->each_feed_link([&](int i, int j, double a) { sys.add(i, j, -a / o.DELT); });
  }
  const int NDNPC = m.chem_condition_counts.NDNPC;
  if (NDNPC == 0) return;
  // A node listed twice is fixed once, at the value of its last entry: the
  // last entry of every node is marked first.
  const auto& NPDB = m.state.chem.NPDB;
  m.transport_work.allocate(m.maxima.MAXNP);
  IArr1& last = m.transport_work.last_dirichlet_entry;
  for (int i = 1; i <= NDNPC; ++i) last(NPDB(i)) = i;
  const Column value = o.IALT != 0 ? v.CDBD : v.TD;
  for (int i = 1; i <= NDNPC; ++i) {
    const int N = NPDB(i);
    if (last(N) != i) continue;
    sys.fix_head(N, value(i));
  }
}

void BC_R(Model& m, Column CVBV, Column CCBD, Column CNBN, RArr1& RVCTR) {
  const auto& e = m.addon.eqx;
  side_loop(m, CVBV, CCBD, CNBN, [&](int N1, int N2, const Mat2& BQ, const Vec2& RQ) {
    const double Cm1 = 0.5 * (e.CEQAP(N1) + e.CEQA(N1));
    const double Cm2 = 0.5 * (e.CEQAP(N2) + e.CEQA(N2));
    RVCTR(N1) = RVCTR(N1) - RQ(1) + (BQ(1, 1) * Cm1 + BQ(1, 2) * Cm2);
    RVCTR(N2) = RVCTR(N2) - RQ(2) + (BQ(2, 1) * Cm1 + BQ(2, 2) * Cm2);
  });
}

void CHKVBC(const Model& m, IArr1& INFVBC) {
  const auto& c = m.state.chem;
  const auto& VXZ = m.state.flow.VXZ;
  const auto& IE = m.geometry.IE;
  for (std::int64_t i = 1; i <= INFVBC.extent(1); ++i) INFVBC(i) = 0;
  for (int k = 1; k <= m.chem_condition_counts.NVESC; ++k) {
    const int M = c.MVES(k);
    const double nx = c.DCOSLV(1, k), nz = c.DCOSLV(2, k);
    for (int r : {3, 4}) {
      const int n = IE(M, c.ISV(r, k));
      const double q = VXZ(n, 1) * nx + VXZ(n, 2) * nz;
      if (q < 0.0) INFVBC(n) = 1;
    }
  }
}

}  // namespace qwm
