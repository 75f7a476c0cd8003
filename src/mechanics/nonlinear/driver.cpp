// Step driver and incremental Newton-Raphson driver of the finite-strain
// geomechanics model (driver.hpp).
#include "mechanics/nonlinear/driver.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>

#include "core/free_form.hpp"
#include "core/stop.hpp"
#include "mechanics/nonlinear/boundary.hpp"
#include "mechanics/nonlinear/deck.hpp"
#include "mechanics/nonlinear/dof_lists.hpp"
#include "mechanics/nonlinear/nonlinear.hpp"
#include "setup/model.hpp"
#include "setup/state/mech.hpp"
#include "setup/state/mesh.hpp"
#include "solvers/mech_solvers.hpp"
#include "solvers/nonlinear_solvers.hpp"

namespace qwm {

void NonlinearDriver::allocate(const Model& m) {
  const int MAXNP = m.maxima.MAXNP, NDIM = m.gen.NDIM;
  for (RArr2* a :
       {&XYZIT, &XYZITO, &XYZINT, &DSPLMTP, &DSPLMTT, &DSPLMTW, &VSOLD, &VSOLDP, &XYZPI0, &DSPLMT0})
    a->allocate(MAXNP, NDIM);
  TOXEL0.allocate(NDIM, NDIM, m.finite_strain.MXNPEG, m.maxima.MAXEL);
  for (RArr2* a : {&HDBG, &HDBGN}) a->allocate(m.maxima.MXDPRG, NDIM);
  for (RArr2* a : {&QCBG, &QCBGN, &QCBGP}) a->allocate(m.maxima.MXCPRG, NDIM);
  for (RArr2* a : {&QNBG, &QNBGN, &QNBGP}) a->allocate(m.maxima.MXNPRG, NDIM);
  const std::int64_t rows = static_cast<std::int64_t>(MAXNP) * NDIM;
  for (RArr1* a : {&RI, &W1, &W2, &W3, &W4, &W5, &W6}) a->allocate(rows);
  LRNG1.allocate(m.maxima.MXJBD, rows);
  NLRNG1.allocate(rows);
  SA.allocate(std::max(m.maxima.NMAXGM, 1));
  IJA.allocate(std::max(m.maxima.NMAXGM, 1));
}

NonlinearAssembly model_assembly() {
  return [](Model& m, const AssemblyCall& a) {
    NONLINEAR_GMECH& nonlinear = m.finite_strain;
    auto& mech = m.state.mech;
    GASEMBL(m, a.KSTEP, a.IPASSG, a.ITN, m.state.flow.PROPF, mech.PROPG, a.DTINC, m.maxima.MAXNP,
            nonlinear.MXSPG, nonlinear.NSPG, m.geometry.IE, m.maxima.MAXEL, nonlinear.ISCN,
            nonlinear.COMPSP, nonlinear.EXPTSP, mech.PSO, nonlinear.CPO, nonlinear.CW,
            m.maxima.MXBW, m.maxima.MXJBD, a.DSPLMTT, nonlinear.TOXEL, nonlinear.TOXELT,
            nonlinear.SATRN, nonlinear.HTAL, nonlinear.THN, mech.RHOSN, nonlinear.PSN,
            nonlinear.RHOAL, nonlinear.TR, nonlinear.TRO, mech.EXPTMS, a.XYZ, a.XYZO, a.XYZPI,
            m.state.mesh.LRN, m.state.mesh.NT, nonlinear.CMATRX, nonlinear.RLD);
  };
}

namespace {

// One free-form record to the console and, when given, to the log.
void say(Model& m, TextSink* log, std::initializer_list<FmtArg> items) {
  const std::string rec = free_form(items);
  m.con().line(rec);
  if (log) log->write(rec);
}

void copy_nodes(int NNP, int NDIM, const RArr2& from, RArr2& to) {
  for (int c = 1; c <= NDIM; ++c)
    for (int I = 1; I <= NNP; ++I) to(I, c) = from(I, c);
}

void copy_stresses(const Model& m, const RArr4& from, RArr4& to) {
  const int NDIM = m.gen.NDIM;
  const int points = static_cast<int>(from.extent(3));
  for (int e = 1; e <= m.gen.NEL; ++e)
    for (int p = 1; p <= points; ++p)
      for (int j = 1; j <= NDIM; ++j)
        for (int i = 1; i <= NDIM; ++i) to(i, j, p, e) = from(i, j, p, e);
}

// Everything one call of DISPLACEMENT works with.
class NewtonDriver {
 public:
  NewtonDriver(Model& m, NonlinearDriver& d, int KSTEP, double TIME, double DTG, RArr2& XYZ)
      : m_(m), d_(d), g_(m.finite_strain), KSTEP_(KSTEP), TIME_(TIME), DTG_(DTG), XYZ_(XYZ),
        NNP_(m.gen.NNP), NDIM_(m.gen.NDIM) {}

