/*
 * Builds a complete Model in memory, without reading any input, so that flow boundary routines can
 * be run on a mesh small enough to check by hand. The constructor sizes and fills the model, and
 * the kind helpers then append conditions to it and raise its counts. A test next takes a system,
 * which zeroes the matrix and right side, and only then assembles into it. Solving and the
 * boundary budget read back whatever the model's arrays hold at that moment, since nearly
 * everything is shared through the one public model. Node, element, side and local numbers all
 * start at 1.
 */
#pragma once
// A model on a small grid of rectangles for the flow boundary tests: nodes
// row by row (x fastest), elements counter-clockwise, the mesh's boundary
// sides, boundary nodes and node-neighbour lists built as the set-up builds
// them, and helpers that append sides and nodes of each boundary kind the
// way the flow boundary input stores them.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <algorithm>
#include <sstream>
#include <vector>

#include "flow/boundary/flow_boundary.hpp"
#include "setup/condition_counts.hpp"
#include "setup/flow_boundary_maxima.hpp"
#include "setup/model.hpp"
#include "setup/state/flow_boundary.hpp"
#include "setup/state/matrix.hpp"
#include "setup/state/mesh.hpp"

namespace qwm::testing {

class BcFixture {
 public:
  // The streams must stay declared before the model: members are initialised in declaration order,
  // and the model is constructed from both.
  std::ostringstream out;
  std::istringstream in;
  Model m{out, in};

  // nx x nz nodes, spacing hx, hz, first node at (x0, 0); K isotropic.
  BcFixture(int nx, int nz, double hx = 1.0, double hz = 1.0, double x0 = 0.0, double K = 1.0)
      : nx_(nx), nz_(nz) {
    auto& x = m.maxima;
    auto& b = x.flow_boundary;  // the flow boundary kinds' maxima
    const int nnp = nx * nz, nel = (nx - 1) * (nz - 1);
    x.MAXEL = nel + 1;
    x.MAXNP = nnp + 2;  // spare rows that nothing may touch
    // A grid has 2 * (nx + nz) - 4 boundary nodes and as many boundary sides, so this size holds
    // the whole boundary. With 3 x 2 nodes that is 6 of each in room for 10.
    x.MXBNP = 2 * (nx + nz);
    x.MXBES = 2 * (nx + nz);
    // A node inside the grid touches four rectangles, which together hold nine distinct nodes,
    // itself included.
    x.MXJBD = 9;
    x.MXKBD = 4;
    // Full band width, 2 * (nx + 1) + 1, because the node numbers of one rectangle span nx + 1.
    // For nx = 4 this is 11; for nx = 2 it would be 7 and is raised to 9.
    x.MXBW = 2 * (nx + 1) + 1 > 9 ? 2 * (nx + 1) + 1 : 9;
    x.MXMAT = 2;
    x.MXPRPF = 11;
    x.MXPRPT = 8;
    x.MXSPC = 3;
    x.MXCMP = 2;
    x.MXKIV = 1;
    x.MXCKV = 3;
    for (int* p : {&b.MXVNPF, &b.MXVESF, &b.MXVPRF, &b.MXVDPF, &b.MXDNPF, &b.MXDPRF, &b.MXDDPF,
                   &b.MXCNPF, &b.MXCESF, &b.MXCPRF, &b.MXCDPF, &b.MXNNPF, &b.MXNESF, &b.MXNPRF,
                   &b.MXNDPF, &b.MXRNPF, &b.MXRPRF, &b.MXRDPF, &b.MXRESF, &b.MXRMTF})
      *p = 2 * (nx + nz);
    m.gen.NDIM = 2;
    m.gen.NIEDIM = 5;
    m.gen.NPEMAX = 4;
    // The maxima and the three dimensions above are arguments here, so they have to be set first.
    // The actual counts follow afterwards and are smaller than the maxima.
    m.state.allocate(m.maxima, m.gen);
    m.gen.NNP = nnp;
    m.gen.NEL = nel;
    m.tilt.CSFE = 1.0;
    m.tilt.SNFE = 0.0;
    m.opt.KGRAV = 1;
    m.opt.IQUARF = 22;
    m.opt.KSSF = 0;
    m.geometry.XZ.allocate(nnp, 2);
    m.geometry.IE.allocate(nel, 5);
    for (int j = 0; j < nz; ++j)
      for (int i = 0; i < nx; ++i) {
        m.geometry.XZ(node(i, j), 1) = x0 + i * hx;
        m.geometry.XZ(node(i, j), 2) = j * hz;
      }
    int e = 0;
    for (int j = 0; j + 1 < nz; ++j)
      for (int i = 0; i + 1 < nx; ++i) {
        ++e;
        const int n[4] = {node(i, j), node(i + 1, j), node(i + 1, j + 1), node(i, j + 1)};
        for (int k = 0; k < 4; ++k) m.geometry.IE(e, k + 1) = n[k];
        m.geometry.IE(e, 5) = 1;
        // The largest node number difference within an element. In a grid 3 nodes wide, element 1
        // has nodes 1, 2, 5, 4, which gives 4, and IHBP becomes 5 by counting the diagonal too.
        m.setup_values.IHALFB = std::max(m.setup_values.IHALFB,
                                         *std::max_element(n, n + 4) - *std::min_element(n, n + 4));
      }
    m.setup_values.IHBP = m.setup_values.IHALFB + 1;
    // Both builders read the connectivity and the node and element counts, and sides also needs
    // the coordinates, so they can run only once all of these are in place.
    lists();
    sides();
    auto& f = m.state.flow;
    f.PROPF(5, 1) = K;
    for (int M = 1; M <= nel; ++M)
      for (int k = 1; k <= 4; ++k) {
        f.RHOM(k, M) = 1.0;
        f.AKHC(1, k, M) = K;
        f.AKHC(2, k, M) = K;
      }
    for (int n = 1; n <= nnp; ++n) {
      f.RHOMND(n) = 1.0;
      f.AMUMND(n) = 1.0;
    }
  }

