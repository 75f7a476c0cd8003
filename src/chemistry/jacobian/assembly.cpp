// Jacobian assembly of the concentration, logarithmic and full formulations:
// every row the derivative of the residual row RESIDU builds, over the same
// walkers, row-form choice and position maps.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "chemistry/derivatives/derivatives.hpp"
#include "chemistry/jacobian/jacobian.hpp"
#include "chemistry/jacobian/nonzero_scan.hpp"
#include "chemistry/jacobian/rows.hpp"
#include "chemistry/residuals/kept_key.hpp"
#include "core/format.hpp"
#include "core/stop.hpp"

namespace qwm {

using namespace reaction;

namespace jacobian {

namespace {

constexpr double kLn10 = 2.302585092994046;

int present_minerals(const Model& m) {
  int np = 0;
  for (int k = 1; k <= m.chem_counts.mineral_species; ++k) np += m.state.chem.INDPS(k) != 0;
  return np;
}

int system_size(const Model& m, int form) {
  const auto& counts = m.chem_counts;
  return counts.NOCM + counts.NOKIV + counts.exchange_species + counts.user_law_species +
         (form == kFull ? counts.equilibrium_species : 0) + present_minerals(m);
}

}  // namespace

Rows::Rows(Model& model, const ReactionNode& node, int formulation)
    : m(model), n(node), form(formulation),
      J(formulation == kFull ? model.state.chem.JEQNF : model.state.chem.JEQN),
      N(system_size(model, formulation)), ZM(model.state.chem.ZM), zm_(ZM.data()),
      zm_rows_(ZM.extent(1)), DEQS_(model.state.chem.DEQS) {
  refresh_targets();
}

void Rows::refresh_targets() {
  auto& w = m.jacobian_work;
  const int nosp = std::min<int>(m.chem_counts.NOSP, static_cast<int>(n.ISCN->extent(1)));
  // checked once in a stretch of fixed tables: the rest of it takes the map
  const std::uint64_t fixed = m.residual_work.fixed;
  if (fixed == 0 || w.checked != fixed) check_targets(nosp);
  nosp_ = w.first.empty() ? 0 : nosp;
  first_ = w.first.data();
  col_ = w.col.data();
  law_ = w.law.data();
  slot_ = w.slot.data();
}

[[gnu::noinline]] void Rows::check_targets(int nosp) {
  auto& w = m.jacobian_work;
  const auto& c = m.state.chem;
  const IArr2& ISCN = *n.ISCN;
  const int laws =
      std::min<int>(m.chem_counts.equilibrium_species + m.chem_counts.exchange_species +
                        m.chem_counts.user_law_species + m.chem_counts.mineral_species,
                    static_cast<int>(std::min(c.NSPQR.extent(1), c.MGSQR.extent(2))));
  const int minerals = static_cast<int>(c.INDPS.extent(1));
  // The tables of the map: formulation and counts, the species table's
  // type, role and index columns, the unknown numbering, the mineral
  // presence flags and the species lists of the laws.  `blocks` hands each
  // to `f` as a run of ints; they are compared in place with the key (no
  // copy unless they differ).
  const int head[4] = {form, nosp, laws, minerals};
  auto blocks = [&](auto&& f) {
    f(head, 4);
    if (nosp > 0) {
      for (int col : {1, 4, 5}) f(&ISCN(1, col), nosp);
      f(&J(1), std::min<std::int64_t>(nosp, J.extent(1)));
    }
    if (minerals > 0) f(&c.INDPS(1), minerals);
    if (laws > 0) {
      f(&c.NSPQR(1), laws);
      // each law's own species only: the rest of a column is never read
      for (int e = 1; e <= laws; ++e)
        f(&c.MGSQR(1, e), std::clamp<std::int64_t>(c.NSPQR(e), 0, c.MGSQR.extent(1)));
    }
  };
  if (!same_key(w.key, blocks, m.residual_work.fixed, w.checked)) {
    ++w.generation;
    // The map: species_term_direct's walk for a species not held, recorded.
    w.first.assign(static_cast<std::size_t>(nosp) + 2, 0);
    w.col.clear();
    w.law.clear();
    w.slot.clear();
    auto target = [&](int column, int e, int l) {
      w.col.push_back(column);
      w.law.push_back(e);
      w.slot.push_back(l);
    };
    // A table entry outside its array leaves every species to the walk
    // itself (no map; checked builds stop there).
    bool whole = static_cast<int>(J.extent(1)) >= nosp;
    for (int s = 1; s <= nosp && whole; ++s) {
      w.first[static_cast<std::size_t>(s)] = static_cast<int>(w.col.size());
      switch (ISCN(s, species::kRole)) {
        case species::kEquilibriumLaw:
          if (form != kFull) {
            const int e = ISCN(s, species::kIndex);
            if (e < 1 || e > laws || c.NSPQR(e) > c.MGSQR.extent(1)) {
              whole = false;
              break;
            }
            for (int l = 1; l <= c.NSPQR(e); ++l) {
              const int u = c.MGSQR(l, e);
              if (u < 1 || u > nosp) {
                whole = false;
                break;
              }
              if (is_solid(ISCN, u) || J(u) < 1) continue;
              target(J(u), e, l);
            }
            break;
          }
          target(J(s), 0, 0);
          break;
        case species::kMineralLaw:
          if (ISCN(s, species::kIndex) < 1 || ISCN(s, species::kIndex) > minerals) {
            whole = false;
            break;
          }
          if (c.INDPS(ISCN(s, species::kIndex)) != 0) target(J(s), 0, 0);
          break;
        case species::kComponent:
        case species::kKinetic:
        case species::kExchangeLaw:
        case species::kUserLaw: target(J(s), 0, 0); break;
        default: break;
      }
    }
    w.first[static_cast<std::size_t>(nosp) + 1] = static_cast<int>(w.col.size());
    if (!whole) w.first.clear();
  }
}

void Rows::species_term_direct(int r, int s, double x) const {
  const IArr2& ISCN = *n.ISCN;
  if (is_held(ISCN, s)) return;
  switch (ISCN(s, species::kRole)) {
    case species::kEquilibriumLaw:
      if (form != kFull) {
        chain_law(r, ISCN(s, species::kIndex), x);
        return;
      }
      put(r, J(s), x);
      return;
    case species::kMineralLaw:
      if (m.state.chem.INDPS(ISCN(s, species::kIndex)) != 0) put(r, J(s), x);
      return;
    case species::kComponent:
    case species::kKinetic:
    case species::kExchangeLaw:
    case species::kUserLaw: put(r, J(s), x); return;
    default: return;
  }
}

double Rows::chain(int s) const {
  if (form != kLog) return 1.0;
  return std::pow(10.0, (*n.CWLOG)(s)) * kLn10;
}

void Rows::chain_law(int r, int e, double x) const {
  const IArr2& ISCN = *n.ISCN;
  const auto& c = m.state.chem;
  for (int l = 1; l <= c.NSPQR(e); ++l) {
    const int u = c.MGSQR(l, e);
    if (is_solid(ISCN, u) || J(u) < 1) continue;
    put(r, J(u), x * c.DEQS(l, e));
  }
}

namespace {

void identity_row(const Rows& z, int r) {
  bounds_check(1, r, z.N);
  if (r >= 1 && r <= z.N) z.ZM(r, r) = 1.0;
}

// The residual's value of a species (the hydrogen ion over its activity
// coefficient) and, for the change form, its change since the previous level.
struct ValueRule {
  const Model& m;
  const ReactionNode& n;
  bool log;
  double current(int j) const { return log ? std::pow(10.0, (*n.CWLOG)(j)) : (*n.CW)(j); }
  double previous(int j) const { return log ? std::pow(10.0, (*n.CPLOG)(j)) : (*n.CP)(j); }
  double value(int j) const {
    return j == m.chem_counts.LNH ? current(j) / (*n.GAMA)(j) : current(j);
  }
  double change(int j) const {
    const double d = current(j) - previous(j);
    return j == m.chem_counts.LNH ? d / (*n.GAMA)(j) : d;
  }
};

// One weighted species sum of a component or kinetic-variable row: row r
// holds scale x sum of weight x value (scale -1 for a total less its species,
// + DTI for the accumulation of the rate and change forms).  The unit
// factors depend on the water species (aqueous factor) and the air species
// (gas factor); their columns take the sums W and G of the terms that carry
// them.
class SumRow {
 public:
  SumRow(const Rows& z, int r, double scale) : z_(z), r_(r), scale_(scale) {}

