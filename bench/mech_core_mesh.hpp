#pragma once
// The linear-elastic mechanics on n x n distorted quadrilaterals (or the
// same grid in triangles), gravity on, the base fixed in both components:
// the assembly call and the constrained system with its column-index table.
#include <cmath>
#include <filesystem>
#include <sstream>

#include "input/mesh_lists.hpp"
#include "mechanics/assembly.hpp"
#include "mechanics/boundary_conditions.hpp"
#include "mechanics/step.hpp"
#include "mechanics/system_layout.hpp"
#include "setup/model.hpp"
#include "setup/state/heat.hpp"
#include "setup/state/mech.hpp"
#include "setup/state/mesh.hpp"

namespace qwm::bench {

// Cells of the grid: every cell a quadrilateral, every cell two triangles,
// or alternating cells.
enum class Cells { quads, tris, mixed };

inline bool split_cell(Cells cells, int c) {
  return cells == Cells::tris || (cells == Cells::mixed && c % 2 == 1);
}

// Elements of an n x n grid of the given cells.
inline int grid_elements(int n, Cells cells) {
  int nel = 0;
  for (int c = 0; c < n * n; ++c) nel += split_cell(cells, c) ? 2 : 1;
  return nel;
}

// XZ, IE, MTRL of the n x n grid on (n + 1)^2 nodes numbered row by row,
// interior nodes moved by up to 0.2, material 1 (or 1 and 2 alternating).
inline void distorted_grid(Model& m, int n, Cells cells, bool two_materials) {
  const int side = n + 1, nnp = side * side, nel = grid_elements(n, cells);
  m.geometry.XZ.allocate(nnp, 2);
  m.geometry.IE.allocate(nel, 5);
  m.geometry.MTRL.allocate(nel);
  for (int r = 0; r <= n; ++r)
    for (int i = 0; i <= n; ++i) {
      double xx = i, zz = r;
      if (i > 0 && i < n && r > 0 && r < n) {
        xx += 0.2 * std::sin(7.0 * i + 3.0 * r);
        zz += 0.2 * std::cos(5.0 * i - 2.0 * r);
      }
      m.geometry.XZ(r * side + i + 1, 1) = xx;
      m.geometry.XZ(r * side + i + 1, 2) = zz;
    }
  int e = 0;
  for (int r = 0; r < n; ++r)
    for (int i = 0; i < n; ++i) {
      const int a = r * side + i + 1;
      const int q[4] = {a, a + 1, a + side + 1, a + side};
      const int mt = two_materials ? 1 + (r + i) % 2 : 1;
      auto put = [&](int n1, int n2, int n3, int n4) {
        ++e;
        m.geometry.IE(e, 1) = n1;
        m.geometry.IE(e, 2) = n2;
        m.geometry.IE(e, 3) = n3;
        m.geometry.IE(e, 4) = n4;
        m.geometry.IE(e, 5) = m.geometry.MTRL(e) = mt;
      };
      if (split_cell(cells, r * n + i)) {
        put(q[0], q[1], q[2], 0);
        put(q[0], q[2], q[3], 0);
      } else {
        put(q[0], q[1], q[2], q[3]);
      }
    }
}

// The maxima and counts of an n x n grid of nel elements for the mechanics
// benchmarks; the caller sets what differs (band width) and allocates.
inline void size_grid(Model& m, int n, int nel, int materials, int stress_rows) {
  const int side = n + 1, nnp = side * side;
  auto& x = m.maxima;
  x.MAXNP = nnp;
  x.MAXEL = nel;
  x.MXBES = 8 * n;
  x.MXBNP = 8 * n;
  x.MXJBD = 9;
  x.MXKBD = 6;
  x.MXMAT = materials;
  x.MXMATG = 9;
  x.MXDDPG = 2;
  x.MXDPRG = 1;
  x.MXDNPG = side;
  x.MXNDPG = 2;
  x.MXNPRG = 1;
  x.MXNNPG = 1;
  x.MXNESG = 1;
  x.NRSIDG = stress_rows;
  m.gen.NDIM = 2;
  m.gen.NIEDIM = 5;
  m.gen.NPEMAX = 4;
  m.gen.NNP = nnp;
  m.gen.NEL = nel;
}

struct MechCoreMesh {
  std::ostringstream out;
  std::istringstream in;
  Model m{out, in};
  RArr1 SATRNG, PROSTY_C, PWP, SWLP, TERML_P;
  MechSizes z;

