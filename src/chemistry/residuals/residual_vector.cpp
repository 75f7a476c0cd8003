// Residual vector of a node's batch network: one block builder for the plain,
// logarithmic and full formulations.
#include <cmath>

#include "chemistry/residuals/reaction_terms.hpp"
#include "chemistry/residuals/residuals.hpp"
#include "core/format.hpp"
#include "core/stop.hpp"
#include "setup/iscn.hpp"

namespace qwm {

using namespace reaction;

namespace {

// Counts minerals with a non-zero INDPS entry, the same test that decides below whether a mineral
// gets a row.
int present_minerals(const Model& m) {
  int np = 0;
  for (int k = 1; k <= m.chem_counts.mineral_species; ++k) np += m.state.chem.INDPS(k) != 0;
  return np;
}

// Fills RE in a fixed order: components, kinetic variables, exchange species, user laws,
// equilibrium laws (full formulation only), then present minerals. Form is a compile-time choice,
// so each instance holds only its own way of reading values.
template <int Form>
void residual_vector(Model& m, ReactionNode& n) {
  constexpr bool Log = Form == kLog;
  auto& c = m.state.chem;
  const auto& counts = m.chem_counts;
  const IArr2& ISCN = *n.ISCN;
  const RArr1& GAMA = *n.GAMA;
  RArr1& RE = c.RE;
  const int NV = counts.equilibrium_species, NX = counts.exchange_species,
            NS = counts.user_law_species;

  // Counted before anything is written. For example 5 components, 2 kinetic variables, 1 exchange
  // species, no user law and 3 minerals of which 2 are present need 10 rows, or 14 in the full
  // formulation with 4 equilibrium species.
  const int rows =
      counts.NOCM + counts.NOKIV + NX + NS + (Form == kFull ? NV : 0) + present_minerals(m);
  if (rows > RE.extent(1))
    throw Stop(list_format({"NEWTON SYSTEM OF THE NODE EXCEEDS ITS ARRAYS: ROWS =", rows,
                            " EXTENT =", static_cast<int>(RE.extent(1))}));
  // The zeros are relied on later: held species skip their rows and leave 0, and the kinetic rows
  // accumulate onto it.
  RE.fill(0.0);

  auto value = [&](int j) {
    if constexpr (Log)
      return std::pow(10.0, (*n.CWLOG)(j));
    else
      return (*n.CW)(j);
  };
  auto previous = [&](int j) {
    if constexpr (Log)
      return std::pow(10.0, (*n.CPLOG)(j));
    else
      return (*n.CP)(j);
  };
  // species-value rule: the hydrogen ion's activity over its coefficient
  auto species_value = [&](int j) { return j == counts.LNH ? value(j) / GAMA(j) : value(j); };
  // Both the new and the previous hydrogen value are divided by the current GAMA, so a change of
  // the coefficient itself does not enter the difference.
  auto species_change = [&](int j) {
    return j == counts.LNH ? (value(j) - previous(j)) / GAMA(j) : value(j) - previous(j);
  };

  // Formed from CW in the logarithmic formulation too, so CW has to be up to date beside CWLOG.
  const UnitFactors u = unit_factors(m, *n.CW);

  // Component rows (electrostatic rows start at 0), over the kept term
  // lists where they exist (the walk's terms, in its order).
  const ReactionResidualWork::ComponentSums* sums = component_sums(m, ISCN);
  // Each row is the component's total minus the weighted sum of its species, so it reaches 0 when
  // the balance closes.
  for (int i = 1; i <= counts.NOCM; ++i) {
    const int s = c.ISCMI(i);
    RE(i) = c.TOTAC(i);
    if (ISCN(s, species::kType) > species::kSurfacePlane) RE(i) = 0.0;
    if (is_held(ISCN, s)) {
      RE(i) = 0.0;
      continue;
    }
    if (sums == nullptr) {
      walk_component(m, ISCN, i, u, [&](int, int j, double w) { RE(i) -= w * species_value(j); });
      continue;
    }
    double r = RE(i);
    const auto* t = sums->terms.data();
    // the unit factors by kind (sum_factor) and the row's coefficients as a
    // raw column
    const double factor[3] = {1.0, u.CF1, u.CF2};
    bounds_check(2, i, c.SPCCM.extent(2));
    const double* const spccm = c.SPCCM.data() + (i - 1) * c.SPCCM.extent(1);
    // Entry i-1 is where the row starts and entry i where it ends: with first = 0, 3, 5, component
    // 2 owns terms 3 and 4.
    for (int e = sums->first[static_cast<std::size_t>(i - 1)],
             end = sums->first[static_cast<std::size_t>(i)];
         e < end; ++e) {
      const int j = t[e].species;
      // The status is read now rather than kept, since the lists do not reflect it; a held kinetic
      // mineral is left out as in walk_component.
      if ((t[e].flags & kSumStatusTested) != 0 && ISCN(j, species::kStatus) == species::kHeld)
        continue;
      bounds_check(1, t[e].slot, c.SPCCM.extent(1));
      const double w = spccm[t[e].slot - 1] * factor[t[e].factor];
      r -= w * ((t[e].flags & kSumHydrogen) != 0 ? value(j) / GAMA(j) : value(j));
    }
    RE(i) = r;
  }

  // Has to follow the component loop, which assigns its rows and would overwrite the terms added
  // here.
  if (counts.adsorption_model != 0) RADC(m, n);

  // Kinetic-variable rows.
  if (counts.NOKIV != 0) {
    // The rates must be current before the rows below read RRATE, so they are evaluated here from
    // the same values the rows use.
    if constexpr (Log)
      RKRXNS_LOG(m, n);
    else
      RKRXNS(m, n);
    for (int kv = 1; kv <= counts.NOKIV; ++kv) {
      const int r = counts.NOCM + kv;
      const KvForm f = kv_row_form(is_held(ISCN, c.ISKISI(kv)), c.INDTC(r), m.opt.IALT, n.IB);
      if (f == KvForm::held) continue;
      if (f == KvForm::total) {
        // The total form is stored value minus sum, with no reaction terms, and its sign is
        // opposite to that of the forms below, which add the species terms and subtract the rates.
        RE(r) = c.CKIV(kv);
        walk_kinetic(m, ISCN, kv, f, 1.0, u,
                     [&](int, int j, double b, double) { RE(r) -= b * species_value(j); });
        continue;
      }
      // In the change form G multiplies every species; in the rate form only those of type
      // kMineral or above, as walk_kinetic decides through g.
      const double G = storage_factor(n, r);
      const double dti = n.dti(r);
      walk_kinetic(m, ISCN, kv, f, G, u, [&](int, int j, double b, double g) {
        const double v = f == KvForm::change ? species_change(j) : species_value(j);
        RE(r) += b * g * v * dti;
      });
      if (f == KvForm::rate) RE(r) -= c.CKIVP(kv) * dti;
      for (int l = 1; l <= c.NKRKV(kv); ++l)
        RE(r) -= c.RXCKV(l, kv) * c.RRATE(c.IRXN(c.MGRKV(l, kv), 2));
      if (f == KvForm::rate && m.opt.IAPC == 1) RE(r) += c.RAKVP(kv);
    }
  }

  // Exchange rows.
  int row = counts.NOCM + counts.NOKIV;
  for (int x = 1; x <= NX; ++x) {
    // The row is counted before the work, here and in the blocks below, so a held species keeps
    // its place with a residual of 0 and later rows do not shift.
    ++row;
    RE(row) = Log ? RIES_LOG(m, n, x, c.ISEQXI(x)) : RIES(m, n, x, c.ISEQXI(x));
  }
  // User mass-action rows.
  for (int s = 1; s <= NS; ++s) {
    ++row;
    if (is_held(ISCN, c.ISEQSI(s))) continue;
    const int itype = c.IRXN(c.INIEQ(NV + NX + s), 1);
    RE(row) = user_mass_action(m, n, Log, s, itype);
  }
  // Mass-action rows of the full formulation.
  if constexpr (Form == kFull) {
    for (int I = 1; I <= NV; ++I) {
      ++row;
      const int s = c.ISEQVI(I);
      if (is_held(ISCN, s)) continue;
      // The species' value minus the value its law gives, so the row is 0 at equilibrium.
      RE(row) = (*n.CW)(s)-law_product(m, ISCN, I, c.EKMQR(I), PlainValues{*n.CW});
    }
  }
  // Mineral rows of the present minerals, packed.
  for (int mi = 1; mi <= counts.mineral_species; ++mi) {
    // An absent mineral takes no row at all, unlike a held one: with INDPS non-zero for minerals 1
    // and 3 only, mineral 3 gets the second mineral row.
    if (c.INDPS(mi) == 0) continue;
    ++row;
    if (is_held(ISCN, c.ISEQMI(mi))) continue;
    const int q = NV + NX + mi;
    if constexpr (Log) {
      // Sums the law in logarithms, solids left out. A constant of 100 and one species at 10^-1
      // with exponent 2 give 2 - 2 = 0, so the row is 0. EKMQR(q) must be positive for the
      // logarithm to be finite.
      double a = std::log10(c.EKMQR(q));
      for (int l = 1; l <= c.NSPQR(q); ++l) {
        const int j = c.MGSQR(l, q);
        if (!is_solid(ISCN, j)) a += c.STCQR(l, q) * (*n.CWLOG)(j);
      }
      RE(row) = 0.0 - a;
    } else {
      // The same condition in plain values: 1 - 100 x 0.01 = 0 for that example.
      RE(row) = 1.0 - law_product(m, ISCN, q, c.EKMQR(q), PlainValues{*n.CW});
    }
  }
}

}  // namespace

void RESIDU(Model& m, ReactionNode& n) { residual_vector<kPlain>(m, n); }
void RESIDU_LOG(Model& m, ReactionNode& n) { residual_vector<kLog>(m, n); }
void RESIDU_FUL(Model& m, ReactionNode& n) { residual_vector<kFull>(m, n); }

}  // namespace qwm
