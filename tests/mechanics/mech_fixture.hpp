#pragma once
// A model with small maxima, a mesh of quadrilaterals and triangles built
// directly (neighbour lists and boundary sides from the mesh-list builders),
// and the geomechanics deck and printout open.
#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "core/stop.hpp"
#include "input/mesh_lists.hpp"
#include "mechanics/mech_input.hpp"
#include "setup/model.hpp"
#include "setup/state/mech.hpp"
#include "setup/state/mesh.hpp"
#include "test_support.hpp"

namespace qwm::testing {

inline constexpr int kDeckUnit = 1019;
inline constexpr int kGmPrintUnit = 1099;
inline constexpr int kMainPrintUnit = 1095;
inline constexpr int kErrorUnit = 1094;

struct MechFixture {
  std::ostringstream out;
  std::istringstream in;
  Model m{out, in};
  TempDir t;

  MechFixture() {
    auto& x = m.maxima;
    x.MAXNP = 400;
    x.MAXEL = 300;
    x.MXBES = 200;
    x.MXBNP = 200;
    x.MXJBD = 9;
    x.MXKBD = 6;
    x.MXMAT = 3;
    x.MXMATG = 12;
    x.MXDDPG = 8;
    x.MXDPRG = 100;
    x.MXDNPG = 160;
    x.MXNDPG = 8;
    x.MXNPRG = 3;
    x.MXNNPG = 60;
    x.MXNESG = 60;
    x.NRSIDG = 5;
    m.gen.NDIM = 2;
    m.gen.NIEDIM = 5;
    m.gen.NPEMAX = 4;
    m.opt.NMAT = 1;
    m.fid.IUNIT_GMECH = kDeckUnit;
    m.fid.IUNIT_GMPRINT = kGmPrintUnit;
    m.fid.IUNIT_PRINT = kMainPrintUnit;
    m.fid.IUNIT_ERR = kErrorUnit;
    m.fid.FNAME_GMECH = "gm.inp";
    m.fid.FNAME_MESH = "mesh.dat";
    m.state.allocate(m.maxima, m.gen);
    m.io.units.open(kGmPrintUnit, t / "gp.out", true);
    m.io.units.open(kMainPrintUnit, t / "print.out", true);
    m.io.units.open(kErrorUnit, t / "error.out", true);
  }

  // Coordinates and elements (0 as the fourth node of a triangle), with
  // materials; then the neighbour lists and the boundary sides.
  void mesh(const std::vector<std::array<double, 2>>& xz,
            const std::vector<std::array<int, 4>>& elements, std::vector<int> materials = {}) {
    auto& g = m.gen;
    g.NNP = static_cast<int>(xz.size());
    g.NEL = static_cast<int>(elements.size());
    m.geometry.XZ.allocate(g.NNP, 2);
    m.geometry.IE.allocate(g.NEL, 5);
    m.geometry.MTRL.allocate(g.NEL);
    for (int i = 1; i <= g.NNP; ++i)
      for (int d = 1; d <= 2; ++d) m.geometry.XZ(i, d) = xz[i - 1][d - 1];
    for (int e = 1; e <= g.NEL; ++e) {
      for (int j = 1; j <= 4; ++j) m.geometry.IE(e, j) = elements[e - 1][j - 1];
      const int mt = materials.empty() ? 1 : materials[e - 1];
      m.geometry.IE(e, 5) = m.geometry.MTRL(e) = mt;
    }
    auto& ms = m.state.mesh;
    LNDGEN(m, ms.LRN, ms.LRL, ms.NLRL, ms.NT, 0);
    SURF(m, ms.LRL, ms.NLRL, ms.DCOSLB, ms.MBES, ms.ISB, ms.NPBB, 0);
  }

  // A strip of nx quadrilaterals of unit size: bottom nodes 1 .. nx + 1,
  // top nodes nx + 2 .. 2 nx + 2; element e is (e, e + 1, top e + 1, top e).
  void strip(int nx) {
    std::vector<std::array<double, 2>> xz;
    for (int r = 0; r < 2; ++r)
      for (int i = 0; i <= nx; ++i) xz.push_back({double(i), double(r)});
    std::vector<std::array<int, 4>> el;
    for (int e = 1; e <= nx; ++e) el.push_back({e, e + 1, e + nx + 2, e + nx + 1});
    mesh(xz, el);
  }

  // An nx by nz grid of unit quadrilaterals, nodes row by row from the
  // bottom.
  void grid(int nx, int nz) {
    std::vector<std::array<double, 2>> xz;
    for (int r = 0; r <= nz; ++r)
      for (int i = 0; i <= nx; ++i) xz.push_back({double(i), double(r)});
    std::vector<std::array<int, 4>> el;
    for (int r = 0; r < nz; ++r)
      for (int i = 1; i <= nx; ++i) {
        const int a = r * (nx + 1) + i;
        el.push_back({a, a + 1, a + nx + 2, a + nx + 1});
      }
    mesh(xz, el);
  }

  void deck(const std::string& text) {
    write_file(t / "gm.inp", text);
    m.io.units.open(kDeckUnit, t / "gm.inp");
  }

  void read_bc() {
    auto& mech = m.state.mech;
    const auto& ms = m.state.mesh;
    GBCDAT_LINR(m, ms.MBES, ms.DCOSLB, ms.ISB, mech.THDBG, mech.HDBGG, mech.NPDBG, mech.IDTYPG,
                mech.TQNBG, mech.QNBGG, mech.NPNBG, mech.INTYPG, mech.ISNG, mech.MNESG,
                mech.DCSLNG);
  }
  void read_all() {
    auto& mech = m.state.mech;
    const auto& ms = m.state.mesh;
    PRE_GMECH_LINR(m, ms.MBES, ms.DCOSLB, ms.ISB, mech.PROPG, mech.THDBG, mech.HDBGG, mech.NPDBG,
                   mech.IDTYPG, mech.TQNBG, mech.QNBGG, mech.NPNBG, mech.INTYPG, mech.ISNG,
                   mech.MNESG, mech.DCSLNG, mech.DSPLMT);
  }

  std::string printout() {
    m.io.units.flush_all();
    return read_file(t / "gp.out");
  }
  std::vector<std::string> printout_lines() {
    std::vector<std::string> v;
    std::istringstream s(printout());
    for (std::string l; std::getline(s, l);) v.push_back(l);
    return v;
  }
};

// Header part of a deck up to and including the options record.
inline std::string deck_head(const std::string& materials = "9\n1.0E7 0.3 0 0.3 2650\n0 0 0 0\n",
                             const std::string& options = "22 100 1 0\n") {
  return "GRAVITY\n9.81\nMATERIALS\n" + materials + "OPTIONS\n" + options;
}

// Four boundary sections with nothing in them.
inline std::string no_conditions() { return "XD\n0 0 0\nZD\n0 0 0\nXN\n0 0 0 0\nZN\n0 0 0 0\n"; }

}  // namespace qwm::testing
