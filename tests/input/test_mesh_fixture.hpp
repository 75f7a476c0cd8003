#pragma once
// A model with small array maxima and the units of the mesh input open: the
// mesh file (from a text), the main printout and the error file.
#include <array>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/stop.hpp"
#include "input/geometry_processor.hpp"
#include "input/mesh_file.hpp"
#include "input/mesh_lists.hpp"
#include "setup/model.hpp"
#include "setup/setup_steps.hpp"
#include "setup/state/mesh.hpp"
#include "test_support.hpp"

namespace qwm::testing {

inline constexpr int kMeshUnit = 1011;
inline constexpr int kPrintUnit = 1095;
inline constexpr int kErrUnit = 1094;

struct MeshFixture {
  std::ostringstream out;
  std::istringstream in;
  Model m{out, in};
  TempDir t;
  int IELTYP = -1;

  MeshFixture() {
    auto& x = m.maxima;
    x.MAXNP = 66;
    x.MAXEL = 50;
    x.MXBES = 40;
    x.MXBNP = 40;
    x.MXBW = 30;
    x.MXJBD = 9;
    x.MXKBD = 4;
    m.gen.NDIM = 2;
    m.gen.NIEDIM = 5;
    m.gen.NPEMAX = 4;
    m.fid.IUNIT_MESH = kMeshUnit;
    m.fid.IUNIT_PRINT = kPrintUnit;
    m.fid.IUNIT_ERR = kErrUnit;
    m.fid.FNAME_MESH = "mesh.dat";
    m.dirs.GEONAME = "Output/Geo";
    m.dirs.GEODIR = t.dir() + "Output/Geo/";
    std::filesystem::create_directories(m.dirs.GEODIR);
    m.io.units.open(kPrintUnit, t / "print.out", true);
    m.io.units.open(kErrUnit, t / "error.out", true);
  }

  // Allocates the model-state arrays from the maxima (set them first).
  void allocate() { m.state.allocate(m.maxima, m.gen); }

  void mesh_file(const std::string& text) {
    write_file(t / "mesh.dat", text);
    m.io.units.open(kMeshUnit, t / "mesh.dat");
  }
  void read(int IGEOM = 0) { READ_MESH_FILE(m, IGEOM, IELTYP); }

  // Builds the mesh directly: coordinates and elements (four nodes, 0 for a
  // triangle's fourth), material 1, then runs the geometry processor.
  void mesh(const std::vector<std::array<double, 2>>& xz,
            const std::vector<std::array<int, 4>>& elements) {
    auto& g = m.gen;
    g.NNP = static_cast<int>(xz.size());
    g.NEL = static_cast<int>(elements.size());
    m.geometry.XZ.allocate(g.NNP, 2);
    m.geometry.IE.allocate(g.NEL, 5);
    m.geometry.MTRL.allocate(g.NEL);
    for (int i = 1; i <= g.NNP; ++i)
      for (int d = 1; d <= 2; ++d) m.geometry.XZ(i, d) = xz[i - 1][d - 1];
    for (int M = 1; M <= g.NEL; ++M) {
      for (int j = 1; j <= 4; ++j) m.geometry.IE(M, j) = elements[M - 1][j - 1];
      m.geometry.IE(M, 5) = m.geometry.MTRL(M) = 1;
    }
    PROCESS_GEOMETRY(m);
  }
  // A mesh given by its elements only (coordinates 0).
  void mesh(int nnp, const std::vector<std::array<int, 4>>& elements) {
    mesh(std::vector<std::array<double, 2>>(static_cast<std::size_t>(nnp), {0.0, 0.0}), elements);
  }

  // The set-up's list steps: LNDGEN, own slots, then SURF.
  void lists(int IGEOM = 0) {
    auto& ms = m.state.mesh;
    LNDGEN(m, ms.LRN, ms.LRL, ms.NLRL, ms.NT, IGEOM);
    set_own_node_slots(m);
    SURF(m, ms.LRL, ms.NLRL, ms.DCOSLB, ms.MBES, ms.ISB, ms.NPBB, IGEOM);
  }
  void conect() {
    auto& ms = m.state.mesh;
    CONECT(ms.LRN, ms.ND, ms.NT, m.maxima.MAXNP, m.maxima.MXJBD, m.geometry.NJBD, m.gen.NNP);
  }

  std::string printout() {
    m.io.units[kPrintUnit].flush();
    return read_file(t / "print.out");
  }
  std::string error_file() {
    m.io.units[kErrUnit].flush();
    return read_file(t / "error.out");
  }
  std::string console() const { return out.str(); }

  // Row i of the set-up's neighbour list, slots 1 .. NT(i).
  std::vector<int> row(int i) const {
    std::vector<int> v;
    for (int k = 1; k <= m.state.mesh.NT(i); ++k) v.push_back(m.state.mesh.LRN(k, i));
    return v;
  }
  // Elements at node i.
  std::vector<int> elements_at(int i) const {
    std::vector<int> v;
    for (int k = 1; k <= m.state.mesh.NLRL(i); ++k) v.push_back(m.state.mesh.LRL(k, i));
    return v;
  }
};

}  // namespace qwm::testing