  void run() {
    RArr2& DSPLMT = m_.state.mech.DSPLMT;
    copy_nodes(NNP_, NDIM_, DSPLMT, d_.DSPLMTP);
    copy_nodes(NNP_, NDIM_, XYZ_, g_.XYZP);
    const int passes = KSTEP_ == 1 ? 2 : 1;
    for (int pass = 1; pass <= passes; ++pass) run_pass(pass, pass == passes);
  }

 private:
  void run_pass(int pass, bool last) {
    RArr2& DSPLMT = m_.state.mech.DSPLMT;
    TextSink& log = d_.sinks.log;
    for (int n = 1; n <= NDIM_ * NNP_; ++n) d_.RI(n) = 0.0;
    copy_nodes(NNP_, NDIM_, XYZ_, d_.XYZITO);
    copy_nodes(NNP_, NDIM_, g_.XYZP, g_.XYZPI);
    // The state every attempt of this pass starts from.
    copy_nodes(NNP_, NDIM_, g_.XYZPI, d_.XYZPI0);
    copy_nodes(NNP_, NDIM_, DSPLMT, d_.DSPLMT0);
    copy_stresses(m_, g_.TOXEL, d_.TOXEL0);
    pass_increments_ = 0;
    since_plot_ = 0;
    const int NTSTEP1 = g_.NTSTEP1, NTSTEP = g_.NTSTEP;
    log.write(free_form({"ITERATION STEP FROM STEP=", NTSTEP1}));
    log.write(free_form({"MAXIMUM ITERATION STEP=", NTSTEP}));
    if (d_.IERPTN == 1) log.write(free_form({"IERPTN=1, CONVERGENCE CRITERION=ABSOLUTE ERROR"}));
    if (d_.IERPTN == 2) log.write(free_form({"IERPTN=2, CONVERGENCE CRITERION=RESIDU ERROR"}));

    bool cracked = false, accepted = false;
    int attempt = 0;
    for (int ITSTEP = NTSTEP1; ITSTEP <= NTSTEP; ++ITSTEP) {
      attempt = ITSTEP;
      const std::string begins = free_form({"ITERATION BEGAINS"});
      const std::string current = free_form({"CURRENT ITERATION STEP=", ITSTEP});
      log.write(begins);
      log.write(current);
      m_.con().line(begins);
      m_.con().line(current);
      g_.ICRACK = 0;
      d_.sinks.solution.open();
      d_.sinks.deform.open();
      copy_nodes(NNP_, NDIM_, XYZ_, d_.XYZIT);
      copy_nodes(NNP_, NDIM_, d_.XYZITO, XYZ_);
      copy_nodes(NNP_, NDIM_, d_.XYZPI0, g_.XYZPI);
      copy_nodes(NNP_, NDIM_, d_.DSPLMT0, DSPLMT);
      copy_stresses(m_, d_.TOXEL0, g_.TOXEL);
      attempt_total_ = 0;
      cracked = false;
      for (int ITN = 1; ITN <= ITSTEP && !cracked; ++ITN)
        cracked = !increment(pass, last, ITSTEP, ITN);
      if (cracked) continue;  // the plot files stay open
      if (last && NTSTEP != NTSTEP1 && (d_.IERPTN == 1 || d_.IERPTN == 2) && step_test(ITSTEP)) {
        accepted = true;  // the plot files stay open
        break;
      }
      d_.sinks.solution.close();
      d_.sinks.deform.close();
    }
    if (cracked && !accepted)
      throw Stop("ERROR! GMECH STEP " + std::to_string(KSTEP_) + ": THE LAST ATTEMPT (" +
                 std::to_string(attempt) +
                 " INCREMENTS) ENDED ON AN INVERTED ELEMENT; NO DEFORMED GEOMETRY");
    // The next pass ramps the Cauchy and Neumann values from these.
    for (int c = 1; c <= NDIM_; ++c) {
      for (int p = 1; p <= d_.QCBG.extent(1); ++p) d_.QCBGP(p, c) = d_.QCBG(p, c);
      for (int p = 1; p <= d_.QNBG.extent(1); ++p) d_.QNBGP(p, c) = d_.QNBG(p, c);
    }
  }

