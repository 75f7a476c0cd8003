/*
 * Builds a complete model in memory that an assembly routine can run on, and turns what it leaves
 * in the matrix and right-hand side into plain vectors for comparison. The constructor works in a
 * fixed order: maxima, allocation, coordinates and elements, neighbour lists, then values. A test
 * may change options afterwards, assembles into the model, and reads the result back. The dense
 * expansion picks its decoding from the current options, so these must not change between assembly
 * and reading.
 */
#pragma once
// A small flow model for the assembly tests (and the assembly benchmark): a
// sheared grid of (nx x nz) cells, the last column of cells (or every cell)
// split into two triangles each, every
// array allocated, node-neighbour lists and band widths derived from the
// elements, and every element and point value set to distinct non-trivial
// values.
#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

#include "setup/model.hpp"
#include "setup/state/heat.hpp"
#include "setup/state/matrix.hpp"
#include "setup/state/mesh.hpp"
#include "setup/state/track.hpp"
#include "solvers/selection.hpp"
#include "test_support.hpp"

namespace qwm::flowtest {

using Dense = std::vector<std::vector<double>>;

struct AssemblyFixture {
  // The streams are declared before the model because members are built in this order and the
  // model's constructor receives them.
  std::ostringstream out;
  std::istringstream in;
  Model m{out, in};
  int nx, nz;

  enum Split { none, last_column, all };
  AssemblyFixture(int nx_ = 3, int nz_ = 2, Split split = last_column) : nx(nx_), nz(nz_) {
    const int nnp = (nx + 1) * (nz + 1);
    // A split cell adds one element: the default 3 x 2 grid has 12 nodes and 6 + 2 = 8 elements,
    // or 12 elements when every cell is split.
    const int nel = nx * nz + (split == all ? nx * nz : split == last_column ? nz : 0);
    auto& x = m.maxima;
    x.MAXEL = nel;
    x.MAXNP = nnp;
    // An inner node touches four cells and so has at most nine neighbours, itself included.
    x.MXJBD = 9;
    x.MXKBD = 6;
    // Opposite corners of a cell differ by nz + 2 in number, which gives a full band of 2(nz + 2)
    // + 1 columns: 9 for nz = 2. Smaller grids still get 9.
    x.MXBW = 2 * (nz + 2) + 1 > 9 ? 2 * (nz + 2) + 1 : 9;
    x.MXMAT = 2;
    x.MXPRPF = 11;
    x.MXPRPT = 8;
    x.MXSPC = 3;
    x.MXCMP = 1;
    x.MXCKV = 1;
    x.MXSEL = 3;
    x.MXSPR = 3;
    x.MXWNP = 3;
    x.MXWPR = 3;
    // These three must be set before the allocation, which is given gen along with the maxima.
    m.gen.NDIM = 2;
    m.gen.NIEDIM = 5;
    m.gen.NPEMAX = 4;
    m.state.allocate(m.maxima, m.gen);
    m.gen.NNP = nnp;
    m.gen.NEL = nel;
    m.geometry.XZ.allocate(nnp, 2);
    m.geometry.IE.allocate(nel, 5);
    for (int i = 0; i <= nx; ++i)
      for (int j = 0; j <= nz; ++j) {
        const int n = node(i, j);
        // The shear keeps cell sides off the axes. With nz = 2, node(1, 1) is node 5 and lies at
        // (2.3, 0.85).
        m.geometry.XZ(n, 1) = 1.0 + i * 1.2 + 0.1 * j;
        m.geometry.XZ(n, 2) = j * 0.8 + 0.05 * i;
      }
    int e = 0;
    for (int i = 0; i < nx; ++i)
      for (int j = 0; j < nz; ++j) {
        // Corners run counter-clockwise. Both triangles of a split cell share the diagonal n1 to
        // n3 and keep that direction; a 0 in the fourth place marks a triangle.
        const int n1 = node(i, j), n2 = node(i + 1, j), n3 = node(i + 1, j + 1),
                  n4 = node(i, j + 1);
        if (split == all || (split == last_column && i == nx - 1)) {
          set_element(++e, {n1, n2, n3, 0}, 2);
          set_element(++e, {n1, n3, n4, 0}, 2);
        } else {
          set_element(++e, {n1, n2, n3, n4}, 1);
        }
      }
    neighbour_lists();
    // materials
    for (int mat = 1; mat <= 2; ++mat) {
      auto& P = m.state.flow.PROPF;
      P(1, mat) = 0.02 * mat;
      P(2, mat) = 0.004;
      P(3, mat) = 0.4;
      P(10, mat) = 0.05;
      m.state.heat.PROPT(7, mat) = 2e-4;
    }
    m.tilt.CSFE = 1.0;
    m.tilt.SNFE = 0.0;
    m.opt.KGRAV = 1;
    m.opt.DELT = 0.5;
    m.opt.WF = 0.6;
    m.opt.WVF = 0.7;
    // Selects the transient process in form(); a test of steady storage sets it to 0.
    m.opt.KSSF = 1;
    auto& f = m.state.flow;
    for (int L = 1; L <= nel; ++L)
      for (int k = 1; k <= 4; ++k) {
        // Rises by 0.01 per element and 0.03 per point: element 2, point 3 gives 0.11, hence TH
        // 0.41. Triangles get a fourth point too.
        const double s = 0.01 * (L + 3 * k);
        f.TH(k, L) = 0.3 + s;
        f.DTH(k, L) = 0.01 + 0.1 * s;
        f.EFFPOR(k, L) = 0.38 + 0.1 * s;
        f.RHOM(k, L) = 1.0 + 0.2 * s;
        f.AKHC(1, k, L) = 1.0 + s;
        f.AKHC(2, k, L) = 0.5 + s;
        f.AKHC(3, k, L) = 0.1 * s;
        f.VHGRV(1, k, L) = 0.3 - s;
        f.VHGRV(2, k, L) = -0.2 + 2 * s;
        f.WETAB(k, L) = 0.3 * std::sin(L + k);
      }
    for (int n = 1; n <= nnp; ++n) {
      // The three head vectors have their own offsets and slopes, so taking one for another
      // changes the assembled numbers.
      f.HP(n) = -1.0 + 0.1 * n;
      f.HW(n) = -0.9 + 0.08 * n;
      f.HSTAR(n) = -1.1 + 0.07 * n;
      f.QLND(n) = 0.01 * std::cos(n);
      m.state.heat.TR(n) = 10.0 + 0.3 * n;
      m.state.heat.TRP(n) = 10.0 + 0.25 * n;
      m.state.track.RLGRNR(n, 2, 1) = 0.02 * std::sin(3.0 * n);
      m.state.chem.DTI(n, 1) = 1.0 / (0.4 + 0.05 * n);
    }
  }

