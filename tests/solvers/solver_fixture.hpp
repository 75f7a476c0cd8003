#pragma once
// Small generated meshes and their matrices for the solver tests: a
// structured grid of unit quadrilaterals (or each split into two triangles),
// node-neighbour lists built in order of first appearance (as the set-up
// builds them) or sorted, and one dense matrix per kind, copied into each
// storage form.  Eigen is the independent reference.
#include <Eigen/Dense>
#include <Eigen/Sparse>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "core/array.hpp"
#include "core/io.hpp"
#include "core/node_matrix.hpp"
#include "solvers/iteration_record.hpp"
#include "test_support.hpp"

namespace qwm::testing {

enum class Shape { quad, tri };
enum class Kind {
  diffusion,            // symmetric positive definite
  advection_diffusion,  // Galerkin advection, non-symmetric on a symmetric pattern
  mass_dominated,       // large lumped mass
};

struct Mesh {
  int nx = 0, ny = 0, nnp = 0;
  std::vector<std::vector<int>> elements;  // node numbers, 3 or 4
  std::vector<double> x, z;                // coordinates by node - 1
};

inline Mesh make_mesh(Shape shape, int nx, int ny) {
  Mesh m;
  m.nx = nx;
  m.ny = ny;
  m.nnp = nx * ny;
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      m.x.push_back(i);
      m.z.push_back(j);
    }
  for (int j = 0; j + 1 < ny; ++j)
    for (int i = 0; i + 1 < nx; ++i) {
      const int a = j * nx + i + 1, b = a + 1, c = a + nx + 1, d = a + nx;
      if (shape == Shape::quad) {
        m.elements.push_back({a, b, c, d});
      } else {
        m.elements.push_back({a, b, c});
        m.elements.push_back({a, c, d});
      }
    }
  return m;
}

// Node-neighbour lists: the node itself and every node sharing an element,
// elements in ascending order and their nodes in stored order, each node at
// its first appearance; optionally sorted ascending afterwards.
struct Lists {
  IArr2 LRN;  // (MXJBD, MAXNP)
  IArr1 NLRN, ND;
  int NJBD = 0;
};

inline Lists make_lists(const Mesh& m, bool sorted, int MXJBD, int MAXNP) {
  Lists l;
  l.LRN.allocate(MXJBD, MAXNP);
  l.NLRN.allocate(MAXNP);
  l.ND.allocate(MAXNP);
  // the elements holding each node, in ascending order (one pass over the
  // elements, not one per node: meshes of 30,000 nodes)
  std::vector<std::vector<int>> holding(static_cast<std::size_t>(m.nnp) + 1);
  for (int k = 0; k < static_cast<int>(m.elements.size()); ++k)
    for (int n : m.elements[static_cast<std::size_t>(k)])
      if (n >= 1 && n <= m.nnp) {
        auto& h = holding[static_cast<std::size_t>(n)];
        if (h.empty() || h.back() != k) h.push_back(k);
      }
  for (int r = 1; r <= m.nnp; ++r) {
    std::vector<int> list;
    for (int k : holding[static_cast<std::size_t>(r)])
      for (int n : m.elements[static_cast<std::size_t>(k)])
        if (std::find(list.begin(), list.end(), n) == list.end()) list.push_back(n);
    if (sorted) std::sort(list.begin(), list.end());
    l.NLRN(r) = static_cast<int>(list.size());
    l.NJBD = std::max(l.NJBD, l.NLRN(r));
    for (int k = 0; k < static_cast<int>(list.size()); ++k) {
      l.LRN(k + 1, r) = list[k];
      if (list[k] == r) l.ND(r) = k + 1;
    }
  }
  return l;
}

// Bilinear shape functions on the unit square, and their gradients.
inline void quad_shape(double s, double t, double N[4], double dN[4][2]) {
  N[0] = (1 - s) * (1 - t);
  N[1] = s * (1 - t);
  N[2] = s * t;
  N[3] = (1 - s) * t;
  dN[0][0] = -(1 - t), dN[0][1] = -(1 - s);
  dN[1][0] = (1 - t), dN[1][1] = -s;
  dN[2][0] = t, dN[2][1] = s;
  dN[3][0] = -t, dN[3][1] = (1 - s);
}

