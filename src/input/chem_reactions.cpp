// Sixth section: the reactions, with their stoichiometry, types and
// constants or rate-law data, sorted into equilibrium order and kinetic
// order.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/listread.hpp"
#include "core/stop.hpp"
#include "input/chemistry_deck.hpp"
#include "input/general_deck.hpp"
#include "input/user_law_reads.hpp"
#include "setup/iscn.hpp"
#include "setup/model.hpp"
#include "setup/rate_law_family.hpp"

namespace qwm {

using chemistry_deck::check_range;

namespace {

constexpr int kSection = 6;

// Both ends count: 500 and 599 are in, 600 is out. One such species in a type -1 or elementary
// kinetic reaction sets its IEQTYP to 0.
bool adsorbed(int code) { return code >= 500 && code <= 599; }

std::string reaction_record(const char* what, int r) {
  return std::string(what) + " of reaction " + std::to_string(r);
}

// A log10 value of a reaction: the log10 K of an equilibrium reaction, or
// the log10 rate constants FFKX, BBKX and log10 K EKKW of an elementary
// kinetic one.  The run takes powers of ten of it (and of sums of such
// terms): beyond 300 in size they overflow to infinity or vanish, and the
// node solves then fail far from this record.  The value is printed in its
// shortest exact form (exponent letter E), so that one just outside the
// range never reads as inside it.
constexpr double kMaxLog10 = 300.0;
void check_log10(Model& m, long long line, const std::string& record, const char* item, double v) {
  // Exactly 300 and -300 pass. A NaN fails this comparison and is refused, which a test for v
  // above the limit would let through.
  if (std::fabs(v) <= kMaxLog10) return;
  char text[32];
  // Writes no closing zero, so the text is used only up to end.
  char* const end = std::to_chars(text, text + sizeof text, v).ptr;
  for (char* c = text; c != end; ++c)
    if (*c == 'e') *c = 'E';
  chemistry_deck::refuse(m, kSection, record,
                         std::string(item) + " = " + std::string(text, end) +
                             " is outside -300 .. 300\n The value comes from " +
                             source_place(chemistry_deck::deck(m), line) + ", item " + item);
}

double read_log_k(Model& m, int r) {
  ListRead rd(chemistry_deck::deck(m));
  double k10 = 0.0;
  rd(k10, "log10 K");
  check_log10(m, rd.line(), reaction_record("equilibrium constant", r), "log10 K", k10);
  return k10;
}

// FFKX, BBKX and EKKW of kinetic reaction r, in one record, into slot n.
void read_rate_constants(Model& m, PREPOS_VAR& p, int r, int n) {
  ListRead rd(chemistry_deck::deck(m));
  const std::pair<double*, const char*> items[] = {
      {&p.FFKX(n), "FFKX"}, {&p.BBKX(n), "BBKX"}, {&p.EKKW(n), "EKKW"}};
  // Each value is checked straight after its read, so that line() still names the line it came
  // from. The value is in its slot before the check.
  for (const auto& [v, item] : items) {
    rd(*v, item);
    check_log10(m, rd.line(), reaction_record("rate constants", r), item, *v);
  }
}

// A count followed by that many values in one record.  With
// negative_is_none a negative count reads no value.
template <class T>
std::vector<T> read_counted(Model& m, const std::string& record, const char* item, int upper,
                            bool negative_is_none = false,
                            std::vector<long long>* lines = nullptr) {
  ListRead rd(chemistry_deck::deck(m));
  int n = 0;
  rd(n, item);
  // Must come before the range check, whose lower bound is 0: a count of -1 then means an empty
  // list instead of a refusal.
  if (negative_is_none && n < 0) n = 0;
  check_range(m, kSection, record, item, n, 0, upper, rd.line(), "MXNSPR of the array-size file");
  std::vector<T> v(n);
  for (auto& x : v) {
    rd(x, item);
    // Runs parallel to the values, so that a later check can name the line of the one it refuses.
    if (lines) lines->push_back(rd.line());
  }
  return v;
}

// A user law's lists checked against what its type reads, before anything
// of the law is stored: at most `capacity` species, at least the species and
// parameters the formula takes by position, and no P2 of 0 where it divides
// the rate.
void check_user_law(Model& m, int r, int t, const char* code, user_laws::Reads reads, int capacity,
                    bool divides_by_p2, const std::vector<int>& species,
                    const std::vector<double>& params) {
  const std::string law = std::string(code) + " = " + std::to_string(t);
  const int ns = static_cast<int>(species.size()), np = static_cast<int>(params.size());
  if (ns > capacity)
    chemistry_deck::refuse(m, kSection, reaction_record("species record", r),
                           law + " lists " + std::to_string(ns) + " species; at most " +
                               std::to_string(capacity) + " are allowed");
  if (ns < reads.species)
    chemistry_deck::refuse(m, kSection, reaction_record("species record", r),
                           law + " reads " + std::to_string(reads.species) +
                               " species; the list gives " + std::to_string(ns));
  if (np < reads.parameters)
    chemistry_deck::refuse(m, kSection, reaction_record("parameter record", r),
                           law + " reads " + std::to_string(reads.parameters) +
                               " parameters; the list gives " + std::to_string(np));
  // P2 is params[1], as the list counts from 0. There is no size test here, so a law that divides
  // by P2 must have reads.parameters of at least 2 for the check above to cover it.
  if (divides_by_p2 && params[1] == 0.0)
    chemistry_deck::refuse(m, kSection, reaction_record("parameter record", r),
                           law + " divides the rate by P2 = 0");
}

}  // namespace

// Reads NRXN reactions in deck order and files each by its type. AAW keeps the coefficients under
// the input number r; once all are read, the equilibrium reactions are put in class order and AAA
// receives the columns in that order, with the kinetic ones behind them. INIEQ and INIKR lead from
// a place to the input number, IRXN leads back.
void READGENERAL_06_RXNET(Model& m) {
  auto& p = *m.prepos;
  auto& s = m.state.chem;
  const int NOSP = m.chem_counts.NOSP;
  const int NGEQR = m.chem_counts.NGEQR;
  const int NOKIR = m.chem_counts.NOKIR;
  const int NRXN = NGEQR + NOKIR;
  const int water = m.chem_counts.water_species;
  constexpr int kMaxSpecies = PREPOS_VAR::kLimit;

  // Cleared before the early return, so that a run without reactions finds zeros and not old
  // values.
  p.AAW.fill(0.0);
  p.AAA.fill(0.0);
  s.EQK.fill(0.0);
  p.FFKX.fill(0.0);
  p.BBKX.fill(0.0);
  int NEQ = 0, NEM = 0, NEX = 0, NES = 0, NKR = 0;
  // Type -1 comes first in the final order and can take its place at once. The other classes start
  // where the one before ends, which is known only after the last record, so their reaction
  // numbers and constants wait in these lists.
  std::vector<int> INIEM, INIEX, INIES;
  std::vector<double> EQM, EQX;
  std::vector<int> NPR;
  if (NRXN == 0) return;

  Unit& u = chemistry_deck::deck(m);
  general_deck::Echo echo(general_deck::printout(m));
  const std::string title = read_fixed_text(u, 80, "title line");
  echo.empty();
  echo.line(title);
  echo.empty();
  echo.empty();
  echo.line(" ****INPUT STOICHIMETRIC COEFFICIENTS*****");
  echo.line(" (EX: A+2B=3C WILL APPEAR AS -1 -2 3)");
  echo.empty();
  std::string head = " R No.  TYPE ", rule = " -----  -----";
  for (int k = 0; k < 6; ++k) {
    head += " SP No  STC ";
    rule += " -----  --- ";
  }
  echo.line(head);
  echo.line(rule);

  std::vector<double> RPNU;
  std::vector<int> IGS;
  std::vector<long long> IGS_line;  // the line each species number was read from
  // Room for the longest reaction allowed; clear() keeps it, so the lists do not grow again from
  // reaction to reaction.
  RPNU.reserve(kMaxSpecies);
  IGS.reserve(kMaxSpecies);
  IGS_line.reserve(kMaxSpecies);
  for (int r = 1; r <= NRXN; ++r) {
    RPNU.clear();
    IGS.clear();
    IGS_line.clear();
    // Reactants (negated), then products.
    int a = 0, b = 0;
    for (int side = 0; side < 2; ++side) {
      ListRead rd(u);
      // n stands for a on the first pass and b on the second. b is still 0 on the first, so a + b
      // is right on both.
      int& n = side == 0 ? a : b;
      rd(n, side == 0 ? "reactant count" : "product count");
      check_range(m, kSection, reaction_record(side == 0 ? "reactant record" : "product record", r),
                  side == 0 ? "reactant count" : "product count", n, 0, kMaxSpecies, rd.line(),
                  "the fixed limit of the readers");
      // Each side alone may reach the limit, so the sum needs a test of its own.
      if (a + b > kMaxSpecies) {
        const std::string text =
            fortran_format("(1X,A,I6,A,I6,A)",
                           {"*** NUMBER OF SPECIES INVOLVED IN ", r, "TH REACTION IS .GT. ",
                            kMaxSpecies, "  :  STOP ***"});
        m.con().line("\n\n" + text);
        throw Stop::written(text);
      }
      for (int k = 0; k < n; ++k) {
        double coef = 0.0;
        int sp = 0;
        rd(coef, "coefficient")(sp, "species number");
        // The equation 2A = B gives RPNU -2, 1 with a = 1. The first a entries are the reactant
        // side whatever sign the deck gave them.
        RPNU.push_back(side == 0 ? -coef : coef);
        IGS.push_back(sp);
        IGS_line.push_back(rd.line());
      }
    }
    const int ns = a + b;
    int t = 0;
    ListRead{u}(t, "reaction type");
    {
      std::vector<FmtArg> items{r, t};
      for (int k = 0; k < ns; ++k) {
        items.emplace_back(IGS[k]);
        items.emplace_back(RPNU[k]);
      }
      echo.line(fortran_format("(1X,I4,4X,I2,6(1X,I5,2X,F5.2))", items));
    }
    // Every record must find its place in the counts of section 5.
    const std::string trec = reaction_record("type record", r);
    if (t == 0) chemistry_deck::refuse(m, kSection, trec, "reaction type 0 is not a valid type");
    // Tested before this reaction is counted, so it is refused when the places are already full.
    // As NRXN is NGEQR + NOKIR and neither class can overflow, both are exactly full after the
    // last record; the ordering loops at the end rely on this when they index the waiting lists up
    // to NGEQR.
    if (t < 0 && NEQ + NEM + NEX + NES >= NGEQR)
      chemistry_deck::refuse(m, kSection, trec,
                             "equilibrium reaction beyond NGEQR = " + std::to_string(NGEQR) +
                                 " (type " + std::to_string(t) + ")");
    if (t > 0 && NKR >= NOKIR)
      chemistry_deck::refuse(m, kSection, trec,
                             "kinetic reaction beyond NOKIR = " + std::to_string(NOKIR) +
                                 " (type " + std::to_string(t) + ")");
    // Has to precede the uses below, where IGS indexes ENTHPS, ISCN and AAW.
    for (int k = 0; k < ns; ++k)
      check_range(m, kSection, reaction_record("species list", r), "species number", IGS[k], 1,
                  NOSP, IGS_line[k], "NOSP");

    s.ENTHP(r, 1) = 0.0;
    s.ENTHP(r, 2) = 0.0;
    // Products minus reactants, by the signs of RPNU: A+2B=3C with ENTHPS 1, 2 and 3 gives -1 - 4
    // + 9 = 4. Reactions with rate constants keep the two sides apart instead, in their own
    // branch.
    if (!has_rate_constants(t)) {
      double h = 0.0;
      for (int k = 0; k < ns; ++k) h += RPNU[k] * p.ENTHPS(IGS[k]);
      s.ENTHP(r, 1) = h;
    }
    bool has_adsorbed = false;
    for (int k = 0; k < ns; ++k)
      has_adsorbed = has_adsorbed || adsorbed(s.ISCN(IGS[k], species::kType));
    // Adds rather than sets, so that a species on both sides gets its net coefficient: 1 as
    // reactant and 3 as product give 2.
    auto add_column = [&] {
      for (int k = 0; k < ns; ++k) p.AAW(IGS[k], r) += RPNU[k];
    };

    if (t == -1) {
      const double k10 = read_log_k(m, r);
      ++NEQ;
      s.EQK(NEQ) = k10;
      s.INIEQ(NEQ) = r;
      // The first entry of IRXN is 0 for types -1 to -3, the type itself for a user mass-action
      // law and 1 for a kinetic reaction. The second is the place in equilibrium or kinetic order.
      s.IRXN(r, 1) = 0;
      s.IRXN(r, 2) = NEQ;
      p.IEQTYP(r) = has_adsorbed ? 0 : -1;
      add_column();
    } else if (t == -2 || t == -3) {
      const double k10 = read_log_k(m, r);
      if (t == -2) {
        ++NEM;
        EQM.push_back(k10);
        INIEM.push_back(r);
      } else {
        ++NEX;
        EQX.push_back(k10);
        INIEX.push_back(r);
      }
      // The second entry is filled in the ordering loops, when the place is known.
      s.IRXN(r, 1) = 0;
      p.IEQTYP(r) = t;
      add_column();
    } else if (t <= -4) {
      // The types run downwards, so a smaller number lies beyond the last one defined.
      if (t < user_laws::kLastMassAction)
        chemistry_deck::refuse(m, kSection, trec,
                               "user mass-action type ITYPE = " + std::to_string(t) +
                                   " is not defined (-6 .. -4)");
      std::vector<long long> lines;
      // The limit is one below MXNSPR because NSPUS, stored below, is the length of this list plus
      // one.
      const auto species = read_counted<int>(m, reaction_record("species record", r),
                                             "species count", m.maxima.MXNSPR - 1, false, &lines);
      const auto params = read_counted<double>(m, reaction_record("parameter record", r),
                                               "parameter count", m.maxima.MXNSPR, true);
      check_user_law(m, r, t, "ITYPE", user_laws::mass_action_reads(t),
                     user_laws::kMassActionSpecies, false, species, params);
      // Tests the number this law would take; NES is raised and the law stored only after the
      // checks have passed.
      check_range(m, kSection, trec, "number of user mass-action laws", NES + 1, 1, m.maxima.MXSPS);
      for (std::size_t k = 0; k < species.size(); ++k)
        check_range(m, kSection, reaction_record("species record", r), "species number", species[k],
                    1, NOSP, lines[k], "NOSP");
      ++NES;
      for (std::size_t k = 0; k < species.size(); ++k)
        s.MGSUS(static_cast<int>(k) + 1, NES) = species[k];
      for (std::size_t k = 0; k < params.size(); ++k)
        s.PARUS(static_cast<int>(k) + 1, NES) = params[k];
      NPR.push_back(static_cast<int>(params.size()));
      INIES.push_back(r);
      s.IRXN(r, 1) = t;
      p.IEQTYP(r) = t;
      add_column();
      s.NSPUS(NES) = static_cast<int>(species.size()) + 1;
    } else if (has_rate_constants(t)) {
      // RPNU is negative for reactants, so the subtraction gives a plain sum: A+2B=3C with ENTHPS
      // 1, 2 and 3 puts 5 in the second entry and 9 in the first.
      for (int k = 0; k < a; ++k) s.ENTHP(r, 2) -= RPNU[k] * p.ENTHPS(IGS[k]);
      for (int k = a; k < ns; ++k) s.ENTHP(r, 1) += RPNU[k] * p.ENTHPS(IGS[k]);
      // Tested side by side because reactants and products go into separate lists, each of that
      // size.
      check_range(m, kSection, reaction_record("reactant record", r), "reactant count", a, 0,
                  m.maxima.MXNSZ);
      check_range(m, kSection, reaction_record("product record", r), "product count", b, 0,
                  m.maxima.MXNSZ);
      // Kinetic reactions keep their input order, so slot n is final and becomes column NGEQR + n
      // of AAA.
      const int n = ++NKR;
      read_rate_constants(m, p, r, n);
      p.INIKR(n) = r;
      s.IRXN(r, 1) = 1;
      s.IRXN(r, 2) = n;
      p.IEQTYP(r) = has_adsorbed ? 0 : t;
      s.KRTYP(n) = t;
      s.NSPRT(n) = a;
      s.NSPPD(n) = b;
      for (int k = 0; k < ns; ++k) {
        // Takes the full coefficient, water included; only the exponent c below is set to 0 for
        // water.
        p.AAW(IGS[k], r) += RPNU[k];
        // water enters the rate with exponent 0
        const double c = IGS[k] == water ? 0.0 : RPNU[k];
        if (k < a) {
          s.MGSRT(k + 1, n) = IGS[k];
          s.STCRT(k + 1, n) = -c;
        } else {
          // Products count from 1 again: with a = 2, the entry k = 2 goes to slot 1.
          s.MGSPD(k - a + 1, n) = IGS[k];
          s.STCPD(k - a + 1, n) = c;
        }
      }
    } else {
      if (t > user_laws::kLastRateLaw)
        chemistry_deck::refuse(m, kSection, trec,
                               "user rate-law type KRTYP = " + std::to_string(t) +
                                   " is not defined (" + std::to_string(kFirstUserRateLaw) +
                                   " .. " + std::to_string(user_laws::kLastRateLaw) + ")");
      std::vector<long long> lines;
      // The species the law reads, a list apart from those of the reaction equation.
      const auto species = read_counted<int>(m, reaction_record("species record", r), "NSPLAW",
                                             m.maxima.MXNSPR, false, &lines);
      const auto params = read_counted<double>(m, reaction_record("parameter record", r), "NPARM",
                                               m.maxima.MXNSPR, true);
      check_user_law(m, r, t, "KRTYP",
                     user_laws::rate_law_reads(t, static_cast<int>(species.size())),
                     user_laws::kRateLawSpecies, user_laws::rate_law_divides_by_p2(t), species,
                     params);
      for (std::size_t k = 0; k < species.size(); ++k)
        check_range(m, kSection, reaction_record("species record", r), "species number", species[k],
                    1, NOSP, lines[k], "NOSP");
      int np = 0, nq = 0;
      // Here the sign decides the side, not the position as in the elementary branch; a
      // coefficient of 0 counts as a product. The storing loop below must use the same test, or
      // the checked counts would not hold for it.
      for (int k = 0; k < ns; ++k) (RPNU[k] < 0.0 ? np : nq)++;
      check_range(m, kSection, reaction_record("reactant record", r), "reactants of the rate law",
                  np, 0, m.maxima.MXNSZ);
      check_range(m, kSection, reaction_record("product record", r), "products of the rate law", nq,
                  0, m.maxima.MXNSZ);
      // The slot is taken after the checks, so that a refused law uses none.
      const int n = ++NKR;
      s.NSPLAW(n) = static_cast<int>(species.size());
      for (std::size_t k = 0; k < species.size(); ++k)
        s.IGSLAW(static_cast<int>(k) + 1, n) = species[k];
      p.NPARM(n) = static_cast<int>(params.size());
      for (std::size_t k = 0; k < params.size(); ++k)
        s.PARLAW(static_cast<int>(k) + 1, n) = params[k];
      p.INIKR(n) = r;
      s.IRXN(r, 1) = 1;
      s.IRXN(r, 2) = n;
      p.IEQTYP(r) = t;
      s.KRTYP(n) = t;
      int pp = 0, qq = 0;
      for (int k = 0; k < ns; ++k) {
        p.AAW(IGS[k], r) += RPNU[k];
        if (RPNU[k] < 0.0) {
          ++pp;
          s.MGSRT(pp, n) = IGS[k];
          // Water keeps its coefficient here, unlike in the elementary branch.
          s.STCRT(pp, n) = -RPNU[k];
        } else {
          ++qq;
          s.MGSPD(qq, n) = IGS[k];
          s.STCPD(qq, n) = RPNU[k];
        }
      }
      s.NSPRT(n) = pp;
      s.NSPPD(n) = qq;
    }
  }

  // Equilibrium order: type -1, ion exchange, user mass action, minerals.
  for (int j = NEQ + 1; j <= NEQ + NEX; ++j) {
    // With NEQ = 2 and one reaction in each other class, ion exchange takes place 3, user mass
    // action 4 and the mineral 5. For j = 3 the index is 3 - 2 - 1 = 0, the first waiting entry.
    s.INIEQ(j) = INIEX[j - NEQ - 1];
    s.IRXN(s.INIEQ(j), 2) = j;
    s.EQK(j) = EQX[j - NEQ - 1];
  }
  const int IENDEX = NEQ + NEX;
  for (int j = IENDEX + 1; j <= IENDEX + NES; ++j) {
    s.INIEQ(j) = INIES[j - IENDEX - 1];
    s.IRXN(s.INIEQ(j), 2) = j;
    // No log10 K is read for these laws; their numbers are in PARUS. Law j - IENDEX of MGSUS and
    // PARUS belongs to place j, as the order within the class is kept.
    s.EQK(j) = 0.0;
  }
  const int IENDES = IENDEX + NES;
  for (int j = IENDES + 1; j <= NGEQR; ++j) {
    s.INIEQ(j) = INIEM[j - IENDES - 1];
    s.IRXN(s.INIEQ(j), 2) = j;
    s.EQK(j) = EQM[j - IENDES - 1];
  }
  // The last place of each of the first three classes; the minerals fill LEQUSR + 1 to NGEQR. An
  // empty class repeats the end of the one before.
  p.LEQORD = NEQ;
  p.LEQEXC = IENDEX;
  p.LEQUSR = IENDES;
  for (int j = 1; j <= NRXN; ++j) {
    // g is the input number of the reaction in place j. With NGEQR = 5, column 6 is the first
    // kinetic reaction. READGENERAL_07_CM counts on the equilibrium columns coming first.
    const int g = j <= NGEQR ? s.INIEQ(j) : p.INIKR(j - NGEQR);
    for (int i = 1; i <= NOSP; ++i) p.AAA(i, j) = p.AAW(i, g);
  }
}

}  // namespace qwm
