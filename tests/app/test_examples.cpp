// The documented examples under examples/ against the known answers their
// READMEs state: each is run by qwm on a temporary copy of its folder, must
// end with status 0, and its result files (full precision) must hold the
// closed-form answer within the tolerance the README gives.  The Python
// snippet of each README (and the worked example of docs/results.md, on
// examples/basic) is run on the run's files too, when python3 is there, so
// that the documented reading of the files cannot drift from the files.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "result_decoder.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;

namespace qwm::testing {
namespace {

// One run of examples/<name> in a temporary working directory.
class ExampleRun {
 public:
  // `edit` may change the copy before the run.
  explicit ExampleRun(const std::string& name,
                      const std::function<void(const fs::path&)>& edit = {}) {
    fs::copy(fs::path(QWM_SOURCE_DIR) / "examples" / name, dir_.path(),
             fs::copy_options::recursive);
    if (edit) edit(dir_.path());
    const std::string cmd = std::string("\"") + QWM_BINARY + "\" \"" + dir_.path().string() +
                            "\" > \"" + (dir_ / "console.out").string() + "\" 2>&1 < /dev/null";
    const int rc = std::system(cmd.c_str());
    status_ = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }
  int status() const { return status_; }
  // Standard output and error of the run.
  std::string console() const { return read_file(dir_ / "console.out"); }
  const fs::path& dir() const { return dir_.path(); }

  // The result file of `folder` whose name starts with `prefix` (step and
  // kind letter, e.g. "00000000s"), decoded; the test fails when there is
  // none or it does not decode.
  DecodedResult result(const std::string& folder, const std::string& prefix) const {
    for (const auto& e : fs::directory_iterator(dir_.path() / "Output" / folder))
      if (e.path().filename().string().rfind(prefix, 0) == 0) {
        DecodedResult r = decode_result_file(e.path());
        EXPECT_EQ(r.error, "") << e.path();
        return r;
      }
    ADD_FAILURE() << "no " << folder << " file " << prefix << "*";
    return {};
  }
  // The result files of a folder, in name order (step order).
  std::vector<fs::path> files(const std::string& folder) const {
    std::vector<fs::path> v;
    for (const auto& e : fs::directory_iterator(dir_.path() / "Output" / folder))
      v.push_back(e.path());
    std::sort(v.begin(), v.end());
    return v;
  }
  // Runs the first ```python block of `doc` (relative to the source tree) in
  // the working directory; its standard output, or nullopt without python3.
  std::optional<std::string> snippet_output(const std::string& doc) const {
    if (std::system("command -v python3 > /dev/null 2>&1") != 0) return std::nullopt;
    const std::string text = read_file(fs::path(QWM_SOURCE_DIR) / doc);
    const auto begin = text.find("```python\n");
    const auto end = text.find("```", begin + 10);
    EXPECT_NE(begin, std::string::npos) << doc;
    if (begin == std::string::npos || end == std::string::npos) return std::string();
    write_file(dir_.path() / "snippet.py", text.substr(begin + 10, end - begin - 10));
    const std::string cmd =
        "cd \"" + dir_.path().string() + "\" && python3 snippet.py > snippet.out 2>&1 < /dev/null";
    const int rc = std::system(cmd.c_str());
    const std::string out = read_file(dir_.path() / "snippet.out");
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << doc << ":\n" << out;
    return out;
  }
  // Node coordinates of an event: x of nodes 1..NNP, then z.
  std::vector<double> xz(const std::string& prefix) const {
    const DecodedResult g = result("Geo", prefix);
    const DecodedField* f = g.field("XZ");
    return f ? f->reals : std::vector<double>{};
  }

