#pragma once
// Small meshes and a model around them for the velocity and projection tests.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <sstream>
#include <vector>

#include "core/array.hpp"
#include "flow/velocity/velocity.hpp"
#include "setup/model.hpp"

namespace qwm::testing {

struct Node {
  double x, z;
};
// Four node numbers (0 in the fourth for a triangle) and the material.
using Element = std::array<int, 5>;

struct MeshModel {
  std::ostringstream out;
  std::istringstream in;
  Model m{out, in};

  MeshModel(const std::vector<Node>& nodes, const std::vector<Element>& els, double CYLIND = 0.0,
            int IQUARF = 11, int IQUAD = 11) {
    const int NNP = static_cast<int>(nodes.size()), NEL = static_cast<int>(els.size());
    m.gen.NNP = NNP;
    m.gen.NEL = NEL;
    m.gen.NDIM = 2;
    m.geometry.XZ.allocate(NNP, 2);
    m.geometry.IE.allocate(NEL, 5);
    for (int n = 1; n <= NNP; ++n) {
      m.geometry.XZ(n, 1) = nodes[n - 1].x;
      m.geometry.XZ(n, 2) = nodes[n - 1].z;
    }
    for (int e = 1; e <= NEL; ++e)
      for (int j = 1; j <= 5; ++j) m.geometry.IE(e, j) = els[e - 1][j - 1];
    m.tilt.CYLIND = CYLIND;
    m.tilt.CSFE = 1.0;
    m.tilt.SNFE = 0.0;
    m.opt.IQUARF = IQUARF;
    m.opt.IQUAD = IQUAD;
    // half band + 1 from the element table
    int hb = 0;
    for (const auto& e : els)
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
          if (e[i] && e[j]) hb = std::max(hb, std::abs(e[i] - e[j]));
    m.setup_values.IHBP = hb + 1;
    m.setup_values.IBAND = 2 * hb + 1;
  }
  int NNP() const { return m.gen.NNP; }
  int NEL() const { return m.gen.NEL; }
  double x(int n) const { return m.geometry.XZ(n, 1); }
  double z(int n) const { return m.geometry.XZ(n, 2); }
  RArr1 weights() {
    RArr1 a(NNP());
    NODVA5(m, a);
    return a;
  }
  // A point array (4, NEL) filled from f(e, k).
  template <class F>
  RArr2 points(F f) const {
    RArr2 a(4, NEL());
    for (int e = 1; e <= NEL(); ++e)
      for (int k = 1; k <= 4; ++k) a(k, e) = f(e, k);
    return a;
  }
  RArr2 uniform_points(double v) const {
    return points([v](int, int) { return v; });
  }
};

// The column: a unit square (nodes 1-4) under two triangles (4 3 6, 4 6 5),
// width 1, height 2; nodes 1, 4, 5 on x = 0.
inline std::vector<Node> column_nodes(double shift = 0.0) {
  return {{shift, 0}, {shift + 1, 0}, {shift + 1, 1}, {shift, 1}, {shift, 2}, {shift + 1, 2}};
}
inline std::vector<Element> column_elements(int mat_top = 1) {
  return {{1, 2, 3, 4, 1}, {4, 3, 6, 0, mat_top}, {4, 6, 5, 0, mat_top}};
}

// Material tables with every column distinct.
inline RArr2 distinct_table(int rows, int mats) {
  RArr2 t(rows, mats);
  for (int m = 1; m <= mats; ++m)
    for (int r = 1; r <= rows; ++r) t(r, m) = 0.1 * r + 1.0 * m;
  return t;
}

}  // namespace qwm::testing
