#include "chemistry/totals/totals.hpp"

#include <vector>

#include "chemistry/totals/substance_walk.hpp"
#include "core/pages.hpp"
#include "setup/iscn.hpp"
#include "setup/model.hpp"

namespace qwm {

namespace {

using totals::add_species;
using totals::kNodeTotals;
using totals::Sums;

inline Sums sum_species(int NODE, int count, int list_col, const IArr2& MG, const RArr2& SPC,
                        const IArr2& ISCN, const RArr2& CP, double ratio) {
  return totals::sum_species<kNodeTotals>(count, list_col, MG, SPC, ISCN, ratio,
                                          [&](int K, double& v) {
                                            v = CP(NODE, K);
                                            return true;
                                          });
}

// The species types that can make a part non-zero: C (aqueous, gas), S
// (sorbed), P (mineral).
struct Parts {
  bool c = false, s = false, p = false;
};

Parts parts_of(int count, int list_col, const IArr2& MG, const IArr2& ISCN) {
  Parts r;
  for (int J = 1; J <= count; ++J) {
    const int type = ISCN(MG(J, list_col), species::kType);
    if (type == 1 || type == 3) r.c = true;
    if (type == 4) r.p = true;
    if (type > 500 && type < 700) r.s = true;
  }
  return r;
}

// Rows 1..n of column I set to +0: pages never written stay uncommitted.
void clear_column(RArr2& A, int I, int n) {
  bounds_check(1, n, A.extent(1));
  zero_bytes(&A(1, I), static_cast<std::size_t>(n) * sizeof(double));
}

}  // namespace

void totals_at_nodes(Model& m, const NodeTotalsCall& call) {
  const int NNP = call.NNP;
  if (NNP < 1) return;
  const IArr2& ISCN = call.ISCN;
  const RArr2& CP = call.CP;
  RArr2 &TP = call.TP, &C = call.C, &S = call.S, &P = call.P;
  // The gas/water ratio of every node; the floors of the last node stay.
  VAR_FIK_THNK& fik = m.addon.fik;
  std::vector<double> ratio(static_cast<std::size_t>(NNP) + 1);
  for (int NODE = 1; NODE <= NNP; ++NODE) {
    fik.THNK = call.THN(NODE);
    fik.FIK = call.FI(NODE);
    SETMINTHG(fik, m.precision.EPSM);
    ratio[static_cast<std::size_t>(NODE)] = fik.THGK / fik.THWK;
  }
  // Column by column; a part that no species type of the variable feeds is
  // +0 at every node, as the node-by-node sums leave it.  The species of a
  // variable are looked up once per column.
  struct Species {
    const double* conc;  // CP column, indexed by node
    double a;
    int type;
  };
  std::vector<Species> sp;
  bounds_check(1, NNP, CP.extent(1));
  const auto column = [&](int I, int count, int list_col, const IArr2& MG, const RArr2& SPC) {
    const Parts parts = parts_of(count, list_col, MG, ISCN);
    sp.clear();
    for (int J = 1; J <= count; ++J) {
      const int K = MG(J, list_col);
      sp.push_back({&CP(1, K) - 1, SPC(J, list_col), ISCN(K, species::kType)});
    }
    const auto commit = [&](RArr2& A) {
      commit_bytes(&A(1, I), static_cast<std::size_t>(NNP) * sizeof(double));
    };
    commit(TP);
    if (parts.c) commit(C);
    if (parts.s) commit(S);
    if (parts.p) commit(P);
    for (int NODE = 1; NODE <= NNP; ++NODE) {
      const double rt = ratio[static_cast<std::size_t>(NODE)];
      Sums r;
      for (const Species& e : sp) {
        const double a = e.a;
        const double c = e.conc[NODE];
        add_species<kNodeTotals>(r, e.type, a, c, rt);
      }
      TP(NODE, I) = r.tp;
      if (parts.c) C(NODE, I) = r.c;
      if (parts.s) S(NODE, I) = r.s;
      if (parts.p) P(NODE, I) = r.p;
    }
    if (!parts.c) clear_column(C, I, NNP);
    if (!parts.s) clear_column(S, I, NNP);
    if (!parts.p) clear_column(P, I, NNP);
  };
  const int NOCM = m.chem_counts.NOCM, NOKIV = m.chem_counts.NOKIV;
  for (int I = 1; I <= NOCM; ++I) column(I, call.NSPCM(I), I, call.MGSCM, call.SPCCM);
  for (int I = 1; I <= NOKIV; ++I) column(NOCM + I, call.NSPKV(I, 1), I, call.MGSKV, call.SPCKV);
  const int width = static_cast<int>(TP.extent(2));
  for (int I = NOCM + NOKIV + 1; I <= width; ++I) {
    for (RArr2* A : {&TP, &C, &S, &P}) clear_column(*A, I, NNP);
  }
}

void TOTAL_0(Model& m, int NODE, const IArr1& NSPCM, const IArr2& MGSCM, const RArr2& SPCCM,
             const IArr2& ISCN, const IArr2& NSPKV, const IArr2& MGSKV, const RArr2& SPCKV,
             const RArr2& CP, const RArr1& THN, const RArr1& FI, RArr2& TP, RArr2& C, RArr2& S,
             RArr2& P) {
  VAR_FIK_THNK& fik = m.addon.fik;
  fik.THNK = THN(NODE);
  fik.FIK = FI(NODE);
  SETMINTHG(fik, m.precision.EPSM);
  const double ratio = fik.THGK / fik.THWK;
  const int NOCM = m.chem_counts.NOCM, NOKIV = m.chem_counts.NOKIV;
  // Each entry of the node's rows written once: the sums of the variables,
  // then 0 over the rest of the declared width.
  const auto store = [&](int I, const Sums& r) {
    TP(NODE, I) = r.tp;
    C(NODE, I) = r.c;
    S(NODE, I) = r.s;
    P(NODE, I) = r.p;
  };
  for (int I = 1; I <= NOCM; ++I)
    store(I, sum_species(NODE, NSPCM(I), I, MGSCM, SPCCM, ISCN, CP, ratio));
  for (int I = 1; I <= NOKIV; ++I)
    store(NOCM + I, sum_species(NODE, NSPKV(I, 1), I, MGSKV, SPCKV, ISCN, CP, ratio));
  const int width = static_cast<int>(TP.extent(2));
  for (int I = NOCM + NOKIV + 1; I <= width; ++I) store(I, Sums{});
}

}  // namespace qwm
