// Rank analysis of the reaction stoichiometry: the Gauss-Jordan row
// elimination, the product-species searches and the pivot choice of the
// equilibrium and kinetic reactions.
#include <limits>
#include <string>
#include <vector>

#include "chemistry/decomposition/decomposition.hpp"
#include "core/format.hpp"
#include "core/stop.hpp"
#include "input/general_deck.hpp"
#include "setup/iscn.hpp"
#include "setup/model.hpp"

namespace qwm::decomposition {

namespace {

// Kind of product species a reaction type prefers.
enum class Kind { kNone, kMineral, kAdsorbed, kExchanged };

struct ProductRule {
  Kind kind = Kind::kNone;
  const char* warning = nullptr;  // console line when none of the kind is found
};

bool of_kind(int code, Kind k) {
  switch (k) {
    case Kind::kMineral: return code == 4;
    case Kind::kAdsorbed: return code >= 500 && code <= 599;
    case Kind::kExchanged: return code >= 600 && code <= 699;
    case Kind::kNone: break;
  }
  return false;
}

ProductRule equilibrium_rule(int t) {
  if (t == 0)
    return {Kind::kAdsorbed,
            "NO ADSORBENED SPECIES IS FOUND TO BE PRODUCT FOR ADSORPTION REACTION"};
  if (t == -2)
    return {Kind::kMineral,
            "NO MINREL IS FOUND TO BE PRODUCT FOR PRECIPITATION-DISSOLUTION REACTION"};
  if (t == -3)
    return {Kind::kExchanged,
            "NO EXCHANGED SPECIES IS FOUND TO BE PRODUCT FOR ION-EXCHANGE REACTION"};
  if (t <= -4) return {Kind::kAdsorbed, nullptr};
  return {};
}

ProductRule kinetic_rule(int t) {
  if (t == 2)
    return {Kind::kMineral,
            "NO MINREL IS FOUND TO BE PRODUCT FOR PRECIPITATION-DISSOLUTION REACTION"};
  if (t == 3)
    return {Kind::kExchanged,
            "NO EXCHANGED SPECIES IS FOUND TO BE PRODUCT FOR ION-EXCHANGED REACTION"};
  if (t == 0)
    return {Kind::kAdsorbed, "NO ADSORBED SPECIES IS FOUND TO BE PRODUCT FOR ADSORPTION REACTION"};
  return {};
}

// Product search under a type rule, column col of A: a free species that is
// not suspected and of the preferred kind, else the first such species of
// any kind, else the first free suspected species that suspect_ok admits
// (its suspected flag is cleared).  0 when there is none.
template <class Free, class SuspectOk>
int typed_search(Console& con, const RArr2& A, int nosp, int col, const IArr2& ISCN,
                 const ProductRule& rule, IArr1& IDC, Free free, SuspectOk suspect_ok) {
  int count = 0;
  for (int N = 1; N <= nosp; ++N) {
    if (!free(N)) continue;
    if (IDC(N) == 0 && A(N, col) != 0.0) {
      if (rule.kind == Kind::kNone) return N;
      ++count;
      if (of_kind(ISCN(N, species::kType), rule.kind)) return N;
    }
    if (N == nosp && count != 0 && rule.warning) con.line(std::string(" ") + rule.warning);
  }
  if (count != 0)
    for (int N = 1; N <= nosp; ++N)
      if (free(N) && IDC(N) == 0 && A(N, col) != 0.0) return N;
  for (int N = 1; N <= nosp; ++N)
    if (free(N) && IDC(N) == 1 && A(N, col) != 0.0 && suspect_ok(N)) {
      IDC(N) = 0;
      return N;
    }
  return 0;
}

// Takes species l as the pivot of column c and eliminates the column.
void take_pivot(PREPOS_VAR& p, int l, int c, double eps) {
  p.IWC(l) = 0;
  ++p.NRANK;
  p.IPTR(p.NRANK) = l;
  p.IPTC(p.NRANK) = c;
  eliminate(p.AW, p.NOSP, p.NRXN, l, c, eps, &p.CW, p.NOSP);
}

}  // namespace

double rounding_unit(const Model& m) {
  return m.precision.EPSM > 0.0 ? m.precision.EPSM : std::numeric_limits<double>::epsilon() / 2;
}

void refuse(Model& m, const std::string& what) {
  general_deck::refuse(m, " ERROR! REACTION-NETWORK DECOMPOSITION: " + what);
}

void check_limit(Model& m, const char* what, long long count, const char* extent, long long limit) {
  if (count <= limit) return;
  refuse(m, std::string(what) + " = " + std::to_string(count) + " exceeds " + extent + " = " +
                std::to_string(limit));
}

void eliminate(RArr2& A, int rows, int cols, int l, int c, double eps, RArr2* comb, int comb_cols) {
  const double pivot = A(l, c);
  std::vector<int> nz;  // non-zero columns of the pivot row
  nz.reserve(static_cast<std::size_t>(cols));
  for (int k = 1; k <= cols; ++k)
    if (A(l, k) != 0.0) nz.push_back(k);
  std::vector<int> nzc;
  if (comb) {
    nzc.reserve(static_cast<std::size_t>(comb_cols));
    for (int k = 1; k <= comb_cols; ++k)
      if ((*comb)(l, k) != 0.0) nzc.push_back(k);
  }
  for (int N = 1; N <= rows; ++N) {
    if (N == l) continue;
    const double h = A(N, c);
    if (h == 0.0) continue;
    const double f = -h / pivot;
    for (int k : nz) A(N, k) = combine(A(N, k), f * A(l, k), eps);
    if (comb)
      for (int k : nzc) (*comb)(N, k) = combine((*comb)(N, k), f * (*comb)(l, k), eps);
  }
}

void ERANKX(Model& m, PREPOS_VAR& p) {
  const double eps = rounding_unit(m);
  const auto& ISCN = m.state.chem.ISCN;
  const auto& INIEQ = m.state.chem.INIEQ;
  const int NOSP = p.NOSP, NGEQR = p.NGEQR;
  p.IWC.fill(1);
  p.IPTR.fill(0);
  p.IPTC.fill(0);
  p.IRACT.fill(0);
  p.NRANK = 0;
  auto is_free = [&](int N) { return p.IWC(N) != 0; };
  auto any = [](int) { return true; };

  // Reactions of a special type take their product first.
  for (int c = 1; c <= NGEQR; ++c) {
    const int t = p.IEQTYP(INIEQ(c));
    if (t == -1) continue;
    const int l =
        typed_search(m.con(), p.AW, NOSP, c, ISCN, equilibrium_rule(t), p.IDC, is_free, any);
    if (l != 0)
      take_pivot(p, l, c, eps);
    else
      p.IRACT(c) = 1;
  }
  // Ordinary reactions take a species of their own.
  for (int c = 1; c <= NGEQR; ++c) {
    if (p.IEQTYP(INIEQ(c)) != -1) continue;
    int l = 0;
    for (int N = 1; N <= NOSP && l == 0; ++N)
      if (is_free(N) && p.IDC(N) == 0 && p.AW(N, c) != 0.0 && p.ICID(N, c) == 1) l = N;
    for (int N = 1; N <= NOSP && l == 0; ++N)
      if (is_free(N) && p.IDC(N) == 1 && p.AW(N, c) != 0.0) {
        p.IDC(N) = 0;
        l = N;
      }
    if (l != 0) {
      take_pivot(p, l, c, eps);
      continue;
    }
    p.IRACT(c) = 1;
    // The column is still non-zero on a free species: the reaction is
    // independent, but none of its own species is left to carry it.
    for (int N = 1; N <= NOSP; ++N)
      if (is_free(N) && p.AW(N, c) != 0.0) {
        m.con().line(list_format({"WARNING! EQUILIBRIUM REACTION", INIEQ(c),
                                  "IS INDEPENDENT BUT NONE OF ITS OWN SPECIES IS FREE;",
                                  "IT IS TREATED AS REDUNDANT"}));
        break;
      }
  }
}

int KRANKX(PREPOS_VAR& p, int n, int r, double eps) {
  std::vector<char> free(static_cast<std::size_t>(p.NOSP) + 1, 1);
  for (int i = 1; i <= r; ++i) {
    const int l = p.IPTR(i), c = p.IPTC(i);
    free[static_cast<std::size_t>(l)] = 0;
    eliminate(p.AW, p.NOSP, n, l, c, eps);
  }
  for (int N = 1; N <= p.NOSP; ++N)
    if (p.AW(N, n) != 0.0 && free[static_cast<std::size_t>(N)]) return N;
  return 0;
}

void EKRANKX(Model& m, PREPOS_VAR& p) {
  const double eps = rounding_unit(m);
  const auto& ISCN = m.state.chem.ISCN;
  const int r0 = p.NRANK;
  auto is_free = [&](int N) { return p.IWC(N) != 0; };
  auto any = [](int) { return true; };
  int count = 0;
  for (int j = 1; j <= p.NRXN; ++j) {
    if (p.IRACT(j) != 0) continue;
    ++count;
    if (count <= r0) {
      const int l = p.IPTR(count), c = p.IPTC(count);
      p.IWC(l) = 0;
      eliminate(p.AW, p.NOSP, p.NRXN, l, c, eps, &p.CW, p.NOSP);
    } else {
      const int t = p.IEQTYP(p.INIKR(j - p.NGEQR));
      const int l =
          typed_search(m.con(), p.AW, p.NOSP, j, ISCN, kinetic_rule(t), p.IDC, is_free, any);
      if (l != 0)
        take_pivot(p, l, j, eps);
      else
        p.IRACT(j) = 3;
    }
    if (count == r0) {
      assign(p.AWK, p.AW);
      assign(p.CWK, p.CW);
    }
  }
}

void INDCKRPVX(Model& m, PREPOS_VAR& p) {
  const auto& ISCN = m.state.chem.ISCN;
  auto is_free = [&](int N) { return p.ITEMP(N) != 1; };
  auto not_component = [&](int N) { return p.ITEMPC(N) != 1; };
  for (int j = p.NGEQR + 1; j <= p.NRXN; ++j) {
    const int t = p.IEQTYP(p.INIKR(j - p.NGEQR));
    const int l = typed_search(m.con(), p.AWK, p.NOSP, j, ISCN, kinetic_rule(t), p.IDC, is_free,
                               not_component);
    if (l == 0) {
      const std::string text =
          " NO PIVOTING IS ALLOWED TO BE SELECTED, STOP SIMULTAION IN SUBROUTINE PICKPV";
      general_deck::printout(m).write(text);
      throw Stop(text);
    }
    p.ITEMP(l) = 1;
    ++p.NRANK;
    p.IPTR(p.NRANK) = l;
    p.IPTC(p.NRANK) = j;
  }
}

}  // namespace qwm::decomposition