  int node(int i, int j) const { return j * nx_ + i + 1; }

  // The storage form of the system: sets IPNTSF and LGRNF to choose it.
  FlowSystem system(StorageForm form) {
    // The two switches are the only way the choice reaches flow_system, which is given just the
    // model. Node neighbour gives 1 and 0, half band 0 and -1, and any other form 0 and 0.
    m.opt.IPNTSF = form == StorageForm::node_neighbour ? 1 : 0;
    m.opt.LGRNF = form == StorageForm::half_band ? -1 : 0;
    auto& C = m.state.mat.CMATRX;
    for (std::int64_t k = 0; k < C.size(); ++k) C.data()[k] = 0.0;
    // Clears up to MAXNP rather than NNP, so the spare rows start at zero too and a stray write to
    // them can be seen.
    for (int n = 1; n <= m.maxima.MAXNP; ++n) m.state.mat.RVCTR(n) = 0.0;
    return flow_system(m);
  }

  // The bilinear stiffness of every rectangle times K plus `mass` on the
  // diagonal, and the gravity load -A z when `gravity`.
  void assemble(FlowSystem& s, double K, double mass, bool gravity) {
    // Contributions are added, never assigned, so a second call without a fresh system doubles the
    // matrix. With zero mass every row sums to zero, leaving constant heads undetermined until a
    // boundary condition or a positive mass fixes them.
    for (int e = 1; e <= m.gen.NEL; ++e) {
      int n[4];
      for (int k = 0; k < 4; ++k) n[k] = m.geometry.IE(e, k + 1);
      const double a = m.geometry.XZ(n[1], 1) - m.geometry.XZ(n[0], 1);
      const double b = m.geometry.XZ(n[3], 2) - m.geometry.XZ(n[0], 2);
      static const double X[4][4] = {
          {2, -2, -1, 1}, {-2, 2, 1, -1}, {-1, 1, 2, -2}, {1, -1, -2, 2}};
      static const double Z[4][4] = {
          {2, 1, -1, -2}, {1, 2, -2, -1}, {-1, -2, 2, 1}, {-2, -1, 1, 2}};
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
          // For a unit square with K = 1 the diagonal entry is 2/6 + 2/6 = 2/3, a neighbouring
          // corner gives -1/6 and the opposite corner -1/3. This K is independent of the one given
          // to the constructor.
          const double c = K * (b / (6 * a) * X[i][j] + a / (6 * b) * Z[i][j]);
          s.add(n[i], n[j], c);
          // Moves the elevation part of A (h + z) to the right side, so the unknown h is pressure
          // head. Without mass or other loads, h + z = constant satisfies the equations.
          if (gravity) s.R()(n[i]) -= c * m.geometry.XZ(n[j], 2);
        }
    }
    for (int n = 1; n <= m.gen.NNP; ++n) s.add(n, n, mass);
  }

