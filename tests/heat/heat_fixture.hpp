#pragma once
// A strip one element high for the heat routines: n square elements on
// [x0, x0 + length] (element side h = length / n), of quadrilaterals,
// triangles (each square cut along its rising diagonal) or both
// (quadrilaterals ending in one square of triangles).  Nodes 2k - 1 at the
// bottom and 2k at the top of column k.  Every array is allocated; the
// neighbour lists, the band, the lumped nodal measures and uniform material
// values are set: rho Cw = 1, theta = 0.3, rho_b c_m = 0.7 (capacity C = 1),
// conduction lambda in both directions, velocity v along x.
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "core/node_matrix.hpp"
#include "heat/heat.hpp"
#include "setup/condition_counts.hpp"
#include "setup/model.hpp"
#include "setup/state/heat.hpp"
#include "setup/state/matrix.hpp"
#include "setup/state/mesh.hpp"
#include "test_support.hpp"

namespace qwm::testing {

enum class Strip { quads, triangles, mixed };

struct HeatFixture {
  std::ostringstream out;
  std::istringstream in;
  Model m{out, in};
  TempDir t;
  int ncol = 0;  // columns of nodes
  double h = 0.0;

  // `rows` > 1 (quadrilaterals or triangles): a block `rows` elements high, nodes
  // numbered up each column ((k - 1)(rows + 1) + r); the band is allocated
  // only when `band_width` asks for more than the strip's 9 columns;
  // `slots`: the neighbour-list length allocated (MXJBD).
  HeatFixture(int n, Strip kind, double x0 = 0.0, double length = 1.0, double v = 0.0,
              double lambda = 0.1, int rows = 1, int band_width = 9, int slots = 9) {
    ncol = n + 1;
    h = length / n;
    auto& x = m.maxima;
    const int nel =
        kind == Strip::quads ? n * rows : (kind == Strip::triangles ? 2 * n * rows : n + 1);
    const int nnp = (rows + 1) * ncol;
    x.MAXEL = nel;
    x.MAXNP = nnp;
    x.MXBNP = nnp;
    x.MXBES = nnp;
    x.MXJBD = slots;
    x.MXKBD = 6;
    x.MXBW = band_width;
    x.MXMAT = 2;
    x.MXPRPF = 11;
    x.MXPRP = 10;
    x.MXPRPT = 8;
    x.MXPRST = 4;
    x.MXDTCH = 2;
    x.MXCMP = 2;
    x.MXKIV = 1;
    x.MXSPC = 3;
    x.MXSPC2 = 4;
    x.MXSPM = 1;
    x.MXCKV = 3;
    x.MXSEL = 3;
    x.MXWNP = 3;
    x.MXVNP = 3;
    x.MXTRK1 = 16;
    x.MXTRK2 = 9;
    for (int* p : {&x.MXSPR, &x.MXSDP, &x.MXWPR, &x.MXWDP, &x.MXSPRC, &x.MXWPRC, &x.MXSPRT,
                   &x.MXSDPT, &x.MXWPRT, &x.MXWDPT, &x.MXCPRT, &x.MXCDPT, &x.MXNPRT, &x.MXNDPT,
                   &x.MXVPRT, &x.MXVDPT, &x.MXDPRT, &x.MXDDPT})
      *p = 3;
    for (int* p : {&x.MXCNPT, &x.MXCEST, &x.MXNNPT, &x.MXNEST, &x.MXVNPT, &x.MXVEST, &x.MXDNPT})
      *p = 6;
    // A block has room for variable sides along its boundary.
    if (rows > 1) x.MXVNPT = x.MXVEST = 2 * (n + rows) + 2;
    m.gen.NDIM = 2;
    m.gen.NIEDIM = 5;
    m.gen.NPEMAX = 4;
    m.state.allocate(m.maxima, m.gen);
    m.addon.allocate(m.maxima, m.gen);
    m.gen.NNP = nnp;
    m.gen.NEL = nel;
    m.gen.NOSP = 1;
    m.geometry.XZ.allocate(m.gen.NNP, 2);
    m.geometry.IE.allocate(nel, 5);
    const auto node = [&](int k, int r) { return (k - 1) * (rows + 1) + r; };
    for (int k = 1; k <= ncol; ++k)
      for (int r = 1; r <= rows + 1; ++r) {
        m.geometry.XZ(node(k, r), 1) = x0 + (k - 1) * h;
        m.geometry.XZ(node(k, r), 2) = (r - 1) * h;
      }
    int e = 0;
    for (int k = 1; k <= n; ++k)
      for (int r = 1; r <= rows; ++r) {
        const int a = node(k, r), b = node(k + 1, r), c = node(k + 1, r + 1), d = node(k, r + 1);
        const bool tri = kind == Strip::triangles || (kind == Strip::mixed && k == n);
        if (tri) {
          set_element(++e, a, b, c, 0);
          set_element(++e, a, c, d, 0);
        } else {
          set_element(++e, a, b, c, d);
        }
      }
    build_lists();
    m.geometry.IELTYP = kind == Strip::quads ? 4 : (kind == Strip::triangles ? 3 : 0);
    // Materials: rho_b c_m = 1 x 0.7, tortuosity 1, porosity 0.3.
    auto& P = m.state.chem.PROP;
    P(4, 1) = 1.0;
    P(7, 1) = 0.3;
    P(8, 1) = 1.0;
    auto& PT = m.state.heat.PROPT;
    PT(4, 1) = 0.7;
    PT(5, 1) = PT(6, 1) = lambda;
    auto& f = m.state.flow;
    for (int el = 1; el <= nel; ++el)
      for (int p = 1; p <= 4; ++p) {
        f.RHO(p, el) = 1.0;
        f.TH(p, el) = f.THP(p, el) = 0.3;
        f.EFFPOR(p, el) = 0.3;
      }
    for (int i = 1; i <= m.gen.NNP; ++i) {
      f.RHON(i) = f.RHONP(i) = 1.0;
      f.THN(i) = 0.3;
      f.RHOBN(i) = 1.0;
      m.state.heat.SHTMN(i) = 0.7;
      f.VXZ(i, 1) = f.VXZP(i, 1) = v;
      // Every node of a one-element-high strip lies on the mesh boundary.
      const int k = (i - 1) / (rows + 1) + 1, r = (i - 1) % (rows + 1) + 1;
      m.state.mesh.IBT(i) = k == 1 || k == ncol || r == 1 || r == rows + 1 ? 5 : 0;
    }
    auto& o = m.opt;
    o.SPHTW = 1.0;
    o.W = 1.0;
    o.KSS = 0;
    o.LGRNT = 0;
    o.IPNTS = 0;
    o.IQUAD = 0;
    o.DELT = 1.0;
    o.TOLAT = 1e-12;
    o.NPITER = 5000;
    o.OMI = 1.0;
    o.OMSSOR = 1.0;
    o.KNORMP = 1;
    m.precision.EPSM = std::ldexp(1.0, -53);
    m.solver_values.EPSG = 1e-13;
    m.fid.IUNIT_PRINT = 1095;
    m.io.units.open(1095, t / "heat.out", true);
  }

