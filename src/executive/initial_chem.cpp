// Initial chemical state of the initial phase: from the initial totals to
// the state the first transport solve starts from, then the initial results
// (mass fluxes, boundary budget rates, distribution coefficients, printout).
#include <cstdlib>

#include "core/format.hpp"
#include "executive/copies.hpp"
#include "executive/executive.hpp"
#include "setup/condition_counts.hpp"
#include "setup/printout.hpp"

namespace qwm {

namespace {

// The upstream weighting factors, two elements per output statement, the
// header before every 50th statement.
void weighting_table(Model& m) {
  Unit* printout = open_printout(m);
  if (printout == nullptr) return;
  Unit& u = *printout;
  const auto& WETAB = m.state.flow.WETAB;
  const int NEL = m.gen.NEL;
  int count = 0;
  for (int M1 = 1; M1 <= NEL; M1 += 2) {
    ++count;
    if ((count - 1) % 50 == 0) u.write(" TABLE OF WEIGHTING FACTORS OF EVERY ELEMENTS\n\n");
    if (M1 + 1 <= NEL)
      u.fmt("(1X,I5,1P,4E12.4)",
            {M1, WETAB(1, M1), WETAB(2, M1), WETAB(3, M1), WETAB(4, M1), M1 + 1, WETAB(1, M1 + 1),
             WETAB(2, M1 + 1), WETAB(3, M1 + 1), WETAB(4, M1 + 1)});
    else
      u.fmt("(1X,I5,1P,4E12.4)", {M1, WETAB(1, M1), WETAB(2, M1), WETAB(3, M1), WETAB(4, M1)});
  }
}

// Initial speciation and the previous-level copies of the full path.
void speciation(Model& m, int ITERT) {
  auto& ch = m.state.chem;
  const int NNP = m.gen.NNP, NOSP = m.chem_counts.NOSP, NOCM = m.chem_counts.NOCM,
            NOKIV = m.chem_counts.NOKIV;
  const int NV = NOCM + NOKIV;
  for (int K = 1; K <= NOKIV; ++K) {
    for (int J = 1; J <= 2; ++J) ch.NSPKVK(K, J) = ch.NSPKV(K, J);
    if (ch.NSPKV(K, 2) == 0) ch.NSPKVK(K, 2) = 1;
  }
  if (m.gen.NRXN != 0) {
    OcspitCall call;
    call.ITIME = -1;
    call.ITER = ITERT;
    call.IALT = 0;  // kinetic variables start from 0; component totals kept
    call.IITR = m.opt.IITR;
    call.ICOND = m.opt.ICOND;
    call.NQWMI = 1;  // every node asking for it gets the detailed output
    call.KPRF = 1;
    call.THN = &m.state.flow.THNR;
    call.NSPKV = &ch.NSPKVK;
    m.chemistry_services.OCSPIT(m, call);
    for (int I = 1; I <= NOSP; ++I)
      for (int N = 1; N <= NNP; ++N) ch.CP(N, I) = ch.CW(N, I);
    for (int N = 1; N <= NNP; ++N)
      for (int I = 1; I <= NOSP; ++I) ch.CNUTP(I, N) = ch.CNUT(I, N);
  } else {
    for (int K = 1; K <= NV; ++K)
      for (int N = 1; N <= NNP; ++N) {
        ch.C(N, K) = ch.T(N, K);
        ch.S(N, K) = 0.0;
        ch.P(N, K) = 0.0;
      }
  }
  using executive::copy2;
  copy2(ch.TP, ch.T, NNP, NV);
  copy2(ch.TW, ch.T, NNP, NV);
  copy2(ch.SOLD, ch.S, NNP, NV);
  copy2(ch.POLD, ch.P, NNP, NV);
  copy2(ch.SOLDP, ch.S, NNP, NV);
  copy2(ch.POLDP, ch.P, NNP, NV);
  for (int K = 1; K <= NV; ++K)
    for (int N = 1; N <= NNP; ++N) ch.COLD(N, K) = ch.TP(N, K) - (ch.SOLD(N, K) + ch.POLD(N, K));
  copy2(ch.TRKIVP, ch.TRKIV, NNP, NOKIV);
}

}  // namespace

void INITIAL_CHEMICAL_STATE(Model& m, RArr2& THPRP, RArr3& FMASS, int& ITERT, int& NTABLE) {
  using executive::copy1;
  using executive::copy2;
  auto& xs = m.executive_services;
  auto& ch = m.state.chem;
  auto& f = m.state.flow;
  auto& o = m.opt;
  const int NNP = m.gen.NNP, NV = m.chem_counts.NOCM + m.chem_counts.NOKIV;

  xs.NODVA2(m);
  copy1(f.THNRO, f.THNR, NNP);

  if (o.KSS >= 0 && m.gen.IOPQWM == 0) speciation(m, ITERT);
  if (m.gen.IOPQWM == 1) {
    copy2(ch.T, ch.TP, NNP, NV);
    copy2(ch.TW, ch.TP, NNP, NV);
    // COLD too, as after a step: the Eulerian inflow rows of the first
    // Lagrangian-Eulerian step (ILEBF 1) and the side terms of the inflow
    // nodes that take water along the sides read it as the old level.
    for (int K = 1; K <= m.chem_counts.NOCM; ++K)
      for (int N = 1; N <= NNP; ++N) ch.COLD(N, K) = ch.TP(N, K) - (ch.SOLD(N, K) + ch.POLD(N, K));
  }
  // A negative KSS took the initial state from the input as it stands; from
  // here on the run sees only 0 (steady) or a positive value.
  o.KSS = std::abs(o.KSS);

  copy2(f.VXZP, f.VXZ, NNP, m.gen.NDIM);

  if (m.gen.KCWOF < 0) {
    DISPC(f.VXZ, f.VXZP, f.THPR, THPRP, ch.PROP, o.W, o.KSS, ch.AKDC, m.geometry.IE, m.gen.NEL,
          o.IQUAD);
    xs.AFABTA(m, 2);
    weighting_table(m);
  }

  xs.MVELT(m);
  if (m.gen.IOPCHN == 1) xs.MVELT_SP(m, FMASS);
  xs.SFLOW(m, -1);
  // At time 0 the boundary budget shows the rates but no amounts.
  for (int K = 1; K <= m.chem_counts.NOCM; ++K)
    for (int N = 1; N <= m.chem_condition_counts.NVNPC; ++N) {
      f.TFLOW(N, K) = 0.0;
      f.FLOW(N, K) = 0.0;
    }
  if (m.gen.IOPQWM == 0) xs.CALKD(m);
  xs.PRINTT(
      m, {.TIME = m.setup_values.TIME, .KPRNT = o.KPR0, .NTABLE = NTABLE, .ITIME = -1, .ITER = -1});
}

void register_chemistry_value_services(ExecutiveServices& x) {
  x.CHEM_VALUES_COUPLED_START = [](Model& m) { CHEM_VALUES(m, ChemValues::coupled_start, 0.0); };
  x.CHEM_VALUES_FULL_START = [](Model& m, double TIME) {
    CHEM_VALUES(m, ChemValues::full_start, TIME);
  };
  x.CHEM_VALUES_STEP = [](Model& m, double TIME) { CHEM_VALUES(m, ChemValues::step, TIME); };
  x.INITIAL_CHEMICAL_STATE = [](Model& m, RArr2& THPRP, RArr3& FMASS, int& ITERT, int& NTABLE) {
    INITIAL_CHEMICAL_STATE(m, THPRP, FMASS, ITERT, NTABLE);
  };
}

}  // namespace qwm
