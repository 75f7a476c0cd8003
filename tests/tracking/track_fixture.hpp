#pragma once
// A small mesh for the tracking: nx by ny rectangles of size hx by hz from
// the origin, as quadrilaterals or each cut into two triangles along the
// diagonal from its lower left corner; node (i, j) is number
// j (nx + 1) + i + 1.  Boundary nodes carry code 5, inner nodes 0; the work
// sub-meshes are built on demand.  The main printout is open on a temporary
// file.
#include <sstream>
#include <string>

#include "setup/model.hpp"
#include "setup/state/mesh.hpp"
#include "test_support.hpp"
#include "tracking/kernels.hpp"
#include "tracking/tracking.hpp"

namespace qwm::testing {

struct TrackFixture {
  std::ostringstream out;
  std::istringstream in;
  Model m{out, in};
  TempDir t;
  int nx, ny;
  bool tri;

  TrackFixture(int nx_, int ny_, bool triangles = false, double hx = 1.0, double hz = 1.0)
      : nx(nx_), ny(ny_), tri(triangles) {
    const int nnp = (nx + 1) * (ny + 1), nel = nx * ny * (tri ? 2 : 1);
    auto& x = m.maxima;
    x.MAXNP = nnp;
    x.MAXEL = nel;
    x.MXKBD = 8;
    x.MXTRK1 = 40;
    x.MXTRK2 = 40;
    x.MXCKV = 3;
    m.gen.NDIM = 2;
    m.gen.NIEDIM = 5;
    m.gen.NPEMAX = 4;
    m.state.allocate(m.maxima, m.gen);
    m.addon.allocate(m.maxima, m.gen);
    m.gen.NNP = nnp;
    m.gen.NEL = nel;
    m.geometry.XZ.allocate(nnp, 2);
    m.geometry.IE.allocate(nel, 5);
    for (int j = 0; j <= ny; ++j)
      for (int i = 0; i <= nx; ++i) {
        m.geometry.XZ(node(i, j), 1) = i * hx;
        m.geometry.XZ(node(i, j), 2) = j * hz;
      }
    int e = 0;
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        const int a = node(i, j), b = node(i + 1, j), c = node(i + 1, j + 1), d = node(i, j + 1);
        if (tri) {
          set_element(++e, a, b, c, 0);
          set_element(++e, a, c, d, 0);
        } else {
          set_element(++e, a, b, c, d);
        }
      }
    m.geometry.IELTYP = tri ? 3 : 4;
    lists();
    for (int j = 0; j <= ny; ++j)
      for (int i = 0; i <= nx; ++i) {
        const bool edge = i == 0 || j == 0 || i == nx || j == ny;
        m.state.mesh.IB(node(i, j)) = edge ? 5 : 0;
      }
    m.fid.IUNIT_PRINT = 1095;
    m.io.units.open(1095, t / "p.out", true);
  }

  // The elements around every node, in element order.
  void lists() {
    for (int n = 1; n <= m.gen.NNP; ++n) m.state.mesh.NLRL(n) = 0;
    for (int k = 1; k <= m.gen.NEL; ++k)
      for (int j = 1; j <= 4; ++j) {
        const int n = m.geometry.IE(k, j);
        if (n == 0) continue;
        const int c = ++m.state.mesh.NLRL(n);
        m.state.mesh.LRL(c, n) = k;
      }
  }

  int node(int i, int j) const { return j * (nx + 1) + i + 1; }
  void set_element(int e, int a, int b, int c, int d) {
    m.geometry.IE(e, 1) = a;
    m.geometry.IE(e, 2) = b;
    m.geometry.IE(e, 3) = c;
    m.geometry.IE(e, 4) = d;
    m.geometry.IE(e, 5) = 1;
  }

  // Builds the heat and transport sub-mesh (use 2) or the flow one (use 1)
  // with counts n1, n2 and tracking option opt.
  void submesh(int use, int n1, int n2, int opt) {
    auto& exits = use == 1 ? m.addon.nsexw.NSEXWF : m.addon.nsexw.NSEXW;
    exits(1) = n1;
    exits(2) = n2;
    (use == 1 ? m.opt.TRKPF : m.opt.TRKPT) = opt;
    ADVWRK(m, use);
  }

  // The same velocity (vx, vz) at every node.
  RArr2 uniform(double vx, double vz) const {
    RArr2 v(m.maxima.MAXNP, 2);
    for (int n = 1; n <= m.gen.NNP; ++n) {
      v(n, 1) = vx;
      v(n, 2) = vz;
    }
    return v;
  }

  std::string printout() {
    m.io.units.flush_all();
    return read_file(t / "p.out");
  }
};

}  // namespace qwm::testing
