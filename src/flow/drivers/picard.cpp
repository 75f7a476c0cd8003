// The Picard machinery shared by the steady and the transient flow driver:
// rainfall-seepage cycles, ramp sub-steps of the boundary conditions and
// under-relaxed Picard iterations, with the solve, the measure, the test and
// the reports.  The two drivers differ only by a small policy and by their
// own start values and iteration terms.
#include <algorithm>
#include <cmath>
#include <string>

#include "core/format.hpp"
#include "core/sentinels.hpp"
#include "core/stop.hpp"
#include "flow/drivers/flow_drivers.hpp"
#include "output/run_records.hpp"
#include "setup/condition_counts.hpp"
#include "setup/model.hpp"
#include "setup/printout.hpp"
#include "setup/record_events.hpp"
#include "setup/state/flow_boundary.hpp"
#include "setup/state/matrix.hpp"
#include "setup/state/mesh.hpp"
#include "setup/state/track.hpp"
#include "setup/state/work.hpp"
#include "setup/utilities.hpp"
#include "solvers/selection.hpp"
#include "solvers/sparse_direct_plugin.hpp"

namespace qwm {

namespace {

// Solves the nonlinear flow problem by repeated linear solves. Each driver fills a policy and
// hands the engine two lambdas, one for the start values of a cycle and one that assembles the
// system at the working heads HW. The engine nests cycles, sub-steps and iterations; an iteration
// assembles, solves into RVCTR, measures RVCTR against H and then blends it into H and HW. All of
// this state lives in the model, so the order of these steps matters. HP holds the old heads
// throughout.
constexpr const char* kFmtDiagHeader =
    "(1X,'*********************************************************'///"
    "' DIAGNOSTIC TABLE',I4,'.. AT TIME =',1PD12.4,' (DELT =',1PD12.4,')')";
constexpr const char* kFmtTableHeader =
    "(//' TABLE OF ITERATIVE PARAMETERS FOR',I3,'-TH CYCLE'//"
    "6X,'ITERATION',7X,'RESIDUAL',6X,'DEVIATION',6X,'NO. NON-CONV. NODES')";
constexpr const char* kFmtRow = "(5X,I10,3X,E12.4,3X,E12.4,15X,I10)";
constexpr const char* kFmtConsole = "(A9,I4,A28)";
constexpr const char* kFmtSteadyWarning =
    "(',WARNING: NON-CONVERGENCE OCCUR DURING STEADY STATE ','FLOW AT',I3,' -TH CYCLE'/"
    "' IT = ',I3,' .GT. MAXIT = ',I3/'  RES =',D12.5,',  RD =',D12.4,',  NNCVN =',I4)";
constexpr const char* kFmtTransientWarning =
    "(',WARNING: NON-CONVERGENCE FLWO AT',I5,' -TH TIME STEP',I3,' -TH CYCLE'/"
    "' IT = ',I3,'  .GT.  MAXIT = ',I3,D12.4,D12.4,I5)";
constexpr const char* kFmtNodesHeader = "(//' TABLE OF NON-CONVERGING NODES'/)";
constexpr const char* kFmtNodes = "((5X,14I5))";
constexpr const char* kFmtSeepageHeader =
    "(//' TABLE OF RAINFALL/EVAPORATION-SEEPAGE B. C. USED FOR',I3,'-TH CYCLE'//"
    "5X,' I  NPVB NPCON     HCON    NPMIN    HMIN',' NPFLX       FLX         DCYFLX')";
constexpr const char* kFmtSeepageRow = "(1X,I6,I6,I6,D12.4,I6,D12.4,I6,D12.4,D12.4)";
constexpr const char* kFmtSteadyFinal = "(',ABSOLUTELY WARNING: STEADY STATE FLOW IS NG'/"
                                        "' ICY = ',I3,'  IT = ',I3,'  MAXCY = ',I3,'  MAXIT = ',I3/"
                                        "'  RES =',D12.4,',  RD =',D12.4,',  NNCVN =',I4)";
constexpr const char* kFmtTransientFinal =
    "(',ABSOLUTELY WARNING: TRANSIENT FLOW IS NG AT ',I5,' -TH TIME STEP'/"
    "' ICY = ',I3,'  IT = ',I3,'  MAXCY = ',I3/"
    "' MAXIT = ',I3,',  RES =',D12.4,',  RD =',D12.4,',  NNCVN =',I4)";

void print(Model& m, const std::string& text) { write_printout(m, text); }

// Hands the time since the last lap to one share, when times are collected.
class ShareLap {
 public:
  // A null pointer switches the timing off: the clock is then not read and to() returns at once.
  explicit ShareLap(FlowShareTimes* s) : s_(s) {
    if (s_ != nullptr) t_ = s_->clock();
  }
  // Charges the share with the time since the previous lap and restarts from the same clock
  // reading, so successive laps leave no gap. A step is therefore timed by the call that follows
  // it.
  void to(double FlowShareTimes::*share) {
    if (s_ == nullptr) return;
    const double now = s_->clock();
    s_->*share += now - t_;
    t_ = now;
  }