  // Returns false when the assembly rejected the geometry (the attempt is
  // abandoned).
  bool increment(int pass, bool last, int ITSTEP, int ITN) {
    RArr2& DSPLMT = m_.state.mech.DSPLMT;
    TextSink& log = d_.sinks.log;
    const bool first_of_two = KSTEP_ == 1 && pass == 1;
    ++pass_increments_;
    ++since_plot_;
    const double DTINC = d_.IDTSUB != 0 ? DTG_ / ITSTEP : 1.0;
    say(m_, nullptr, {"ITN=", ITN});
    copy_nodes(NNP_, NDIM_, XYZ_, d_.XYZINT);
    copy_nodes(NNP_, NDIM_, DSPLMT, d_.DSPLMTT);
    int iterations = 0;
    for (;;) {
      ++iterations;
      copy_nodes(NNP_, NDIM_, DSPLMT, d_.DSPLMTW);
      const AssemblyCall call{KSTEP_, pass, ITN, DTINC, d_.DSPLMTT, XYZ_, g_.XYZO, g_.XYZPI};
      if (!d_.assemble) throw Stop("ERROR! DISPLACEMENT HAS NO ASSEMBLY");
      d_.assemble(m_, call);
      if (g_.ICRACK == 1) {
        say(m_, nullptr, {"CRACK DEFORMATION"});
        say(m_, nullptr, {"CRACK ITSTEP=", ITSTEP});
        log.write(free_form({"CRACK DEFORMATION"}));
        log.write(free_form({"CRACK ITSTEP=", ITSTEP}));
        return false;
      }
      scale_values(ITSTEP, ITN, first_of_two);
      apply_boundary();
      // Every solver stops on a non-finite solution naming only itself and
      // the node; the stop here tells where the run stands.
      try {
        solve();
      } catch (const NonFiniteDisplacement& e) {
        throw non_finite(ITSTEP, ITN, e.node, e.comp, e.message());
      }
      for (int c = 1; c <= NDIM_; ++c)
        for (int I = 1; I <= NNP_; ++I)
          if (!std::isfinite(DSPLMT(I, c))) throw non_finite(ITSTEP, ITN, I, c, {});
      if (g_.INEWTG == 0 || KSTEP_ == 1) break;
      double ERR = 0.0;
      for (int I = 1; I <= NNP_; ++I)
        for (int c = 1; c <= NDIM_; ++c) {
          double e = std::abs(DSPLMT(I, c) - d_.DSPLMTW(I, c));
          if (g_.IERNRG == 1 && std::abs(d_.DSPLMTW(I, c)) >= 1.0e-99)
            e = e / std::abs(d_.DSPLMTW(I, c));
          if (e > ERR) ERR = e;
        }
      if (ERR < g_.TOLNRG) break;
      if (iterations >= g_.NITERG) {
        // No other bound: the increment ends with its last iterate.
        say(m_, &log, {"THE CONVERGENCY IN NEWTONRAPLPHSON CAN NOT BE REACHED"});
        say(m_, &log, {"CHANGING THE PARAMETER WGCG"});
        say(m_, &log, {"MAXIMUM ITERATION NUMBER=", g_.NITERG});
        break;
      }
      const double w = g_.WGCG;
      for (int c = 1; c <= NDIM_; ++c)
        for (int I = 1; I <= NNP_; ++I)
          XYZ_(I, c) = d_.XYZINT(I, c) + w * DSPLMT(I, c) + (1.0 - w) * d_.DSPLMTW(I, c);
    }
    if (!first_of_two) {
      attempt_total_ += iterations;
      log.write(free_form({"ACUMURATE ITERATION STEP IN NEWTON-RALPHSON,  TOTAL,EACH STEP",
                           attempt_total_, iterations}));
      for (int c = 1; c <= NDIM_; ++c)
        for (int I = 1; I <= NNP_; ++I) XYZ_(I, c) = d_.XYZINT(I, c) + DSPLMT(I, c);
      copy_nodes(NNP_, NDIM_, XYZ_, g_.XYZPI);
    }
    copy_stresses(m_, g_.TOXELT, g_.TOXEL);
    if (last) {
      if (ITN == 1) plot_output(m_, d_.sinks, TIME_, XYZ_, g_.XYZO, m_.geometry.IE);
      if (since_plot_ == 10) {
        since_plot_ = 0;
        plot_output(m_, d_.sinks, TIME_, XYZ_, g_.XYZO, m_.geometry.IE);
      }
    }
    return true;
  }

