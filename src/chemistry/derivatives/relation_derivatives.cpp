// Derivatives of the equilibrium relations: analytic for mass-action species
// and minerals, forward differences of the relation's residual for
// ion-exchange and user mass-action species.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "chemistry/derivatives/derivatives.hpp"
#include "chemistry/jacobian/nonzero_scan.hpp"
#include "chemistry/residuals/residuals.hpp"
#include "core/column_view.hpp"
#include "core/format.hpp"
#include "core/stop.hpp"
#include "core/unit_power.hpp"

namespace qwm {

using namespace reaction;
using species::kExchangeLaw;
using species::kIndex;
using species::kMineralLaw;
using species::kRole;

namespace {

constexpr double kStep = static_cast<double>(0.01f);  // relative step, single precision
constexpr double kOffset = 1.0e-12;

// Derivative of start x the product over law q of C^STC with respect to the
// value of position kd, at a value of exactly 0 (solids count 1).
double zero_value_slope(const Model& m, const IArr2& ISCN, int q, int kd, double start,
                        const RArr1& C) {
  const auto& c = m.state.chem;
  double P = start;
  for (int k = 1; k <= c.NSPQR(q); ++k) {
    const int j = c.MGSQR(k, q);
    if (is_solid(ISCN, j)) continue;
    const double s = c.STCQR(k, q);
    P *= k == kd ? s * std::pow(C(j), s - 1.0) : stoich_pow(C(j), s);
  }
  return P;
}

// Derivative of the ion-exchange relation F = C(p) - T of species p (law row
// q; T = K S^[p exchanger] prod y^a, y = C / S for an exchanger, S the sum of
// the site's species) with respect to C(j), or to log10 C(j) (times
// C(j) ln 10), from the logarithmic derivative of T: the law exponents of j
// over C(j), and for a member of the site ([p exchanger] - the exponents of
// the law's exchangers) / S.  A forward difference with a fixed offset of
// 1e-12 is no derivative for species near or below that offset (a cation
// leaving the site drives its dissolved and sorbed values there together),
// and the Newton iteration then converges linearly at best.  Returns false
// where the logarithmic form does not hold (a zero value of the law or the
// site, a product that is not finite); the difference quotient serves there.
template <bool Log>
bool exchange_slopes(const Model& m, const ReactionNode& n, int q, int p, DerivativeVector& W) {
  const auto& c = m.state.chem;
  const IArr2& ISCN = *n.ISCN;
  const auto C = [&n](int j) { return Log ? std::pow(10.0, (*n.CWLOG)(j)) : (*n.CW)(j); };
  const int site = exchange_site_of_law(m, ISCN, q);
  // The law's and the site's lists as views (each column checked once), so
  // that the loops below, run once per position, reload no array's data or
  // extents.
  const int members = site != 0 ? c.NOMZI(site) : 0;
  const View1<const int> member = members >= 1 ? column(c.MGSZI, site) : View1<const int>{};
  double S = 0.0;
  for (int t = 1; t <= members; ++t) S += C(member(t));
  if (!(S > 0.0)) return false;
  const int nlaw = c.NSPQR(q);
  const View1<const int> law = nlaw >= 1 ? column(c.MGSQR, q) : View1<const int>{};
  const View1<const double> exponent = nlaw >= 1 ? column(c.STCQR, q) : View1<const double>{};
  double dS = is_exchanger(ISCN, p) ? 1.0 : 0.0;
  for (int k = 1; k <= nlaw; ++k) {
    const int j = law(k);
    if (is_solid(ISCN, j)) continue;
    if (!(C(j) > 0.0)) return false;
    if (is_exchanger(ISCN, j)) dS -= exponent(k);
  }
  const int L = ISCN(p, kIndex);
  const double T = C(p) - (Log ? RIES_LOG(m, n, L, p) : RIES(m, n, L, p));
  if (!std::isfinite(T)) return false;
  dS /= S;
  relation_positions(m, n, q, p, [&](int e, int j) {
    double d = 0.0;  // d ln T / d C(j)
    for (int k = 1; k <= nlaw; ++k)
      if (law(k) == j && !is_solid(ISCN, j)) d += exponent(k) / C(j);
    for (int t = 1; t <= members; ++t)
      if (member(t) == j) d += dS;
    const double slope = (j == p ? 1.0 : 0.0) - T * d;
    W[static_cast<std::size_t>(e - 1)] = Log ? slope * C(j) * std::log(10.0) : slope;
  });
  return true;
}

template <bool Log>
void relation_derivative(Model& m, ReactionNode& n, int q, int p, int& NW, DerivativeVector& W) {
  const auto& c = m.state.chem;
  const IArr2& ISCN = *n.ISCN;
  W.fill(0.0);
  NW = relation_positions(m, n, q, p, [](int, int) {});
  check_list_length(m, NW);
  const int role = ISCN(p, kRole);
  RArr1& X = Log ? *n.CWLOG : *n.CW;  // the unknowns perturbed

  if (role <= kMineralLaw) {
    const RArr1& C = *n.CW;
    const double P = role == kMineralLaw ? law_product(m, ISCN, q, 1.0, PlainValues{C}) : 0.0;
    for (int k = 1; k <= NW; ++k) {
      const int j = c.MGSQR(k, q);
      if (is_solid(ISCN, j)) continue;
      const double s = c.STCQR(k, q);
      double& e = W[static_cast<std::size_t>(k - 1)];
      if constexpr (Log) {
        if (role != kMineralLaw) e = s;
      } else if (!(C(j) == 0.0)) {
        e = role == kMineralLaw ? s * P / C(j) : s * C(p) / C(j);
      } else {
        e = zero_value_slope(m, ISCN, q, k, role == kMineralLaw ? 1.0 : c.EKMQR(q), C);
      }
    }
    return;
  }

  if (role == kExchangeLaw && !is_held(ISCN, p) && exchange_slopes<Log>(m, n, q, p, W)) return;
  // Forward differences of the relation's residual.
  auto residual = [&]() -> double {
    const int L = ISCN(p, kIndex);
    if (role == kExchangeLaw) return Log ? RIES_LOG(m, n, L, p) : RIES(m, n, L, p);
    return user_mass_action(m, n, Log, L, c.IRXN(c.INIEQ(q), 1));
  };
  const double F0 = residual();
  const int nlaw = c.NSPQR(q);
  relation_positions(m, n, q, p, [&](int k, int j) {
    if (role == kExchangeLaw && k <= nlaw && is_solid(ISCN, j)) return;
    Restore keep(X(j));
    X(j) = keep.saved() * (1.0 + kStep) + kOffset;
    const double F1 = residual();
    W[static_cast<std::size_t>(k - 1)] = (F1 - F0) / (X(j) - keep.saved());
  });
}

template <bool Log>
void all_relation_derivatives(Model& m, ReactionNode& n) {
  auto& c = m.state.chem;
  const int NV = m.chem_counts.equilibrium_species, NX = m.chem_counts.exchange_species,
            NS = m.chem_counts.user_law_species;
  const int nr = NV + NX + NS + m.chem_counts.mineral_species;
  // DEQS is written here alone: the relations' columns 1..nr, in each the
  // rows of its list, which check_list_length holds to the length of a
  // DerivativeVector.  Every other entry keeps the zero of the allocation,
  // so clearing those rows of those columns leaves DEQS as a whole clear
  // would, at the run's size rather than the maxima's.
  {
    const std::int64_t ld = c.DEQS.extent(1);
    const std::int64_t rows = std::min<std::int64_t>(ld, std::tuple_size_v<DerivativeVector>);
    const std::int64_t cols = std::clamp<std::int64_t>(nr, 0, c.DEQS.extent(2));
    for (std::int64_t r = 0; r < cols; ++r) std::fill_n(c.DEQS.data() + r * ld, rows, 0.0);
#if defined(QWM_BOUNDS_CHECK) && QWM_BOUNDS_CHECK
    // Checked builds verify what the partial clear rests on: no entry
    // outside those rows and columns was ever written.  The scan covers the
    // table's first 2^16 entries: all of it at a deck's own maxima, at a
    // bounded cost per clear where maxima are raised far above the need.
    constexpr std::int64_t kScanned = std::int64_t{1} << 16;
    // Each column's part is scanned uninstrumented first (it lies inside
    // the table's storage); only a column holding an entry is read again to
    // name the first.
    const double* const a = c.DEQS.data();
    for (std::int64_t r = 0; r < c.DEQS.extent(2) && r * ld < kScanned; ++r) {
      const std::int64_t from = r < cols ? rows : 0, end = std::min(ld, kScanned - r * ld);
      if (from >= end || !any_nonzero(a + r * ld + from, end - from)) continue;
      for (std::int64_t k = from; k < end; ++k)
        if (a[r * ld + k] != 0.0)
          throw Stop(list_format({"RELATION DERIVATIVES WRITTEN OUTSIDE THEIR LISTS: ROW =",
                                  static_cast<int>(k + 1),
                                  " RELATION =", static_cast<int>(r + 1)}));
    }
#endif
  }
  DerivativeVector W{};
  const IArr2& ISCN = *n.ISCN;
  // Mass-action species and minerals (plain): relation_derivative's
  // analytic entries written straight into column r (same operations).  The
  // tables as raw columns (range checked per relation in checked builds).
  const RArr1& C = *n.CW;
  const int* const type = ISCN.data();                          // column 1
  const int* const role_of = ISCN.data() + 3 * ISCN.extent(1);  // column 4
  const double* const value = C.data();
  const int* const nspqr = c.NSPQR.data();
  const int* const mgsqr = c.MGSQR.data();
  const double* const stcqr = c.STCQR.data();
  double* const deqs = c.DEQS.data();
  const std::int64_t ld_species = c.MGSQR.extent(1), ld_exponent = c.STCQR.extent(1),
                     ld_deqs = c.DEQS.extent(1);
  const std::int64_t nspecies = std::min(C.extent(1), ISCN.extent(1));
  for (int r = 1; r <= nr; ++r) {
    const Relation rel = relation_of(m, r);
    if constexpr (!Log) {
      bounds_check(1, rel.p, ISCN.extent(1));
      const int role = role_of[rel.p - 1];
      if (role <= kMineralLaw) {
        bounds_check(1, rel.q, c.NSPQR.extent(1));
        const int nw = nspqr[rel.q - 1];
        check_list_length(m, nw);
        const double P =
            role == kMineralLaw ? law_product(m, ISCN, rel.q, 1.0, PlainValues{C}) : 0.0;
        if (nw < 1) continue;
        bounds_check(1, nw, std::min({ld_species, ld_exponent, ld_deqs}));
        bounds_check(2, rel.q, std::min(c.MGSQR.extent(2), c.STCQR.extent(2)));
        bounds_check(2, r, c.DEQS.extent(2));
        const int* species = mgsqr + (rel.q - 1) * ld_species;
        const double* exponent = stcqr + (rel.q - 1) * ld_exponent;
        double* out = deqs + (r - 1) * ld_deqs;
        const double Cp = role == kMineralLaw ? 0.0 : C(rel.p);
        for (int k = 0; k < nw; ++k) {
          const int j = species[k];
          bounds_check(1, j, nspecies);
          if (type[j - 1] == species::kMineral) continue;
          const double s = exponent[k], Cj = value[j - 1];
          out[k] = !(Cj == 0.0) ? (role == kMineralLaw ? s * P / Cj : s * Cp / Cj)
                                : zero_value_slope(m, ISCN, rel.q, k + 1,
                                                   role == kMineralLaw ? 1.0 : c.EKMQR(rel.q), C);
        }
        continue;
      }
    }
    int nw = 0;
    relation_derivative<Log>(m, n, rel.q, rel.p, nw, W);
    for (int k = 1; k <= nw; ++k) c.DEQS(k, r) = W[static_cast<std::size_t>(k - 1)];
  }
}

}  // namespace

void DEREQ(Model& m, ReactionNode& n, int q, int p, int& NW, DerivativeVector& WVEC) {
  relation_derivative<false>(m, n, q, p, NW, WVEC);
}
void DEREQ_LOG(Model& m, ReactionNode& n, int q, int p, int& NW, DerivativeVector& WVEC) {
  relation_derivative<true>(m, n, q, p, NW, WVEC);
}
void DERDEQ(Model& m, ReactionNode& n) { all_relation_derivatives<false>(m, n); }
void DERDEQ_LOG(Model& m, ReactionNode& n) { all_relation_derivatives<true>(m, n); }

}  // namespace qwm