 private:
  FlowShareTimes* s_;
  double t_ = 0.0;
};

// What distinguishes the two drivers inside the shared machinery.
struct PicardPolicy {
  bool steady = true;
  const char* name = "HYDROS";
  int ITIM = 0;
  double allowance = 0.0;
  bool diagnostics = false;  // header, table rows, non-converging nodes
  bool seepage_table = false;
  double w = 1.0;  // time weight of HW after the relaxation (transient)
};

// The values of one driver call that the reports and the tests read.
struct PicardState {
  // ICY and IT are the loop counters themselves, so after a loop that runs out they stand one past
  // the limit: with NITERF 20 the reports show IT 21.
  int ICY = 0, IT = 0, NNCVN = 0, NCHG = 0;
  double RES = 0.0, RD = 0.0;
};

// Runs the cycles of one driver call. The model, the store and the lap are held by reference and
// must outlive the engine. The solver options are copied into deck_ at construction, so a later
// change in the model's options does not reach deck_; solve() keeps ENORMP in step by hand.
class Picard {
 public:
  Picard(Model& m, const PicardPolicy& p, FlowSolveStore& keep, ShareLap& lap)
      : m_(m), p_(p), keep_(keep), lap_(lap) {
    keep_.prepare(m);
    deck_.IPNTSF = m.opt.IPNTSF;
    deck_.LGRNF = m.opt.LGRNF;
    deck_.OMIF = m.opt.OMIF;
    deck_.NPITERF = m.opt.NPITERF;
    deck_.TOLAF = m.opt.TOLAF;
    deck_.TOLBF = m.opt.TOLBF;
    deck_.IBUG = m.opt.IBUG;
    deck_.KPR0 = m.opt.KPR0;
    deck_.KNORMP = m.opt.KNORMP;
    deck_.ENORMP = m.opt.ENORMP;
    deck_.EPSG = m.precision.SQEPSM;
  }