  // Species j enters with weight w (coefficient x unit factor x storage
  // factor), a = w without the unit factor, and v, the value (or change) the
  // residual multiplies: the species' own column takes the derivative, the
  // unit-factor sums its value term.
  void term(int j, double w, double a, double v) {
    const auto& counts = z_.m.chem_counts;
    const double own = j == counts.LNH ? 1.0 / (*z_.n.GAMA)(j) : 1.0;
    z_.species_term(r_, j, scale_ * w * own * z_.chain(j));
    if (j == counts.water_species || j == counts.air_species) return;
    const int t = (*z_.n.ISCN)(j, 1);
    if (t == 3)
      G_ += a * v;
    else if (!is_exchanger(t))
      W_ += a * v;
  }

  // Component i's kept terms (component_sums), the operations of term() on
  // each: the walk's weight, the value rule by the term's flags.
  void terms(const ReactionResidualWork::ComponentSums& sums, const Model::JacobianWork* targets,
             int i, const UnitFactors& u, const ValueRule& V) {
    const auto& c = z_.m.state.chem;
    const IArr2& ISCN = *z_.n.ISCN;
    const RArr1& GAMA = *z_.n.GAMA;
    const bool log = z_.form == kLog;
    // the unit-factor sums that finish() takes (a column of the water or
    // the air species); a term of a sum not taken adds nothing
    const auto& counts = z_.m.chem_counts;
    const unsigned char taken =
        (counts.water_species != 0 ? kSumAqueous : 0) |
        (counts.air_species >= 1 && counts.air_species <= counts.NOSP ? kSumGas : 0);
    // the unit factors by kind (sum_factor) and the status column and the
    // row's coefficients as raw columns (the kept terms' species and slots
    // lie inside them: component_sums checked them against the tables)
    const double factor[3] = {1.0, u.CF1, u.CF2};
    bounds_check(2, i, c.SPCCM.extent(2));
    const double* const spccm = c.SPCCM.data() + (i - 1) * c.SPCCM.extent(1);
    const int* const status = ISCN.data() + 2 * ISCN.extent(1);
    const auto* t = sums.terms.data();
    double* const zm = z_.ZM.data();
    const double* const deqs = c.DEQS.data();
    const std::int64_t* const zo = targets != nullptr ? targets->term_zm.data() : nullptr;
    const std::int64_t* const dq = targets != nullptr ? targets->term_deqs.data() : nullptr;
    const int* const first = targets != nullptr ? targets->term_first.data() : nullptr;
    for (int e = sums.first[static_cast<std::size_t>(i - 1)],
             end = sums.first[static_cast<std::size_t>(i)];
         e < end; ++e) {
      const int j = t[e].species;
      const unsigned char flags = t[e].flags;
      bounds_check(1, j, ISCN.extent(1));
      if ((flags & kSumStatusTested) != 0 && status[j - 1] == 1) continue;
      bounds_check(1, t[e].slot, c.SPCCM.extent(1));
      const double a = spccm[t[e].slot - 1];
      const double w = a * factor[t[e].factor];
      const bool hydrogen = (flags & kSumHydrogen) != 0;
      // x = scale x w x own, own 1 but for the hydrogen ion (a factor 1
      // changes nothing); the chain factor is 1 but in logarithms
      const double x = hydrogen ? scale_ * w * (1.0 / GAMA(j)) : scale_ * w;
      if (targets == nullptr) {
        z_.species_term(r_, j, log ? x * z_.chain(j) : x);
      } else if (status[j - 1] != 1 && status[j - 1] != 3) {
        const double y = log ? x * z_.chain(j) : x;
        for (int q = first[e], qe = first[e + 1]; q < qe; ++q)
          zm[zo[q]] += dq[q] >= 0 ? y * deqs[dq[q]] : y;
      }
      if ((flags & taken) == 0) continue;
      const double v = hydrogen ? V.current(j) / GAMA(j) : V.current(j);
      if ((flags & kSumGas) != 0)
        G_ += a * v;
      else
        W_ += a * v;
    }
  }

