#pragma once
// A node of a small reaction network (components, complexed species,
// minerals) with the residual/Jacobian contract of the Newton system:
// component rows TOTAC - sum a c (complexed species by their EKMQR laws,
// H+ as CW/GAMA), complexed rows (all-species form) c - EKMQR prod c^a,
// mineral rows 1 - EKMQR prod c^a, held rows the identity; the log form
// scales every column by c ln10.  The node owns every array the solver
// reads and is driven through the chemistry seam as the batch driver does.
#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "chemistry/solver/solver.hpp"
#include "setup/model.hpp"

namespace qwm::testing {

struct ContractLaw {
  int species;  // the complexed species or the mineral
  double log10K;
  std::vector<std::pair<int, double>> terms;  // (species, exponent)
};

struct ContractNetwork {
  // species: type (1 aqueous, 4 mineral), charge
  std::vector<std::pair<int, double>> species;
  std::vector<int> components;                              // component species in component order
  std::vector<std::vector<std::pair<int, double>>> totals;  // per component: (species, coeff)
  std::vector<ContractLaw> complexes, exchange, minerals;   // laws numbered in this order
  // exchange sites: the member species of each (the exchange rows are the
  // real residual's and Jacobian's; the contract's own rows leave them out)
  std::vector<std::vector<int>> sites;
  int LNH = 0, water = 0;
};

// The network of the carbonate and calcite checks: 1 H2O, 2 H+, 3 OH-,
// 4 CO3-2, 5 HCO3-, 6 H2CO3, 7 Ca+2, 8 CALCITE.
inline ContractNetwork carbonate_network() {
  ContractNetwork n;
  n.species = {{1, 0.0}, {1, 1.0}, {1, -1.0}, {1, -2.0}, {1, -1.0}, {1, 0.0}, {1, 2.0}, {4, 0.0}};
  n.components = {1, 2, 4, 7};
  n.totals = {{{1, 1.0}},
              {{2, 1.0}, {3, -1.0}, {5, 1.0}, {6, 2.0}},
              {{4, 1.0}, {5, 1.0}, {6, 1.0}, {8, 1.0}},
              {{7, 1.0}, {8, 1.0}}};
  n.complexes = {
      {3, -14.0, {{2, -1.0}}}, {5, 10.33, {{2, 1.0}, {4, 1.0}}}, {6, 16.68, {{2, 2.0}, {4, 1.0}}}};
  n.minerals = {{8, 8.48, {{7, 1.0}, {4, 1.0}}}};
  n.LNH = 2;
  n.water = 1;
  return n;
}

// Carbonate water held at pH 8 with Na+/Ca+2 exchange on one site: 1 H2O,
// 2 H+ (held at 1e-8), 3 OH-, 4 CO3-2, 5 HCO3-, 6 H2CO3, 7 Na+, 8 Ca+2,
// 9 NaX, 10 CaX2; CaX2 = 10^0.8 Ca (NaX/S)^2 / Na^2 S with S = NaX + CaX2.
inline ContractNetwork exchange_network() {
  ContractNetwork n;
  n.species = {{1, 0.0}, {1, 1.0}, {1, -1.0}, {1, -2.0},  {1, -1.0},
               {1, 0.0}, {1, 1.0}, {1, 2.0},  {601, 0.0}, {601, 0.0}};
  n.components = {1, 2, 4, 7, 8, 9};
  n.totals = {{{1, 1.0}},
              {{2, 1.0}, {3, -1.0}, {5, 1.0}, {6, 2.0}},
              {{4, 1.0}, {5, 1.0}, {6, 1.0}},
              {{7, 1.0}, {10, -2.0}},
              {{8, 1.0}, {10, 1.0}},
              {{9, 1.0}, {10, 2.0}}};
  n.complexes = {
      {3, -14.0, {{2, -1.0}}}, {5, 10.33, {{2, 1.0}, {4, 1.0}}}, {6, 16.68, {{2, 2.0}, {4, 1.0}}}};
  n.exchange = {{10, 0.8, {{8, 1.0}, {9, 2.0}, {7, -2.0}}}};
  n.sites = {{9, 10}};
  n.LNH = 2;
  n.water = 1;
  return n;
}

class ContractNode {
 public:
  std::ostringstream out;
  std::istringstream in;
  Model m{out, in};
  // the solver-switch flag the batch routines share
  int& ISOLVR = m.batch.ISOLVR;
  SpeciationCall c;
  // fault injection: the residual of this evaluation (counted over the
  // node's calls, from 1) turns into NaN
  int nan_at = 0;
  int evaluations = 0;