  // The loop nest.  start(ICY, NNCVN) sets the driver's start values of a
  // cycle (with the shared cycle-start steps it calls back); terms(IT) runs
  // the driver's steps before the solve.
  template <class Start, class Terms>
  PicardState run(Start&& start, Terms&& terms) {
    auto& o = m_.opt;
    auto& flow_counts = m_.flow_condition_counts;
    auto& f = m_.state.flow;
    const int NNP = m_.gen.NNP;
    const int NVNP = m_.gen.NVNPF;
    PicardState s;
    bool left = false;
    for (s.ICY = 1; s.ICY <= o.NCYLF; ++s.ICY) {
      // NNCVN is still the count from the last iteration of the cycle before, 0 in the first
      // cycle. A nonzero value tells the driver to restart from HP.
      start(s.ICY, s.NNCVN);
      if (flow_counts.NSTSV == 0) flow_counts.NSTSV = 1;
      if (flow_counts.NSTSC == 0) flow_counts.NSTSC = 1;
      // Counts of 0 were raised to 1 above, as KSUB would otherwise be 0 and no iteration would
      // run. One loop drives both counters: with NSTSV 1 and NSTSC 3, both KSTSV and KSTSC go from
      // 1 to 3.
      const int KSUB = std::max(flow_counts.NSTSV, flow_counts.NSTSC);
      for (int K = 1; K <= KSUB; ++K) {
        flow_counts.KSTSV = K;
        flow_counts.KSTSC = K;
        bool converged = false;
        for (s.IT = 1; s.IT <= o.NITERF; ++s.IT) {
          lap_.to(&FlowShareTimes::own);
          terms(s.IT);
          // The solve replaces the right-hand side in RVCTR by the new heads, and measure must see
          // them before relax changes H. After relaxing, the difference would be shrunk by the
          // factor 1 - OMEF, and with OMEF 1 every iteration would look converged.
          solve();
          lap_.to(&FlowShareTimes::solve);
          measure(s);
          relax();
          m_.executive_services.ITER_COUNTER_GEN(m_, kIterFlow, s.IT, s.RES, 0.0);
          if (K == KSUB && p_.diagnostics)
            print(m_, fortran_format(kFmtRow, {s.IT, s.RES, s.RD, s.NNCVN}));
          // The first iteration of a steady run or of time step 1 cannot end the loop, neither as
          // converged nor as diverged. With NITERF 1 such a run therefore counts as unconverged.
          const bool skip = s.IT == 1 && (p_.steady || p_.ITIM == 1);
          if (skip) continue;
          // The test is strict, while measure counts a node only above the allowance. A largest
          // change exactly equal to the allowance thus keeps the loop going with NNCVN at 0.
          if (s.RES < p_.allowance) {
            converged = true;
            break;
          }
          // A change this large ends the iterations early; converged stays false and the cycle
          // goes on with the present iterate.
          if (s.RES > kBig) break;
        }
        // Only the last sub-step reports a failure. An earlier one hands its last iterate to the
        // next sub-step without a message.
        if (!converged && K == KSUB) unconverged_end(s);
        m_.executive_services.ITER_COUNTER_GEN(m_, kIterModuleEnd, s.IT, s.RES, 0.0);
      }
      lap_.to(&FlowShareTimes::own);
      if (NVNP != 0 && p_.seepage_table) seepage_table(s.ICY);
      // Iterations leave the properties at the HW they were assembled with, so they are formed
      // again from the relaxed H before VELT and BCPREP run.
      SPROP(m_, f.H);
      m_.executive_services.VELT(m_);
      // Without rainfall-seepage nodes no condition can switch between cycles, so one cycle is
      // enough. Otherwise cycles repeat until NCHG is 0 after BCPREP or NCYLF is used up.
      if (NVNP == 0) {
        left = true;
        lap_.to(&FlowShareTimes::cycle_end);
        break;
      }
      m_.executive_services.BCPREP(m_, s.NCHG);
      lap_.to(&FlowShareTimes::cycle_end);
      if (s.NCHG == 0) {
        left = true;
        break;
      }
    }
    if (!left) {
      if (o.NCYLF < 1) s.ICY = 1;
      final_warning(s);
    }
    if (s.NNCVN != 0) final_warning(s);
    // The run goes on with the last iterate; the run-wide record keeps count.
    const int step = p_.steady ? 0 : p_.ITIM;
    if (!left) m_.nonconv.report("FLOW", "RAINFALL-SEEPAGE CYCLES", step);
    // NPCNV(1) is the lowest-numbered node above the allowance in the last iteration, since
    // measure fills the list in node order. It is valid only while NNCVN is not 0.
    if (s.NNCVN != 0) m_.nonconv.report("FLOW", "PICARD ITERATION", step, f.NPCNV(1));
    lap_.to(&FlowShareTimes::own);
    (void)NNP;
    return s;
  }

  ShareLap& lap() { return lap_; }

  // Shared cycle-start steps.
  void console_line(int ICY) {
    m_.con().line(fortran_format(kFmtConsole, {"No.", ICY, " Loop on Seepage-Rainfall BC"}));
  }
  void table_header(int ICY) { print(m_, fortran_format(kFmtTableHeader, {ICY})); }
  // A nonzero INDRS entry is itself the node number, and column 2 wins over column 1. A row with
  // neither is left alone. H, RI and HW are set together so that the iterate, the solver's start
  // vector and the heads used for assembly agree at the held node.
  void prescribed_heads() {
    auto& f = m_.state.flow;
    auto& RI = m_.state.work.RI;
    for (int I = 1; I <= m_.gen.NVNPF; ++I) {
      int n = 0;
      double h = 0.0;
      if (f.boundary.INDRS(I, 2) != 0) {
        n = f.boundary.INDRS(I, 2);
        h = f.boundary.RSVAB(I, 2);
      } else if (f.boundary.INDRS(I, 1) != 0) {
        n = f.boundary.INDRS(I, 1);
        h = f.boundary.RSVAB(I, 1);
      } else {
        continue;
      }
      f.H(n) = h;
      RI(n) = h;
      f.HW(n) = h;
    }
  }
  void diagnostic_header(int NDIAGF, double TIME) {
    print(m_, fortran_format(kFmtDiagHeader, {NDIAGF, TIME, m_.opt.DELT}));
  }

