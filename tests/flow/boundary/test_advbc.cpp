// Lagrangian boundary heads: flag table, Newton pass with a closed-form
// relative permeability, state override, Dirichlet nodes and the bounded
// Newton pass.  One top side 4 -> 3, 2 long, normal (0, 1), KSZ = 1, nodal
// ratios 1.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "bc_fixture.hpp"
#include "core/io.hpp"
#include "test_support.hpp"
#include "setup/condition_counts.hpp"
#include "setup/state/flow_boundary.hpp"

namespace qwm {
namespace {

using testing::BcFixture;

// kr(h) for h < 0, 1 at h >= 0; density and viscosity ratios 1, no mineral
// reduction; points at the ends or at the Gauss points.
class ClosedForm : public SideConductance {
 public:
  ClosedForm(std::function<double(double)> kr, bool ends) : kr_(std::move(kr)), ends_(ends) {}
  void SPROPO_LE(int, const SideEndValues& e, Vec2& AKRHC, Vec2& FRG) override {
    ++calls;
    for (int p = 1; p <= 2; ++p) {
      const double h = at(e.HQ, p);
      AKRHC(p) = h >= 0.0 ? 1.0 : kr_(h);
      FRG(p) = at(e.FRQ, p);
    }
  }
  void SPROP_LE(int, double DEL, const SideEndValues& e, const Vec2& AKRHC,
                Vec2& AKRHCPT) override {
    for (int p = 1; p <= 2; ++p) {
      const double h = at(e.HQ, p);
      if (h >= 0.0) {
        AKRHCPT(p) = 0.0;
        continue;
      }
      const double hp = h * (1.0 + DEL) - 1.0E-12;
      AKRHCPT(p) = (kr_(hp) - AKRHC(p)) / (hp - h);
    }
  }
  int calls = 0;