  // The columns of the water and the air species.
  void finish() {
    const auto& counts = z_.m.chem_counts;
    const int w = counts.water_species, g = counts.air_species;
    if (w != 0)
      z_.species_term(r_, w, scale_ * W_ * z_.m.state.chem.WTMOL(w) * counts.CUNIT * z_.chain(w));
    if (g >= 1 && g <= counts.NOSP) z_.species_term(r_, g, scale_ * G_ * z_.chain(g));
  }

 private:
  const Rows& z_;
  int r_;
  double scale_;
  double W_ = 0.0, G_ = 0.0;
};

// The ZM and DEQS offsets of every kept component-sum term's targets (the
// column map's targets of its species in its row), formed again when the
// map, the term lists, the system size or a leading extent change; nullptr
// when the map is absent or a target lies outside the system or DEQS (the
// terms then go through species_term).
const Model::JacobianWork* component_targets(const Rows& z,
                                             const ReactionResidualWork::ComponentSums& sums) {
  auto& w = z.m.jacobian_work;
  if (w.first.empty()) return nullptr;
  const RArr2& DEQS = z.m.state.chem.DEQS;
  const std::int64_t key[6] = {static_cast<std::int64_t>(w.generation),
                               static_cast<std::int64_t>(sums.generation),
                               z.N,
                               z.ZM.extent(1),
                               DEQS.extent(1),
                               DEQS.extent(2)};
  if (w.term_key.size() == 6 && std::equal(key, key + 6, w.term_key.begin()))
    return w.term_first.empty() ? nullptr : &w;
  w.term_key.assign(key, key + 6);
  w.term_first.assign(1, 0);
  w.term_zm.clear();
  w.term_deqs.clear();
  const int nosp = static_cast<int>(w.first.size()) - 2;
  bool whole = true;
  for (int i = 1; i <= z.m.chem_counts.NOCM && whole; ++i)
    for (int e = sums.first[static_cast<std::size_t>(i - 1)];
         e < sums.first[static_cast<std::size_t>(i)]; ++e) {
      const int j = sums.terms[static_cast<std::size_t>(e)].species;
      if (j < 1 || j > nosp || i > z.N) {
        whole = false;
        break;
      }
      for (int t = w.first[static_cast<std::size_t>(j)];
           t < w.first[static_cast<std::size_t>(j) + 1]; ++t) {
        const int col = w.col[static_cast<std::size_t>(t)],
                  law = w.law[static_cast<std::size_t>(t)],
                  slot = w.slot[static_cast<std::size_t>(t)];
        if (col < 1 || col > z.N ||
            (law != 0 && (slot < 1 || slot > DEQS.extent(1) || law > DEQS.extent(2))))
          whole = false;
        w.term_zm.push_back((i - 1) + (col - 1) * z.ZM.extent(1));
        w.term_deqs.push_back(law != 0 ? (slot - 1) + (law - 1) * DEQS.extent(1) : -1);
      }
      w.term_first.push_back(static_cast<int>(w.term_zm.size()));
    }
  if (!whole) w.term_first.clear();
  return w.term_first.empty() ? nullptr : &w;
}

void component_rows(const Rows& z, const UnitFactors& u, const ValueRule& V) {
  const auto& c = z.m.state.chem;
  const IArr2& ISCN = *z.n.ISCN;
  const ReactionResidualWork::ComponentSums* sums = component_sums(z.m, ISCN);
  const Model::JacobianWork* targets = sums == nullptr ? nullptr : component_targets(z, *sums);
  for (int i = 1; i <= z.m.chem_counts.NOCM; ++i) {
    if (is_held(ISCN, c.ISCMI(i))) {
      identity_row(z, i);
      continue;
    }
    SumRow row(z, i, -1.0);
    if (sums == nullptr)
      walk_component(z.m, ISCN, i, u,
                     [&](int k, int j, double w) { row.term(j, w, c.SPCCM(k, i), V.value(j)); });
    else
      row.terms(*sums, targets, i, u, V);
    row.finish();
  }
}

// Kinetic-variable rows in the form the residual takes: total (a total less
// its species), rate and change (accumulation over the time step less the
// weighted rates of the variable's reactions).
void kinetic_rows(const Rows& z, const UnitFactors& u, const ValueRule& V) {
  const auto& c = z.m.state.chem;
  const auto& counts = z.m.chem_counts;
  const IArr2& ISCN = *z.n.ISCN;
  for (int kv = 1; kv <= counts.NOKIV; ++kv) {
    const int r = counts.NOCM + kv;
    const KvForm f = kv_row_form(is_held(ISCN, c.ISKISI(kv)), c.INDTC(r), z.m.opt.IALT, z.n.IB);
    if (f == KvForm::held) {
      identity_row(z, r);
      continue;
    }
    if (f == KvForm::total) {
      SumRow row(z, r, -1.0);
      walk_kinetic(z.m, ISCN, kv, f, 1.0, u, [&](int l, int j, double b, double) {
        row.term(j, b, c.SPCKV(l, kv), V.value(j));
      });
      row.finish();
      continue;
    }
    SumRow row(z, r, z.n.dti(r));
    walk_kinetic(z.m, ISCN, kv, f, storage_factor(z.n, r), u,
                 [&](int l, int j, double b, double g) {
                   row.term(j, b * g, c.SPCKV(l, kv) * g,
                            f == KvForm::change ? V.change(j) : V.value(j));
                 });
    row.finish();
    for (int l = 1; l <= c.NKRKV(kv); ++l) JARXN(z, c.MGRKV(l, kv), c.RXCKV(l, kv), r);
  }
}

// Rows of the exchange species (law row nv + x) and of the user mass-action
// species (nv + nx + s): their relation's derivatives DEQS, each at the
// unknown of the species the position map gives it.  A species listed twice
// (the exchange species itself as a site member and as the relation's own
// entry) has the same whole derivative in both entries and takes it once.
void relation_row(const Rows& z, int r, int col, int q, int p) {
  const auto& c = z.m.state.chem;
  if (is_held(*z.n.ISCN, p)) {
    identity_row(z, r);
    return;
  }
  // An entry is skipped when its species appears at an earlier position.
  // A list of up to kShort entries is walked once, its species kept on the
  // stack; a longer one is walked again for each entry (any length, no
  // storage).  Both give the same terms in the same order.
  constexpr int kShort = 32;
  std::array<int, kShort> listed;
  int count = 0;
  relation_positions(z.m, z.n, q, p, [&](int e, int j) {
    if (count > kShort) return;
    if (e == count + 1 && count < kShort)
      listed[static_cast<std::size_t>(count++)] = j;
    else
      count = kShort + 1;
  });
  if (count <= kShort) {
    for (int e = 1; e <= count; ++e) {
      const int j = listed[static_cast<std::size_t>(e - 1)];
      bool earlier = false;
      for (int f = 1; f < e && !earlier; ++f)
        earlier = listed[static_cast<std::size_t>(f - 1)] == j;
      if (!earlier) z.species_term(r, j, c.DEQS(e, col));
    }
    return;
  }
  relation_positions(z.m, z.n, q, p, [&](int e, int j) {
    bool earlier = false;
    relation_positions(z.m, z.n, q, p,
                       [&](int f, int i) { earlier = earlier || (f < e && i == j); });
    if (!earlier) z.species_term(r, j, c.DEQS(e, col));
  });
}

void relation_rows(const Rows& z) {
  const auto& c = z.m.state.chem;
  const auto& counts = z.m.chem_counts;
  const int NV = counts.equilibrium_species, NX = counts.exchange_species;
  int r = counts.NOCM + counts.NOKIV;
  for (int x = 1; x <= NX; ++x) relation_row(z, ++r, NV + x, NV + x, c.ISEQXI(x));
  for (int s = 1; s <= counts.user_law_species; ++s)
    relation_row(z, ++r, NV + NX + s, NV + NX + s, c.ISEQSI(s));
}

// Mass-action rows of the full formulation: CW(s) - K prod CW(u)^e (a solid
// counts 1), with the current CW(s) standing in for the product unless a law
// species is below 1e-15 (exact product there).
void mass_action_rows(const Rows& z) {
  const auto& c = z.m.state.chem;
  const auto& counts = z.m.chem_counts;
  const IArr2& ISCN = *z.n.ISCN;
  const RArr1& CW = *z.n.CW;
  const int first = counts.NOCM + counts.NOKIV + counts.exchange_species + counts.user_law_species;
  for (int i = 1; i <= counts.equilibrium_species; ++i) {
    const int r = first + i;
    const int s = c.ISEQVI(i);
    if (is_held(ISCN, s)) {
      identity_row(z, r);
      continue;
    }
    const double Cs = CW(s);
    for (int l = 1; l <= c.NSPQR(i); ++l) {
      const int u = c.MGSQR(l, i);
      if (is_held(ISCN, u) || is_solid(ISCN, u)) continue;
      const double e = c.STCQR(l, i), cu = CW(u);
      if (!(std::fabs(cu) < 1.0e-15)) {
        z.put(r, z.J(u), -(e * Cs / cu));
        continue;
      }
      double D = c.EKMQR(i);
      for (int l2 = 1; l2 <= c.NSPQR(i); ++l2) {
        const int u2 = c.MGSQR(l2, i);
        if (is_solid(ISCN, u2)) continue;
        const double e2 = c.STCQR(l2, i), c2 = CW(u2);
        D = u2 == u ? D * e2 * std::pow(c2, e2 - 1.0) : D * std::pow(c2, e2);
      }
      z.put(r, z.J(u), -D);
    }
    z.put(r, z.J(s), 1.0);
  }
}

// Rows of the minerals present, packed in mineral order: 1 - K IAP, or in
// logarithms -(log10 K + sum of exponent x log10 C); a solid of the law
// counts 1.
void mineral_rows(const Rows& z) {
  const auto& c = z.m.state.chem;
  const auto& counts = z.m.chem_counts;
  const IArr2& ISCN = *z.n.ISCN;
  const int NV = counts.equilibrium_species, NX = counts.exchange_species,
            NS = counts.user_law_species;
  int r = counts.NOCM + counts.NOKIV + NX + NS + (z.form == kFull ? NV : 0);
  for (int mi = 1; mi <= counts.mineral_species; ++mi) {
    if (c.INDPS(mi) == 0) continue;
    ++r;
    if (is_held(ISCN, c.ISEQMI(mi))) {
      identity_row(z, r);
      continue;
    }
    const int e = NV + NX + mi, q = NV + NX + NS + mi;
    for (int l = 1; l <= c.NSPQR(e); ++l) {
      const int u = c.MGSQR(l, e);
      if (is_solid(ISCN, u)) continue;
      z.species_term(r, u, z.form == kLog ? -c.STCQR(l, e) : -(c.EKMQR(e) * c.DEQS(l, q)));
    }
  }
}

// Clears the leading b x b block of a column-major matrix of leading
// extent ld.  Small blocks clear each column with a store sequence of fixed
// length (no library call per column).
template <int K>
void clear_columns(double* a, std::int64_t ld, int b) {
  for (int j = 0; j < b; ++j) std::memset(a + j * ld, 0, sizeof(double) * K);
}
void clear_block(double* a, std::int64_t ld, int b) {
  switch (b) {
    case 1: return clear_columns<1>(a, ld, b);
    case 2: return clear_columns<2>(a, ld, b);
    case 3: return clear_columns<3>(a, ld, b);
    case 4: return clear_columns<4>(a, ld, b);
    case 5: return clear_columns<5>(a, ld, b);
    case 6: return clear_columns<6>(a, ld, b);
    case 7: return clear_columns<7>(a, ld, b);
    case 8: return clear_columns<8>(a, ld, b);
    default:
      for (int j = 0; j < b; ++j) std::fill(a + j * ld, a + j * ld + b, 0.0);
  }
}

// Clears ZM where an earlier system may have left entries and where this
// one goes: the leading max(previous N, N) block, the whole extent before
// the first assembly.  Every other writer of ZM (the solve) stays inside the
// block of the system just assembled.
void clear_used_block(Model& m, int N) {
  RArr2& ZM = m.state.chem.ZM;
  const int rows = static_cast<int>(ZM.extent(1)), cols = static_cast<int>(ZM.extent(2));
  int& used = m.jacobian_work.ZM_used;
  if (used < 0 || used > rows || used > cols) {
    ZM.fill(0.0);  // pages never written stay uncommitted
  } else {
    const int b = std::max(used, N);
    clear_block(ZM.data(), ZM.extent(1), b);
#if defined(QWM_BOUNDS_CHECK) && QWM_BOUNDS_CHECK
    // Checked builds verify what the partial clear rests on: nothing was
    // written outside the blocks assembled since the last whole clear.  The
    // storage is read straight (it is ZM's own, every index inside it): each
    // column's rows below the block, then the columns right of it; the entry
    // named is the first nonzero one in column order.  The scan covers the
    // table's leading kScanned rows and columns: all of it at a deck's own
    // maxima, a bounded cost per assembly where the maxima are raised far
    // above the need (at 2,000 species the whole table was 32 MB, read at
    // every assembly).
    constexpr int kScanned = 256;
    const double* const a = ZM.data();
    const std::int64_t ld = ZM.extent(1);
    auto check = [&](int j, int from, std::int64_t count) {
      const double* const p = a + (j - 1) * ld + from;
      if (!any_nonzero(p, count)) return;
      for (std::int64_t k = 0; k < count; ++k)
        if (p[k] != 0.0)
          throw Stop(list_format({"NEWTON MATRIX WRITTEN OUTSIDE ITS SYSTEM: ROW =",
                                  static_cast<int>((from + k) % ld) + 1, " COLUMN =",
                                  j + static_cast<int>((from + k) / ld), " SYSTEM =", b}));
    };
    const int srows = std::min(rows, kScanned), scols = std::min(cols, kScanned);
    const int inside = std::min(b, scols);
    if (srows == rows && scols == cols) {
      for (int j = 1; j <= inside; ++j) check(j, b, rows - b);
      if (inside < cols) check(inside + 1, 0, static_cast<std::int64_t>(cols - inside) * ld);
    } else {
      for (int j = 1; j <= inside; ++j)
        if (srows > b) check(j, b, srows - b);
      for (int j = inside + 1; j <= scols; ++j) check(j, 0, srows);
    }
#endif
  }
  used = N;
}

void assemble(Model& m, ReactionNode& n, int form) {
  // written, not released: a Newton matrix is refilled at every iteration
  RArr2& ZM = m.state.chem.ZM;
  const Rows z(m, n, form);
  if (z.N > ZM.extent(1) || z.N > ZM.extent(2))
    throw Stop(list_format({"NEWTON SYSTEM OF THE NODE EXCEEDS ITS ARRAYS: ROWS =", z.N,
                            " EXTENT =", static_cast<int>(std::min(ZM.extent(1), ZM.extent(2)))}));
  clear_used_block(m, z.N);
  const UnitFactors u = unit_factors(m, *n.CW);
  if (form == kLog) {
    m.chemistry_services.DERDEQ_LOG(m, n);
    m.chemistry_services.DERDRXN_LOG(m, n);
  } else {
    m.chemistry_services.DERDEQ(m, n);
    m.chemistry_services.DERDRXN(m, n);
  }
  const ValueRule V{m, n, form == kLog};
  component_rows(z, u, V);
  if (m.chem_counts.adsorption_model != 0) m.chemistry_services.JADC(m, n);
  kinetic_rows(z, u, V);
  relation_rows(z);
  if (form == kFull) mass_action_rows(z);
  mineral_rows(z);
}

}  // namespace

}  // namespace jacobian

void JACOB(Model& m, ReactionNode& n) { jacobian::assemble(m, n, kPlain); }
void JACOB_LOG(Model& m, ReactionNode& n) { jacobian::assemble(m, n, kLog); }
void JACOB_FUL(Model& m, ReactionNode& n) { jacobian::assemble(m, n, kFull); }

}  // namespace qwm
