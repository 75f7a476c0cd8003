#pragma once
// A model with a small mesh, its boundary sides and node codes, and a deck
// (unit 1015, the flow and heat deck) read from a text.
#include <array>
#include <string>
#include <vector>

#include "conditions/conditions.hpp"
#include "input/test_mesh_fixture.hpp"
#include "setup/flow_boundary_maxima.hpp"
#include "setup/state/mesh.hpp"

namespace qwm::testing {

inline constexpr int kDeckUnit = 1015;

struct ConditionsFixture : MeshFixture {
  // Every condition maximum n; nodes, elements and sides as given.
  explicit ConditionsFixture(int n = 6, int maxnp = 66, int maxel = 50, int mxbes = 40) {
    auto& x = m.maxima;
    auto& b = x.flow_boundary;  // the flow boundary kinds' maxima
    x.MAXNP = maxnp;
    x.MAXEL = maxel;
    x.MXBES = mxbes;
    x.MXBNP = mxbes;
    for (int* p :
         {&x.MXSEL,  &x.MXWNP,  &x.MXSPR,  &x.MXSDP,  &x.MXWPR,  &x.MXWDP,  &b.MXVNPF, &b.MXVESF,
          &b.MXVPRF, &b.MXVDPF, &b.MXDNPF, &b.MXDPRF, &b.MXDDPF, &b.MXCNPF, &b.MXCESF, &b.MXCPRF,
          &b.MXCDPF, &b.MXNNPF, &b.MXNESF, &b.MXNPRF, &b.MXNDPF, &b.MXRNPF, &b.MXRPRF, &b.MXRDPF,
          &b.MXRMTF, &b.MXRESF, &x.MXSPRT, &x.MXSDPT, &x.MXWPRT, &x.MXWDPT, &x.MXCNPT, &x.MXCEST,
          &x.MXCPRT, &x.MXCDPT, &x.MXNNPT, &x.MXNEST, &x.MXNPRT, &x.MXNDPT, &x.MXVNPT, &x.MXVEST,
          &x.MXVPRT, &x.MXVDPT, &x.MXDNPT, &x.MXDPRT, &x.MXDDPT, &x.MXSPRC, &x.MXSDPC, &x.MXWPRC,
          &x.MXWDPC, &x.MXDNPC, &x.MXDPRC, &x.MXDDPC, &x.MXVESC, &x.MXVNP,  &x.MXVPRC, &x.MXVDPC,
          &x.MXNESC, &x.MXNNPC, &x.MXNPRC, &x.MXNDPC, &x.MXCESC, &x.MXCNPC, &x.MXCPRC, &x.MXCDPC})
      *p = n;
    // ten species (NOSP 8), twelve source slots
    x.MXSPC = 10;
    x.MXSPC2 = 12;
    x.MXCMP = x.MXKIV = 3;
    x.MXCKV = 6;
    m.chem_counts.NOSP = 8;
    m.fid.IUNIT_FLOW = m.fid.IUNIT_HEAT = m.fid.IUNIT_CHEM = kDeckUnit;
    allocate();
  }

  // 2 x 2 unit squares: nodes 1-9 row by row from the bottom left, elements
  // counter-clockwise, element 1 = 1, 2, 5, 4.
  void squares() {
    std::vector<std::array<double, 2>> xz;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) xz.push_back({double(c), double(r)});
    mesh(xz, {{1, 2, 5, 4}, {2, 3, 6, 5}, {4, 5, 8, 7}, {5, 6, 9, 8}});
    bounded();
  }
  // One row of n unit squares: bottom nodes 1 .. n+1, top nodes n+2 .. 2n+2;
  // element e = e, e+1, e+n+2, e+n+1.
  void strip(int n) {
    std::vector<std::array<double, 2>> xz;
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c <= n; ++c) xz.push_back({double(c), double(r)});
    std::vector<std::array<int, 4>> el;
    for (int e = 1; e <= n; ++e) el.push_back({e, e + 1, e + n + 2, e + n + 1});
    mesh(xz, el);
    bounded();
  }
  void bounded() {
    lists();
    set_boundary_node_codes(m);
  }

  void deck(const std::string& text) {
    write_file(t / "deck.inp", text);
    m.io.units.open(kDeckUnit, t / "deck.inp");
  }
  // The next line of the deck (after a reader stopped).
  std::string next_line() {
    std::string l;
    m.io.units[kDeckUnit].next_line(l);
    return l;
  }

  std::vector<int> ibf(int n0, int n1) const {
    std::vector<int> v;
    for (int i = n0; i <= n1; ++i) v.push_back(m.state.mesh.IBF(i));
    return v;
  }
  std::vector<int> ib(int n0, int n1) const {
    std::vector<int> v;
    for (int i = n0; i <= n1; ++i) v.push_back(m.state.mesh.IB(i));
    return v;
  }
  std::vector<int> ibt(int n0, int n1) const {
    std::vector<int> v;
    for (int i = n0; i <= n1; ++i) v.push_back(m.state.mesh.IBT(i));
    return v;
  }
  // Row 5 of ISB at the boundary side of element M with nodes a and b.
  int side_code(int M, int a, int b) const {
    const auto& ms = m.state.mesh;
    for (int l = 1; l <= m.setup_values.NBES; ++l) {
      if (ms.MBES(l) != M) continue;
      if ((ms.ISB(1, l) == a && ms.ISB(2, l) == b) || (ms.ISB(1, l) == b && ms.ISB(2, l) == a))
        return ms.ISB(5, l);
    }
    return -1;
  }
  int side_index(int M, int a, int b) const {
    const auto& ms = m.state.mesh;
    for (int l = 1; l <= m.setup_values.NBES; ++l) {
      if (ms.MBES(l) != M) continue;
      if ((ms.ISB(1, l) == a && ms.ISB(2, l) == b) || (ms.ISB(1, l) == b && ms.ISB(2, l) == a))
        return l;
    }
    return -1;
  }
};

// Sections of a flow boundary deck; each defaults to a closed gate.
struct FlowBoundaryDeck {
  std::string rs = "RS\n0 0 0 0 0\n";
  std::string dirichlet = "DIRICHLET\n0 0 0\n";
  std::string cauchy = "CAUCHY\n0 0 0 0 0\n";
  std::string neumann = "NEUMANN\n0 0 0 0\n";
  std::string river = "RIVER\n0 0 0 0 0 0\n";
  std::string text() const { return rs + dirichlet + cauchy + neumann + river + "NEXT\n"; }
};

struct HeatBoundaryDeck {
  std::string variable = "VARIABLE\n0 0 0 0\n";
  std::string cauchy = "CAUCHY\n0 0 0 0\n";
  std::string neumann = "NEUMANN\n0 0 0 0\n";
  std::string dirichlet = "DIRICHLET\n0 0 0\n";
  std::string text() const { return variable + cauchy + neumann + dirichlet + "NEXT\n"; }
};

// Sections of a chemistry boundary deck; each defaults to a closed gate.
struct ChemBoundaryDeck {
  std::string variable = "VARIABLE\n0 0 0 0\n";
  std::string cauchy = "CAUCHY\n0 0 0 0\n";
  std::string neumann = "NEUMANN\n0 0 0 0\n";
  std::string dirichlet = "DIRICHLET\n0 0 0\n";
  std::string text() const { return variable + cauchy + neumann + dirichlet + "NEXT\n"; }
};

}  // namespace qwm::testing