 private:
  double at(const Vec2& v, int p) const {
    const double xi =
        ends_ ? (p == 1 ? -1.0 : 1.0) : (p == 1 ? -0.577350269189626 : 0.577350269189626);
    return v(1) * 0.5 * (1.0 - xi) + v(2) * 0.5 * (1.0 + xi);
  }
  std::function<double(double)> kr_;
  bool ends_;
};

enum class Kind { river, cauchy, neumann, rainfall };

// The top side as one kind carrying the outward flux q at both ends.
void top_side(BcFixture& F, Kind k, double q) {
  auto& f = F.m.state.flow;
  switch (k) {
    case Kind::river:  // FRQ = leakance 0.5 x (river pressure head - HW) = q
      F.river(4, 3, 1, 1, 1);
      f.PROR(1, 1) = 0.5;
      f.PROR(2, 1) = 1.0;
      f.boundary.HRB(1) = 1.0 + q / 0.5;  // elevation of the top is 1, HW = 0
      break;
    case Kind::cauchy:
      F.cauchy(4, 3, 1);
      f.boundary.QCB(1) = q;
      break;
    case Kind::neumann:
      F.neumann(4, 3, 1);
      f.boundary.QNB(1) = q;
      break;
    case Kind::rainfall:
      F.rainfall(4, 3, 1);
      F.state(1, 3);
      F.state(2, 3);
      f.boundary.RFL(1) = -q;
      break;
  }
  F.m.flow_condition_counts.KSTSC = F.m.flow_condition_counts.KSTSV = 1;
}

TEST(Advbc, NewtonHeadCarriesTheInflow) {
  const double expected = 2.0 * std::log(0.25);
  for (Kind k : {Kind::river, Kind::cauchy, Kind::neumann, Kind::rainfall})
    for (int IQUARF : {11, 22}) {
      BcFixture F(2, 2, 2.0, 1.0);
      F.m.opt.IQUARF = IQUARF;
      top_side(F, k, -0.25);
      ClosedForm props([](double h) { return std::exp(h / 2.0); }, IQUARF == 11);
      RArr1& HSTAR = F.m.state.flow.HSTAR;
      HSTAR(1) = HSTAR(2) = 9.0;
      const AdvbcReport r = ADVBC_H(F.m, HSTAR, props);
      EXPECT_NEAR(HSTAR(3), expected, 1e-6) << int(k) << " " << IQUARF;
      EXPECT_NEAR(HSTAR(4), expected, 1e-6) << int(k) << " " << IQUARF;
      EXPECT_EQ(HSTAR(1), 9.0);
      EXPECT_EQ(r.unconverged, 0);
      EXPECT_GT(r.newton_iterations, 1);
    }
}

struct FlagCase {
  const char* what;
  Kind kind;
  double q, RHOMND, KSZ;
  double hstar;  // NaN: a Newton head (checked against kr^-1)
};

TEST(Advbc, FlagTable) {
  const double entry = 7.5, newton = std::nan("");
  const FlagCase cases[] = {
      {"no normal conductance", Kind::cauchy, -0.25, 1.0, 0.0, 0.0},
      {"demand above saturation", Kind::cauchy, -1.5, 1.0, 1.0, 0.0},
      {"outflow keeps its entry", Kind::cauchy, 0.25, 1.0, 1.0, entry},
      {"zero flux inside the band", Kind::cauchy, 0.0, 1e-7, 1.0, 0.0},
      {"just below saturation, inside the band", Kind::cauchy, -(1.0 - 5e-13), 1.0, 1.0, 0.0},
      {"Newton node", Kind::cauchy, -0.25, 1.0, 1.0, newton},
      {"Neumann above saturation", Kind::neumann, -1.5, 1.0, 1.0, 0.0},
      {"Neumann exactly at saturation keeps its entry", Kind::neumann, -1.0, 1.0, 1.0, entry},
      {"Neumann just below saturation has no band", Kind::neumann, -(1.0 - 5e-13), 1.0, 1.0,
       newton},
      {"Neumann zero flux keeps its entry", Kind::neumann, 0.0, 1e-7, 1.0, entry},
      {"Neumann without conductance", Kind::neumann, -0.25, 1.0, 0.0, 0.0},
      {"rainfall evaporation keeps its entry", Kind::rainfall, 0.25, 1.0, 1.0, entry},
      {"river above the node keeps its entry", Kind::river, 0.25, 1.0, 1.0, entry},
      {"river below the node", Kind::river, -0.25, 1.0, 1.0, newton},
  };
  for (const FlagCase& c : cases) {
    BcFixture F(2, 2, 2.0, 1.0, 0.0);
    F.m.opt.IQUARF = 11;
    F.m.state.flow.PROPF(5, 1) = c.KSZ;
    for (int n = 1; n <= 4; ++n) F.m.state.flow.RHOMND(n) = c.RHOMND;
    top_side(F, c.kind, c.q);
    RArr1& HSTAR = F.m.state.flow.HSTAR;
    for (int n = 1; n <= 4; ++n) HSTAR(n) = entry;
    ClosedForm props([](double h) { return std::exp(h / 2.0); }, true);
    ADVBC_H(F.m, HSTAR, props);
    for (int n : {3, 4}) {
      if (std::isnan(c.hstar)) {
        // From -3 the first step towards a root this close to 0 overshoots
        // it; only a root inside the curve is checked.
        if (-c.q < 0.9) {
          EXPECT_NEAR(HSTAR(n), 2.0 * std::log(-c.q), 1e-6) << c.what;
        }
        EXPECT_NE(HSTAR(n), 0.0) << c.what;
        EXPECT_NE(HSTAR(n), entry) << c.what;
      } else
        EXPECT_EQ(HSTAR(n), c.hstar) << c.what;
    }
    EXPECT_EQ(props.calls > 0, std::isnan(c.hstar)) << c.what;
  }
}

TEST(Advbc, HeldStatesAndDirichletComeLast) {
  BcFixture F(2, 2, 2.0, 1.0);
  F.m.opt.IQUARF = 11;
  top_side(F, Kind::rainfall, -0.25);
  F.state(1, 1);  // node 4 ponded at HCON
  F.state(2, 2);  // node 3 at HMIN
  F.m.state.flow.boundary.RSVAB(1, 1) = 0.125;
  F.m.state.flow.boundary.RSVAB(2, 2) = -50.0;
  F.cauchy(1, 2, 1);  // bottom side draining 0.25 by gravity; Dirichlet at node 2
  F.m.state.flow.boundary.QCB(1) = 0.25;
  F.dirichlet(2, 1);
  F.m.state.flow.boundary.HDB(1) = 4.0;
  RArr1& HSTAR = F.m.state.flow.HSTAR;
  ClosedForm props([](double h) { return std::exp(h / 2.0); }, true);
  ADVBC_H(F.m, HSTAR, props);
  EXPECT_EQ(HSTAR(4), 0.125);
  EXPECT_EQ(HSTAR(3), -50.0);
  EXPECT_EQ(HSTAR(2), 4.0);  // bottom node: elevation 0
  EXPECT_NEAR(HSTAR(1), 2.0 * std::log(0.25), 1e-6);
  // With gravity the prescribed total head loses the node's elevation.
  F.dirichlet(4, 1);
  ADVBC_H(F.m, HSTAR, props);
  EXPECT_EQ(HSTAR(4), 3.0);
  EXPECT_EQ(FO(1.0, 2.0, 3.0), 7.0);
  EXPECT_EQ(DFODH(2.0, 3.0), -6.0);
}

TEST(Advbc, OvershootEndsThePassWithOneWarning) {
  qwm::testing::TempDir dir;
  BcFixture F(2, 2, 2.0, 1.0);
  F.m.fid.IUNIT_PRINT = 7;
  F.m.io.units.open(7, dir / "print.out", true);
  F.m.opt.IQUARF = 11;
  top_side(F, Kind::cauchy, -0.25);
  RArr1& HSTAR = F.m.state.flow.HSTAR;
  ClosedForm props([](double h) { return std::exp(2.0 * h); }, true);
  const AdvbcReport r = ADVBC_H(F.m, HSTAR, props);
  EXPECT_EQ(r.unconverged, 1);
  // counted in the run-wide record, so that the run cannot end with status 0
  EXPECT_EQ(F.m.nonconv.count("FLOW", "LAGRANGIAN BOUNDARY NEWTON"), 1);
  for (int n : {3, 4}) {
    EXPECT_TRUE(std::isfinite(HSTAR(n)));
    EXPECT_GT(HSTAR(n), 0.0);  // the last finite iterate
  }
  F.m.io.units.close(7);
  const std::string text = qwm::testing::read_file(dir / "print.out");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  EXPECT_NE(text.find("CAUCHY"), std::string::npos) << text;
  EXPECT_NE(text.find("NEWTON NODES =     2"), std::string::npos) << text;
  EXPECT_NE(text.find("NOT FINITE"), std::string::npos) << text;
}

TEST(Advbc, NewtonPassIsBounded) {
  BcFixture F(2, 2, 2.0, 1.0);
  F.m.opt.IQUARF = 11;
  top_side(F, Kind::neumann, -0.25);
  RArr1& HSTAR = F.m.state.flow.HSTAR;
  // Newton on a signed square root about h = -5 jumps between about -3 and
  // -7 and never settles.
  ClosedForm props(
      [](double h) {
        const double x = h + 5.0;
        return 0.25 + 0.1 * (x < 0 ? -std::sqrt(-x) : std::sqrt(x));
      },
      true);
  const AdvbcReport r = ADVBC_H(F.m, HSTAR, props);
  EXPECT_EQ(r.newton_iterations, kNewtonLimit);
  EXPECT_EQ(r.unconverged, 1);
  for (int n : {3, 4}) EXPECT_TRUE(std::isfinite(HSTAR(n)));
}

}  // namespace
}  // namespace qwm