  // The system as a dense matrix (half band read symmetric) and its right side.
  Eigen::MatrixXd dense(const FlowSystem& s) const {
    const int n = m.gen.NNP;
    Eigen::MatrixXd A(n, n);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) A(i - 1, j - 1) = s.entry(i, j);
    return A;
  }
  Eigen::VectorXd rhs() const {
    Eigen::VectorXd b(m.gen.NNP);
    for (int i = 1; i <= m.gen.NNP; ++i) b(i - 1) = m.state.mat.RVCTR(i);
    return b;
  }
  Eigen::VectorXd solve(const FlowSystem& s) const { return dense(s).fullPivLu().solve(rhs()); }

  // Boundary flux of every boundary node from the saved rows, at heads h.
  std::vector<double> budget(const Eigen::VectorXd& h) const {
    // Each value is the saved right side minus the saved row times the heads. Values follow
    // boundary node order, so the flux of node n is at boundary_index(n) - 1.
    std::vector<double> flux;
    const auto& ms = m.state.mesh;
    for (int i = 1; i <= m.gen.NBNP; ++i) {
      const int n = ms.NPBB(i);
      double q = m.state.mat.BCRLD(i);
      // Column k of a saved row belongs to the k-th neighbour of the node, not to node k. A zero
      // ends a short list, and the NJBD test ends a full one, which has no zero.
      for (int k = 1; k <= m.geometry.NJBD && ms.LRN(k, n) != 0; ++k)
        q -= m.state.mat.BCMTRX(i, k) * h(ms.LRN(k, n) - 1);
      flux.push_back(q);
    }
    return flux;
  }
  int boundary_index(int n) const {
    for (int i = 1; i <= m.gen.NBNP; ++i)
      if (m.state.mesh.NPBB(i) == n) return i;
    // Zero means that the node is not on the boundary; it is not a usable index.
    return 0;
  }

  // The mesh boundary side running from a to b.
  int boundary_side(int a, int b) const {
    // The direction matters, as sides are stored counter-clockwise around the grid. With 3 x 2
    // nodes the bottom has 1 -> 2 but the top has 6 -> 5, and asking for 5 -> 6 fails the test.
    // The 1 returned then is only a valid index to carry on with.
    for (int l = 1; l <= m.gen.NBES; ++l)
      if (m.state.mesh.ISB(1, l) == a && m.state.mesh.ISB(2, l) == b) return l;
    ADD_FAILURE() << "no boundary side " << a << "-" << b;
    return 1;
  }

  // Side a -> b of each kind; returns the side number of the kind.
  int river(int a, int b, int material, int profile_a, int profile_b) {
    auto& f = m.state.flow;
    const int l = boundary_side(a, b), s = ++m.flow_condition_counts.NRES;
    f.boundary.ISR(1, s) = local(f.boundary.NPRB, m.flow_condition_counts.NRNP, a);
    f.boundary.ISR(2, s) = local(f.boundary.NPRB, m.flow_condition_counts.NRNP, b);
    // River profiles belong to nodes, not sides. Where two river sides meet, the later call
    // replaces the profile of the shared node.
    f.boundary.IRTYP(f.boundary.ISR(1, s)) = profile_a;
    f.boundary.IRTYP(f.boundary.ISR(2, s)) = profile_b;
    side_tail(f.boundary.ISR, s, l, f.boundary.MRES);
    f.boundary.ISR(5, s) = material;
    m.state.mesh.ML2GSR(s) = l;
    // Marks the mesh side with its kind: 2 rainfall, 3 Cauchy, 4 Neumann, 5 river, and 6 for a
    // side that no helper has claimed. A second kind on the same side overwrites the mark but
    // leaves the first kind's entry in place.
    m.state.mesh.ISB(5, l) = 5;
    return s;
  }
  int cauchy(int a, int b, int profile) {
    auto& f = m.state.flow;
    const int l = boundary_side(a, b), s = ++m.flow_condition_counts.NCES;
    f.boundary.ISC(1, s) = local(f.boundary.NPCB, m.flow_condition_counts.NCNP, a);
    f.boundary.ISC(2, s) = local(f.boundary.NPCB, m.flow_condition_counts.NCNP, b);
    side_tail(f.boundary.ISC, s, l, f.boundary.MCES);
    f.boundary.ICTYP(s) = profile;
    m.state.mesh.ML2GSC(s) = l;
    m.state.mesh.ISB(5, l) = 3;
    return s;
  }
  int neumann(int a, int b, int profile) {
    auto& f = m.state.flow;
    const int l = boundary_side(a, b), s = ++m.flow_condition_counts.NNES;
    f.boundary.ISN(1, s) = local(f.boundary.NPNB, m.flow_condition_counts.NNNP, a);
    f.boundary.ISN(2, s) = local(f.boundary.NPNB, m.flow_condition_counts.NNNP, b);
    side_tail(f.boundary.ISN, s, l, f.boundary.MNES);
    f.boundary.INTYP(s) = profile;
    // The normal and length are copied into the kind's own array, where river and Cauchy sides
    // keep the number of the mesh side instead.
    for (int r = 1; r <= 3; ++r) f.boundary.DCOSLN(r, s) = m.state.mesh.DCOSLB(r, l);
    m.state.mesh.ISB(5, l) = 4;
    return s;
  }
  int rainfall(int a, int b, int profile, double HCON = 0.0, double HMIN = -100.0) {
    auto& f = m.state.flow;
    const int l = boundary_side(a, b), s = ++m.flow_condition_counts.NVES;
    // The count of rainfall nodes lives in m.gen, unlike the side count and the node counts of the
    // other kinds.
    f.boundary.ISV(1, s) = local(f.boundary.NPVBF, m.gen.NVNPF, a);
    f.boundary.ISV(2, s) = local(f.boundary.NPVBF, m.gen.NVNPF, b);
    for (int r = 1; r <= 2; ++r) {
      // Both limits are stored per node, so a neighbouring rainfall side added later resets them
      // at the shared node.
      f.boundary.RSVAB(f.boundary.ISV(r, s), 1) = HCON;
      f.boundary.RSVAB(f.boundary.ISV(r, s), 2) = HMIN;
    }
    side_tail(f.boundary.ISV, s, l, f.boundary.MVES);
    f.boundary.IVTYP(s) = profile;
    for (int r = 1; r <= 3; ++r) f.boundary.DCOSLV(r, s) = m.state.mesh.DCOSLB(r, l);
    m.state.mesh.ISB(5, l) = 2;
    return s;
  }
  // Rainfall-seepage node i (local) in state column c (1 ponded, 2 minimum, 3 flux).
  void state(int i, int c) {
    auto& f = m.state.flow;
    // Exactly one of the three columns holds the global node number and the others hold zero. For
    // local node 2 being global node 5, c = 3 gives the row 0, 0, 5.
    for (int k = 1; k <= 3; ++k) f.boundary.INDRS(i, k) = k == c ? f.boundary.NPVBF(i) : 0;
  }
  void dirichlet(int n, int profile) {
    // Nodes are appended without a search, so naming a node twice stores two entries. No side mark
    // changes either.
    const int i = ++m.flow_condition_counts.NDNP;
    m.state.flow.boundary.NPDBF(i) = n;
    m.state.flow.boundary.IDTYPF(i) = profile;
  }

 private:
  // Returns the kind's local number of global node n, appending it on first use. Sides 1 -> 2 and
  // 2 -> 3 therefore give the list 1, 2, 3 and the local pairs (1, 2) and (2, 3).
  static int local(IArr1& NP, int& count, int n) {
    for (int i = 1; i <= count; ++i)
      if (NP(i) == n) return i;
    NP(++count) = n;
    return count;
  }
  void side_tail(IArr2& IS, int s, int l, IArr1& M) {
    IS(3, s) = m.state.mesh.ISB(3, l);
    IS(4, s) = m.state.mesh.ISB(4, l);
    M(s) = m.state.mesh.MBES(l);
  }

  void lists() {
    auto& ms = m.state.mesh;
    int njbd = 0;
    for (int r = 1; r <= m.gen.NNP; ++r) {
      std::vector<int> list;
      for (int e = 1; e <= m.gen.NEL; ++e) {
        bool has = false;
        for (int k = 1; k <= 4; ++k) has = has || m.geometry.IE(e, k) == r;
        if (!has) continue;
        // Gathers the nodes of every element around r without repeats, in order of discovery. Node
        // r is in its own list, but not necessarily first.
        for (int k = 1; k <= 4; ++k)
          if (std::find(list.begin(), list.end(), m.geometry.IE(e, k)) == list.end())
            list.push_back(m.geometry.IE(e, k));
      }
      for (std::size_t k = 0; k < list.size(); ++k) ms.LRN(static_cast<int>(k) + 1, r) = list[k];
      njbd = std::max(njbd, static_cast<int>(list.size()));
    }
    m.geometry.NJBD = njbd;
  }

  void sides() {
    auto& ms = m.state.mesh;
    int nbes = 0, nbnp = 0;
    // True when an element other than e contains both end nodes, which makes the side an interior
    // one.
    auto shared = [&](int e, int a, int b) {
      for (int o = 1; o <= m.gen.NEL; ++o) {
        if (o == e) continue;
        bool ha = false, hb = false;
        for (int k = 1; k <= 4; ++k) {
          ha = ha || m.geometry.IE(o, k) == a;
          hb = hb || m.geometry.IE(o, k) == b;
        }
        if (ha && hb) return true;
      }
      return false;
    };
    for (int e = 1; e <= m.gen.NEL; ++e)
      for (int j = 1; j <= 4; ++j) {
        // The modulus closes the loop: local side 4 runs from local node 4 back to 1.
        const int jn = j % 4 + 1, a = m.geometry.IE(e, j), b = m.geometry.IE(e, jn);
        if (shared(e, a, b)) continue;
        const int l = ++nbes;
        ms.ISB(1, l) = a;
        ms.ISB(2, l) = b;
        ms.ISB(3, l) = j;
        ms.ISB(4, l) = jn;
        ms.ISB(5, l) = 6;
        ms.MBES(l) = e;
        const double dx = m.geometry.XZ(b, 1) - m.geometry.XZ(a, 1),
                     dz = m.geometry.XZ(b, 2) - m.geometry.XZ(a, 2);
        const double L = std::sqrt(dx * dx + dz * dz);
        // Turning the side's direction clockwise gives the outward unit normal, which relies on
        // the counter-clockwise node order. A bottom side has dx > 0 and dz = 0, so its normal is
        // (0, -1).
        ms.DCOSLB(1, l) = dz / L;
        ms.DCOSLB(2, l) = -dx / L;
        ms.DCOSLB(3, l) = L;
        for (int n : {a, b}) {
          bool known = false;
          // Neighbouring sides share an end, so a node is listed only the first time it is met. A
          // single rectangle with nodes 1, 2, 4, 3 yields four sides and that same node order.
          for (int i = 1; i <= nbnp; ++i) known = known || ms.NPBB(i) == n;
          if (!known) ms.NPBB(++nbnp) = n;
        }
      }
    m.gen.NBES = nbes;
    m.gen.NBNP = nbnp;
  }

  int nx_, nz_;
};

}  // namespace qwm::testing
