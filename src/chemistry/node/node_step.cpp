// The node chemistry step: every node's speciation from its working totals.
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "chemistry/batch/batch.hpp"
#include "chemistry/node/node_chemistry.hpp"
#include "chemistry/node/node_workers.hpp"
#include "chemistry/totals/totals.hpp"
#include "core/format.hpp"
#include "core/stop.hpp"
#include "setup/iscn.hpp"
#include "setup/model.hpp"
#include "setup/printout.hpp"
#include "setup/state/heat.hpp"
#include "setup/state/mesh.hpp"
#include "setup/state/time.hpp"
#include "setup/state/work.hpp"

namespace qwm {

namespace {

// Entries 1..n of row NP of a (node, entry) table, of column NP of an
// (entry, node) table, or of a one-node array, as raw storage: the range is
// checked once, for the loops below that read or write every entry.
template <class T>
struct Entries {
  T* p;
  // Distance in elements between successive entries: 1 along a column, the first extent along a
  // row. In a table with 100 nodes, row 3 starts at offset 2 and its second entry is at offset
  // 102.
  std::int64_t step;
  T& operator()(int i) const { return p[(i - 1) * step]; }
};
template <class T>
Entries<T> node_row(Array<T, 2>& a, int NP, int n) {
  // An empty range skips the checks, so a count of zero is accepted even for an unsized table; the
  // result must then not be indexed.
  if (n < 1) return {a.data(), 0};
  bounds_check(1, NP, a.extent(1));
  bounds_check(2, n, a.extent(2));
  return {a.data() + (NP - 1), a.extent(1)};
}
template <class T>
Entries<T> node_column(Array<T, 2>& a, int NP, int n) {
  if (n < 1) return {a.data(), 0};
  bounds_check(2, NP, a.extent(2));
  bounds_check(1, n, a.extent(1));
  return {a.data() + (NP - 1) * a.extent(1), 1};
}
template <class T>
Entries<T> entries(Array<T, 1>& a, int n) {
  if (n >= 1) bounds_check(1, n, a.extent(1));
  return {a.data(), 1};
}
template <class T>
Entries<const T> entries(const Array<T, 1>& a, int n) {
  if (n >= 1) bounds_check(1, n, a.extent(1));
  return {a.data(), 1};
}

// Start values of the component species (the node's totals may change for
// the electrostatic pseudo-components).
void start_values(Model& m, int NP, int ITIME) {
  auto& ch = m.state.chem;
  // TMC is a reference to TOTAC, so clearing an entry below changes the total that the batch solve
  // works with.
  const auto& counts = m.chem_counts;
  RArr1& TMC = ch.TOTAC;
  RArr1& CW0 = ch.CWMOL;
  for (int ic = 1; ic <= counts.NOCM; ++ic) {
    const int s = ch.ISCMI(ic);
    const double cp = ch.CP(NP, s);
    const bool pseudo = ch.ISCN(s, species::kType) >= species::kSurfacePlane;
    // After the first step a zero previous value, or a negative one with a positive total,
    // restarts at a fiftieth of the total: 0.01 gives 2.0e-4. Other species keep the start that
    // node_step loaded into CWMOL.
    if (ITIME > 1) {
      if (s != counts.LNH && ch.ISCN(s, species::kStatus) != species::kFixed && !pseudo) {
        if (cp == 0.0)
          CW0(s) = TMC(ic) / 50.0;
        else if (cp < 0.0 && TMC(ic) > 0.0)
          CW0(s) = TMC(ic) / 50.0;
      }
    } else if (ch.ISCN(s, species::kStatus) != species::kFixed) {
      if (s == counts.LNH)
        CW0(s) = 1.0e-7;
      else if (cp == 0.0 && !pseudo)
        CW0(s) = TMC(ic) / 50.0;
    }
    // This comes last so that it overrides whatever the branches above chose for a surface
    // component: value one, total zero.
    for (int a = 1; a <= counts.adsorbent_count; ++a)
      if (s == ch.LNOA(a) || s == ch.LNBA(a)) {
        CW0(s) = 1.0;
        TMC(ic) = 0.0;
      }
  }
}

// The per-node diagnostic print: the call, the component totals and the
// previous species.
void diagnostic_print(Model& m, const OcspitCall& call, int NP) {
  Unit* printout = open_printout(m);
  if (printout == nullptr) return;
  auto& ch = m.state.chem;
  const auto& counts = m.chem_counts;
  Unit& u = *printout;
  // Written for every node at every pass when asked for: the formats are
  // parsed once.
  static const FortranFormat head(
      "('1','*** ITIME =',I5,',  ITER =',I5,',  NP =',I5,'  NOCM = ',I5,'  NOSP =',I5)");
  static const FortranFormat totals("(/,1X,'TMC(I) =',(7D10.3))");
  static const FortranFormat species("(/,1X,'CW(I) =',(7D10.3))");
  u.write(head({call.ITIME, call.ITER, NP, counts.NOCM, counts.NOSP}));
  // The buffer belongs to the Model, so its storage is reused between nodes and workers on other
  // threads do not share it.
  std::vector<FmtArg>& items = m.node_chem_work.print_items;
  items.clear();
  for (int i = 1; i <= counts.NOCM; ++i) items.emplace_back(ch.TOTAC(i));
  u.write(totals(std::span<const FmtArg>(items)));
  items.clear();
  for (int i = 1; i <= counts.NOSP; ++i) items.emplace_back(ch.CPMOL(i));
  u.write(species(std::span<const FmtArg>(items)));
}

[[noreturn]] void not_finite(const OcspitCall& call, int NP, const char* what, int i, double v) {
  // When a worker runs the node, solve_share catches this and node_steps rethrows it in node
  // order, after the output of the earlier nodes.
  throw Stop(fortran_format(
      "(' NODE CHEMISTRY: ',A,I5,' IS NOT FINITE (',1P,E13.5,') AT NODE',I8,', ITIME =',I6,"
      "', ITER =',I6)",
      {std::string_view(what), i, v, NP, call.ITIME, call.ITER}));
}

// What the batch solve returned must be finite before any of it is stored.
void check_finite(const Model& m, const OcspitCall& call, int NP) {
  const auto& ch = m.state.chem;
  const auto& counts = m.chem_counts;
  for (int i = 1; i <= counts.NOSP; ++i)
    if (!std::isfinite(ch.CN(i))) not_finite(call, NP, "SPECIES", i, ch.CN(i));
  for (int k = 1; k <= counts.NOKIV; ++k)
    if (!std::isfinite(ch.RAKIV(k))) not_finite(call, NP, "KINETIC RATE", k, ch.RAKIV(k));
  for (int ic = 1; ic <= counts.NOCM; ++ic) {
    const double v[3] = {ch.TOTDC(ic), ch.TOTSC(ic), ch.TOTPC(ic)};
    for (double x : v)
      if (!std::isfinite(x)) not_finite(call, NP, "PHASE TOTAL OF COMPONENT", ic, x);
  }
}

}  // namespace

// Copies one node's rows into the Model's one-node arrays, runs the batch solve on them and stores
// the results back. Several workers may run this at once on views of the same nodal tables, so a
// write to such a table must stay within node NP.
void node_step(Model& m, const NodeStepShared& shared, int NP) {
  const OcspitCall& call = *shared.call;
  const RArr1& THN = *shared.THN;
  const IArr2& NSPKV = *shared.NSPKV;
  NODE_CHEM_WORK& w = m.node_chem_work;
  auto& ch = m.state.chem;
  const auto& counts = m.chem_counts;
  auto& fl = m.state.flow;
  const int NOSP = counts.NOSP, NOCM = counts.NOCM, NOKIV = counts.NOKIV, nvar = NOCM + NOKIV;
  const int nmin = counts.mineral_species, nads = counts.adsorbent_count;
  const int ncon = counts.NGEQR + counts.NKMLAW, nkin = counts.NORXN - counts.NGEQR;
  const int nrows = counts.equilibrium_species + counts.exchange_species + counts.mineral_species;
  const bool heat = shared.heat;
  const bool derivatives = shared.derivatives;
  // The precipitation state is read from the NPRECIO and INDPSO tables and written at the end to
  // NPRECIN and INDPSN, so a repeated pass starts from the same state.
  int NPRECA = ch.NPRECIO(NP);
  m.addon.fik.FIK = fl.FI(NP);
  m.addon.fik.THNK = THN(NP);
  SETMINTHG(m.addon.fik, m.precision.EPSM);
  for (int i = 1; i <= nmin; ++i) ch.INDPS(i) = ch.INDPSO(NP, i);
  for (int j = 1; j <= nads; ++j) {
    ch.CAP1A(j) = ch.CAP1N(j, NP);
    ch.CAP2A(j) = ch.CAP2N(j, NP);
    ch.SREAA(j) = ch.SREAN(j, NP);
  }
  {
    const auto totals = node_row(ch.TW, NP, nvar), scales = node_row(ch.DTI, NP, nvar);
    const auto TOTAC = entries(ch.TOTAC, nvar), DTI = entries(w.DTI, nvar);
    for (int k = 1; k <= nvar; ++k) {
      TOTAC(k) = totals(k);
      DTI(k) = scales(k);
    }
  }
  // AFCN and DLTHN go both to the batch solve and to DERIV, so the derivatives are formed with the
  // storage terms of the solve itself.
  const double AFCN = fl.AFAN(NP) * m.state.work.CNSLDA(NP);
  const double DLTHN = fl.DLTHDT(NP);
  for (int k = 1; k <= NOKIV; ++k) ch.CKIVP(k) = call.IALT == 1 ? ch.TW(NP, NOCM + k) : 0.0;
  {
    // CNUT and CNUTP are indexed by species then node, CP by node then species, hence a column in
    // one case and a row in the other.
    const auto start = call.ITIME > 1
                           ? node_column(call.latest_start ? ch.CNUT : ch.CNUTP, NP, NOSP)
                           : node_row(ch.CP, NP, NOSP);
    const auto CWMOL = entries(ch.CWMOL, NOSP), CPMOL = entries(ch.CPMOL, NOSP);
    for (int i = 1; i <= NOSP; ++i) {
      const double v = start(i);
      CWMOL(i) = v;
      CPMOL(i) = v;
    }
  }
  // Needs TOTAC and CWMOL already loaded, because it replaces only some entries. CPMOL is left
  // holding the previous values.
  start_values(m, NP, call.ITIME);
  if (call.IALT == 1 && call.IAPC == 1)
    for (int k = 1; k <= NOKIV; ++k) ch.RAKVP(k) = ch.TRKIVP(NP, k);
  int NODEPA = 0;
  // The nonzero test on NQWMI must come first, as it guards the remainder. With NQWMI = 5,
  // iteration 10 may print and iteration 12 does not.
  if (call.NQWMI != 0 && m.state.time.NODEP(NP) > 0 && call.ITER % call.NQWMI == 0 &&
      call.KPRF != 0)
    NODEPA = m.state.time.NODEP(NP);
  if (call.IITR >= 2) diagnostic_print(m, call, NP);

  if (heat) {
    // Fills EQKT, which the next call reads, so the two cannot be swapped.
    EQBFKT_UPDATED_X(m, m.state.heat.TR(NP), NP, ch.EQKT, ch.FFKW, ch.BBKW);
    EKQ_EQRSP(m, ch.EQKT, ch.EKQ, ch.EKM);
  } else {
    // These sources are filled by OCSPIT before the node loop; a worker's Model receives them in
    // prepare.
    for (int i = 1; i <= ncon; ++i) ch.EQKT(i) = w.EQKT0(i);
    for (int b = 1; b <= nkin; ++b) {
      ch.FFKW(b) = w.FFKT0(b);
      ch.BBKW(b) = w.BBKT0(b);
    }
    for (int l = 1; l <= nrows; ++l) ch.EKQ(l) = w.EKQ0(l);
    for (int l = 1; l <= counts.NKMLAW; ++l) ch.EKM(l) = w.EKM0(l);
  }

  BatchCall bc;
  bc.node = NP;
  bc.ITIME = call.ITIME;
  bc.iteration = call.ITER;
  bc.print_level = NODEPA;
  bc.time = m.gen.TIMEG;
  bc.IALT = call.IALT;
  bc.IAPC = call.IAPC;
  bc.ICOND = call.ICOND;
  bc.IITR = call.IITR;
  bc.IB = m.state.mesh.IB(NP);
  bc.MAXNP = m.maxima.MAXNP;
  bc.afan_cnslda = AFCN;
  bc.DLTHDT = DLTHN;
  bc.NPRECI = NPRECA;
  // The solve reads and writes the one-node arrays in the Model's chemistry state; bc carries the
  // scalars in and brings the updated NPRECI back.
  m.chemistry_services.BATCHRXN(m, bc);
  NPRECA = bc.NPRECI;
  check_finite(m, call, NP);

  {
    // Stored before CNUT2CN is given ch.CN, so CNUT keeps the values as the batch solve returned
    // them, ready to serve as a later start.
    const auto CNUT = node_column(ch.CNUT, NP, NOSP);
    const auto CN = entries(std::as_const(ch.CN), NOSP);
    for (int i = 1; i <= NOSP; ++i) CNUT(i) = CN(i);
  }
  CNUT2CN(NOSP, ch.ISCN, ch.WTMOL, counts.CUNIT, counts.water_species, counts.air_species, ch.CN);
  if (derivatives) {
    // numbered for this node's present minerals
    ARRVA(NOSP, NOCM, NOKIV, ch.NKRKV, ch.JEQN, counts.exchange_species, nmin, ch.ISEQMI,
          counts.user_law_species, ch.INDTC, w.NARRV, w.NEQ, w.NKVM, w.NKRX, w.NMINA);
    DERIV(m, NSPKV, w.DTI, AFCN, DLTHN, NP, w, ch.RTE);
  }
  for (int k = 1; k <= NOKIV; ++k) ch.TRKIV(NP, k) = ch.RAKIV(k);
  {
    const auto CMINER = node_row(ch.CMINER, NP, NOSP), CW = node_row(ch.CW, NP, NOSP);
    const auto CN = entries(std::as_const(ch.CN), NOSP);
    for (int i = 1; i <= NOSP; ++i) {
      // Only solids are written to CMINER; entries of other species keep what they held.
      if (species::is_solid(ch.ISCN, i)) CMINER(i) = CN(i);
      CW(i) = CN(i);
    }
  }
  // Both branches run after CW is stored, because TOTAL_0 is handed CW to work from. With IALT
  // equal to 1, T is refreshed only for components whose INDTC is nonzero.
  if (call.IALT == 1) {
    TOTAL_0(m, NP, ch.NSPCM, ch.MGSCM, ch.SPCCM, ch.ISCN, NSPKV, ch.MGSKV, ch.SPCKV, ch.CW, THN,
            fl.FI, ch.TWK, ch.C, ch.S, ch.P);
    for (int ic = 1; ic <= NOCM; ++ic)
      if (ch.INDTC(ic) != 0) ch.T(NP, ic) = ch.TWK(NP, ic);
  } else {
    const auto C = node_row(ch.C, NP, NOCM), S = node_row(ch.S, NP, NOCM),
               P = node_row(ch.P, NP, NOCM);
    const auto TOTDC = entries(std::as_const(ch.TOTDC), NOCM),
               TOTSC = entries(std::as_const(ch.TOTSC), NOCM),
               TOTPC = entries(std::as_const(ch.TOTPC), NOCM);
    for (int ic = 1; ic <= NOCM; ++ic) {
      C(ic) = TOTDC(ic);
      S(ic) = TOTSC(ic);
      P(ic) = TOTPC(ic);
    }
    if (NOKIV != 0) {
      TOTAL_0(m, NP, ch.NSPCM, ch.MGSCM, ch.SPCCM, ch.ISCN, NSPKV, ch.MGSKV, ch.SPCKV, ch.CW, THN,
              fl.FI, ch.TWK, ch.C, ch.S, ch.P);
      // Only kinetic variables with INDTC zero, the immobile ones, take their total from TWK here;
      // T of the others is left alone.
      for (int k = 1; k <= NOKIV; ++k)
        if (ch.INDTC(NOCM + k) == 0) ch.T(NP, NOCM + k) = ch.TWK(NP, NOCM + k);
    }
  }
  ch.NPRECIN(NP) = NPRECA;
  for (int i = 1; i <= nmin; ++i) ch.INDPSN(NP, i) = ch.INDPS(i);
}

void OCSPIT(Model& m, const OcspitCall& call) {
  // Sizing comes first because the shared constants below are written into this workspace.
  size_node_workspace(m);
  NODE_CHEM_WORK& w = m.node_chem_work;
  auto& fl = m.state.flow;
  const auto& ch = m.state.chem;
  NodeStepShared shared;
  // Only the address is kept, so the call must outlive every node step; it does, since the node
  // loop finishes before this function returns.
  shared.call = &call;
  shared.THN = call.THN ? call.THN : &fl.THN;
  shared.NSPKV = call.NSPKV ? call.NSPKV : &ch.NSPKV;
  shared.heat = m.gen.KMODT != 0;
  shared.derivatives = call.ITER > 0 && call.IALT == 0 && m.opt.KSS != 0 &&
                       m.chem_counts.NOKIV != 0 && m.opt.IDRNRL == 1;

  // Heat off: every node has the same constants; formed once, copied per
  // node (the batch driver may change its copies).
  if (!shared.heat) {
    // Temperature and node number are placeholders: with heat off the routine returns before using
    // either.
    EQBFKT_UPDATED_X(m, 0.0, 0, w.EQKT0, w.FFKT0, w.BBKT0);
    EKQ_EQRSP(m, w.EQKT0, w.EKQ0, w.EKM0);
  }
  if (call.only_node > 0)
    node_step(m, shared, call.only_node);
  else
    node_steps(m, shared);
}

void register_node_chemistry_services(ChemistryServices& s) { s.OCSPIT = OCSPIT; }

}  // namespace qwm