  // Profile values of increment ITN of ITSTEP: Dirichlet the share
  // HDBG / ITSTEP of the step's motion (none in pass 1 of step 1), Cauchy and
  // Neumann P + ITN (Q - P) / ITSTEP.
  void scale_values(int ITSTEP, int ITN, bool first_of_two) {
    const auto& mc = m_.addon.mech;
    const double n = static_cast<double>(ITN), s = static_cast<double>(ITSTEP);
    for (int c = 1; c <= NDIM_; ++c) {
      const int nd = std::min<std::int64_t>(mc.NDPRG[c - 1], d_.HDBG.extent(1));
      for (int j = 1; j <= nd; ++j) d_.HDBGN(j, c) = first_of_two ? 0.0 : d_.HDBG(j, c) / s;
      const int nc = std::min<std::int64_t>(g_.NCPRG[c - 1], d_.QCBG.extent(1));
      for (int j = 1; j <= nc; ++j)
        d_.QCBGN(j, c) = d_.QCBGP(j, c) + n * (d_.QCBG(j, c) - d_.QCBGP(j, c)) / s;
      const int nn = std::min<std::int64_t>(mc.NNPRG[c - 1], d_.QNBG.extent(1));
      for (int j = 1; j <= nn; ++j)
        d_.QNBGN(j, c) = d_.QNBGP(j, c) + n * (d_.QNBG(j, c) - d_.QNBGP(j, c)) / s;
    }
  }

  void apply_boundary() {
    const auto& mech = m_.state.mech;
    GBC(m_, XYZ_, m_.state.mesh.LRN, m_.state.mesh.NT, d_.HDBGN, mech.IDTYPG, mech.NPDBG, d_.QCBGN,
        g_.ICTYPG, g_.NPCBG, g_.ISCG, g_.MCESG, g_.COED, g_.COEN, d_.QNBGN, mech.INTYPG, mech.NPNBG,
        mech.ISNG, mech.DCSLNG, mech.MNESG, d_.ISB, m_.geometry.IE, g_.CMATRX, g_.RLD);
  }

  Stop non_finite(int ITSTEP, int ITN, int I, int c, const std::string& solver_line) const {
    std::string text = "ERROR! GMECH STEP " + std::to_string(KSTEP_) + ", ATTEMPT " +
                       std::to_string(ITSTEP) + ", INCREMENT " + std::to_string(ITN) +
                       ": NON-FINITE DISPLACEMENT AT NODE " + std::to_string(I) + ", COMPONENT " +
                       std::to_string(c);
    if (!solver_line.empty()) text += "\n" + solver_line;
    return Stop(text);
  }

