// Flow and heat boundary and source values at a time level: each profile
// kind evaluated once, then the Dirichlet values written into the nodal
// unknowns where the executive is responsible for them.
#include "executive/executive.hpp"
#include "setup/condition_counts.hpp"
#include "setup/flow_boundary_profiles.hpp"
#include "setup/state/heat.hpp"

namespace qwm::executive {

namespace {

// One kind: current values, time and value tables, profiles and points in
// use; the declared extents are the tables' own.
void kind(RArr1& cur, const RArr2& times, const RArr2& values, double t, int nprof, int npts) {
  INTERP(cur, times, values, t, static_cast<int>(times.extent(2)),
         static_cast<int>(times.extent(1)), nprof, npts);
}

// F1..F7: the two source kinds, then the boundary kinds in the order of
// their profile table.
void flow_kinds(Model& m, bool start) {
  auto& f = m.state.flow;
  const auto& flow_counts = m.flow_condition_counts;
  const double t = m.setup_values.TIME;
  if (flow_counts.NSEL != 0) kind(f.SOS, f.TSOSF, f.SOSF, t, flow_counts.NSPR, flow_counts.NSDP);
  if (flow_counts.NWNP != 0) kind(f.WSS, f.TWSSF, f.WSSF, t, flow_counts.NWPR, flow_counts.NWDP);
  auto& bc = f.boundary;
  for (const FlowBoundaryProfile& k : kFlowBoundaryProfiles)
    if (k.in_use(m, start))
      kind(bc.*k.current, bc.*k.times, bc.*k.values, t, flow_counts.*k.profiles,
           flow_counts.*k.points);
}

}  // namespace

void flow_values_at_start(Model& m) {
  flow_kinds(m, true);
  // The Dirichlet heads at time 0 as pressure heads.
  auto& f = m.state.flow;
  const auto& XZ = m.geometry.XZ;
  const double grav = static_cast<double>(m.opt.KGRAV);
  for (int i = 1; i <= m.flow_condition_counts.NDNP; ++i) {
    const int n = f.boundary.NPDBF(i), p = f.boundary.IDTYPF(i);
    f.H(n) = f.boundary.HDB(p) - (XZ(n, 2) * m.tilt.CSFE + XZ(n, 1) * m.tilt.SNFE) * grav;
  }
}

void flow_values_at_step(Model& m) { flow_kinds(m, false); }

void heat_values(Model& m, bool start) {
  auto& h = m.state.heat;
  const auto& heat_counts = m.heat_condition_counts;
  const double t = m.setup_values.TIME;
  if (heat_counts.NSELT != 0)
    kind(h.SOST, h.TSOST, h.SOSFT, t, heat_counts.NSPRTR, heat_counts.NSDPT);
  if (heat_counts.NWNPT != 0)
    kind(h.WSST, h.TWSST, h.WSSFT, t, heat_counts.NWPRT, heat_counts.NWDPT);
  if (heat_counts.NCNPT != 0) kind(h.TCB, h.TTCBF, h.TCBF, t, heat_counts.NCPRT, heat_counts.NCDPT);
  if (heat_counts.NNNPT != 0) kind(h.TNB, h.TTNBF, h.TNBF, t, heat_counts.NNPRT, heat_counts.NNDPT);
  if (heat_counts.NVNPT != 0) kind(h.TVB, h.TTVBF, h.TVBF, t, heat_counts.NVPRT, heat_counts.NVDPT);
  if (heat_counts.NDNPT != 0) kind(h.TDB, h.TTDBF, h.TDBF, t, heat_counts.NDPRT, heat_counts.NDDPT);
  // Dirichlet temperatures of the new level; a node of profile 0 has no
  // condition (as the heat boundary routine and the steady reset treat it).
  for (int i = 1; i <= heat_counts.NDNPT; ++i)
    if (h.IDTYPT(i) != 0) h.TRP(h.NPDBT(i)) = h.TDB(h.IDTYPT(i));
  if (start) {
    for (int k = 1; k <= m.gen.NNP; ++k) {
      h.TR(k) = h.TRP(k);
      h.TRS(k) = h.TRP(k);
    }
  }
}

}  // namespace qwm::executive
