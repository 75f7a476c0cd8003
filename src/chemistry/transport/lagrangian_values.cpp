// Boundary values of the Lagrangian-Eulerian transport step: CSTAR at the
// nodes of inflowing variable sides, of Cauchy sides and of Dirichlet nodes.
//
// An inflow node of a variable side keeps its own old level (COLD, TP on
// the non-reactive path): the side's inflow enters through its side term
// alone, as in the Eulerian forms.  A Cauchy side weighs by the time-centred
// Darcy normal flux q = 0.5 (VXZ + VXZP) . n: its given outward flux over
// the outward water flux, sum L CCBD / sum L q.  So neither THN nor the
// retardation enters.
#include <utility>

#include "chemistry/transport/transport.hpp"
#include "quadrature/side_integrals.hpp"
#include "setup/condition_counts.hpp"
#include "setup/model.hpp"
#include "setup/state/work.hpp"

namespace qwm {

namespace {

// The three blocks for variable K with transport type `type`; CSTAR and
// COLD are the variable's columns.
void boundary_values(Model& m, int K, int type, View1<double> CSTAR, Column COLD) {
  auto& c = m.state.chem;
  auto& w = m.state.work;
  const auto& VXZ = m.state.flow.VXZ;
  const auto& VXZP = m.state.flow.VXZP;
  const auto flux = [&](int n, double nx, double nz) {
    const double vx = 0.5 * (VXZ(n, 1) + VXZP(n, 1));
    const double vz = 0.5 * (VXZ(n, 2) + VXZP(n, 2));
    return vx * nx + vz * nz;
  };
  const auto set = [&](int n, double value) { CSTAR(n) = value; };
  // A variable side is a flux condition here too: its inflow enters through
  // the side term alone, so an inflow node starts from its own old level.
  const auto own = [&](int n, double) { CSTAR(n) = COLD(n); };
  const auto& bc_counts = m.chem_condition_counts;
  if (type != 0 && type != 3) {
    struct Sides {
      int kind, count, nodes;
      const IArr2& table;
      const RArr2& dcos;
      const IArr1& list;
      const RArr2& value;
    };
    const Sides kinds[2] = {
        {kSideVariable, bc_counts.NVESC, bc_counts.NVNPC, c.ISV, c.DCOSLV, c.NPVB, c.CVBV},
        {kSideCauchy, bc_counts.NCESC, bc_counts.NCNPC, c.ISC, c.DCOSLC, c.NPCB, c.CCBD},
    };
    for (const Sides& s : kinds) {
      const auto value = [&](int j, double& v) {
        v = s.value(j, K);
        return true;
      };
      if (s.kind == kSideVariable)
        side_boundary_values(s.count, s.nodes, s.kind, s.table, s.dcos, s.list, m.geometry.XZ,
                             m.tilt.CYLIND, w.RI, w.RL, flux, value, own);
      else
        side_boundary_values(s.count, s.nodes, s.kind, s.table, s.dcos, s.list, m.geometry.XZ,
                             m.tilt.CYLIND, w.RI, w.RL, flux, value, set);
    }
  }
  if (type == 1 || type == 2)
    for (int j = 1; j <= bc_counts.NDNPC; ++j) CSTAR(c.NPDB(j)) = COLD(c.NPDB(j));
}

}  // namespace

void ADVBC(Model& m) {
  auto& c = m.state.chem;
  const int count = m.chem_counts.NOCM + m.chem_counts.NOKIV;
  // A variable writes only its own column, so its three blocks may run
  // before the next variable's.
  for (int K = 1; K <= count; ++K)
    boundary_values(m, K, c.INDTC(K), column(c.CSTAR, K), column(c.COLD, K));
}

void ADVBC_S(Model& m, int K, const RArr2& R) {
  (void)R;  // the values do not depend on the retardation (see above)
  auto& c = m.state.chem;
  // The non-reactive driver keeps the component's previous level in TP.
  boundary_values(m, K, c.INDTC(K), column(c.CSTAR, K), column(std::as_const(c.TP), K));
}

}  // namespace qwm