  void set_element(int e, int a, int b, int c, int d) {
    auto& IE = m.geometry.IE;
    IE(e, 1) = a;
    IE(e, 2) = b;
    IE(e, 3) = c;
    IE(e, 4) = d;
    IE(e, 5) = 1;
  }

  // Neighbour lists (the node itself first), band and lumped measures.
  void build_lists() {
    auto& LRN = m.state.mesh.LRN;
    auto& NT = m.state.mesh.NT;
    auto& ND = m.state.mesh.ND;
    auto& AU = m.state.mesh.AUNIT;
    const int nnp = m.gen.NNP;
    int njbd = 0, ihalfb = 0;
    for (int i = 1; i <= nnp; ++i) {
      LRN(1, i) = i;
      NT(i) = 1;
      ND(i) = 1;
    }
    for (int e = 1; e <= m.gen.NEL; ++e) {
      const int nen = m.geometry.IE(e, 4) != 0 ? 4 : 3;
      for (int p = 1; p <= nen; ++p) {
        const int i = m.geometry.IE(e, p);
        m.state.mesh.LRL(++m.state.mesh.NLRL(i), i) = e;
      }
      const double share = nen == 4 ? h * h / 4 : h * h / 6;
      for (int p = 1; p <= nen; ++p) {
        const int i = m.geometry.IE(e, p);
        AU(i) += share;
        for (int q = 1; q <= nen; ++q) {
          const int j = m.geometry.IE(e, q);
          ihalfb = std::max(ihalfb, std::abs(i - j));
          bool found = false;
          for (int k = 1; k <= NT(i); ++k) found = found || LRN(k, i) == j;
          if (!found) LRN(++NT(i), i) = j;
        }
      }
    }
    // Ascending lists (the incomplete factorisation needs them); ND follows.
    for (int i = 1; i <= nnp; ++i) {
      for (int a = 1; a <= NT(i); ++a)
        for (int b = a + 1; b <= NT(i); ++b)
          if (LRN(b, i) < LRN(a, i)) std::swap(LRN(a, i), LRN(b, i));
      for (int a = 1; a <= NT(i); ++a)
        if (LRN(a, i) == i) ND(i) = a;
      njbd = std::max(njbd, NT(i));
    }
    m.geometry.NJBD = njbd;
    m.setup_values.IHALFB = ihalfb;
    m.setup_values.IHBP = ihalfb + 1;
    m.setup_values.IBAND = 2 * ihalfb + 1;
  }

  // The element holding both nodes i and j, and their positions in it.
  int element_of(int i, int j, int& pi, int& pj) const {
    for (int e = 1; e <= m.gen.NEL; ++e) {
      pi = pj = 0;
      for (int p = 1; p <= 4; ++p) {
        if (m.geometry.IE(e, p) == i && i != 0) pi = p;
        if (m.geometry.IE(e, p) == j && j != 0) pj = p;
      }
      if (pi && pj) return e;
    }
    return 0;
  }