// Diffusion (coefficient 1), lumped mass sigma and advection with velocity
// (vx, vz): add(i, j, v) for every element term (0-based row and column),
// element by element.
template <class Add>
void assemble_terms(const Mesh& m, Kind kind, Add add) {
  const double sigma = kind == Kind::mass_dominated ? 1.0e3 : 0.1;
  const double vx = kind == Kind::advection_diffusion ? 1.5 : 0.0;
  const double vz = kind == Kind::advection_diffusion ? -0.7 : 0.0;
  for (const auto& e : m.elements) {
    const int n = static_cast<int>(e.size());
    double K[4][4] = {};
    double area = 0.0;
    if (n == 4) {
      area = 1.0;
      const double g[2] = {0.5 - 0.5 / std::sqrt(3.0), 0.5 + 0.5 / std::sqrt(3.0)};
      for (double s : g)
        for (double t : g) {
          double N[4], dN[4][2];
          quad_shape(s, t, N, dN);
          for (int a = 0; a < 4; ++a)
            for (int b = 0; b < 4; ++b)
              K[a][b] += 0.25 * (dN[a][0] * dN[b][0] + dN[a][1] * dN[b][1] +
                                 N[a] * (vx * dN[b][0] + vz * dN[b][1]));
        }
    } else {
      // Linear triangle: constant gradients from the coordinates.
      const double x1 = m.x[e[0] - 1], z1 = m.z[e[0] - 1], x2 = m.x[e[1] - 1], z2 = m.z[e[1] - 1],
                   x3 = m.x[e[2] - 1], z3 = m.z[e[2] - 1];
      const double det = (x2 - x1) * (z3 - z1) - (x3 - x1) * (z2 - z1);
      area = 0.5 * std::abs(det);
      const double gx[3] = {(z2 - z3) / det, (z3 - z1) / det, (z1 - z2) / det};
      const double gz[3] = {(x3 - x2) / det, (x1 - x3) / det, (x2 - x1) / det};
      for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
          K[a][b] = area * (gx[a] * gx[b] + gz[a] * gz[b]) + area / 3.0 * (vx * gx[b] + vz * gz[b]);
    }
    for (int a = 0; a < n; ++a) {
      for (int b = 0; b < n; ++b) add(e[a] - 1, e[b] - 1, K[a][b]);
      add(e[a] - 1, e[a] - 1, sigma * area / n);
    }
  }
}

// The same assembled densely.
inline Eigen::MatrixXd assemble(const Mesh& m, Kind kind) {
  Eigen::MatrixXd A = Eigen::MatrixXd::Zero(m.nnp, m.nnp);
  assemble_terms(m, kind, [&](int i, int j, double v) { A(i, j) += v; });
  return A;
}

// The same in sparse rows, each entry summed in the dense matrix's order
// (the same values): for meshes whose dense matrix would take gigabytes.
using SparseRows = Eigen::SparseMatrix<double, Eigen::RowMajor>;
inline SparseRows assemble_sparse(const Mesh& m, Kind kind) {
  SparseRows A(m.nnp, m.nnp);
  A.reserve(Eigen::VectorXi::Constant(m.nnp, 9));
  assemble_terms(m, kind, [&](int i, int j, double v) { A.coeffRef(i, j) += v; });
  A.makeCompressed();
  return A;
}

// Storage forms of a dense matrix.  The node-neighbour form is written
// through its accessor, into a model array's storage or into its own.
inline void fill_node_form(NodeRows C, const Eigen::MatrixXd& A, const Lists& l) {
  for (int i = 1; i <= A.rows(); ++i)
    for (int k = 1; k <= l.NLRN(i); ++k) C(i, k) = A(i - 1, l.LRN(k, i) - 1);
}
inline NodeMatrix node_neighbour(const Eigen::MatrixXd& A, const Lists& l, int MAXNP, int MXBW) {
  NodeMatrix C(MAXNP, MXBW);
  fill_node_form(C, A, l);
  return C;
}
inline int half_band_width(const Eigen::MatrixXd& A) {
  int h = 0;
  for (int i = 0; i < A.rows(); ++i)
    for (int j = 0; j < A.cols(); ++j)
      if (A(i, j) != 0.0) h = std::max(h, std::abs(i - j));
  return h;
}
inline RArr2 full_band(const Eigen::MatrixXd& A, int h, int MAXNP, int MXBW) {
  RArr2 C(MAXNP, MXBW);
  const int n = static_cast<int>(A.rows());
  for (int i = 1; i <= n; ++i)
    for (int j = std::max(1, i - h); j <= std::min(n, i + h); ++j)
      C(i, j - i + h + 1) = A(i - 1, j - 1);
  return C;
}
inline RArr2 half_band(const Eigen::MatrixXd& A, int m, int MAXNP, int MXBW) {
  RArr2 C(MAXNP, MXBW);
  const int n = static_cast<int>(A.rows());
  for (int i = 1; i <= n; ++i)
    for (int j = i; j <= std::min(n, i + m - 1); ++j) C(i, j - i + 1) = A(i - 1, j - 1);
  return C;
}

inline RArr1 to_arr(const Eigen::VectorXd& v, int extent) {
  RArr1 a(extent);
  for (int i = 0; i < v.size(); ++i) a(i + 1) = v(i);
  return a;
}
inline double max_diff(const RArr1& a, const Eigen::VectorXd& v) {
  double d = 0.0;
  for (int i = 0; i < v.size(); ++i) d = std::max(d, std::abs(a(i + 1) - v(i)));
  return d;
}

// A smooth manufactured solution.
inline Eigen::VectorXd manufactured(int n) {
  Eigen::VectorXd x(n);
  for (int i = 0; i < n; ++i) x(i) = 1.0 + std::sin(0.37 * (i + 1)) + 0.01 * (i + 1);
  return x;
}

