// Total head, Darcy velocities, the gravity-flux term and the storage change.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "velocity_fixture.hpp"

namespace qwm::testing {
namespace {

// Checks nodal Darcy velocities, the gravity-flux term and the storage change on small meshes
// whose exact answers follow by hand. The velocities helper sets heads from a function of x and z,
// runs VELT once and returns the arrays together with the projection object, so a test can change
// the heads and call VELT again on kept factors or weights. Other tests compare such kept data, or
// a shared Jacobian cache, with a fresh run. QL_LE and GET_DSPLMT_F are called directly on linear
// or uniform fields.
struct MeshCase {
  const char* name;
  std::vector<Node> nodes;
  std::vector<Element> els;
};

std::vector<MeshCase> meshes() {
  // Nodes run row by row from the bottom, and elements name them from 1. A 0 in an element's
  // fourth place makes it a triangle; the fifth entry is its material. Nodes 1, 4 and 7 lie at x =
  // 0, so an axisymmetric run puts them on the axis.
  const std::vector<Node> sq = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1},
                                {2, 1}, {0, 2}, {1, 2}, {2, 2}};
  return {
      {"quadrilaterals", sq, {{1, 2, 5, 4, 1}, {2, 3, 6, 5, 1}, {4, 5, 8, 7, 1}, {5, 6, 9, 8, 1}}},
      {"triangles",
       sq,
       {{1, 2, 5, 0, 1},
        {1, 5, 4, 0, 1},
        {2, 3, 6, 0, 1},
        {2, 6, 5, 0, 1},
        {4, 5, 8, 0, 1},
        {4, 8, 7, 0, 1},
        {5, 6, 9, 0, 1},
        {5, 9, 8, 0, 1}}},
      {"mixed column", column_nodes(), column_elements()}};
}

// The projection object travels with the arrays because it carries the factors or lumped weights
// from one VELT call to the next. Passing the same Flow back tests reuse; a new Flow starts
// without them.
struct Flow {
  RArr1 H, HT;
  RArr2 VXZ, CMATRX, RHOM;
  RArr3 AKHC;
  ConsistentProjection cp;
};

// Isotropic K at every point, density ratio rho, heads h(x, z).
template <class Head>
Flow velocities(MeshModel& mm, double K, double rho, Head h, double cmatrx_fill = 0.0) {
  const int N = mm.NNP(), E = mm.NEL();
  Flow f{RArr1(N),
         RArr1(N),
         RArr2(N, 2),
         RArr2(N, mm.m.setup_values.IHBP + 1),
         mm.uniform_points(rho),
         RArr3(3, 4, E),
         {}};
  for (int n = 1; n <= N; ++n) f.H(n) = h(mm.x(n), mm.z(n));
  // Just the two diagonal components are set; the third keeps what the allocation gave it.
  for (int e = 1; e <= E; ++e)
    for (int k = 1; k <= 4; ++k) f.AKHC(1, k, e) = f.AKHC(2, k, e) = K;
  // The fill is a marker: afterwards a test can tell whether VELT wrote its weights here or left
  // the array alone.
  f.CMATRX.fill(cmatrx_fill);
  VELT(mm.m, f.cp, f.CMATRX, f.H, f.HT, f.VXZ, f.AKHC, f.RHOM);
  return f;
}

struct Form {
  const char* name;
  int IPNTSF, IVMLF;
  bool lumped;
};
// Two tests run every row and demand the same answer from each. That works because their flux is
// uniform, and a constant is reproduced exactly by a lumped and by a consistent projection alike.
const Form kForms[] = {{"iterative solver", 2, 0, true},
                       {"direct solver, lumping asked", 0, 1, true},
                       {"solver -1, lumping asked", -1, 1, true},
                       {"direct solver", 0, 0, false}};

TEST(DarcyVelocity, UniformFluxComesBackAtEveryNodeInEveryForm) {
  for (const auto& mc : meshes())
    for (const auto& form : kForms)
      for (int IQUARF : {11, 22})
        for (double CYLIND : {0.0, 1.0}) {
          SCOPED_TRACE(std::string(mc.name) + ", " + form.name + ", IQUARF " +
                       std::to_string(IQUARF) + ", CYLIND " + std::to_string(CYLIND));
          MeshModel mm(mc.nodes, mc.els, CYLIND, IQUARF);
          mm.m.opt.KGRAV = 1;
          mm.m.opt.IPNTSF = form.IPNTSF;
          mm.m.addon.ivml.IVMLF = form.IVMLF;
          // total head 3 + z / 2, K = 2: q = (0, -1)
          const Flow f = velocities(mm, 2.0, 1.0, [](double, double z) { return 3.0 - 0.5 * z; });
          for (int n = 1; n <= mm.NNP(); ++n) {
            SCOPED_TRACE("node " + std::to_string(n));
            // At z = 2 the pressure head is 2 and the total head 4, so gravity adds z once with
            // KGRAV 1.
            EXPECT_DOUBLE_EQ(f.HT(n), 3.0 + 0.5 * mm.z(n));
            EXPECT_NEAR(f.VXZ(n, 1), 0.0, 1e-12);
            EXPECT_NEAR(f.VXZ(n, 2), -1.0, 1e-12);
          }
        }
}