  // The boundary conditions of the drivers' tables, with the old heads given.
  void boundary_conditions(bool use_fbc, bool use_fbc1, const RArr1& old) {
    auto& a = m_.state.mat;
    if (use_fbc) m_.executive_services.FBC(m_, a.CMATRX, a.RVCTR, old, m_.opt.WF);
    if (use_fbc1) m_.executive_services.FBC_1(m_, a.CMATRX, a.RVCTR, old, m_.opt.WF);
  }

 private:
  void solve() {
    auto& a = m_.state.mat;
    auto& f = m_.state.flow;
    auto& wk = m_.state.work;
    const int NNP = m_.gen.NNP;
    const Process proc = p_.steady ? Process::flow_steady : Process::flow_transient;
    // This choice starts the solver from HW, replacing what start or relax put in RI. In a
    // transient run the two differ whenever the time weight is not 1.
    if (m_.opt.IPNTSF == 2)
      for (int i = 1; i <= NNP; ++i) wk.RI(i) = f.HW(i);
    SolveSettings s = settings_for(proc, deck_, 0.0, 0);
    SystemArrays sys{a.CMATRX,          a.RVCTR,          wk.RL,           wk.RI,
                     m_.state.mesh.LRN, m_.state.mesh.NT, m_.state.mesh.ND};
    sys.NNP = NNP;
    sys.NJBD = m_.geometry.NJBD;
    sys.IHALFB = m_.setup_values.IHALFB;
    sys.IHBP = m_.setup_values.IHBP;
    sys.IBAND = m_.setup_values.IBAND;
    MatrixIterationRecord record(m_);
    SolverSinks out{m_.con(), m_.unit(m_.fid.IUNIT_PRINT), record, keep_.sparse.get()};
    solve_system(proc, s, sys, keep_.work, out);
    // The settings may come back with another ENORMP. The copy in deck_ serves the next solve of
    // this engine, the copy in the options the engines built later.
    m_.opt.ENORMP = s.ENORMP;
    deck_.ENORMP = s.ENORMP;
  }

  // RES is the largest head change, RD the largest change relative to H. Nodes with H at 0 are
  // left out of RD, which stays -1 if there are no others. With H 2.0, a solved head of 2.1 and an
  // allowance of 0.05, the change is 0.1, the ratio 0.05, and the node is listed in NPCNV.
  void measure(PicardState& s) {
    auto& f = m_.state.flow;
    const auto& RLD = m_.state.mat.RVCTR;
    s.RES = -1.0;
    s.RD = -1.0;
    s.NNCVN = 0;
    for (int i = 1; i <= m_.gen.NNP; ++i) {
      const double d = std::abs(RLD(i) - f.H(i));
      // A NaN compares false with everything, so it would raise neither RES nor NNCVN. If all
      // heads were NaN, RES would stay at -1 and pass as converged.
      if (!std::isfinite(d)) {
        const std::string msg = std::string("NON-FINITE HEAD CHANGE IN ") + p_.name + " AT STEP " +
                                std::to_string(p_.ITIM) + ", CYCLE " + std::to_string(s.ICY) +
                                ", ITERATION " + std::to_string(s.IT) + ", NODE " +
                                std::to_string(i);
        print(m_, " " + msg);
        throw Stop(msg + divergence_hint(m_,
                                         "a smaller time step DELT, another solver code IPNTSF "
                                         "or other relaxations OMEF and OMIF",
                                         deck_named(m_, m_.fid.IUNIT_FLOW, "flow deck") +
                                             " and the soil properties"));
      }
      if (d > s.RES) s.RES = d;
      if (f.H(i) != 0.0) {
        const double r = std::abs(d / f.H(i));
        if (!(s.RD > r)) s.RD = r;
      }
      if (d > p_.allowance) {
        ++s.NNCVN;
        f.NPCNV(s.NNCVN) = i;
      }
    }
  }

