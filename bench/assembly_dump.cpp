// Writes the systems the two mechanics assemblies form on small distorted
// meshes (quadrilaterals, triangles, and both mixed) under every row order,
// point rule, step kind and rate form, as raw bytes, to the file named by the first
// argument.  A change that should keep results bit for bit is checked by
// comparing the files written before and after it (cmp).  Not a benchmark:
// it runs once and exits.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "finite_strain_state.hpp"
#include "mech_core_mesh.hpp"
#include "input/mesh_lists.hpp"
#include "mechanics/assembly.hpp"
#include "mechanics/boundary_conditions.hpp"
#include "mechanics/nonlinear/nonlinear.hpp"
#include "mechanics/system_layout.hpp"
#include "setup/model.hpp"
#include "solvers/bicgstab_core.hpp"
#include "solvers/mech_solvers.hpp"

namespace {

using namespace qwm;

using qwm::bench::Cells;

struct Fixture {
  std::ostringstream out;
  std::istringstream in;
  Model m{out, in};

  Fixture(int n, Cells cells, bool nonlinear) {
    const int side = n + 1, nnp = side * side, nel = qwm::bench::grid_elements(n, cells);
    qwm::bench::size_grid(m, n, nel, 2, nonlinear ? 5 : 4);
    m.mx.MXBW = 18;
    m.st.allocate(m.mx, m.gen);
    m.fid.IUNIT_PRINT = 1095;
    m.io.units.open(1095, std::filesystem::temp_directory_path() / "qwm-assembly-dump.out", true);
    qwm::bench::distorted_grid(m, n, cells, true);
    auto& ms = m.st.mesh;
    LNDGEN(m, ms.LRN, ms.LRL, ms.NLRL, ms.NT, 0);
    auto& g = m.st.mech;
    for (int mt = 1; mt <= 2; ++mt) {
      g.PROPG(mt, 1) = mt == 1 ? 1.0e7 : 5.0e6;
      g.PROPG(mt, 2) = mt == 1 ? 0.3 : 1.0e6;
      for (int c = 3; c <= 6; ++c) g.PROPG(mt, c) = 1.0e3 * c * mt;
      g.PROPG(mt, 9) = 1.0e-3 * mt;
    }
    for (int k = 1; k <= nnp; ++k) {
      g.EYN(k) = 1.0e7;
      g.PROSTY(k) = 0.2 + 1e-3 * (k % 7);
      g.RHOSN(k) = 2500.0 + k;
      g.EXPTMS(k) = 1.0e-5;
      g.PSO(k) = 1.0e5;
      g.PSN(k) = 1.0e5 + 10.0 * k;
      g.SWLN(k) = 0.01 * (k % 5);
      m.st.heat.TR(k) = 0.01 * k;
      m.st.heat.TRO(k) = 0.005 * k;
      m.st.flow.RHON(k) = 1.0 + 1e-4 * k;
      m.st.flow.RHO0N(k) = 1000.0;
      m.st.flow.H(k) = 3.0 - 0.1 * m.mesh.XZ(k, 2);
    }
    m.addon.mech.IGRAV = 1;
    m.addon.grav.GRAV = 9.81;
  }
};

void put(std::ofstream& f, const double* p, std::size_t n) {
  f.write(reinterpret_cast<const char*>(p), static_cast<std::streamsize>(n * sizeof(double)));
}

void linear(std::ofstream& f, Cells cells, int IPNTGG, int IQUARG) {
  Fixture fx(7, cells, false);
  auto& m = fx.m;
  m.addon.mech.IPNTGG = IPNTGG;
  m.addon.mech.IQUARG = IQUARG;
  const int NNP = m.gen.NNP, IBANDW = 18;
  NodeMatrix C(2 * NNP, IBANDW);
  RArr1 F(2 * NNP), SATRNG(NNP), PWP(NNP), SWLP(NNP), TERML_P(NNP);
  for (int k = 1; k <= NNP; ++k) SATRNG(k) = 0.5 + 0.01 * (k % 11);
  auto& g = m.st.mech;
  const auto& ms = m.st.mesh;
  for (int pass = 0; pass < 2; ++pass) {  // the second over a used system
    GASEMBL_LINR(m, ms.LRN, ms.NT, IBANDW, g.PROPG, m.st.flow.H, m.st.flow.RHO0N, m.st.flow.RHON,
                 SATRNG, g.PROSTY, g.EYN, g.SWLN, m.st.heat.TR, m.st.heat.TRO, g.EXPTMS, g.RHOSN,
                 g.PSO, g.PSN, PWP, SWLP, TERML_P, C, F);
    put(f, NodeRows(C).data(), static_cast<std::size_t>(2 * NNP) * IBANDW);
    put(f, F.data(), F.size());
    put(f, PWP.data(), PWP.size());
  }
}

// The iterative solvers on the constrained system of quadrilaterals (base
// fixed): BCG with the diagonal (IPNTGG 2) and the node-block (4)
// preconditioner, and BiCGSTAB, a fixed number of iterations each.
void solvers(std::ofstream& f) {
  for (int IPNTGG : {2, 3, 4}) {
    qwm::bench::MechCoreMesh mesh(9, false);
    auto& m = mesh.m;
    m.addon.mech.IPNTGG = IPNTGG;
    NodeMatrix C;
    RArr1 F;
    IArr2 LRN1;
    IArr1 NLRN1;
    mesh.system(C, F, LRN1, NLRN1);
    const int N = mesh.z.NDOF;
    NoIterationRecord none;
    if (IPNTGG == 3) {
      RArr1 RI(N), RO(N), R(N), V(N), P(N), S(N), T(N);
      BicgstabPolicy pol;
      pol.stop_at_limit = false;
      bicgstab_iterate(pol, 25, N, C, RI, LRN1, NLRN1, 0, 0, -1.0, RO, R, V, P, S, T, F, m.con(),
                       none);
      put(f, F.data(), F.size());
      continue;
    }
    const std::int64_t places = mesh.z.NMAX + 1;
    RArr1 SA(places), X(N);
    IArr1 IJA(places);
    SPRSIN_LINRT(N, C, 1e-8, places, LRN1, NLRN1, SA, IJA);
    BcgSettings st;
    st.ITOL = IPNTGG == 4 ? 2 : 4;
    st.limit = 40;
    st.tol = -1.0;
    st.block = IPNTGG == 4;
    st.bnrm_from_residual = st.block;
    st.warnings = false;
    LINBCG(st, N, F, X, SA, IJA, C, LRN1, NLRN1,
           st.block ? mech_interleaved_names() : mech_block_names(N / 2), m.con(), nullptr, none);
    put(f, X.data(), X.size());
  }
}

void finite(std::ofstream& f, Cells cells, int IPNTGG, int IQUARG, int ISTEPG, int ITN,
            int KSSG) {
  Fixture fx(7, cells, true);
  auto& m = fx.m;
  m.mx.MXJBD = 18;
  qwm::bench::empty_finite_strain_state(m, "qwm-assembly-dump", ".out");
  m.addon.mech.IPNTGG = IPNTGG;
  m.addon.mech.IQUARG = IQUARG;
  m.addon.kssg.KSSG = KSSG;
  auto& g = m.nlm;
  auto& t = m.st.mech;
  RArr2 PROP(16, 2), DSPLMTT(m.gen.NNP, 2);
  for (int mt = 1; mt <= 2; ++mt) {
    PROP(12, mt) = 2000.0 * mt;
    PROP(13, mt) = 1.0e-3;
    PROP(3, mt) = 0.3;
  }
  g.RHOREFG = 1000.0;
  for (int k = 1; k <= m.gen.NNP; ++k) {
    g.THN(k) = 0.3;
    g.PSN(k) = 1.0e5 + k;
    g.TR(k) = 20.0;
    g.TRO(k) = 19.0 + 1e-3 * k;
    g.SATRN(1, k) = 1.0;
    g.HTAL(1, k) = 0.01 * k;
    g.RHOAL(1, k) = 1000.0;
    DSPLMTT(k, 1) = 1.0e-3 * std::sin(0.1 * k);
    DSPLMTT(k, 2) = 1.0e-3 * std::cos(0.1 * k);
    for (int c = 1; c <= 2; ++c) {
      g.XYZPI(k, c) = m.mesh.XZ(k, c) + 0.5 * DSPLMTT(k, c);
      g.XYZO(k, c) = m.mesh.XZ(k, c) - 0.25 * DSPLMTT(k, c);
    }
  }
  for (int e = 1; e <= m.gen.NEL; ++e)
    for (int l = 1; l <= 4; ++l)
      for (int b = 1; b <= 2; ++b)
        for (int a = 1; a <= 2; ++a) g.TOXEL(a, b, l, e) = 100.0 * a - 37.0 * b + e + 0.5 * l;
  const auto& ms = m.st.mesh;
  GASEMBL(m, ISTEPG, 1, ITN, PROP, t.PROPG, 0.5, m.mx.MAXNP, g.MXSPG, g.NSPG, m.mesh.IE,
          m.mx.MAXEL, g.ISCN, g.COMPSP, g.EXPTSP, t.PSO, g.CPO, g.CW, m.mx.MXBW, m.mx.MXJBD,
          DSPLMTT, g.TOXEL, g.TOXELT, g.SATRN, g.HTAL, g.THN, t.RHOSN, g.PSN, g.RHOAL, g.TR, g.TRO,
          t.EXPTMS, m.mesh.XZ, g.XYZO, g.XYZPI, ms.LRN, ms.NT, g.CMATRX, g.RLD);
  put(f, g.CMATRX.data(), g.CMATRX.size());
  put(f, g.RLD.data(), g.RLD.size());
  put(f, g.TOXELT.data(), g.TOXELT.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: assembly_dump FILE\n");
    return 2;
  }
  std::ofstream f(argv[1], std::ios::binary);
  solvers(f);
  for (Cells cells : {Cells::quads, Cells::tris, Cells::mixed})
    for (int IPNTGG : {1, 4})
      for (int IQUARG : {11, 22}) {
        linear(f, cells, IPNTGG, IQUARG);
        for (int ISTEPG : {1, 2})
          for (int ITN : {1, 2})
            for (int KSSG : {0, 1}) finite(f, cells, IPNTGG, IQUARG, ISTEPG, ITN, KSSG);
      }
  return f ? 0 : 1;
}
