#pragma once
// A strip one element high for the transport routines: n square elements of
// side h along x (quadrilaterals), nodes 2k - 1 at the bottom and 2k at the
// top of column k, NNP = 2 (n + 1) of MAXNP = NNP + spare.  Neighbour lists
// ascending, the band set; chemistry boundary tables sized for a few sides
// of each kind; one component of at most three variables.
#include <algorithm>
#include <cmath>
#include <sstream>

#include "chemistry/transport/transport.hpp"
#include "core/node_matrix.hpp"
#include "setup/condition_counts.hpp"
#include "setup/model.hpp"
#include "setup/state/matrix.hpp"
#include "setup/state/mesh.hpp"
#include "solvers/sparse_direct_plugin.hpp"
#include "test_support.hpp"

namespace qwm::testing {

struct TransportStrip {
  std::ostringstream out;
  std::istringstream in;
  Model m{out, in};
  TempDir t;
  int ncol = 0;
  double h = 0.0;

  explicit TransportStrip(int n, double length = 1.0, int spare = 2) {
    ncol = n + 1;
    h = length / n;
    auto& x = m.maxima;
    x.MAXEL = n;
    x.MAXNP = 2 * ncol + spare;
    x.MXBNP = x.MXBES = 2 * ncol;
    x.MXJBD = 9;
    x.MXKBD = 6;
    x.MXBW = 9;
    x.MXMAT = 1;
    x.MXPRP = x.MXPRPF = x.MXPRPT = 10;
    x.MXCMP = 2;
    x.MXKIV = 1;
    x.MXKIR = 2;
    x.MXSPC = 4;
    x.MXSPC2 = 6;
    x.MXEQS = 2;
    x.MXRXN = 6;
    x.MXNSCM = x.MXNSKV = x.MXNSPR = x.MXNSZ = 4;
    x.MXCKV = 3;
    for (int* p : {&x.MXVESC, &x.MXCESC, &x.MXNESC}) *p = 4;
    for (int* p : {&x.MXVNP, &x.MXCNPC, &x.MXNNPC, &x.MXDNPC}) *p = 6;
    for (int* p :
         {&x.MXSPRC, &x.MXWPRC, &x.MXVPRC, &x.MXCPRC, &x.MXNPRC, &x.MXDPRC, &x.MXSEL, &x.MXWNP})
      *p = 3;
    m.gen.NDIM = 2;
    m.gen.NIEDIM = 5;
    m.gen.NPEMAX = 4;
    m.state.allocate(m.maxima, m.gen);
    m.addon.allocate(m.maxima, m.gen);
    m.gen.NNP = 2 * ncol;
    m.gen.NEL = n;
    m.geometry.XZ.allocate(x.MAXNP, 2);
    m.geometry.IE.allocate(n, 5);
    for (int k = 1; k <= ncol; ++k) {
      m.geometry.XZ(2 * k - 1, 1) = m.geometry.XZ(2 * k, 1) = (k - 1) * h;
      m.geometry.XZ(2 * k, 2) = h;
    }
    for (int e = 1; e <= n; ++e) {
      const int a = 2 * e - 1, b = 2 * e + 1, c = 2 * e + 2, d = 2 * e;
      for (int p = 1; p <= 4; ++p) m.geometry.IE(e, p) = (p == 1 ? a : p == 2 ? b : p == 3 ? c : d);
      m.geometry.IE(e, 5) = 1;
    }
    build_lists();
    m.chem_counts.NOCM = 1;
    m.chem_counts.NOKIV = 0;
    m.state.chem.INDTC(1) = 1;
    auto& o = m.opt;
    o.KSS = 1;
    o.W = o.WV = 0.5;
    o.LGRN = 0;
    o.IQUAD = 0;
    o.IPNTS = 0;
    o.DELT = 1.0;
    o.NPITER = 5000;
    o.OMI = 1.0;
    o.OMSSOR = 1.0;
    o.KNORMP = 1;
    m.precision.EPSM = std::ldexp(1.0, -53);
    m.precision.SQEPSM = std::ldexp(1.0, -26);
    m.fid.IUNIT_PRINT = 1095;
    m.io.units.open(1095, t / "transport.out", true);
  }