  void solve() {
    const int IPNTGG = m_.addon.mech.IPNTGG;
    const int MAXNP = m_.maxima.MAXNP, MXBW = m_.maxima.MXBW, MXJBD = m_.maxima.MXJBD;
    const int NPITERG = m_.addon.mech.NPITERG;
    RArr2& DSPLMT = m_.state.mech.DSPLMT;
    build_dof_lists(IPNTGG, NNP_, NDIM_, MXBW, m_.state.mesh.LRN, m_.state.mesh.NT, d_.LRNG1,
                    d_.NLRNG1);
    switch (IPNTGG) {
      case 4:
        BICGSTAB_BLOCK(IPNTGG, g_.CMATRX, g_.RLD, DSPLMT, NNP_, MAXNP, MXBW, MXJBD, NPITERG,
                       d_.TOLG, d_.LRNG1, d_.NLRNG1, NDIM_, d_.SA, d_.IJA);
        break;
      case 2:
        BICGSTAB(IPNTGG, g_.CMATRX, g_.RLD, DSPLMT, NNP_, MAXNP, MXBW, MXJBD, NPITERG, d_.TOLG,
                 d_.LRNG1, d_.NLRNG1, NDIM_, d_.SA, d_.IJA);
        break;
      case 3: {
        for (int c = 1; c <= NDIM_; ++c)
          for (int I = 1; I <= NNP_; ++I) d_.RI((c - 1) * NNP_ + I) = DSPLMT(I, c);
        double tol = d_.TOLG;
        BICGSTG(MAXNP, MXBW, NPITERG, NDIM_ * NNP_, g_.CMATRX, d_.RI, d_.LRNG1, d_.NLRNG1, MXJBD,
                NDIM_, m_.gen.IBUG, d_.IPRT, tol, d_.W1, d_.W2, d_.W3, d_.W4, d_.W5, d_.W6, g_.RLD,
                m_.con());
        break;
      }
      case 1:
        DIRECT_SVR(IPNTGG, NNP_, MAXNP * NDIM_, MXBW, MXJBD, d_.LRNG1, d_.NLRNG1,
                   m_.setup_values.IHALFB, NDIM_, g_.CMATRX, g_.RLD, m_.con());
        break;
      default: return;
    }
    dof_solution_to_nodes(IPNTGG, NNP_, NDIM_, g_.RLD, DSPLMT);
  }

  // The step-level test of an attempt; true when it accepts the attempt.
  bool step_test(int ITSTEP) {
    TextSink& log = d_.sinks.log;
    double D[3] = {0.0, 0.0, 0.0};
    for (int c = 1; c <= NDIM_; ++c) {
      double sum = 0.0;
      for (int I = 1; I <= NNP_; ++I) {
        const double e = XYZ_(I, c) - d_.XYZIT(I, c);
        if (d_.IERPTN == 1) {
          if (std::abs(e) > D[c - 1]) D[c - 1] = std::abs(e);
        } else {
          sum += e * e;
        }
      }
      if (d_.IERPTN == 2) D[c - 1] = std::sqrt(sum / (NNP_ - 1));
    }
    const char* names[3] = {"DIFMAX1=", "DIFMAX2=", "DIFMAX3="};
    for (int c = 1; c <= std::min(NDIM_, 3); ++c)
      m_.con().line(free_form({std::string_view(names[c - 1]), D[c - 1]}));
    log.write(free_form({"ACUMURATE ITERATION STEP=", pass_increments_}));
    for (int c = 1; c <= std::min(NDIM_, 3); ++c)
      log.write(free_form({std::string_view(names[c - 1]), D[c - 1]}));
    if (D[0] < d_.TOLDIF && D[1] < d_.TOLDIF && D[2] < d_.TOLDIF) return true;
    if (d_.IDTSUB == 0 && ITSTEP == g_.NTSTEP) {
      m_.con().line(free_form({"NTSTEP IS NOT EFFICIENT TO MAKE PRGRAM GET      CONVERGENCY"}));
      m_.con().line(free_form({"NTSTEP=", g_.NTSTEP}));
      d_.sinks.solution.write(free_form(
          {d_.IERPTN == 1 ? "NTSTEP IS NOT EFFICIENT TO MAKE PRGRAM     GET CONVERGENCY"
                          : "NTSTEP IS NOT EFFICIENT TO MAKE PRGRAM       GET CONVERGENCY"}));
      d_.sinks.solution.write(free_form({"NTSTEP=", g_.NTSTEP}));
      m_.con().wait_enter();
    }
    return false;
  }

