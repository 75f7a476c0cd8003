/*
 * Turns a small network description into a model the speciation solver can run on, and supplies
 * the residual and Jacobian services from plain mass-action algebra. build() sizes and fills the
 * tables, prepares the call record and opens a print file, then installs the services that call
 * back into this node. When one of them is called, residual() or jacobian() evaluates the laws at
 * the current CWMOL values and writes RE or ZM. The two must agree on row order, sign and held
 * rows, or the Newton steps go wrong. Exchange species have laws in the tables but no rows in
 * either.
 */
#include "chemistry/solver/contract.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <limits>

#include "chemistry/batch/batch.hpp"
#include "chemistry/network_text.hpp"
#include "setup/chem_services.hpp"

namespace qwm::testing {

namespace {
// Together with the process id this keeps print file names apart, both between nodes of one
// process and between test processes running at once.
std::atomic<int> node_counter{0};
}

// With a null maxima the arrays are sized from the network; otherwise the given maxima are used as
// they are and must be large enough for it.
void ContractNode::build(const ArrayMaxima* maxima) {
  const int nosp = static_cast<int>(net_.species.size());
  const int nocm = static_cast<int>(net_.components.size());
  const int neq = static_cast<int>(net_.complexes.size());
  const int nex = static_cast<int>(net_.exchange.size());
  const int nmin = static_cast<int>(net_.minerals.size());
  // One more than the largest need: 7 species, 3 components and 4 complexes give 8, and a total of
  // 9 terms would raise it to 10.
  int size = std::max({nosp, nocm, neq, 4}) + 1;
  for (const auto& t : net_.totals) size = std::max<int>(size, static_cast<int>(t.size()) + 1);
  if (maxima != nullptr) {
    m.maxima = *maxima;
    allocate_chemistry_model(m);
  } else {
    size_chemistry_model(m, size, std::max({nex, nmin, 2}) + 1);
  }

  auto& counts = m.chem_counts;
  counts.NOSP = nosp;
  counts.NOCM = nocm;
  counts.NOEQR = neq + nex + nmin;
  counts.equilibrium_species = neq;
  counts.exchange_species = nex;
  counts.mineral_species = nmin;
  counts.LNH = net_.LNH;
  counts.water_species = net_.water;
  counts.CUNIT = 1.0;
  auto& z = m.reaction_numerics;
  z.A = 0.5;
  z.B = 1.0;
  z.C = -0.3;
  z.AHMX = 1.0E-2;
  z.AHMN = 1.0E-12;
  z.AEMX = 1.0E+20;
  z.AEMN = 1.0E-20;
  z.OMEGAC = 1.0;
  z.EPSC = 1.0E-10;
  z.NITERC = 50;
  z.NPCYL = 5;
  // 2^-53, about 1.1e-16, is half the spacing of doubles just above 1.
  m.solver_values.EPSM_C = std::ldexp(1.0, -53);
  m.opt.KSS = 0;
  m.opt.DELT = 1.0;

  auto& s = m.state.chem;
  for (int i = 1; i <= nosp; ++i) {
    s.ISCNW(i, 1) = net_.species[static_cast<std::size_t>(i - 1)].first;
    s.ISCNW(i, 2) = 1;
    s.VJ(i) = net_.species[static_cast<std::size_t>(i - 1)].second;
    s.SPECN(i) = "SPECIES " + std::to_string(i);
  }
  // Species number 0 means the network has no water, so there is nothing to mark.
  if (net_.water != 0) {
    s.ISCNW(net_.water, 3) = 3;
    s.WTMOL(net_.water) = 1.0;
  }
  for (int k = 1; k <= nocm; ++k) {
    const int sp = net_.components[static_cast<std::size_t>(k - 1)];
    s.ISCMI(k) = sp;
    s.ISCNW(sp, 4) = 1;
    s.ISCNW(sp, 5) = k;
    const auto& t = net_.totals[static_cast<std::size_t>(k - 1)];
    s.NSPCM(k) = static_cast<int>(t.size());
    for (int j = 1; j <= s.NSPCM(k); ++j) {
      s.MGSCM(j, k) = t[static_cast<std::size_t>(j - 1)].first;
      s.SPCCM(j, k) = t[static_cast<std::size_t>(j - 1)].second;
    }
  }
  // laws: complexed species, exchange species, minerals (role 3, 5, 4)
  int row = 0;
  // row runs on through the three calls below, so their order fixes the law numbers: with 3
  // complexes, 1 exchange species and 2 minerals, the second mineral has law 6. residual() and
  // jacobian() rely on this when they compute a mineral's law number.
  auto put = [&](const std::vector<ContractLaw>& laws, IArr1& list, int role) {
    for (std::size_t k = 0; k < laws.size(); ++k) {
      const ContractLaw& l = laws[k];
      ++row;
      list(static_cast<int>(k) + 1) = l.species;
      s.ISCNW(l.species, 4) = role;
      s.ISCNW(l.species, 5) = role == 3 ? row : static_cast<int>(k) + 1;
      // Only EKQ is written here, while law_value() reads EKMQR, so that array has to be filled
      // before a residual is evaluated.
      s.EKQ(row) = std::pow(10.0, l.log10K);
      s.NSPQR(row) = static_cast<int>(l.terms.size());
      for (int j = 1; j <= s.NSPQR(row); ++j) {
        s.MGSQR(j, row) = l.terms[static_cast<std::size_t>(j - 1)].first;
        s.STCQR(j, row) = l.terms[static_cast<std::size_t>(j - 1)].second;
      }
    }
  };
  put(net_.complexes, s.ISEQVI, 3);
  put(net_.exchange, s.ISEQXI, 5);
  put(net_.minerals, s.ISEQMI, 4);
  counts.exchange_sites = static_cast<int>(net_.sites.size());
  for (int z = 1; z <= counts.exchange_sites; ++z) {
    const auto& members = net_.sites[static_cast<std::size_t>(z - 1)];
    s.NOMZI(z) = static_cast<int>(members.size());
    for (int j = 1; j <= s.NOMZI(z); ++j) {
      s.MGSZI(j, z) = members[static_cast<std::size_t>(j - 1)];
      s.IONEX(s.MGSZI(j, z)) = z;
    }
  }

  c = model_call(m);
  // The call keeps a pointer, so a later change of the node's ISOLVR is seen without building
  // again.
  c.ISOLVR = &ISOLVR;
  c.NP = 1;
  c.ITM = -1;

  print_path_ =
      (std::filesystem::temp_directory_path() /
       ("qwm_solver_" + std::to_string(::getpid()) + "_" + std::to_string(node_counter++) + ".out"))
          .string();
  m.fid.IUNIT_PRINT = 7;
  m.io.units.open(7, print_path_, true);
  // The assignment replaces the whole set of services and so has to come first; install_contract()
  // comes last so that its residual and Jacobian entries are the ones that stand.
  m.chemistry_services = recording_chemistry_services();
  register_batch_services(m.chemistry_services);
  register_solver_services(m.chemistry_services);
  install_contract();
}

// The lambdas hold this and ignore their arguments, so the node must neither move nor be destroyed
// while the model can still call them. The number passed is the formulation: 0 plain, 1 full, 2
// logarithmic.
void ContractNode::install_contract() {
  m.chemistry_services.RESIDU = [this](Model&, ReactionNode&) { residual(0); };
  m.chemistry_services.RESIDU_FUL = [this](Model&, ReactionNode&) { residual(1); };
  m.chemistry_services.RESIDU_LOG = [this](Model&, ReactionNode&) { residual(2); };
  m.chemistry_services.JACOB = [this](Model&, SpeciationCall&, double) { jacobian(0); };
  m.chemistry_services.JACOB_FUL = [this](Model&, SpeciationCall&, double) { jacobian(1); };
  m.chemistry_services.JACOB_LOG = [this](Model&, SpeciationCall&, double) { jacobian(2); };
}

// EKMQR times each species value raised to its coefficient: 1e3 with values 0.01 and 0.1 and
// coefficients 1 and 2 gives 0.1. A law without terms gives the constant itself.
double ContractNode::law_value(int law) const {
  const auto& s = m.state.chem;
  double p = s.EKMQR(law);
  for (int j = 1; j <= s.NSPQR(law); ++j) p *= std::pow(s.CWMOL(s.MGSQR(j, law)), s.STCQR(j, law));
  return p;
}

// Differentiates the factor of u and keeps the others, which needs each species to appear at most
// once in a law. For the product 1e3 * 0.01 * 0.1^2, the derivative on the second species is 1e3 *
// 0.01 * 2 * 0.1 = 2.
double ContractNode::law_derivative(int law, int u) const {
  const auto& s = m.state.chem;
  bool in = false;
  double p = s.EKMQR(law);
  for (int j = 1; j <= s.NSPQR(law); ++j) {
    const int sp = s.MGSQR(j, law);
    const double a = s.STCQR(j, law);
    if (sp == u) {
      in = true;
      // Written as a power rather than as the product divided by the value, so a value of 0 with
      // coefficient 1 still gives a finite factor.
      p *= a * std::pow(s.CWMOL(sp), a - 1.0);
    } else {
      p *= std::pow(s.CWMOL(sp), a);
    }
  }
  return in ? p : 0.0;
}

// What a species contributes to a total. The LNH species is divided by its GAMA; a complex comes
// from its law unless the full formulation carries it as an unknown.
double ContractNode::value(int sp, bool full) const {
  const auto& s = m.state.chem;
  if (sp == m.chem_counts.LNH) return s.CWMOL(sp) / s.GAMA(sp);
  if (s.ISCNW(sp, 4) == 3 && !full) return law_value(s.ISCNW(sp, 5));
  return s.CWMOL(sp);
}

// Must follow value() case by case. GAMA is taken as constant.
double ContractNode::value_derivative(int sp, int u, bool full) const {
  const auto& s = m.state.chem;
  if (sp == u) return sp == m.chem_counts.LNH ? 1.0 / s.GAMA(sp) : 1.0;
  if (s.ISCNW(sp, 4) == 3 && !full) return law_derivative(s.ISCNW(sp, 5), u);
  return 0.0;
}

int ContractNode::column_species(int col, bool full) const {
  const auto& s = m.state.chem;
  const int nocm = m.chem_counts.NOCM;
  if (col <= nocm) return s.ISCMI(col);
  if (full && col <= nocm + m.chem_counts.equilibrium_species) return s.ISEQVI(col - nocm);
  // Minerals are found by equation number and not by list position, since only the present ones
  // have a column. The result is 0 when no mineral owns the column.
  const IArr1& J = full ? s.JEQNF : s.JEQN;
  for (int k = 1; k <= m.chem_counts.mineral_species; ++k)
    if (J(s.ISEQMI(k)) == col) return s.ISEQMI(k);
  return 0;
}

void ContractNode::residual(int form) {
  auto& s = m.state.chem;
  const bool full = form == 1;
  const int nocm = m.chem_counts.NOCM, neq = m.chem_counts.equilibrium_species;
  for (int r = 1; r <= s.RE.extent(1); ++r) s.RE(r) = 0.0;
  for (int k = 1; k <= nocm; ++k) {
    // The row stays 0, which with the identity row in jacobian() gives a step of 0 for the held
    // component.
    if (held(s.ISCMI(k))) continue;
    double sum = 0.0;
    for (int j = 1; j <= s.NSPCM(k); ++j) sum += s.SPCCM(j, k) * value(s.MGSCM(j, k), full);
    s.RE(k) = s.TOTAC(k) - sum;
  }
  if (full)
    for (int k = 1; k <= neq; ++k) {
      const int x = s.ISEQVI(k);
      if (!held(x)) s.RE(nocm + k) = s.CWMOL(x) - law_value(k);
    }
  const IArr1& J = full ? s.JEQNF : s.JEQN;
  for (int k = 1; k <= m.chem_counts.mineral_species; ++k)
    if (s.INDPS(k) != 0)
      s.RE(J(s.ISEQMI(k))) = 1.0 - law_value(neq + m.chem_counts.exchange_species + k);
  // Counts from 1, so nan_at = 3 spoils the third evaluation and no other.
  if (++evaluations == nan_at) s.RE(1) = std::numeric_limits<double>::quiet_NaN();
}

void ContractNode::jacobian(int form) {
  auto& s = m.state.chem;
  const bool full = form == 1;
  const int nocm = m.chem_counts.NOCM, neq = m.chem_counts.equilibrium_species;
  for (int j = 1; j <= s.ZM.extent(2); ++j)
    for (int i = 1; i <= s.ZM.extent(1); ++i) s.ZM(i, j) = 0.0;
  // NPRECI has to match the minerals whose INDPS is nonzero, or their rows and columns fall
  // outside the block filled here.
  const int N = nocm + (full ? neq : 0) + c.NPRECI;
  for (int col = 1; col <= N; ++col) {
    const int u = column_species(col, full);
    // The unknown of form 2 is log10 of the value, so the chain rule multiplies by value * ln 10:
    // about 0.023 at a value of 0.01.
    const double scale = form == 2 ? s.CWMOL(u) * std::log(10.0) : 1.0;
    for (int k = 1; k <= nocm; ++k) {
      if (held(s.ISCMI(k))) {
        s.ZM(k, col) = k == col ? 1.0 : 0.0;
        continue;
      }
      // Subtracted because the residual is TOTAC minus the sum.
      double d = 0.0;
      for (int j = 1; j <= s.NSPCM(k); ++j)
        d -= s.SPCCM(j, k) * value_derivative(s.MGSCM(j, k), u, full);
      s.ZM(k, col) = d * scale;
    }
    if (full)
      for (int k = 1; k <= neq; ++k) {
        const int x = s.ISEQVI(k), row = nocm + k;
        if (held(x)) {
          s.ZM(row, col) = row == col ? 1.0 : 0.0;
          continue;
        }
        s.ZM(row, col) = ((u == x ? 1.0 : 0.0) - law_derivative(k, u)) * scale;
      }
    const IArr1& J = full ? s.JEQNF : s.JEQN;
    for (int k = 1; k <= m.chem_counts.mineral_species; ++k)
      if (s.INDPS(k) != 0)
        s.ZM(J(s.ISEQMI(k)), col) =
            -law_derivative(neq + m.chem_counts.exchange_species + k, u) * scale;
  }
}

}  // namespace qwm::testing
