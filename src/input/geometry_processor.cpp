#include "input/geometry_processor.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/format.hpp"
#include "core/stop.hpp"
#include "setup/utilities.hpp"

namespace qwm {

namespace {

// Node number in column j of element M, 0 for a column the table lacks.
int node_of(const IArr2& IE, int M, int j) { return j <= IE.extent(2) ? IE(M, j) : 0; }

// An element with a node number 0 among its first `need` nodes (three of a
// 2-D element, four of a 3-D one).  The second line names the mesh file,
// the element and its node numbers.
[[noreturn]] void invalid_element(Model& m, int M, int need) {
  const std::string text = list_format({"INVALID ELEMENT GEOMETRY! ELEMENT ", M, " IS INVALID!"});
  m.con().line(text);
  std::string nodes;
  const int cols = std::min(m.gen.NIEDIM - 1, static_cast<int>(m.geometry.IE.extent(2)));
  for (int j = 1; j <= cols; ++j) {
    nodes += ' ';
    nodes += std::to_string(node_of(m.geometry.IE, M, j));
  }
  throw Stop::written(text + "\n Element " + std::to_string(M) + " of the " +
                      deck_named(m, m.fid.IUNIT_MESH, "mesh file") + " has the nodes" + nodes +
                      ": its first " + std::to_string(need) + " node numbers must not be 0");
}

}  // namespace

void PROCESS_GEOMETRY(Model& m) {
  if (m.gen.NDIM == 3) {
    ELEMENT_GEOMETRY_3D(m);
    GET_IMIXELE_MXLVP_NELPNT(m);
    GUESS_MXNLRN_3D(m);
  } else {
    ELEMENT_GEOMETRY_2D(m);
    GET_IMIXELE_MXLVP_NELPNT(m);
    GUESS_MXNLRN_2D(m);
  }
  GET_MXNLRN_NLRN_LRN(m);
  GET_IDRN(m);
}

void ELEMENT_GEOMETRY_2D(Model& m) {
  auto& geom = m.geometry;
  const int nel = m.gen.NEL;
  geom.IELGEO.allocate(nel);
  for (int M = 1; M <= nel; ++M) {
    if (geom.IE(M, 1) == 0 || geom.IE(M, 2) == 0 || geom.IE(M, 3) == 0) invalid_element(m, M, 3);
    geom.IELGEO(M) = geom.IE(M, 4) != 0 ? 4 : 3;
  }
}

void ELEMENT_GEOMETRY_3D(Model& m) {
  auto& geom = m.geometry;
  const int nel = m.gen.NEL;
  geom.IELGEO.allocate(nel);
  for (int M = 1; M <= nel; ++M) {
    for (int j = 1; j <= 4; ++j)
      if (node_of(geom.IE, M, j) == 0) invalid_element(m, M, 4);
    if (node_of(geom.IE, M, 5) == 0)
      geom.IELGEO(M) = 4;
    else
      geom.IELGEO(M) = node_of(geom.IE, M, 7) != 0 ? 8 : 6;
  }
}

void GET_IMIXELE_MXLVP_NELPNT(Model& m) {
  auto& geom = m.geometry;
  const int nnp = m.gen.NNP, nel = m.gen.NEL;
  geom.NELPNT.allocate(nnp);
  geom.IMIXELE = 0;
  m.gen.MXLVP = 0;
  for (int M = 1; M <= nel; ++M) {
    const int kind = geom.IELGEO(M);
    if (kind != geom.IELGEO(1)) geom.IMIXELE = 1;
    m.gen.MXLVP = std::max(m.gen.MXLVP, kind);
    for (int j = 1; j <= kind; ++j) ++geom.NELPNT(geom.IE(M, j));
  }
  // A node outside every element is reported (the lowest one only); the
  // run goes on.
  for (int i = 1; i <= nnp; ++i) {
    if (geom.NELPNT(i) == 0) {
      m.con().list({"ERROR! NELPNT(", i, ")=0"});
      break;
    }
  }
}

namespace {

int largest_nelpnt(const Model& m) {
  int mx = 0;
  for (int i = 1; i <= m.gen.NNP; ++i) mx = std::max(mx, m.geometry.NELPNT(i));
  return mx;
}

}  // namespace

void GUESS_MXNLRN_2D(Model& m) {
  auto& geom = m.geometry;
  const int mx = largest_nelpnt(m);
  const int first = m.gen.NEL >= 1 ? geom.IELGEO(1) : 0;
  if (geom.IMIXELE != 0) {
    m.con().list({"Mesh given have both TRI/QUAD element"});
    geom.MXNLRN = 2 * (mx - 1) + 4;
  } else if (first == 3) {
    m.con().list({"Mesh given only have TRIANGLE element"});
    geom.MXNLRN = mx + 2;
  } else if (first == 4) {
    m.con().list({"Mesh given only have QUADRANGLE element"});
    geom.MXNLRN = 2 * (mx - 1) + 4;
  } else {
    geom.MXNLRN = 0;  // no elements
  }
}

void GUESS_MXNLRN_3D(Model& m) {
  auto& geom = m.geometry;
  const int mx = largest_nelpnt(m);
  const int first = m.gen.NEL >= 1 ? geom.IELGEO(1) : 0;
  if (geom.IMIXELE != 0) {
    m.con().list({"Mesh given is mixure of TETRA/PENTA/HEXA element"});
    geom.MXNLRN = 4 * (mx - 1) + 8;
  } else if (first == 4) {
    m.con().list({"Mesh given only have TETRAHEDRON element"});
    geom.MXNLRN = mx + 3;
  } else if (first == 6) {
    m.con().list({"Mesh given only have PENTAHEDRON element"});
    geom.MXNLRN = 3 * (mx - 1) + 6;
  } else if (first == 8) {
    m.con().list({"Mesh given only have HEXAHEDRON element"});
    geom.MXNLRN = 4 * (mx - 1) + 8;
  } else {
    geom.MXNLRN = 0;
  }
}

void GET_MXNLRN_NLRN_LRN(Model& m) {
  auto& geom = m.geometry;
  const int nnp = m.gen.NNP, nel = m.gen.NEL;
  // Work rows packed one after the other: node i may collect at most the
  // nodes of all its elements, so its row gets that much room and can never
  // overflow, whatever the shape of the mesh around it.
  std::vector<std::int64_t> start(static_cast<std::size_t>(nnp) + 2, 0);
  for (int M = 1; M <= nel; ++M)
    for (int a = 1; a <= geom.IELGEO(M); ++a) start[geom.IE(M, a) + 1] += geom.IELGEO(M);
  for (int i = 1; i <= nnp + 1; ++i) start[i] += start[i - 1];
  std::vector<int> work(static_cast<std::size_t>(start[nnp + 1]));

  geom.NLRN.allocate(nnp);
  for (int M = 1; M <= nel; ++M) {
    const int c = geom.IELGEO(M);
    for (int a = 1; a <= c; ++a) {
      const int A = geom.IE(M, a);
      int* row = work.data() + start[A];
      int& n = geom.NLRN(A);
      for (int b = 1; b <= c; ++b) {
        const int B = geom.IE(M, b);
        if (std::find(row, row + n, B) == row + n) row[n++] = B;
      }
    }
  }
  geom.MXNLRN = 0;
  for (int i = 1; i <= nnp; ++i) geom.MXNLRN = std::max(geom.MXNLRN, geom.NLRN(i));
  geom.LRN.allocate(nnp, geom.MXNLRN);
  for (int i = 1; i <= nnp; ++i)
    for (int k = 1; k <= geom.NLRN(i); ++k) geom.LRN(i, k) = work[start[i] + k - 1];
}

void GET_IDRN(Model& m) {
  auto& geom = m.geometry;
  const int nnp = m.gen.NNP;
  geom.IDRN.allocate(nnp);
  for (int i = 1; i <= nnp; ++i)
    for (int k = 1; k <= geom.NLRN(i); ++k)
      if (geom.LRN(i, k) == i) geom.IDRN(i) = k;
}

}  // namespace qwm