// For a = 0.4 the head gradient is about (-0.467, -1.105), which is -1.2 times (sin a, cos a). The
// density ratio 1.2 along the same direction cancels it, so the flux vanishes for whatever K is
// used.
TEST(DarcyVelocity, TiltedHydrostaticHeadsGiveNoFlow) {
  const double a = 0.4;  // tilt angle in radians
  for (const auto& mc : meshes())
    for (const auto& form : kForms) {
      SCOPED_TRACE(std::string(mc.name) + ", " + form.name);
      // The section stays plane: a gravity component along x has no axial symmetry.
      MeshModel mm(mc.nodes, mc.els, 0.0, 22);
      mm.m.tilt.CSFE = std::cos(a);
      mm.m.tilt.SNFE = std::sin(a);
      mm.m.opt.KGRAV = 1;
      mm.m.opt.IPNTSF = form.IPNTSF;
      mm.m.addon.ivml.IVMLF = form.IVMLF;
      const Flow f = velocities(mm, 3.0, 1.2, [&](double x, double z) {
        return 5.0 - 1.2 * (x * std::sin(a) + z * std::cos(a));
      });
      for (int n = 1; n <= mm.NNP(); ++n) {
        // The tolerance grows with K = 3, since the rounding left by the cancelling terms is
        // multiplied by it.
        EXPECT_NEAR(f.VXZ(n, 1), 0.0, 1e-12 * 3.0) << n;
        EXPECT_NEAR(f.VXZ(n, 2), 0.0, 1e-12 * 3.0) << n;
      }
    }
}

TEST(DarcyVelocity, LumpedAndConsistentAgreeOnlyUnderTheNodalRule) {
  // A head quadratic in x makes the flux vary inside the elements.
  auto h = [](double x, double z) { return x * x - z; };
  // The units digit decides the outcome. With points at the nodes each shape function is 1 at its
  // own node and 0 at the others, so the consistent matrix is already diagonal and lumping changes
  // nothing; with 12 it has off-diagonal terms.
  for (int IQUARF : {21, 12}) {
    SCOPED_TRACE("IQUARF " + std::to_string(IQUARF));
    MeshModel lumped(meshes()[0].nodes, meshes()[0].els, 0.0, IQUARF);
    MeshModel consistent(meshes()[0].nodes, meshes()[0].els, 0.0, IQUARF);
    lumped.m.addon.ivml.IVMLF = 1;
    const Flow a = velocities(lumped, 1.0, 1.0, h, 7.0);
    const Flow b = velocities(consistent, 1.0, 1.0, h, 7.0);
    double diff = 0.0;
    for (int n = 1; n <= 9; ++n) diff = std::max(diff, std::fabs(a.VXZ(n, 1) - b.VXZ(n, 1)));
    if (IQUARF == 21) {
      EXPECT_LT(diff, 1e-13);
    } else {
      // The lower bound proves that the two models really take different paths; without it the
      // agreement under 21 could come from both being lumped.
      EXPECT_GT(diff, 1e-3);
    }
    // Node 5 is the centre of four unit squares and takes a quarter of each, so its weight is 4 *
    // 0.25 = 1.
    EXPECT_DOUBLE_EQ(a.CMATRX(5, 1), 1.0) << "lumped weights left in CMATRX";
    EXPECT_EQ(b.CMATRX(5, 1), 7.0) << "the consistent form keeps its own storage";
  }
}

TEST(DarcyVelocity, ConsistentMatrixIsFactoredOnceAndReused) {
  MeshModel mm(column_nodes(), column_elements(), 0.0, 22);
  Flow f = velocities(mm, 1.0, 1.0, [](double x, double z) { return x * x + z; });
  // This copy has to be taken before the second call overwrites VXZ; the last check uses it to
  // show that the velocities did change.
  const RArr2 first = f.VXZ;
  for (int n = 1; n <= 6; ++n) f.H(n) = mm.x(n) * mm.z(n);
  VELT(mm.m, f.cp, f.CMATRX, f.H, f.HT, f.VXZ, f.AKHC, f.RHOM);
  EXPECT_EQ(f.cp.factorisations, 1);
  const Flow fresh = velocities(mm, 1.0, 1.0, [](double x, double z) { return x * z; });
  // Equality is exact because the heads enter the right side alone: reused and new factors of the
  // same matrix take the same arithmetic steps.
  for (int n = 1; n <= 6; ++n)
    for (int c = 1; c <= 2; ++c) EXPECT_EQ(f.VXZ(n, c), fresh.VXZ(n, c));
  EXPECT_NE(first(1, 1), f.VXZ(1, 1));
}