// Records every report of a solver.
struct RecordedEvents final : IterationRecorder {
  std::vector<std::tuple<int, int, double>> calls;
  void ITER_COUNTER_MTRX(int event, int count, double residual) override {
    calls.emplace_back(event, count, residual);
  }
  int iterations() const {
    int n = 0;
    for (auto& c : calls) n += std::get<0>(c) == kMtrxIteration;
    return n;
  }
};

// A main printout on a temporary file.
struct Printout {
  TempDir dir;
  Unit unit{1095, dir / "print.txt"};
  std::string text() {
    unit.flush();
    return read_file(dir / "print.txt");
  }
};

}  // namespace qwm::testing

namespace qwm::testing {

// A mesh system in node-neighbour storage; the extents exceed what is used so
// that a confusion of extents shows.
struct NodeSystem {
  int n = 0, MAXNP = 0, MXJBD = 0, MXBW = 0;
  Lists lists;
  NodeMatrix C;
  Eigen::MatrixXd A;
  Eigen::VectorXd x, b;
};

// The extents, the lists and the solution of a system on mesh.
inline NodeSystem system_frame(const Mesh& mesh, bool sorted) {
  NodeSystem s;
  s.n = mesh.nnp;
  s.MAXNP = s.n + 2;
  s.MXJBD = 11;
  s.MXBW = 12;
  s.lists = make_lists(mesh, sorted, s.MXJBD, s.MAXNP);
  s.x = manufactured(s.n);
  return s;
}
inline NodeSystem node_system(const Mesh& mesh, Kind kind, bool sorted) {
  NodeSystem s = system_frame(mesh, sorted);
  s.A = assemble(mesh, kind);
  s.C = node_neighbour(s.A, s.lists, s.MAXNP, s.MXBW);
  s.b = s.A * s.x;
  return s;
}
inline NodeSystem node_system(Shape shape, Kind kind, bool sorted, int nx = 6, int ny = 5) {
  return node_system(make_mesh(shape, nx, ny), kind, sorted);
}

// The same system from the sparse assembly, A left empty: for meshes too
// large for a dense matrix (the tests that take it read C, the lists and b).
inline NodeSystem large_node_system(const Mesh& mesh, Kind kind, bool sorted) {
  NodeSystem s = system_frame(mesh, sorted);
  const SparseRows A = assemble_sparse(mesh, kind);
  s.C = NodeMatrix(s.MAXNP, s.MXBW);
  for (int i = 1; i <= s.n; ++i)
    for (int k = 1; k <= s.lists.NLRN(i); ++k) s.C(i, k) = A.coeff(i - 1, s.lists.LRN(k, i) - 1);
  s.b = A * s.x;
  return s;
}

// The mesh with node k renumbered number[k - 1] (a permutation of 1 ... nnp).
inline Mesh renumbered(Mesh m, const std::vector<int>& number) {
  for (auto& e : m.elements)
    for (int& n : e) n = number[n - 1];
  std::vector<double> x(m.nnp), z(m.nnp);
  for (int k = 0; k < m.nnp; ++k) {
    x[number[k] - 1] = m.x[k];
    z[number[k] - 1] = m.z[k];
  }
  m.x = x;
  m.z = z;
  return m;
}

// Numberings of an nx x ny grid's nodes that are not row by row: the number
// of node (i, j) (0-based) at j * nx + i.
enum class Numbering {
  random,        // a fixed random permutation
  column_jumps,  // column by column, the even columns first: neighbours far apart
  zigzag,        // column by column: on two rows every node waits on the one before
};
inline const char* name(Numbering n) {
  return n == Numbering::random         ? "random"
         : n == Numbering::column_jumps ? "column jumps"
                                        : "zigzag";
}
inline Mesh numbered_mesh(Shape shape, int nx, int ny, Numbering how) {
  const Mesh m = make_mesh(shape, nx, ny);
  std::vector<int> number(m.nnp);
  int next = 1;
  switch (how) {
    case Numbering::random: {
      for (int k = 0; k < m.nnp; ++k) number[k] = k + 1;
      std::uint64_t r = 88172645463325252ull;  // xorshift: the same permutation everywhere
      for (int k = m.nnp - 1; k > 0; --k) {
        r ^= r << 13, r ^= r >> 7, r ^= r << 17;
        std::swap(number[k], number[static_cast<int>(r % static_cast<std::uint64_t>(k + 1))]);
      }
      break;
    }
    case Numbering::column_jumps:
      for (int pass = 0; pass < 2; ++pass)
        for (int i = pass; i < nx; i += 2)
          for (int j = 0; j < ny; ++j) number[j * nx + i] = next++;
      break;
    case Numbering::zigzag:
      for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j) number[j * nx + i] = next++;
      break;
  }
  return renumbered(m, number);
}

inline const char* name(Shape s) { return s == Shape::quad ? "quad" : "tri"; }
inline const char* name(Kind k) {
  return k == Kind::diffusion             ? "diffusion"
         : k == Kind::advection_diffusion ? "advection-diffusion"
                                          : "mass-dominated";
}

}  // namespace qwm::testing
