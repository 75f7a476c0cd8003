/*
 * Corrects equilibrium and rate constants for activity, solves dense systems, sums component
 * totals by phase and keeps track of which minerals and kinetic solids are present. The routines
 * share their state through the arrays of SpeciationCall. ACOEF fills GAMA, which MODIFK and
 * MODBFK then read, so it has to run before them for the constants to match the current
 * concentrations. NPPT gives each accepted mineral a pivot species in INDPS, DISOLV clears that
 * entry again, and MSP2EQ turns the nonzero entries into equation rows, so it belongs after either
 * of them.
 */
#include "chemistry/solver/support.hpp"

#include <cmath>

#include "core/format.hpp"
#include "core/stop.hpp"
#include "setup/model.hpp"
#include "setup/standin.hpp"

namespace qwm::speciation_support {

namespace {
// Column 3 equal to 3 is a lasting state, while NPPT and DISOLV move kinetic species between 1 and
// 0.
bool held(const IArr2& ISCN, int s) { return ISCN(s, 3) == 3 || ISCN(s, 3) == 1; }
// Text is dropped silently when the print unit is 0 or not open, so a caller that must stop also
// throws.
void print(Model& m, const std::string& text) {
  if (m.fid.IUNIT_PRINT != 0 && m.io.units.is_open(m.fid.IUNIT_PRINT))
    m.unit(m.fid.IUNIT_PRINT).write(text);
}
}  // namespace

double ACOEF(Model& m, const RArr1& C, SpeciationCall& c) {
  const auto& ch = m.chem;
  const auto& z = m.zrx;
  const IArr2& ISCN = *c.ISCN;
  const RArr1& VJ = *c.VJ;
  RArr1& GAMA = *c.GAMA;
  double CTOT[2] = {0.0, 0.0}, SI[2] = {0.0, 0.0};
  int last = 0;
  for (int i = 1; i <= ch.NOSP; ++i) {
    const int type = ISCN(i, 1);
    if (i == ch.LNE || i == ch.water_species || i == ch.air_species || type >= 4) continue;
    // A type below 4 other than 1 and 3 joins the phase of the species counted before it, which
    // makes the species order matter.
    int ph = last;
    if (type == 1) ph = 0;
    if (type == 3) ph = 1;
    last = ph;
    double x = C(i);
    // C holds an activity for LNH, so the GAMA of the previous pass turns it into a concentration.
    // GAMA(LNH) must therefore be set and nonzero on entry.
    if (i == ch.LNH) x = C(i) / GAMA(i);
    if (x < 0.0) x = 0.0;
    CTOT[ph] += VJ(i) * x;
    SI[ph] += x * VJ(i) * VJ(i);
  }
  // The net charge is added as if unit-charge ions balanced it. A lone +1 ion at 0.1 gives 0.1 +
  // 0.1 = 0.2, hence ionic strength 0.1, the same as a balanced +1/-1 pair at 0.1 each.
  for (int p = 0; p < 2; ++p) SI[p] += std::fabs(CTOT[p]);
  const double ionic = 0.5 * SI[0];
  if (z.IACTC <= 0) {
    for (int i = 1; i <= ch.NOSP; ++i) GAMA(i) = 1.0;
    return ionic;
  }
  // Doubled because CI halves it again. The returned strength was taken earlier, so it still
  // reflects C and not AIONST.
  if (z.IACTC == 1) SI[0] = SI[1] = 2.0 * z.AIONST;
  double CI[2], FI[2];
  for (int p = 0; p < 2; ++p) {
    CI[p] = 0.5 * SI[p];
    const double s = std::sqrt(CI[p]);
    // The part of the exponent that scales with charge squared. With A = 0.5, B = 1, C = 0 and
    // strength 0.01, s is 0.1 and FI is 0.5 * 0.1 / 1.1 = 0.045; with D = E = 0 a charge of 2 then
    // gives X = 0.18 and GAMA = 0.66.
    FI[p] = z.A * (s / (z.B * s + 1.0) + z.C * CI[p]);
  }
  for (int i = 1; i <= ch.NOSP; ++i) {
    const int type = ISCN(i, 1);
    if (type != 1 && type != 3) {
      GAMA(i) = 1.0;
      continue;
    }
    const int p = type == 1 ? 0 : 1;
    double zi = VJ(i);
    if (i == ch.LNE || i == ch.water_species) zi = 0.0;
    double X = FI[p] * zi * zi - z.D * CI[p] - z.E * CI[p] * CI[p];
    // An exponent beyond 10 in size falls back to GAMA = 1 instead of a coefficient too extreme to
    // use.
    if (std::fabs(X) > 10.0) X = 0.0;
    GAMA(i) = std::pow(10.0, -X);
  }
  return ionic;
}

// Moves the activity coefficients into the constants, so that mass action can be written in
// concentrations. Rows run equilibrium species, exchange species, minerals.
void MODIFK(Model& m, SpeciationCall& c) {
  const auto& ch = m.chem;
  RArr1& EKMQR = *c.EKMQR;
  const RArr1& EKQ = *c.EKQ;
  const RArr1& GAMA = *c.GAMA;
  const IArr2& ISCN = *c.ISCN;
  if (m.zrx.IACTC <= 0) {
    for (int r = 1; r <= ch.NOEQR; ++r) EKMQR(r) = EKQ(r);
    return;
  }
  auto g = [&](int s, bool exch) {
    // These two are carried as activities, so a coefficient here would correct them twice.
    if (s == ch.LNH || s == ch.LNE) return 1.0;
    if (exch && ISCN(s, 1) >= 500 && ISCN(s, 1) <= 699) return 1.0;
    return GAMA(s);
  };
  // Product of coefficient to the power of stoichiometry over the species of row r. For A + 2B
  // with coefficients 0.9 and 0.8 it is 0.9 * 0.64 = 0.576.
  auto product = [&](int r, bool exch) {
    double p = 1.0;
    for (int j = 1; j <= (*c.NSPQR)(r); ++j) {
      const double b = g((*c.MGSQR)(j, r), exch);
      p *= b == 1.0 ? 1.0 : std::pow(b, (*c.STCQR)(j, r));
    }
    return p;
  };
  const int neq = ch.equilibrium_species, nex = ch.exchange_species;
  for (int i = 1; i <= neq; ++i)
    EKMQR(i) = EKQ(i) / GAMA((*c.ISEQVI)(i)) * product(i, false);
  // No division by the product species' own coefficient, unlike the equilibrium rows above; types
  // 500 to 699 enter the product as 1.
  for (int i = 1; i <= nex; ++i) EKMQR(neq + i) = EKQ(neq + i) * product(neq + i, true);
  for (int i = 1; i <= ch.mineral_species; ++i) {
    const int r = neq + nex + i;
    EKMQR(r) = EKQ(r) * product(r, false);
  }
}

void MODBFK(Model& m, SpeciationCall& c) {
  const auto& ch = m.chem;
  for (int k = 1; k <= ch.NOKIR; ++k) {
    if (m.zrx.IACTC <= 0) {
      (*c.FKMKR)(k) = (*c.FFK)(k);
      (*c.BKMKR)(k) = (*c.BBK)(k);
      continue;
    }
    auto side = [&](double K0, int n, const IArr2& MG, const RArr2& ST) {
      // A side without species gets constant 0, whatever K0 is, not K0 times an empty product.
      if (n == 0) return 0.0;
      double p = K0;
      for (int j = 1; j <= n; ++j) {
        const int s = MG(j, k);
        const double b = (s == ch.LNH || s == ch.LNE) ? 1.0 : (*c.GAMA)(s);
        p *= b == 1.0 ? 1.0 : std::pow(b, ST(j, k));
      }
      return p;
    };
    (*c.BKMKR)(k) = side((*c.BBK)(k), (*c.NSPPD)(k), *c.MGSPD, *c.STCPD);
    (*c.FKMKR)(k) = side((*c.FFK)(k), (*c.NSPRT)(k), *c.MGSRT, *c.STCRT);
  }
}

// Gaussian elimination that overwrites A and leaves the solution in R. It returns 0 normally, -1
// for M <= 0 or a zero pivot, and K - 1 when the pivot of step K first drops to EPS times the
// largest starting element; in that last case the solution is still computed.
int DGELG(RArr1& R, RArr2& A, IArr1& IPIV, int NMAX, int M, double EPS) {
  (void)NMAX;
  if (M <= 0) return -1;
  int IER = 0;
  double PIV = 0.0;
  int IR = 1, IC = 1;
  for (int i = 1; i <= M; ++i)
    for (int j = 1; j <= M; ++j)
      if (std::fabs(A(i, j)) > PIV) {
        PIV = std::fabs(A(i, j));
        IR = i;
        IC = j;
      }
  const double TOL = EPS * PIV;
  for (int K = 1; K <= M; ++K) {
    if (PIV <= 0.0) return -1;
    if (IER == 0 && PIV <= TOL) IER = K - 1;
    const double PIVI = 1.0 / A(IR, IC);
    double TB = PIVI * R(IR);
    R(IR) = R(K);
    R(K) = TB;
    if (K == M) break;
    if (IC > K)
      for (int L = K; L <= M; ++L) std::swap(A(L, K), A(L, IC));
    for (int L = K; L <= M; ++L) {
      // Row K is stored divided by its pivot, so back substitution takes the diagonal as 1 and
      // does not read A(K, K).
      TB = L == K ? A(IR, K) : PIVI * A(IR, L);
      A(IR, L) = A(K, L);
      A(K, L) = TB;
    }
    // Distance to the column swapped in, needed to put the unknowns back in order at the end.
    IPIV(K) = IC - K;
    PIV = 0.0;
    for (int II = K + 1; II <= M; ++II) {
      const double F = 0.0 - A(II, K);
      for (int L = K + 1; L <= M; ++L) {
        A(II, L) = A(II, L) + F * A(K, L);
        // The next pivot is searched for during the update, which saves a second sweep over the
        // remaining block.
        if (std::fabs(A(II, L)) > PIV) {
          PIV = std::fabs(A(II, L));
          IR = II;
          IC = L;
        }
      }
      R(II) = R(II) + F * R(K);
    }
  }
  for (int I = M - 1; I >= 1; --I) {
    double TB = R(I);
    for (int L = I + 1; L <= M; ++L) TB -= A(I, L) * R(L);
    // Undoing the column swaps from last to first restores the order each earlier row was stored
    // in. For rows (1, 2) and (3, 4) with R = (5, 11), the pivot 4 swaps the columns, the steps
    // give 2 and 1, and this swap returns (1, 2).
    const int J = I + IPIV(I);
    R(I) = R(J);
    R(J) = TB;
  }
  return IER;
}

// Heap sort of indices: RIAP stays in place and IAP lists it in ascending order, so values (3, 1,
// 2) give IAP = (2, 3, 1).
void INDEXX(int N, const RArr1& RIAP, IArr1& IAP) {
  for (int j = 1; j <= N; ++j) IAP(j) = j;
  if (N <= 1) return;
  int L = N / 2 + 1, IR = N;
  for (;;) {
    int h;
    double q;
    // While L exceeds 1 the heap is being built; afterwards the largest remaining entry moves to
    // the end and the displaced index is sifted down from the top.
    if (L > 1) {
      --L;
      h = IAP(L);
      q = RIAP(h);
    } else {
      h = IAP(IR);
      q = RIAP(h);
      IAP(IR) = IAP(1);
      --IR;
      if (IR == 1) {
        IAP(1) = h;
        return;
      }
    }
    int I = L, J = 2 * L;
    while (J <= IR) {
      if (J < IR && RIAP(IAP(J)) < RIAP(IAP(J + 1))) ++J;
      if (q < RIAP(IAP(J))) {
        IAP(I) = IAP(J);
        I = J;
        J = 2 * J;
      } else {
        J = IR + 1;
      }
    }
    IAP(I) = h;
  }
}

void CNUT2CF(Model& m, const SpeciationCall& c, double& CF1, double& CF2) {
  const auto& ch = m.chem;
  // An index outside 1 to NOSP means no such species, and its factor becomes 0.
  const int w = ch.water_species, a = ch.air_species;
  CF1 = (w >= 1 && w <= ch.NOSP) ? (*c.CN)(w) * (*c.WTMOL)(w) * ch.CUNIT : 0.0;
  CF2 = (a >= 1 && a <= ch.NOSP) ? (*c.CN)(a) : 0.0;
}

double species_factor(const Model& m, const IArr2& ISCN, int s, double CF1, double CF2) {
  if (s == m.chem.water_species || s == m.chem.air_species) return 1.0;
  const int type = ISCN(s, 1);
  return type == 3 ? CF2 : (type >= 601 && type <= 699 ? 1.0 : CF1);
}

void TOTDNP(Model& m, SpeciationCall& c) {
  const auto& ch = m.chem;
  double CF1 = 0.0, CF2 = 0.0;
  CNUT2CF(m, c, CF1, CF2);
  const IArr2& ISCN = *c.ISCN;
  for (int i = 1; i <= ch.NOCM; ++i) {
    double& d = (*c.TOTDC)(i);
    double& n = (*c.TOTNA)(i);
    double& p = (*c.TOTPC)(i);
    double& so = (*c.TOTSC)(i);
    d = n = p = so = 0.0;
    for (int k = 1; k <= (*c.NSPCM)(i); ++k) {
      const int s = (*c.MGSCM)(k, i);
      const int type = ISCN(s, 1);
      const double f = species_factor(m, ISCN, s, CF1, CF2);
      const double a = (*c.SPCCM)(k, i);
      if (type == 1) {
        // CN is an activity for LNH too, so it is divided back to a concentration.
        if (s == ch.LNH) d += a * f * (*c.CN)(s) / (*c.GAMA)(s);
        else if (s != ch.LNE) d += a * f * (*c.CN)(s);
      } else if (type == 3) {
        n += a * f * (*c.CN)(s);
      } else if (type == 4) {
        p += a * f * (*c.CN)(s);
      } else if (type >= 501 && type <= 699) {
        so += a * f * (*c.CN)(s);
      } else if (type > 700) {
        // Discards the aqueous sum gathered so far; aqueous species later in the list still add to
        // it.
        d = 0.0;
      }
    }
  }
}

// Minerals without a pivot species get row 0. With fixed_rows = 5 and INDPS = (0, 7, 3) the rows
// are 0, 6 and 7.
void MSP2EQ(Model& m, SpeciationCall& c, int fixed_rows, IArr1& JEQ) {
  int row = fixed_rows;
  for (int i = 1; i <= m.chem.mineral_species; ++i) {
    const int s = (*c.ISEQMI)(i);
    JEQ(s) = 0;
    if ((*c.INDPS)(i) != 0) JEQ(s) = ++row;
  }
}

void DISOLV(Model& m, SpeciationCall& c, int& precip_count) {
  const int nmin = m.chem.mineral_species;
  IArr1& INDPS = *c.INDPS;
  IArr1& ITCPS = *c.ITCPS;
  for (int i = 1; i <= nmin; ++i)
    if (INDPS(i) != 0 && ITCPS(i) == 1) {
      --c.NPRECI;
      --precip_count;
      (*c.ICELI)(INDPS(i)) = 1;
      // Cleared last, because the value is still needed as an index to mark the released species.
      INDPS(i) = 0;
    }
  IArr2& ISCN = *c.ISCN;
  for (int j = 1; j <= m.chem.kinetic_species; ++j) {
    const int s = (*c.ISKISI)(j);
    if (ISCN(s, 1) == 4 && ISCN(s, 3) == 0 && ITCPS(nmin + j) == 1) {
      // Kinetic solids count in precip_count but not in NPRECI, which covers equilibrium minerals.
      --precip_count;
      ISCN(s, 3) = 1;
    }
  }
}

// Builds one stoichiometric row per mineral and eliminates among them, so that each accepted
// mineral owns a species no other accepted one uses as pivot. On entry change_count stays -1;
// otherwise it grows with each change.
void NPPT(Model& m, SpeciationCall& c, int& precip_count, int& change_count) {
  const auto& ch = m.chem;
  const int nmin = ch.mineral_species;
  IArr2& ISCN = *c.ISCN;
  IArr1& ICELI = *c.ICELI;
  IArr1& IAP = *c.IAP;
  IArr1& INDPS = *c.INDPS;
  RArr2& AW = *c.AW;
  const bool entry = change_count == -1;
  if (!entry && (ch.NOSP > 100 || nmin > 100)) {
    print(m, " INCREASE THE SIZE OF AW IN SUBROUTINE NPPT");
    throw Stop::written("INCREASE THE SIZE OF AW IN SUBROUTINE NPPT");
  }
  if (entry) {
    for (int i = 1; i <= nmin; ++i) INDPS(i) = (*c.ITCPS)(i) = 0;
    c.NPRECI = 0;
  }
  for (int i = 1; i <= nmin; ++i) IAP(i) = 0;
  for (int i = 1; i <= ch.NOSP; ++i) ICELI(i) = 0;
  for (int j = 1; j <= AW.extent(2); ++j)
    for (int i = 1; i <= AW.extent(1); ++i) AW(i, j) = 0.0;
  if (!entry) precip_count = c.NPRECI;
  const int base = ch.equilibrium_species + ch.exchange_species;
  // candidate columns: AW(column, species row), in AW's (MXSPM, MXSPC) layout
  int ncol = 0, first = 0;
  auto add_column = [&](int mineral) {
    ++ncol;
    const int r = base + mineral;
    for (int j = 1; j <= (*c.NSPQR)(r); ++j) AW(ncol, (*c.MGSQR)(j, r)) = (*c.STCQR)(j, r);
    IAP(ncol) = mineral;
  };
  if (entry) {
    for (int i = 1; i <= nmin; ++i)
      if (held(ISCN, (*c.ISEQMI)(i))) add_column(i);
    first = 0;
  } else {
    for (int i = 1; i <= nmin; ++i)
      if ((*c.ITCPS)(i) != 0) add_column(i);
    first = ncol;
    // The flagged minerals must agree with the running count, since new ones are numbered on from
    // it.
    if (first != c.NPRECI) {
      print(m, " ERROR IN SUBROUTINE NPPT: IA NE NPRECP");
      throw Stop::written("ERROR IN SUBROUTINE NPPT: IA NE NPRECP");
    }
    // Read from the end, so an ascending INDTB offers the largest RIAP first; earlier columns have
    // first claim on the pivots.
    for (int q = nmin; q >= 1; --q) {
      const int mi = (*c.INDTB)(q);
      if ((*c.ITCPS)(mi) == 0 && (*c.RIAP)(mi) >= 1.0) add_column(mi);
    }
  }
  for (int s = 1; s <= ch.NOSP; ++s) {
    const bool comp = ISCN(s, 4) == 1 && (held(ISCN, s) || ISCN(s, 1) == 4);
    const bool kin = ISCN(s, 4) == 2 && held(ISCN, s);
    // Blocks species that may not serve as pivot, before the elimination starts.
    if (comp || kin) ICELI(s) = 1;
  }
  for (int q = 1; q <= ncol; ++q) {
    int piv = 0;
    for (int s = 1; s <= ch.NOSP && piv == 0; ++s)
      if (ICELI(s) == 0 && std::fabs(AW(q, s)) > 1.0E-8) piv = s;
    // No free species left means the mineral depends on those already taken. This is fatal on
    // entry, while a later candidate is just passed over.
    if (piv == 0) {
      if (entry) {
        print(m, " PHASE RULE IS VIOLATED BY SPECIFYING TOO MANY");
        print(m, " SPECIES WITH FIXED ACTIVITY:  STOP");
        print(m, list_format({"I =", (*c.ISEQMI)(IAP(q)), "NPRECI =", c.NPRECI}));
        throw Stop::written("PHASE RULE IS VIOLATED BY SPECIFYING TOO MANY SPECIES WITH FIXED ACTIVITY");
      }
      continue;
    }
    INDPS(IAP(q)) = piv;
    ICELI(piv) = 1;
    // Minerals already present get a fresh pivot but are not counted twice.
    if (entry || q > first) {
      ++c.NPRECI;
      precip_count = c.NPRECI;
      if (!entry) ++change_count;
    }
    for (int k = q + 1; k <= ncol; ++k) {
      if (std::fabs(AW(k, piv)) <= 1.0E-8) continue;
      // For rows (1, 1) and (2, 1) with pivot 1, f is -2 and the second row becomes (0, -1),
      // leaving species 2 as its pivot. A second row (1, 1) would vanish and find none.
      const double f = -AW(k, piv) / AW(q, piv);
      AW(k, piv) = 0.0;
      for (int l = 1; l <= ch.NOSP; ++l)
        if (ICELI(l) == 0 && std::fabs(AW(q, l)) > 1.0E-8) AW(k, l) += f * AW(q, l);
    }
  }
  for (int q = 1; q <= ch.kinetic_species; ++q) {
    const int s = (*c.ISKISI)(q);
    const int L = (*c.KI)(q);
    if (ISCN(s, 3) == 3 || L == 0) continue;
    double Q = (*c.EKM)(L);
    for (int j = 1; j <= (*c.NSPKM)(L); ++j) {
      const int t = (*c.MGSKM)(j, L);
      Q *= std::pow((*c.CW)(t) * (*c.GAMA)(t), (*c.STCKM)(j, L));
    }
    // A kinetic solid becomes active when Q reaches 1 or some of it remains, and inactive only
    // when Q is below 1 and none is left.
    if (ISCN(s, 3) == 1 && (Q >= 1.0 || (*c.CW)(s) > 0.0)) {
      ISCN(s, 3) = 0;
      ++precip_count;
      if (!entry) ++change_count;
    } else if (ISCN(s, 3) == 0 && Q < 1.0 && !((*c.CW)(s) > 0.0)) {
      ISCN(s, 3) = 1;
      --precip_count;
      if (!entry) ++change_count;
    }
  }
}

// ISOLVR is tested before mode, so a value of 2 becomes 1 and leaves count untouched even for an
// undo.
void BASWIT(Model& m, SpeciationCall& c, int& count, int ITER, int KTER, int ISWCH, int reason,
            int mode) {
  (void)ITER, (void)KTER, (void)ISWCH;
  // Built before ISOLVR is changed, so the text records the values on entry.
  std::string call = "BASWIT " + std::to_string(mode) + " " + std::to_string(count) + " " +
                     std::to_string(reason) + " " + std::to_string(*c.ISOLVR);
  if (*c.ISOLVR == 2) {
    standin_detail::reached(m, "BASWIT", false, std::move(call));
    *c.ISOLVR = 1;
    return;
  }
  if (mode == 2) {  // nothing is ever switched here, so nothing to give back
    standin_detail::reached(m, "BASWIT", false, std::move(call));
    count = 0;
    return;
  }
  // No species are switched by this version: the node goes to the
  // all-species formulation (the switch itself is reported as not built).
  standin_detail::reached(m, "BASWIT", true, std::move(call));
  print(m, list_format({"*** NO SWITCHING IS PERFORMED --- STOP"}));
  *c.ISOLVR = 1;
}

void BASWITC(Model& m, SpeciationCall& c, RArr2& ATEM, RArr2& ATEK, RArr1& EKQC, int mode) {
  (void)c, (void)ATEM, (void)ATEK, (void)EKQC;
  standin_detail::reached(m, "BASWITC", true, "BASWITC " + std::to_string(mode));
}

void LPOUT(Model& m, SpeciationCall& c, int level) {
  (void)c;
  // Level 0 asks for no printout and leaves no record of the call.
  if (level == 0) return;
  standin_detail::reached(m, "LPOUT", true, "LPOUT " + std::to_string(level));
}

}  // namespace qwm::speciation_support