// The lumped weights are formed at the first call and kept: a later call
// with other heads gives, bit for bit, what a fresh projection gives (weights
// in CMATRX column 1 included); a moved node forms them again.  Plane and
// axisymmetric with the axis rule.
TEST(DarcyVelocity, LumpedWeightsAreKeptPerMeshAndRule) {
  struct Case {
    const char* name;
    double CYLIND;
    int IQUARF;
  } cases[] = {{"plane, Gauss", 0.0, 22}, {"axisymmetric, nodal rule", 1.0, 21}};
  auto h1 = [](double x, double z) { return x * x + z; };
  auto h2 = [](double x, double z) { return x * z - 0.3 * x; };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MeshModel mm(column_nodes(), column_elements(), c.CYLIND, c.IQUARF);
    mm.m.addon.ivml.IVMLF = 1;
    Flow f = velocities(mm, 1.0, 1.2, h1);
    // The fresh run uses the same model, so it sees a moved node too. Its CMATRX starts from zeros
    // while the kept one still holds the earlier weights, so equality also rules out adding onto
    // old values.
    auto again_and_compare = [&](int forms) {
      for (int n = 1; n <= mm.NNP(); ++n) f.H(n) = h2(mm.x(n), mm.z(n));
      VELT(mm.m, f.cp, f.CMATRX, f.H, f.HT, f.VXZ, f.AKHC, f.RHOM);
      EXPECT_EQ(f.cp.lumped.forms, forms);
      const Flow fresh = velocities(mm, 1.0, 1.2, h2);
      for (int n = 1; n <= mm.NNP(); ++n) {
        EXPECT_EQ(f.VXZ(n, 1), fresh.VXZ(n, 1)) << n;
        EXPECT_EQ(f.VXZ(n, 2), fresh.VXZ(n, 2)) << n;
        EXPECT_EQ(f.CMATRX(n, 1), fresh.CMATRX(n, 1)) << n;
        // Two equal infinities would pass the comparisons above, so finiteness is tested
        // separately.
        EXPECT_TRUE(std::isfinite(f.VXZ(n, 1)) && std::isfinite(f.VXZ(n, 2))) << n;
      }
    };
    again_and_compare(1);
    // Nothing announces the change to the projection; it has to detect the new coordinate itself,
    // and the count then goes from 1 to 2.
    mm.m.geometry.XZ(mm.NNP(), 1) += 0.25;  // a new mesh
    again_and_compare(2);
  }
}

