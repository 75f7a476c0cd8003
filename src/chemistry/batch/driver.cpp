// The batch chemistry of one node: working species table, improved guesses,
// empty components taken out, the chain of solver formulations, and the
// kinetic-variable rates, phase totals, printout and kinetic reaction rates
// of the solution.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "chemistry/batch/batch.hpp"
#include "chemistry/batch/power_keep.hpp"
#include "chemistry/solver/solver.hpp"
#include "core/format.hpp"
#include "core/sentinels.hpp"
#include "core/stop.hpp"
#include "setup/iscn.hpp"
#include "setup/model.hpp"
#include "setup/printout.hpp"

namespace qwm {

namespace {

// The rate constants at the node temperature: the call's, or the work
// values of the chemistry state.
std::pair<const RArr1*, const RArr1*> rate_constants(Model& m, const BatchCall& call) {
  return {call.FFK != nullptr ? call.FFK : &m.state.chem.FFKW,
          call.BBK != nullptr ? call.BBK : &m.state.chem.BBKW};
}

bool in_kinetic_variable(const ChemState& s, int nokiv, int sp) {
  for (int k = 1; k <= nokiv; ++k)
    for (int e = 1; e <= s.NSPKV(k, 1); ++e)
      if (s.MGSKV(e, k) == sp) return true;
  return false;
}

// Guesses of the mass-action species from their laws (constants K by
// equilibrium row), capped so that no species alone holds more of a
// component than its total.
void guess_mass_action(Model& m, const RArr1& K, const RArr1& TOTAC, RArr1& CN) {
  auto& s = m.state.chem;
  const auto& counts = m.chem_counts;
  const IArr2& ISCN = s.ISCN;
  // The last power taken of each species 1..kPowers - 1 (base, exponent,
  // result): a species of several laws is raised once; equal base and
  // exponent give the library's result again (a NaN base never matches).
  constexpr int kPowers = 64;
  double power_base[kPowers], power_exponent[kPowers], power_value[kPowers];
  std::fill_n(power_base, std::min(counts.NOSP + 1, kPowers),
              std::numeric_limits<double>::quiet_NaN());
  auto power = [&](int sp, double a, double b) {
    if (sp < 1 || sp >= kPowers) return std::pow(a, b);
    if (power_base[sp] != a || power_exponent[sp] != b) {
      power_base[sp] = a;
      power_exponent[sp] = b;
      power_value[sp] = std::pow(a, b);
    }
    return power_value[sp];
  };
  for (int i = 1; i <= counts.equilibrium_species; ++i) {
    const int j = s.ISEQVI(i);
    if (species::is_held(ISCN, j) || in_kinetic_variable(s, counts.NOKIV, j)) continue;
    double g = K(i);
    for (int e = 1; e <= s.NSPQR(i); ++e) {
      const int sp = s.MGSQR(e, i);
      const double a = species::is_solid(ISCN, sp) ? 1.0 : CN(sp);
      const double b = s.STCQR(e, i);
      g *= b == 1.0 ? a : power(sp, a, b);  // a^1 is a exactly: no call needed
    }
    // A guess that is not a number (a zero base under a negative exponent)
    // keeps the node step's guess.
    if (!std::isfinite(g)) continue;
    CN(j) = g;
    double limit = kBig;
    int count = 0;
    for (int e = 1; e <= s.NSPQR(i); ++e) {
      const int sp = s.MGSQR(e, i);
      if (species::is_held(ISCN, sp) || sp == counts.LNH || sp == counts.LNE || ISCN(sp, 1) > 700 ||
          ISCN(sp, species::kRole) != species::kComponent)
        continue;
      const int k = ISCN(sp, 5);
      const double y = s.STCQR(e, i) * CN(j);
      if (!(y >= TOTAC(k))) continue;
      int positive = 0;
      for (int n = 1; n <= s.NSPCM(k); ++n)
        if (s.SPCCM(n, k) > 0.0) ++positive;
      if (positive != s.NSPCM(k)) continue;
      limit = std::min(limit, TOTAC(k) / s.STCQR(e, i));
      ++count;
    }
    if (count != 0) CN(j) = limit;
  }
}

// The activity coefficients of the water CN and the constants corrected by
// them.  The ionic strength counts H+ as its activity over its coefficient,
// so the coefficients are taken to their fixed point (a contraction by the
// share of H+ in the ionic strength times the slope of the coefficients,
// far below 1), from coefficients of 1.  The passes form H+'s coefficient
// alone (the only one the next pass reads); the others are formed once,
// from the last pass's input, as that pass would have formed them.
void start_coefficients(Model& m, const RArr1& CN, PowerKeep& powers) {
  auto& s = m.state.chem;
  const int lnh = m.chem_counts.LNH;
  for (int i = 1; i <= m.chem_counts.NOSP; ++i) s.GAMA(i) = 1.0;
  double ionic = 0.0;
  if (lnh >= 1) {
    constexpr int kPasses = 50;
    double before = 1.0;
    for (int pass = 0; pass < kPasses; ++pass) {
      before = s.GAMA(lnh);
      ACOEF(m, CN, s.VJ, s.ISCNW, s.GAMA, ionic, &powers, lnh);
      if (!(std::fabs(s.GAMA(lnh) - before) > 0.0)) break;
    }
    s.GAMA(lnh) = before;
  }
  ACOEF(m, CN, s.VJ, s.ISCNW, s.GAMA, ionic, &powers);
  MODIFK(m, s.EKQ, s.GAMA, s.ISCNW, s.EKMQR, &powers);
}

// Components without a positive total leave the Newton iteration.
void switch_off_empty(Model& m, const RArr1& TOTAC, RArr1& CN, RArr1& CW, int& NPRECI) {
  auto& s = m.state.chem;
  const auto& counts = m.chem_counts;
  for (int k = 1; k <= counts.NOCM; ++k) {
    const int sp = s.ISCMI(k);
    if (sp == counts.LNH || sp == counts.LNE || !(TOTAC(k) <= 0.0) || s.INDCOECM(k) != 0) continue;
    s.ISCNW(sp, species::kStatus) = species::kHeld;
    s.ICELI(sp) = 1;
    // a total below 0 (the round-off of transport) is none of the component:
    // no negative amount is handed on
    CW(sp) = CN(sp) = std::max(TOTAC(k), 0.0);
    for (int e = 1; e <= s.NSPCM(k); ++e) {
      const int mm = s.MGSCM(e, k);
      if (species::is_solid(s.ISCN, mm)) {
        // a mineral keeps its amount; a present equilibrium mineral leaves
        // the set (a kinetic mineral's position is not a mineral number)
        if (s.ISCN(mm, species::kRole) == species::kMineralLaw && s.INDPS(s.ISCN(mm, 5)) != 0) {
          s.INDPS(s.ISCN(mm, 5)) = 0;
          --NPRECI;
        }
        continue;
      }
      s.ISCNW(mm, species::kStatus) = species::kHeld;
      if (mm != sp) CW(mm) = CN(mm) = 0.0;
    }
  }
}

void stage_header(Model& m, const BatchCall& call) {
  Unit* printout = open_printout(m);
  if (printout == nullptr) return;
  const char* a;
  const char* b;
  if (call.ITIME > 0) {
    a = "*** DETAILED CHEMICAL OUTPUT FOR TRANSIENT";
    b = " SIMULATION: ITIME =";
  } else if (call.ITIME == 0) {
    a = "*** DETAILED CHEMICAL OUTPUT FOR STEADY STATE";
    b = " SIMULATION: ITIME =";
  } else {
    a = "*** DETAILED CHEMICAL OUTPUT FOR INITIAL/";
    b = "PRE-INITIAL SIMULATION: ITIME =";
  }
  printout->fmt("('1'//A,A,I5/1X,A,I5,A,I5,A)",
                {std::string_view(a), std::string_view(b), call.ITIME,
                 std::string_view("  INTER QWMDUO INTERATION NO. ="), call.iteration,
                 std::string_view("  NODE NO. ="), call.node, std::string_view("   ***")});
}

// The solver's view of the node: the one-node arrays and the shared tables
// (the solver's own call on the Model), with this call's rate constants,
// Newton system and node scalars.
SpeciationCall aim(Model& m, const BatchCall& call) {
  SpeciationCall c = model_call(m);
  const auto [FFK, BBK] = rate_constants(m, call);
  c.FFK = const_cast<RArr1*>(FFK);
  c.BBK = const_cast<RArr1*>(BBK);
  if (call.ZM != nullptr) c.ZM = call.ZM;
  if (call.RE != nullptr) c.RE = call.RE;
  if (call.IPVT != nullptr) c.IPVT = call.IPVT;
  c.node_code = call.IB;
  c.precip_listing = call.IITR;
  c.solve_report = call.ICOND;
  c.node_print = call.print_level;
  c.KPR0 = m.opt.KPR0;
  c.TIME = call.time;
  c.ITM = call.ITIME;
  c.NP = call.node;
  c.IALT = call.IALT;
  c.IAPC = call.IAPC;
  c.NPRECI = call.NPRECI;
  c.MAXNP = call.MAXNP;
  c.compress_term = call.afan_cnslda;
  c.moisture_term = call.DLTHDT;
  c.NSWCH = m.reaction_numerics.NBSWCH - 200;
  c.ISOLVR = &m.batch.ISOLVR;
  return c;
}

// The solver reads and writes the node's reaction time scales in row NP of
// st.chem.DTI; a row handed in by the caller is carried there and back.
void carry_time_scales(Model& m, const BatchCall& call, bool in) {
  if (call.DTI == nullptr) return;
  auto& DTI = m.state.chem.DTI;
  const int n = std::min<int>(call.DTI->extent(1), DTI.extent(2));
  if (call.node < 1 || call.node > DTI.extent(1))
    throw Stop(" ERROR! BATCHRXN: NODE " + std::to_string(call.node) + " HAS NO ROW OF DTI (" +
               std::to_string(DTI.extent(1)) + " NODES)");
  for (int k = 1; k <= n; ++k) {
    if (in)
      DTI(call.node, k) = (*call.DTI)(k);
    else
      (*call.DTI)(k) = DTI(call.node, k);
  }
}

}  // namespace

void BATCHRXN(Model& m, BatchCall& call, const SpeciationSolvers& solvers) {
  auto& s = m.state.chem;
  const auto& counts = m.chem_counts;
  RArr1& CW = s.CWMOL;
  RArr1& CN = s.CN;
  const RArr1& TOTAC = s.TOTAC;
  auto& rate_k = m.addon.eqx.RATE_K;
  if (counts.NOKIR > 0 &&
      (call.node < 1 || call.node > rate_k.extent(1) || counts.NOKIR > rate_k.extent(2)))
    throw Stop(" ERROR! BATCHRXN: NODE " + std::to_string(call.node) + " HAS NO ROW OF RATE_K (" +
               std::to_string(rate_k.extent(1)) + " NODES, " + std::to_string(rate_k.extent(2)) +
               " REACTIONS)");
  // the node's working copy of the species table, column by column
  if (counts.NOSP > 0) {
    bounds_check(1, counts.NOSP, std::min(s.ISCN.extent(1), s.ISCNW.extent(1)));
    for (int j = 1; j <= 5; ++j) std::copy_n(&s.ISCN(1, j), counts.NOSP, &s.ISCNW(1, j));
  }
  for (int i = 1; i <= counts.NOSP; ++i) CN(i) = CW(i);
  for (int k = 1; k <= counts.NOKIV; ++k) s.CKIV(k) = TOTAC(counts.NOCM + k);
  // A transient step starts from a solved water (the previous step's): its
  // activity coefficients are those of that water, and its complexed
  // species are guessed with the constants corrected by them, so that an
  // unchanged water is its own guess and the Newton iteration (whose
  // Jacobian holds the coefficients fixed) ends at its first step.
  // Uncorrected constants and coefficients of 1 would start the
  // coefficients off by the whole correction and leave them to converge
  // linearly, a few iterations per decade of the tolerance.  The initial and
  // steady stages keep the uncorrected start.
  const bool warm = call.ITIME > 0 && m.reaction_numerics.IACTC > 0;
  PowerKeep powers;  // the node's coefficient powers, taken once each
  if (warm) start_coefficients(m, CN, powers);
  guess_mass_action(m, warm ? s.EKMQR : s.EKQ, TOTAC, CN);
  for (int i = 1; i <= counts.NOSP; ++i) {
    CW(i) = CN(i);
    if (!warm) s.GAMA(i) = 1.0;
  }
  switch_off_empty(m, TOTAC, CN, CW, call.NPRECI);
  for (int r = 1; r <= counts.NOEQR; ++r) s.EKMQR(r) = 0.0;
  const auto [FFK, BBK] = rate_constants(m, call);
  for (int r = 1; r <= counts.NOKIR; ++r) {
    s.BKMKR(r) = (*BBK)(r);
    s.FKMKR(r) = (*FFK)(r);
  }
  for (int i = 1; i <= counts.NOSP; ++i) s.RATE(i) = 0.0;
  if (call.ITIME <= 0)
    for (int i = 1; i <= counts.NOSP; ++i)
      if (s.ISCN(i, species::kRole) == species::kKinetic)
        s.ISCNW(i, species::kStatus) = species::kFixed;
  int& isolvr = m.batch.ISOLVR;
  const int nswch = m.reaction_numerics.NBSWCH;
  SpeciationCall sc = aim(m, call);
  sc.powers = &powers;
  carry_time_scales(m, call, true);
  isolvr = 0;
  if (nswch < 200)
    solvers.KINEQL(m, sc);
  else
    isolvr = 2;
  if (isolvr == 2) solvers.KINEQL_LOG(m, sc);
  if (isolvr == 1) solvers.KINEQL_FUL(m, sc);
  call.NPRECI = sc.NPRECI;
  carry_time_scales(m, call, false);
  KIVRAT(m, s.RRATE, s.RAKIV);
  // The solver's last phase totals are those of its solution when nothing
  // changed the species since (the type column they read is the same in
  // ISCN and the node's copy): formed again only otherwise.
  if (!sc.totals_current)
    TOTDNP(m, CN, s.GAMA, s.ISCN, s.WTMOL, s.TOTDC, s.TOTNA, s.TOTPC, s.TOTSC);
  if (call.print_level != 0) {
    stage_header(m, call);
    const NodePrint p{TOTAC,  s.TOTDC, s.TOTNA, s.TOTPC, s.TOTSC, CN,   s.GAMA,
                      s.RATE, s.EKMQR, s.EKQ,   *BBK,    s.BKMKR, *FFK, s.FKMKR};
    LPOUT(m, p, call.print_level, call.ITIME, call.time);
  }
  for (int r = 1; r <= counts.NOKIR; ++r) rate_k(call.node, r) = s.RRATE(r);
}

}  // namespace qwm
