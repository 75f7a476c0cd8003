// The advective flow form carries the gravity term as an advection of the
// head (VHGRV, from the head derivative of kr) plus a nodal term (QLND, kr
// times the divergence of the nodal conductivity), and FBC_1 adds the
// gravity flux through the sides without a condition.  Summed over all rows
// these must give back the boundary gravity flux, that is: at hydrostatic
// heads (no flux anywhere) the rows' residuals add up to nothing.
//
// A strip of two cells 1 wide and 5 tall (or each cut into two triangles),
// conductivity K1 below z = 5 and K2 above, hydrostatic heads h = h0 - z,
// nodal rule (IQUARF 21).  The sum of the residuals r = C h - R of every row,
// after the assembly and the sides' gravity terms, is, by hand on the
// quadrilaterals (w = 5/4 per corner, kr_z = kr(h0 - z), s_z the
// one-sided slope of kr toward drier heads that SPROPLT takes, 0 at h >= 0):
//   advection  1.25 (K1 (2 s_0 + 2 s_5) + K2 (2 s_5 + 2 s_10))
//   nodal term -(K2 - K1) (kr_0 + 2 kr_5 + kr_10) / 4
//   sides      K2 kr_10 - K1 kr_0        (top, bottom; the vertical sides give 0)
// With kr linear over the heads (slope s) this is 5 s (K1 + K2) - (K2 - K1)
// kr_5 + K2 (kr_5 - 5 s) - K1 (kr_5 + 5 s) = 0 whatever the contrast: the
// scheme conserves.  Where kr bends between two points the advection takes
// the slopes at the points, not the change of kr over the cell, and the rows
// no longer sum to the boundary flux.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "app/services.hpp"
#include "executive/executive.hpp"
#include "flow/boundary/flow_boundary.hpp"
#include "flow/boundary/flow_system.hpp"
#include "setup/model.hpp"
#include "setup/setup_driver.hpp"
#include "setup/state/mesh.hpp"
#include "test_support.hpp"