  // Numbers start at 1 and run up a column before moving to the next, so with nz = 2 column 1
  // starts at node 4.
  int node(int i, int j) const { return i * (nz + 1) + j + 1; }

  void set_element(int e, std::array<int, 4> n, int mat) {
    for (int k = 1; k <= 4; ++k) m.geometry.IE(e, k) = n[k - 1];
    m.geometry.IE(e, 5) = mat;
  }

  // LRN, NT, ND, NJBD and the band widths from the element table.
  void neighbour_lists() {
    const int nnp = m.gen.NNP;
    // Entry 0 stays unused, as node numbers start at 1.
    std::vector<std::vector<int>> nb(nnp + 1);
    int half = 0;
    for (int L = 1; L <= m.gen.NEL; ++L) {
      const int nen = m.geometry.IE(L, 4) == 0 ? 3 : 4;
      for (int a = 1; a <= nen; ++a)
        for (int b = 1; b <= nen; ++b) {
          // The pairs include a = b, so a node is in its own list and its diagonal slot exists.
          nb[m.geometry.IE(L, a)].push_back(m.geometry.IE(L, b));
          half = std::max(half, std::abs(m.geometry.IE(L, a) - m.geometry.IE(L, b)));
        }
    }
    int njbd = 0;
    for (int I = 1; I <= nnp; ++I) {
      auto& v = nb[I];
      std::sort(v.begin(), v.end());
      // Elements sharing an edge enter the same pair twice; sorting first brings duplicates
      // together and leaves each list ascending.
      v.erase(std::unique(v.begin(), v.end()), v.end());
      for (int k = 1; k <= m.maxima.MXJBD; ++k) m.state.mesh.LRN(k, I) = 0;
      for (size_t k = 0; k < v.size(); ++k) {
        m.state.mesh.LRN(k + 1, I) = v[k];
        // ND holds the diagonal's place within the list, not a node number.
        if (v[k] == I) m.state.mesh.ND(I) = static_cast<int>(k + 1);
      }
      m.state.mesh.NT(I) = static_cast<int>(v.size());
      njbd = std::max(njbd, static_cast<int>(v.size()));
    }
    m.geometry.NJBD = njbd;
    // For nz = 2 the half width is 4, so the diagonal sits in column 5 of a 9-column band.
    m.setup_values.IHALFB = half;
    m.setup_values.IHBP = half + 1;
    m.setup_values.IBAND = 2 * half + 1;
  }

  StorageForm form() const {
    return storage_for(m.opt.KSSF > 0 ? Process::flow_transient : Process::flow_steady,
                       m.opt.IPNTSF, m.opt.LGRNF);
  }

  // The assembled matrix expanded to dense rows; a half band is mirrored.
  Dense dense() {
    const int nnp = m.gen.NNP;
    // Row and column 0 are padding, so A is indexed by node number.
    Dense A(nnp + 1, std::vector<double>(nnp + 1, 0.0));
    auto& C = m.state.mat.CMATRX;
    const int ihbp = m.setup_values.IHBP, half = m.setup_values.IHALFB;
    switch (form()) {
      case StorageForm::node_neighbour: {
        auto rows = node_rows(C, m.geometry.NJBD);
        for (int I = 1; I <= nnp; ++I)
          for (int k = 1; k <= m.state.mesh.NT(I); ++k) A[I][m.state.mesh.LRN(k, I)] += rows(I, k);
        break;
      }
      // Column J - I + ihbp holds entry (I, J): with a half width of 4, row 6 keeps column 2 in
      // slot 1 and column 10 in slot 9.
      case StorageForm::full_band:
        for (int I = 1; I <= nnp; ++I)
          for (int J = std::max(1, I - half); J <= std::min(nnp, I + half); ++J)
            A[I][J] = C(I, J - I + ihbp);
        break;
      case StorageForm::half_band:
        for (int I = 1; I <= nnp; ++I)
          for (int J = I; J <= std::min(nnp, I + half); ++J) {
            // Only the upper part is stored, with the diagonal in slot 1; entry (3, 5) is in slot
            // 3.
            A[I][J] = C(I, J - I + 1);
            A[J][I] = A[I][J];
          }
        break;
    }
    return A;
  }
  // Unlike dense(), this vector starts at 0: node n is at index n - 1. Entries beyond NNP are left
  // out.
  std::vector<double> rhs() const {
    const auto& R = m.state.mat.RVCTR;
    return std::vector<double>(R.begin(), R.begin() + m.gen.NNP);
  }
};

}  // namespace qwm::flowtest
