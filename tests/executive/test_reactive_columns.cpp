// End to end: reactive columns of tests/cases/transport_column run through
// qwm and compared with answers derived here, reading the chemistry result
// files at full precision.  The strip of the transport columns: 150 squares
// of 0.01 on [0, 1.5] (nodes 2k - 1 and 2k at x = (k - 1) h), pore velocity
// v = 1, D = 0.01, moisture content 0.3, the feed held at x = 0; activities
// off (concentrations are activities), plain formulation.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "case_input.hpp"
#include "closed_forms.hpp"
#include "result_decoder.hpp"
#include "test_support.hpp"

namespace qwm::testing {
namespace {

namespace fs = std::filesystem;

// The species concentrations of one step's chemistry result, species sp
// (from 1) of node i (from 0) through at(sp, i).
struct Species {
  std::vector<double> v;
  std::size_t nnp = 0;
  double at(int sp, std::size_t i) const { return v[(static_cast<std::size_t>(sp) - 1) * nnp + i]; }
};

// Runs a copy of case `name` in t; true when it ended with status 0.
bool run_case(const TempDir& t, const std::string& name) {
  copy_case_input(name, t.path());
  const std::string cmd = std::string("\"") + QWM_BINARY + "\" \"" + t.path().string() + "\" > \"" +
                          (t / "console.out").string() + "\" 2>&1 < /dev/null";
  const int rc = std::system(cmd.c_str());
  return WIFEXITED(rc) && WEXITSTATUS(rc) == 0;
}

Species species_of_step(const TempDir& t, int step, int nosp) {
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "%08d_", step);
  Species s;
  for (const auto& e : fs::directory_iterator(t / "Output" / "Chem")) {
    if (e.path().filename().string().rfind(prefix, 0) != 0) continue;
    const DecodedResult r = decode_result_file(e.path());
    EXPECT_EQ(r.error, "");
    s.v = r.field("CONCEN_SPCIE")->reals;
    s.nnp = s.v.size() / static_cast<std::size_t>(nosp);
  }
  EXPECT_EQ(s.nnp, 302u) << "step " << step;
  return s;
}

double x_of(std::size_t i) { return static_cast<double>(i / 2) * 0.01; }

// Calcite dissolution (transport_column/calcite): species 1 H2O, 2 H+,
// 3 OH-, 4 CO3-2, 5 HCO3-, 6 H2CO3, 7 Ca+2, 8 CALCITE; H+ OH- = 1e-14,
// HCO3- = K1 H+ CO3-2 (log K1 10.33), H2CO3 = K12 H+^2 CO3-2 (log K12
// 16.68), calcite present only at Ca+2 CO3-2 = Ksp (log Ksp -8.48).  The
// resident water is pure water on calcite 4e-3 per litre of water; the
// feed a strong acid of H+ total A = 1e-3 without calcium or carbonate
// (split scheme, 600 steps of 0.005).
//
// A water on calcite that holds no carbonate or calcium of its own gets
// both from the calcite only: dissolved Ca = total carbonate = s.  At a
// given H+ the carbonate is CO3-2 (1 + K1 H+ + K12 H+^2) = CO3-2 d, so
// Ksp = s^2 / d gives s = sqrt(Ksp d), and the H+ total, H+ - OH- + HCO3- +
// 2 H2CO3 = H+ - Kw / H+ + s (K1 H+ + 2 K12 H+^2) / d, rises with H+: the
// batch equilibrium of a water of H+ total A on calcite is the root of
// that total = A (bisection in log H+):
//   A = 0 (resident): pH 9.904032, Ca+2 = s_r = 1.101995e-4;
//   A = 1e-3 (feed):  pH 7.884634, Ca+2 = s_f = 9.765359e-4.
// Calcite left in the resident water: M = 4e-3 - s_r.
//
// Calcium is conserved: d(Ca+2 + CALCITE)/dt + v d(Ca+2)/dx = D ... .  The
// feed on calcite comes to equilibrium where it meets calcite and needs no
// more beyond (the calcite-bearing water ahead is saturated too), so a
// sharp dissolution front separates the feed (Ca+2 0, no calcite) from
// feed water on calcite (Ca+2 s_f, calcite M).  The jump condition gives
// its speed u = v s_f / (s_f + M) = 0.2006717: the feed's acidity spent on
// the calcite content.  The held inlet node keeps the feed water, so the
// calcite of its half cell (0 < x < h / 2) is gone at the first step
// without spending acid: the front stands at h / 2 + u t.
struct CarbonateBatch {
  double pH, Ca;
};

CarbonateBatch on_calcite(double A) {
  const double Kw = 1e-14, K1 = std::pow(10.0, 10.33), K12 = std::pow(10.0, 16.68),
               Ksp = std::pow(10.0, -8.48);
  auto dissolved = [&](double H) { return std::sqrt(Ksp * (1.0 + K1 * H + K12 * H * H)); };
  double lo = -14.0, hi = -1.0;
  for (int k = 0; k < 200; ++k) {
    const double mid = 0.5 * (lo + hi), H = std::pow(10.0, mid);
    const double d = 1.0 + K1 * H + K12 * H * H;
    const double total = H - Kw / H + dissolved(H) * (K1 * H + 2.0 * K12 * H * H) / d;
    (total > A ? hi : lo) = mid;
  }
  return {-lo, dissolved(std::pow(10.0, lo))};
}

// The front (calcite at half of M, between nodes linearly) lies within one
// element of h / 2 + u t at t = 1, 2, 3 (0.0032, 0.0027, 0.0023 ahead of it);
// between the front and the water that was resident at the start (at v t,
// spread by sqrt(2 D t)), Ca+2 and pH are the batch of the feed on calcite
// within 1e-5 (relative) and 1e-5 (5.2e-6 and 4.4e-6 at the
// edge at t = 1), and the calcite there is M within 2 %; behind the front
// (0.2 and more upstream) the water is the feed without calcite.  The
// resident water at the outlet end at t = 1 is the batch of pure water on
// calcite within 2e-3 (9e-4 and 1.1e-3 in pH, the tail of the water
// front).  The run ends with status 0 (at a few nodes of the front the
// plain formulation gives up and the all-species one converges) and no
// species is negative.
TEST(ChemistryColumn, CalciteDissolutionFrontMovesAtTheBalanceSpeed) {
  const CarbonateBatch resident = on_calcite(0.0), feed = on_calcite(1e-3);
  EXPECT_NEAR(resident.pH, 9.904032, 1e-6);
  EXPECT_NEAR(feed.pH, 7.884634, 1e-6);
  const double M = 4e-3 - resident.Ca, h = 0.01;
  const double u = feed.Ca / (feed.Ca + M);
  EXPECT_NEAR(u, 0.2006717, 1e-7);

  TempDir t;
  ASSERT_TRUE(run_case(t, "transport_column/calcite")) << read_file(t / "console.out");
  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    const double time = k;
    const Species s = species_of_step(t, 200 * k, 8);
    ASSERT_EQ(s.nnp, 302u);
    double front = -1.0;
    for (std::size_t i = 0; i + 2 < s.nnp && front < 0.0; i += 2)
      if (s.at(8, i) < 0.5 * M && s.at(8, i + 2) >= 0.5 * M)
        front = x_of(i) + h * (0.5 * M - s.at(8, i)) / (s.at(8, i + 2) - s.at(8, i));
    EXPECT_NEAR(front, 0.5 * h + u * time, h);
    const double reach = k == 1 ? 0.4 : 0.9;  // 4 sqrt(2 D t) short of v t
    for (std::size_t i = 0; i < s.nnp; ++i) {
      const double x = x_of(i);
      for (int sp = 1; sp <= 8; ++sp) EXPECT_GE(s.at(sp, i), 0.0) << sp << " " << x;
      if (x >= front + 0.05 && x <= reach) {
        EXPECT_NEAR(s.at(7, i), feed.Ca, 1e-5 * feed.Ca) << x;
        EXPECT_NEAR(-std::log10(s.at(2, i)), feed.pH, 1e-5) << x;
        EXPECT_NEAR(s.at(8, i), M, 2e-2 * M) << x;
      }
      if (x <= front - 0.2) {
        EXPECT_NEAR(s.at(2, i), 1e-3, 1e-8) << x;
        EXPECT_LT(s.at(7, i), 1e-9) << x;
        EXPECT_EQ(s.at(8, i), 0.0) << x;
      }
    }
    if (k == 1) {
      EXPECT_NEAR(s.at(7, s.nnp - 1), resident.Ca, 2e-3 * resident.Ca);
      EXPECT_NEAR(-std::log10(s.at(2, s.nnp - 1)), resident.pH, 2e-3);
    }
  }
}

