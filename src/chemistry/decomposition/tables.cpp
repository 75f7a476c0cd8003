// Tables the node chemistry reads: the mass-action rows, the kinetic-mineral
// laws, the rate constants, the electrostatic pseudo-species, and the
// printouts of species, reactions, kinetic reactions and adsorbents.
#include <cmath>
#include <string>
#include <vector>

#include "chemistry/decomposition/decomposition.hpp"
#include "core/format.hpp"
#include "input/chemistry_deck.hpp"
#include "input/general_deck.hpp"
#include "quadrature/element_types.hpp"
#include "setup/iscn.hpp"
#include "setup/model.hpp"
#include "setup/rate_law_family.hpp"

namespace qwm {

using namespace decomposition;

namespace decomposition {

// Splits a type code into a class and a site number by its band: 503 gives class 5, site 3, and
// 712 gives class 7, site 12. Codes below 501 and the round codes 600, 700 and 800 fall in no band
// and leave both results 0.
void SPTYPEX(int code, int& cls, int& site) {
  cls = 0;
  site = 0;
  if (code >= 501 && code <= 599) {
    cls = code / 100;
    site = code - 500;
  } else if (code >= 601 && code <= 699) {
    cls = 6;
    site = code - 600;
  } else if (code >= 701 && code <= 799) {
    cls = 7;
    site = code - 700;
  } else if (code >= 801) {
    // The last band has no upper end; 804 gives class 8, site 4.
    cls = code / 100;
    site = code % 800;
  }
}

}  // namespace decomposition

namespace {

// One write of a list layout over all its entries; an empty list writes
// the layout up to its first value.
void list_write(Unit& out, std::string_view format, const std::vector<FmtArg>& items,
                bool empty_line_when_none) {
  // With an empty span fmt still prints the text ahead of the first value; the flag replaces that
  // by a blank line, which suits a table that has no such text.
  if (items.empty() && empty_line_when_none)
    out.write("");
  else
    out.fmt(format, std::span<const FmtArg>(items.data(), items.size()));
}

// Prints the kinetic reactions and, in the same pass, fills the rate constants FFKW, BBKW, FFK and
// BBK, so the call is more than output. i runs over all reactions while k counts those with a
// positive IRXN(i, 1); the kinetic arrays are indexed by k, and the global number printed is i.
void kinetic_reaction_printout(Model& m) {
  auto& s = m.state.chem;
  auto& p = *m.prepos;
  Unit& out = general_deck::printout(m);
  out.write(layout<"(/,1X,'******KINETIC REACTION INFORMATION*****')">()({}));
  int k = 0;
  for (int i = 1; i <= p.NRXN; ++i) {
    if (s.IRXN(i, 1) <= 0) continue;
    ++k;
    out.write(
        layout<
            "(/,3X,'GLOBAL RXN NO.: ',I4,' RXN TYPE: ',I4,/,3X,'=======================================')">()(
            {i, s.KRTYP(k)}));
    for (int side = 0; side < 2; ++side) {
      const int n = side == 0 ? s.NSPRT(k) : s.NSPPD(k);
      out.fmt(side == 0 ? "(5X,'NUMBER OF REACTANTS:',I5)" : "(5X,'NUMBER OF PRODUCTS:',I5)", {n});
      out.write(
          layout<
              "(5X,'********************',/,5X,'  SPECIES NAME  ',2X,'GLOBAL SPECIES NO.',2X,'FACTOR',/,"
              "5X,'----------------',2X,'------------------',2X,'------')">()({}));
      std::vector<FmtArg> items;
      // The argument list holds string views into these names, so the vector gets its full size at
      // once; growing it inside the loop could move the strings and leave the views dangling.
      std::vector<std::string> names(static_cast<std::size_t>(n));
      for (int j = 1; j <= n; ++j) {
        const int sp = side == 0 ? s.MGSRT(j, k) : s.MGSPD(j, k);
        names[j - 1] = chemistry_deck::name30(s.SPECN(sp));
        items.emplace_back(std::string_view(names[j - 1]));
        items.emplace_back(sp);
        items.emplace_back(side == 0 ? s.STCRT(j, k) : s.STCPD(j, k));
      }
      list_write(out, "(5X,A15,8X,I5,7X,E10.3)", items, true);
    }
    if (has_rate_constants(s.KRTYP(k))) {
      out.write(layout<"(7X,'FORWARD RATE: ',F10.3,' BACKWARD RATE: ',F10.3)">()({p.FFKX(k),
                                                                                  p.BBKX(k)}));
      // FFKX and BBKX are base-10 logarithms and are printed as such: a value of -3 is stored as
      // 1.0e-3.
      s.FFKW(k) = std::pow(10.0, p.FFKX(k));
      s.BBKW(k) = std::pow(10.0, p.BBKX(k));
      // The constants at the reference temperature, from which the node
      // chemistry forms each node's working copies (FFKW, BBKW).
      s.FFK(k) = s.FFKW(k);
      s.BBK(k) = s.BBKW(k);
    }
    if (rate_law_family(s.KRTYP(k)) == RateLawFamily::user) {
      out.write(
          layout<
              "(7X,'NO. OF SPECIES   IN USERS RATE LAW: ',I5,/,7X,'NO. OF PARAMETERS  IN THE RATE LAW: ',I5,/)">()(
              {s.NSPLAW(k), p.NPARM(k)}));
      std::vector<FmtArg> items;
      for (int j = 1; j <= s.NSPLAW(k); ++j) items.emplace_back(s.IGSLAW(j, k));
      list_write(out, "(9X,'GLOBAL SPECIES NO. IN THE RATE LAW: ',I5)", items, false);
      items.clear();
      for (int j = 1; j <= p.NPARM(k); ++j) items.emplace_back(s.PARLAW(j, k));
      list_write(out, "(9X,'PARAMETER: ',E10.3,/)", items, false);
    }
  }
}

}  // namespace

// Turns the pivot lists IPTR1 and IPTC1 and the reduced matrix CNEW into the law tables, prints
// species and reactions, and derives the smaller index tables. The roles and indices in ISCN must
// be set beforehand, because they decide which row a law takes.
void PREPOS_05(Model& m) {
  auto& p = *m.prepos;
  auto& s = m.state.chem;
  auto& counts = m.chem_counts;
  Unit& out = general_deck::printout(m);
  const int NOSP = p.NOSP, NGEQR = p.NGEQR;

  // The mass-action rows are stacked in three blocks: e rows, then x exchange rows, then mn
  // mineral rows. With e = 3, x = 2 and mn = 1, the exchange law of index 2 is row 5 and the
  // mineral law of index 1 is row 6.
  const int e = p.NLAWEQ, x = p.NLAWEX, mn = p.NLAWMN;
  // Every count is checked before anything is stored.
  check_limit(m, "number of mass-action rows", e + x + mn, "MXEQS", m.maxima.MXEQS);
  // IEQ2RN keeps the kinetic-mineral laws behind the mass-action rows, so the sum of both is
  // limited as well as each count.
  check_limit(m, "number of mass-action and kinetic-mineral laws", e + x + mn + counts.NKMLAW,
              "MXRXN", m.maxima.MXRXN);
  check_limit(m, "number of kinetic-mineral laws", counts.NKMLAW, "MXKIR", m.maxima.MXKIR);
  // The element work of the transport assemblies holds 257 variables.
  check_limit(m, "number of transported variables NOCM + NOKIV", counts.NOCM + counts.NOKIV,
              "the transport element capacity", kMaxElementVariables);
  check_limit(m, "number of equilibrium reactions NOEQR", p.NPIVEQ,
              "the transport element capacity", kMaxElementVariables);
  counts.equilibrium_species = e;
  counts.exchange_species = x;
  counts.user_law_species = p.NLAWUS;
  counts.mineral_species = mn;
  counts.NOEQR = p.NPIVEQ;
  // Rows that receive no law below keep reaction number 0.
  s.IEQ2RN.fill(0);

  // Laws.  A law takes the row of its pivot species' position, also when
  // every other species of it is a mineral, water or the reference gas and
  // it lists none.
  int kc = 0;
  std::vector<int> listed;
  for (int v = 1; v <= p.NPIVMA; ++v) {
    const int r = p.IPTC1(v), pv = p.IPTR1(v);
    // Pivots past NPIVEQ belong to kinetic reactions. kc advances before the next test, so a pivot
    // skipped there still uses up a law number.
    if (v > p.NPIVEQ) ++kc;
    if (r > NGEQR + counts.NKMLAW) continue;
    listed.clear();
    // Reactions in the user-law band, LEQEXC < r <= LEQUSR, keep an empty list; they also get no
    // role below and therefore no mass-action row.
    if (!(r > p.LEQEXC && r <= p.LEQUSR))
      for (int j = 1; j <= NOSP; ++j)
        if (p.CNEW(r, j) != 0.0 && j != pv &&
            !is_water_or_air(j, counts.water_species, counts.air_species, NOSP) &&
            !species::is_solid(s.ISCN, j))
          listed.push_back(j);
    const int n = static_cast<int>(listed.size());
    // IRACT 1 marks a redundant equilibrium reaction. Its pivot drops to the other branch, where
    // kc is still 0 while equilibrium pivots are handled, so nothing is stored for it.
    if (v <= p.NPIVEQ && p.IRACT(r) != 1) {
      // The position of r among the band limits selects role and block. With LEQORD = 4, LEQEXC =
      // 6 and LEQUSR = 7, reaction 5 gets role 5 and offset e, reaction 7 keeps role 0, and
      // reaction 8 gets role 4 and offset e + x if NGEQR is at least 8.
      int role = 0, offset = 0;
      if (r <= p.LEQORD) {
        role = 3;
      } else if (r <= p.LEQEXC) {
        role = 5;
        offset = e;
      } else if (r > p.LEQUSR && r <= NGEQR) {
        role = 4;
        offset = e + x;
      }
      if (role == 0 || s.ISCN(pv, species::kRole) != role) continue;  // no law (zero pivot)
      check_limit(m, ("species of the mass-action law of " + s.SPECN(pv)).c_str(), n, "MXNSPR",
                  m.maxima.MXNSPR);
      // The index of the pivot species is relative to its role's block, which is why the role has
      // to match before the offset is added.
      const int row = offset + s.ISCN(pv, species::kIndex);
      for (int a = 1; a <= n; ++a) {
        s.MGSQR(a, row) = listed[a - 1];
        // The sign flips because the listed species move to the other side of the relation from
        // the pivot: a coefficient of -2 in CNEW is stored as 2.
        s.STCQR(a, row) = -p.CNEW(r, listed[a - 1]);
      }
      s.NSPQR(row) = n;
      s.IEQ2RN(row) = r;
    } else if (kc != 0) {
      check_limit(m, ("species of the kinetic-mineral law of " + s.SPECN(pv)).c_str(), n, "MXNSPR",
                  m.maxima.MXNSPR);
      for (int a = 1; a <= n; ++a) {
        s.MGSKM(a, kc) = listed[a - 1];
        s.STCKM(a, kc) = -p.CNEW(r, listed[a - 1]);
      }
      s.NSPKM(kc) = n;
      s.IEQ2RN(e + x + mn + kc) = r;
    }
  }

  // NKMLAW is reset only here, since the limits and the reaction test in the loop above work with
  // its earlier value.
  if (p.NPIVMA == p.NPIVEQ) {
    counts.NKMLAW = 0;
    out.write(
        layout<
            "(/,1X,'***********KINETIC MINERALS***********',/,5X,'*********NO. OF KINETIC MINERAL: ',I5,/,/,"
            "5X,' CONSTITUENT SPECIES OF MINERAL ',/,5X,' ==========================================',/)">()(
            {0}));
  }

  out.write(" ******OUTPUT SPECIES INFORMATION******");
  out.write("    SPECIES NAME  ISCN1  ISCN2  ISCN3  ISCN4  ISCN5");
  out.write("   " + std::string(48, '-'));
  for (int i = 1; i <= NOSP; ++i)
    out.write(layout<"(3X,A15,5I6)">()({chemistry_deck::name30(s.SPECN(i)), s.ISCN(i, 1),
                                        s.ISCN(i, 2), s.ISCN(i, 3), s.ISCN(i, 4), s.ISCN(i, 5)}));

  if (p.NRXN != 0) {
    out.write("");
    out.write(" *********REACTION INFORMATION*********");
    out.write("   GLOBAL RXN NO.  IRXN1      IRXN2");
    out.write("   " + std::string(32, '-'));
    for (int i = 1; i <= p.NRXN; ++i)
      out.write(layout<"(3X,3I10)">()({i, s.IRXN(i, 1), s.IRXN(i, 2)}));
  }

  if (counts.NOKIR != 0) kinetic_reaction_printout(m);

  if (counts.adsorption_model > 0) {
    // 0 means that no species has been found yet, so the first one of each adsorbent is kept. A
    // species 9 of type 702 sets LNOA(2) = 9 unless an earlier species of that type did so.
    s.LNOA.fill(0);
    s.LNBA.fill(0);
    for (int i = 1; i <= NOSP; ++i) {
      int cls = 0, site = 0;
      const int type = s.ISCN(i, species::kType);
      SPTYPEX(type, cls, site);
      if (cls != 7 && cls != 8) continue;
      // site indexes LNOA and LNBA below, so a number outside 1..adsorbent_count is refused before
      // either is touched.
      if (site < 1 || site > counts.adsorbent_count)
        refuse(m, "species " + std::to_string(i) + " (" + s.SPECN(i) + ") of type " +
                      std::to_string(type) + " names adsorbent " + std::to_string(site) + " of " +
                      std::to_string(counts.adsorbent_count));
      if (cls == 7 && s.LNOA(site) == 0) s.LNOA(site) = i;
      if (cls == 8 && s.LNBA(site) == 0) s.LNBA(site) = i;
    }
    for (int mt = 1; mt <= m.opt.NMAT; ++mt) {
      out.write(layout<"(1X,'FOR THE ',I4,'-TH MATERIAL TYPE:')">()({mt}));
      for (int a = 1; a <= counts.adsorbent_count; ++a) {
        out.write(" ");
        out.write(layout<"(5X,'FOR THE ',I2,'-TH ADSORBENT:')">()({a}));
        out.write(layout<"(7X,'CAPACITANCE BETWEEN SURFACE PLANE AND BETA PLANE  .',D10.3)">()(
            {s.CAP1M(a, mt)}));
        out.write(layout<"(7X,'CAPACITANCE BETWEEN BETA PLANE AND DIFFUSE LAYER  .',D10.3)">()(
            {s.CAP2M(a, mt)}));
        out.write(layout<"(7X,'SURFACE AREA OF ADSORPTION SITE . . . . . . . . . .',D10.3)">()(
            {s.SREAM(a, mt)}));
      }
    }
  }

  for (int k = 1; k <= counts.NOKIV; ++k) {
    // Column 1 of NSPKV keeps the full species count of the variable; column 2 receives how many
    // of these are mobile, each comparison adding 1 or 0.
    int mobile = 0;
    for (int j = 1; j <= s.NSPKV(k, 1); ++j)
      mobile += s.ISCN(s.MGSKV(j, k), species::kMobility) == species::kMobile;
    s.NSPKV(k, 2) = mobile;
  }
  for (int k = 1; k <= counts.NOCM; ++k) {
    // The flag becomes 1 as soon as one coefficient of the component is negative.
    s.INDCOECM(k) = 0;
    for (int j = 1; j <= s.NSPCM(k); ++j)
      if (s.SPCCM(j, k) < 0.0) s.INDCOECM(k) = 1;
  }
  // For each solid component, looks for a non-solid equilibrium-law species that shares an
  // ordinary reaction (type -1) with it. The row is the component's own index, and 0 stays where
  // no such species exists.
  s.MCMPRD.fill(0);
  for (int i = 1; i <= NOSP; ++i) {
    if (s.ISCN(i, species::kRole) != species::kComponent || !species::is_solid(s.ISCN, i)) continue;
    for (int q = 1; q <= NGEQR; ++q) {
      // Written as a negated comparison, the test also skips a NaN coefficient. AAA has the
      // species first and the reaction second, the reverse of CNEW.
      if (p.IEQTYP(s.INIEQ(q)) != -1 || !(std::fabs(p.AAA(i, q)) > 1.0e-99)) continue;
      for (int j = 1; j <= NOSP; ++j)
        if (j != i && std::fabs(p.AAA(j, q)) > 1.0e-99 &&
            s.ISCN(j, species::kRole) == species::kEquilibriumLaw && !species::is_solid(s.ISCN, j))
          s.MCMPRD(s.ISCN(i, species::kIndex), 1) = j;
    }
  }
}

// Numbers the solid kinetic species consecutively in species order and stores the number at each
// one's kinetic-variable position. If solids sit at positions 1 and 3 and are met in that order,
// KI(1) = 1 and KI(3) = 2, while KI(2) stays 0 to show that it is no mineral.
void PREPOS_06_KM(Model& m) {
  auto& s = m.state.chem;
  auto& counts = m.chem_counts;
  counts.kinetic_species = counts.NOKIV;
  s.KI.fill(0);
  int b = 0;
  for (int i = 1; i <= counts.NOSP; ++i) {
    if (s.ISCN(i, species::kRole) != species::kKinetic || !species::is_solid(s.ISCN, i)) continue;
    const int position = s.ISCN(i, species::kIndex);
    check_limit(m, ("kinetic-variable position of the mineral " + s.SPECN(i)).c_str(), position,
                "MXKIR", m.maxima.MXKIR);
    s.KI(position) = ++b;
  }
}

}  // namespace qwm