 private:
  TempDir dir_;
  int status_ = -1;
};

std::vector<double> reals_of(const DecodedResult& r, const std::string& name) {
  const DecodedField* f = r.field(name);
  return f ? f->reals : std::vector<double>{};
}

// Steady infiltration q = Ks / 2 through a soil with Se = kr = exp(h) over a
// water table at z = 0: exp(h) = a + (1 - a) exp(-z), a = q / Ks.
TEST(Examples, SteadyUnsaturatedColumnFollowsTheClosedForm) {
  const ExampleRun run("steady_unsaturated_column");
  ASSERT_EQ(run.status(), 0);
  const auto xz = run.xz("00000000s");
  const auto h = reals_of(run.result("Flow", "00000000s"), "PRESSURE");
  ASSERT_EQ(h.size(), 22u);
  ASSERT_EQ(xz.size(), 44u);
  double err = 0.0;
  for (std::size_t i = 0; i < h.size(); ++i) {
    const double z = xz[h.size() + i];
    err = std::max(err, std::abs(h[i] - std::log(0.5 + 0.5 * std::exp(-z))));
  }
  EXPECT_LT(err, 0.03);  // the mesh error of 1-m cells, about 0.025
  if (const auto out = run.snippet_output("examples/steady_unsaturated_column/README.md")) {
    EXPECT_NE(out->find("z =  2.0  h =  -0.59058  exact  -0.56622"), std::string::npos) << *out;
  }
}

// Steady pumping from a confined layer through a screen at r = 1 with
// flux q = 0.1 out, total head 10 held at r = 10, K = 1, b = 1:
// H(r) = 10 - (q rw / K) ln(10 / r).
TEST(Examples, RadialWellFollowsThiem) {
  const ExampleRun run("radial_well");
  ASSERT_EQ(run.status(), 0);
  const auto xz = run.xz("00000000s");
  const auto H = reals_of(run.result("Flow", "00000000s"), "TOTALHEAD");
  ASSERT_EQ(H.size(), 42u);
  ASSERT_EQ(xz.size(), 84u);
  double err = 0.0;
  for (std::size_t i = 0; i < H.size(); ++i)
    err = std::max(err, std::abs(H[i] - (10.0 - 0.1 * std::log(10.0 / xz[i]))));
  EXPECT_LT(err, 5e-4);  // 2.5e-4, about 0.1 % of the drawdown 0.23 at the screen
  EXPECT_NEAR(H[0], 10.0 - 0.1 * std::log(10.0), 5e-4);
  if (const auto out = run.snippet_output("examples/radial_well/README.md")) {
    EXPECT_NE(out->find("r =  1.0000  H = 9.769995  exact 9.769741"), std::string::npos) << *out;
  }
}

// Heat carried by a radial flux Q / r = 2 / r through r in [2, 3] with
// conductivity 0.1, inflow temperature 1, temperature 2 held at r = 3:
// T = 1 + (r / 3)^20, after the steady phase and at the output step.
TEST(Examples, HeatRadialFollowsTheClosedForm) {
  const ExampleRun run("heat_radial");
  ASSERT_EQ(run.status(), 0);
  const auto xz = run.xz("00000000s");
  ASSERT_FALSE(xz.empty());
  const std::size_t nnp = xz.size() / 2;
  int checked = 0;
  for (const fs::path& f : run.files("Heat")) {
    const std::string name = f.filename().string();
    if (name[8] != 's' && name[8] != '_') continue;  // the input states are no solution
    const DecodedResult r = decode_result_file(f);
    ASSERT_EQ(r.error, "") << name;
    const auto T = reals_of(r, "TEMPERATURE");
    ASSERT_EQ(T.size(), nnp);
    double err = 0.0;
    for (std::size_t i = 0; i < nnp; ++i)
      err = std::max(err, std::abs(T[i] - (1.0 + std::pow(xz[i] / 3.0, 20.0))));
    EXPECT_LT(err, 3e-3) << name;  // about 1.2e-3 on 40 cells
    ++checked;
  }
  EXPECT_EQ(checked, 2);  // the steady state and step 5
  if (const auto out = run.snippet_output("examples/heat_radial/README.md")) {
    EXPECT_NE(out->find("largest difference from the closed form: 1.20e-03"), std::string::npos)
        << *out;
  }
}

// A Ca-Cl feed displacing Na-NO3 water through a column whose exchange site
// (CEC 1e-3) holds Na: at t = 1 the calcium front (dissolved Ca at half the
// feed) stands at x = v Ca / (Ca + CEC / 2) t = 2/3, behind it the feed's
// Ca+2 1e-3 and the site all calcium, CaX2 = 5e-4.  Species: 1 H2O, 2 Na+,
// 3 Ca+2, 4 Cl-, 5 NO3-, 6 NaX, 7 CaX2.
TEST(Examples, ExchangeColumnCalciumFront) {
  const ExampleRun run("exchange_column");
  ASSERT_EQ(run.status(), 0);
  const auto xz = run.xz("00000200_");
  const auto c = reals_of(run.result("Chem", "00000200_"), "CONCEN_SPCIE");
  ASSERT_FALSE(xz.empty());
  const std::size_t nnp = xz.size() / 2;
  ASSERT_EQ(c.size(), 7 * nnp);
  const auto at = [&](int sp, std::size_t i) {
    return c[(static_cast<std::size_t>(sp) - 1) * nnp + i];
  };
  // The nodes along the bottom (z = 0), in x order.
  std::vector<std::size_t> bottom;
  for (std::size_t i = 0; i < nnp; ++i)
    if (xz[nnp + i] == 0.0) bottom.push_back(i);
  std::sort(bottom.begin(), bottom.end(),
            [&](std::size_t a, std::size_t b) { return xz[a] < xz[b]; });
  ASSERT_GT(bottom.size(), 100u);
  double front = -1.0;
  for (std::size_t k = 0; k + 1 < bottom.size(); ++k) {
    const std::size_t i = bottom[k], j = bottom[k + 1];
    if (front < 0.0 && at(3, i) >= 5e-4 && at(3, j) < 5e-4)
      front = xz[i] + (xz[j] - xz[i]) * (at(3, i) - 5e-4) / (at(3, i) - at(3, j));
    if (xz[i] <= 0.3) {
      EXPECT_NEAR(at(3, i), 1e-3, 1e-8) << xz[i];
      EXPECT_NEAR(at(7, i), 5e-4, 5e-9) << xz[i];
    }
  }
  EXPECT_NEAR(front, 2.0 / 3.0, 0.05);
  if (const auto out = run.snippet_output("examples/exchange_column/README.md")) {
    EXPECT_NE(out->find("x =  0.30  Ca+2 = 1.0000e-03"), std::string::npos) << *out;
    EXPECT_NE(out->find("x =  0.80  Ca+2 = 0.0000e+00"), std::string::npos) << *out;
  }
}

// A saturated column 5 m tall under its own weight, sides on rollers, base
// fixed, hydrostatic water (h = 5 - z): with gamma_sat = (1 - n) rho_s g +
// n rho0 g, the buoyant unit weight gamma_sat - rho0 g = 11330.55 and the
// constrained modulus M = E (1 - nu) / ((1 + nu)(1 - 2 nu)),
// u_z = -g' (5 z - z^2 / 2) / M, -0.010521225 on top.
TEST(Examples, SelfWeightColumnSettlement) {
  const ExampleRun run("self_weight_column");
  ASSERT_EQ(run.status(), 0);
  const auto xz = run.xz("00000000s");
  const auto u = reals_of(run.result("Mech", "00000000s"), "DISPLACEMENT");
  ASSERT_FALSE(xz.empty());
  const std::size_t nnp = xz.size() / 2;
  ASSERT_EQ(u.size(), 2 * nnp);
  const double E = 1e7, nu = 0.3, g = 9.81;
  const double gamma_sat = (1.0 - 0.3) * 2650.0 * g + 0.3 * 1000.0 * g;
  const double buoyant = gamma_sat - 1000.0 * g;
  const double M = E * (1.0 - nu) / ((1.0 + nu) * (1.0 - 2.0 * nu));
  double err = 0.0, top = 0.0;
  for (std::size_t i = 0; i < nnp; ++i) {
    const double z = xz[nnp + i];
    const double exact = -buoyant * (5.0 * z - 0.5 * z * z) / M;
    err = std::max(err, std::abs(u[nnp + i] - exact));
    if (z == 5.0) top = u[nnp + i];
    EXPECT_EQ(u[i], 0.0);  // x held at every node
  }
  EXPECT_LT(err, 1e-6 * 0.010521225);
  EXPECT_NEAR(top, -0.010521225, 1e-8);
  if (const auto out = run.snippet_output("examples/self_weight_column/README.md")) {
    EXPECT_NE(out->find("node 12  z = 5.0  u_z = -0.010521225"), std::string::npos) << *out;
  }
}

// The three first problems of docs/first-problem.md.

// Steady confined flow through a strip 40 m long between total heads 10
// (x = 0) and 5 (x = 40), K = 2: H = 10 - x / 8 and the Darcy velocity
// K / 8 = 0.25 along x at every node.  Both lie in the elements' space, so
// the run meets them to round-off.
TEST(Examples, FirstFlowIsLinearBetweenTheHeldHeads) {
  const ExampleRun run("first_flow");
  ASSERT_EQ(run.status(), 0);
  const auto xz = run.xz("00000000s");
  const DecodedResult flow = run.result("Flow", "00000000s");
  const auto H = reals_of(flow, "TOTALHEAD");
  const auto h = reals_of(flow, "PRESSURE");
  const auto v = reals_of(flow, "VELC_F");
  ASSERT_EQ(H.size(), 10u);
  ASSERT_EQ(h.size(), 10u);
  ASSERT_EQ(v.size(), 20u);
  ASSERT_EQ(xz.size(), 20u);
  for (std::size_t i = 0; i < H.size(); ++i) {
    const double x = xz[i], z = xz[10 + i];
    EXPECT_NEAR(H[i], 10.0 - x / 8.0, 1e-12) << "node " << i + 1;
    EXPECT_NEAR(h[i], 10.0 - x / 8.0 - z, 1e-12) << "node " << i + 1;
    EXPECT_NEAR(v[i], 0.25, 1e-12) << "node " << i + 1;
    EXPECT_NEAR(v[10 + i], 0.0, 1e-12) << "node " << i + 1;
  }
  if (const auto out = run.snippet_output("examples/first_flow/README.md")) {
    EXPECT_NE(out->find("x = 20.0  H = 7.500000  exact 7.500000"), std::string::npos) << *out;
  }
}

// Steady transport with linear sorption (K = 1, R = 2) and decay of the
// total (lambda = 0.5) under pore velocity v = 1, D = AL v = 0.05, c = 1 held
// at x = 0 and no dispersive flux at x = 1: D c'' - v c' - lambda R c = 0,
// c = A e^(m1 x) + B e^(m2 x), D m^2 - v m - lambda R = 0, c(0) = 1, c'(1) = 0.
TEST(Examples, FirstSoluteFollowsTheSteadyClosedForm) {
  const ExampleRun run("first_solute");
  ASSERT_EQ(run.status(), 0);
  const auto xz = run.xz("00000000s");
  const auto c = reals_of(run.result("Chem", "00000000s"), "CONCEN_SPCIE");
  ASSERT_EQ(c.size(), 42u);
  ASSERT_EQ(xz.size(), 84u);
  const double v = 1.0, D = 0.05, k = 0.5 * 2.0, L = 1.0;
  const double s = std::sqrt(v * v + 4.0 * D * k);
  const double m1 = (v + s) / (2.0 * D), m2 = (v - s) / (2.0 * D);
  // A m1 e^(m1 L) + B m2 e^(m2 L) = 0, A + B = 1, written without overflow.
  const double r = -m2 * std::exp((m2 - m1) * L) / m1;  // A / B
  auto exact = [&](double x) {
    return (r * std::exp(m1 * (x - L) + m1 * L) + std::exp(m2 * x)) / (1.0 + r);
  };
  double err = 0.0;
  for (std::size_t i = 0; i < c.size(); ++i) err = std::max(err, std::abs(c[i] - exact(xz[i])));
  EXPECT_LT(err, 1e-3) << err;  // 6.2e-4 on cells of 0.05
  // The sorbed phase decays too: with IOPSFM 2 (only the dissolved part)
  // the profile would follow lambda = 0.5 and end at c(1) = 0.63, not 0.40.
  if (const auto out = run.snippet_output("examples/first_solute/README.md")) {
    EXPECT_NE(out->find("x = 0.50  c = 0.620500  exact 0.620503"), std::string::npos) << *out;
  }
}

// Batch speciation Ca+2 + SO4-2 = CaSO4, log K 2.3, activity coefficients 1:
// K (Ca_T - x)(S_T - x) = x for x = [CaSO4] at each of the four nodes.
TEST(Examples, FirstBatchMeetsTheMassAction) {
  const ExampleRun run("first_batch");
  ASSERT_EQ(run.status(), 0);
  const auto c = reals_of(run.result("Chem", "00000001_"), "CONCEN_SPCIE");
  ASSERT_EQ(c.size(), 16u);
  const double K = std::pow(10.0, 2.3);
  const double totals[4][2] = {{1e-2, 1e-2}, {1e-2, 2e-2}, {1e-3, 1e-3}, {1e-2, 0.0}};
  for (int n = 0; n < 4; ++n) {
    const double a = totals[n][0], b = totals[n][1];
    const double p = K * (a + b) + 1.0;
    const double x = 2.0 * K * a * b / (p + std::sqrt(p * p - 4.0 * K * K * a * b));
    const auto at = [&](int sp) { return c[static_cast<std::size_t>((sp - 1) * 4 + n)]; };
    EXPECT_NEAR(at(4), x, 1e-12 * a) << "node " << n + 1;
    EXPECT_NEAR(at(2), a - x, 1e-12 * a) << "node " << n + 1;
    EXPECT_NEAR(at(3), b - x, 1e-12 * a) << "node " << n + 1;
  }
  if (const auto out = run.snippet_output("examples/first_batch/README.md")) {
    EXPECT_NE(out->find("node 2  CaSO4 = 7.188097e-03  exact 7.188097e-03"), std::string::npos)
        << *out;
  }
}

// Activities are the concentrations divided by [H2O] WTMOL(H2O) CUNIT.  Water
// given its weight 18 with [H2O] = 1 (and CUNIT 1) divides them by 18 before
// the mass action, so the complex follows K (a/18 - y)(b/18 - y) = y with
// CaSO4 = 18 y; the run warns once, naming the factor, the node and where
// the weight and the unit constant came from.  A factor within 0.95 .. 1.05
// (here CUNIT 1.04) passes without a word.
TEST(Examples, FirstBatchWarnsOfAWaterFactorFarFromOne) {
  const auto edit_line = [](const fs::path& dir, const std::string& from, const std::string& to) {
    std::string deck = read_file(dir / "general.inp");
    const auto at = deck.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    deck.replace(at, from.size(), to);
    write_file(dir / "general.inp", deck);
  };
  const ExampleRun run("first_batch", [&](const fs::path& dir) {
    edit_line(dir, "\n1.0 40.08 96.06 136.14", "\n18.0 40.08 96.06 136.14");
  });
  ASSERT_EQ(run.status(), 0);
  const std::string text = run.console();
  EXPECT_NE(text.find(" WARNING! Activities are the concentrations divided by [H2O] x WTMOL(H2O)"
                      " x CUNIT, which is 1.80000E+01 at node 1 ([H2O] = 1.00000E+00 of the"
                      " initial conditions, WTMOL(1) = 1.80000E+01 from file \"" +
                      (run.dir() / "general.inp").string() +
                      "\", line 49, item WTMOL, CUNIT = 1.00000E+00 from file \"" +
                      (run.dir() / "general.inp").string() +
                      "\", line 48, item CUNIT), outside 0.95 .. 1.05"),
            std::string::npos)
      << text;
  EXPECT_NE(read_file(run.dir() / "Output/Original/error.out").find("WARNING! Activities"),
            std::string::npos);
  const auto c = reals_of(run.result("Chem", "00000001_"), "CONCEN_SPCIE");
  ASSERT_EQ(c.size(), 16u);
  const double K = std::pow(10.0, 2.3), a = 1e-2 / 18.0;
  const double p = 2.0 * K * a + 1.0;
  const double y = 2.0 * K * a * a / (p + std::sqrt(p * p - 4.0 * K * K * a * a));
  EXPECT_NEAR(c[12], 18.0 * y, 1e-14);  // 9.149e-4, not 4.996e-3

  const ExampleRun near_one("first_batch", [&](const fs::path& dir) {
    edit_line(dir, "\n1.0                          CUNIT", "\n1.04                         CUNIT");
  });
  ASSERT_EQ(near_one.status(), 0);
  EXPECT_EQ(near_one.console().find("WARNING"), std::string::npos) << near_one.console();
}

// The worked example of docs/results.md reads the pressure head of node 7
// after step 10 of examples/basic; the main printout shows 1.8261D-02.
TEST(Examples, ResultsPageWorkedExampleReadsBasic) {
  const ExampleRun run("basic");
  ASSERT_EQ(run.status(), 0);
  const auto h = reals_of(run.result("Flow", "00000010_"), "PRESSURE");
  ASSERT_EQ(h.size(), 20u);
  EXPECT_NEAR(h[6], 1.8261e-2, 5e-7);
  if (const auto out = run.snippet_output("docs/results.md")) {
    EXPECT_NE(out->find("node 7 at x = 10.0, z = 5.0: pressure head 0.018261"), std::string::npos)
        << *out;
  }
}

}  // namespace
}  // namespace qwm::testing
