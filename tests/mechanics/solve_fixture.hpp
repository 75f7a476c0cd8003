#pragma once
// A mechanics model ready for GMECH_LINR: mesh, one or more materials, the
// options, prescribed displacements set directly in the tables (each with a
// constant profile of its own), the nodal solid properties and the
// executive's arrays.
#include <algorithm>
#include <cmath>

#include "mech_fixture.hpp"
#include "mechanics/step.hpp"
#include "setup/output_groups.hpp"
#include "setup/state/mech.hpp"
#include "solvers/iteration_record.hpp"

namespace qwm::testing {

struct SolveFixture : MechFixture {
  RArr1 SATRNG, PROSTY_C, PWP, SWLP, TERML_P;
  RArr3 TNODEGM, TTOTALGM;
  NoIterationRecord none;

  SolveFixture() {
    m.maxima.MAXNP = 2300;
    m.maxima.MAXEL = 4300;
    m.maxima.MXJBD = 14;
    m.maxima.MXKBD = 12;
    m.maxima.MXBES = 300;
    m.maxima.MXBNP = 300;
    m.maxima.MXNPRG = 80;
    m.maxima.MXNNPG = 80;
    m.maxima.MXNESG = 80;
    m.maxima.MXDPRG = 400;
    m.maxima.MXDNPG = 400;
    m.maxima.MXDDPG = 2;
    m.state.allocate(m.maxima, m.gen);
    m.precision.SQEPSM = std::sqrt(std::ldexp(1.0, -53));
    options(22, 1);
  }

  // E, nu, swelling, porosity, solid density, thermal expansion, p0, p, beta.
  void material(int mt, double E, double nu, double phi = 0.0, double rhos = 0.0,
                double alpha = 0.0, double swell = 0.0, double beta = 0.0) {
    auto& P = m.state.mech.PROPG;
    P(mt, 1) = E;
    P(mt, 2) = nu;
    P(mt, 3) = swell;
    P(mt, 4) = phi;
    P(mt, 5) = rhos;
    P(mt, 6) = alpha;
    P(mt, 7) = 0.0;
    P(mt, 8) = 0.0;
    P(mt, 9) = beta;
    m.opt.NMAT = std::max(m.opt.NMAT, mt);
  }

  void options(int IQUARG, int IPNTGG, int IGRAV = 0, double GRAV = 9.81, int NPITERG = 2000) {
    auto& mc = m.addon.mech;
    mc.IQUARG = IQUARG;
    mc.IPNTGG = IPNTGG;
    mc.IGRAV = IGRAV;
    mc.NPITERG = NPITERG;
    m.addon.grav.GRAV = GRAV;
  }

  void prescribe(int node, int c, double value) {
    auto& mc = m.addon.mech;
    auto& mech = m.state.mech;
    const int k = ++mc.NDNPG[c - 1];
    mech.NPDBG(k, c) = node;
    mech.IDTYPG(k, c) = k;
    mc.NDPRG[c - 1] = k;
    mc.NDDPG[c - 1] = 2;
    mech.THDBG(1, k, c) = 0.0;
    mech.THDBG(2, k, c) = 1.0;
    mech.HDBGG(1, k, c) = value;
    mech.HDBGG(2, k, c) = value;
    mc.dirichlet_read[c - 1] = 1;
  }

  // Nodal properties, half band, executive arrays and the output group;
  // flow and chemistry off (saturation 0, density ratio 1).
  void finish() {
    const int NNP = m.gen.NNP;
    auto& mech = m.state.mech;
    SOILPROPND_LINR(m, mech.PROPG, mech.EYN, mech.SWLN, mech.PROSTY, mech.RHOSN, mech.PSO, mech.PSN,
                    mech.EXPTMS);
    int hb = 0;
    for (int e = 1; e <= m.gen.NEL; ++e)
      for (int a = 1; a <= 4; ++a)
        for (int b = 1; b <= 4; ++b)
          if (m.geometry.IE(e, a) != 0 && m.geometry.IE(e, b) != 0)
            hb = std::max(hb, std::abs(m.geometry.IE(e, a) - m.geometry.IE(e, b)));
    m.setup_values.IHALFB = hb;
    SATRNG.allocate(NNP);
    PROSTY_C.allocate(m.maxima.MAXNP);
    for (int i = 1; i <= m.maxima.MAXNP; ++i) {
      PROSTY_C(i) = mech.PROSTY(i);
      m.state.flow.RHON(i) = 1.0;
    }
    PWP.allocate(NNP);
    SWLP.allocate(NNP);
    TERML_P.allocate(NNP);
    TNODEGM.allocate(NNP, 2, 2);
    TTOTALGM.allocate(NNP, 2, 2);
    OutputGroupSizes n;
    n.NNP = NNP;
    n.NEL = m.gen.NEL;
    n.NDIM = 2;
    ALLOC_MECH_VAR_MAIN(m.output_copies.mech, n);
  }

  void run(double TIME = 0.5) {
    GMECH_LINR(m, TIME, SATRNG, PROSTY_C, TNODEGM, TTOTALGM, PWP, SWLP, TERML_P, none);
  }
  double u(int n, int c) const { return m.state.mech.DSPLMT(n, c); }
};

}  // namespace qwm::testing
