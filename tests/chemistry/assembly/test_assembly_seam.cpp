// The assembly entries of the chemistry table on a model: they take the
// model's arrays (mesh, flow state, chemistry tables) and fill its
// node-neighbour set and system.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "chemistry/assembly/assembly.hpp"
#include "setup/model.hpp"
#include "setup/state/matrix.hpp"
#include "setup/state/mesh.hpp"
#include "setup/state/track.hpp"

namespace qwm {
namespace {

// Two unit squares side by side (nodes 1-2-3 below, 4-5-6 above), theta 0.3,
// two transported variables.
struct SeamModel {
  std::ostringstream out;
  std::istringstream in;
  Model m{out, in};

  SeamModel() {
    auto& x = m.maxima;
    x.MAXEL = 2;
    x.MAXNP = 6;
    x.MXJBD = 9;
    x.MXBW = 9;
    x.MXMAT = 1;
    x.MXPRP = 10;
    x.MXCMP = 2;
    x.MXKIV = 1;
    x.MXSPM = 1;
    x.MXSPC = 4;
    x.MXSPC2 = 5;
    x.MXCKV = 3;
    x.MXEQS = 1;
    x.MXSEL = 1;
    x.MXWNP = 1;
    x.MXSPRC = 1;
    x.MXWPRC = 1;
    m.gen.NDIM = 2;
    m.gen.NIEDIM = 5;
    m.gen.NPEMAX = 4;
    m.state.allocate(m.maxima, m.gen);
    m.addon.allocate(m.maxima, m.gen);
    m.gen.NNP = 6;
    m.gen.NEL = 2;
    m.gen.NOSP = 2;
    m.gen.NOCM = 2;
    m.geometry.XZ.allocate(6, 2);
    m.geometry.IE.allocate(2, 5);
    for (int i = 0; i < 3; ++i) {
      m.geometry.XZ(i + 1, 1) = m.geometry.XZ(i + 4, 1) = i;
      m.geometry.XZ(i + 4, 2) = 1.0;
    }
    const int ie[2][5] = {{1, 2, 5, 4, 1}, {2, 3, 6, 5, 1}};
    for (int e = 0; e < 2; ++e)
      for (int k = 0; k < 5; ++k) m.geometry.IE(e + 1, k + 1) = ie[e][k];
    const int lists[6][6] = {{1, 2, 4, 5, 0, 0}, {2, 1, 3, 4, 5, 6}, {3, 2, 5, 6, 0, 0},
                             {4, 1, 2, 5, 0, 0}, {5, 1, 2, 3, 4, 6}, {6, 2, 3, 5, 0, 0}};
    for (int I = 0; I < 6; ++I)
      for (int k = 0; k < 6; ++k) m.state.mesh.LRN(k + 1, I + 1) = lists[I][k];
    m.geometry.NJBD = 6;
    m.state.chem.PROP(7, 1) = 0.4;
    m.state.chem.PROP(9, 1) = 1.0;
    for (int M = 1; M <= 2; ++M)
      for (int p = 1; p <= 4; ++p) {
        m.state.flow.TH(p, M) = 0.3;
        m.state.flow.EFFPOR(p, M) = 0.4;
        m.state.flow.RHOM(p, M) = 1.0;
      }
    for (int I = 1; I <= 6; ++I) m.state.chem.DTI(I, 1) = 2.0;
    m.opt.IQUAD = 22;
    m.opt.IOPSRB = 1;
    m.opt.IOPSFM = 2;
    m.opt.IPNTS = 1;
    m.opt.DELT = 0.5;
    register_transport_assembly_services(m.chemistry_services);
  }
};

TEST(TransportAssemblySeam, EntriesWorkOnTheModelArrays) {
  SeamModel s;
  Model& m = s.m;
  // Variable 1 of the non-reactive path: its parent column is zero, whatever
  // lies beyond the tables.
  m.state.chem.PROPKD(2, 1, 1) = 1.0;
  for (int I = 1; I <= 6; ++I) m.state.chem.TW(I, 1) = 1.0;
  m.chemistry_services.ASEMBL_S(m, 1);
  double mass = 0.0;
  for (int I = 1; I <= 6; ++I) {
    EXPECT_TRUE(std::isfinite(m.state.mat.RLD(I, 1)));
    for (int k = 1; k <= 6; ++k) mass += m.state.mat.MMTRX(k, I);
  }
  EXPECT_NEAR(mass, 0.3 * 2.0, 1e-14);

  // The reactive assembly fills MMTRXT from DTI column 1 (mass over 1/2).
  m.chemistry_services.ASEMBL(m);
  double massT = 0.0;
  for (int I = 1; I <= 6; ++I)
    for (int k = 1; k <= 6; ++k) massT += m.state.mat.MMTRXT(k, I);
  EXPECT_NEAR(massT, 0.3 * 2.0 * 2.0, 1e-14);

  // A steady generator call zeroes DTI column 1 and puts the operator in
  // CMATRX (node-neighbour rows) with RLD on the right.
  const ChemistryServices::TransportColumns c{
      column(std::as_const(m.state.chem.COLD), 1), column(std::as_const(m.state.chem.CSTAR), 1),
      column(std::as_const(m.state.chem.P), 1),    column(std::as_const(m.state.chem.POLD), 1),
      column(std::as_const(m.state.mat.RLD), 1),   column(std::as_const(m.state.chem.S), 1),
      column(std::as_const(m.state.chem.SOLD), 1), column(std::as_const(m.state.chem.TP), 1),
      slab(std::as_const(m.state.mat.RMTRX), 1),   slab(std::as_const(m.state.track.RLGRNR), 1)};
  m.chemistry_services.EQNGEN_F(m, {c, 0, 1.0, 1.0, m.state.mesh.IB});
  for (int I = 1; I <= 6; ++I) {
    EXPECT_EQ(m.state.chem.DTI(I, 1), 0.0);
    EXPECT_EQ(m.state.mat.RVCTR(I), m.state.mat.RLD(I, 1));
  }
  EXPECT_TRUE(m.seam_log.empty());
}

}  // namespace
}  // namespace qwm
