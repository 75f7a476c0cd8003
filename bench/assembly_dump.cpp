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
#include "setup/state/heat.hpp"
#include "setup/state/mech.hpp"
#include "setup/state/mesh.hpp"
#include "solvers/bicgstab_core.hpp"
#include "solvers/mech_solvers.hpp"

namespace {

using namespace qwm;

using qwm::bench::Cells;

// A small model ready for either assembly: mesh, row lists, two materials and nodal fields. The
// streams are declared before m because m is built on them and members are initialised in
// declaration order.
struct Fixture {
  std::ostringstream out;
  std::istringstream in;
  Model m{out, in};

  Fixture(int n, Cells cells, bool nonlinear) {
    // With n = 7 there are 8 nodes along a side, so nnp = 64; the element count depends on the
    // cell kind.
    const int side = n + 1, nnp = side * side, nel = qwm::bench::grid_elements(n, cells);
    qwm::bench::size_grid(m, n, nel, 2, nonlinear ? 5 : 4);
    // The maxima are inputs of allocate, so this has to be set first. The value is the same as
    // IBANDW in linear.
    m.maxima.MXBW = 18;
    m.state.allocate(m.maxima, m.gen);
    m.fid.IUNIT_PRINT = 1095;
    m.io.units.open(1095, std::filesystem::temp_directory_path() / "qwm-assembly-dump.out", true);
    qwm::bench::distorted_grid(m, n, cells, true);
    auto& ms = m.state.mesh;
    // The row lists LRN and NT, which both assemblies take, are made from the mesh, so this
    // follows distorted_grid.
    LNDGEN(m, ms.LRN, ms.LRL, ms.NLRL, ms.NT, 0);
    auto& mech = m.state.mech;
    // The two materials differ in every property set here, so using the wrong one shows in the
    // bytes. For example, column 3 holds 3000 for material 1 and 6000 for material 2.
    for (int mt = 1; mt <= 2; ++mt) {
      mech.PROPG(mt, 1) = mt == 1 ? 1.0e7 : 5.0e6;
      mech.PROPG(mt, 2) = mt == 1 ? 0.3 : 1.0e6;
      for (int c = 3; c <= 6; ++c) mech.PROPG(mt, c) = 1.0e3 * c * mt;
      mech.PROPG(mt, 9) = 1.0e-3 * mt;
    }
    // Most fields vary with the node number so that a value taken from the wrong node changes the
    // output. PROSTY, for one, cycles from 0.2 to 0.206 with period 7.
    for (int k = 1; k <= nnp; ++k) {
      mech.EYN(k) = 1.0e7;
      mech.PROSTY(k) = 0.2 + 1e-3 * (k % 7);
      mech.RHOSN(k) = 2500.0 + k;
      mech.EXPTMS(k) = 1.0e-5;
      mech.PSO(k) = 1.0e5;
      mech.PSN(k) = 1.0e5 + 10.0 * k;
      mech.SWLN(k) = 0.01 * (k % 5);
      m.state.heat.TR(k) = 0.01 * k;
      m.state.heat.TRO(k) = 0.005 * k;
      m.state.flow.RHON(k) = 1.0 + 1e-4 * k;
      m.state.flow.RHO0N(k) = 1000.0;
      m.state.flow.H(k) = 3.0 - 0.1 * m.geometry.XZ(k, 2);
    }
    m.addon.mech.IGRAV = 1;
    m.addon.grav.GRAV = 9.81;
  }
};

// No count or separator is written, so the files can be compared only when the calls to put come
// in the same order with the same sizes.
void put(std::ofstream& f, const double* p, std::size_t n) {
  f.write(reinterpret_cast<const char*>(p), static_cast<std::streamsize>(n * sizeof(double)));
}

// Dumps the system of the linear assembly for one row order and point rule, from a fresh fixture
// so that no earlier case affects it.
void linear(std::ofstream& f, Cells cells, int IPNTGG, int IQUARG) {
  Fixture fx(7, cells, false);
  auto& m = fx.m;
  m.addon.mech.IPNTGG = IPNTGG;
  m.addon.mech.IQUARG = IQUARG;
  const int NNP = m.gen.NNP, IBANDW = 18;
  NodeMatrix C(2 * NNP, IBANDW);
  RArr1 F(2 * NNP), SATRNG(NNP), PWP(NNP), SWLP(NNP), TERML_P(NNP);
  for (int k = 1; k <= NNP; ++k) SATRNG(k) = 0.5 + 0.01 * (k % 11);
  auto& mech = m.state.mech;
  const auto& ms = m.state.mesh;
  for (int pass = 0; pass < 2; ++pass) {  // the second over a used system
    // C, F and the work arrays are not cleared between passes. Anything the assembly adds to old
    // contents instead of resetting would make the second block of bytes differ from the first.
    GASEMBL_LINR(m, ms.LRN, ms.NT, IBANDW, mech.PROPG, m.state.flow.H, m.state.flow.RHO0N,
                 m.state.flow.RHON, SATRNG, mech.PROSTY, mech.EYN, mech.SWLN, m.state.heat.TR,
                 m.state.heat.TRO, mech.EXPTMS, mech.RHOSN, mech.PSO, mech.PSN, PWP, SWLP, TERML_P,
                 C, F);
    // The entries are written in the order NodeRows gives them: 128 rows of 18, or 2304 numbers,
    // for the 64 nodes used here.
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
    // Each solver gets a newly built mesh and system, so none starts from arrays another has
    // changed.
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
      // The negative TOL below cannot be met by an error measure that is zero or more, so the run
      // goes to its limit of 25 iterations; reaching that limit must then not count as a failure.
      pol.stop_at_limit = false;
      bicgstab_iterate(pol, {.N = N,
                             .CMATRX = C,
                             .LRN = LRN1,
                             .NLRN = NLRN1,
                             .RLD = F,
                             .RI = RI,
                             .NPITER = 25,
                             .TOL = -1.0,
                             .RO = RO,
                             .R = R,
                             .V = V,
                             .P = P,
                             .S = S,
                             .T = T,
                             .console = m.con(),
                             .record = none});
      // This branch dumps F, which went in as RLD, while the LINBCG branch dumps the separate
      // vector X.
      put(f, F.data(), F.size());
      continue;
    }
    // SA and IJA share this length, which is also passed to SPRSIN_LINRT, so the three must change
    // together.
    const std::int64_t places = mesh.z.NMAX + 1;
    RArr1 SA(places), X(N);
    IArr1 IJA(places);
    SPRSIN_LINRT(N, C, 1e-8, places, LRN1, NLRN1, SA, IJA);
    BcgSettings st;
    // The block case (IPNTGG 4) changes several settings at once: ITOL 2, the norm taken from the
    // residual and interleaved unknown names. The diagonal case (IPNTGG 2) uses ITOL 4 and names
    // in two blocks of N / 2.
    st.ITOL = IPNTGG == 4 ? 2 : 4;
    st.limit = 40;
    // As with BiCGSTAB, a negative tolerance keeps the loop running to its limit, here 40, so the
    // work does not depend on how fast it converges.
    st.tol = -1.0;
    st.block = IPNTGG == 4;
    st.bnrm_from_residual = st.block;
    st.warnings = false;
    LINBCG(st, N, F, X, SA, IJA, C, LRN1, NLRN1,
           st.block ? mech_interleaved_names() : mech_block_names(N / 2), m.con(), nullptr, none);
    put(f, X.data(), X.size());
  }
}

