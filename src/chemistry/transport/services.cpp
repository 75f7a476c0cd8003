// The transport and totals routines in the chemistry and executive tables,
// with the arrays they take from the model, and the routines of other
// chemistry stages that they reach through the chemistry table.
#include <memory>

#include "chemistry/assembly/assembly.hpp"
#include "chemistry/batch/batch.hpp"
#include "chemistry/totals/totals.hpp"
#include "chemistry/transport/transport.hpp"
#include "core/stop.hpp"
#include "output/run_records.hpp"
#include "setup/model.hpp"
#include "setup/printout.hpp"
#include "setup/reaction_node.hpp"
#include "setup/state/mesh.hpp"
#include "solvers/sparse_direct_plugin.hpp"

namespace qwm {

namespace {

// What the transport solve keeps for the whole run.
struct Keep {
  SolverWork work;
  std::unique_ptr<Y12MBandFrontEnd> sparse;
  bool ready = false;
};

template <class Body>
void with_solver(Keep& k, Model& m, const std::function<void(Model&, int)>& generate, double TOLMX,
                 int IPRS1, int IPRS2, Body&& body) {
  if (!k.ready) {
    k.work.allocate(m.maxima.MAXNP, m.maxima.MXJBD);
    k.work.ssor.share(m.ssor_schedules);
    k.work.share(m.ppcg_rows);
    k.sparse = std::make_unique<Y12MBandFrontEnd>(m.precision.EPSM);
    k.ready = true;
  }
  Unit* printout = open_printout(m);
  if (printout == nullptr)
    throw Stop(" ERROR! THE MAIN PRINTOUT IS NOT OPEN FOR THE TRANSPORT SOLVE");
  MatrixIterationRecord record(m);
  SolverSinks sinks{m.con(), *printout, record, k.sparse.get()};
  TransportSolve t{generate, k.work, sinks, TOLMX, IPRS1, IPRS2};
  body(t);
}

}  // namespace

void register_solve_services(Model& m, const TransportCallees& f) {
  auto keep = std::make_shared<Keep>();
  // The generator of the coupling form (IALT) on the reactive path.
  auto reactive = [f](Model& mm, int K) {
    if (mm.opt.IALT == 0)
      f.EQNGEN_F(mm, K);
    else
      f.EQNGEN_P(mm, K);
  };
  m.chemistry_services.TRANSP = [keep, reactive](Model& mm, double TOLMX, int IPRS1, int IPRS2,
                                                 int ITERT) {
    with_solver(*keep, mm, reactive, TOLMX, IPRS1, IPRS2,
                [&](TransportSolve& t) { TRANSP(mm, t, ITERT); });
  };
  m.chemistry_services.TRANSP_S = [keep, f](Model& mm, int KVAR, double TOLMX, int IPRS1,
                                            int IPRS2) {
    with_solver(*keep, mm, f.EQNGEN_S, TOLMX, IPRS1, IPRS2,
                [&](TransportSolve& t) { TRANSP_S(mm, t, KVAR); });
  };
  m.executive_services.EQ_RATE_X = [rates = f.rates](Model& mm) {
    auto& fl = mm.state.flow;
    EQ_RATE_X(mm, rates, fl.THNR, fl.DTHN, mm.state.chem.CW, mm.state.chem.CP);
  };
}

void node_rates(Model& m, int node, RArr1& CWX) {
  auto& c = m.state.chem;
  ReactionNode n;
  n.CW = &CWX;
  n.GAMA = &c.GAMA;
  n.ISCN = &c.ISCN;
  // the node's row of the reaction time scales and the stage time of the
  // user laws
  n.DTI = &c.DTI;
  n.node = node;
  n.TIME = m.gen.TIMEG;
  m.chemistry_services.RKRXNS(m, n);
}

namespace {

// The generators and the rate operator of the chemistry table, and the
// kinetic rates of one node's species (reaction residual stage).
TransportCallees table_callees() {
  using Entry = std::function<void(Model&, int)>;
  const auto generator = [](auto pick) -> Entry {
    return [pick](Model& mm, int K) {
      const auto& o = mm.opt;
      const auto columns = transport_columns(mm, K);
      pick(mm.chemistry_services)(mm, {columns, o.KSS, o.W, o.WV, mm.transport_work.INFVBC});
    };
  };
  TransportCallees f;
  f.EQNGEN_F = generator([](ChemistryServices & c) -> auto& { return c.EQNGEN_F; });
  f.EQNGEN_P = generator([](ChemistryServices & c) -> auto& { return c.EQNGEN_P; });
  f.EQNGEN_S = generator([](ChemistryServices & c) -> auto& { return c.EQNGEN_S; });
  f.rates.ASEMBL_EQR = [](Model& mm) { mm.chemistry_services.ASEMBL_EQR(mm); };
  // The residual lands in the system's right side, which is RVCTR here.
  f.rates.EQNGEN_R = [](Model& mm, int l, RArr1&) {
    mm.chemistry_services.EQNGEN_R(mm, l, mm.opt.KSS);
  };
  f.rates.EQNGEN_R_AXIS = [](Model& mm, int l, RArr1& R) -> const std::vector<int>& {
    const AxisRows& a = assembly_work(mm).axis_extent;
    const auto& e = mm.addon.eqx;
    EQNGEN_R_AXIS(row_settings(mm), mm.state.mesh.LRN, a, l, e.CEQ, e.CEQP, e.CEQA, e.CEQAP, R);
    return a.nodes;
  };
  f.rates.TOTAL2RS = [](Model& mm, int IR, const RArr2& CP, const IArr2& IDTYP, int N, RArr1& C) {
    mm.chemistry_services.TOTAL2RS(mm, {IR, mm.state.chem.ISCN, CP, IDTYP, N, C});
  };
  f.rates.RKRXNS = node_rates;
  return f;
}

}  // namespace

void register_transport_services(Model& m) {
  ChemistryServices& services = m.chemistry_services;
  services.ADVBC = [](Model& mm) { ADVBC(mm); };
  services.ADVBC_S = [](Model& mm, int K, const RArr2& R) { ADVBC_S(mm, K, R); };
  services.TOTAL_DB = [](Model& mm, int IENT) {
    auto& ch = mm.state.chem;
    TOTAL_DB(mm, IENT, ch.CDB, ch.IDTYP, mm.state.flow.THNR, mm.state.flow.FI, ch.TD, ch.CDBD);
  };
  services.TOTAL_SS = [](Model& mm, int IENT, const RArr2& CP, const IArr2& IDTYP, RArr2& C) {
    TOTAL_SS(mm, IENT, CP, IDTYP, C);
  };
  services.TOTAL_VB = [](Model& mm, int IENT, const RArr2& CP, const IArr2& IDTYP, RArr2& C) {
    TOTAL_VB(mm, IENT, CP, IDTYP, C);
  };
  services.TOTAL_CNB = [](Model& mm, int IENT, const RArr2& CP, const IArr2& IDTYP, RArr2& C) {
    TOTAL_CNB(mm, IENT, CP, IDTYP, C);
  };
  services.TOTALEV_SS = [](Model& mm, int IENT, const RArr2& CP, const IArr2& IDTYP, RArr2& C) {
    TOTALEV_SS(mm, IENT, CP, IDTYP, C);
  };
  ExecutiveServices& x = m.executive_services;
  x.SFLOW = [](Model& mm, int stage) {
    auto& f = mm.state.flow;
    SFLOW(mm, f.FRATE, f.FLOW, f.TFLOW, mm.state.chem.F, stage);
  };
  // The solve and the rates reach the generators, the rate operator, the
  // boundary totals of the rows and the rate laws through the table.
  register_solve_services(m, table_callees());
}

}  // namespace qwm