// Trace exchange (transport_column/trace_exchange): species 1 H2O, 2 Na+,
// 3 K+, 4 NaX, 5 KX; Na+ 1e-3 water on a site of CEC 5e-4 per litre of
// water, all NaX (K+ and KX at a background of b = 1e-12), fed with the same
// water carrying K+ c0 = 1e-7; K+ + NaX = KX + Na+ with K = 10^0.30103 = 2
// on mole fractions (both monovalent: KX Na+ / (NaX K+) = K).  At trace
// level NaX stays CEC and Na+ stays 1e-3 (to 2e-4 of themselves), so KX =
// (K CEC / Na+) K+ is linear in K+ and the total K+ + KX = R K+ with
// R = 1 + K CEC / Na+ = 2: K+ follows the retarded step input,
// (K+ - b) / (c0 - b) = Ogata-Banks with R = 2, within the 6e-3 the linearly
// sorbing column keeps at R = 2 (5.2e-3 here at t = 1, step 200).  Every
// node holds the exchange equilibrium.
TEST(ChemistryColumn, TraceExchangeFollowsTheRetardedClosedForm) {
  const double K = std::pow(10.0, 0.30103), cec = 5e-4, na = 1e-3, c0 = 1e-7, b = 1e-12;
  const double R = 1.0 + K * cec / na;
  TempDir t;
  ASSERT_TRUE(run_case(t, "transport_column/trace_exchange")) << read_file(t / "console.out");
  const Species s = species_of_step(t, 200, 5);
  ASSERT_EQ(s.nnp, 302u);
  double worst = 0.0;
  for (std::size_t i = 0; i < s.nnp; ++i) {
    const double x = x_of(i);
    const double c = (s.at(3, i) - b) / (c0 - b);
    worst = std::max(worst, std::abs(c - step_input(x, 1.0, R)));
    EXPECT_NEAR(s.at(5, i) * s.at(2, i) / (s.at(4, i) * s.at(3, i)), K, 1e-9 * K) << x;
  }
  EXPECT_LT(worst, 6e-3);
}

}  // namespace
}  // namespace qwm::testing
