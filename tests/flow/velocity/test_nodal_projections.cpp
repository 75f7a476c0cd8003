// Nodal weights, lumped projections and the axis rule.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "test_support.hpp"
#include "velocity_fixture.hpp"

namespace qwm::testing {
namespace {

// Checks how element point values become nodal values, on meshes small enough to work out by hand.
// A test builds a MeshModel, gets the nodal weights from NODVA5 through weights(), and hands them
// with (4, NEL) point arrays to the projections, so the weights must be taken after any change of
// coordinates. Results are compared with exact integrals, with the constant that went in, with the
// same mesh shifted off the axis, or bit for bit with a run that had no cache. With CYLIND 1, x is
// the radius.
struct WeightCase {
  const char* name;
  std::vector<Node> nodes;
  std::vector<Element> els;
  double CYLIND;
  int IQUARF;
  std::vector<double> expected;
  // Zero asks for exact equality instead of a tolerance.
  double tol;
};

TEST(NodalWeights, MatchTheElementIntegralsOfEachNodesShapeFunction) {
  const std::vector<Node> unit = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const std::vector<Node> shifted = {{1, 0}, {2, 0}, {2, 1}, {1, 1}};
  const std::vector<Element> quad = {{1, 2, 3, 4, 1}};
  const std::vector<Node> tri = {{0, 0}, {2, 0}, {0, 3}};  // area 3
  // Gives 0.999999999999999, not 1: the vertex-rule row is compared exactly, so it needs this
  // 15-digit third. The interior-rule row has a tolerance and can expect 1.0.
  const double t = 3.0 * 0.333333333333333;
  // In the axisymmetric rows r runs from 1 to 2. The nodal rule gives 0.25 times the node's own
  // radius, so 0.25 and 0.5. The Gauss rule integrates shape function times r: with r = 1 + u, the
  // inner nodes get 1/2 * (1 - 1/3) = 1/3 and the outer ones 1/2 * (1/2 + 1/3) = 5/12.
  const WeightCase cases[] = {
      {"unit square, nodal rule", unit, quad, 0.0, 11, {0.25, 0.25, 0.25, 0.25}, 0.0},
      {"unit square, Gauss rule", unit, quad, 0.0, 22, {0.25, 0.25, 0.25, 0.25}, 1e-15},
      {"triangle, vertex rule", tri, {{1, 2, 3, 0, 1}}, 0.0, 21, {t, t, t}, 0.0},
      {"triangle, interior rule", tri, {{1, 2, 3, 0, 1}}, 0.0, 12, {1.0, 1.0, 1.0}, 1e-14},
      {"axisymmetric square, nodal rule", shifted, quad, 1.0, 11, {0.25, 0.5, 0.5, 0.25}, 0.0},
      {"axisymmetric square, Gauss rule",
       shifted,
       quad,
       1.0,
       22,
       {1.0 / 3.0, 5.0 / 12.0, 5.0 / 12.0, 1.0 / 3.0},
       1e-15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MeshModel mm(c.nodes, c.els, c.CYLIND, c.IQUARF);
    const RArr1 a = mm.weights();
    for (int n = 1; n <= mm.NNP(); ++n) {
      if (c.tol == 0.0) {
        EXPECT_EQ(a(n), c.expected[n - 1]) << "node " << n;
      } else {
        EXPECT_NEAR(a(n), c.expected[n - 1], c.tol) << "node " << n;
      }
    }
  }
}

TEST(NodalWeights, RefuseNodesWithoutWeight) {
  struct Case {
    const char* name;
    std::vector<Node> nodes;
    double CYLIND;
    const char* text;
  };
  const Case cases[] = {
      {"node in no element",
       {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {5, 5}},
       0.0,
       "NODE 5 BELONGS TO NO ELEMENT"},
      {"negative radius", {{0, 0}, {1, 0}, {1, 1}, {-1, 1}}, 1.0, "NODE 4 HAS X = -1.000000E+00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The single element uses nodes 1 to 4, which leaves the fifth node of the first case without
    // an element.
    MeshModel mm(c.nodes, {{1, 2, 3, 4, 1}}, c.CYLIND);
    RArr1 a(mm.NNP());
    // A marker no weight here could equal, so that a write made before the stop shows up.
    a.fill(7.0);
    const Stop s = stop_of([&] { NODVA5(mm.m, a); });
    EXPECT_NE(s.message().find(c.text), std::string::npos) << s.message();
    EXPECT_EQ(a(1), 7.0) << "nothing written before the stop";
  }
  // A node on the axis is no fault.
  MeshModel ok({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{1, 2, 3, 4, 1}}, 1.0);
  // At x = 0 the nodal rule would give 0.25 * 0 = 0, and a zero weight cannot serve as a divisor.
  // Node 2 has radius 1, so its ordinary weight is also 0.25.
  const RArr1 a = ok.weights();
  EXPECT_EQ(a(1), 0.25) << "axis node takes its plane weight";
  EXPECT_EQ(a(2), 0.25);
}

// Every member of the projection family on one mesh: constant point fields.
struct Projected {
  RArr1 THN, THNR, DTHN, DLTHDT, THNP, RHON, RHOMND, AMUMND;
  // The index order differs: AKHCND is (component, node), VTRK is (node, component).
  RArr2 AKHCND, VTRK;
  // Kept per component, local node and element, not averaged to the mesh nodes.
  RArr3 VHGRV;
};

// Runs the projections with one set of weights and returns their outputs together. It leaves KGRAV
// and LGRNF at 1 in the caller's model, because NODVA6 fills VTRK only when both are nonzero.
Projected project_all(MeshModel& mm, const RArr2& TH, const RArr2& THP, double dth, double rho,
                      double amu, const RArr2& PROPF, const RArr2& PROP) {
  const int N = mm.NNP(), E = mm.NEL();
  Projected p{RArr1(N), RArr1(N), RArr1(N),    RArr1(N),    RArr1(N),      RArr1(N),
              RArr1(N), RArr1(N), RArr2(2, N), RArr2(N, 2), RArr3(2, 4, E)};
  const RArr1 AUNIT = mm.weights();
  const RArr2 DTH = mm.uniform_points(dth), RHO = mm.uniform_points(rho),
              AMUM = mm.uniform_points(amu);
  NODVA2(mm.m, AUNIT, TH, THP, DTH, 2.0, PROP, p.THN, p.THNR, p.DTHN, p.DLTHDT, p.THNP);
  NODVA4(mm.m, AUNIT, RHO, p.RHON);
  NODVA7(mm.m, AUNIT, PROPF, RHO, AMUM, p.AKHCND);
  NODVA8(mm.m, AUNIT, RHO, AMUM, p.RHOMND, p.AMUMND);
  mm.m.opt.KGRAV = 1;
  mm.m.opt.LGRNF = 1;
  const RArr2 AKRHCPT = mm.uniform_points(0.3), EFFPOR = mm.uniform_points(0.4);
  RArr1 HW(N);
  NODVA6(mm.m, AUNIT, PROPF, RHO, AKRHCPT, HW, TH, DTH, EFFPOR, p.VHGRV, p.VTRK);
  return p;
}

TEST(LumpedProjections, GiveConstantPointFieldsBackAtEveryNode) {
  // Columns 5, 6 and 10 of the flow table and 10 of the transport table
  // all differ; compressibilities 0 make the storage coefficient rho * DTH.
  RArr2 PROPF = distinct_table(11, 2), PROP = distinct_table(10, 2);
  for (int mt = 1; mt <= 2; ++mt) PROPF(1, mt) = PROPF(2, mt) = 0.0;
  struct Case {
    const char* name;
    double CYLIND;
    int IQUARF;
  };
  const Case cases[] = {{"plane, nodal rule", 0.0, 11},
                        {"plane, Gauss rule", 0.0, 22},
                        {"axisymmetric with axis nodes, nodal rule", 1.0, 21},
                        {"axisymmetric with axis nodes, Gauss rule", 1.0, 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All three elements get material 1, so nodes 3 and 4, shared by the square and the triangles,
    // still have a single expected value.
    MeshModel mm(column_nodes(), column_elements(1), c.CYLIND, c.IQUARF);
    const RArr2 TH = mm.uniform_points(0.25);
    // TH also serves as the previous moisture, which makes the logarithmic rate and the moisture
    // change exactly 0, whatever the time step.
    const Projected p = project_all(mm, TH, TH, 0.05, 1.2, 0.8, PROPF, PROP);
    const double tol = 1e-14;
    for (int n = 1; n <= mm.NNP(); ++n) {
      SCOPED_TRACE("node " + std::to_string(n));
      EXPECT_NEAR(p.THN(n), 0.25, tol);
      EXPECT_NEAR(p.THNR(n), 0.25 + PROP(10, 1), tol);
      EXPECT_NEAR(p.DTHN(n), 0.05, tol);
      EXPECT_EQ(p.DLTHDT(n), 0.0);
      EXPECT_EQ(p.THNP(n), 0.0);
      EXPECT_NEAR(p.RHON(n), 1.2, tol);
      EXPECT_NEAR(p.RHOMND(n), 1.2, tol);
      EXPECT_NEAR(p.AMUMND(n), 0.8, tol);
      // The factor is 1.44 / 0.8 = 1.8. With 1.6 in column 6 and 1.5 in column 5 the components
      // are 2.88 and 2.7, so swapped columns would fail.
      const double s = 1.2 * 1.2 / 0.8;
      EXPECT_NEAR(p.AKHCND(1, n), s * PROPF(6, 1), 1e-13) << "x component from column 6";
      EXPECT_NEAR(p.AKHCND(2, n), s * PROPF(5, 1), 1e-13) << "z component from column 5";
      // F = 0.06 gives -0.48 / 0.06 = -8 along x and -0.45 / 0.06 = -7.5 along z. The effective
      // porosity 0.4 passed to NODVA6 does not enter.
      const double F = 1.2 * 0.05;
      EXPECT_NEAR(p.VTRK(n, 1), -0.3 * PROPF(6, 1) / F, 1e-12);
      EXPECT_NEAR(p.VTRK(n, 2), -0.3 * PROPF(5, 1) / F, 1e-12);
    }
    EXPECT_EQ(p.VHGRV(1, 2, 1), -0.3 * PROPF(6, 1));
    EXPECT_EQ(p.VHGRV(2, 4, 2), 0.0) << "a triangle's fourth slot stays 0";
  }
}

TEST(LumpedProjections, AxisNodesTakeTheLimitOfTheWeightedMean) {
  // Element-wise values: the quadrilateral 1, the triangles 3 and 5.  Under
  // the nodal rule every contribution to a node carries that node's radius,
  // so the mean at a node off the axis does not depend on its radius: the
  // axis nodes must give what the same mesh gives shifted off the axis.
  auto field = [](int e, int) { return e == 1 ? 1.0 : (e == 2 ? 3.0 : 5.0); };
  MeshModel axis(column_nodes(0.0), column_elements(), 1.0, 11);
  MeshModel off(column_nodes(0.5), column_elements(), 1.0, 11);
  RArr1 ra(6), ro(6);
  // On the axis each radius-weighted contribution vanishes, so the plain sum says nothing about
  // the mean there and NODVA4 has to use the limit.
  NODVA4(axis.m, axis.weights(), axis.points(field), ra);
  NODVA4(off.m, off.weights(), off.points(field), ro);
  // Node 1 touches only the square and node 5 only the last triangle, so their means are 1 and 5.
  // Node 4 touches all three elements and tests the mixing.
  for (int n : {1, 4, 5}) {
    SCOPED_TRACE("axis node " + std::to_string(n));
    EXPECT_TRUE(std::isfinite(ra(n)));
    EXPECT_NEAR(ra(n), ro(n), 1e-14);
  }
  // node 4: the square's corner weight 0.25, each triangle's 0.5 / 3
  const double t = 0.5 * 0.333333333333333;
  // With t close to 1/6 this is about 1.5833 / 0.5833 = 2.714.
  EXPECT_NEAR(ra(4), (0.25 * 1.0 + t * (3.0 + 5.0)) / (0.25 + 2 * t), 1e-14);
  // Nodes off the axis are the plain sums, untouched by the rule.
  for (int n : {2, 3, 6}) EXPECT_EQ(ra(n), ro(n)) << "node " << n;
}

// Bitwise equality of the first n entries of two arrays.
template <class A>
bool same_bits(const A& a, const A& b) {
  // The sizes are compared first so that memcmp stays inside both arrays. Unlike ==, it tells 0.0
  // from -0.0 and accepts a NaN with the same bits. The entries must be doubles.
  return a.size() == b.size() &&
         std::memcmp(a.data(), b.data(), static_cast<std::size_t>(a.size()) * sizeof(double)) == 0;
}

TEST(LumpedProjections, KeptPointFactorsGiveTheBitsOfFreshOnesAndFollowTheMesh) {
  // One cache through meshes and rules, as a run and its tests may hand it:
  // the column on the axis (axis nodes, quadrilateral and triangles) under the
  // nodal and the interior rule, then off the axis, then plane with a node
  // moved.  Every projection with the cache must equal the one without.
  PointFactorCache cache;
  struct Case {
    const char* name;
    double shift, CYLIND;
    int IQUARF;
    bool move;
    int forms;  // forms of the table of this rule class after the case
  };
  // Rules 11 and 21 share the nodal table, 22 has its own. The third case builds a new MeshModel
  // with equal coordinates and must reuse the table, so its count stays 1; a shift, a change of
  // CYLIND and a moved node each add one.
  const Case cases[] = {{"axis, nodal rule", 0.0, 1.0, 11, false, 1},
                        {"axis, interior rule", 0.0, 1.0, 22, false, 1},
                        {"same mesh again, nodal", 0.0, 1.0, 21, false, 1},
                        {"off the axis, nodal", 0.7, 1.0, 11, false, 2},
                        {"plane, nodal", 0.7, 0.0, 11, false, 3},
                        {"plane, a node moved", 0.7, 0.0, 11, true, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MeshModel mm(column_nodes(c.shift), column_elements(2), c.CYLIND, c.IQUARF);
    // Moves node 3 from x = 1.7 to 1.95 while the element table stays the same, so only the
    // coordinates can tell the cache that its factors are stale.
    if (c.move) mm.m.geometry.XZ(3, 1) += 0.25;
    mm.m.opt.KGRAV = 1;
    mm.m.opt.LGRNF = 1;
    const RArr1 AUNIT = mm.weights();
    const RArr2 PROP = distinct_table(10, 2), PROPF = distinct_table(11, 2);
    // The square of k makes the four points of an element unequally spaced in value, so factors
    // applied to the wrong point change the result. For a = 0.3, element 1, point 2 the value is
    // 0.52.
    auto field = [](double a) { return [a](int e, int k) { return a + 0.1 * e + 0.03 * k * k; }; };
    const RArr2 TH = mm.points(field(0.3)), THP = mm.points(field(0.25)),
                DTH = mm.points(field(0.01)), RHOM = mm.points(field(1.0)),
                AMUM = mm.points(field(0.9)), AKR = mm.points(field(0.2));
    RArr1 HW(6);
    // Heads differ by node, and rows 1 and 2 of PROPF stay nonzero here, unlike in the
    // constant-field test.
    for (int n = 1; n <= 6; ++n) HW(n) = -0.5 - 0.1 * n;
    // Each projection into one set of outputs per road.
    struct Out {
      RArr1 THN{6}, THNR{6}, DTHN{6}, DLTHDT{6}, THNP{6}, RHON{6}, RHOMND{6}, AMUMND{6};
      RArr2 AKHCND{2, 6}, VTRK{6, 2};
      RArr3 VHGRV{2, 4, 3};
    } fresh, kept;
    for (Out* o : {&fresh, &kept}) {
      // A null cache makes the routines form their factors afresh.
      PointFactorCache* pc = o == &kept ? &cache : nullptr;
      NODVA2(mm.m, AUNIT, TH, THP, DTH, 0.5, PROP, o->THN, o->THNR, o->DTHN, o->DLTHDT, o->THNP,
             pc);
      NODVA4(mm.m, AUNIT, RHOM, o->RHON, pc);
      NODVA7(mm.m, AUNIT, PROPF, RHOM, AMUM, o->AKHCND, pc);
      NODVA8(mm.m, AUNIT, RHOM, AMUM, o->RHOMND, o->AMUMND, pc);
      NODVA6(mm.m, AUNIT, PROPF, RHOM, AKR, HW, TH, DTH, AMUM, o->VHGRV, o->VTRK, pc);
    }
    // Pointers keep the initializer list from copying the arrays.
    for (const auto& [a, b] : {std::pair{&fresh.THN, &kept.THN},
                               {&fresh.THNR, &kept.THNR},
                               {&fresh.DTHN, &kept.DTHN},
                               {&fresh.DLTHDT, &kept.DLTHDT},
                               {&fresh.THNP, &kept.THNP},
                               {&fresh.RHON, &kept.RHON},
                               {&fresh.RHOMND, &kept.RHOMND},
                               {&fresh.AMUMND, &kept.AMUMND}})
      EXPECT_TRUE(same_bits(*a, *b));
    EXPECT_TRUE(same_bits(fresh.AKHCND, kept.AKHCND));
    EXPECT_TRUE(same_bits(fresh.VTRK, kept.VTRK));
    // Two equal NaNs would pass the bit comparison, hence this separate check.
    for (int n = 1; n <= 6; ++n) EXPECT_TRUE(std::isfinite(kept.RHON(n))) << "node " << n;
    EXPECT_EQ(cache.tables[nodal_rule(c.IQUARF) ? 1 : 0].forms, c.forms);
  }
}

TEST(LumpedProjections, MoistureTermsReadTheirOwnColumnsAndSkipDryPoints) {
  MeshModel mm({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{1, 2, 3, 4, 1}}, 0.0, 11);
  RArr2 PROP = distinct_table(10, 1);
  // Under the nodal rule point k lies at node k of the single square, so node 3 alone is dry and
  // each node shows its own point's value.
  const RArr2 TH = mm.points([](int, int k) { return k == 3 ? 0.0 : 0.4; });
  const RArr2 THP = mm.points([](int, int) { return 0.2; });
  RArr1 THN(4), THNR(4), DTHN(4), DLTHDT(4), THNP(4);
  NODVA2(mm.m, mm.weights(), TH, THP, mm.uniform_points(0.0), 0.5, PROP, THN, THNR, DTHN, DLTHDT,
         THNP);
  // The rate is ln 2 / 0.5, about 1.386, so the argument 0.5 acts as the time step.
  EXPECT_DOUBLE_EQ(DLTHDT(1), (std::log(0.4) - std::log(0.2)) / 0.5);
  EXPECT_EQ(DLTHDT(3), 0.0) << "a dry point adds 0, not ln 0";
  // THN is the mean of the new and old moisture, (0.4 + 0.2) / 2.
  EXPECT_DOUBLE_EQ(THN(1), 0.3);
  EXPECT_DOUBLE_EQ(THNR(1), 0.3 + PROP(10, 1));
  EXPECT_DOUBLE_EQ(THNP(1), 0.2);
  // Only the logarithm skips the dry point; the plain difference 0 - 0.2 is kept.
  EXPECT_DOUBLE_EQ(THNP(3), -0.2);
}

TEST(TrackingVelocities, FollowTheGravitySwitchAndTheFlowForm) {
  MeshModel mm(column_nodes(), column_elements(), 0.0, 22);
  RArr2 PROPF = distinct_table(11, 1);
  const RArr1 AUNIT = mm.weights();
  const RArr2 one = mm.uniform_points(1.0), AKRHCPT = mm.uniform_points(0.3);
  RArr1 HW(6);
  struct Case {
    int KGRAV, LGRNF;
    bool gravity, tracking;
  };
  // Tracking needs both switches: KGRAV 0 clears both outputs, LGRNF 0 clears only VTRK, and
  // either sign of LGRNF turns tracking on.
  for (const Case c : {Case{0, 1, false, false}, Case{1, 0, true, false}, Case{2, -1, true, true},
                       Case{1, 1, true, true}}) {
    SCOPED_TRACE("KGRAV " + std::to_string(c.KGRAV) + ", LGRNF " + std::to_string(c.LGRNF));
    mm.m.opt.KGRAV = c.KGRAV;
    mm.m.opt.LGRNF = c.LGRNF;
    RArr3 VHGRV(2, 4, 3);
    RArr2 VTRK(6, 2);
    // Stale values: NODVA6 must write the zeros itself when a switch is off, and also in the
    // unused fourth slot of a triangle.
    VHGRV.fill(9.0);
    VTRK.fill(9.0);
    NODVA6(mm.m, AUNIT, PROPF, one, AKRHCPT, HW, one, one, one, VHGRV, VTRK);
    EXPECT_EQ(VHGRV(2, 1, 1), c.gravity ? -0.3 * PROPF(5, 1) : 0.0);
    EXPECT_EQ(VHGRV(1, 4, 3), 0.0);
    EXPECT_EQ(VTRK(4, 2) != 0.0, c.tracking);
  }
}

}  // namespace
}  // namespace qwm::testing
