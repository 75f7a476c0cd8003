// Complete and partial decomposition and the reaction-extent rows: the
// component and kinetic-variable tables, the dependent reactions and the
// kinetic-mineral law rows.
#include <string>
#include <vector>

#include "chemistry/decomposition/decomposition.hpp"
#include "core/format.hpp"
#include "input/chemistry_deck.hpp"
#include "input/general_deck.hpp"
#include "setup/iscn.hpp"
#include "setup/model.hpp"

namespace qwm {

using namespace decomposition;

namespace {

void put(Model& m, const FortranFormat& format, std::initializer_list<FmtArg> items) {
  general_deck::printout(m).write(format(items));
}

std::string name(Model& m, int i) { return chemistry_deck::name30(m.state.chem.SPECN(i)); }

// Component k of component species i: the non-zero entries of row i of C,
// only the water and reference-gas species for either of them.
void component_table(Model& m, const PREPOS_VAR& p, const RArr2& C, int k, int i) {
  // The table column is k, so callers must number the components 1, 2, 3 and so on without gaps.
  // ISCN of the species records that number, which lets INVERSEX find the species again from its
  // component number.
  auto& s = m.state.chem;
  const auto& counts = m.chem_counts;
  s.ISCN(i, species::kRole) = species::kComponent;
  s.ISCN(i, species::kIndex) = k;
  // Applies to the component, not to its entries: an ordinary component lists every non-zero
  // species of its row, while the row of the water or reference-gas species drops all others. If
  // water is species 1 and row 1 is non-zero in columns 1, 4 and 7, only species 1 is listed,
  // unless 4 or 7 is the reference gas.
  const bool water_or_air = is_water_or_air(i, counts.water_species, counts.air_species, p.NOSP);
  std::vector<int> entries;
  for (int j = 1; j <= p.NOSP; ++j)
    if (C(i, j) != 0.0 &&
        (!water_or_air || is_water_or_air(j, counts.water_species, counts.air_species, p.NOSP)))
      entries.push_back(j);
  const int n = static_cast<int>(entries.size());
  // The entries are gathered in a local vector so that their number can be checked before the
  // first write to MGSCM and SPCCM, whose first extent is bounded by MXNSCM.
  check_limit(m, ("species of the component " + m.state.chem.SPECN(i)).c_str(), n, "MXNSCM",
              m.maxima.MXNSCM);
  for (int e = 1; e <= n; ++e) {
    s.MGSCM(e, k) = entries[e - 1];
    s.SPCCM(e, k) = C(i, entries[e - 1]);
  }
  put(m, layout<"(/,1X,'=====THIS IS THE ',I4,'-TH COMPONENT:')">(), {k});
  put(m,
      layout<
          "(/,1X,' COMPONENT: ',A15,'GLOBAL NO.: ',I4,' TOTAL SPECIES INVOLVED: ',I5,/,2X,"
          "'=========================================================',/,1X,' SPECIES NAME ',10X,"
          "' GLOBAL NUMBER ',2X,'FACTOR',/,1X,' -------------------------------------------------')">(),
      {name(m, i), i, n});
  // PREPOS_08_IMOBL reads MGSCM only up to this length, so it has to agree with the entries stored
  // above.
  s.NSPCM(k) = n;
  for (int e = 1; e <= n; ++e)
    put(m, layout<"(5X,A15,10X,I4,5X,E10.3)">(),
        {name(m, s.MGSCM(e, k)), s.MGSCM(e, k), s.SPCCM(e, k)});
}

// Kinetic variable kv of defining species r: its species from row r of C,
// its rates from row r of A.  An entry in an equilibrium column (a residue
// of a redundant reaction) is printed but is no rate of the variable.
void kinetic_variable_table(Model& m, const PREPOS_VAR& p, const RArr2& C, const RArr2& A, int kv,
                            int r) {
  auto& s = m.state.chem;
  // Both lists are filled in ascending index order. The column list keeps the equilibrium columns
  // as well, since the printout needs them; the stored rates are filtered from it further down.
  std::vector<int> species, columns;
  for (int j = 1; j <= p.NOSP; ++j)
    if (C(r, j) != 0.0) species.push_back(j);
  for (int n = 1; n <= p.NRXN; ++n)
    if (A(r, n) != 0.0) columns.push_back(n);
  // Counts only the columns past NGEQR. With NGEQR = 3 and non-zero entries in columns 2, 4 and 5,
  // three factors are printed but rates is 2, and that is what is held against MXNSKV.
  int rates = 0;
  for (int n : columns)
    if (n > p.NGEQR) ++rates;
  const int ns = static_cast<int>(species.size());
  const std::string what = "kinetic variable of " + m.state.chem.SPECN(r);
  check_limit(m, ("species of the " + what).c_str(), ns, "MXNSKV", m.maxima.MXNSKV);
  check_limit(m, ("reactions of the " + what).c_str(), rates, "MXNSKV", m.maxima.MXNSKV);
  for (int e = 1; e <= ns; ++e) {
    s.MGSKV(e, kv) = species[e - 1];
    s.SPCKV(e, kv) = C(r, species[e - 1]);
  }
  // A counter of its own keeps the stored rates contiguous when equilibrium columns are skipped:
  // columns 2, 4 and 5 with NGEQR = 3 fill positions 1 and 2 from columns 4 and 5.
  int q = 0;
  for (int n : columns)
    if (n > p.NGEQR) {
      ++q;
      // Kinetic columns start after the NGEQR equilibrium ones, so the offset is removed before
      // INIKR gives the global reaction number. Column 5 with NGEQR = 3 is looked up as INIKR(2).
      s.MGRKV(q, kv) = p.INIKR(n - p.NGEQR);
      s.RXCKV(q, kv) = A(r, n);
    }
  s.NSPKV(kv, 1) = ns;
  s.NKRKV(kv) = rates;
  put(m, layout<"(/,1X,'====THIS IS THE ',I4,'-TH KINETIC VARIABLE:',/)">(), {kv});
  put(m,
      layout<
          "(3X,'NO. OF VARIABLES IN dE/dT:',I3,' NO. OF REACTIONS:',I3,/,3X,"
          "'========================================================',/,5X,' SPCEIES NAME ',5X,"
          "' GLOBAL NUMBER ',2X,' FACTOR ',/,5X,' ------------ ',5X,' ------------- ',2X,' ------ ')">(),
      {ns, rates});
  for (int e = 1; e <= ns; ++e)
    put(m, layout<"(7X,A15,5X,I4,10X,F5.1)">(),
        {name(m, species[e - 1]), species[e - 1], s.SPCKV(e, kv)});
  if (!columns.empty())
    put(m,
        layout<
            "(/,5X,' GOLBAL REACTION NO. ',2X,' FACTOR ',/,5X,' ----------------------------------- ')">(),
        {});
  for (int n : columns) {
    // The two kinds of column have separate index maps: INIEQ takes the column as it is, INIKR the
    // column less NGEQR.
    const int g = n > p.NGEQR ? p.INIKR(n - p.NGEQR) : s.INIEQ(n);
    put(m, layout<"(5X,I10,10X,E10.3)">(), {g, A(r, n)});
  }
}

void print_component_list_head(Model& m, int count) {
  put(m,
      layout<"(1X,'TOTAL NUMBER OF COMPONENT SPECIES:',I5,/,/,1X,"
             "'    I     GLOBAL NO.            SPECIES NAME     ',/,1X,"
             "'-------  -----------    -------------------------')">(),
      {count});
}

void print_kinetic_species_head(Model& m) {
  put(m,
      layout<
          "(/,/,1X,'***********KINETIC SPECIES***********',/,1X,' SPECIES NAME ',2X,' GLOBAL NUMBER ')">(),
      {});
}

// Law row of the kinetic pivot s when its species is a mineral.
void kinetic_mineral_row(Model& m, PREPOS_VAR& p, int s, int& c) {
  // Appends one entry behind the equilibrium pivots, so NPIVMA must equal NPIVEQ before the first
  // call, and c, which the caller starts at zero, must count the same calls. With NPIVEQ = 4 and
  // NGEQR = 5 the first mineral becomes pivot entry 5 but law row 6, because law rows keep a place
  // for equilibrium columns without a pivot.
  auto& st = m.state.chem;
  ++p.NPIVMA;
  ++c;
  // Still the column of the full stoichiometry here. PREPOS_04_MASSACT copies that column into a
  // law row and then replaces the entry by the row number.
  p.IPTC1(p.NPIVMA) = p.IPTC(s);
  p.IPTR1(p.NPIVMA) = p.IPTR(s);
  p.IRACT1(p.NGEQR + c) = p.IRACT(p.IPTC(s));
  const int g = p.INIKR(p.IPTC(s) - p.NGEQR);
  // The constant is stored under the law row number NGEQR + c. PREPOS_04_MASSACT numbers the
  // mineral rows in the same order, so its weights in EQKMX meet the right constant.
  st.EQK(p.NGEQR + c) = p.EKKW(st.IRXN(g, 2));
}

void print_extent_row_head(Model& m, int k, int species) {
  put(m,
      layout<
          "(/,/,1X,'$$ THE ',I3,'-TH REACTION EXTENT ROW IS THE',' ORIGINAL ',I3,'-TH ROW: ',A30)">(),
      {k, species, name(m, species)});
  put(m, layout<"(/,1X,'  L-HAND SIDE (d SPECIES/d T) THE ',I3,'-TH REACT. EXTENT =')">(), {k});
}

}  // namespace

// Runs first, since the later steps read its pivots, reduced matrices and dependence codes. The
// equilibrium columns are ranked in either mode. With IDECMP = 0 the kinetic columns are pivoted
// too and the component and kinetic tables are written here; with IDECMP = 1 only components and
// counts are settled, and PREPOS_02_PDCOMP builds the tables from AWK and CWK.
void PREPOS_01_DCOMP(Model& m) {
  auto& p = *m.prepos;
  auto& s = m.state.chem;
  auto& chem_counts = m.chem_counts;
  const double eps = rounding_unit(m);
  const int NOSP = p.NOSP, NRXN = p.NRXN, NGEQR = p.NGEQR;

  // Work state.
  p.AWK.fill(0.0);
  p.CWK.fill(0.0);
  p.CW.fill(0.0);
  // CW starts as the identity and takes the same row operations as AW. Row i of CW therefore tells
  // which combination of species has the reaction rates left in row i of AW.
  for (int i = 1; i <= NOSP; ++i) p.CW(i, i) = 1.0;
  p.IRACT1.fill(0);
  p.IPTR1.fill(0);
  p.IPTC1.fill(0);
  // The reduction works on a copy. AAA has to stay as read, because the rank tests below, the
  // second elimination and the law rows of PREPOS_04_MASSACT all start from it again.
  assign(p.AW, p.AAA);
  for (int n = 1; n <= NRXN; ++n)
    for (int i = 1; i <= NOSP; ++i)
      p.ICID(i, n) = (p.AAA(i, n) > 1.0e-99 || p.AAA(i, n) < -1.0e-99) ? 1 : 0;
  p.ITEMP.fill(0);
  p.ITEMPC.fill(0);

  // Equilibrium rank.
  ERANKX(m, p);
  put(m, layout<"(1X,/,/,/,1X,'***** NO. OF LINEARLY INDEPENDENT EQUILIBRIUM REACTIONS =',I4)">(),
      {p.NRANK});
  // NRANK also covers the kinetic pivots once these are taken, so the equilibrium rank is kept
  // apart. Pivots 1..NPIVEQ are equilibrium ones, NPIVEQ + 1..NRANK kinetic ones.
  p.NPIVEQ = p.NRANK;

  // Snapshots.
  if (chem_counts.NOKIR == 0 || p.IDECMP == 1) {
    // EKRANKX keeps this state itself, but it runs only when there are kinetic reactions and
    // IDECMP is 0. In the other cases the copy has to be made here.
    assign(p.AWK, p.AW);
    assign(p.CWK, p.CW);
  }
  // Marks the equilibrium pivot species. They can be no component in the selection for IDECMP = 1
  // below, nor in PREPOS_02_PDCOMP.
  for (int k = 1; k <= p.NRANK; ++k) p.ITEMP(p.IPTR(k)) = 1;
  if (p.NRANK == 0) {
    assign(p.AWK, p.AAA);
    p.CWK.fill(0.0);
    for (int i = 1; i <= NOSP; ++i) p.CWK(i, i) = 1.0;
  }

  // Kinetic reactions: those in the span of the equilibrium reactions
  // are irrelevant; the others are pivoted.
  if (chem_counts.NOKIR != 0 && p.IDECMP == 0) {
    for (int j = NGEQR + 1; j <= NRXN; ++j) {
      bool outside = false;
      // A column with a non-zero entry in a species whose IW is 0 leaves the test here, without an
      // elimination and with its code unchanged.
      for (int i = 1; i <= NOSP && !outside; ++i) outside = p.AAA(i, j) != 0.0 && p.IW(i) == 0;
      if (outside) continue;
      // KRANKX reduces columns 1..NGEQR + 1 only; the rest of AW is reset
      // before EKRANKX.
      for (int chem_counts = 1; chem_counts <= NGEQR; ++chem_counts)
        for (int i = 1; i <= NOSP; ++i) p.AW(i, chem_counts) = p.AAA(i, chem_counts);
      // Each candidate goes into the same column, next to the equilibrium ones, and overwrites the
      // previous candidate. The source has to be AAA, since AW no longer holds the original
      // kinetic columns.
      for (int i = 1; i <= NOSP; ++i) p.AW(i, NGEQR + 1) = p.AAA(i, j);
      // Zero means that the equilibrium pivots reduced the column to nothing outside the pivot
      // species, so the reaction is a combination of equilibrium reactions and gets code 2.
      if (KRANKX(p, NGEQR + 1, p.NRANK, eps) == 0) p.IRACT(j) = 2;
    }
    p.EKK.fill(0.0);
    // The rank tests leave AW partly reduced, so both matrices are set back before the pivots are
    // taken again. CW must return to the identity together with AW, or its rows would no longer
    // describe those of AW.
    assign(p.AW, p.AAA);
    p.CW.fill(0.0);
    for (int i = 1; i <= NOSP; ++i) p.CW(i, i) = 1.0;
    EKRANKX(m, p);
  }

  // Reaction-extent rows of every species.
  put(m, layout<"(/,/,1X,'****Reaction Extents equations ***')">(), {});
  for (int i = 1; i <= NOSP; ++i) {
    print_extent_row_head(m, i, i);
    for (int j = 1; j <= NOSP; ++j)
      if (p.CW(i, j) != 0.0)
        put(m, layout<"(10X,F5.1,5X,A30,2X,'(Species No. ',I3,')')">(),
            {p.CW(i, j), name(m, j), j});
    put(m, layout<"(/,1X,'  R-HAND SIDE (SUM OF RATES) OF THE ',I3,'-TH REACT. EXTENT ROW')">(),
        {i});
    for (int n = 1; n <= NRXN; ++n)
      if (p.AW(i, n) != 0.0) {
        const int g = n <= NGEQR ? s.INIEQ(n) : p.INIKR(n - NGEQR);
        put(m, layout<"(10X,F5.1,5X,'Rate of Reaction No. ',I3)">(), {p.AW(i, n), g});
      }
  }

  // Component list.
  int k = 0;
  // With IDECMP = 0 the components are the species whose IWC is 1. The final k is the component
  // count that is checked and stored as NOCM below.
  if (p.IDECMP == 0) {
    put(m, layout<"(/,/,/,1X,'***** OUTPUT RESULTS OF SELECTED COMPONENT SPECIES *****',/)">(), {});
    print_component_list_head(m, NOSP - p.NRANK);
    for (int i = 1; i <= NOSP; ++i)
      if (p.IWC(i) == 1) {
        ++k;
        put(m, layout<"(1X,I5,3X,I5,15X,A30)">(), {k, i, name(m, i)});
      }
  }
  const FortranFormat& counts =
      layout<"(1X,/,1X,'1.  NO. OF COMPONENT SPECIES:           ',I5,/,1X,"
             "'2.  NO. OF EQUILIBRIUM SPECIES:         ',I5,/,1X,"
             "'3.  NO. OF KINETIC SPECIES:             ',I5,/,/)">();

  // Decomposition around suspected components: counts only.
  if (p.IDECMP == 1) {
    chem_counts.NOCM = 0;
    for (int i = 1; i <= NOSP; ++i) {
      bool reacts = false;
      for (int n = 1; n <= NRXN && !reacts; ++n)
        reacts = p.AWK(i, n) > 1.0e-99 || p.AWK(i, n) < -1.0e-99;
      // A component is a species that is no equilibrium pivot and whose reduced row has no
      // reaction left, so no rate changes it. A non-pivot species with a single remaining entry of
      // 0.5 is rejected and counts towards the kinetic variables.
      p.ITEMPC(i) = (p.ITEMP(i) == 0 && !reacts) ? 1 : 0;
      chem_counts.NOCM += p.ITEMPC(i);
    }
    // Every species is a component, an equilibrium pivot or the source of a kinetic variable, so
    // the last number is what remains: 10 species with 4 components and 3 pivots leave 3.
    chem_counts.NOKIV = NOSP - chem_counts.NOCM - p.NPIVEQ;
    put(m, counts, {chem_counts.NOCM, p.NPIVEQ, chem_counts.NOKIV});
    p.NPIVMA = p.NPIVEQ;
    p.NRANK = p.NPIVEQ;
    // Leaves before any table is written; PREPOS_02_PDCOMP makes the limit checks for this mode.
    return;
  }

  // Complete decomposition.
  chem_counts.NOKIV = p.NRANK - p.NPIVEQ;
  put(m, counts, {k, p.NPIVEQ, chem_counts.NOKIV});
  // k and NOKIV serve as column indices of the tables below, so both are checked before the first
  // column is written.
  check_limit(m, "number of components", k, "MXCMP", m.maxima.MXCMP);
  check_limit(m, "number of kinetic variables", chem_counts.NOKIV, "MXKIV", m.maxima.MXKIV);
  put(m, layout<"(/,/,/,1X,'***** OUTPUT LINEARLY DEPENDENT REACTIONS *****')">(), {});
  int d = 0;
  for (int n = 1; n <= NRXN; ++n) {
    // Code 0 marks a reaction that is not dependent. d counts the dependent ones of all kinds
    // together, while the printed reaction number is relative to its kind: n for equilibrium, n -
    // NGEQR for kinetic reactions.
    if (p.IRACT(n) == 0) continue;
    ++d;
    if (p.IRACT(n) == 2)
      put(m,
          layout<"(/,/,1X,'* THE ',I3,'-TH LINEARLY DEPENDENT REACTION IS',' IRRELEVANT.',/,1X,"
                 "'* IT IS THE ',I3,'-TH KI. RACT. LINEARLY DEPEND ON EQ. RACT.')">(),
          {d, n - NGEQR});
    else if (p.IRACT(n) == 3)
      put(m,
          layout<"(/,/,1X,'* THE ',I3,'-TH LINEARLY DEPENDENT REACTION IS',' RELEVANT.',/,1X,"
                 "'* IT IS THE ',I3,'-TH KI. RACT. LINEARLY DEPEND ON KI. OR EQ.&KI. RACT.')">(),
          {d, n - NGEQR});
    else
      put(m,
          layout<"(/,/,1X,'* THE ',I3,'-TH LINEARLY DEPENDENT REACTION IS ',' REDUNDANT.',/,1X,"
                 "'* IT IS THE ',I3,'-TH EQ. RACT. LINEARLY DEPEND ON EQ. RACT.')">(),
          {d, n});
  }
  chem_counts.NOCM = k;
  put(m, layout<"(/,/,1X,'****COMPONENT SPECIES AND THEIR CONSTITUENTS***')">(), {});
  // Numbers the components a second time in the same ascending species order, so the table numbers
  // agree with the list printed above.
  k = 0;
  for (int i = 1; i <= NOSP; ++i)
    if (p.IWC(i) == 1) component_table(m, p, p.CW, ++k, i);
  if (chem_counts.NOKIV != 0) {
    put(m, layout<"(/,1X,'***KINETIC VARIABLES AND REACTIONS INVOLVED***')">(), {});
    // The row of a kinetic variable is that of its pivot species, and the variables are numbered
    // from 1 behind the equilibrium pivots: with NPIVEQ = 4, pivot 5 defines variable 1.
    for (int q = p.NPIVEQ + 1; q <= p.NRANK; ++q)
      kinetic_variable_table(m, p, p.CW, p.AW, q - p.NPIVEQ, p.IPTR(q));
  }
  // Set before the return below, so that without kinetic variables PREPOS_04_MASSACT sees the
  // equilibrium pivots alone; otherwise it is the start value from which kinetic_mineral_row
  // counts up.
  p.NPIVMA = p.NPIVEQ;
  if (chem_counts.NOKIV == 0) return;
  print_kinetic_species_head(m);
  for (int q = p.NPIVEQ + 1; q <= p.NRANK; ++q) {
    // Role and position must match the column number given to kinetic_variable_table, because the
    // species-to-equation maps are derived from them.
    s.ISCN(p.IPTR(q), species::kRole) = species::kKinetic;
    s.ISCN(p.IPTR(q), species::kIndex) = q - p.NPIVEQ;
    put(m, layout<"(3X,A15,2X,I5)">(), {name(m, p.IPTR(q)), p.IPTR(q)});
  }
  int minerals = 0;
  for (int q = p.NPIVEQ + 1; q <= p.NRANK; ++q)
    if (species::is_solid(s.ISCN, p.IPTR(q))) kinetic_mineral_row(m, p, q, minerals);
}

// Does its work only for IDECMP = 1; otherwise the tables exist already and just the heading of
// the next step's rows is printed. It relies on ITEMP, ITEMPC, AWK and CWK as PREPOS_01_DCOMP left
// them.
void PREPOS_02_PDCOMP(Model& m) {
  auto& p = *m.prepos;
  auto& s = m.state.chem;
  auto& counts = m.chem_counts;
  const int NOSP = p.NOSP;
  if (p.IDECMP == 1) {
    // Has to come first: the defining species below are read from the kinetic pivots behind
    // NPIVEQ.
    INDCKRPVX(m, p);
    // Defining species of the kinetic variables: the species that are neither
    // components nor pivots, then the kinetic pivots.
    std::vector<int> defining;
    // A species that is no component is left out only if ITEMP is 1 and IDC is 0. The order of
    // this list fixes the numbers of the kinetic variables.
    for (int i = 1; i <= NOSP; ++i)
      if (p.ITEMPC(i) != 1 && (p.IDC(i) != 0 || p.ITEMP(i) != 1)) defining.push_back(i);
    for (int q = p.NPIVEQ + 1; q <= p.NRANK; ++q) defining.push_back(p.IPTR(q));
    check_limit(m, "number of components", counts.NOCM, "MXCMP", m.maxima.MXCMP);
    // The length of the list is checked rather than NOKIV, because it is the list that supplies
    // the column numbers.
    check_limit(m, "number of kinetic variables", static_cast<long long>(defining.size()), "MXKIV",
                m.maxima.MXKIV);

    int k = 0;
    for (int i = 1; i <= NOSP; ++i)
      if (p.ITEMPC(i) == 1) component_table(m, p, p.CWK, ++k, i);
    print_component_list_head(m, k);
    k = 0;
    for (int i = 1; i <= NOSP; ++i)
      if (p.ITEMPC(i) == 1) put(m, layout<"(1X,I5,3X,I5,15X,A30)">(), {++k, i, name(m, i)});
    put(m, layout<"(/,1X,'***KINETIC VARIABLES AND REACTIONS INVOLVED***')">(), {});
    for (std::size_t n = 0; n < defining.size(); ++n) {
      s.ISCN(defining[n], species::kRole) = species::kKinetic;
      s.ISCN(defining[n], species::kIndex) = static_cast<int>(n) + 1;
    }
    for (std::size_t n = 0; n < defining.size(); ++n)
      kinetic_variable_table(m, p, p.CWK, p.AWK, static_cast<int>(n) + 1, defining[n]);
    print_kinetic_species_head(m);
    for (int i : defining) put(m, layout<"(3X,A15,2X,I5)">(), {name(m, i), i});
    if (counts.NOKIV != 0) {
      // NPIVMA still equals NPIVEQ from the first step, so the mineral rows follow directly on the
      // equilibrium pivots.
      int minerals = 0;
      for (int q = p.NPIVEQ + 1; q <= p.NRANK; ++q) {
        const int sp = p.IPTR(q);
        if (species::is_solid(s.ISCN, sp) && s.ISCN(sp, species::kRole) == species::kKinetic)
          kinetic_mineral_row(m, p, q, minerals);
      }
    }
  }
  put(m, layout<"(/,/,/,1X,'***** OUTPUT RESULTS OF REACTION EXTENT ROWS *****')">(), {});
}

// Prints the row of every pivot but stores only the first NOEV rows in the EQ_EXTENT group. It
// must run before PREPOS_04_MASSACT, which reuses code 1 of IRACT for user-specified laws, while
// here it still means a redundant reaction.
void PREPOS_03_EQV(Model& m) {
  auto& p = *m.prepos;
  auto& s = m.state.chem;
  auto& q = m.addon.eqx;
  const int NOSP = p.NOSP, NRXN = p.NRXN, NGEQR = p.NGEQR;
  // Row lengths first, so that nothing is written beyond a table.
  for (int k = 1; k <= p.NPIVEQ; ++k) {
    const int r = p.IPTR(k);
    int ns = 0, nr = 0;
    // Adds 1 for each true comparison. The conditions here and in the next line must stay the same
    // as those of the filling loops below, or the checked lengths no longer bound what is written.
    for (int j = 1; j <= NOSP; ++j) ns += p.CW(r, j) != 0.0;
    for (int n = 1; n <= NRXN; ++n) nr += p.AW(r, n) != 0.0 && p.IRACT(n) != 1;
    check_limit(m, "species of a reaction-extent row", ns, "MXNSCM", m.maxima.MXNSCM);
    check_limit(m, "rates of a reaction-extent row", nr, "MXNSKV", m.maxima.MXNSKV);
  }
  q.allocate(p.NPIVEQ, NRXN, m.gen.NNP, m.chem_counts.NOKIR, m.maxima.MXNSCM, m.maxima.MXNSKV);
  const int NOEV = q.NOEV;
  for (int k = 1; k <= p.NRANK; ++k) {
    const int r = p.IPTR(k), col = p.IPTC(k);
    print_extent_row_head(m, k, r);
    // Entries up to NOEV give the global reaction of each pivot row; the kinetic reactions are
    // added behind NGEQR after the loop. With NOEV = 4 and NGEQR = 5, entry 5 is not written here.
    if (k <= NOEV) s.IEQKR(k) = s.INIEQ(col);
    int n = 0;
    for (int j = 1; j <= NOSP; ++j) {
      if (p.CW(r, j) == 0.0) continue;
      put(m, layout<"(10X,F5.1,5X,A30,2X,'(Species No. ',I3,')')">(), {p.CW(r, j), name(m, j), j});
      if (k <= NOEV) {
        ++n;
        q.MGSEV(n, k) = j;
        q.SPCEV(n, k) = p.CW(r, j);
      }
    }
    if (k <= NOEV) q.NSPEV(k) = n;
    put(m, layout<"(/,1X,'  R-HAND SIDE (SUM OF RATES) OF THE ',I3,'-TH REACT. EXTENT ROW')">(),
        {k});
    n = 0;
    for (int c = 1; c <= NRXN; ++c) {
      // A redundant equilibrium reaction has no pivot of its own, so a residue in its column is
      // neither printed nor stored as a rate.
      if (p.AW(r, c) == 0.0 || p.IRACT(c) == 1) continue;
      const int g = c <= NGEQR ? s.INIEQ(c) : p.INIKR(c - NGEQR);
      put(m, layout<"(10X,F5.1,5X,'Rate of Reaction No. ',I3)">(), {p.AW(r, c), g});
      if (k <= NOEV) {
        ++n;
        q.RXCEV(n, k) = p.AW(r, c);
        q.MGREV(n, k) = g;
      }
    }
    if (k <= NOEV) q.NKREV(k) = n;
  }
  for (int c = NGEQR + 1; c <= NRXN; ++c) s.IEQKR(c) = p.INIKR(c - NGEQR);
  // A row counts as immobile until a mobile species is found in it; one is enough to set 0, and a
  // row without species keeps 1.
  q.IMEV.fill(1);
  for (int k = 1; k <= NOEV; ++k)
    for (int e = 1; e <= q.NSPEV(k); ++e)
      if (s.ISCN(q.MGSEV(e, k), species::kMobility) == species::kMobile) {
        q.IMEV(k) = 0;
        break;
      }
}

}  // namespace qwm
