// The executive frame: entry, the three phases in order, the run records of
// the frame and the transient time loop with its time-step control.
#include <algorithm>
#include <cmath>
#include <string>

#include "core/sentinels.hpp"
#include "core/stop.hpp"
#include "executive/copies.hpp"
#include "executive/executive.hpp"
#include "setup/condition_counts.hpp"
#include "setup/iscn.hpp"
#include "setup/printout.hpp"
#include "setup/record_events.hpp"
#include "setup/state/flow_boundary.hpp"
#include "setup/state/heat.hpp"
#include "setup/state/matrix.hpp"
#include "setup/state/time.hpp"
#include "setup/step_law.hpp"

namespace qwm {

void ExecutiveState::enter(const Model& m) {
  MAXNP = m.maxima.MAXNP;
  MAXEL = m.maxima.MAXEL;
  NPEMAX = m.gen.NPEMAX;
  NNP = m.gen.NNP;
  NEL = m.gen.NEL;
  NDIM = m.gen.NDIM;
  NOSP = m.gen.NOSP;
  THPRP.allocate(NPEMAX, MAXEL);
  SATRNG.allocate(NNP);
  PROSTY_C.allocate(MAXNP);
  FMASS.allocate(NNP, NDIM, NOSP);
  TNODEGM.allocate(NNP, NDIM, NDIM);
  TTOTALGM.allocate(NNP, NDIM, NDIM);
  PWP.allocate(NNP);
  SWLP.allocate(NNP);
  TERML_P.allocate(NNP);
}

void QWM43(Model& m) {
  ExecutiveState x;
  QWM43(m, x);
}

void QWM43(Model& m, ExecutiveState& x) {
  auto& xs = m.executive_services;
  x = ExecutiveState{};
  x.enter(m);
  // Heat is solved inside the transport block only; say so rather than
  // leave the user without temperatures and without a word.
  if (m.gen.KMODT == 1 && m.gen.KMODC == 0) {
    const std::string w =
        " WARNING: KMODT = 1 WITH KMODC = 0: HEAT IS SOLVED ONLY WITH CHEMISTRY; NO TEMPERATURES"
        " ARE COMPUTED";
    m.con().line(w);
    executive::printout(m, w);
  }
  if (m.restart.IRSTRT == 0) xs.OUTPUT_BINARY(m, x.SATRNG, x.PROSTY_C, x.FMASS, 1);
  executive::initial_phase(m, x);
  executive::steady_phase(m, x);
  executive::transient_phase(m, x);
  xs.GET_RUNTIME_RECORD(m, kCpuRunEnd, "QWM_ENDS");
  // The last line says how the run ended (after the run records' block, so
  // that nothing but the count of unconverged iterations follows it).
  executive::closing_line(m, x.ending);
}

void register_executive_services(SetupServices&, ExecutiveServices& x) {
  x.RESTART_TIME = [](Model& m, double& TIME, double& DELT, int& KDTCH) {
    RESTART_TIME(m, TIME, DELT, KDTCH);
  };
}

namespace executive {

void printout(Model& m, const std::string& text) { write_printout(m, text); }

void closing_line(Model& m, const char* text) {
  m.con().line(text);
  m.con().flush();
  printout(m, text);
}

namespace {

// A coupled form that may make no pass would solve nothing and report
// non-convergence at every entry.
void check_limit(const ExecutiveState& x, const char* name) {
  if (x.ICOUPL == 1 && x.limit <= 0)
    throw Stop(list_format({"INVALID ", name, "! ", name, "=", x.limit}));
}

// Initial state of flow (the flow block of the initial phase).
void initial_flow(Model& m, ExecutiveState& x) {
  auto& xs = m.executive_services;
  auto& f = m.state.flow;
  const double& TIME = m.setup_values.TIME;
  // The deck's heads where the boundary values replace them: the initial
  // budget reports the water that replacement adds or removes.
  auto& held = m.flow_budget.deck_heads;
  held.assign(static_cast<std::size_t>(std::max(m.flow_condition_counts.NDNP, 0)), 0.0);
  for (int i = 1; i <= m.flow_condition_counts.NDNP; ++i)
    held[static_cast<std::size_t>(i - 1)] = f.H(f.boundary.NPDBF(i));
  flow_values_at_start(m);
  copy1(f.HP, f.H, x.NNP);
  copy2(f.THP, f.TH, x.NPEMAX, x.NEL);
  if (x.ICOUPL == 1) {
    xs.CHEM_VALUES_COUPLED_START(m);
    copy1(m.state.heat.TR, m.state.heat.TRP, x.NNP);
    xs.RHOMU0(m, x.ICOUPL, m.state.chem.COLD, f.RHOP);
    copy2(f.RHO, f.RHOP, extent(f.RHOP, 1), extent(f.RHOP, 2));
    xs.SROSTR(m, x.ICOUPL);
  }
  xs.NODVA0(m);
  xs.NODVA4(m);
  copy1(f.RHONP, f.RHON, x.NNP);
  xs.SPROP(m);
  copy2(x.THPRP, f.THPR, x.NPEMAX, x.NEL);
  xs.VELT(m);
  for (int k = 1; k <= m.gen.NBNP; ++k) {
    f.BFLXF(k, 2) = 0.0;
    f.BFLXWF(k) = 0.0;
  }
  xs.FSFLOW(m, -1);
  auto& b = m.flow_budget;
  for (int i = 1; i <= 10; ++i) b.FLOW(i) = 0.0;
  for (int i = 1; i <= 8; ++i) b.TFLOW(i) = 0.0;
  b.TFLOW(10) = 0.0;
  xs.SATURATION_FLOW(m, x.PROSTY_C, x.SATRNG);
  x.flow_tables = 0;
  xs.FPRINT(m, "INPUT INITIAL CONDITIONS        ",
            {.TIME = TIME,
             .KPRNT = m.opt.KPR0,
             .NTABLE = x.output_tables,
             .own_tables = &x.flow_tables,
             .ITIME = -1});
}

}  // namespace

void initial_phase(Model& m, ExecutiveState& x) {
  auto& xs = m.executive_services;
  auto& g = m.gen;
  auto& o = m.opt;
  auto& f = m.state.flow;
  auto& c = m.state.chem;
  double& TIME = m.setup_values.TIME;
  TIME = 0.0;
  x.ITIME = -1;
  x.ICOUPL = (g.KMODF == 1 && g.KMODC == 1 && o.KSS == o.KSSF) ? 1 : 0;
  // Constant fluid properties outside the coupled mode.
  if (x.ICOUPL == 0) {
    fill2(f.RHOM, 1.0, x.NPEMAX, x.NEL);
    fill2(f.AMUM, 1.0, x.NPEMAX, x.NEL);
    fill2(f.GRHOVM, 0.0, x.NPEMAX, x.NEL);
    f.RHSTRM.fill(1.0);
    f.RHSTRN.fill(1.0);
    f.RHSTRW.fill(1.0);
  }
  const int nv = g.NOCM + g.NOKIV;
  copy2(c.C, c.COLD, x.NNP, nv);
  copy2(c.S, c.SOLD, x.NNP, nv);
  copy2(c.P, c.POLD, x.NNP, nv);
  copy2(c.SOLDP, c.SOLD, x.NNP, nv);
  copy2(c.POLDP, c.POLD, x.NNP, nv);
  // Each variable's rows are one block (pages of a large MXJBD that hold
  // nothing are handed back, not written).
  auto& R = m.state.mat.RMTRX;
  if (x.NNP >= 1 && m.maxima.MXJBD >= 1) {
    bounds_check(1, m.maxima.MXJBD, R.extent(1));
    bounds_check(2, x.NNP, R.extent(2));
    for (int k = 1; k <= nv; ++k)
      zero_bytes(&R(1, 1, k), static_cast<std::size_t>(m.maxima.MXJBD) *
                                  static_cast<std::size_t>(x.NNP) * sizeof(double));
  }
  fill2(f.VAVG, 0.0, x.NNP, x.NDIM);

  if (g.KMODF == 1) initial_flow(m, x);

  if (g.KMODC == 1) {
    xs.CHEM_VALUES_FULL_START(m, TIME);
    xs.TRANSPORT_START_STATE(m, x.THPRP);
    xs.INITIAL_CHEMICAL_STATE(m, x.THPRP, x.FMASS, x.transport_iterations, x.output_tables);
    if (g.KMODT == 1) {
      heat_values(m, true);
      xs.DISPT(m);
      x.heat_tables = -2;
      xs.TPRINT(m, {.TIME = TIME,
                    .KPRNT = o.KPR0,
                    .NTABLE = x.output_tables,
                    .own_tables = &x.heat_tables,
                    .ITIME = x.ITIME});
    }
  } else {
    // The reference moisture content of the storage change is otherwise set
    // by the initial chemical state only.
    copy1(f.THNRO, f.THNR, x.NNP);
  }
  if (m.restart.IRSTRT == 0) xs.OUTPUT_BINARY(m, x.SATRNG, x.PROSTY_C, x.FMASS, 2);
}

void steady_phase(Model& m, ExecutiveState& x) {
  auto& xs = m.executive_services;
  auto& g = m.gen;
  auto& o = m.opt;
  m.setup_values.TIME = 0.0;
  x.ITIME = 0;
  x.TOLSOL = 0.5 * o.TOLA;
  x.KPRNT = o.KPR0;
  if (!((g.KMODF == 1 && o.KSSF == 0) || (g.KMODC == 1 && o.KSS == 0) ||
        (g.KMODM == 1 && m.addon.kssg.KSSG == 0)))
    return;
  if (g.KMODF == 1) x.EPSF = o.TOLAF + o.TOLAF;
  if (g.KMODC == 1) x.EPST = o.TOLA + o.TOLA;
  xs.GET_RUNTIME_RECORD(m, kCpuSteadyBegin, " STD_BEG");
  x.ICOUPL = (g.KMODF == 1 && g.KMODC == 1 && o.KSSF == 0 && o.KSS == 0) ? 1 : 0;
  x.limit = x.ICOUPL == 1 ? o.NITFTS_STEADY : 1;
  check_limit(x, "NITFTS_STEADY");
  coupling_iteration(m, x, true);
  results(m, x, true);
}

void previous_total_bounds(Model& m) {
  auto& g = m.gen;
  auto& c = m.state.chem;
  const int nnp = g.NNP, nv = g.NOCM + g.NOKIV;
  auto fixed = [&](int k) {
    return k <= g.NOCM && c.ISCN(c.ISCMI(k), species::kStatus) == species::kFixed;
  };
  if (g.IOPQWM == 0) {
    // One pass per variable gives both bounds.
    const bool with_max = m.opt.KSS == 1;
    for (int k = 1; k <= nv; ++k) {
      if (fixed(k)) {
        if (with_max) c.TCMAX(k) = -kHuge;
        continue;
      }
      const int s = k <= g.NOCM ? c.ISCMI(k) : 0;
      const bool absolute = s == g.LNH || s == g.LNE;
      double t = kHuge, tcmax = -kHuge;
      if (absolute) {
        for (int i = 1; i <= nnp; ++i) {
          const double v = c.TP(i, k);
          t = std::min(t, std::abs(v));
          if (v > tcmax) tcmax = v;
        }
      } else {
        for (int i = 1; i <= nnp; ++i) {
          const double v = c.TP(i, k);
          t = std::min(t, v);
          if (v > tcmax) tcmax = v;
        }
      }
      c.TMIN(k) = t;
      if (with_max) c.TCMAX(k) = tcmax;
    }
  } else if (g.IOPQWM == 1) {
    for (int k = 1; k <= nv; ++k) {
      c.TCMAX(k) = -kHuge;
      c.TMIN(k) = kHuge;
    }
    for (int k = 1; k <= g.NOCM; ++k)
      for (int i = 1; i <= nnp; ++i) {
        if (c.TP(i, k) > c.TCMAX(k)) c.TCMAX(k) = c.TP(i, k);
        c.TMIN(k) = std::min(c.TMIN(k), c.TP(i, k));
      }
  }
}

namespace {

void end_of_step_copies(Model& m, const ExecutiveState& x) {
  auto& g = m.gen;
  auto& c = m.state.chem;
  auto& h = m.state.heat;
  const int nnp = x.NNP, nv = g.NOCM + g.NOKIV;
  if (g.KMODT == 1) {
    copy1(h.TRP, h.TR, nnp);
    copy2(h.VTRKTP, h.VTRKT, nnp, x.NDIM);
  }
  if (g.IOPQWM == 0) {
    // The older levels move back one place and the mobile part follows from
    // the new totals, in one pass over each variable.
    for (int k = 1; k <= nv; ++k)
      for (int i = 1; i <= nnp; ++i) {
        const double s = c.S(i, k), p = c.P(i, k), t = c.T(i, k);
        c.SOLDP(i, k) = c.SOLD(i, k);
        c.POLDP(i, k) = c.POLD(i, k);
        c.SOLD(i, k) = s;
        c.POLD(i, k) = p;
        c.TP(i, k) = t;
        c.COLD(i, k) = t - (s + p);
      }
    copy2(c.TRKIVP, c.TRKIV, nnp, g.NOKIV);
    copy2(c.CP, c.CW, nnp, g.NOSP);
    copy2(c.CNUTP, c.CNUT, g.NOSP, nnp);
    copy1(c.NPRECIO, c.NPRECIN, nnp);
    copy2(c.INDPSO, c.INDPSN, nnp, extent(c.INDPSN, 2));
  } else if (g.IOPQWM == 1) {
    // COLD too: the Lagrangian boundary rows (ILEBF 1) read it.
    for (int k = 1; k <= g.NOCM; ++k)
      for (int i = 1; i <= nnp; ++i) {
        const double t = c.T(i, k);
        c.TP(i, k) = t;
        c.COLD(i, k) = t - (c.SOLD(i, k) + c.POLD(i, k));
      }
  }
}

}  // namespace

void transient_phase(Model& m, ExecutiveState& x) {
  auto& xs = m.executive_services;
  auto& g = m.gen;
  auto& o = m.opt;
  auto& f = m.state.flow;
  double& TIME = m.setup_values.TIME;
  if (!((g.KMODF == 1 && o.NTIF >= 1) || (g.KMODC == 1 && o.NTI >= 1) ||
        (g.KMODM == 1 && (o.NTI >= 1 || o.NTIF >= 1))))
    return;
  // Set-up.
  if (g.KMODF == 1 && o.NTIF >= 1) o.KSSF = 1;
  if (g.KMODC == 1 && o.NTI >= 1) o.KSS = 1;
  if (m.run_records.K_BINARY_INPUT[0] == 0 && m.flow_condition_counts.NVES != 0 &&
      !(g.KMODF == 0 && g.KMODC == 1)) {
    for (int i = 1; i <= g.NVNPF; ++i) {
      f.boundary.INDRS(i, 1) = f.boundary.NPVBF(i);
      f.boundary.INDRS(i, 2) = 0;
      f.boundary.INDRS(i, 3) = 0;
    }
  }
  x.TOLSOL = 0.5 * o.TOLB;
  x.EPSF = o.TOLBF + o.TOLBF;
  x.EPST = o.TOLB + o.TOLB;
  x.stage = 1;
  m.flow_budget.TFLOW(9) = 0.0;
  if (o.LGRNF == 1) xs.ADVWRK(m, 1);
  if (o.LGRN == 1 || o.LGRNT == 1) xs.ADVWRK(m, 2);
  x.ICOUPL = (g.KMODF == 1 && g.KMODC == 1 && o.KSSF == 1 && o.KSS == 1) ? 1 : 0;
  x.limit = x.ICOUPL == 1 ? o.NITFTS_TRANSIENT : 1;
  check_limit(x, "NITFTS_TRANSIENT");
  x.NTIMAX = std::max(o.NTI, o.NTIF);
  TIME = o.DELT;
  x.KDTCH = 0;
  if (m.restart.IRSTRT == 1) {
    xs.RESTART_TIME(m, TIME, o.DELT, x.KDTCH);
    // The earlier run ended at the restart step by its time limit: nothing
    // is left to compute, and nothing is written.
    if (g.TIMEG >= o.TMAX) {
      x.limit_reached = true;
      x.ending = " TIME LIMIT REACHED!";
      return;
    }
    xs.EXECUTE_RESTART(m);
    // The node chemistry starts the next step from the previous species and
    // precipitation sets, which the files give only as the species.
    if (m.run_records.K_BINARY_INPUT[2] == 1 && g.KMODC == 1 && g.IOPQWM == 0 && g.NRXN != 0)
      xs.RESTART_NODE_CHEMISTRY(m);
    x.flow_solves = g.ITIMEG;
    // The budget's boundary fluxes and totals are not in the result files.
    if (g.KMODF == 1) {
      const std::string note = " NOTE: RESTART AT STEP " + std::to_string(g.ITIMEG) +
                               ": THE CUMULATIVE WATER BUDGET STARTS AT THIS STEP, ITS FIRST "
                               "RATES FROM THE INITIAL BOUNDARY FLUXES";
      m.con().line(note);
      printout(m, note);
    }
  }
  g.ITIMEG = g.ITIMEG + 1;
  g.TIMEG = TIME;
  const int first = g.ITIMEG;
  m.setup_values.first_step = first;
  xs.GET_RUNTIME_RECORD(m, kCpuTransientBegin, "TRNT_BEG");

  auto& st = m.state;
  for (x.ITIME = first; x.ITIME <= x.NTIMAX; ++x.ITIME) {
    // Step start.
    xs.GET_RUNTIME_RECORD(m, kCpuStepBegin, "LOOP_BEG");
    xs.CHK_FOR_BINOUT(m, x.ITIME, x.NTIMAX, o.TMAX);
    x.KPRNT = st.time.KPR(x.ITIME);
    if (g.KMODC == 1) previous_total_bounds(m);
    if (g.KMODF == 1 && o.KSSF == 1) flow_values_at_step(m);
    if (g.KMODC == 1 && g.KMODT == 1 && o.KSS == 1) heat_values(m, false);
    if (g.KMODC == 1 && o.KSS == 1) xs.CHEM_VALUES_STEP(m, TIME);
    copy1(f.HP, f.H, x.NNP);
    copy2(f.VXZP, f.VXZ, x.NNP, x.NDIM);
    copy2(f.THP, f.TH, x.NPEMAX, x.NEL);
    copy2(x.THPRP, f.THPR, x.NPEMAX, x.NEL);
    coupling_iteration(m, x, false);
    results(m, x, false);
    // Step end: what the step wrote reaches a pipe or a file now, not when
    // a buffer fills.
    m.con().flush();
    // The loop's ending is said as the run's last line (QWM43).
    if (g.ITIMEG >= x.NTIMAX) {
      x.limit_reached = true;
      x.ending = " STEP LIMIT REACHED!";
      break;
    }
    if (g.TIMEG >= o.TMAX) {
      x.limit_reached = true;
      x.ending = " TIME LIMIT REACHED!";
      break;
    }
    next_time_level(TIME, o.DELT, x.KDTCH, m.setup_values.DELT0, o.CHNG, o.DELMAX, st.time.TDTCH,
                    o.NDTCHG);
    g.ITIMEG = g.ITIMEG + 1;
    g.TIMEG = TIME;
    end_of_step_copies(m, x);
  }
  xs.GET_RUNTIME_RECORD(m, kCpuTransientEnd, "TRNT_END");
}

}  // namespace executive
}  // namespace qwm