  // The vertical end side of column k (1 or ncol): nodes bottom, top.
  int bottom(int k) const { return 2 * k - 1; }
  int top(int k) const { return 2 * k; }

  // Dirichlet nodes at both nodes of column k with profile p (value T).
  void dirichlet(int k, int p, double T) {
    auto& hs = m.state.heat;
    auto& heat_counts = m.heat_condition_counts;
    for (int node : {bottom(k), top(k)}) {
      ++heat_counts.NDNPT;
      hs.NPDBT(heat_counts.NDNPT) = node;
      hs.IDTYPT(heat_counts.NDNPT) = p;
      m.state.mesh.IBT(node) = 1;
    }
    hs.TDB(p) = T;
    heat_counts.NDPRT = std::max(heat_counts.NDPRT, p);
  }

  // A variable side at the end column k (outward normal -1 at column 1,
  // +1 at the last), profile p with incoming temperature T.
  void variable_side(int k, int p, double T) {
    auto& hs = m.state.heat;
    auto& heat_counts = m.heat_condition_counts;
    const int a = bottom(k), b = top(k);
    int pa = 0, pb = 0;
    const int e = element_of(a, b, pa, pb);
    const int s = ++heat_counts.NVEST;
    hs.NPVBT(++heat_counts.NVNPT) = a;
    hs.ISVT(1, s) = heat_counts.NVNPT;
    hs.NPVBT(++heat_counts.NVNPT) = b;
    hs.ISVT(2, s) = heat_counts.NVNPT;
    hs.ISVT(3, s) = pa;
    hs.ISVT(4, s) = pb;
    hs.MVEST(s) = e;
    hs.IVTYPT(s) = p;
    hs.DCOSLVT(1, s) = k == 1 ? -1.0 : 1.0;
    hs.DCOSLVT(3, s) = h;
    hs.TVB(p) = T;
    for (int node : {a, b})
      if (m.state.mesh.IBT(node) != 1) m.state.mesh.IBT(node) = 2;
  }

  HeatSettings settings() { return heat_settings(m); }
  HeatArrays arrays() { return heat_arrays(m); }

  double x(int node) const { return m.geometry.XZ(node, 1); }

  // Coefficient of row i, column j of CMATRX in the storage of IPNTS.
  double coefficient(int i, int j) {
    const auto& LRN = m.state.mesh.LRN;
    if (m.opt.IPNTS <= 0) return m.state.mat.CMATRX(i, j - i + m.setup_values.IHBP);
    ConstNodeRows C = node_rows(static_cast<const RArr2&>(m.state.mat.CMATRX), m.geometry.NJBD);
    for (int k = 1; k <= m.geometry.NJBD; ++k)
      if (LRN(k, i) == j) return C(i, k);
    return 0.0;
  }

  // The largest nodal error against f(x).
  template <class F>
  double max_error(F f) const {
    double e = 0.0;
    for (int i = 1; i <= m.gen.NNP; ++i) e = std::max(e, std::abs(m.state.heat.TR(i) - f(x(i))));
    return e;
  }
};

}  // namespace qwm::testing

namespace qwm::testing {

// Runs the registered heat routines as the executive calls them.
struct HeatRun {
  HeatFixture& f;
  int step_number = 0;
  explicit HeatRun(HeatFixture& fx) : f(fx) {
    register_heat_services(f.m.setup_services, f.m.executive_services);
  }
  Model& m() { return f.m; }

  // One steady solve; the Dirichlet temperatures then go into TR.
  void steady() {
    auto& h = m().state.heat;
    m().opt.KSS = 0;
    m().executive_services.DISPT(m());
    for (int i = 1; i <= m().gen.NNP; ++i) h.TRW(i) = h.TR(i);
    m().executive_services.HEATS(m());
    for (int k = 1; k <= m().heat_condition_counts.NDNPT; ++k)
      if (h.IDTYPT(k) != 0) h.TR(h.NPDBT(k)) = h.TDB(h.IDTYPT(k));
  }

  // One time step: Dirichlet temperatures into TRP, the solve, TRP := TR.
  void step() {
    auto& h = m().state.heat;
    m().opt.KSS = 1;
    ++step_number;
    for (int k = 1; k <= m().heat_condition_counts.NDNPT; ++k)
      if (h.IDTYPT(k) != 0) h.TRP(h.NPDBT(k)) = h.TDB(h.IDTYPT(k));
    m().executive_services.DISPT(m());
    for (int i = 1; i <= m().gen.NNP; ++i) h.TRW(i) = h.TR(i);
    m().executive_services.HEATT(m(), 1e-13, step_number, 0);
    for (int i = 1; i <= m().gen.NNP; ++i) h.TRP(i) = h.TR(i);
  }
};

}  // namespace qwm::testing