TEST(DarcyVelocity, KeptJacobiansGiveTheBitsOfFreshOnes) {
  // Velocities (both forms) and the gravity-flux term with one cache through
  // meshes, rules and sections, against the same calls without it.
  PointFactorCache cache;
  struct Case {
    const char* name;
    double shift, CYLIND;
    int IQUARF, IVMLF;
  } cases[] = {{"plane, Gauss, lumped", 0.0, 0.0, 22, 1},
               {"plane, Gauss, consistent", 0.0, 0.0, 22, 0},
               {"axis, nodal rule", 0.0, 1.0, 21, 1},
               {"off the axis, Gauss", 0.3, 1.0, 22, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MeshModel mm(column_nodes(c.shift), column_elements(), c.CYLIND, c.IQUARF);
    mm.m.addon.ivml.IVMLF = c.IVMLF;
    mm.m.opt.KGRAV = 1;
    const int N = mm.NNP();
    Flow fresh = velocities(mm, 1.0, 1.2, [](double x, double z) { return x * x * z - 0.3 * x; });
    // Built with zero heads, so its velocities differ from the fresh ones until the cached call
    // below recomputes them.
    Flow kept = velocities(mm, 1.0, 1.2, [](double, double) { return 0.0; });
    kept.H = fresh.H;
    VELT(mm.m, kept.cp, kept.CMATRX, kept.H, kept.HT, kept.VXZ, kept.AKHC, kept.RHOM, &cache);
    // Comparing bytes is stricter than comparing values: 0.0 and -0.0 count as different.
    // Identical NaNs would pass, though, which is why the gravity term is also tested for
    // finiteness below.
    EXPECT_EQ(std::memcmp(fresh.VXZ.data(), kept.VXZ.data(), sizeof(double) * 2 * N), 0);
    const RArr1 AUNIT = mm.weights();
    // Each element and point gets its own value, such as 1.23 for element 2, point 3, so a swapped
    // index shows up.
    const RArr2 RHOM = mm.points([](int e, int k) { return 1.0 + 0.1 * e + 0.01 * k; });
    RArr2 AKHCND(2, N);
    for (int n = 1; n <= N; ++n) {
      AKHCND(1, n) = std::sin(mm.x(n) + n);
      AKHCND(2, n) = mm.z(n) * mm.z(n);
    }
    RArr1 q1(N), q2(N);
    QL_LE(mm.m, RHOM, RHOM, RHOM, AKHCND, AUNIT, q1);
    QL_LE(mm.m, RHOM, RHOM, RHOM, AKHCND, AUNIT, q2, &cache);
    EXPECT_EQ(std::memcmp(q1.data(), q2.data(), sizeof(double) * N), 0);
    for (int n = 1; n <= N; ++n) EXPECT_TRUE(std::isfinite(q2(n))) << n;
  }
}

TEST(GravityFlux, IsTheScaledDivergenceOfTheNodalConductivity) {
  for (const auto& mc : meshes())
    for (double CYLIND : {0.0, 1.0}) {
      SCOPED_TRACE(std::string(mc.name) + ", CYLIND " + std::to_string(CYLIND));
      MeshModel mm(mc.nodes, mc.els, CYLIND, 21);
      const int N = mm.NNP();
      const RArr1 AUNIT = mm.weights();
      const RArr2 RHOM = mm.uniform_points(1.1), AMUM = mm.uniform_points(0.9),
                  AKRHC = mm.uniform_points(0.5);
      RArr2 AKHCND(2, N);
      RArr1 QLND(N);
      for (int KGRAV : {0, 1, 2}) {
        mm.m.opt.KGRAV = KGRAV;
        // Refilled for each KGRAV because the homogeneous check at the end of the loop overwrites
        // the field.
        for (int n = 1; n <= N; ++n) {
          AKHCND(1, n) = 0.3 * mm.x(n);
          AKHCND(2, n) = 0.7 * mm.z(n);
        }
        QL_LE(mm.m, RHOM, AMUM, AKRHC, AKHCND, AUNIT, QLND);
        // For KGRAV 1 this is 0.5 / 1.089, about 0.459, and twice that for KGRAV 2. It is the same
        // with CYLIND 1: a radial term kx / x would add another 0.3 to the sum of slopes, and none
        // is expected.
        const double expected = KGRAV * 0.5 * (0.3 + 0.7) / (1.1 * 1.1 * 0.9);
        for (int n = 1; n <= N; ++n) EXPECT_NEAR(QLND(n), expected, 1e-13) << n;
        // a homogeneous field has no divergence
        AKHCND.fill(2.0);
        QL_LE(mm.m, RHOM, AMUM, AKRHC, AKHCND, AUNIT, QLND);
        for (int n = 1; n <= N; ++n) EXPECT_NEAR(QLND(n), 0.0, 1e-13) << n;
      }
    }
}

TEST(StorageChange, IsTheAreaMeanOfEachElementsIntegrand) {
  // Areas 1 and 3; materials with ALP / POR 4 and 12; th h - th0 h0 = 0.5.
  const std::vector<Node> nodes = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {4, 0}, {4, 1}};
  for (int IQUARF : {11, 22})
    for (double CYLIND : {0.0, 1.0}) {
      SCOPED_TRACE("IQUARF " + std::to_string(IQUARF) + ", CYLIND " + std::to_string(CYLIND));
      MeshModel mm(nodes, {{1, 2, 3, 4, 1}, {2, 5, 6, 3, 2}}, CYLIND, IQUARF);
      RArr1 H(6), HO(6), THNR(6), THNRO(6);
      H.fill(2.0);
      HO.fill(1.0);
      THNR.fill(0.3);
      THNRO.fill(0.1);
      RArr2 PROPF(11, 2);
      // Row 1 over row 3 gives 2 / 0.5 = 4 for material 1 and 3 / 0.25 = 12 for material 2.
      PROPF(1, 1) = 2.0;
      PROPF(3, 1) = 0.5;
      PROPF(1, 2) = 3.0;
      PROPF(3, 2) = 0.25;
      const double r = GET_DSPLMT_F(mm.m, H, HO, THNR, THNRO, PROPF);
      // The integrands are 4 * 0.5 = 2 and 12 * 0.5 = 6, so the mean is (2 + 18) / 4 = 5. The
      // axisymmetric run expects the same number, hence the areas carry no radius weight.
      EXPECT_NEAR(r, (1.0 * 2.0 + 3.0 * 6.0) / 4.0, 1e-14);
      EXPECT_EQ(mm.m.gen.DSPLMT_F, r);
    }
}

}  // namespace
}  // namespace qwm::testing
