// The chemistry cases of tests/cases against their known answers: each case
// is run by qwm on a temporary copy of its working directory and the species
// of chosen nodes are read from the chemistry result files (full precision)
// and compared with closed forms: carbonate and calcite waters of the initial
// speciation, and the backward-Euler sequences of kinetic batches.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "case_runs.hpp"
#include "chemistry/exchange_water.hpp"
#include "result_decoder.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;

namespace qwm::testing {
namespace {

// One run of a case of tests/cases in a temporary working directory.
class CaseRun {
 public:
  // edit: applied to the copied working directory before the run (a deck
  // variant of the case).
  explicit CaseRun(const std::string& name, const std::function<void(const fs::path&)>& edit = {}) {
    const fs::path src = QWM_SOURCE_DIR;
    const fs::path c = src / "tests/cases" / name;
    if (fs::exists(c / "input_from")) {
      std::string rel = read_file(c / "input_from");
      rel.erase(rel.find_last_not_of(" \n\r") + 1);
      fs::copy(src / rel, dir_.path(), fs::copy_options::recursive);
    }
    fs::copy(c / "input", dir_.path(),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    if (edit) edit(dir_.path());
    const std::string cmd = std::string("\"") + QWM_BINARY + "\" \"" + dir_.path().string() +
                            "\" > /dev/null 2>&1 < /dev/null";
    const int rc = std::system(cmd.c_str());
    status_ = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }
  int status() const { return status_; }
  const fs::path& dir() const { return dir_.path(); }

  // Species concentrations of the chemistry result file of a step ("j" the
  // record after the initial speciation), as (node, species) lookups.
  struct Species {
    DecodedResult r;
    int nnp = 0;
    double operator()(int node, int species) const { return at("CONCEN_SPCIE", node, species); }
    double total(int node, int k) const { return at("CONCEN_TOTAL", node, k); }
    double dissolved(int node, int k) const { return at("CONCEN_DISLV", node, k); }
    // Entry (node, column) of a field stored column by column over the nodes.
    double at(const char* field, int node, int column) const {
      return r.field(field)->reals.at(static_cast<std::size_t>((column - 1) * nnp + node - 1));
    }
  };
  Species chemistry(const std::string& prefix) const {
    for (const auto& f : fs::directory_iterator(dir_.path() / "Output/Chem"))
      if (f.path().filename().string().rfind(prefix, 0) == 0) {
        Species s{decode_result_file(f.path()), 0};
        EXPECT_EQ(s.r.error, "") << f.path();
        const DecodedResult geo =
            decode_result_file(dir_.path() / "Output/Geo" / f.path().filename());
        s.nnp = geo.int_of("NNP");
        return s;
      }
    ADD_FAILURE() << "no chemistry result file " << prefix;
    return {};
  }
  std::string printout() const { return read_file(dir_.path() / "Output/Original/qwm.out"); }
  static std::string step(int n) {
    char b[16];
    std::snprintf(b, sizeof b, "%08d_", n);
    return b;
  }

 private:
  TempDir dir_;
  int status_ = -1;
};

double rel(double a, double b) { return std::fabs(a - b) / std::fabs(b); }

// Carbonate waters (species 1 H2O, 2 H+, 3 OH-, 4 CO3-2, 5 HCO3-, 6 H2CO3,
// 7 Ca+2, 8 CALCITE), values of the closed forms to their seven digits.
TEST(ChemistryCases, CarbonateAndCalciteWatersOfTheInitialSpeciation) {
  struct Value {
    int node, species;
    double expect;
  };
  struct Case {
    const char* name;
    double pH;  // of every listed node
    std::vector<Value> values;
  };
  const Case cases[] = {
      // bicarbonate water, activity corrections by the ionic strength
      {"chem_batch",
       8.269384,
       {{5, 4, 9.461778e-6},
        {5, 5, 9.791561e-4},
        {5, 6, 1.138209e-5},
        {5, 3, 1.925883e-6},
        {1, 5, 9.791561e-4}}},
      // CaCO3 + CO2 (node 1) and the same water with excess calcite (node 5)
      {"chem_calcite",
       7.633068,
       {{1, 4, 3.640236e-6},
        {1, 5, 1.811597e-3},
        {1, 8, 9.035813e-5},
        {5, 4, 3.640236e-6},
        {5, 5, 1.811597e-3},
        {5, 8, 9.090358e-3}}},
      {"chem_calcite_log",
       7.633068,
       {{1, 4, 3.640236e-6}, {1, 5, 1.811597e-3}, {1, 8, 9.035813e-5}, {5, 8, 9.090358e-3}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    CaseRun run(k.name);
    EXPECT_EQ(run.status(), 0);
    const auto s = run.chemistry("00000000j");
    for (const Value& v : k.values) {
      EXPECT_LT(std::fabs(-std::log10(s(v.node, 2)) - k.pH), 1e-6) << v.node;
      EXPECT_LT(rel(s(v.node, v.species), v.expect), 1e-6) << v.node << " " << v.species;
    }
    // Without minerals every component is dissolved.
    if (std::string(k.name) == "chem_batch") {
      for (int c = 1; c <= 3; ++c) EXPECT_LT(rel(s.dissolved(5, c), s.total(5, c)), 1e-9) << c;
    }
  }
}

// The logarithmic chain (handing over to the all-species formulation) and
// the plain one give the same calcite waters.
TEST(ChemistryCases, LogarithmicChainAgreesWithThePlainOne) {
  CaseRun plain("chem_calcite"), log("chem_calcite_log");
  const auto a = plain.chemistry("00000000j"), b = log.chemistry("00000000j");
  for (int node = 1; node <= a.nnp; ++node)
    for (int sp = 2; sp <= 8; ++sp)
      EXPECT_LT(rel(b(node, sp), a(node, sp)), 1e-8) << node << " " << sp;
}

// Calcite under a fixed CO2 pressure (CO2(g), type 3, held at 10^-3.5 as a
// component; 2 H+ + CO3-2 = CO2(g) with log K 16.68 + 1.47), activities off,
// five unchanged batch steps.  Closed form: CO3 = P / (10^18.15 H^2),
// Ca = 10^-8.48 / CO3, charge balance H + 2 Ca = OH + HCO3 + 2 CO3 solved by
// bisection: pH 8.260932, HCO3- 8.728341e-4, Ca+2 4.447711e-4.  The gas keeps
// its pressure from step to step (there is no air species to scale it by),
// so every step holds the water of the initial speciation; when the stored
// gas was scaled to 0, step 1 stopped with a singular Newton system.
TEST(ChemistryCases, FixedGasPressureHoldsTheWaterAtEveryStep) {
  CaseRun run("chem_gas");
  ASSERT_EQ(run.status(), 0);
  for (const std::string& prefix : {std::string("00000000j"), CaseRun::step(5)}) {
    SCOPED_TRACE(prefix);
    const auto s = run.chemistry(prefix);
    for (int node = 1; node <= s.nnp; ++node) {
      EXPECT_NEAR(-std::log10(s(node, 2)), 8.260932, 1e-6) << node;
      EXPECT_LT(rel(s(node, 5), 8.728341e-4), 1e-6) << node;
      EXPECT_LT(rel(s(node, 7), 4.447711e-4), 1e-6) << node;
      EXPECT_LT(rel(s(node, 9), std::pow(10.0, -3.5)), 1e-12) << node;
    }
  }
}

// A -> B of rate k A, steps of 100: backward Euler A_n = A_0 / (1 + 100 k)^n
// at every node and step, B = A_0 - A_n.  Newton coupling (k 1e-3); Picard
// coupling of mobile species, converged to TOLB; heat on at 308.15 K with
// k 1e-3 at 298.15 K and a reaction enthalpy of 20000 (van 't Hoff factor).
TEST(ChemistryCases, FirstOrderKineticBatch) {
  const double heat = std::exp(20000.0 / 8.314 * (1.0 / 298.15 - 1.0 / 308.15));
  struct Case {
    const char* name;
    double k;
  };
  const Case cases[] = {{"chem_kinetic_batch", 1.0e-3},
                        {"chem_kinetic_picard", 1.0e-3},
                        {"chem_kinetic_heat", 1.0e-3 * heat}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CaseRun run(c.name);
    EXPECT_EQ(run.status(), 0);
    for (int n = 1; n <= 5; ++n) {
      const auto s = run.chemistry(CaseRun::step(n));
      const double A = 1.0e-3 / std::pow(1.0 + 100.0 * c.k, n);
      for (int node = 1; node <= s.nnp; ++node) {
        EXPECT_LT(rel(s(node, 1), A), 1e-8) << n << " " << node;
        EXPECT_LT(rel(s(node, 2), 1.0e-3 - A), 1e-8) << n << " " << node;
      }
    }
  }
  EXPECT_NEAR(heat, 1.2993084, 1e-7);
}

// The coupling table of the printed steps: Picard passes until the largest
// relative change is below TOLB (1e-10), the change falling by k DELT = 0.1
// per pass, so many more passes than Newton's two.
TEST(ChemistryCases, PicardKineticBatchConvergesWithinTolerance) {
  CaseRun run("chem_kinetic_picard");
  ASSERT_EQ(run.status(), 0);
  std::istringstream in(run.printout());
  std::vector<std::vector<double>> tables;  // the changes of each printed step
  std::string line;
  while (std::getline(in, line)) {
    if (line.find("TABLE OF ITERATION PARAMETERS") != std::string::npos) tables.emplace_back();
    int it = 0, kmx = 0, np = 0;
    char dif[16], tol[16];
    if (tables.empty() || line.size() < 20 || line.find('=') != std::string::npos ||
        std::sscanf(line.c_str(), "%d %15s %15s %d %d", &it, dif, tol, &kmx, &np) != 5)
      continue;
    std::string d = dif;
    std::replace(d.begin(), d.end(), 'D', 'E');
    if (std::string(tol) != "0.1000D-09") continue;
    tables.back().push_back(std::stod(d));
  }
  ASSERT_EQ(tables.size(), 2u);  // steps 1 and 5 are printed
  for (const auto& t : tables) {
    ASSERT_GE(t.size(), 8u);
    EXPECT_LT(t.back(), 1e-10);
    for (std::size_t i = 0; i + 1 < t.size(); ++i) EXPECT_GE(t[i], 1e-10) << i;
    for (std::size_t i = 4; i < t.size(); ++i) EXPECT_NEAR(t[i] / t[i - 1], 0.1, 0.01) << i;
  }
}

// User laws: A = D (linear user mass action), A -> B (type 20, k 0.1), C -> E
// (type 29, switched on between t = 2 and 4): A_n = 0.5 / 1.05^n, D = A,
// B = 1 - 2A, C_n = prod 1 / (1 + 0.2 U(t_j)) over the new-level times.
TEST(ChemistryCases, UserRateLawsAndUserMassAction) {
  CaseRun run("chem_user_laws");
  EXPECT_EQ(run.status(), 0);
  const auto s = run.chemistry(CaseRun::step(10));
  const double A = 0.5 / std::pow(1.05, 10);
  double C = 1.0;
  for (int j = 1; j <= 10; ++j) {
    const double t = j, U = t <= 2.0 ? 0.0 : (t >= 4.0 ? 1.0 : (t - 2.0) / 2.0);
    C /= 1.0 + 0.2 * U;
  }
  ASSERT_LT(rel(A, 0.3069566268), 1e-9);
  ASSERT_LT(rel(C, 0.2537105884), 1e-9);
  for (int node = 1; node <= s.nnp; ++node) {
    EXPECT_LT(rel(s(node, 1), A), 1e-9) << node;
    EXPECT_LT(rel(s(node, 2), A), 1e-9) << node;
    EXPECT_LT(rel(s(node, 3), 1.0 - 2.0 * A), 1e-9) << node;
    EXPECT_LT(rel(s(node, 4), C), 1e-9) << node;
    EXPECT_LT(rel(s(node, 5), 1.0 - C), 1e-9) << node;
  }
}

// The same run with A -> B given as an elementary reaction (forward 10^-1,
// backward 10^-300) instead of the user law of type 20 with k = 0.1: the
// batch must take the same steps, so A and B agree to 1e-12 after step 10.
TEST(ChemistryCases, UserRateLawMatchesTheElementaryReaction) {
  CaseRun law("chem_user_laws");
  CaseRun elementary("chem_user_laws", [](const fs::path& dir) {
    const fs::path deck = dir / "general.inp";
    std::string text = read_file(deck);
    const std::string user = "1 1.0 3\n20\n1 1\n1 0.1\n";
    const auto at = text.find(user);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, user.size(), "1 1.0 3\n1\n-1.0 -300.0 0.0\n");
    std::ofstream(deck, std::ios::binary) << text;
  });
  ASSERT_EQ(law.status(), 0);
  ASSERT_EQ(elementary.status(), 0);
  const auto a = law.chemistry(CaseRun::step(10));
  const auto b = elementary.chemistry(CaseRun::step(10));
  for (int node = 1; node <= a.nnp; ++node) {
    EXPECT_LT(rel(b(node, 1), a(node, 1)), 1e-12) << node;
    EXPECT_LT(rel(b(node, 3), a(node, 3)), 1e-12) << node;
  }
}

// Carbonate water held at pH 8 with Na+/Ca+2 exchange on one site (species
// 1 H2O, 2 H+, 3 OH-, 4 CO3-2, 5 HCO3-, 6 H2CO3, 7 Na+, 8 Ca+2, 9 NaX,
// 10 CaX2; CaX2 = 10^0.8 Ca (NaX/S)^2 / Na^2 S, S = NaX + CaX2): carbonate
// by its closed form, the exchange by bisection on CaX2 over the balances
// Na + NaX = 2e-3, Ca + CaX2 = 1e-3, NaX + 2 CaX2 = 1e-3.  The plain solver
// and the log chain (handing over to the all-species one) agree to 1e-9.
TEST(ChemistryCases, ExchangeOnOneSiteInBothChains) {
  const auto expect = exchange_water_closed_form();
  CaseRun plain("chem_exchange"), log("chem_exchange_log");
  EXPECT_EQ(plain.status(), 0);
  EXPECT_EQ(log.status(), 0);
  const auto a = plain.chemistry("00000000j"), b = log.chemistry("00000000j");
  for (int node = 1; node <= a.nnp; ++node)
    for (int sp = 1; sp <= 10; ++sp) {
      EXPECT_LT(rel(a(node, sp), expect[sp - 1]), 1e-9) << node << " " << sp;
      EXPECT_LT(rel(b(node, sp), a(node, sp)), 1e-9) << node << " " << sp;
    }
}

// Budgets of the speciated waters, node by node: each component's total as
// written (CONCEN_TOTAL) equals the total its start values give, the sum of
// its species in the written speciation, and the sum of its written phase
// parts (dissolved, exchanged or sorbed, precipitated).
TEST(ChemistryCases, SpeciatedWatersCloseTheirBudgets) {
  using Terms = std::vector<std::pair<int, double>>;
  struct Budget {
    int component;
    Terms species;  // (species, coefficient)
    double total;   // from the start values
  };
  struct Case {
    const char* name;
    int node;
    std::vector<Budget> budgets;
  };
  const Terms H = {{2, 1.0}, {3, -1.0}, {5, 1.0}, {6, 2.0}},
              C = {{4, 1.0}, {5, 1.0}, {6, 1.0}, {8, 1.0}}, Ca = {{7, 1.0}, {8, 1.0}};
  const Terms CX = {{4, 1.0}, {5, 1.0}, {6, 1.0}}, Na = {{7, 1.0}, {10, -2.0}},
              CaE = {{8, 1.0}, {10, 1.0}}, X = {{9, 1.0}, {10, 2.0}};
  const Case cases[] = {
      // CaCO3 + CO2 (node 1) and the same with 9e-3 calcite more (node 5)
      {"chem_calcite", 1, {{2, H, 2e-3}, {3, C, 2e-3}, {4, Ca, 1e-3}}},
      {"chem_calcite", 5, {{2, H, 2e-3}, {3, C, 1.1e-2}, {4, Ca, 1e-2}}},
      {"chem_calcite_log", 5, {{2, H, 2e-3}, {3, C, 1.1e-2}, {4, Ca, 1e-2}}},
      // H+ held: carbonate, sodium, calcium and the site capacity
      {"chem_exchange", 5, {{3, CX, 1.02e-3}, {4, Na, 1e-3}, {5, CaE, 1e-3}, {6, X, 1e-3}}},
      {"chem_exchange_log", 5, {{3, CX, 1.02e-3}, {4, Na, 1e-3}, {5, CaE, 1e-3}, {6, X, 1e-3}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.name << " node " << k.node);
    CaseRun run(k.name);
    ASSERT_EQ(run.status(), 0);
    const auto s = run.chemistry("00000000j");
    for (const Budget& b : k.budgets) {
      double sum = 0.0;
      for (auto [sp, a] : b.species) sum += a * s(k.node, sp);
      const double T = s.total(k.node, b.component);
      const double parts = s.dissolved(k.node, b.component) +
                           s.at("CONCEN_ADSRB", k.node, b.component) +
                           s.at("CONCEN_PRCIP", k.node, b.component);
      EXPECT_LT(rel(T, b.total), 1e-12) << b.component;
      EXPECT_LT(std::fabs(sum - T), 1e-10 * T) << b.component;
      EXPECT_LT(std::fabs(parts - T), 1e-10 * T) << b.component;
    }
  }
}


// A sulfate feed (Ca+2 1e-4, SO4-2 2e-3) through a variable side at x = 0
// displaces calcium water (Ca+2 2e-3, SO4-2 1e-4) along 20 squares on
// [0, 1] (Darcy flux q 0.3, moisture content 0.3, dispersivity 0.05), out
// through a variable side at x = 1; both waters are undersaturated with
// gypsum (Ca+2 + SO4-2 = GYPSUM, log K 6), their mixture is not, so gypsum
// precipitates in the mixing zone at every step and dissolves behind it.
// Twelve implicit steps (W = WV = 1) of 0.05.
//
// Summed over all nodes, the step's equations leave the change of the
// stored totals, the integral of theta T (trapezoidal over the strip, exact
// for the linear interpolant that the mass matrix integrates), equal to
// DELT q (c_in - C_out): dispersion cancels, advection leaves the flux
// through the two variable sides, taken at the new level.  C_out is the
// mobile part the step transported, which is the written dissolved part
// while no mineral reaches the outlet (checked); the precipitated and
// dissolved parts then enter only through the totals.  So inflow - outflow
// - change in store vanishes up to rounding of a band solve over twelve
// steps, about 1e-13 of the largest term; 1e-10 of it is the tolerance.  An
// old level whose mobile part keeps the precipitate (T - S instead of
// T - (S + P)) gives 7 times the largest term.  With NITER 30 or 40 the
// plain coupling iteration could not end three of the steps (it contracts
// by 0.64 a pass there), and the steps switched to the accelerated passes
// must end them: status 0, the same budgets.
class PrecipitatingColumn : public ::testing::TestWithParam<const char*> {};

TEST_P(PrecipitatingColumn, ClosesItsComponentBudgets) {
  const std::string niter = GetParam();
  CaseRun run("transport_precipitation", [&niter](const fs::path& d) {
    set_record(d / "QWM_module_setup.dat", 9, "1");  // result files at every step
    if (niter != "300") set_record(d / "general.inp", 7, "0 0 1 " + niter + " 200 -1");
  });
  ASSERT_EQ(run.status(), 0) << "NITER " << niter;
  const double q = 0.3, theta = 0.3, h = 0.05;
  const int cells = 20, nnp = 2 * (cells + 1);
  const double feed[3] = {1.0, 1e-4, 2e-3};  // H2O, Ca+2, SO4-2 of the entering water
  auto store = [&](const CaseRun::Species& s, int k) {
    double v = 0.0;
    for (int e = 1; e <= cells; ++e)
      v += h * theta * 0.5 * (s.total(2 * e - 1, k) + s.total(2 * e + 1, k));
    return v;
  };
  const auto first = run.chemistry("00000000i");
  double in[3] = {}, out[3] = {}, t0 = 0.0;
  int with_mineral = 0;
  CaseRun::Species last;
  for (int n = 1; n <= 12; ++n) {
    SCOPED_TRACE(n);
    last = run.chemistry(CaseRun::step(n));
    ASSERT_EQ(last.nnp, nnp);
    const std::string name = CaseRun::step(n);
    double t = 0.0;
    for (const auto& f : fs::directory_iterator(run.dir() / "Output/Chem"))
      if (f.path().filename().string().rfind(name, 0) == 0)
        t = std::stod(f.path().filename().string().substr(9, 13));
    const double dt = t - t0;
    t0 = t;
    double mineral = 0.0;
    for (int i = 1; i <= nnp; ++i) mineral += last.at("CONCEN_PRCIP", i, 2);
    if (mineral > 0.0) ++with_mineral;
    for (int k = 1; k <= 3; ++k) {
      EXPECT_EQ(last.at("CONCEN_PRCIP", nnp - 1, k) + last.at("CONCEN_PRCIP", nnp, k), 0.0)
          << "mineral at the outlet, component " << k;
      in[k - 1] += dt * q * feed[k - 1];
      out[k - 1] += dt * q * 0.5 * (last.dissolved(nnp - 1, k) + last.dissolved(nnp, k));
    }
  }
  EXPECT_EQ(with_mineral, 12);
  for (int k = 1; k <= 3; ++k) {
    const double change = store(last, k) - store(first, k);
    const double largest = std::max({in[k - 1], out[k - 1], std::fabs(change)});
    EXPECT_LT(std::fabs(in[k - 1] - out[k - 1] - change), 1e-10 * largest)
        << "component " << k << ": in " << in[k - 1] << ", out " << out[k - 1]
        << ", change in store " << change;
  }
}

INSTANTIATE_TEST_SUITE_P(ChemistryCases, PrecipitatingColumn, ::testing::Values("300", "30", "40"));

}  // namespace
}  // namespace qwm::testing
