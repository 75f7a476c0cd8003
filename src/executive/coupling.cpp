// The coupling iteration of flow, heat and transport, in its steady and its
// transient form: one pass solves flow, then heat and transport, measures the
// changes, and either stops or under-relaxes and goes round again.
#include <cmath>
#include <limits>
#include <string>

#include "core/format.hpp"
#include "core/sentinels.hpp"
#include "core/stop.hpp"
#include "core/stop_context.hpp"
#include "executive/copies.hpp"
#include "executive/executive.hpp"
#include "setup/condition_counts.hpp"
#include "setup/iscn.hpp"
#include "setup/model.hpp"
#include "setup/record_events.hpp"
#include "setup/state/heat.hpp"
#include "setup/state/work.hpp"
#include "setup/utilities.hpp"

namespace qwm::executive {

namespace {

// Repeats flow, heat and transport solves until heads and totals settle or the pass limit is
// reached. coupling_iteration wraps coupling_passes, which saves the state before each solve, runs
// the solvers through the executive services and compares the result with the saved copies HWK,
// TWK and CWK. The same copies serve the under-relaxation, so they must stay untouched from the
// start of a solve to the end of its pass. Each solver result goes through check_finite before it
// is measured or passed on. Where only one of flow and transport takes part, a single pass is
// enough.
constexpr const char* kFmtHeader = "(' COUPLED ITERATION INFORMATION AT ITM =',I5/)";
// Values are matched to the descriptors by position, so a change here needs the same change in the
// argument list. 1PE12.4 puts one digit before the point: 0.00123 prints as 1.2300E-03.
constexpr const char* kFmtFlow =
    "(1X,'*** FLOW PART: '/1X,'ITER=',I3,'  RES=',1PE12.4,'  RD=',1PE12.4,'  NNCVN=',I5,"
    "'  EPSF =',1PE12.4/)";
constexpr const char* kFmtTransport =
    "(1X,'*** TRANSPORT PART: '/1X,'ITER=',I4,'  DIFMAX=',1PE12.4,'  KMXCMP=',I5,'  NPMAX=',"
    "I5,'  EPST=',1PE12.4/)";
constexpr const char* kFmtSteady =
    "(1X,'**** STEADY-STATE COUPLING LOOP DOES NOT CONVERGED AT'/1X,' ITER =',I5,'  NITFTS=',"
    "I5/1X,'DIFMAX =',1PE12.4,' EPST =',1PE12.4,' RES = ',1PE12.4,' EPSF =',1PE12.4/)";
// Takes one value more than the steady text: the step number ITM comes first.
constexpr const char* kFmtTransient =
    "(1X,'**** TRANSIENT COUPLING LOOP DOES NOT CONVERGE AT'/1X,'ITM =',I5,' ITER =',I5,"
    "'  NITFTS=',I5/1X,'DIFMAX =',1PE12.4,' EPST =',1PE12.4,' RES = ',1PE12.4,' EPSF =',"
    "1PE12.4/)";

// Component k is held fixed (its species has status 3) and left out of the
// measures; with the path without reactions no component is.
bool passed_over(const Model& m, int k) {
  const auto& c = m.state.chem;
  // The bound on k must be tested first, since ISCMI is read for components only; a kinetic
  // variable (k above NOCM) is never passed over.
  return k <= m.gen.NOCM && m.gen.IOPQWM != 1 &&
         c.ISCN(c.ISCMI(k), species::kStatus) == species::kFixed;
}

// Compares the heads with HWK, saved before the solve. A head going from 10 to 10.2 gives a change
// of 0.2 and a relative change of 0.02. NNCVN counts the nodes whose absolute change exceeds EPSF;
// RES is the largest absolute change, and it is RES that the convergence test uses.
void flow_measures(Model& m, ExecutiveState& x) {
  const auto& f = m.state.flow;
  // Local accumulators: the state's members could alias the heads and would
  // be stored at every node.  A NaN change keeps the maximum, as fmax does.
  double res = -1.0, rd = -1.0;
  int nncvn = 0;
  const double epsf = x.EPSF;
  for (int i = 1; i <= x.NNP; ++i) {
    const double d = std::abs(f.H(i) - f.HWK(i));
    if (d > res) res = d;
    // A zero earlier head has no relative change and is left out of RD; if every earlier head is
    // zero, RD stays at -1.
    if (f.HWK(i) != 0.0) {
      const double r = std::abs(d / f.HWK(i));
      if (r > rd) rd = r;
    }
    if (d > epsf) nncvn = nncvn + 1;
  }
  x.RES = res;
  x.RD = rd;
  x.NNCVN = nncvn;
}

// Sets the scale for the filter in transport_measure from TW, so TW must already hold the totals
// of this pass. Only the steady form refreshes TCMAX here; a transient pass uses the values it
// finds.
void steady_tcmax(Model& m, const ExecutiveState& x) {
  auto& c = m.state.chem;
  const int nv = m.gen.NOCM + m.gen.NOKIV;
  // Each variable's maximum is independent of the others: scanned column by
  // column.
  for (int j = 1; j <= nv; ++j) {
    double tcmax = -kHuge;
    if (!passed_over(m, j))
      for (int i = 1; i <= x.NNP; ++i)
        if (c.TW(i, j) > tcmax) tcmax = c.TW(i, j);
    c.TCMAX(j) = tcmax;
  }
}

// Finds the largest relative change of a total since TWK was saved, with its variable and node. If
// no change counts, DIFMAX is 0 and the position stays at variable 1, node 1.
void transport_measure(Model& m, ExecutiveState& x) {
  const auto& c = m.state.chem;
  const int nv = m.gen.NOCM + m.gen.NOKIV;
  double difmax = 0.0;
  int kmxcmp = 1, npmax = 1;
  for (int j = 1; j <= nv; ++j) {
    if (passed_over(m, j)) continue;
    // Changes that are tiny beside the variable's maximum are ignored, however large in relative
    // terms. With TCMAX = 0.01 the filter is 1E-6, so a total going from 2E-6 to 2.5E-6 (a change
    // of 5E-7, or 25 percent) does not count.
    const double filter = 1.0E-4 * c.TCMAX(j);
    for (int i = 1; i <= x.NNP; ++i) {
      const double d = std::abs(c.T(i, j) - c.TWK(i, j));
      if (d > filter && c.TWK(i, j) != 0.0) {
        const double r = std::abs(d / c.TWK(i, j));
        if (r > difmax) {
          difmax = r;
          kmxcmp = j;
          npmax = i;
        }
      }
    }
  }
  x.DIFMAX = difmax;
  x.KMXCMP = kmxcmp;
  x.NPMAX = npmax;
}

// Blends the solved values with those saved before the solve: w = 1 keeps the new ones, and w =
// 0.5 turns a head that went from 10 to 12 into 11. T and C use the same weight; temperatures are
// not blended.
void relax(Model& m, const ExecutiveState& x, double w) {
  auto& f = m.state.flow;
  auto& c = m.state.chem;
  const int nv = m.gen.NOCM + m.gen.NOKIV;
  for (int i = 1; i <= x.NNP; ++i) f.H(i) = w * f.H(i) + (1.0 - w) * f.HWK(i);
  for (int j = 1; j <= nv; ++j)
    for (int i = 1; i <= x.NNP; ++i) {
      c.T(i, j) = w * c.T(i, j) + (1.0 - w) * c.TWK(i, j);
      c.C(i, j) = w * c.C(i, j) + (1.0 - w) * c.CWK(i, j);
    }
}

// Saves T and C for the measure and the relaxation, then forms the time derivatives that follow
// from the flow solution. DELT must not be zero.
void transient_preparation(Model& m, const ExecutiveState& x) {
  auto& f = m.state.flow;
  auto& c = m.state.chem;
  copy2(c.TWK, c.T, extent(c.T, 1), extent(c.T, 2));
  copy2(c.CWK, c.C, extent(c.C, 1), extent(c.C, 2));
  copy1(f.RHONP, f.RHON, extent(f.RHON, 1));
  const double rdt = 1.0 / m.opt.DELT;
  for (int e = 1; e <= x.NEL; ++e)
    for (int k = 1; k <= x.NPEMAX; ++k) f.DTHDT(k, e) = (f.TH(k, e) - f.THP(k, e)) * rdt;
  for (int i = 1; i <= x.NNP; ++i) f.DHDT(i) = (f.H(i) - f.HP(i)) * rdt;
  // Called before the loop below reads THNR, THNP and FI; keep this order.
  m.executive_services.NODVA2(m);
  auto& CNSLDA = m.state.work.CNSLDA;
  for (int i = 1; i <= x.NNP; ++i)
    CNSLDA(i) = ((f.THNR(i) * (f.H(i) - f.HP(i)) + f.H(i) * f.THNP(i)) * rdt) / f.FI(i);
}

void heat_block(Model& m, ExecutiveState& x, bool steady) {
  auto& xs = m.executive_services;
  auto& f = m.state.flow;
  auto& h = m.state.heat;
  xs.GET_RUNTIME_RECORD(m, kCpuLocation, "HEAT_BEG");
  // The earlier nodal densities are saved before NODVA4 is called.
  if (!steady) copy1(f.RHONP, f.RHON, x.NNP);
  xs.NODVA4(m);
  xs.DISPT(m);
  xs.AFABTA(m, 3);
  if (m.gen.IPNTS >= 1) copy1(h.TRW, h.TR, x.NNP);
  // Marks the process at work for the code called from here: 1 is flow, 2 heat, 3 transport.
  m.gen.K_MOD_CURRENT = 2;
  if (steady)
    xs.HEATS(m);
  else
    xs.HEATT(m, x.TOLSOL, x.ITIME, x.KPRNT);
  check_finite(m, x, steady ? "HEATS" : "HEATT");
  if (steady) {
    const auto& heat_counts = m.heat_condition_counts;
    for (int k = 1; k <= heat_counts.NDNPT; ++k) {
      const int p = h.IDTYPT(k);
      // Profile 0 means no condition, and the tables are 1-based, so 0 must not be used as an
      // index.
      if (p == 0) continue;
      h.TRW(h.NPDBT(k)) = h.TDB(p);
      h.TR(h.NPDBT(k)) = h.TDB(p);
    }
    // Copied after the prescribed temperatures are set, so that the previous level holds them too.
    copy1(h.TRP, h.TR, extent(h.TR, 1));
    x.heat_tables = -2;
    xs.TPRINT(m, {.TIME = m.setup_values.TIME,
                  .KPRNT = m.opt.KPR0,
                  .NTABLE = x.output_tables,
                  .own_tables = &x.heat_tables,
                  .ITIME = x.ITIME});
  }
  xs.GET_RUNTIME_RECORD(m, kCpuLocation, "HEAT_END");
}

void transport_driver(Model& m, ExecutiveState& x, bool steady) {
  auto& xs = m.executive_services;
  auto& f = m.state.flow;
  const auto& o = m.opt;
  DISPC(f.VXZ, f.VXZP, f.THPR, x.THPRP, m.state.chem.PROP, o.W, o.KSS, m.state.chem.AKDC,
        m.geometry.IE, x.NEL, o.IQUAD);
  xs.AFABTA(m, 2);
  xs.GRDROV(m);
  xs.GET_RUNTIME_RECORD(m, kCpuLocation, "CHEM_BEG");
  m.gen.K_MOD_CURRENT = 3;
  // Stays null when IOPQWM is neither 0 nor 1: no driver runs then, and check_finite, which builds
  // a string from the name, must not be called.
  const char* driver = nullptr;
  const TransportCall call{.TOLSOL = x.TOLSOL,
                           .ITER = x.transport_iterations,
                           .ITIME = x.ITIME,
                           .KPRNT = x.KPRNT,
                           .TIME = m.setup_values.TIME};
  if (m.gen.IOPQWM == 0) {
    if (steady) {
      xs.CHEMIS(m, call);
      driver = "CHEMIS";
    } else {
      xs.CHEMIT(m, call);
      driver = "CHEMIT";
    }
  } else if (m.gen.IOPQWM == 1) {
    if (steady) {
      xs.CHEMIS_S(m, call);
      driver = "CHEMIS_S";
    } else {
      xs.CHEMIT_S(m, call);
      driver = "CHEMIT_S";
    }
  }
  if (driver) check_finite(m, x, driver);
  xs.GET_RUNTIME_RECORD(m, kCpuLocation, "CHEM_END");
}

}  // namespace

namespace {

// Whether v(1 .. n) are all finite: one branch-free pass (NaN and infinity
// fail |v| <= max), so that the usual case costs one streaming read.
bool all_finite(const double* v, int n) {
  bool ok = true;
  for (int i = 0; i < n; ++i) ok &= std::abs(v[i]) <= std::numeric_limits<double>::max();
  return ok;
}

}  // namespace

// The driver's name selects what is examined: heads for HYDROS and HYDROT, temperatures for HEATS
// and HEATT, T and C for any other name. A quick scan of whole columns settles the usual case;
// only when it fails does a node-by-node search find the first bad value to report.
void check_finite(Model& m, const ExecutiveState& x, const char* driver) {
  const std::string d = driver;
  // Always throws. A bad head at node 57 in step 12, pass 3 reads "NON-FINITE RESULT OF HYDROT AT
  // STEP 12, COUPLING PASS 3: H(57) = nan"; a total or concentration also gives its column, as in
  // T(57,4).
  auto stop = [&](const char* var, int node, int column, double v) {
    std::string where = std::string(var) + "(" + std::to_string(node);
    if (column > 0) {
      where += ',';
      where += std::to_string(column);
    }
    where += ")";
    const std::string msg = "NON-FINITE RESULT OF " + d + " AT STEP " + std::to_string(x.ITIME) +
                            ", COUPLING PASS " + std::to_string(x.ITER) + ": " + where + " = " +
                            std::to_string(v);
    printout(m, " " + msg);
    const bool flow = d == "HYDROS" || d == "HYDROT";
    const bool heat = d == "HEATT" || d == "HEATS";
    throw Stop(msg + divergence_hint(m,
                                     flow ? "a smaller time step DELT or another solver code IPNTSF"
                                          : "a smaller time step DELT or another solver code IPNTS",
                                     flow   ? deck_named(m, m.fid.IUNIT_FLOW, "flow deck")
                                     : heat ? deck_named(m, m.fid.IUNIT_HEAT, "heat deck")
                                            : deck_named(m, m.fid.IUNIT_CHEM, "chemistry deck")));
  };
  if (d == "HYDROS" || d == "HYDROT") {
    // NNP is tested first so that the address of element 1 is not formed for an empty mesh.
    if (x.NNP >= 1 && all_finite(&m.state.flow.H(1), x.NNP)) return;
    for (int i = 1; i <= x.NNP; ++i)
      if (!std::isfinite(m.state.flow.H(i))) stop("H", i, 0, m.state.flow.H(i));
  } else if (d == "HEATS" || d == "HEATT") {
    if (x.NNP >= 1 && all_finite(&m.state.heat.TR(1), x.NNP)) return;
    for (int i = 1; i <= x.NNP; ++i)
      if (!std::isfinite(m.state.heat.TR(i))) stop("TR", i, 0, m.state.heat.TR(i));
  } else {
    const auto& c = m.state.chem;
    const int nv = m.gen.NOCM + m.gen.NOKIV;
    bool ok = true;
    for (int j = 1; j <= nv && x.NNP >= 1; ++j)
      ok = ok && all_finite(&c.T(1, j), x.NNP) && all_finite(&c.C(1, j), x.NNP);
    if (ok) return;
    for (int j = 1; j <= nv; ++j)
      for (int i = 1; i <= x.NNP; ++i) {
        if (!std::isfinite(c.T(i, j))) stop("T", i, j, c.T(i, j));
        if (!std::isfinite(c.C(i, j))) stop("C", i, j, c.C(i, j));
      }
  }
}

namespace {
void coupling_passes(Model& m, ExecutiveState& x, bool steady);
}  // namespace

// A stop inside the processes' passes gets a last line naming the phase or
// step and its time, which the solvers and the node routines do not know.
void coupling_iteration(Model& m, ExecutiveState& x, bool steady) {
  try {
    coupling_passes(m, x, steady);
  } catch (const Stop& s) {
    const std::string where = steady ? std::string(" IN THE STEADY-STATE PHASE")
                                     : " AT STEP " + std::to_string(m.gen.ITIMEG) +
                                           " (TIME =" + fortran_format("(1PE13.5)", {m.gen.TIMEG}) +
                                           ")";
    // with_line keeps the exit code and the record of where the message has already been written.
    throw with_line(s, where);
  }
}

namespace {

// Each pass solves flow with the present concentrations, then heat and transport with the new
// flow, and then tests both changes. Every way out is a break, so the steady copies after the loop
// are made however it ends, unless a Stop is thrown.
void coupling_passes(Model& m, ExecutiveState& x, bool steady) {
  auto& xs = m.executive_services;
  auto& g = m.gen;
  const auto& o = m.opt;
  auto& f = m.state.flow;
  auto& c = m.state.chem;
  const int mode = steady ? 0 : 1;
  // A process takes part only if it is switched on and its own steady or transient setting matches
  // this call, so flow may be solved here without transport, or the reverse.
  const bool flow_in = g.KMODF == 1 && o.KSSF == mode;
  const bool chem_in = g.KMODC == 1 && o.KSS == mode;
  const int nv = g.NOCM + g.NOKIV;
  const double w = steady ? o.OMEFT_STEADY : o.OMEFT_TRANSIENT;

  if (!steady && g.KMODF == 0 && g.KCWOF == 2) xs.INPUT_CHEMWOFLOW(m);
  if (g.IBUG != 0 && x.KPRNT != 0) printout(m, fortran_format(kFmtHeader, {x.ITIME}));

  x.ITER = 0;
  for (;;) {
    // Tested before a new pass, after the last one has been relaxed: an unconverged end therefore
    // leaves blended values in H, T and C, while RES and DIFMAX are those measured before
    // blending.
    if (x.ITER >= x.limit) {
      if (steady)
        printout(m, fortran_format(kFmtSteady,
                                   {x.ITER, o.NITFTS_STEADY, x.DIFMAX, x.EPST, x.RES, x.EPSF}));
      else
        printout(m, fortran_format(kFmtTransient, {x.ITIME, x.ITER, o.NITFTS_TRANSIENT, x.DIFMAX,
                                                   x.EPST, x.RES, x.EPSF}));
      xs.ITER_COUNTER_GEN(m, kIterCoupledEnd, x.ITER, x.RES, x.DIFMAX);
      m.nonconv.report("COUPLING", "FLOW-TRANSPORT ITERATION", steady ? 0 : x.ITIME);
      break;
    }
    x.ITER = x.ITER + 1;

    if (flow_in) {
      if (steady) copy1(f.HP, f.H, x.NNP);
      // Must precede the solve: flow_measures and relax both need the heads from before it.
      copy1(f.HWK, f.H, x.NNP);
      xs.RHOMU0(m, x.ICOUPL, c.C, f.RHO);
      xs.NODVA4(m);
      xs.SROSTR(m, x.ICOUPL);
      xs.GET_RUNTIME_RECORD(m, kCpuLocation, "FLOW_BEG");
      g.K_MOD_CURRENT = 1;
      if (steady)
        xs.HYDROS(m, x.ITIME, m.setup_values.TIME, x.ICOUPL, x.flow_solves);
      else
        xs.HYDROT(m, x.ITIME, m.setup_values.TIME, x.ICOUPL, x.flow_solves);
      check_finite(m, x, steady ? "HYDROS" : "HYDROT");
      xs.GET_RUNTIME_RECORD(m, kCpuLocation, "FLOW_END");
      if (steady) {
        xs.RHOMU0(m, x.ICOUPL, c.C, f.RHO);
        xs.NODVA4(m);
        // The steady form copies after RHOMU0, so both levels hold the same density. The transient
        // form below copies before it, so RHOP keeps the density used in the solve.
        copy2(f.RHOP, f.RHO, extent(f.RHO, 1), extent(f.RHO, 2));
        xs.SROSTR(m, x.ICOUPL);
      } else {
        copy2(f.RHOP, f.RHO, x.NPEMAX, x.NEL);
        xs.RHOMU0(m, x.ICOUPL, c.C, f.RHO);
        xs.NODVA4(m);
        xs.SROSTR(m, x.ICOUPL);
      }
      // Without transport there is nothing to iterate with, so the first flow solution stands
      // unmeasured and unrelaxed.
      if (!chem_in) {
        xs.ITER_COUNTER_GEN(m, kIterNoCoupling, 0, 0.0, 0.0);
        break;
      }
      flow_measures(m, x);
      if (g.IBUG != 0 && x.KPRNT != 0)
        printout(m, fortran_format(kFmtFlow, {x.ITER, x.RES, x.RD, x.NNCVN, x.EPSF}));
    }

    if (chem_in) {
      if (steady) {
        copy2(c.TWK, c.T, x.NNP, nv);
        // TW is filled before steady_tcmax, which scans it.
        copy2(c.TW, c.T, x.NNP, nv);
        copy2(c.CWK, c.C, x.NNP, nv);
        steady_tcmax(m, x);
        // In the steady form the previous level of velocity and moisture is set equal to the
        // current one before transport reads them.
        copy2(f.VXZP, f.VXZ, x.NNP, x.NDIM);
        copy2(f.THP, f.TH, x.NPEMAX, x.NEL);
        copy2(x.THPRP, f.THPR, x.NPEMAX, x.NEL);
      } else {
        transient_preparation(m, x);
      }
      if (g.KMODT == 1) heat_block(m, x, steady);
      transport_driver(m, x, steady);
      if (!steady && g.IOPQWM == 0) {
        xs.GET_RUNTIME_RECORD(m, kCpuLocation, "EQRT_BEG");
        xs.EQ_RATE_X(m);
        xs.GET_RUNTIME_RECORD(m, kCpuLocation, "EQRT_END");
      }
      if (!flow_in) {
        xs.ITER_COUNTER_GEN(m, kIterNoCoupling, 0, 0.0, 0.0);
        break;
      }
      transport_measure(m, x);
      if (g.IBUG != 0 && x.KPRNT != 0)
        printout(m, fortran_format(kFmtTransport, {x.ITER, x.DIFMAX, x.KMXCMP, x.NPMAX, x.EPST}));
    }

    xs.GET_RUNTIME_RECORD(m, kCpuEndCoupled, "CPLD_END");
    // With a limit of one pass, the solved values are kept as they are: no convergence test, no
    // relaxation and no report of non-convergence.
    if (x.limit == 1) {
      xs.ITER_COUNTER_GEN(m, kIterNoCoupling, 0, 0.0, 0.0);
      break;
    }
    xs.ITER_COUNTER_GEN(m, kIterCoupled, x.ITER, x.RES, x.DIFMAX);
    // The first pass never ends the loop, even with both changes within tolerance. A converged
    // pass leaves before relax, so its solved values are kept unblended.
    if (x.ITER >= 2 && x.RES <= x.EPSF && x.DIFMAX <= x.EPST) {
      xs.ITER_COUNTER_GEN(m, kIterCoupledEnd, x.ITER, x.RES, x.DIFMAX);
      break;
    }
    relax(m, x, w);
  }

  // The previous level takes the final steady state, so that differences such as H - HP and TH -
  // THP are zero when the steady form ends.
  if (steady) {
    copy1(f.HP, f.H, x.NNP);
    copy2(f.THP, f.TH, x.NPEMAX, x.NEL);
    copy2(x.THPRP, f.THPR, x.NPEMAX, x.NEL);
  }
}

}  // namespace

}  // namespace qwm::executive
