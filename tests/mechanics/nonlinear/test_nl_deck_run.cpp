// The drivers on the tables the model's deck section fills: a traction
// column (node 1 fixed, node 2 on a roller, a traction on the top side 3-4)
// read by PRE_GMECH, run step by step by GMECH on the unit system.
#include <gtest/gtest.h>

#include <string>

#include "mechanics/nonlinear/driver_fixture.hpp"

namespace qwm {
namespace {

using testing::DriverFixture;

// Head, then per block: counts, profiles (time, value pairs), node list,
// profile-number generation records, side generation records.
std::string column_deck(const std::string& options) {
  return "PARAMETERS\n1.0 0.0\nMATERIALS\n6\n0.75 0.25 0 0 0 0\nOPTIONS\n" + options +
         "XD\n1 1 2\n0 0 100 0\n1\n1 0 1 1 0\n0 0 0 0 0\n"
         "ZD\n2 1 2\n0 0 100 0\n1 2\n1 1 1 1 0\n0 0 0 0 0\n"
         "XC\n0 0 0 0\nZC\n0 0 0 0\nXN\n0 0 0 0\n"
         "ZN\n1 2 1 2\n0 0 10 -2\n4 3\n1 1 1 1 0\n0 0 0 0 0\n"
         "1 0 1 1 2 0 0 0 0\n0 0 0 0 0 0 0 0 0\n";
}

TEST(NlDeckRun, TablesOfTheDeckReachTheBoundaryStage) {
  for (int code : {1, 3, 4}) {
    DriverFixture f;
    f.read_deck(column_deck("2 2 0 500 " + std::to_string(code) + " 0\n"));
    ASSERT_EQ(f.m.addon.mech.IPNTGG, code);
    EXPECT_EQ(f.m.finite_strain.NTSTEP, 2);
    int KPLOTG = 0;
    for (int k = 1; k <= 2; ++k) {
      ++KPLOTG;
      GMECH(f.m, f.d, k, 2, KPLOTG, 5, 0, 1.0 * k, 1.0, f.XYZ());
    }
    // The traction profile gives -0.2 at t = 1 and -0.4 at t = 2; each
    // step moves the top nodes by half the side's value (ramped from the
    // previous step's), the fixed and rolling nodes not at all.
    EXPECT_NEAR(f.d.QNBG(1, 2), -0.4, 1e-15);
    EXPECT_EQ(f.XYZ()(1, 1), 0.0);
    EXPECT_EQ(f.XYZ()(1, 2), 0.0);
    EXPECT_EQ(f.XYZ()(2, 2), 0.0);
    // Step 1 (two increments of -0.2): -0.2; step 2 (-0.3, -0.4): -0.35.
    EXPECT_NEAR(f.XYZ()(3, 2), 0.45, 1e-12) << code;
    EXPECT_NEAR(f.XYZ()(4, 2), f.XYZ()(3, 2), 1e-14);
  }
}

}  // namespace
}  // namespace qwm
