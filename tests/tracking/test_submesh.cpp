// The work sub-mesh: numbering, position codes, corner tables and the
// sub-elements around each sub-node.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "setup/model.hpp"
#include "setup/state/track.hpp"
#include "test_support.hpp"
#include "tracking/kernels.hpp"
#include "tracking/tracking.hpp"

namespace qwm {
namespace {

// Holds one TrackMesh with room for n1 sub-nodes and n2 sub-elements. Each case builds a new one,
// so no numbering is left over from an earlier ADVWRK call. The last index of every table is the
// kind, 1 for quadrilaterals and 2 for triangles, and the helpers copy table rows into vectors
// that compare in one expectation.
struct Tables {
  ArrayMaxima mx;
  GENERAL_VARIABLES gen;
  TrackMesh w;
  Tables(int n1 = 40, int n2 = 40) {
    mx.MXTRK1 = n1;
    mx.MXTRK2 = n2;
    gen.NDIM = 2;
    gen.NIEDIM = 5;
    // IBW and NLRLW go by sub-node, IEW by sub-element. LRLW needs six slots per sub-node because
    // six sub-triangles meet at an interior one.
    w.IBW.allocate(n1, 2);
    w.IEW.allocate(n2, 5, 2);
    w.NLRLW.allocate(n1, 2);
    w.LRLW.allocate(6, n1, 2);
  }
  std::vector<int> codes(int kind, int n) const {
    std::vector<int> v;
    for (int i = 1; i <= n; ++i) v.push_back(w.IBW(i, kind));
    return v;
  }
  std::vector<int> corners(int kind, int e) const {
    std::vector<int> v;
    for (int s = 1; s <= 4; ++s) v.push_back(w.IEW(e, s, kind));
    return v;
  }
  std::vector<int> around(int kind, int i) const {
    std::vector<int> v;
    for (int k = 1; k <= w.NLRLW(i, kind); ++k) v.push_back(w.LRLW(k, i, kind));
    return v;
  }
};

using V = std::vector<int>;

TEST(Submesh, QuadrilateralCases) {
  struct Case {
    int n1, n2;
    V codes;
    std::vector<V> corners;
    V counts;
  };
  // Sub-nodes run row by row, so for 2 x 2 a row has three and sub-element 1 has corners 1, 2, 5,
  // 4. Codes 11 to 14 mark the element's corners, 1 to 4 its sides and 0 the interior. The counts
  // add up to four per sub-element, here 16.
  const std::vector<Case> cases = {
      {1, 1, {11, 12, 14, 13}, {{1, 2, 4, 3}}, {1, 1, 1, 1}},
      {2, 1, {11, 1, 12, 14, 3, 13}, {{1, 2, 5, 4}, {2, 3, 6, 5}}, {1, 2, 1, 1, 2, 1}},
      {2,
       2,
       {11, 1, 12, 4, 0, 2, 14, 3, 13},
       {{1, 2, 5, 4}, {2, 3, 6, 5}, {4, 5, 8, 7}, {5, 6, 9, 8}},
       {1, 2, 1, 2, 4, 2, 1, 2, 1}},
  };
  for (const auto& c : cases) {
    Tables t;
    ADVWRK(40, 40, c.n1, c.n2, 4, kTolTrack, t.w);
    SCOPED_TRACE(::testing::Message() << c.n1 << "x" << c.n2);
    EXPECT_EQ(t.codes(1, static_cast<int>(c.codes.size())), c.codes);
    for (std::size_t e = 0; e < c.corners.size(); ++e)
      EXPECT_EQ(t.corners(1, static_cast<int>(e) + 1), c.corners[e]);
    for (std::size_t i = 0; i < c.counts.size(); ++i)
      EXPECT_EQ(t.w.NLRLW(static_cast<int>(i) + 1, 1), c.counts[i]);
  }
  Tables t;
  ADVWRK(40, 40, 2, 2, 4, kTolTrack, t.w);
  EXPECT_EQ(t.around(1, 5), (V{1, 2, 3, 4}));
}

TEST(Submesh, TriangleCases) {
  Tables t1;
  ADVWRK(40, 40, 1, 9, 3, kTolTrack, t1.w);
  EXPECT_EQ(t1.codes(2, 3), (V{11, 12, 13}));
  EXPECT_EQ(t1.corners(2, 1), (V{1, 2, 3, 0}));

  Tables t2;
  ADVWRK(40, 40, 2, 1, 3, kTolTrack, t2.w);
  // Rows widen away from corner 1: sub-node 1, then 2 and 3, then 4, 5 and 6. Sub-element 3, with
  // corners 2, 5, 3, is the inverted one between its neighbours.
  EXPECT_EQ(t2.codes(2, 6), (V{11, 1, 3, 12, 2, 13}));
  EXPECT_EQ(t2.corners(2, 1), (V{1, 2, 3, 0}));
  EXPECT_EQ(t2.corners(2, 2), (V{2, 4, 5, 0}));
  EXPECT_EQ(t2.corners(2, 3), (V{2, 5, 3, 0}));
  EXPECT_EQ(t2.corners(2, 4), (V{3, 5, 6, 0}));
  EXPECT_EQ(t2.around(2, 2), (V{1, 2, 3}));
  EXPECT_EQ(t2.around(2, 3), (V{1, 3, 4}));
  EXPECT_EQ(t2.around(2, 5), (V{2, 3, 4}));

  Tables t3;
  ADVWRK(40, 40, 3, 1, 3, kTolTrack, t3.w);
  // Three divisions give ten sub-nodes in rows of 1, 2, 3 and 4. Sub-node 5, the middle of the
  // third row, is the only interior one.
  EXPECT_EQ(t3.w.IBW(5, 2), 0);
  for (int i = 1; i <= 10; ++i)
    if (i != 5) {
      EXPECT_NE(t3.w.IBW(i, 2), 0) << i;
    }
  EXPECT_EQ(t3.around(2, 5), (V{2, 3, 4, 6, 7, 8}));
}

// Euler's formula on the sub-mesh, counter-clockwise sub-elements in the
// reference coordinates and the lists as the inverse of the corner table,
// for both kinds and several counts.
TEST(Submesh, TopologyInvariants) {
  for (int n1 = 1; n1 <= 4; ++n1)
    for (int n2 = 1; n2 <= 4; ++n2) {
      Tables t;
      ADVWRK(40, 40, n1, n2, 0, kTolTrack, t.w);
      for (int kind = 1; kind <= 2; ++kind) {
        SCOPED_TRACE(::testing::Message() << n1 << "x" << n2 << " kind " << kind);
        const int slots = kind == 1 ? 4 : 3;
        // The triangle sizes use n1 alone: n1 = 3 gives 9 sub-triangles on 10 sub-nodes.
        const int nsub = kind == 1 ? n1 * n2 : n1 * n1;
        const int nnode = kind == 1 ? (n1 + 1) * (n2 + 1) : (n1 + 1) * (n1 + 2) / 2;
        // Reference coordinates of the sub-nodes.
        std::vector<std::pair<double, double>> p(static_cast<std::size_t>(nnode) + 1);
        if (kind == 1)
          tracking::quad_subnodes(n1, n2, [&](int i, double a, double b, double) {
            p[i] = {a, b};
          });
        else
          tracking::triangle_subnodes(n1, kTolTrack, [&](int i, double, double b, double c) {
            p[i] = {b, c};  // (L2, L3) turn as the element's nodes
          });
        std::set<std::pair<int, int>> sides;
        for (int e = 1; e <= nsub; ++e) {
          double area = 0.0;
          for (int s = 1; s <= slots; ++s) {
            const int a = t.w.IEW(e, s, kind), b = t.w.IEW(e, s == slots ? 1 : s + 1, kind);
            // The lower number goes first, so a side shared by two sub-elements, which run along
            // it in opposite directions, enters the set once.
            sides.insert({std::min(a, b), std::max(a, b)});
            // The cross products add up to twice the signed area, positive only for a
            // counter-clockwise order.
            area += p[a].first * p[b].second - p[b].first * p[a].second;
          }
          EXPECT_GT(area, 0.0) << "sub-element " << e;
          if (kind == 2) {
            EXPECT_EQ(t.w.IEW(e, 4, kind), 0);
          }
        }
        // The outer face is not counted, hence 1 and not 2: for 2 x 2 quadrilaterals, 9 - 12 + 4 =
        // 1.
        EXPECT_EQ(nnode - static_cast<int>(sides.size()) + nsub, 1);
        for (int i = 1; i <= nnode; ++i) {
          int prev = 0;
          for (int k = 1; k <= t.w.NLRLW(i, kind); ++k) {
            const int e = t.w.LRLW(k, i, kind);
            // Strictly rising numbers rule out duplicates in the list.
            EXPECT_GT(e, prev);
            prev = e;
            bool holds = false;
            for (int s = 1; s <= slots; ++s) holds = holds || t.w.IEW(e, s, kind) == i;
            EXPECT_TRUE(holds);
          }
          int count = 0;
          for (int e = 1; e <= nsub; ++e)
            for (int s = 1; s <= slots; ++s) count += t.w.IEW(e, s, kind) == i;
          // As the listed sub-elements are distinct and each holds sub-node i, equal counts mean
          // that none is left out.
          EXPECT_EQ(count, t.w.NLRLW(i, kind));
        }
      }
    }
}

TEST(Submesh, KindCodeChoosesTheColumns) {
  struct Case {
    int kind_code;
    bool quad, tri;
  };
  for (const Case c :
       {Case{0, true, true}, Case{3, false, true}, Case{4, true, false}, Case{5, false, false}}) {
    Tables t;
    // Sub-node 1 is a corner with code 11, so a surviving -7 shows that this kind was not built.
    t.w.IBW(1, 1) = -7;
    t.w.IBW(1, 2) = -7;
    ADVWRK(40, 40, 3, 7, c.kind_code, kTolTrack, t.w);
    EXPECT_EQ(t.w.IBW(1, 1) != -7, c.quad) << c.kind_code;
    EXPECT_EQ(t.w.IBW(1, 2) != -7, c.tri) << c.kind_code;
  }
  // A triangle's counts do not depend on the second count.
  Tables t;
  ADVWRK(40, 40, 3, 7, 0, kTolTrack, t.w);
  EXPECT_EQ(t.w.NLRLW(10, 2), 1);
  EXPECT_EQ(t.w.NLRLW(11, 2), 0);
  EXPECT_EQ(t.w.IEW(9, 1, 2) != 0 && t.w.IEW(10, 1, 2) == 0, true);
  // 3 x 7 quadrilaterals have 4 * 8 = 32 sub-nodes and 21 sub-elements, so 32 and 21 are the last
  // entries in use.
  EXPECT_EQ(t.w.NLRLW(32, 1), 1);
  EXPECT_EQ(t.w.IEW(21, 1, 1) != 0 && t.w.IEW(22, 1, 1) == 0, true);
}

TEST(Submesh, TablesTooSmallStop) {
  Tables t(8, 40);  // 3 x 3 needs 16 sub-nodes
  const Stop s = testing::stop_of([&] { ADVWRK(8, 40, 3, 3, 4, kTolTrack, t.w); });
  EXPECT_NE(s.message().find("IBW"), std::string::npos) << s.message();
  // The 10 sub-nodes fit in 40, so only the sub-element limit can stop this call.
  Tables u(40, 8);  // 3 x 3 triangles need 9 sub-triangles
  const Stop s2 = testing::stop_of([&] { ADVWRK(40, 8, 3, 3, 3, kTolTrack, u.w); });
  EXPECT_NE(s2.message().find("IEW"), std::string::npos) << s2.message();
}

}  // namespace
}  // namespace qwm
