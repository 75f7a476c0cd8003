#pragma once
// A one-quadrilateral model set up for the finite-strain drivers, with an
// assembly passed in: the drivers are tested on known systems, apart from
// the element assembly.  Nodes 1 (0, 0), 2 (1, 0), 3 (0, 1), 4 (1, 1);
// element (1, 2, 4, 3).
#include <functional>
#include <vector>

#include "mechanics/mech_fixture.hpp"
#include "mechanics/nonlinear/deck.hpp"
#include "mechanics/nonlinear/driver.hpp"
#include "setup/state/mech.hpp"
#include "setup/state/mesh.hpp"

namespace qwm::testing {

// What the driver handed to one assembly call.
struct SeenCall {
  int KSTEP, IPASSG, ITN;
  double DTINC;
  std::vector<double> xyz, xyzpi, dsplmtt;  // node-major (x, z) pairs
  double stress;                            // TOXEL(1, 1, 1, 1)
};

struct DriverFixture : MechFixture {
  NonlinearDriver d;
  std::vector<SeenCall> calls;
  // The system of a call: fills m.finite_strain.CMATRX and RLD (cleared before).
  std::function<void(const AssemblyCall&)> system;
  // Calls (1-based) that report an inverted element.
  std::vector<int> cracks;

  DriverFixture() {
    m.gen.KMODM = 0;
    m.maxima.MXBW = 8;
    m.maxima.MXJBD = 8;
    m.maxima.MXCNPG = 4;
    m.maxima.MXCESG = 4;
    m.maxima.MXCDPG = 2;
    m.maxima.MXCPRG = 2;
    m.maxima.NMAXGM = 200;
    m.precision.SQEPSM = 1.4901161193847656e-08;
    grid(1, 1);
    m.setup_values.IHALFB = 3;
    deck("");  // the set-up reads nothing of it with mechanics off
    PRE_GMECH(m, {&m.state.mesh.MBES, &m.state.mesh.DCOSLB, &m.state.mesh.ISB, &m.state.mesh.NPBB,
                  nullptr});
    d.allocate(m);
    d.sinks.set_folder(t.path());
    m.addon.mech.IPNTGG = 1;
    m.addon.mech.NPITERG = 500;
    m.addon.mech.IQUARG = 0;
    m.finite_strain.NTSTEP1 = m.finite_strain.NTSTEP = 1;
    system = [this](const AssemblyCall&) { identity(); };
    d.assemble = [this](Model& mm, const AssemblyCall& a) {
      SeenCall s{a.KSTEP, a.IPASSG, a.ITN, a.DTINC, {}, {}, {}, mm.finite_strain.TOXEL(1, 1, 1, 1)};
      for (int n = 1; n <= 4; ++n)
        for (int c = 1; c <= 2; ++c) {
          s.xyz.push_back(a.XYZ(n, c));
          s.xyzpi.push_back(a.XYZPI(n, c));
          s.dsplmtt.push_back(a.DSPLMTT(n, c));
        }
      calls.push_back(s);
      mm.finite_strain.CMATRX.fill(0.0);
      mm.finite_strain.RLD.fill(0.0);
      system(a);
      // The trial stress counts the increments since the accepted state.
      for (int e = 1; e <= mm.gen.NEL; ++e)
        mm.finite_strain.TOXELT(1, 1, 1, e) = mm.finite_strain.TOXEL(1, 1, 1, e) + 1.0;
      for (int c : cracks)
        if (c == static_cast<int>(calls.size())) mm.finite_strain.ICRACK = 1;
    };
  }

  // Reads the model's deck section (head and boundary conditions) as a run
  // would, and sizes the driver again.
  void read_deck(const std::string& text) {
    m.gen.KMODM = 1;
    deck(text);
    PRE_GMECH(m, {&m.state.mesh.MBES, &m.state.mesh.DCOSLB, &m.state.mesh.ISB, &m.state.mesh.NPBB,
                  nullptr});
    d.allocate(m);
  }

  int row(int n, int c) const {
    return m.addon.mech.IPNTGG == 4 ? 2 * (n - 1) + c : (c - 1) * m.gen.NNP + n;
  }
  // Slot of (node q, component d) in the rows of node n.
  int slot(int n, int q, int dcomp) const {
    const auto& ms = m.state.mesh;
    for (int k = 1; k <= ms.NT(n); ++k)
      if (ms.LRN(k, n) == q) return (dcomp - 1) * ms.NT(n) + k;
    return 0;
  }
  void set(int n, int c, int q, int dcomp, double v) {
    m.finite_strain.CMATRX(row(n, c), slot(n, q, dcomp)) = v;
  }
  // Unit stiffness, no out-of-balance force: an increment moves each node
  // by its boundary share.
  void identity() {
    for (int n = 1; n <= 4; ++n)
      for (int c = 1; c <= 2; ++c) set(n, c, n, c, 1.0);
  }

  // Dirichlet entry of component c at node n on profile p (value given
  // directly to the driver's current values).
  void dirichlet(int n, int c, int p, double value) {
    auto& mc = m.addon.mech;
    const int i = ++mc.NDNPG[c - 1];
    m.state.mech.NPDBG(i, c) = n;
    m.state.mech.IDTYPG(i, c) = p;
    mc.NDPRG[c - 1] = std::max(mc.NDPRG[c - 1], p);
    d.HDBG(p, c) = value;
  }
  // Uniform Neumann value q of component 2 on the top side 3-4 (length 1).
  void top_traction(double q) {
    auto& mc = m.addon.mech;
    auto& mech = m.state.mech;
    mc.NNNPG[1] = 2;
    mc.NNESG[1] = 1;
    mc.NNPRG[1] = 1;
    mech.NPNBG(1, 2) = 3;
    mech.NPNBG(2, 2) = 4;
    mech.INTYPG(1, 2) = mech.INTYPG(2, 2) = 1;
    mech.ISNG(1, 1, 2) = 1;
    mech.ISNG(2, 1, 2) = 2;
    mech.DCSLNG(3, 1, 2) = 1.0;
    d.QNBG(1, 2) = q;
  }

  RArr2& XYZ() { return m.geometry.XZ; }
  void run(int KSTEP, double TIME = 1.0, double DTG = 1.0) {
    DISPLACEMENT(m, d, KSTEP, TIME, DTG, XYZ());
  }
  std::vector<std::string> lines(const std::string& name) {
    std::vector<std::string> v;
    std::istringstream s(read_file(t / name));
    for (std::string l; std::getline(s, l);) v.push_back(l);
    return v;
  }
  std::vector<std::string> console() {
    std::vector<std::string> v;
    std::istringstream s(out.str());
    for (std::string l; std::getline(s, l);) v.push_back(l);
    return v;
  }
};

inline int count_of(const std::vector<std::string>& lines, const std::string& text) {
  int n = 0;
  for (const auto& l : lines)
    if (l.find(text) != std::string::npos) ++n;
  return n;
}

}  // namespace qwm::testing
