/*
 * Forms point factors and scaled inverse Jacobians once per mesh and hands out references to them.
 * Both readers first let check_mesh compare the mesh with the kept copy; a difference replaces the
 * copy and marks the tables of both kinds invalid. Each reader then forms its own slot again only
 * if it is invalid or CYLIND changed. A returned reference points into the cache, so a later call
 * with another mesh or section can change what it shows.
 */
#include "quadrature/point_factor_cache.hpp"

#include <cstring>

namespace qwm {

namespace {

// Whether the kept copy is the mesh pm; copies it when not.
bool same_mesh(PointFactorCache& c, const ProjectionMesh& pm) {
  const auto nnp = static_cast<std::size_t>(pm.NNP), nel = static_cast<std::size_t>(pm.NEL);
  bool same = c.NNP == pm.NNP && c.NEL == pm.NEL;
  // Each column is compared as one block, so its entries must lie contiguously in memory; the
  // count tests keep element (1, 1) of an empty array from being touched.
  if (same && nnp > 0)
    same = std::memcmp(c.xz.data(), &pm.XZ(1, 1), nnp * sizeof(double)) == 0 &&
           std::memcmp(c.xz.data() + nnp, &pm.XZ(1, 2), nnp * sizeof(double)) == 0;
  // Node j of element e is kept at (j - 1) * nel + e - 1: with 10 elements, node 3 of element 2 is
  // at index 21.
  for (int j = 1; same && j <= 4 && nel > 0; ++j)
    same = std::memcmp(c.ie.data() + (j - 1) * nel, &pm.IE(1, j), nel * sizeof(int)) == 0;
  if (same) return true;
  c.NNP = pm.NNP;
  c.NEL = pm.NEL;
  c.xz.resize(2 * nnp);
  c.ie.resize(4 * nel);
  if (nnp > 0) {
    std::memcpy(c.xz.data(), &pm.XZ(1, 1), nnp * sizeof(double));
    std::memcpy(c.xz.data() + nnp, &pm.XZ(1, 2), nnp * sizeof(double));
  }
  for (int j = 1; j <= 4 && nel > 0; ++j)
    std::memcpy(c.ie.data() + (j - 1) * nel, &pm.IE(1, j), nel * sizeof(int));
  // The copy already matches pm here, so the caller must invalidate the tables now; the next
  // comparison would return true.
  return false;
}

// Forms t for the mesh under o: the factors of every element as the nodal
// averages form them, and the plane factors where the axis rule applies.
void form(PointFactorTable& t, const ProjectionMesh& pm, const QuadOptions& o, bool nodal) {
  t.valid = false;
  t.F.allocate(4, pm.NEL);
  t.axis.assign(axis_rule_active(o.CYLIND, nodal) ? static_cast<std::size_t>(pm.NEL) : 0, 0);
  t.F0 = RArr2();
  if (!t.axis.empty()) t.F0.allocate(4, pm.NEL);
  int last = 0;  // the frame calls an axis element's kernel a second time, plane
  project_elements<1>(
      pm, o, nodal,
      [&](int e, int P, const QuadOptions& q, const Vec4& XQ, const Vec4& ZQ, Mat<1, 4>& R) {
        AveragePoints ap;
        element_average_points(q, P, XQ, ZQ, ap);
        // Element numbers start at 1, so the initial 0 matches none; a repeated e marks the plane
        // call, which must directly follow the first.
        const bool plane = e == last;
        last = e;
        RArr2& dst = plane ? t.F0 : t.F;
        for (int k = 1; k <= 4; ++k) dst(k, e) = k <= P ? ap.F(k) : 0.0;
        // With nodes 1 and 4 at x = 0 the mask becomes 1 | 8 = 9.
        if (plane)
          for (int i = 1; i <= P; ++i)
            if (XQ(i) == 0.0)
              t.axis[static_cast<std::size_t>(e - 1)] |= std::uint8_t(1u << (i - 1));
        R.zero();
      },
      [](int, int, double) {});
  t.nodal = nodal;
  t.CYLIND = o.CYLIND;
  t.N4 = average_shape_table(o.IQUARF, 4);
  t.N3 = average_shape_table(o.IQUARF, 3);
  t.valid = true;
  ++t.forms;
}

}  // namespace

bool PointFactorCache::check_mesh(const ProjectionMesh& pm) {
  if (same_mesh(*this, pm)) return true;
  for (auto& t : tables) t.valid = false;
  for (auto& t : jacobians) t.valid = false;
  return false;
}

const JacobianTable& PointFactorCache::jacobian(const ProjectionMesh& pm, int code, double CYLIND) {
  const bool nodal = nodal_rule(code);
  check_mesh(pm);
  JacobianTable& t = jacobians[nodal ? 1 : 0];
  // Compared by bits: a NaN matches itself, while 0.0 and -0.0 count as different sections.
  if (t.valid && std::memcmp(&t.CYLIND, &CYLIND, sizeof CYLIND) == 0) return t;
  t.valid = false;
  t.G.allocate(5, 4, pm.NEL);
  const RuleBasis& b = rule_basis(code);
  Vec4 XQ, ZQ;
  for (int e = 1; e <= pm.NEL; ++e) {
    if (element_nodes(pm.IE, e) != 4) continue;
    element_coordinates(pm, e, 4, XQ, ZQ);
    for (int k = 1; k <= 4; ++k) {
      double P[4], DETJ;
      scaled_inverse_jacobian(XQ, ZQ, b.DNSS[k - 1], b.DNTT[k - 1], P, DETJ);
      for (int c = 0; c < 4; ++c) t.G(c + 1, k, e) = P[c];
      t.G(5, k, e) = point_factor(DETJ, CYLIND, b.N[k - 1], XQ);
    }
  }
  t.CYLIND = CYLIND;
  t.valid = true;
  ++t.forms;
  return t;
}

const PointFactorTable& PointFactorCache::factors(const ProjectionMesh& pm, const QuadOptions& o) {
  const bool nodal = nodal_rule(o.IQUARF);
  check_mesh(pm);
  PointFactorTable& t = tables[nodal ? 1 : 0];
  if (!t.valid || std::memcmp(&t.CYLIND, &o.CYLIND, sizeof o.CYLIND) != 0) form(t, pm, o, nodal);
  return t;
}

}  // namespace qwm
