// Chemistry boundary and source values at a time level: every listed
// chemical's profiles evaluated at the time, the species values of each
// entry turned into totals of the transported variables, and the Dirichlet
// totals written into the nodal totals.  One routine serves the three
// editions; what differs between them is in the plan table below.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "executive/executive.hpp"
#include "setup/condition_counts.hpp"
#include "setup/iscn.hpp"

namespace qwm {

namespace {

// What one edition does.
struct ValuesPlan {
  bool sides;                // variable, Cauchy and Neumann kinds
  bool sides_cleared_first;  // their current values cleared before anything else
  bool dirichlet_first;      // the chemical loop visits the Dirichlet kind first
  bool extra_slots;          // the two extra chemical slots of sources and wells
  bool equilibrium_totals;   // TOTALEV_SS after each TOTAL_SS
  int last_dirichlet_type;   // with reactions: transport types 1..this are prescribed
  bool dirichlet_tw;         // with reactions: TW := TP at a Dirichlet node as well
  bool dirichlet_kinetic;    // without reactions: the kinetic variables too
  bool mobile_from_start;    // ends with CMINER from CP and C from COLD
};

constexpr ValuesPlan kPlans[] = {
    // coupled start
    {false, false, true, false, false, 3, true, false, true},
    // full start
    {true, true, false, true, false, 3, false, true, false},
    // step
    {true, false, false, true, true, 2, true, true, false},
};

// One profile kind of the chemistry tables.
struct Kind {
  RArr2& cur;           // (profile, chemical)
  const RArr3& times;   // (point, profile, chemical)
  const RArr3& values;  // (point, profile, chemical)
  int nprof, npts;      // profiles and points in use
  int entries;          // entries of the kind
  const IArr1* listed;  // chemicals listed for the kind (none for the extra slots)
};

// Current values of chemical I of the kind at t.
void interpolate(const Kind& k, int I, double t) {
  INTERP(column(k.cur, I), slab(k.times, I), slab(k.values, I), t,
         static_cast<int>(k.times.extent(2)), static_cast<int>(k.times.extent(1)), k.nprof, k.npts);
}

// A listed chemical of a kind with entries.
void interpolate_listed(const Kind& k, int I, double t) {
  if ((*k.listed)(I) == 1 && k.entries != 0) interpolate(k, I, t);
}

// Every declared profile of chemicals 1..NOSP := 0 (one block of whole
// columns; the pages of profiles never written stay uncommitted).
void clear(RArr2& cur, int NOSP) {
  const std::int64_t cols = std::min<std::int64_t>(std::max(NOSP, 0), cur.extent(2));
  if (cols > 0)
    zero_bytes(cur.data(), static_cast<std::size_t>(cur.extent(1) * cols) * sizeof(double));
}

}  // namespace

void CHEM_VALUES(Model& m, ChemValues variant, double TIME) {
  const ValuesPlan& plan = kPlans[static_cast<int>(variant)];
  auto& ch = m.state.chem;
  auto& cs = m.chemistry_services;
  const auto& bc_counts = m.chem_condition_counts;
  const int NOSP = m.chem_counts.NOSP, NOCM = m.chem_counts.NOCM, NOKIV = m.chem_counts.NOKIV;
  const int NV = NOCM + NOKIV;

  const Kind sources{ch.SOS,          ch.TSOSF,        ch.SOSF, bc_counts.NSPRC,
                     bc_counts.NSDPC, bc_counts.NSELC, &ch.IWKS};
  const Kind wells{ch.WSS,          ch.TWSSF,        ch.WSSF, bc_counts.NWPRC,
                   bc_counts.NWDPC, bc_counts.NWNPC, &ch.IWKW};
  const Kind dirichlet{ch.CDB,          ch.TCDBF,        ch.CDBF, bc_counts.NDPRC,
                       bc_counts.NDDPC, bc_counts.NDNPC, &ch.IWKD};
  const Kind variable{ch.CVB,          ch.TCVBF,        ch.CVBF, bc_counts.NVPRC,
                      bc_counts.NVDPC, bc_counts.NVESC, &ch.IWKV};
  const Kind cauchy{ch.CCB,          ch.TCCBF,        ch.CCBF, bc_counts.NCPRC,
                    bc_counts.NCDPC, bc_counts.NCESC, &ch.IWKC};
  const Kind neumann{ch.CNB,          ch.TCNBF,        ch.CNBF, bc_counts.NNPRC,
                     bc_counts.NNDPC, bc_counts.NNESC, &ch.IWKN};

  // Clearing.
  if (plan.sides && plan.sides_cleared_first) {
    clear(ch.CVB, NOSP);
    clear(ch.CCB, NOSP);
    clear(ch.CNB, NOSP);
  }
  clear(ch.CDB, NOSP);
  clear(ch.SOS, NOSP);
  clear(ch.WSS, NOSP);

  // Sources, wells and Dirichlet nodes, chemical by chemical.
  for (int I = 1; I <= NOSP; ++I) {
    if (plan.dirichlet_first) interpolate_listed(dirichlet, I, TIME);
    interpolate_listed(sources, I, TIME);
    interpolate_listed(wells, I, TIME);
    if (!plan.dirichlet_first) interpolate_listed(dirichlet, I, TIME);
  }

  // The extra chemical slots: listed or not, evaluated whenever the kind
  // has entries; only their first profile is cleared.
  if (plan.extra_slots)
    for (int K = NOSP + 1; K <= NOSP + 2; ++K) {
      ch.SOS(1, K) = 0.0;
      ch.WSS(1, K) = 0.0;
      if (bc_counts.NSELC != 0) interpolate(sources, K, TIME);
      if (bc_counts.NWNPC != 0) interpolate(wells, K, TIME);
    }

  // Totals of the sources and wells.
  for (int e = 1; e <= bc_counts.NSELC; ++e) {
    cs.TOTAL_SS(m, e, ch.SOS, ch.ISTYP, ch.SCOLD);
    if (plan.equilibrium_totals) cs.TOTALEV_SS(m, e, ch.SOS, ch.ISTYP, ch.SCOLDR);
  }
  for (int e = 1; e <= bc_counts.NWNPC; ++e) {
    cs.TOTAL_SS(m, e, ch.WSS, ch.IWTYP, ch.WCOLD);
    if (plan.equilibrium_totals) cs.TOTALEV_SS(m, e, ch.WSS, ch.IWTYP, ch.WCOLDR);
  }

  // Variable, Cauchy and Neumann sides.
  if (plan.sides) {
    if (!plan.sides_cleared_first) {
      clear(ch.CVB, NOSP);
      clear(ch.CCB, NOSP);
      clear(ch.CNB, NOSP);
    }
    for (int I = 1; I <= NOSP; ++I) {
      interpolate_listed(variable, I, TIME);
      interpolate_listed(cauchy, I, TIME);
      interpolate_listed(neumann, I, TIME);
    }
    for (int e = 1; e <= bc_counts.NVESC; ++e) cs.TOTAL_VB(m, e, ch.CVB, ch.IVTYP, ch.CVBV);
    for (int e = 1; e <= bc_counts.NCESC; ++e) cs.TOTAL_CNB(m, e, ch.CCB, ch.ICTYP, ch.CCBD);
    for (int e = 1; e <= bc_counts.NNESC; ++e) cs.TOTAL_CNB(m, e, ch.CNB, ch.INTYP, ch.CNBN);
  }

  // Dirichlet nodes, in entry order: a later entry on the same node wins.
  for (int ID = 1; ID <= bc_counts.NDNPC; ++ID) {
    const int NP = ch.NPDB(ID);
    cs.TOTAL_DB(m, ID);
    if (m.gen.IOPQWM == 0) {
      // Only the mobile part is prescribed; the immobile parts of the
      // previous level stay in the node's total.
      for (int K = 1; K <= NV; ++K) {
        const int type = ch.INDTC(K);
        if (type < 1 || type > plan.last_dirichlet_type) continue;
        ch.TP(NP, K) = ch.SOLD(NP, K) + ch.POLD(NP, K) + ch.CDBD(ID, K);
        ch.TD(ID, K) = ch.TP(NP, K);
        if (plan.dirichlet_tw) ch.TW(NP, K) = ch.TP(NP, K);
      }
    } else {
      const int last = plan.dirichlet_kinetic ? NV : NOCM;
      for (int K = 1; K <= last; ++K) {
        ch.TP(NP, K) = ch.TD(ID, K);
        ch.TW(NP, K) = ch.TD(ID, K);
      }
    }
  }

  if (plan.mobile_from_start && m.gen.IOPQWM == 0) {
    const int NNP = m.gen.NNP;
    for (int I = 1; I <= NOSP; ++I)
      if (species::is_solid(ch.ISCN, I))
        for (int N = 1; N <= NNP; ++N) ch.CMINER(N, I) = ch.CP(N, I);
    for (int K = 1; K <= NV; ++K)
      for (int N = 1; N <= NNP; ++N) ch.C(N, K) = ch.COLD(N, K);
  }
}

}  // namespace qwm