  Model& m_;
  NonlinearDriver& d_;
  NONLINEAR_GMECH& g_;
  int KSTEP_;
  double TIME_, DTG_;
  RArr2& XYZ_;
  int NNP_, NDIM_;
  int pass_increments_ = 0, since_plot_ = 0, attempt_total_ = 0;
};

}  // namespace

void DISPLACEMENT(Model& m, NonlinearDriver& d, int KSTEP, double TIME, double DTG, RArr2& XYZ) {
  NewtonDriver(m, d, KSTEP, TIME, DTG, XYZ).run();
}

void GMECH(Model& m, NonlinearDriver& d, int KSTEP, int NSTEP, int& KPLOTG, int NPLOTG, int IGPERT,
           double TIME, double DTG, RArr2& XYZ) {
  if (!(DTG > 0.0)) {
    std::ostringstream v;
    v << DTG;
    throw Stop("ERROR! GMECH STEP " + std::to_string(KSTEP) + ": THE STEP LENGTH DTG = " + v.str() +
               " IS NOT ABOVE 0");
  }
  NONLINEAR_GMECH& nonlinear = m.finite_strain;
  const int NNP = m.gen.NNP, NDIM = m.gen.NDIM;
  if (m.gen.KMODF == 0 && m.gen.KMODC == 0)
    for (int i = 1; i <= NNP; ++i)
      for (int j = 1; j <= nonlinear.NPHG; ++j) nonlinear.SATRN(j, i) = 0.0;

  if (IGPERT == 5 && KSTEP == 1)
    for (int i = 1; i <= NNP; ++i) {
      const double x = XYZ(i, 1), z = XYZ(i, 2);
      const double s = x / 600.0 - 1.0;
      const double gb = std::exp(0.0 - 20.0 * s * s);
      double zp;
      if (!(z > 100.0)) {
        zp = z + 5.0 * gb * (z / 100.0);
      } else {
        const double z1 = z + 5.0 * gb * ((200.0 - z) / 100.0);
        zp = z1 + 100.0 * (z / 100.0 - 1.0);
      }
      for (RArr2* a : {&XYZ, &nonlinear.XYZO, &nonlinear.XYZP}) {
        (*a)(i, 1) = x;
        (*a)(i, 2) = zp;
      }
    }

  if (KSTEP == 1) step_zone(m, d.sinks.plot, 0, TIME, nonlinear.XYZO, m.geometry.IE);

  auto& mech = m.state.mech;
  const auto& mc = m.addon.mech;
  const auto& mx = m.maxima;
  auto interp = [&](const RArr3& values, const RArr3& times, RArr2& current, int c, int MXPR,
                    int MXDP, int NPR, int NDP) {
    INTERPG(ArrayView<const double, 3>(values).block(c), ArrayView<const double, 3>(times).block(c),
            ArrayView<double, 2>(current).block(c), TIME, MXPR, MXDP, NPR, NDP);
  };
  for (int c = 1; c <= NDIM && c <= 3; ++c) {
    const int k = c - 1;
    if (nonlinear.NCNPG[k] != 0)
      interp(nonlinear.QCBFG, nonlinear.TQCBFG, d.QCBG, c, mx.MXCPRG, mx.MXCDPG, nonlinear.NCPRG[k],
             nonlinear.NCDPG[k]);
    if (mc.NNNPG[k] != 0)
      interp(mech.QNBGG, mech.TQNBG, d.QNBG, c, mx.MXNPRG, mx.MXNDPG, mc.NNPRG[k], mc.NNDPG[k]);
    if (mc.NDNPG[k] != 0)
      interp(mech.HDBGG, mech.THDBG, d.HDBG, c, mx.MXDPRG, mx.MXDDPG, mc.NDPRG[k], mc.NDDPG[k]);
  }

  d.TOLG = m.precision.SQEPSM;
  DISPLACEMENT(m, d, KSTEP, TIME, DTG, XYZ);

  copy_nodes(NNP, NDIM, d.VSOLD, d.VSOLDP);
  for (int c = 1; c <= NDIM; ++c)
    for (int i = 1; i <= NNP; ++i) {
      nonlinear.XYZO(i, c) = XYZ(i, c);
      d.VSOLD(i, c) = (XYZ(i, c) - nonlinear.XYZP(i, c)) / DTG;
    }

  if (KPLOTG == NPLOTG) {
    KPLOTG = 0;
    step_zone(m, d.sinks.plot, 1, TIME, XYZ, m.geometry.IE);
  }
  if (KPLOTG != 0 && KSTEP == NSTEP) step_zone(m, d.sinks.plot, 2, TIME, XYZ, m.geometry.IE);
}

}  // namespace qwm