  // Moves H by the fraction OMEF towards the solved head: with OMEF 0.5, H 10 and a solution of
  // 12, H becomes 11. A steady run assembles at that value; a transient one weights it with the
  // old head, so w 0.5 and HP 9 give HW 10.
  void relax() {
    auto& f = m_.state.flow;
    const auto& RLD = m_.state.mat.RVCTR;
    auto& RI = m_.state.work.RI;
    const double w = m_.opt.OMEF;
    const bool iterative = m_.opt.IPNTSF > 0;
    for (int i = 1; i <= m_.gen.NNP; ++i) {
      f.H(i) = w * RLD(i) + (1.0 - w) * f.H(i);
      if (iterative) RI(i) = f.H(i);
      f.HW(i) = p_.steady ? f.H(i) : p_.w * f.H(i) + (1.0 - p_.w) * f.HP(i);
    }
  }

  void unconverged_end(const PicardState& s) {
    const int NITERF = m_.opt.NITERF;
    if (p_.steady)
      print(m_, fortran_format(kFmtSteadyWarning, {s.ICY, s.IT, NITERF, s.RES, s.RD, s.NNCVN}));
    else
      print(m_, fortran_format(kFmtTransientWarning,
                               {p_.ITIM, s.ICY, s.IT, NITERF, s.RES, s.RD, s.NNCVN}));
    if (!p_.diagnostics) return;
    print(m_, fortran_format(kFmtNodesHeader, {}));
    std::vector<FmtArg> nodes;
    nodes.reserve(static_cast<size_t>(s.NNCVN));
    for (int k = 1; k <= s.NNCVN; ++k) nodes.emplace_back(m_.state.flow.NPCNV(k));
    // The list can be empty although the loop did not converge, as when NITERF is 1 and the
    // untested first iteration changed the heads very little.
    if (!nodes.empty()) print(m_, fortran_format(kFmtNodes, nodes));
  }

  void seepage_table(int ICY) {
    const auto& f = m_.state.flow;
    print(m_, fortran_format(kFmtSeepageHeader, {ICY}));
    for (int I = 1; I <= m_.gen.NVNPF; ++I)
      print(m_, fortran_format(kFmtSeepageRow, {I, f.boundary.NPVBF(I), f.boundary.INDRS(I, 1),
                                                f.boundary.RSVAB(I, 1), f.boundary.INDRS(I, 2),
                                                f.boundary.RSVAB(I, 2), f.boundary.INDRS(I, 3),
                                                f.boundary.RSVAB(I, 3), f.boundary.RSVAB(I, 4)}));
  }

  void final_warning(const PicardState& s) {
    const auto& o = m_.opt;
    if (p_.steady)
      print(m_, fortran_format(kFmtSteadyFinal,
                               {s.ICY, s.IT, o.NCYLF, o.NITERF, s.RES, s.RD, s.NNCVN}));
    else
      print(m_, fortran_format(kFmtTransientFinal,
                               {p_.ITIM, s.ICY, s.IT, o.NCYLF, o.NITERF, s.RES, s.RD, s.NNCVN}));
  }

