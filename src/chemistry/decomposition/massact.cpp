// Mass-action laws: the law rows are reduced so that each pivot species is
// written in the species that are no pivot, with the coefficients of the
// modified equilibrium constants; the pivot species get roles 3 to 6.
#include <string>
#include <vector>

#include "chemistry/decomposition/decomposition.hpp"
#include "core/format.hpp"
#include "input/chemistry_deck.hpp"
#include "input/general_deck.hpp"
#include "setup/iscn.hpp"
#include "setup/model.hpp"
#include "setup/rate_law_family.hpp"

namespace qwm {

using namespace decomposition;

namespace decomposition {

// Each row of CNEW is one law. EQKMX starts as the identity and follows every row operation, so
// row f ends up holding the weights with which the original constants combine into that of the
// reduced law.
void CPEQK_X(Console& con, PREPOS_VAR& p, RArr2& EQKMX, int NOSP, int NROW, double eps) {
  auto& CNEW = p.CNEW;
  for (int j = 1; j <= NROW; ++j)
    for (int k = 1; k <= NROW; ++k) EQKMX(k, j) = k == j ? 1.0 : 0.0;
  // A law with code 1 contributes no constant. With its diagonal zero the whole column is zero,
  // and no row operation can bring it back.
  for (int j = 1; j <= NROW; ++j)
    if (p.IRACT1(j) == 1) EQKMX(j, j) = 0.0;
  for (int l = 1; l <= p.NPIVMA; ++l) {
    const int f = p.IPTC1(l);
    if (f == 0 || p.IRACT1(f) == 1) continue;
    const int s = p.IPTR1(l);
    double pv = CNEW(f, s);
    // Sign and scale are changed in both matrices. A pivot of -2 beside an entry of 1 becomes 2
    // and -1, then 1 and -0.5, while the weight 1 of that law becomes -1 and then -0.5.
    if (pv < 0.0) {
      for (int n = 1; n <= NOSP; ++n) CNEW(f, n) = -CNEW(f, n);
      for (int n = 1; n <= NROW; ++n) EQKMX(f, n) = -EQKMX(f, n);
      pv = -pv;
    }
    if (pv == 0.0) {
      // No law for this species: its row is left as it stands.
      con.line(" Try to choose Kinetic mineral as component");
      continue;
    }
    if (pv != 1.0) {
      for (int n = 1; n <= NOSP; ++n)
        if (CNEW(f, n) != 0.0) CNEW(f, n) /= pv;
      for (int n = 1; n <= NROW; ++n)
        if (EQKMX(f, n) != 0.0) EQKMX(f, n) /= pv;
    }
    // With the pivot now 1, its species is removed from all other laws, so each reduced law
    // contains one pivot species.
    eliminate(CNEW, NROW, NOSP, f, s, eps, &EQKMX, NROW);
  }
}

}  // namespace decomposition

// Fills one law row per equilibrium pivot and kinetic mineral, lets CPEQK_X reduce them, then
// gives the equilibrium pivots their roles and prints the laws. It needs the pivot entries and
// mineral constants that the first two steps stored.
void PREPOS_04_MASSACT(Model& m) {
  auto& p = *m.prepos;
  auto& s = m.state.chem;
  auto& counts = m.chem_counts;
  Unit& out = general_deck::printout(m);
  const int NOSP = p.NOSP, NGEQR = p.NGEQR;
  auto put = [&](const FortranFormat& f, std::initializer_list<FmtArg> items) {
    out.write(f(items));
  };

  p.CNEW.fill(0.0);
  s.EQKMX.fill(0.0);
  if (NGEQR != 0)
    for (int l = 1; l <= p.NPIVEQ; ++l) {
      p.IPTR1(l) = p.IPTR(l);
      p.IPTC1(l) = p.IPTC(l);
      const int col = p.IPTC1(l);
      // From here on code 1 in IRACT also marks a user-specified law, which has no mass-action
      // form to print.
      if (s.IRXN(s.INIEQ(col), 1) <= -4) p.IRACT(col) = 1;
      p.IRACT1(col) = p.IRACT(col);
      // CNEW is the transpose of the stoichiometry: one row per reaction, one column per species.
      for (int sp = 1; sp <= NOSP; ++sp) p.CNEW(col, sp) = p.AAA(sp, col);
    }
  int n = NGEQR;
  for (int l = p.NPIVEQ + 1; l <= p.NPIVMA; ++l) {
    ++n;
    const int col = p.IPTC1(l);
    for (int sp = 1; sp <= NOSP; ++sp) p.CNEW(n, sp) = p.AAA(sp, col);
    // The column is saved in col first, because the entry now changes its meaning from
    // stoichiometric column to law row. With NGEQR = 5, a first mineral from column 8 gets row 6.
    p.IPTC1(l) = n;
    if (rate_law_family(p.IEQTYP(p.INIKR(col - NGEQR))) == RateLawFamily::user) p.IRACT1(n) = 1;
  }
  CPEQK_X(m.con(), p, s.EQKMX, NOSP, n, rounding_unit(m));

  if (NGEQR != 0) {
    put(layout<"(/,/,1X,'***EQUILIBRIUM SPECIES AND THEIR MODIFIED logK***')">(), {});
    out.write(" Note: user specified mass action is not included in this list");
    out.write("");
  }
  int nkmlaw = 0;
  p.NLAWEQ = p.NLAWEX = p.NLAWUS = p.NLAWMN = 0;
  const std::string equals(56, '='), dashes(56, '-');
  for (int mm = 1; mm <= p.NPIVMA; ++mm) {
    const int r = p.IPTC1(mm), pv = p.IPTR1(mm);
    if (mm == p.NPIVEQ + 1) {
      put(layout<"(/,1X,'***********KINETIC MINERALS***********')">(), {});
      nkmlaw = p.NPIVMA - p.NPIVEQ;
      put(layout<
              "(5X,'*********NO. OF KINETIC MINERAL: ',I5,/,/,5X,' CONSTITUENT SPECIES OF MINERAL ',/,5X,"
              "' ==========================================',/)">(),
          {nkmlaw});
    }
    int k = 0;
    std::vector<int> listed;
    // The class of a law follows from its row number. With LEQORD = 3, LEQEXC = 5, LEQUSR = 6 and
    // NGEQR = 8, row 2 is an equilibrium law, 4 an exchange law, 6 a user law and 7 a mineral law.
    // Row 9 belongs to a kinetic mineral, which keeps its kinetic role.
    if (r > p.LEQEXC && r <= p.LEQUSR) {
      ++p.NLAWUS;
      s.ISCN(pv, species::kRole) = species::kUserLaw;
      s.ISCN(pv, species::kIndex) = p.NLAWUS;
    } else {
      for (int sp = 1; sp <= NOSP; ++sp) {
        const double v = p.CNEW(r, sp);
        if (v == 0.0) continue;
        // The row holds the pivot as well as its constituents: the constituents are listed, and
        // meeting the pivot itself assigns the role and the next position.
        if (sp != pv) {
          ++k;
          listed.push_back(sp);
        } else if (r <= p.LEQORD) {
          s.ISCN(pv, species::kRole) = species::kEquilibriumLaw;
          s.ISCN(pv, species::kIndex) = ++p.NLAWEQ;
        } else if (r <= p.LEQEXC) {
          s.ISCN(pv, species::kRole) = species::kExchangeLaw;
          s.ISCN(pv, species::kIndex) = ++p.NLAWEX;
        } else if (r > p.LEQUSR && r <= NGEQR) {
          s.ISCN(pv, species::kRole) = species::kMineralLaw;
          s.ISCN(pv, species::kIndex) = ++p.NLAWMN;
        }
      }
    }
    const bool user = p.IRACT(r) == 1;
    if (mm <= p.NPIVEQ && user) {
      put(layout<
              "(1X,'THIS EQUILIBRIUM REACTION IS THE ',I3,'TH GLOBAL REACTION WHICH IS SPECIFIED BY USER',/)">(),
          {s.INIEQ(r)});
    } else if (mm <= p.NPIVEQ) {
      out.write(layout<"(3X,'NAME: ',A15,'GLOB NO.: ',I5,' TOT NO. OF SPECIES: ',I5,/,3X,A,/,3X,"
                       "' SPECIES NAME ',10X,' GLOBAL NO. ',2X,' STOICHI COEFFI. ',/,3X,A)">()(
          {chemistry_deck::name30(s.SPECN(pv)), pv, k, equals, dashes}));
    }
    // The sign is turned because the constituents move to the other side of the law: a reduced row
    // with 1 for the pivot and -0.5 for a species prints 0.5.
    if (!user)
      for (int sp : listed)
        put(layout<"(5X,A15,10X,I4,10X,F5.1)">(),
            {chemistry_deck::name30(s.SPECN(sp)), sp, -p.CNEW(r, sp)});
    counts.NKMLAW = p.NPIVMA - p.NPIVEQ;
    if (!user) {
      // Sums weight times log constant: a weight of -0.5 on a log K of 4.0 contributes -2.0.
      for (int j = 1; j <= NGEQR + nkmlaw; ++j)
        if (s.EQKMX(r, j) != 0.0) p.EKK(r) += s.EQKMX(r, j) * s.EQK(j);
      put(layout<"(3X,'-----------------------------------------------------',/,5X,"
                 "'log OF EQUILIBRIUM CONSTANT: ',F10.3,/)">(),
          {p.EKK(r)});
    }
  }
  // The loop above did not run in this case, so the count is set here, to zero.
  if (p.NPIVMA == 0) counts.NKMLAW = nkmlaw;
  put(layout<"(/,1X,'LOG10(K) = SUM{ Ai * LOG10(Ki) }')">(), {});
  // Counts the printed laws only, so user-specified ones leave no gap in the numbering.
  int number = 0;
  for (int mm = 1; mm <= p.NPIVEQ; ++mm) {
    const int r = p.IPTC1(mm);
    if (p.IRACT(r) == 1) continue;
    put(layout<"(/,1X,'This is the',I3,'th equi react. and its log K is:',/)">(), {++number});
    for (int j = 1; j <= NGEQR; ++j)
      if (s.EQKMX(r, j) != 0.0)
        put(layout<"(5X,F10.5,3X,'Log K of Reaction No. ',I3,'(ORIGINAL',I3,')')">(),
            {s.EQKMX(r, j), j, s.INIEQ(j)});
  }
}

}  // namespace qwm