  MechCoreMesh(int n, bool tri) {
    const int side = n + 1, nnp = side * side, nel = tri ? 2 * n * n : n * n;
    size_grid(m, n, nel, 1, 4);
    m.state.allocate(m.maxima, m.gen);
    m.fid.IUNIT_PRINT = 1095;
    m.io.units.open(1095, std::filesystem::temp_directory_path() / "qwm-bench-mech-core.out", true);
    distorted_grid(m, n, tri ? Cells::tris : Cells::quads, false);
    auto& ms = m.state.mesh;
    LNDGEN(m, ms.LRN, ms.LRL, ms.NLRL, ms.NT, 0);
    m.setup_values.IHALFB = side + 1;
    m.opt.NMAT = 1;
    auto& mech = m.state.mech;
    mech.PROPG(1, 1) = 1.0e7;
    mech.PROPG(1, 2) = 0.3;
    for (int k = 1; k <= nnp; ++k) {
      mech.EYN(k) = 1.0e7;
      mech.PROSTY(k) = 0.2;
      mech.RHOSN(k) = 2500.0;
      mech.EXPTMS(k) = 1.0e-5;
      m.state.heat.TR(k) = 0.01 * k;
      m.state.flow.RHON(k) = 1.0;
    }
    auto& mc = m.addon.mech;
    mc.IQUARG = 22;
    mc.IPNTGG = 1;
    mc.IGRAV = 1;
    m.addon.grav.GRAV = 9.81;
    // The base fixed in both components.
    for (int c = 1; c <= 2; ++c) {
      mc.dirichlet_read[c - 1] = 1;
      mc.NDNPG[c - 1] = side;
      mc.NDPRG[c - 1] = 1;
      for (int k = 1; k <= side; ++k) {
        mech.NPDBG(k, c) = k;
        mech.IDTYPG(k, c) = 1;
      }
    }
    SATRNG.allocate(nnp);
    PROSTY_C.allocate(nnp);
    for (int k = 1; k <= nnp; ++k) PROSTY_C(k) = 0.2;
    PWP.allocate(nnp);
    SWLP.allocate(nnp);
    TERML_P.allocate(nnp);
    z = mech_sizes(m);
  }

  void assemble(NodeMatrix& C, RArr1& F) {
    auto& mech = m.state.mech;
    const auto& ms = m.state.mesh;
    GASEMBL_LINR(m, ms.LRN, ms.NT, z.IBANDW, mech.PROPG, m.state.flow.H, m.state.flow.RHO0N,
                 m.state.flow.RHON, SATRNG, PROSTY_C, mech.EYN, mech.SWLN, m.state.heat.TR,
                 m.state.heat.TRO, mech.EXPTMS, mech.RHOSN, mech.PSO, mech.PSN, PWP, SWLP, TERML_P,
                 C, F);
  }
  // The constrained system and its column-index table (component blocks).
  void system(NodeMatrix& C, RArr1& F, IArr2& LRN1, IArr1& NLRN1) {
    C.allocate(z.NDOF, z.IBANDW);
    F.allocate(z.NDOF);
    assemble(C, F);
    RArr2 HDBG(1, 2), QNBG(1, 2);
    auto& mech = m.state.mech;
    const auto& ms = m.state.mesh;
    GBC_LINR(m, ms.LRN, ms.NT, z.IBANDW, mech.NPNBG, mech.INTYPG, QNBG, mech.ISNG, mech.DCSLNG,
             mech.NPDBG, mech.IDTYPG, HDBG, C, F);
    const MechRows rows{m.gen.NNP, m.addon.mech.IPNTGG};
    LRN1.allocate(z.IBANDW, z.NDOF);
    NLRN1.allocate(z.NDOF);
    for (int nn = 1; nn <= m.gen.NNP; ++nn) {
      const int len = ms.NT(nn);
      for (int c = 1; c <= 2; ++c) {
        const int r = rows.row(nn, c);
        NLRN1(r) = 2 * len;
        for (int k = 1; k <= len; ++k)
          for (int l = 1; l <= 2; ++l) LRN1((l - 1) * len + k, r) = rows.row(ms.LRN(k, nn), l);
      }
    }
  }
};

}  // namespace qwm::bench
