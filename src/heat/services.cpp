// The heat routines in the executive's table, with the settings and arrays
// they take from the model.
#include <memory>
#include <string>

#include "core/format.hpp"
#include "core/stop.hpp"
#include "heat/heat.hpp"
#include "output/run_records.hpp"
#include "setup/condition_counts.hpp"
#include "setup/model.hpp"
#include "setup/printout.hpp"
#include "setup/state/heat.hpp"
#include "setup/state/matrix.hpp"
#include "setup/state/mesh.hpp"
#include "setup/state/track.hpp"
#include "setup/state/work.hpp"
#include "solvers/sparse_direct_plugin.hpp"
#include "tracking/tracking.hpp"

namespace qwm {

namespace {

// Counts of the chemistry element sources, wells and variable-boundary
// nodes, as the chemistry condition input left them.
struct ChemConditionCounts {
  int NSELC = 0, NWNPC = 0, NVNPC = 0;
};
ChemConditionCounts chemistry_condition_counts(const Model& m) {
  return {m.chem_condition_counts.NSELC, m.chem_condition_counts.NWNPC,
          m.chem_condition_counts.NVNPC};
}

// Backward tracking of every node for heat: one mobile variable, the heat
// boundary codes, the tracking velocity VAVG; DTI's first column receives
// the inverse tracked times.
void heat_tracking(Model& m, const RArr1& carried, RArr1& tracked) {
  static constexpr int kMobile[1] = {1};
  GNTRAK(m, 1, 0, 1, m.opt.DELT, view(m.state.mesh.IBT), table(carried), table(m.state.flow.VAVG),
         View1<const int>(kMobile, 1), table(tracked), column(m.state.chem.DTI, 1));
}

// Column c of the Lagrangian values at the arrival points.
void heat_arrival_values(Model& m, int c) {
  INTPK_H(m, m.gen.NNP, m.opt.DELT, kTolTrack, column(m.state.chem.RLGRNP, c, 1),
          column(m.state.track.RLGRNR, c, 1));
}

// Appends a printout's records (each ending in a newline) to the main
// printout.
void append_records(Model& m, std::string& out) {
  if (out.empty()) return;
  out.pop_back();
  write_printout(m, out);
}

}  // namespace

HeatSettings heat_settings(const Model& m) {
  const auto& o = m.opt;
  const auto& heat_counts = m.heat_condition_counts;
  HeatSettings s;
  s.NNP = m.gen.NNP;
  s.NEL = m.gen.NEL;
  s.NJBD = m.geometry.NJBD;
  s.IHALFB = m.setup_values.IHALFB;
  s.IHBP = m.setup_values.IHBP;
  s.IBAND = m.setup_values.IBAND;
  s.IPNTS = o.IPNTS;
  s.KSS = o.KSS;
  s.LGRNT = o.LGRNT;
  s.ILEBF = o.ILEBF;
  s.IDTI = o.IDTI;
  s.NOSP = m.gen.NOSP;
  s.DELT = o.DELT;
  s.W = o.W;
  s.WV = o.WV;
  s.SPHTW = o.SPHTW;
  s.TOLAT = o.TOLAT;
  const ChemConditionCounts c = chemistry_condition_counts(m);
  s.NSELC = c.NSELC;
  s.NWNPC = c.NWNPC;
  s.NSELT = heat_counts.NSELT;
  s.NWNPT = heat_counts.NWNPT;
  s.NVEST = heat_counts.NVEST;
  s.NVNPT = heat_counts.NVNPT;
  s.NCEST = heat_counts.NCEST;
  s.NCNPT = heat_counts.NCNPT;
  s.NNEST = heat_counts.NNEST;
  s.NDNPT = heat_counts.NDNPT;
  s.quad.IQUAD = o.IQUAD;
  s.quad.ILUMP = o.ILUMP;
  s.quad.IWET = o.IWET;
  s.quad.LGRN = o.LGRN;
  s.quad.LGRNT = o.LGRNT;
  s.quad.KSS = o.KSS;
  s.quad.CYLIND = m.tilt.CYLIND;
  return s;
}

SolverDeck heat_solver_deck(const Model& m) {
  const auto& o = m.opt;
  SolverDeck deck;
  deck.IPNTS = o.IPNTS;
  deck.OMI = o.OMI;
  deck.NPITER = o.NPITER;
  deck.TOLAT = o.TOLAT;
  deck.IITR = o.IITR;
  deck.KPR0 = o.KPR0;
  deck.KNORMP = o.KNORMP;
  deck.ENORMP = o.ENORMP;
  deck.OMSSOR = o.OMSSOR;
  deck.EPSG = m.solver_values.EPSG;
  return deck;
}

HeatArrays heat_arrays(Model& m) {
  auto& st = m.state;
  auto& f = st.flow;
  auto& h = st.heat;
  auto& c = st.chem;
  auto& mat = st.mat;
  auto& w = st.work;
  return HeatArrays{m.geometry.XZ,
                    m.geometry.IE,
                    st.mesh.LRN,
                    h.AKTC,
                    c.PROP,
                    h.PROPT,
                    f.RHO,
                    f.TH,
                    f.THP,
                    f.DTH,
                    f.EFFPOR,
                    f.WETAB,
                    f.RHON,
                    f.RHONP,
                    f.THN,
                    f.HW,
                    f.DHDT,
                    w.CNSLDA,
                    m.addon.rtenthp.RTENTHP,
                    f.RHOBN,
                    h.SHTMN,
                    st.mesh.AUNIT,
                    f.VXZ,
                    f.VXZP,
                    c.ISTYP,
                    c.IWTYP,
                    h.ISTYPT,
                    h.IWTYPT,
                    c.LES,
                    h.LEST,
                    c.NPW,
                    h.NPWT,
                    c.SOS,
                    c.WSS,
                    h.SOST,
                    h.WSST,
                    st.mesh.IBT,
                    h.NPVBT,
                    h.NPCBT,
                    h.NPNBT,
                    h.NPDBT,
                    h.IVTYPT,
                    h.ICTYPT,
                    h.INTYPT,
                    h.IDTYPT,
                    h.MVEST,
                    h.MCEST,
                    h.MNEST,
                    h.ISVT,
                    h.ISCT,
                    h.ISNT,
                    h.DCOSLVT,
                    h.DCOSLCT,
                    h.DCOSLNT,
                    h.TVB,
                    h.TCB,
                    h.TNB,
                    h.TDB,
                    h.TR,
                    h.TRP,
                    h.TRS,
                    h.TRW,
                    mat.CMATRX,
                    mat.RVCTR,
                    w.RI,
                    w.RL,
                    mat.MMTRX,
                    mat.SMDVK,
                    mat.SMDVK1,
                    mat.RLD,
                    c.DTI,
                    c.RLGRNP,
                    st.track.RLGRNR,
                    h.VTRKT,
                    h.VTRKTP,
                    f.VAVG,
                    m.heat_work};
}

namespace {

// What the drivers keep for the whole run: the solver work storage, the
// sparse front end, the work vectors of the Lagrangian step and the first
// step this run executes.
struct HeatKeep {
  SolverWork work;
  std::unique_ptr<Y12MBandFrontEnd> sparse;
  HeatTracking tracking;
  int first_step = -1;
  bool ready = false;
};

// The kept storage, allocated at the first call of the run.
HeatKeep& prepared(HeatKeep& k, Model& m) {
  if (!k.ready) {
    k.work.allocate(m.maxima.MAXNP, m.maxima.MXJBD);
    k.work.ssor.share(m.ssor_schedules);
    k.work.share(m.ppcg_rows);
    k.sparse = std::make_unique<Y12MBandFrontEnd>(m.precision.EPSM);
    k.tracking.carried.allocate(m.maxima.MAXNP);
    k.tracking.tracked.allocate(m.maxima.MAXNP);
    k.ready = true;
  }
  return k;
}

// Runs body(keep, settings, arrays, solver) with the model's heat settings,
// arrays and a solver writing to the main printout; the solver's last
// residual norm goes back to the deck's ENORMP.
template <class Body>
void with_heat_solver(HeatKeep& keep, Model& m, Body&& body) {
  HeatKeep& k = prepared(keep, m);
  HeatSettings s = heat_settings(m);
  Unit* printout = open_printout(m);
  s.printout = printout;
  s.console = &m.con();
  HeatArrays a = heat_arrays(m);
  MatrixIterationRecord record(m);
  if (printout == nullptr) throw Stop(" ERROR! THE MAIN PRINTOUT IS NOT OPEN FOR THE HEAT SOLVE");
  SolverSinks sinks{m.con(), *printout, record, k.sparse.get()};
  HeatSolver solver{heat_solver_deck(m), k.work, sinks, m.state.mesh.NT, m.state.mesh.ND};
  body(k, s, a, solver);
  m.opt.ENORMP = solver.deck.ENORMP;
}

// One transient heat step; step 1 and the first step this run executes (a
// restart's) count as its first step.
void heat_step(HeatKeep& keep, Model& m, double TOLSOL, int ITIME, int KPRNT) {
  with_heat_solver(keep, m, [&](HeatKeep& k, HeatSettings& s, HeatArrays& a, HeatSolver& solver) {
    if (k.first_step < 0) k.first_step = ITIME;
    HeatTracking& t = k.tracking;
    t.track = [&m](const RArr1& carried, RArr1& tracked) { heat_tracking(m, carried, tracked); };
    t.interpolate = [&m](int column) { heat_arrival_values(m, column); };
    t.records = &m.state.track;
    t.weights = element_weights(m);
    t.unconverged = [&m, ITIME, TOLSOL](double change, int passes) {
      write_printout(m, " \n" +
                            fortran_format("(5X,A,I4,A,A,I4,A)",
                                           {"** WARNING: HEAT INFLOW TEMPERATURES ARE NG AT", ITIME,
                                            "-TH", " TIME STEP AFTER", passes, " PASSES"}) +
                            "\n" +
                            fortran_format("(8X,'CHANGE =',D12.4,A,D12.4)",
                                           {change, " TOLSOL =", TOLSOL}));
      m.nonconv.report("HEAT", "INFLOW ITERATION", ITIME);
    };
    m.heat_step_solves = HEATT(s, a, solver, t, TOLSOL, ITIME <= 1 || ITIME == k.first_step, KPRNT);
  });
}

// The chemistry printout of the run's arrays, added to the main printout.
void print_chemistry_tables(Model& m, const PrintoutCall& call) {
  auto& c = m.state.chem;
  auto& f = m.state.flow;
  // The initial printout (step -1) shows the previous-level totals.
  const RArr2& T = call.ITIME == -1 ? c.TP : c.T;
  ChemPrintData d{
      T,         c.C,       c.S,        c.P,         c.RKD,
      f.VXZ,     f.FRATE,   f.FLOW,     f.TFLOW,     c.ISCMI,
      c.SPECN,   m.gen.NNP, m.gen.NOCM, m.gen.NOKIV, chemistry_condition_counts(m).NVNPC,
      m.opt.DELT};
  std::string out;
  PRINTT(out, d, call);
  append_records(m, out);
}

}  // namespace

void register_heat_services(SetupServices&, ExecutiveServices& x) {
  auto keep = std::make_shared<HeatKeep>();
  x.HEATS = [keep](Model& m) {
    with_heat_solver(*keep, m, [](HeatKeep&, HeatSettings& s, HeatArrays& a, HeatSolver& solver) {
      HEATS(s, a, solver);
    });
  };
  x.HEATT = [keep](Model& m, double TOLSOL, int ITIME, int KPRNT) {
    heat_step(*keep, m, TOLSOL, ITIME, KPRNT);
  };
  x.DISPT = [](Model& m) {
    auto& f = m.state.flow;
    DISPT(f.VXZ, f.VXZP, f.TH, f.THP, m.state.chem.PROP, m.state.heat.PROPT, m.opt.W, m.opt.KSS,
          f.RHON, m.state.heat.AKTC, m.geometry.IE, m.gen.NEL, m.opt.IQUAD, m.opt.SPHTW);
  };
  x.TPRINT = [](Model& m, const PrintoutCall& call) {
    std::string out;
    TPRINT(out, m.state.heat.TR, m.gen.NNP, m.opt.DELT, call);
    append_records(m, out);
  };
  x.PRINTT = print_chemistry_tables;
}

}  // namespace qwm