  void build_lists() {
    auto& LRN = m.state.mesh.LRN;
    auto& NT = m.state.mesh.NT;
    auto& ND = m.state.mesh.ND;
    const int nnp = m.gen.NNP;
    int njbd = 0, ihalfb = 0;
    for (int i = 1; i <= nnp; ++i) {
      LRN(1, i) = i;
      NT(i) = 1;
    }
    for (int e = 1; e <= m.gen.NEL; ++e)
      for (int p = 1; p <= 4; ++p) {
        const int i = m.geometry.IE(e, p);
        m.state.mesh.AUNIT(i) += h * h / 4;
        for (int q = 1; q <= 4; ++q) {
          const int j = m.geometry.IE(e, q);
          ihalfb = std::max(ihalfb, std::abs(i - j));
          bool found = false;
          for (int k = 1; k <= NT(i); ++k) found = found || LRN(k, i) == j;
          if (!found) LRN(++NT(i), i) = j;
        }
      }
    for (int i = 1; i <= nnp; ++i) {
      std::sort(&LRN(1, i), &LRN(1, i) + NT(i));
      for (int a = 1; a <= NT(i); ++a)
        if (LRN(a, i) == i) ND(i) = a;
      njbd = std::max(njbd, NT(i));
    }
    m.geometry.NJBD = njbd;
    m.setup_values.IHALFB = ihalfb;
    m.setup_values.IHBP = ihalfb + 1;
    m.setup_values.IBAND = 2 * ihalfb + 1;
  }

  int bottom(int k) const { return 2 * k - 1; }
  int top(int k) const { return 2 * k; }

  // Position of node n in element e (0 when not in it).
  int position(int e, int n) const {
    for (int p = 1; p <= 4; ++p)
      if (m.geometry.IE(e, p) == n) return p;
    return 0;
  }

  // A side a-b of element e into one kind's tables (new list entries for
  // both nodes), with outward normal (nx, nz) and length L; returns the
  // side number.
  enum class Kind { variable, cauchy, neumann };
  int side(Kind kind, int e, int a, int b, double nx, double nz, double L) {
    auto& c = m.state.chem;
    auto& bc_counts = m.chem_condition_counts;
    int* count = kind == Kind::variable ? &bc_counts.NVESC
                 : kind == Kind::cauchy ? &bc_counts.NCESC
                                        : &bc_counts.NNESC;
    int* nodes = kind == Kind::variable ? &bc_counts.NVNPC
                 : kind == Kind::cauchy ? &bc_counts.NCNPC
                                        : &bc_counts.NNNPC;
    IArr1& list = kind == Kind::variable ? c.NPVB : kind == Kind::cauchy ? c.NPCB : c.NPNB;
    IArr2& table = kind == Kind::variable ? c.ISV : kind == Kind::cauchy ? c.ISC : c.ISN;
    IArr1& elements = kind == Kind::variable ? c.MVES : kind == Kind::cauchy ? c.MCES : c.MNES;
    RArr2& dcos = kind == Kind::variable ? c.DCOSLV : kind == Kind::cauchy ? c.DCOSLC : c.DCOSLN;
    const int s = ++*count;
    auto entry = [&](int node) {
      for (int i = 1; i <= *nodes; ++i)
        if (list(i) == node) return i;
      list(++*nodes) = node;
      return *nodes;
    };
    table(1, s) = entry(a);
    table(2, s) = entry(b);
    table(3, s) = position(e, a);
    table(4, s) = position(e, b);
    elements(s) = e;
    dcos(1, s) = nx;
    dcos(2, s) = nz;
    dcos(3, s) = L;
    return s;
  }

  // Dirichlet entry at node `node`: TD and CDBD of column 1 both `value`.
  void dirichlet(int node, double value) {
    const int i = ++m.chem_condition_counts.NDNPC;
    m.state.chem.NPDB(i) = node;
    m.state.chem.TD(i, 1) = value;
    m.state.chem.CDBD(i, 1) = value;
  }

  // Coefficient (i, j) of CMATRX in the storage of IPNTS.
  double coefficient(int i, int j) {
    if (m.opt.IPNTS <= 0) {
      const int col = j - i + m.setup_values.IHBP;
      return col < 1 || col > m.setup_values.IBAND ? 0.0 : m.state.mat.CMATRX(i, col);
    }
    ConstNodeRows C = node_rows(static_cast<const RArr2&>(m.state.mat.CMATRX), m.geometry.NJBD);
    for (int k = 1; k <= m.geometry.NJBD; ++k)
      if (m.state.mesh.LRN(k, i) == j) return C(i, k);
    return 0.0;
  }
};

// The solver storage and sinks of a transport solve in a test.
struct TestSolver {
  SolverWork work;
  Y12MBandFrontEnd sparse;
  NoIterationRecord record;
  SolverSinks sinks;
  TestSolver(Model& m)
      : sparse(m.precision.EPSM), sinks{m.con(), m.unit(m.fid.IUNIT_PRINT), record, &sparse} {
    work.allocate(m.maxima.MAXNP, m.maxima.MXJBD);
  }
};

}  // namespace qwm::testing