// Dumps one finite strain assembly: matrix, load vector and the TOXELT array. Step kind, iteration
// number and rate form come from the caller, so each combination starts from an identical state.
void finite(std::ofstream& f, Cells cells, int IPNTGG, int IQUARG, int ISTEPG, int ITN, int KSSG) {
  Fixture fx(7, cells, true);
  auto& m = fx.m;
  m.maxima.MXJBD = 18;
  qwm::bench::empty_finite_strain_state(m, "qwm-assembly-dump", ".out");
  m.addon.mech.IPNTGG = IPNTGG;
  m.addon.mech.IQUARG = IQUARG;
  m.addon.kssg.KSSG = KSSG;
  auto& nonlinear = m.finite_strain;
  auto& t = m.state.mech;
  // PROP is indexed (property, material), the reverse of PROPG, which Fixture fills as (material,
  // property).
  RArr2 PROP(16, 2), DSPLMTT(m.gen.NNP, 2);
  for (int mt = 1; mt <= 2; ++mt) {
    PROP(12, mt) = 2000.0 * mt;
    PROP(13, mt) = 1.0e-3;
    PROP(3, mt) = 0.3;
  }
  nonlinear.RHOREFG = 1000.0;
  for (int k = 1; k <= m.gen.NNP; ++k) {
    nonlinear.THN(k) = 0.3;
    nonlinear.PSN(k) = 1.0e5 + k;
    nonlinear.TR(k) = 20.0;
    nonlinear.TRO(k) = 19.0 + 1e-3 * k;
    nonlinear.SATRN(1, k) = 1.0;
    nonlinear.HTAL(1, k) = 0.01 * k;
    nonlinear.RHOAL(1, k) = 1000.0;
    DSPLMTT(k, 1) = 1.0e-3 * std::sin(0.1 * k);
    DSPLMTT(k, 2) = 1.0e-3 * std::cos(0.1 * k);
    for (int c = 1; c <= 2; ++c) {
      // The three sets of coordinates are kept apart on purpose: XYZPI lies half a displacement
      // ahead of XZ and XYZO a quarter behind, a gap of 0.75 of DSPLMTT. Mixing them up changes
      // the result.
      nonlinear.XYZPI(k, c) = m.geometry.XZ(k, c) + 0.5 * DSPLMTT(k, c);
      nonlinear.XYZO(k, c) = m.geometry.XZ(k, c) - 0.25 * DSPLMTT(k, c);
    }
  }
  // Values differ by component, point and element, and the tensor is not symmetric: at l = e = 1,
  // (1,2) gives 100 - 74 + 1 + 0.5 = 27.5 but (2,1) gives 164.5. Swapped indices therefore show
  // up.
  for (int e = 1; e <= m.gen.NEL; ++e)
    for (int l = 1; l <= 4; ++l)
      for (int b = 1; b <= 2; ++b)
        for (int a = 1; a <= 2; ++a)
          nonlinear.TOXEL(a, b, l, e) = 100.0 * a - 37.0 * b + e + 0.5 * l;
  const auto& ms = m.state.mesh;
  GASEMBL(m, ISTEPG, 1, ITN, PROP, t.PROPG, 0.5, m.maxima.MAXNP, nonlinear.MXSPG, nonlinear.NSPG,
          m.geometry.IE, m.maxima.MAXEL, nonlinear.ISCN, nonlinear.COMPSP, nonlinear.EXPTSP, t.PSO,
          nonlinear.CPO, nonlinear.CW, m.maxima.MXBW, m.maxima.MXJBD, DSPLMTT, nonlinear.TOXEL,
          nonlinear.TOXELT, nonlinear.SATRN, nonlinear.HTAL, nonlinear.THN, t.RHOSN, nonlinear.PSN,
          nonlinear.RHOAL, nonlinear.TR, nonlinear.TRO, t.EXPTMS, m.geometry.XZ, nonlinear.XYZO,
          nonlinear.XYZPI, ms.LRN, ms.NT, nonlinear.CMATRX, nonlinear.RLD);
  put(f, nonlinear.CMATRX.data(), nonlinear.CMATRX.size());
  put(f, nonlinear.RLD.data(), nonlinear.RLD.size());
  put(f, nonlinear.TOXELT.data(), nonlinear.TOXELT.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: assembly_dump FILE\n");
    return 2;
  }
  std::ofstream f(argv[1], std::ios::binary);
  solvers(f);
  // The nesting order fixes where each block lies in the file, so reordering the loops makes old
  // and new files differ even with equal results. There are 3 x 2 x 2 = 12 linear cases, each
  // followed by 8 finite strain ones.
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