  explicit ContractNode(const ContractNetwork& net) : net_(net) { build(nullptr); }
  // The same node with the arrays sized by the given maxima (the derived
  // sums formed from them), as a run with that array-size file would have.
  ContractNode(const ContractNetwork& net, const ArrayMaxima& maxima) : net_(net) {
    build(&maxima);
  }

  // The batch driver's choice of formulations for one node and stage.
  void solve() {
    ISOLVR = 0;
    if (m.reaction_numerics.NBSWCH < 200) {
      m.chemistry_services.KINEQL(m, c);
    } else {
      ISOLVR = 2;
      c.NSWCH = m.reaction_numerics.NBSWCH - 200;
    }
    if (ISOLVR == 2) m.chemistry_services.KINEQL_LOG(m, c);
    if (ISOLVR == 1) m.chemistry_services.KINEQL_FUL(m, c);
  }

  // Start values: the given components (and held species), complexed
  // species by their laws, GAMA 1; a component of total 0 is switched off
  // with the other species of its total.
  void start(const std::vector<std::pair<int, double>>& values) {
    for (int s = 1; s <= m.chem_counts.NOSP; ++s) CN(s) = CW(s) = 0.0;
    for (auto [s, v] : values) CN(s) = v;
    for (int s = 1; s <= m.chem_counts.NOSP; ++s) GAMA(s) = 1.0;
    for (std::size_t k = 0; k < net_.complexes.size(); ++k) {
      const ContractLaw& l = net_.complexes[k];
      double p = std::pow(10.0, l.log10K);
      for (auto [s, a] : l.terms) p *= std::pow(CN(s), a);
      CN(l.species) = p;
    }
    for (int k = 1; k <= m.chem_counts.NOCM; ++k) {
      const int s = ISCMI(k);
      if (s == net_.LNH || TOTAC(k) > 0.0 || held(s)) continue;
      ISCN(s, 3) = 1;
      CN(s) = TOTAC(k);
      for (auto [t, a] : net_.totals[k - 1]) {
        (void)a;
        if (t == s) continue;
        if (ISCN(t, 1) == 4) {
          for (int i = 1; i <= m.chem_counts.mineral_species; ++i)
            if (ISEQMI(i) == t && INDPS(i) != 0) {
              INDPS(i) = 0;
              --c.NPRECI;
            }
        } else {
          ISCN(t, 3) = 1;
          CN(t) = 0.0;
        }
      }
    }
    for (int s = 1; s <= m.chem_counts.NOSP; ++s) CW(s) = CN(s);
  }

  bool held(int s) const { return ISCN(s, 3) == 1 || ISCN(s, 3) == 3; }
  void hold(int s) { ISCN(s, 3) = 3; }

  // the node's arrays (the Model's one-node batch arrays)
  double& CN(int s) { return m.state.chem.CN(s); }
  double& CW(int s) { return m.state.chem.CWMOL(s); }
  double& GAMA(int s) { return m.state.chem.GAMA(s); }
  double& TOTAC(int k) { return m.state.chem.TOTAC(k); }
  int& ISCN(int s, int j) { return m.state.chem.ISCNW(s, j); }
  int ISCN(int s, int j) const { return m.state.chem.ISCNW(s, j); }
  int ISCMI(int k) const { return m.state.chem.ISCMI(k); }
  int ISEQMI(int k) const { return m.state.chem.ISEQMI(k); }
  int& INDPS(int k) { return m.state.chem.INDPS(k); }
  double RIAP(int k) const { return m.state.chem.RIAP(k); }

  // the printout written so far
  std::string printout() {
    m.unit(m.fid.IUNIT_PRINT).flush();
    std::ifstream f(print_path_);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }

  // Puts the contract's residual and Jacobian (or a replacement) in place.
  void install_contract();

  // Residual and Jacobian of the contract at the call's CW.
  void residual(int form);
  void jacobian(int form);

 private:
  void build(const ArrayMaxima* maxima);
  double value(int s, bool full) const;
  double law_value(int law) const;
  double law_derivative(int law, int u) const;
  double value_derivative(int s, int u, bool full) const;
  int column_species(int col, bool full) const;

  ContractNetwork net_;
  std::string print_path_;
};

}  // namespace qwm::testing
