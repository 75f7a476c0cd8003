// Basis switches of a node's reaction network: the exchange of components
// carried by a mineral for their replacement species (BASWITC), and the
// automatic switch to more concentrated species of the Newton solver's
// switching loop (BASWIT).  Both work on dense forms of the mass-action laws
// and kinetic-mineral laws, re-express the laws for each exchanged pair and
// gather them back into the compact tables.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "chemistry/batch/batch.hpp"
#include "core/format.hpp"
#include "core/sentinels.hpp"
#include "core/stop.hpp"
#include "setup/iscn.hpp"
#include "setup/model.hpp"
#include "setup/printout.hpp"
#include "setup/utilities.hpp"

namespace qwm {

namespace {

void to_printout(Model& m, const std::string& text) { write_printout(m, text); }

// Dense forms of the laws: ATEM(species, row), ATEK(species, kinetic mineral).
void scatter_laws(Model& m, RArr2& ATEM, RArr2& ATEK) {
  const auto& s = m.state.chem;
  const auto& counts = m.chem_counts;
  for (int r = 1; r <= counts.NOEQR; ++r)
    for (int i = 1; i <= counts.NOSP; ++i) ATEM(i, r) = 0.0;
  for (int q = 1; q <= counts.NOKIR; ++q)
    for (int i = 1; i <= counts.NOSP; ++i) ATEK(i, q) = 0.0;
  for (int r = 1; r <= counts.NOEQR; ++r)
    for (int n = 1; n <= s.NSPQR(r); ++n) ATEM(s.MGSQR(n, r), r) = s.STCQR(n, r);
  for (int p = 1; p <= counts.NOKIV; ++p) {
    const int q = s.KI(p);
    if (q == 0) continue;
    for (int n = 1; n <= s.NSPKM(q); ++n) ATEK(s.MGSKM(n, q), q) = s.STCKM(n, q);
  }
}

// The equilibrium row of a species of role 3, 5 or 4; 0 for other roles.
int law_row(const Model& m, const IArr2& ISCN, int i) {
  const auto& counts = m.chem_counts;
  switch (ISCN(i, 4)) {
    case 3: return ISCN(i, 5);
    case 5: return counts.equilibrium_species + ISCN(i, 5);
    case 4: return counts.equilibrium_species + counts.exchange_species + ISCN(i, 5);
    default: return 0;
  }
}

// Re-expresses every law for the exchange in which O leaves the basis and N
// (whose own row is rs) enters it.
// EKQ and EKM are the constants being re-expressed with them.
void reexpress(Model& m, const IArr2& ISCN, RArr2& ATEM, RArr2& ATEK, RArr1& EKQ, RArr1& EKM, int O,
               int N, int rs) {
  auto& s = m.state.chem;
  const int nosp = m.chem_counts.NOSP;
  const double a = ATEM(O, rs);
  ATEM(O, rs) = 1.0 / a;
  EKQ(rs) = 1.0 / std::pow(EKQ(rs), ATEM(O, rs));
  for (int j = 1; j <= nosp; ++j)
    if (j != O && ATEM(j, rs) != 0.0) ATEM(j, rs) = -ATEM(j, rs) * ATEM(O, rs);
  for (int i = 1; i <= nosp; ++i) {
    if (i == N) continue;
    const int r = law_row(m, ISCN, i);
    if (r != 0) {
      const double b = ATEM(O, r);
      if (b != 0.0) {
        ATEM(O, r) = b * ATEM(O, rs);
        EKQ(r) = EKQ(r) * std::pow(EKQ(rs), b);
        for (int j = 1; j <= nosp; ++j)
          if (j != O && ATEM(j, rs) != 0.0) ATEM(j, r) = ATEM(j, r) + b * ATEM(j, rs);
        ATEM(N, r) = ATEM(O, r);
        ATEM(O, r) = 0.0;
      }
    }
    if (ISCN(i, species::kRole) == species::kKinetic && species::is_solid(ISCN, i)) {
      const int q = s.KI(ISCN(i, 5));
      if (q == 0) continue;
      const double b = ATEK(O, q);
      if (b != 0.0) {
        ATEK(O, q) = b * ATEM(O, rs);
        EKM(q) = EKM(q) * std::pow(EKQ(rs), b);
        for (int j = 1; j <= nosp; ++j)
          if (j != O && ATEM(j, rs) != 0.0) ATEK(j, q) = ATEK(j, q) + b * ATEM(j, rs);
      }
      ATEK(N, q) = ATEK(O, q);
      ATEK(O, q) = 0.0;
    }
  }
  ATEM(N, rs) = ATEM(O, rs);
  ATEM(O, rs) = 0.0;
}


// Refuses a dense form whose rows or reactions no longer fit the compact
// tables, before anything is gathered.
void check_law_lengths(const Model& m, const RArr2& ATEM, const RArr2& ATEK) {
  const auto& s = m.state.chem;
  const auto& counts = m.chem_counts;
  auto count = [&counts](const RArr2& A, int col) {
    int n = 0;
    for (int j = 1; j <= counts.NOSP; ++j)
      if (A(j, col) != 0.0) ++n;
    return n;
  };
  const long long mx = s.MGSQR.extent(1);
  for (int r = 1; r <= counts.NOEQR; ++r)
    if (count(ATEM, r) > mx)
      throw Stop(" ERROR! BASIS SWITCH: THE RE-EXPRESSED LAW OF ROW " + std::to_string(r) +
                 " HAS " + std::to_string(count(ATEM, r)) +
                 " SPECIES, MORE THAN MXNSPR = " + std::to_string(mx));
  const long long mk = s.MGSKM.extent(1);
  for (int p = 1; p <= counts.NOKIV; ++p) {
    const int q = s.KI(p);
    if (q != 0 && count(ATEK, q) > mk)
      throw Stop(" ERROR! BASIS SWITCH: THE RE-EXPRESSED KINETIC-MINERAL LAW " + std::to_string(q) +
                 " HAS " + std::to_string(count(ATEK, q)) +
                 " SPECIES, MORE THAN MXNSPR = " + std::to_string(mk));
  }
}

// Compact laws from the dense forms, species ascending.  zero_row(r) is
// called at the first species of row r (the mineral-component switch clears
// its inverted rows there).
template <class AtFirst>
void gather_laws(Model& m, const RArr2& ATEM, const RArr2& ATEK, AtFirst at_first) {
  auto& s = m.state.chem;
  const auto& counts = m.chem_counts;
  for (int r = 1; r <= counts.NOEQR; ++r) {
    at_first(r, 0);
    int n = 0;
    for (int j = 1; j <= counts.NOSP; ++j) {
      if (ATEM(j, r) == 0.0) continue;
      if (n == 0) at_first(r, 1);
      ++n;
      s.MGSQR(n, r) = j;
      s.STCQR(n, r) = ATEM(j, r);
    }
    s.NSPQR(r) = n;
  }
  for (int p = 1; p <= counts.NOKIV; ++p) {
    const int q = s.KI(p);
    if (q == 0) continue;
    int n = 0;
    for (int j = 1; j <= counts.NOSP; ++j) {
      if (ATEK(j, q) == 0.0) continue;
      ++n;
      s.MGSKM(n, q) = j;
      s.STCKM(n, q) = ATEK(j, q);
    }
    s.NSPKM(q) = n;
  }
}

void size_constant_work(Model& m) {
  auto& w = m.batch;
  const auto& s = m.state.chem;
  if (w.EKQW.extent(1) != s.EKQ.extent(1)) w.EKQW.allocate(s.EKQ.extent(1));
  if (w.EKMW.extent(1) != s.EKM.extent(1)) w.EKMW.allocate(s.EKM.extent(1));
}

// Exchanges the pairs pair(1..n) = {O leaving, N entering} (O 0: no
// exchange) on the dense laws and the work constants EKQW, EKMW (which the
// caller has filled), swapping the roles in ISCN as it goes, since each
// exchange reads the roles the earlier ones left.  before(k, O, N, rs) runs
// ahead of each exchange and may refuse it.  If an exchange is refused or a
// re-expressed law no longer fits its table, the roles are swapped back and
// the stop goes on with every shared table as it was.  Otherwise the
// constants are committed and swap(O, N) moves the caller's other per-species
// entries.
template <class Pair, class Before, class Swap>
void exchange_all(Model& m, IArr2& ISCN, RArr2& ATEM, RArr2& ATEK, int n, Pair pair, Before before,
                  Swap swap) {
  auto& w = m.batch;
  auto& s = m.state.chem;
  const auto& counts = m.chem_counts;
  auto swap_roles = [&ISCN](int O, int N) {
    std::swap(ISCN(O, 4), ISCN(N, 4));
    std::swap(ISCN(O, 5), ISCN(N, 5));
  };
  int done = 0;
  try {
    for (int k = 1; k <= n; ++k, ++done) {
      const auto [O, N] = pair(k);
      if (O == 0) continue;
      const int rs = ISCN(N, 5);
      before(k, O, N, rs);
      reexpress(m, ISCN, ATEM, ATEK, w.EKQW, w.EKMW, O, N, rs);
      swap_roles(O, N);
    }
    check_law_lengths(m, ATEM, ATEK);
  } catch (...) {
    for (int k = done; k >= 1; --k) {
      const auto [O, N] = pair(k);
      if (O != 0) swap_roles(O, N);
    }
    throw;
  }
  for (int r = 1; r <= counts.NOEQR; ++r) s.EKQ(r) = w.EKQW(r);
  for (int q = 1; q <= counts.NOKIR; ++q) s.EKM(q) = w.EKMW(q);
  for (int k = 1; k <= n; ++k) {
    const auto [O, N] = pair(k);
    if (O != 0) swap(O, N);
  }
}

void size_switch_work(Model& m) {
  auto& w = m.batch;
  const auto& s = m.state.chem;
  // Extents of the shared tables (a test may size them without the maxima).
  const std::int64_t nsp = s.ISCN.extent(1), neq = s.EKQ.extent(1), nkr = s.EKM.extent(1);
  if (w.ATEM.extent(1) != nsp || w.ATEM.extent(2) != neq) w.ATEM.allocate(nsp, neq);
  if (w.ATEK.extent(1) != nsp || w.ATEK.extent(2) != nkr) w.ATEK.allocate(nsp, nkr);
  if (w.EKQC.extent(1) != neq) w.EKQC.allocate(neq);
  if (w.IDCHG.extent(1) != neq) w.IDCHG.allocate(neq);
}

// The mineral-component switch, mode 1 (switch) or 2 (back).
void mineral_switch(Model& m, IArr2& ISCN, RArr1& CN, RArr1& CW, IArr1& JEQN, int mode) {
  auto& s = m.state.chem;
  auto& w = m.batch;
  const auto& counts = m.chem_counts;
  if (mode != 2) scatter_laws(m, w.ATEM, w.ATEK);
  for (int r = 1; r <= counts.NOEQR; ++r) {
    if (mode == 1) w.IDCHG(r) = 0;
    w.EKQW(r) = mode == 1 ? s.EKQ(r) : w.EKQC(r);
  }
  for (int q = 1; q <= counts.NOKIR; ++q) w.EKMW(q) = s.EKM(q);
  // mode 1 exchanges the components in order, mode 2 gives them back in
  // reverse order
  auto pair = [&](int t) -> std::pair<int, int> {
    const int k = mode == 1 ? t : counts.NOCM + 1 - t;
    if (s.MCMPRD(k, 1) == 0) return {0, 0};
    if (mode == 1) return {s.ISCMI(k), s.MCMPRD(k, 1)};
    return {s.MCMPRD(k, 1), s.MCMPRD(k, 2)};
  };
  auto before = [&](int t, int O, int N, int rs) {
    if (mode != 1) return;
    if (w.ATEM(O, rs) == 0.0)
      throw Stop(" ERROR! BASWITC: THE LAW OF REPLACEMENT SPECIES " + std::to_string(N) +
                 " NO LONGER HOLDS COMPONENT SPECIES " + std::to_string(O) + " OF COMPONENT " +
                 std::to_string(t));
    w.IDCHG(rs) = 1;
  };
  exchange_all(m, ISCN, w.ATEM, w.ATEK, counts.NOCM, pair, before,
               [&](int O, int N) { std::swap(JEQN(O), JEQN(N)); });
  INVERSE(m, ISCN);
  gather_laws(m, w.ATEM, w.ATEK, [&](int r, int first) {
    if (first == 0) {
      w.EKQC(r) = s.EKQ(r);
      return;
    }
    if (mode == 1 && w.IDCHG(r) == 1) {
      const int p = s.ISEQVI(r);
      CW(p) = 0.0;
      CN(p) = 0.0;
      s.EKQ(r) = 0.0;
    }
  });
}

std::string i4_fields(const IArr1& v, int from, int to) {
  std::string out;
  for (int i = from; i <= to; ++i) out += fortran_format("(I4)", {v(i)});
  return out;
}

}  // namespace

int mineral_component_replacements(const Model& m) {
  const auto& s = m.state.chem;
  int n = 0;
  for (int k = 1; k <= m.chem_counts.NOCM; ++k) {
    const int r = s.MCMPRD(k, 1);
    if (r >= 1 && r <= m.chem_counts.NOSP) ++n;
  }
  return n;
}

BasisSwitchGuard BASWITC(Model& m, IArr2& ISCN, RArr1& CN, RArr1& CW, IArr1& JEQN) {
  auto& s = m.state.chem;
  const auto& counts = m.chem_counts;
  for (int k = 1; k <= counts.NOCM; ++k) {
    const int N = s.MCMPRD(k, 1);
    if (N == 0) continue;
    const int O = s.ISCMI(k);
    auto refuse = [&](const char* why) {
      throw Stop(" ERROR! BASWITC: REPLACEMENT SPECIES " + std::to_string(N) + " OF COMPONENT " +
                 std::to_string(k) + " (SPECIES " + std::to_string(O) + ") " + why +
                 "\n The mineral component, its replacement and their laws come from the species "
                 "list, the reactions and the component species of the " +
                 deck_named(m, m.fid.IUNIT_GEN, "general deck") +
                 ": check the species' order and the reactions that name species " +
                 std::to_string(O) + " and " + std::to_string(N));
    };
    if (N < 1 || N > counts.NOSP) refuse("IS OUTSIDE THE SPECIES LIST");
    if (ISCN(N, species::kRole) != species::kEquilibriumLaw) refuse("IS NOT A MASS-ACTION SPECIES");
    if (N == O) refuse("IS THE COMPONENT SPECIES ITSELF");
    const int rs = ISCN(N, 5);
    bool holds = false;
    for (int n = 1; n <= s.NSPQR(rs); ++n)
      if (s.MGSQR(n, rs) == O && s.STCQR(n, rs) != 0.0) holds = true;
    if (!holds) refuse("HAS A LAW WITHOUT THE COMPONENT SPECIES");
  }
  for (int k = 1; k <= counts.NOCM; ++k) s.MCMPRD(k, 2) = s.ISCMI(k);
  size_switch_work(m);
  size_constant_work(m);
  mineral_switch(m, ISCN, CN, CW, JEQN, 1);
  return BasisSwitchGuard(m, ISCN, CN, CW, JEQN);
}

void BasisSwitchGuard::restore() {
  if (m_ == nullptr) return;
  Model& m = *m_;
  m_ = nullptr;
  mineral_switch(m, *iscn_, *cn_, *cw_, *jeqn_, 2);
}

BasisSwitchGuard::~BasisSwitchGuard() {
  try {
    restore();
  } catch (...) {
    // A restore only undoes a switch that fitted the tables; nothing to add
    // to a stop already under way.
  }
}

void BasisSwitchGuard::take(BasisSwitchGuard& o) noexcept {
  m_ = std::exchange(o.m_, nullptr);
  iscn_ = o.iscn_;
  cn_ = o.cn_;
  cw_ = o.cw_;
  jeqn_ = o.jeqn_;
}

BasisSwitchGuard& BasisSwitchGuard::operator=(BasisSwitchGuard&& o) noexcept {
  if (this != &o) {
    try {
      restore();
    } catch (...) {
    }
    take(o);
  }
  return *this;
}

void BASWIT(Model& m, const BasisSwitchCall& call) {
  int& NSCH = call.NSCH;
  IArr2& ISCN = call.ISCN;
  IArr1& ICELI = call.ICELI;
  const RArr1& CN = call.CN;
  IArr1& JEQN = call.JEQN;
  const int ISELCT = call.ISELCT, MODE = call.MODE;
  const BasisSwitchPass& pass = call.pass;
  auto& s = m.state.chem;
  const auto& counts = m.chem_counts;
  int& isolvr = m.batch.ISOLVR;
  if (isolvr == 2) {
    isolvr = 1;
    return;
  }
  const int nosp = counts.NOSP, nocm = counts.NOCM;
  if (MODE == 1) {
    for (std::int64_t i = 1; i <= s.IDRANK.extent(1); ++i) s.IDRANK(i) = 0;
    // IWK2 is read by nothing: its part over the network is cleared.
    for (int j = 1; j <= std::min<std::int64_t>(nosp, s.IWK2.extent(2)); ++j)
      for (int i = 1; i <= std::min<std::int64_t>(nocm, s.IWK2.extent(1)); ++i) s.IWK2(i, j) = 0;
    INDEXX(static_cast<int>(s.IDRANK.extent(1)), nosp, CN, s.IDRANK);
    for (int i = 1; i <= nosp / 2; ++i) std::swap(s.IDRANK(i), s.IDRANK(nosp + 1 - i));
    for (std::int64_t i = 1; i <= s.IWK.extent(1); ++i) s.IWK(i) = 0;
    for (int i = 1; i <= nocm; ++i) s.IDOLD(i) = s.IDNEW(i) = s.ISCMI(i);
    int found = 0;
    auto held = [&ISCN](int sp) { return species::is_held(ISCN, sp); };
    auto in_row = [&s](int sp, int row) {
      for (int n = 1; n <= s.NSPQR(row); ++n)
        if (s.MGSQR(n, row) == sp) return true;
      return false;
    };
    if (ISELCT != 1) {
      for (int r = 1; r <= nosp; ++r) {
        const int k = s.IDRANK(r);
        if (ISCN(k, species::kRole) != species::kEquilibriumLaw || held(k)) continue;
        const double limit = 0.9 * CN(k);
        const int row = ISCN(k, 5);
        double least = kBig;
        int pick = 0;
        for (int i = 1; i <= nocm; ++i) {
          const int j = s.ISCMI(i);
          if (s.IWK(j) == 1 || held(j) || j == counts.LNH || j == counts.LNE || !in_row(j, row))
            continue;
          if (!(CN(j) < limit)) continue;
          if (CN(j) < least) {
            least = CN(j);
            pick = i;
          }
        }
        if (pick != 0) {
          s.IWK(s.ISCMI(pick)) = 1;
          s.IDOLD(pick) = k;
          ++found;
        }
      }
    } else {
      for (int t = 1; t <= NSCH; ++t) {
        const int i = s.ICMN(t), j = s.ISCMI(i);
        bool served = false;
        if (j != counts.LNH && j != counts.LNE && ISCN(j, 1) <= 700) {
          for (int r = 1; r <= nosp && !served; ++r) {
            const int k = s.IDRANK(r);
            if (ISCN(k, species::kRole) != species::kEquilibriumLaw || s.IWK(k) == 1 || held(k))
              continue;
            if (!in_row(j, ISCN(k, 5)) || !(CN(k) > CN(j))) continue;
            s.IWK(k) = 1;
            s.IDOLD(i) = k;
            ++found;
            served = true;
          }
        }
        if (!served)
          to_printout(m, std::string("\n").append(fortran_format(
                             "('**NO SPECIES FOUND FOR SWITCHING THE',I4,'-TH COMPONENT')", {i})));
      }
    }
    if (found == 0) {
      to_printout(m, list_format({"*** NO SWITCHING IS PERFORMED --- STOP"}));
      isolvr = 1;
      return;
    }
    for (std::int64_t i = 1; i <= s.IWK.extent(1); ++i) s.IWK(i) = 0;
    int n = 0;
    for (int i = 1; i <= nocm; ++i)
      if (s.IDOLD(i) != s.ISCMI(i)) s.IWK(++n) = i;
    scatter_laws(m, s.ATEM, s.ATEK);
    if (NSCH > n) {
      to_printout(m, fortran_format("(1X,'*** ONLY ',I4,' SPECIES ARE AVAILABLE FOR THE',I5,"
                                    "' REQUIRED SWITCHING'/'ITM=',I4,' ITER=',I4,' KTER=',I4,"
                                    "' ISWCH=',I4)",
                                    {n, NSCH, pass.ITM, pass.ITER, pass.KTER, pass.ISWCH}));
      NSCH = n;
    }
    // Partners beyond the count asked for are not exchanged: the report
    // shows the basis in force.
    for (int t = NSCH + 1; t <= n; ++t) s.IDOLD(s.IWK(t)) = s.ISCMI(s.IWK(t));
    std::string f1 =
        std::string("\n").append(fortran_format("('=== GB SP NO. OF COMP. AT ITM=',I4,' ITER=',I4,"
                                                "' NPNP=',I4,' KTER=',I4,' ISWCH=',I4,'===')",
                                                {pass.ITM, pass.ITER, pass.NPNP, pass.KTER,
                                                 pass.ISWCH}));
    for (int i = 1; i <= nocm; i += 20) {
      if (i > 1) f1 += '\n';
      f1 += '\n';
      f1 += i4_fields(s.IDOLD, i, std::min(nocm, i + 19));
    }
    to_printout(m, f1);
  }
  // mode 1 exchanges the chosen partners in order, mode 2 gives them back in
  // reverse order
  size_constant_work(m);
  auto& w = m.batch;
  for (int r = 1; r <= counts.NOEQR; ++r) w.EKQW(r) = s.EKQ(r);
  for (int q = 1; q <= counts.NOKIR; ++q) w.EKMW(q) = s.EKM(q);
  auto pair = [&](int t) -> std::pair<int, int> {
    if (MODE == 1) {
      const int i = s.IWK(t);
      return {s.ISCMI(i), s.IDOLD(i)};
    }
    const int i = s.IWK(NSCH + 1 - t);
    return {s.IDOLD(i), s.IDNEW(i)};
  };
  exchange_all(
      m, ISCN, s.ATEM, s.ATEK, NSCH, pair, [](int, int, int, int) {},
      [&](int O, int N) {
        std::swap(JEQN(O), JEQN(N));
        std::swap(ICELI(O), ICELI(N));
      });
  INVERSE(m, ISCN);
  gather_laws(m, s.ATEM, s.ATEK, [](int, int) {});
  if (MODE != 1) NSCH = 0;
}

}  // namespace qwm
