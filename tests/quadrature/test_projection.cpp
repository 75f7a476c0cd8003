// Flux projection (Q4D), nodal averaging (Q4ND family) and the option checks.
#include <gtest/gtest.h>

#include "core/stop.hpp"
#include "quad_fixtures.hpp"
#include "quadrature/projection_q4.hpp"

namespace qwm {
namespace {

using namespace qwm::testing;

// With u = x the gradient is (1, 0), so QRX = -Kxx int N_i and QRZ = -Kxz int N_i. On the unit
// square int N_i = 0.25 at every node, hence the entries of -0.25.
TEST(FluxProjection, ClosedForms) {
  const Quad sq = unit_square();
  // Nodes run (0,0), (0,1), (1,1), (1,0), so the Jacobian is negative. QB and QRX both change
  // sign, and their quotient is still the flux -1.
  const Quad cw{vec4(0, 0, 1, 1), vec4(0, 1, 1, 0)};
  const Vec4 q4 = fill4(0.25), m4 = fill4(-0.25), zero{};
  const struct {
    const char* name;
    Quad q;
    int iquad;
    double cylind;
    double kxx, kzz, kxz;
    Mat4 qb;
    Vec4 qrx, qrz;
  } cases[] = {
      {"nodal, u = x", sq, 11, 0.0, 1, 1, 0, diag(.25, .25, .25, .25), m4, zero},
      {"Gauss, u = x", sq, 12, 0.0, 1, 1, 0, mass_gauss(), m4, zero},
      {"Kxz only", sq, 21, 0.0, 0, 0, 1, diag(.25, .25, .25, .25), zero, m4},
      {"axisymmetric nodal", sq, 11, 1.0, 1, 1, 0, diag(0, .25, .25, 0), vec4(0, -.25, -.25, 0),
       zero},
      {"clockwise", cw, 11, 0.0, 1, 1, 0, diag(-.25, -.25, -.25, -.25), q4, zero},
  };
  for (const auto& c : cases) {
    FluxProjectionInput in;
    in.XQ = c.q.X;
    in.ZQ = c.q.Z;
    in.RQ = c.q.X;  // u = x
    in.AKXQ = fill4(c.kxx);
    in.AKZQ = fill4(c.kzz);
    in.AKXZQ = fill4(c.kxz);
    FluxProjection out;
    Q4D(rule(c.iquad, 0, c.cylind), in, out);
    EXPECT_TRUE(mat_near(out.QB, c.qb, 1e-15)) << c.name;
    EXPECT_TRUE(vec_near(out.QRX, c.qrx, 1e-15)) << c.name;
    EXPECT_TRUE(vec_near(out.QRZ, c.qrz, 1e-15)) << c.name;
  }
  // A constant field has no flux, on any element.
  FluxProjectionInput in;
  // The conductivities differ from point to point and include a cross term, so zero can only come
  // from the shape function derivatives summing to zero. That sum is subject to rounding, hence a
  // tolerance.
  in.XQ = skewed().X;
  in.ZQ = skewed().Z;
  in.RQ = fill4(3.7);
  in.AKXQ = vec4(1, 2, 3, 4);
  in.AKZQ = vec4(2, 1, 2, 1);
  in.AKXZQ = vec4(.1, .2, .3, .4);
  FluxProjection out;
  Q4D(rule(0, 0), in, out);
  EXPECT_TRUE(vec_near(out.QRX, Vec4{}, 1e-14));
  EXPECT_TRUE(vec_near(out.QRZ, Vec4{}, 1e-14));
}

// Axisymmetric weights are int N_i x. On the unit square the Gauss rule gives 1/2 int (1 - x) x dx
// = 1/12 on the axis and 1/2 int x^2 dx = 1/6 at x = 1, while the nodal rule gives 0.25 times the
// node's own radius. A switch of 2.5 must match 1.0: it turns the radius on and does not scale it.
TEST(NodalAveraging, LumpedWeights) {
  const Quad cw{vec4(0, 0, 1, 1), vec4(0, 1, 1, 0)};
  const struct {
    const char* name;
    Quad q;
    int iquarf;
    double cylind;
    Vec4 want;
  } cases[] = {
      {"unit Gauss", unit_square(), 0, 0.0, fill4(.25)},
      {"unit nodal", unit_square(), 11, 0.0, fill4(.25)},
      {"unit axisym Gauss", unit_square(), 22, 1.0, vec4(1. / 12, 1. / 6, 1. / 6, 1. / 12)},
      {"unit axisym nodal", unit_square(), 21, 1.0, vec4(0, .25, .25, 0)},
      {"axisym switch 2.5", unit_square(), 21, 2.5, vec4(0, .25, .25, 0)},
      {"rect plane", rect(1, 0, 2, 2), 12, 0.0, fill4(1.0)},
      {"rect axisym Gauss", rect(1, 0, 2, 2), 0, 1.0, vec4(5. / 3, 7. / 3, 7. / 3, 5. / 3)},
      {"rect axisym nodal", rect(1, 0, 2, 2), 11, 1.0, vec4(1, 3, 3, 1)},
      {"clockwise", cw, 0, 0.0, fill4(-.25)},
  };
  for (const auto& c : cases) {
    Mat4 qa;
    Q4ND(rule(0, c.iquarf, c.cylind), c.q.X, c.q.Z, qa);
    // Comparing against a full diagonal matrix also requires the off-diagonal entries to vanish.
    EXPECT_TRUE(mat_near(qa, diag(c.want(1), c.want(2), c.want(3), c.want(4)), 1e-14)) << c.name;
  }
}

// A constant point value v gives v times the lumped weight at every node, so
// the caller's quotient reproduces v; a varying one under the nodal rule gives
// each node its own point's value.
TEST(NodalAveraging, ConstantFieldIsReproduced) {
  const Quad q = skewed();
  for (int iquarf : {0, 11}) {
    // The radius factor is on for both the weights and the integrals. It cancels in the quotient
    // only if each routine applies the same rule and the same factor.
    const QuadOptions opt = rule(0, iquarf, 1.0);
    Mat4 qa;
    Q4ND(opt, q.X, q.Z, qa);
    const Vec4 d = vec4(qa(1, 1), qa(2, 2), qa(3, 3), qa(4, 4));
    const double v = 0.37;
    Vec4 r4;
    Q4ND4(opt, q.X, q.Z, fill4(v), r4);
    // Each quantity gets its own multiple of v, so an integral built from the wrong member shows
    // up as a wrong factor.
    MoisturePointValues mp{fill4(v), fill4(2 * v), fill4(3 * v), fill4(4 * v), fill4(5 * v)};
    MoistureIntegrals mi;
    Q4ND2(opt, q.X, q.Z, mp, mi);
    Vec4 rho, mu;
    Q4ND8(opt, q.X, q.Z, fill4(v), fill4(2 * v), rho, mu);
    for (int i = 1; i <= 4; ++i) {
      EXPECT_NEAR(r4(i) / d(i), v, 1e-14);
      EXPECT_NEAR(mi.RQ_THG(i) / d(i), v, 1e-14);
      EXPECT_NEAR(mi.RQ_THPG(i) / d(i), 5 * v, 1e-14);
      EXPECT_NEAR(rho(i) / d(i), v, 1e-14);
      EXPECT_NEAR(mu(i) / d(i), 2 * v, 1e-14);
    }
  }
  Vec4 r;
  Q4ND4(rule(0, 21), unit_square().X, unit_square().Z, vec4(1, 2, 3, 4), r);
  // Zero tolerance works here because 0.25 and its products with 1 to 4 are exact in binary.
  EXPECT_TRUE(vec_near(r, vec4(.25, .5, .75, 1.0), 0.0));
}

TEST(NodalAveraging, GravityVelocityAndConductivity) {
  GravityFluxInput in;
  const Quad q = unit_square();
  in.XQ = q.X;
  in.ZQ = q.Z;
  in.AKRHPG = fill4(2.0);
  in.THG = fill4(0.3);
  in.DTHG = fill4(0.1);
  in.EPORG = fill4(0.4);
  in.RHOG = fill4(1.0);
  in.HWQ = fill4(-1.0);
  in.AKHCE = Vec2{{0.5, 3.0}};
  in.ALP = 0.0;
  in.BETA = 0.0;
  in.POR = 0.4;
  // Storage coefficient F = DTHG = 0.1 at every point: c_i = N_i * 2 * f / 0.1.
  Mat24 v;
  Q4ND6(rule(0, 11), in, v);
  // The common factor is -0.25 * 2 / 0.1 = -5, so the components are -2.5 and -15.
  for (int i = 1; i <= 4; ++i) {
    EXPECT_NEAR(v(1, i), -0.25 * 2 / 0.1 * 0.5, 1e-14);
    EXPECT_NEAR(v(2, i), -0.25 * 2 / 0.1 * 3.0, 1e-14);
  }
  // A point without storage adds nothing.
  in.THG(2) = 0.0;
  in.DTHG(2) = 0.0;
  // Under the nodal rule point 2 feeds node 2 alone, so node 1 keeps its value. Dividing by the
  // zero storage would give an infinity or NaN and fail the exact comparison.
  Q4ND6(rule(0, 11), in, v);
  EXPECT_EQ(v(1, 2), 0.0);
  EXPECT_NE(v(1, 1), 0.0);

  Mat24 k1, k2;
  Q4ND7(rule(0, 0), q.X, q.Z, fill4(1.0), fill4(1.0), Vec2{{1.0, 2.0}}, k1);
  // Density 2 and inverse viscosity 0.5 give 2^2 * 0.5 = 2. A density entering only once would
  // give 1 and leave k2 equal to k1.
  Q4ND7(rule(0, 0), q.X, q.Z, fill4(2.0), fill4(0.5), Vec2{{1.0, 2.0}}, k2);
  for (int i = 1; i <= 4; ++i) {
    EXPECT_NEAR(k1(1, i), 0.25, 1e-15);
    EXPECT_NEAR(k1(2, i), 0.5, 1e-15);
    EXPECT_NEAR(k2(2, i), 2.0 * k1(2, i), 1e-15);  // rho^2 * (1/mu)
  }
}

TEST(OptionCodes, RefusedOutsideTheirSets) {
  const struct {
    const char* what;
    int value;
    const char* message;  // empty: accepted
  } cases[] = {
      {"IWET", 0, ""},
      {"IWET", 2, ""},
      {"IWET", 3, "ERROR! IWET = 3 IS NOT 0, 1 OR 2 (UPSTREAM WEIGHTING INDICATOR)"},
      {"IWETF", -1, "ERROR! IWETF = -1 IS NOT 0, 1 OR 2 (UPSTREAM WEIGHTING INDICATOR)"},
      {"IOPSFM", 2, ""},
      {"IOPSFM", 3,
       "ERROR! IOPSFM = 3 IS NOT 1 OR 2 (DECAY OF THE TOTAL OR OF THE DISSOLVED PART)"},
  };
  for (const auto& c : cases) {
    const std::string what = c.what;
    // The weighting check takes the option name because its message repeats it; the decay check
    // serves one option and needs only the value.
    auto check = [&] {
      if (what == "IOPSFM")
        check_decay_form_code(c.value);
      else
        check_weighting_code(c.what, c.value);
    };
    if (std::string(c.message).empty()) {
      EXPECT_NO_THROW(check()) << what << " " << c.value;
    } else {
      try {
        check();
        // Reached only when the check returns normally. Without it a code wrongly accepted would
        // skip the handler and the case would pass unnoticed.
        ADD_FAILURE() << what << " " << c.value << " accepted";
      } catch (const Stop& s) {
        // The whole text is compared, so any rewording of a message must be repeated in the table.
        EXPECT_EQ(s.message(), c.message);
        EXPECT_EQ(s.code(), kExitStop);
      }
    }
  }
}

}  // namespace
}  // namespace qwm
