// Derivatives of the kinetic rates: analytic for the elementary law, forward
// differences of the rate for kinetic ion exchange and user laws.
#include <cmath>
#include <cstddef>

#include "chemistry/derivatives/derivatives.hpp"
#include "chemistry/residuals/residuals.hpp"
#include "core/unit_power.hpp"
#include "setup/iscn.hpp"
#include "setup/rate_law_family.hpp"

namespace qwm {

using namespace reaction;

namespace {

constexpr double kLn10 = 2.302585092994046;
constexpr double kExchangeFactor = 1.0 + 0.01;
// 0.01f widened to double is slightly below 0.01, so this factor differs from kExchangeFactor in
// the far digits and the two are not interchangeable bit for bit.
constexpr double kUserFactor = 1.0 + static_cast<double>(0.01f);  // single-precision step
// Keeps the difference step non-zero when the value itself is 0.
constexpr double kOffset = 1.0e-8;

// Derivative of K x (side product) with respect to the value of position kd
// of that side, at a value of exactly 0.
double zero_value_slope(const Model& m, const ReactionNode& n, int i, bool products, int kd) {
  // The usual form nu * term / C would be 0/0 here, so the product is rebuilt with the factor of
  // position kd differentiated. For nu = 1 that factor is 1/g, as pow(0, 0) is 1; for nu = 2 it is
  // 0.
  const auto& c = m.state.chem;
  const IArr2& ISCN = *n.ISCN;
  const IArr2& MGS = products ? c.MGSPD : c.MGSRT;
  const RArr2& STC = products ? c.STCPD : c.STCRT;
  const int ns = products ? c.NSPPD(i) : c.NSPRT(i);
  double P = products ? c.BKMKR(i) : c.FKMKR(i);
  for (int k = 1; k <= ns; ++k) {
    const int s = MGS(k, i);
    if (species::is_solid(ISCN, s)) continue;
    // For species LNH the rate uses CW divided by GAMA, so the chain rule adds the 1/g in the
    // differentiated factor.
    const double g = s == m.chem_counts.LNH ? (*n.GAMA)(s) : 1.0;
    const double x = (*n.CW)(s) / g;
    const double nu = STC(k, i);
    P *= k == kd ? nu * std::pow(x, nu - 1.0) / g : stoich_pow(x, nu);
  }
  return P;
}

template <bool Log>
void rate_derivative(Model& m, ReactionNode& n, int i, DerivativeVector& W, int& N) {
  auto& c = m.state.chem;
  const IArr2& ISCN = *n.ISCN;
  W.fill(0.0);
  // A first pass with an empty visitor only counts the positions, so that the length is checked
  // before W is written.
  N = rate_positions(m, n, i, [](int, int) {});
  check_list_length(m, N);
  const RateLawFamily family = rate_law_family(c.KRTYP(i));

  if (family == RateLawFamily::elementary) {
    const int nr = c.NSPRT(i);
    rate_positions(m, n, i, [&](int k, int s) {
      // Solids do not enter the product, so their entries stay 0.
      if (species::is_solid(ISCN, s)) return;
      // Products follow the reactants: with nr = 2, position 3 is product 1. A species on both
      // sides has one entry for each side.
      const bool product = k > nr;
      const int kk = product ? k - nr : k;
      const double nu = product ? c.STCPD(kk, i) : c.STCRT(kk, i);
      const double term = product ? c.PRODB(i) : c.PRODF(i);
      double& e = W[static_cast<std::size_t>(k - 1)];
      if constexpr (Log) {
        // d/dlog10 C equals C ln 10 times d/dC, so C cancels and a value of 0 needs no special
        // case.
        e = nu * term * kLn10;
      } else {
        const double C = (*n.CW)(s);
        e = C == 0.0 ? zero_value_slope(m, n, i, product, kk) : nu * term / C;
      }
    });
    return;
  }

  RArr1& X = Log ? *n.CWLOG : *n.CW;
  const bool exchange = family == RateLawFamily::ion_exchange;
  const double factor = exchange ? kExchangeFactor : kUserFactor;
  // Each position perturbs one value and evaluates the rate again, which overwrites RRATE(i); the
  // guards put back the rate and the value when their scopes end.
  Restore keep_rate(c.RRATE(i));
  const double R0 = keep_rate.saved();
  rate_positions(m, n, i, [&](int k, int s) {
    Restore keep(X(s));
    X(s) = keep.saved() * factor + kOffset;
    if (exchange) {
      if constexpr (Log)
        RKINX_LOG(m, n, i);
      else
        RKINX(m, n, i);
    } else {
      user_rate(m, n, Log, i);
    }
    // Divides by the step as actually stored, rounding included. For ion exchange at X = 2 the
    // perturbed value is 2.02 + 1.0e-8.
    W[static_cast<std::size_t>(k - 1)] = (c.RRATE(i) - R0) / (X(s) - keep.saved());
    c.RRATE(i) = R0;
  });
  if (exchange && c.NSPRT(i) > 0 && exchange_site_of_reaction(m, i) == 0) {
    // no reactant on an exchange site (refused at set-up)
    m.con().list({"CODE 1588"});
    m.con().wait_enter();
  }
}

template <bool Log>
void all_rate_derivatives(Model& m, ReactionNode& n) {
  auto& c = m.state.chem;
  const int nr = m.chem_counts.NOKIR;
  const int np = static_cast<int>(c.DRXN.extent(1));
  DerivativeVector W{};
  for (int i = 1; i <= nr; ++i) {
    // the whole column, without committing its pages never written
    if (np > 0) zero_bytes(&c.DRXN(1, i), static_cast<std::size_t>(np) * sizeof(double));
    // The column was cleared first, so an inactive reaction shows zeros and not entries from an
    // earlier call.
    if (c.AAA(i) != 1.0) continue;
    int N = 0;
    rate_derivative<Log>(m, n, i, W, N);
    for (int k = 1; k <= N; ++k) c.DRXN(k, i) = W[static_cast<std::size_t>(k - 1)];
  }
}

}  // namespace

void DERXN(Model& m, ReactionNode& n, int i, DerivativeVector& WVEC, int& N) {
  rate_derivative<false>(m, n, i, WVEC, N);
}
void DERXN_LOG(Model& m, ReactionNode& n, int i, DerivativeVector& WVEC, int& N) {
  rate_derivative<true>(m, n, i, WVEC, N);
}
void DERDRXN(Model& m, ReactionNode& n) { all_rate_derivatives<false>(m, n); }
void DERDRXN_LOG(Model& m, ReactionNode& n) { all_rate_derivatives<true>(m, n); }

}  // namespace qwm
