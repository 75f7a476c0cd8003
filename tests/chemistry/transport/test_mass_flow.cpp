// Component mass flow through the variable sides: the side integral of the
// normal flux, the step amounts and running totals, and the stops on side
// tables beyond their limits.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "chemistry/transport/transport_fixture.hpp"
#include "core/stop.hpp"
#include "setup/condition_counts.hpp"

namespace qwm::testing {
namespace {

// The left end side of a one-element strip (length 2), nodes 1, 2 at
// positions 1, 2 of NPVB; flux f1 at node 1, f2 at node 2, along -x (out).
struct Budget : TransportStrip {
  Budget() : TransportStrip(1, 2.0) { side(Kind::variable, 1, 1, 2, -1.0, 0.0, 2.0); }
  void flux(double f1, double f2) {
    auto& F = m.state.chem.F;
    F(1, 1, 1) = -f1;
    F(2, 1, 1) = -f2;
    F(1, 2, 1) = F(2, 2, 1) = 7.0;  // along the side: no share
  }
  void run(int stage) {
    auto& f = m.state.flow;
    SFLOW(m, f.FRATE, f.FLOW, f.TFLOW, m.state.chem.F, stage);
  }
};

TEST(TransportMassFlow, SideIntegralOfTheNormalFlux) {
  struct Case {
    double f1, f2, r1, r2;
  } cases[] = {
      {3.0, 3.0, 3.0, 3.0},      // f L / 2 each
      {3.0, 0.0, 2.0, 1.0},      // f L / 3, f L / 6
      {-1.5, -1.5, -1.5, -1.5},  // inflow: negative
  };
  for (const Case& c : cases) {
    Budget b;
    b.m.opt.DELT = 0.5;
    b.flux(c.f1, c.f2);
    b.run(1);
    const auto& f = b.m.state.flow;
    EXPECT_DOUBLE_EQ(f.FRATE(1, 1), c.r1);
    EXPECT_DOUBLE_EQ(f.FRATE(2, 1), c.r2);
    EXPECT_DOUBLE_EQ(f.FLOW(1, 1), 0.5 * c.r1);
    EXPECT_DOUBLE_EQ(f.TFLOW(2, 1), 0.5 * c.r2);
  }
}

// In an axisymmetric run the side integral carries the side's mean radius,
// as the side terms of the solve do: the end side at x = 4 of a two-element
// strip (L = 2) with outflow f = 3 gives f L / 2 times 4 per node; a side on
// the axis gives nothing.
TEST(TransportMassFlow, AxisymmetricSideCarriesItsMeanRadius) {
  struct Case {
    int e, a, b;
    double nx, radius;
  } cases[] = {{2, 5, 6, 1.0, 4.0}, {1, 1, 2, -1.0, 0.0}};
  for (const Case& k : cases) {
    TransportStrip s(2, 4.0);
    s.m.tilt.CYLIND = 1.0;
    s.m.opt.DELT = 0.5;
    s.side(TransportStrip::Kind::variable, k.e, k.a, k.b, k.nx, 0.0, 2.0);
    auto& F = s.m.state.chem.F;
    F(k.a, 1, 1) = F(k.b, 1, 1) = 3.0 * k.nx;
    auto& f = s.m.state.flow;
    SFLOW(s.m, f.FRATE, f.FLOW, f.TFLOW, s.m.state.chem.F, 1);
    EXPECT_DOUBLE_EQ(f.FRATE(1, 1), 3.0 * k.radius);
    EXPECT_DOUBLE_EQ(f.FRATE(2, 1), 3.0 * k.radius);
  }
}

TEST(TransportMassFlow, RunningTotalRestartsBeforeTheSteps) {
  Budget b;
  auto& f = b.m.state.flow;
  b.flux(3.0, 3.0);  // rate 3 at node 1
  b.m.opt.DELT = 1.0;
  b.run(1);
  b.flux(1.0, 1.0);  // rate 1
  b.m.opt.DELT = 2.0;
  b.run(1);
  EXPECT_DOUBLE_EQ(f.TFLOW(1, 1), 3.0 * 1.0 + 1.0 * 2.0);
  EXPECT_DOUBLE_EQ(f.FLOW(1, 1), 2.0);
  b.run(0);
  EXPECT_DOUBLE_EQ(f.TFLOW(1, 1), 2.0);
  // Without variable sides nothing is touched, whatever the stage.
  b.m.chem_condition_counts.NVESC = 0;
  b.flux(5.0, 5.0);
  b.run(-1);
  EXPECT_DOUBLE_EQ(f.FRATE(1, 1), 1.0);
  EXPECT_DOUBLE_EQ(f.TFLOW(1, 1), 2.0);
}

TEST(TransportMassFlow, SideTablesBeyondTheirLimitsStop) {
  struct Case {
    int row;  // 1, 2: ISV rows; 3, 4: NPVB of the first, second node
    int value;
    const char* line;
  } cases[] = {
      {1, 7,
       "**   1-TH VARIABLE BOUNDARY SIDES  FIRST NODE =  7, WHICH IS GREATER THAN MXVNP =  6: STOP IN SFLOW **"},
      {2, 1000,
       "**   1-TH VARIABLE BOUNDARY SIDES SECOND NODE =***, WHICH IS GREATER THAN MXVNP =  6: STOP IN SFLOW **"},
      {3, 9,
       "**   1-TH VARIABLE BOUNDARY SIDES  FIRST NODE =  9, WHICH IS GREATER THAN MAXNP =  6: STOP IN SFLOW **"},
      {4, 12,
       "**   1-TH VARIABLE BOUNDARY SIDES SECOND NODE = 12, WHICH IS GREATER THAN MAXNP =  6: STOP IN SFLOW **"},
  };
  for (const Case& c : cases) {
    Budget b;
    auto& ch = b.m.state.chem;
    if (c.row <= 2)
      ch.ISV(c.row, 1) = c.value;
    else
      ch.NPVB(c.row - 2) = c.value;
    try {
      b.run(1);
      ADD_FAILURE() << "no stop for row " << c.row;
    } catch (const Stop& s) {
      EXPECT_NE(s.code(), 0);
      EXPECT_EQ(s.message(), c.line);
    }
    b.m.io.units.close_all();
    std::ifstream f(b.t / "transport.out");
    const std::string text((std::istreambuf_iterator<char>(f)), {});
    EXPECT_EQ(text, std::string(" \n\n") + c.line + "\n");
  }
}

}  // namespace
}  // namespace qwm::testing
