// Electrostatic surface terms: constant capacitance and triple layer in the
// residual, and their Jacobian entries against central differences.
#include <gtest/gtest.h>

#include <cmath>

#include "chemistry/reaction_newton.hpp"
#include "chemistry/residuals/surface_constants.hpp"
#include "core/stop.hpp"

namespace qwm::testing {
namespace {

// Adsorbed species in the o-plane (SOH2 = K SOH H / Po) and the b-plane
// (SOCa = K SOH Ca / Pb); the pseudo-species rows carry the charge sums.
struct Surface : ReactionFixture {
  int H, SOH, Ca, Po, Pb, SOH2, SOCa;
  explicit Surface(int model_index, double I = 0.1) {
    model = model_index;
    H = species(1, 1e-5);
    SOH = species(501, 2e-4);
    Ca = species(1, 1e-3);
    Po = species(701, 0.8);
    Pb = species(801, 1.3);
    SOH2 = species(501, 0.0);
    SOCa = species(501, 0.0);
    component(H, {{H, 1.0}, {SOH2, 1.0}});
    component(SOH, {{SOH, 1.0}, {SOH2, 1.0}, {SOCa, 1.0}});
    component(Ca, {{Ca, 1.0}, {SOCa, 1.0}});
    component(Po, {{SOH2, 1.0}, {SOH, -0.3}});
    component(Pb, {{SOCa, 2.0}, {Ca, -0.05}});
    mass_action(SOH2, 3e4, {{SOH, 1.0}, {H, 1.0}, {Po, -1.0}});
    mass_action(SOCa, 50.0, {{SOH, 1.0}, {Ca, 1.0}, {Pb, -1.0}});
    adsorbent(Po, Pb, 1.2, 0.2, 1.0e3);
    finish();
    n.I = I;
    recompute_mass_action(*this);
  }
};

TEST(SurfaceTerms, ThermalVoltageAndGouyChapmanFactor) {
  Surface f(2);
  EXPECT_NEAR(surface::inverse_thermal_voltage(f.m), 38.92168, 5e-6);
  for (const double I : {1e-3, 0.1, 2.0})
    EXPECT_NEAR(surface::gouy_chapman_factor(f.m, 1, I) / std::sqrt(I), 1.176313e-3, 5e-10) << I;
  EXPECT_EQ(surface::kEpsR, 78.83999633789062);
}

// RADC on bare charge sums so and sb of the o- and b-plane rows, with a
// stale PSIDA of 7.
void radc_on(Surface& f, double so, double sb) {
  auto& c = f.m.state.chem;
  c.RE.fill(0.0);
  c.RE(c.JEQN(f.Po)) = so;
  c.RE(c.JEQN(f.Pb)) = sb;
  c.PSIDA(1) = 7.0;
  RADC(f.m, f.n);
}

TEST(SurfaceTerms, TripleLayerDiffuseChargeFollowsGouyChapman) {
  // bare charge sums of the two planes (mol/l of charge); the last pair puts
  // x far below -1, where the written-out inverse sinh lost its digits
  struct Case {
    double so, sb;
  };
  for (const Case k :
       {Case{-2e-4, 5e-5}, Case{1e-4, -1e-4}, Case{3e-3, 1e-3}, Case{-1e-6, 0.0}, Case{2e3, 1e3}}) {
    Surface f(2);
    auto& c = f.m.state.chem;
    radc_on(f, k.so, k.sb);
    const double w = c.SREAA(1) / surface::kFaraday;
    const double sigd = -(-k.so / w) - (-k.sb / w);
    const double h = surface::inverse_thermal_voltage(f.m);
    const double H = surface::gouy_chapman_factor(f.m, 1, f.n.I);
    ASSERT_TRUE(std::isfinite(c.PSIDA(1))) << k.so;
    EXPECT_NEAR(-H * std::sinh(h * c.PSIDA(1) / 2.0), sigd, 1e-13 * std::fabs(sigd) + 1e-300)
        << k.so;
    if (sigd == 0.0) {
      EXPECT_EQ(c.PSIDA(1), 0.0);
    }
  }
  // the same bits as the written form for x >= 0
  const double h = 38.92168;
  for (const double x : {0.0, 0.5, 3.0, 1e6})
    EXPECT_EQ(surface::diffuse_potential(x, h), 2.0 * std::log(x + std::sqrt(x * x + 1.0)) / h);
}

TEST(SurfaceTerms, ConstantCapacitanceRows) {
  struct Case {
    int model;
    double po;
    int status;
  };
  for (const Case k : {Case{1, 0.8, 0}, Case{-1, 0.8, 0}, Case{1, 1.0, 0}, Case{1, 0.8, 3}}) {
    Surface f(k.model);
    f.CW(f.Po) = k.po;
    f.ISCN(f.Po, 3) = k.status;
    auto& c = f.m.state.chem;
    const int ro = c.JEQN(f.Po), rb = c.JEQN(f.Pb);
    radc_on(f, 1e-4, 2e-4);
    const double w = c.SREAA(1) / surface::kFaraday;
    const double want =
        k.status != 0 ? 0.0
                      : 1e-4 + 1.2 * w * (-std::log(k.po) / surface::inverse_thermal_voltage(f.m));
    EXPECT_EQ(c.RE(ro), want) << k.model << " " << k.po << " " << k.status;
    EXPECT_EQ(c.RE(rb), 2e-4);  // no b-plane term
    EXPECT_EQ(c.PSIDA(1), 7.0);
  }
}

TEST(SurfaceTerms, TripleLayerWithOnePlaneHeld) {
  for (const bool held_o : {true, false}) {
    Surface f(2);
    f.ISCN(held_o ? f.Po : f.Pb, 3) = 1;
    auto& c = f.m.state.chem;
    const int ro = c.JEQN(f.Po), rb = c.JEQN(f.Pb);
    radc_on(f, 1e-4, 2e-4);
    EXPECT_EQ(c.RE(ro), held_o ? 0.0 : 1e-4);
    EXPECT_EQ(c.RE(rb), held_o ? 2e-4 : 0.0);
    EXPECT_EQ(c.PSIDA(1), 7.0);
  }
}

TEST(SurfaceTerms, TripleLayerWithoutIonicStrengthStops) {
  for (const double I : {0.0, -1e-3}) {
    Surface f(2, I);
    try {
      RESIDU(f.m, f.n);
      FAIL() << I;
    } catch (const Stop& s) {
      EXPECT_NE(s.message().find("ADSORBENT ="), std::string::npos);
      EXPECT_NE(s.message().find("I ="), std::string::npos);
    }
  }
}

// JADC added to the rows the component step leaves (J0, here the central
// differences without the surface terms) gives the central differences of
// the whole residual, in both models and every formulation.
TEST(SurfaceTerms, JacobianEntriesAreDerivativesOfResidual) {
  for (const int model : {1, 2}) {
    for (const int form : {0, 1, 2}) {
      Surface f(model);
      f.m.batch.ISOLVR = form;
      auto& c = f.m.state.chem;
      f.m.chem_counts.adsorption_model = 0;
      const Eigen::MatrixXd J0 = cd_jacobian(f, form);
      f.m.chem_counts.adsorption_model = model;
      const Eigen::MatrixXd J = cd_jacobian(f, form);
      residual(f, form);  // PSIDA of this iterate
      c.ZM.fill(0.0);
      for (int i = 0; i < J0.rows(); ++i)
        for (int j = 0; j < J0.cols(); ++j) c.ZM(i + 1, j + 1) = J0(i, j);
      JADC(f.m, f.n);
      const IArr1& eq = form == 1 ? c.JEQNF : c.JEQN;
      for (const int r : {eq(f.Po), eq(f.Pb)}) {
        const double scale = J.row(r - 1).cwiseAbs().maxCoeff();
        for (int j = 0; j < J.cols(); ++j)
          EXPECT_NEAR(c.ZM(r, j + 1), J(r - 1, j), 1e-6 * scale)
              << "model " << model << " form " << form << " row " << r << " col " << j + 1;
      }
    }
  }
}

TEST(SurfaceTerms, HeldPlanesInTheJacobian) {
  // constant capacitance: a held o-plane gets the unit diagonal
  Surface f(1);
  f.ISCN(f.Po, 3) = 1;
  auto& c = f.m.state.chem;
  const int ro = c.JEQN(f.Po);
  c.ZM.fill(0.0);
  c.ZM(ro, ro) = 5.0;
  JADC(f.m, f.n);
  EXPECT_EQ(c.ZM(ro, ro), 1.0);
  // triple layer, one plane held: both rows stay as the assembly left them,
  // as the residual leaves the free plane its bare charge sum
  for (const bool held_o : {true, false}) {
    Surface g(2);
    g.ISCN(held_o ? g.Po : g.Pb, 3) = 1;
    auto& d = g.m.state.chem;
    d.ZM.fill(0.5);
    JADC(g.m, g.n);
    for (const double v : d.ZM) EXPECT_EQ(v, 0.5);
  }
}

}  // namespace
}  // namespace qwm::testing
