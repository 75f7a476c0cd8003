// Results of a solved state, after the steady phase and after every step:
// flow budget and printout, the steady chemistry state made the previous
// level, chemistry results and printouts, geomechanics, run records and the
// binary record.
#include "executive/copies.hpp"
#include "executive/executive.hpp"
#include "setup/record_events.hpp"
#include "setup/state/mech.hpp"

namespace qwm::executive {

// The value of mode decides which blocks run: flow results need KSSF equal to it and chemistry
// results need KSS equal to it, so a steady call with KSSF = 1 prints no flow. The order of the
// blocks matters, because PROSTY_C and SATRNG are handed to SATURATION_FLOW first and are read
// again by geomechanics and by the binary record at the end.
void results(Model& m, ExecutiveState& x, bool steady) {
  auto& xs = m.executive_services;
  auto& g = m.gen;
  const auto& o = m.opt;
  auto& f = m.state.flow;
  auto& c = m.state.chem;
  const double TIME = m.setup_values.TIME;
  const int mode = steady ? 0 : 1;
  const int stage = steady ? 0 : 1;
  const int flag = steady ? o.KPR0 : x.KPRNT;
  const int step = steady ? 0 : x.ITIME;
  const int nv = g.NOCM + g.NOKIV;

  // Flow results.
  if (g.KMODF == 1 && o.KSSF == mode) {
    xs.GET_DSPLMT_F(m);
    xs.FSFLOWPRE(m);
    xs.FSFLOW(m, stage);
    if (steady) {
      auto& b = m.flow_budget;
      // Cleared after FSFLOW, so amounts booked for the steady state do not carry into the budget
      // of the steps. TFLOW(9) is not part of the clearing and keeps its value.
      for (int i = 1; i <= 10; ++i) b.FLOW(i) = 0.0;
      for (int i = 1; i <= 8; ++i) b.TFLOW(i) = 0.0;
      b.TFLOW(10) = 0.0;
    }
    xs.SATURATION_FLOW(m, x.PROSTY_C, x.SATRNG);
    xs.FPRINT(m, steady ? "STEADY-STATE INITIAL CONDITIONS " : "                                ",
              {.TIME = TIME,
               .KPRNT = flag,
               .NTABLE = x.output_tables,
               .own_tables = &x.flow_tables,
               .ITIME = step});
  }

  // The steady chemistry state becomes the previous level.
  if (steady) {
    // TP, SOLD and POLD must be copied before COLD is formed from them. With T = 5, S = 1 and P =
    // 0.5 at a node, COLD becomes 5 - 1.5 = 3.5.
    if (g.IOPQWM == 0) {
      copy2(c.TP, c.T, x.NNP, nv);
      copy2(c.TW, c.T, x.NNP, nv);
      copy2(c.SOLD, c.S, x.NNP, nv);
      copy2(c.POLD, c.P, x.NNP, nv);
      copy2(c.SOLDP, c.S, x.NNP, nv);
      copy2(c.POLDP, c.P, x.NNP, nv);
      for (int k = 1; k <= nv; ++k)
        for (int i = 1; i <= x.NNP; ++i) c.COLD(i, k) = c.TP(i, k) - (c.SOLD(i, k) + c.POLD(i, k));
      copy2(c.TRKIVP, c.TRKIV, x.NNP, g.NOKIV);
    } else if (g.IOPQWM == 1) {
      // Here SOLD and POLD are not refreshed: COLD is the new total less the sorbed and
      // precipitated amounts already held. Other values of IOPQWM leave the previous level
      // untouched.
      copy2(c.TP, c.T, x.NNP, nv);
      copy2(c.TW, c.T, x.NNP, nv);
      for (int k = 1; k <= nv; ++k)
        for (int i = 1; i <= x.NNP; ++i) c.COLD(i, k) = c.TP(i, k) - (c.SOLD(i, k) + c.POLD(i, k));
    }
  }

  // Chemistry results.
  if (g.KMODC == 1 && o.KSS == mode) {
    xs.MVELT(m);
    if (g.IOPCHN == 1) xs.MVELT_SP(m, x.FMASS);
    xs.SFLOW(m, stage);
    if (steady) {
      // Every row of the table: the rows past the variable-boundary nodes
      // hold nothing.
      for (int k = 1; k <= g.NOCM; ++k)
        for (int n = 1; n <= extent(f.FLOW, 1); ++n) {
          f.FLOW(n, k) = 0.0;
          f.TFLOW(n, k) = 0.0;
        }
    }
    if (g.IOPQWM == 0) xs.CALKD(m);
    xs.PRINTT(m, {.TIME = TIME,
                  .KPRNT = flag,
                  .NTABLE = x.output_tables,
                  .ITIME = step,
                  .ITER = x.transport_iterations});
    if (!steady && g.KMODT == 1) {
      // Reset before each TPRINT call, whereas flow_tables keeps its value from one call to the
      // next.
      x.heat_tables = -2;
      xs.TPRINT(m, {.TIME = TIME,
                    .KPRNT = flag,
                    .NTABLE = x.output_tables,
                    .own_tables = &x.heat_tables,
                    .ITIME = step});
    }
  }

  // Geomechanics.
  if (g.KMODM == 1 && m.addon.ilinr.ILINR == 1 && (steady || g.KBINOUT >= 1)) {
    // The steady state gets here whatever KBINOUT is; a step needs KBINOUT of at least 1.
    xs.GET_RUNTIME_RECORD(m, kCpuLocation, "MECH_BEG");
    if (g.KMODF == 0) {
      // Without a flow module SATURATION_FLOW has not run, so the inputs of GMECH_LINR are set
      // here: porosity from the mechanics state, and either zero SATRNG with unit density or the
      // result of SATURATION_C.
      for (int i = 1; i <= x.MAXNP; ++i) x.PROSTY_C(i) = m.state.mech.PROSTY(i);
      if (g.KMODC == 0) {
        for (int i = 1; i <= x.NNP; ++i) x.SATRNG(i) = 0.0;
        for (int i = 1; i <= x.MAXNP; ++i) f.RHON(i) = 1.0;
      } else {
        xs.SATURATION_C(m, x.SATRNG);
      }
    }
    g.K_MOD_CURRENT = 4;
    xs.GMECH_LINR(m, TIME, {x.SATRNG, x.PROSTY_C, x.TNODEGM, x.TTOTALGM, x.PWP, x.SWLP, x.TERML_P});
    xs.GET_RUNTIME_RECORD(m, kCpuLocation, "MECH_END");
  }

  // Records and the binary record.
  if (steady) {
    xs.GET_RUNTIME_RECORD(m, kCpuSteadyEnd, "STDY_END");
    xs.ITER_COUNTER_GEN(m, kIterStepEnd, x.ITER, 0.0, 0.0);
    // A restarted run writes no steady binary record, while the step branch writes one on each
    // call.
    if (m.restart.IRSTRT == 0) xs.OUTPUT_BINARY(m, x.SATRNG, x.PROSTY_C, x.FMASS, 3);
  } else {
    xs.GET_RUNTIME_RECORD(m, kCpuStepEnd, "LOOP_END");
    xs.ITER_COUNTER_GEN(m, kIterStepEnd, x.ITER, 0.0, 0.0);
    xs.OUTPUT_BINARY(m, x.SATRNG, x.PROSTY_C, x.FMASS, 0);
  }
}

}  // namespace qwm::executive