  Model& m_;
  PicardPolicy p_;
  SolverDeck deck_;
  FlowSolveStore& keep_;
  ShareLap& lap_;
};

// The advective-form terms both drivers compute when LGRNF >= 0.
void advective_terms(Model& m) {
  SPROPLT(m, m.state.flow.HW, 1.0E-4);
  m.executive_services.NODVA7(m);
  m.executive_services.QL_LE(m);
  m.executive_services.NODVA6(m);
}

void copy_velocities(RArr3& to, const RArr3& from, int NEL) {
  for (int e = 1; e <= NEL; ++e)
    for (int k = 1; k <= 4; ++k)
      for (int c = 1; c <= 2; ++c) to(c, k, e) = from(c, k, e);
}

}  // namespace

// Builds the solver workspace on the first call and does nothing afterwards, so a caller that
// keeps the store saves the allocation at each step. The sizes come from the model's maxima, not
// from the current mesh. Since ready is set last, an exception on the way leaves the store to be
// prepared again.
void FlowSolveStore::prepare(Model& m) {
  if (ready) return;
  work.allocate(m.maxima.MAXNP, m.maxima.MXJBD);
  work.share(m.ppcg_rows);
  sparse = std::make_unique<Y12MBandFrontEnd>(m.precision.EPSM);
  ready = true;
}

// For callers without a store of their own: the workspace lasts for this one call and is built
// anew at the next. The short form of HYDROT does the same.
void HYDROS(Model& m, int ITIM, double TIME, int IDENSC, int& NDIAGF) {
  FlowSolveStore keep;
  HYDROS(m, keep, ITIM, TIME, IDENSC, NDIAGF);
}

void HYDROT(Model& m, int ITIM, double TIME, int IDENSC, int& NDIAGF) {
  FlowSolveStore keep;
  HYDROT(m, keep, ITIM, TIME, IDENSC, NDIAGF);
}

// Finds the steady heads, with H on entry as the first guess. NDIAGF goes up by one per call even
// when no diagnostic header is printed, so it counts calls rather than printed tables.
void HYDROS(Model& m, FlowSolveStore& keep, int ITIM, double TIME, int IDENSC, int& NDIAGF) {
  auto& f = m.state.flow;
  auto& o = m.opt;
  const int NNP = m.gen.NNP;
  const int NVNP = m.gen.NVNPF;
  const int NVES = m.flow_condition_counts.NVES;

  PicardPolicy p;
  p.steady = true;
  p.name = "HYDROS";
  p.ITIM = ITIM;
  p.allowance = o.TOLAF;
  p.diagnostics = o.IBUG != 0;
  p.seepage_table = o.ICHNG != 0;
  ShareLap lap(keep.shares);
  Picard engine(m, p, keep, lap);

  if (NVNP != 0) {
    for (int I = 1; I <= NVNP; ++I) {
      // Each rainfall-seepage node enters the solve marked in column 1 and cleared in the other
      // two, so marks from an earlier call do not carry over. BCPREP runs on these marks before
      // the first cycle.
      f.boundary.INDRS(I, 1) = f.boundary.NPVBF(I);
      f.boundary.INDRS(I, 2) = 0;
      f.boundary.INDRS(I, 3) = 0;
    }
    int flag = -1;
    m.executive_services.BCPREP(m, flag);
  }
  // A steady solve has no earlier time level, so the entry heads take that place: start blends
  // with them or falls back on them, and the boundary routines receive them as old heads.
  for (int i = 1; i <= NNP; ++i) f.HP(i) = f.H(i);
  for (int i = 1; i <= m.gen.NBNP; ++i) f.BFLXWF(i) = 0.0;
  NDIAGF = NDIAGF + 1;
  if (o.IBUG != 0) engine.diagnostic_header(NDIAGF, TIME);

  auto start = [&](int ICY, int NNCVN) {
    if (NVES > 0) engine.console_line(ICY);
    // After a cycle that ended with nodes above the allowance, HW goes back to the entry heads; H
    // itself is not reset here. In the first cycle H equals HP, so the blend returns the entry
    // heads.
    for (int i = 1; i <= NNP; ++i)
      f.HW(i) = NNCVN != 0 ? f.HP(i) : o.OMEF * f.H(i) + (1.0 - o.OMEF) * f.HP(i);
    if (o.IPNTSF > 0)
      for (int i = 1; i <= NNP; ++i) m.state.work.RI(i) = f.HW(i);
    if (o.IBUG != 0) engine.table_header(ICY);
    // Comes last because it overwrites HW and RI at the held nodes; filling those arrays
    // afterwards would lose the prescribed values.
    if (NVES > 0) engine.prescribed_heads();
  };
  auto terms = [&](int) {
    // Density, viscosity and soil properties are formed anew from the latest HW in each iteration,
    // before the assembly that depends on them. The boundary steps follow FASEMB because they work
    // on the matrix and right-hand side it fills.
    RHOMU0(m, IDENSC, m.state.chem.C, f.HW, f.RHOM, f.AMUM, f.RHO);
    SPROP(m, f.HW);
    lap.to(&FlowShareTimes::properties);
    if (o.LGRNF == 0) {
      advective_terms(m);
      // With no earlier level in a steady state, the previous velocities are set equal to the
      // current ones.
      copy_velocities(f.VHGRVP, f.VHGRV, m.gen.NEL);
      m.executive_services.AFABTA_H(m, o.WF, o.KSSF);
      lap.to(&FlowShareTimes::advective);
    }
    auto& a = m.state.mat;
    m.executive_services.FASEMB(m, a.CMATRX, a.RVCTR);
    lap.to(&FlowShareTimes::assembly);
    m.executive_services.FBCMTRX(m, a.CMATRX, a.RVCTR);
    // At most one of the two flags is set: LGRNF -1 uses FBC, while LGRNF 0 uses FBC for LGRNF2 1
    // and FBC_1 for LGRNF2 0.
    const bool fbc = o.LGRNF == -1 || (o.LGRNF == 0 && o.LGRNF2 == 1);
    const bool fbc1 = o.LGRNF == 0 && o.LGRNF2 == 0;
    engine.boundary_conditions(fbc, fbc1, f.HP);
    lap.to(&FlowShareTimes::boundary);
  };
  engine.run(start, terms);
}

// Advances the heads by one time step. HP must already hold the heads of the previous level, since
// unlike HYDROS this driver does not save them itself.
void HYDROT(Model& m, FlowSolveStore& keep, int ITIM, double TIME, int IDENSC, int& NDIAGF) {
  auto& f = m.state.flow;
  auto& o = m.opt;
  auto& a = m.state.mat;
  const int NNP = m.gen.NNP;
  const int NEL = m.gen.NEL;
  const int NVES = m.flow_condition_counts.NVES;
  const bool diag = o.IBUG != 0 && o.KPR0 != 0;

  PicardPolicy p;
  p.steady = false;
  p.name = "HYDROT";
  p.ITIM = ITIM;
  p.allowance = o.TOLBF;
  p.diagnostics = diag;
  p.seepage_table = o.ICHNG != 0 && o.KPR0 != 0;
  p.w = o.WF;
  ShareLap lap(keep.shares);
  Picard engine(m, p, keep, lap);
  const double w = o.WF;

  if (NVES != 0) {
    int flag = -1;
    m.executive_services.BCPREP(m, flag);
  }
  // The whole extent, block by block as it changes (the pages past the
  // mesh's nodes stay untouched).
  if (m.maxima.MAXNP > 0) {
    // The copy below works on raw pointers past the arrays' own indexing, so both extents are
    // tested first. RVCTR must start as H because the first cycle's start values blend it in as if
    // it were the last solution; stale contents would spoil the first guess.
    bounds_check(1, m.maxima.MAXNP, a.RVCTR.extent(1));
    bounds_check(1, m.maxima.MAXNP, f.H.extent(1));
    copy_changed(a.RVCTR.data(), f.H.data(), m.maxima.MAXNP);
  }
  for (int i = 1; i <= m.gen.NBNP; ++i) {
    f.BFLXWF(i) = 0.0;
    a.BCRLD(i) = 0.0;
    // The saved rows hold NJBD slots (MXBW is at least that with flow on);
    // the columns past them are never written, so they stay zero
    // untouched.
    for (int k = 1, n = std::min(m.geometry.NJBD, m.maxima.MXBW); k <= n; ++k) a.BCMTRX(i, k) = 0.0;
  }
  // The result files carry no previous-level tracking velocities: the first
  // step a run executes forms them as step 1 does, also after a restart.
  const bool first_step = ITIM == 1 || ITIM == m.setup_values.first_step;
  // The shift has to happen before terms forms new velocities over the old ones. In the first step
  // there is nothing to shift, and the current velocities are used for both levels instead.
  if (o.LGRNF >= 0 && !first_step) {
    for (int i = 1; i <= NNP; ++i)
      for (int c = 1; c <= 2; ++c) f.VTRKP(i, c) = f.VTRK(i, c);
    copy_velocities(f.VHGRVP, f.VHGRV, NEL);
  }
  NDIAGF = NDIAGF + 1;
  if (diag) engine.diagnostic_header(NDIAGF, TIME);

  auto start = [&](int ICY, int NNCVN) {
    if (diag) engine.table_header(ICY);
    if (NVES > 0) engine.console_line(ICY);
    for (int i = 1; i <= NNP; ++i) {
      // After a failed cycle both H and HW return to the previous level, so the next cycle does
      // not build on a diverged iterate.
      if (NNCVN != 0) {
        f.H(i) = f.HP(i);
        f.HW(i) = f.HP(i);
      } else {
        f.H(i) = o.OMEF * a.RVCTR(i) + (1.0 - o.OMEF) * f.H(i);
        // Blends H with HP by OMEF, then weights in time by WF. With OMEF 1, w 0.5, H 12 and HP
        // 10, HW becomes 11.
        f.HW(i) = w * (o.OMEF * f.H(i) + (1.0 - o.OMEF) * f.HP(i)) + (1.0 - w) * f.HP(i);
      }
    }
    if (o.IPNTSF > 0)
      for (int i = 1; i <= NNP; ++i) m.state.work.RI(i) = f.H(i);
    if (NVES > 0) engine.prescribed_heads();
  };
  auto terms = [&](int) {
    RHOMU0(m, IDENSC, m.state.chem.C, f.HW, f.RHOM, f.AMUM, f.RHO);
    SPROP(m, f.HW);
    lap.to(&FlowShareTimes::properties);
    auto& DTI = m.state.chem.DTI;
    // Without the advective form the storage term refers to the old heads at the same node, so
    // HSTAR is simply HP. DTI is the reciprocal step, 4 for a DELT of 0.25, so DELT must not be 0.
    if (o.LGRNF < 0) {
      for (int i = 1; i <= NNP; ++i) {
        DTI(i, 1) = 1.0 / o.DELT;
        f.HSTAR(i) = f.HP(i);
      }
    } else {
      advective_terms(m);
      if (first_step) copy_velocities(f.VHGRVP, f.VHGRV, NEL);
      for (int i = 1; i <= NNP; ++i) {
        DTI(i, 1) = 1.0 / o.DELT;
        if (o.LGRNF == 1)
          for (int c = 1; c <= 2; ++c)
            f.VAVG(i, c) = first_step ? f.VTRK(i, c) : 0.5 * (f.VTRK(i, c) + f.VTRKP(i, c));
      }
      if (o.LGRNF == 1) {
        // HSTAR is loaded with HW before the tracking calls and again in each iteration, because
        // HW has moved since the last one.
        for (int i = 1; i <= NNP; ++i) f.HSTAR(i) = f.HW(i);
        m.executive_services.NODVA8(m);
        m.executive_services.ADVBC_H(m);
        m.executive_services.GNTRAK_H(m);
        m.executive_services.ADVBC_H(m);
      } else {
        for (int i = 1; i <= NNP; ++i) f.HSTAR(i) = f.HP(i);
      }
      m.executive_services.AFABTA_H(m, o.WF, o.KSSF);
    }
    lap.to(&FlowShareTimes::advective);
    if (o.LGRNF == 1) {
      m.executive_services.FASEMB_LGRN(m);
      auto& P = m.state.chem.RLGRNP;
      auto& R = m.state.track.RLGRNR;
      for (int c = 1; c <= 2; ++c)
        for (int i = 1; i <= NNP; ++i) R(i, c, 1) = P(i, c, 1);
      m.executive_services.INTPK_H(m, 1);
      m.executive_services.INTPK_H(m, 2);
    }
    m.executive_services.FASEMB(m, a.CMATRX, a.RVCTR);
    lap.to(&FlowShareTimes::assembly);
    m.executive_services.FBCMTRX(m, a.CMATRX, a.RVCTR);
    bool fbc = false, fbc1 = false;
    const RArr1* old = &f.HP;
    // LGRNF2 1 selects FBC and 0 selects FBC_1, both with HP as old heads. LGRNF 1 with LGRNF2 2
    // also takes FBC_1, but with HSTAR. A negative LGRNF uses FBC whatever LGRNF2 is.
    if (o.LGRNF == 1 || o.LGRNF == 0) {
      fbc = o.LGRNF2 == 1;
      fbc1 = o.LGRNF2 == 0 || (o.LGRNF == 1 && o.LGRNF2 == 2);
      if (o.LGRNF == 1 && o.LGRNF2 == 2) old = &f.HSTAR;
    } else {
      fbc = true;
    }
    engine.boundary_conditions(fbc, fbc1, *old);
    lap.to(&FlowShareTimes::boundary);
  };
  engine.run(start, terms);

  // Here the solved heads belong to the middle of the step and are extended to its end: HP 10 and
  // H 11 give 12. This must wait until run() is done, as the iterations work with the mid-step
  // values.
  if (o.IMIDF != 0) {
    for (int i = 1; i <= NNP; ++i) f.H(i) = 2.0 * f.H(i) - f.HP(i);
    for (int k = 1; k <= m.flow_condition_counts.NDNP; ++k) {
      const int n = f.boundary.NPDBF(k);
      // Prescribed nodes take their table value instead of the extrapolated one. The elevation
      // along the tilted axes is subtracted to get a pressure head: a total head of 15 at height
      // 4, with KGRAV 1 and no tilt, gives 11.
      f.H(n) = f.boundary.HDB(f.boundary.IDTYPF(k)) -
               o.KGRAV * (m.geometry.XZ(n, 2) * m.tilt.CSFE + m.geometry.XZ(n, 1) * m.tilt.SNFE);
    }
  }
  lap.to(&FlowShareTimes::own);
}

}  // namespace qwm
