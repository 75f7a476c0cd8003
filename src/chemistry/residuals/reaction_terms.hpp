#pragma once
// Building blocks shared by the residual vectors, the rates, the derivative
// kernels and the Jacobian assembly: species predicates, value accessors of
// the plain and logarithmic formulations, the unit factors, the walker of
// component and kinetic-variable sums, the kinetic-variable row form, the
// mass-action law product and the guard that restores a perturbed value.
#include <cmath>

#include "chemistry/batch/batch.hpp"
#include "core/array.hpp"
#include "core/unit_power.hpp"
#include "setup/iscn.hpp"
#include "setup/model.hpp"
#include "setup/reaction_node.hpp"

namespace qwm::reaction {

// Formulation codes (Model::batch.ISOLVR): 0 plain, 1 full, 2 logarithmic.
inline constexpr int kPlain = 0, kFull = 1, kLog = 2;

// Exchanger species: type codes 601 to 699 (the site is code - 600).
inline bool is_exchanger(int type) {
  return type > species::kExchanged && type < species::kSurfacePlane;
}
inline bool is_exchanger(const IArr2& ISCN, int s) { return is_exchanger(ISCN(s, species::kType)); }
using species::is_held;
using species::is_solid;

// Value of a species as the formulation holds it: CW itself, or 10^CWLOG.
struct PlainValues {
  const RArr1& CW;
  double operator()(int j) const { return CW(j); }
};
struct LogValues {
  const RArr1& CWLOG;
  double operator()(int j) const { return std::pow(10.0, CWLOG(j)); }
};

// The two unit factors of the node (CNUT2CF) from the plain values.
struct UnitFactors {
  double CF1 = 0.0, CF2 = 0.0;
};
inline UnitFactors unit_factors(const Model& m, const RArr1& CW) {
  UnitFactors u;
  CNUT2CF(m, m.state.chem.WTMOL, CW, u.CF1, u.CF2);
  return u;
}

// Unit factor of species j in a component or kinetic-variable sum.
// Inline (called for every term of every row).
inline double unit_factor(const Model& m, const IArr2& ISCN, int j, const UnitFactors& u) {
  return species_factor(j, ISCN(j, species::kType), m.chem_counts.water_species,
                        m.chem_counts.air_species, u.CF1, u.CF2);
}

// Form of a kinetic-variable row (residual and Jacobian alike).
enum class KvForm { held, change, total, rate };
inline KvForm kv_row_form(bool held, int INDTC, int IALT, int IB) {
  if (held) return KvForm::held;
  if (INDTC == 0) return KvForm::change;
  if (IALT == 0 || INDTC == 3 || IB == 1) return KvForm::total;
  return KvForm::rate;
}

// One term of a component or kinetic-variable sum: slot, species, weight
// (coefficient x unit factor x storage factor; the value rule is the
// caller's: divide by GAMA for the hydrogen ion).
//
// Component i: visit(k, j, w) for every slot whose species enters the sum
// (absent minerals, kinetic-variable minerals at status 1, pseudo-species and
// the electron are passed over).  The caller handles the held component
// species and the start value.
template <class Visit>
void walk_component(const Model& m, const IArr2& ISCN, int i, const UnitFactors& u, Visit&& visit) {
  const auto& c = m.state.chem;
  const int n = c.NSPCM(i);
  for (int k = 1; k <= n; ++k) {
    const int j = c.MGSCM(k, i);
    if (ISCN(j, species::kRole) == species::kMineralLaw && c.INDPS(ISCN(j, species::kIndex)) == 0)
      continue;
    if (ISCN(j, species::kRole) == species::kKinetic && is_solid(ISCN, j) &&
        ISCN(j, species::kStatus) == species::kHeld)
      continue;
    if (ISCN(j, species::kType) > species::kSurfacePlane) continue;
    if (j == m.chem_counts.LNE) continue;
    visit(k, j, c.SPCCM(k, i) * unit_factor(m, ISCN, j, u));
  }
}

// The terms walk_component visits, kept as flat lists in the model's
// residual work (Model::residual_work.sums) and formed again only when the tables
// the walk rests on change: a row's terms in walk order, each with its
// species, slot, unit-factor kind and flags (a kinetic mineral is tested for
// status 1 at use).  nullptr when a table entry lies outside its array: the
// walk itself serves then.
const ReactionResidualWork::ComponentSums* component_sums(Model& m, const IArr2& ISCN);

// The unit factor of a kept term: 1, the aqueous or the gas factor.
inline double sum_factor(unsigned char kind, const UnitFactors& u) {
  return kind == 0 ? 1.0 : kind == 1 ? u.CF1 : u.CF2;
}

// Kinetic variable k in form f (not held): visit(l, j, beta, g) for every
// slot whose species enters, beta = coefficient x unit factor and g the
// storage factor of that term (1 in the total form; G for a species of type 4
// or more in the rate form; G for every species in the change form).  Held
// species enter the total form only; the electron never enters.
template <class Visit>
void walk_kinetic(const Model& m, const IArr2& ISCN, int k, KvForm f, double G,
                  const UnitFactors& u, Visit&& visit) {
  const auto& c = m.state.chem;
  const int n = c.NSPKV(k, 1);
  for (int l = 1; l <= n; ++l) {
    const int j = c.MGSKV(l, k);
    if (j == m.chem_counts.LNE) continue;
    if (f != KvForm::total && is_held(ISCN, j)) continue;
    const bool solid_rate = f == KvForm::rate && ISCN(j, species::kType) >= species::kMineral;
    const double g = f == KvForm::change ? G : (solid_rate ? G : 1.0);
    visit(l, j, c.SPCKV(l, k) * unit_factor(m, ISCN, j, u), g);
  }
}

// Storage factor G of kinetic-variable row r.
inline double storage_factor(const ReactionNode& n, int r) { return (n.p + n.q) / n.dti(r) + 1.0; }

// Product over the species of mass-action law q, each value to the power of
// its exponent, starting from `start`; a solid counts 1.
template <class Values>
double law_product(const Model& m, const IArr2& ISCN, int q, double start, const Values& C) {
  const auto& c = m.state.chem;
  double P = start;
  const int n = c.NSPQR(q);
  for (int k = 1; k <= n; ++k) {
    const int j = c.MGSQR(k, q);
    if (is_solid(ISCN, j)) continue;
    P *= stoich_pow(C(j), c.STCQR(k, q));
  }
  return P;
}

// Exchange site of the ion-exchange law of row q: the site of its last
// exchanger species (0: none).
int exchange_site_of_law(const Model& m, const IArr2& ISCN, int q);
// Keeps the sites of every ion-exchange law for the stretch of fixed tables
// now open (m.residual_work.fixed, not 0): ISCN is the species table the
// stretch's residuals and derivatives read.
void keep_exchange_sites(Model& m, const IArr2& ISCN);
// Exchange site of kinetic reaction i: that of its first reactant on a site
// (0: none).
int exchange_site_of_reaction(const Model& m, int i);

// Restores a perturbed value, bit for bit, when it leaves scope.
class Restore {
 public:
  explicit Restore(double& v) : v_(v), saved_(v) {}
  ~Restore() { v_ = saved_; }
  Restore(const Restore&) = delete;
  Restore& operator=(const Restore&) = delete;
  double saved() const { return saved_; }

 private:
  double& v_;
  double saved_;
};

// Stops the run when a derivative list is longer than its vectors (9 entries
// and MXNSPR positions).  Inline test (called for every relation of every
// Jacobian); the stop out of line.
[[noreturn]] void list_too_long(int count);
inline void check_list_length(const Model& m, int count) {
  if (count <= 9 && count <= m.maxima.MXNSPR) return;
  list_too_long(count);
}

}  // namespace qwm::reaction