namespace qwm::testing {
namespace {

namespace fs = std::filesystem;

std::string strip(bool triangles) {
  std::string s = "Two cells: x 0 .. 1, z 0 .. 10\n 2 6 0.0 0.0\n"
                  "    1 2 2  0.0 0.0 0.0\n    2 2 2  1.0 0.0 0.0\n    0 0 0  0.0  0.0 0.0\n"
                  "    1 2 2  0.0 5.0 0.0\n    2 2 2  0.0 5.0 0.0\n    0 0 0  0.0  0.0 0.0\n";
  s += triangles ? "Elements\n 2 4 0\n  1   1 2 4 0  1  0. 0.\n  2   1 4 3 0  1  0. 0.\n"
                   "  3   3 4 6 0  2  0. 0.\n  4   3 6 5 0  2  0. 0.\n"
                 : "Elements\n 2 2 0\n  1   1 2 4 3  1  0. 0.\n  2   3 4 6 5  2  0. 0.\n";
  return s + "Material corrections: none\n    0 0 0 0 0\n";
}

// Runs the strip in the advective form (LGRNF 0, FBC_1) from h = h0 - z and
// returns the summed residual of the first assembled system at those heads.
double hydrostatic_residual(double K1, double K2, const std::string& table, int rows, double h0,
                            bool triangles = false) {
  TempDir dir;
  fs::copy(fs::path(QWM_SOURCE_DIR) / "tests/cases/flow_lagrangian/input", dir.path(),
           fs::copy_options::recursive);
  write_file(dir / "mesh.dat", strip(triangles));
  const fs::path g = dir / "general.inp";
  replace_in(g, "\n1 0\n0 0 0.0\n2 2 1\n", "\n0 0\n0 0 0.0\n");
  std::ostringstream mat;
  mat.precision(17);
  mat << "2\n10 0 " << rows << " 1 1 9.81 0.0\n";
  for (double K : {K1, K2})
    mat << "0.0 0.0 0.40 " << K << " " << K << " 0.0 1000.0 1.0 1700.0 0.0\n";
  mat << table << "\n" << table << "\n";
  replace_in(g,
             "1\n10 0 3 1 9.81 0.0\n0.0 0.0 0.40 1.0 1.0 0.0 1000.0 1.0 1700.0 0.0\n"
             "-100.0 0.1 0.0 0.007   -2.0 0.8 0.2 0.1   0.0 1.0 1.0 0.1\n",
             mat.str());
  const std::string h = std::to_string(h0);
  replace_in(g, " 1 8 2   -0.1 -0.1 0.0\n 2 8 2   -0.1 -0.1 0.0\n",
             " 1 2 2   " + h + " -5.0 0.0\n 2 2 2   " + h + " -5.0 0.0\n");
  replace_in(g, "0.0 -0.1  1.0E9 -0.1\n", "0.0 " + h + "  1.0E9 " + h + "\n");

  std::ostringstream console;
  std::istringstream keyboard;
  auto m = std::make_unique<Model>(console, keyboard);
  m->args.push_back(dir.path().string());
  install_services(*m);
  double sum = std::nan("");
  auto save_rows = m->executive_services.FBCMTRX;
  m->executive_services.FBCMTRX = [&](Model& mm, const RArr2& C, const RArr1& R) {
    if (std::isnan(sum)) {
      // the view only reads
      const FlowSystem sys = flow_system(mm, const_cast<RArr2&>(C), const_cast<RArr1&>(R));
      const auto& H = mm.state.flow.HW;
      sum = 0.0;
      for (int i = 1; i <= mm.gen.NNP; ++i) {
        double r = -R(i);
        for (int k = 1; k <= mm.geometry.NJBD; ++k)
          if (const int j = mm.state.mesh.LRN(k, i); j != 0) r += sys.in_slot(i, k) * H(j);
        sum += r;
      }
      // FBC_1 takes each side's gravity load off R.
      for (int s = 1; s <= mm.gen.NBES; ++s)
        if (mm.state.mesh.ISB(5, s) == 6) {
          const Vec2 q = side_gravity_load(mm, s);
          sum += q(1) + q(2);
        }
    }
    save_rows(mm, C, R);
  };
  QWM_0_Setup(*m);
  QWM43(*m);
  EXPECT_EQ(finish_run(*m), 0) << console.str();
  m->io.units.close_all();
  return sum;
}

// kr = 1 + h / 20 over -20 .. 0 (Se likewise): the heads -1 .. -11 lie on one
// segment, and the rows balance to round-off at any contrast, on the two
// quadrilaterals and on the same cells cut into triangles.
TEST(AdvectiveForm, RowsBalanceTheBoundaryGravityFluxOnALinearTable) {
  const std::string linear = "-20.0 0.0 0.0 0.05   0.0 1.0 1.0 0.05";
  for (const bool triangles : {false, true})
    for (const auto& [K1, K2] : {std::pair{1.0, 1.0}, {5.0, 0.01}, {0.01, 5.0}}) {
      SCOPED_TRACE(::testing::Message()
                   << "K1 " << K1 << " K2 " << K2 << " triangles " << triangles);
      const double r = hydrostatic_residual(K1, K2, linear, 2, -1.0, triangles);
      // a single term is of order K1 kr_0 = 0.95 K1
      EXPECT_NEAR(r, 0.0, 1e-12 * std::max(K1, K2));
    }
}

// The example's table (kr 0, 0.05, 0.5, 1 at h = -100, -10, -1, 0) from
// h0 = 0: kr_0 = 1, kr_5 = 0.3, kr_10 = 0.05; slopes s_0 = 0 (h >= 0),
// s_5 = 0.05, s_10 = 0.05 / 90 (below -10).  At K1 = 5, K2 = 0.01:
//   1.25 (5 (0.1) + 0.01 (0.1 + 0.1 / 90)) - (0.01 - 5) 1.65 / 4
//   + 0.01 (0.05) - 5 = -2.3148611...
// against 0 for the conservative form: the lost water is 46 % of the
// gravity flux K1 kr_0 through the bottom, and it comes from the bend of kr
// between h = 0 and -1 that the points at h = 0 and -5 do not see.
TEST(AdvectiveForm, RowsMissTheHandWorkedAmountWhereKrBends) {
  const std::string example =
      "-100.0 0.142857142857 0.0 0.0   -10.0 0.428571428571 0.05 0.0142857142857   "
      "-1.0 0.857142857143 0.5 0.0571428571429   0.0 1.0 1.0 0.0";
  const double K1 = 5.0, K2 = 0.01;
  const double s5 = 0.45 / 9.0, s10 = 0.05 / 90.0;
  const double by_hand = 1.25 * (K1 * 2.0 * s5 + K2 * 2.0 * (s5 + s10)) -
                         (K2 - K1) * (1.0 + 2.0 * 0.3 + 0.05) / 4.0 + K2 * 0.05 - K1 * 1.0;
  const double r = hydrostatic_residual(K1, K2, example, 4, 0.0);
  // the slopes are one-sided difference quotients over 1e-4 |h|: exact on
  // the table's straight segments up to round-off
  EXPECT_NEAR(r, by_hand, 1e-9);
  EXPECT_NEAR(by_hand, -2.3148611, 1e-7);
}

}  // namespace
}  // namespace qwm::testing
