#pragma once
// The decks of the inflow strips and of the oblique plane: a strip of
// squares one square high with variable sides at both ends, and a
// rectangle of squares or triangles fed through its left and bottom sides,
// written in full for qwm (general deck, mesh, array limits).  Shared by the
// end-to-end tests of the inflow strips and their benchmark.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qwm::testing {

// A strip of `cells` squares on [0, length], one square high; pore velocity
// v (Darcy flux 0.3 over moisture content 0.3), longitudinal dispersivity
// D / v; variable sides at both ends with incoming concentration 1.
struct InletStrip {
  int cells = 40;
  double length = 1.0, v = 1.0, D = 0.1;
  double courant = 0.5;
  int steps = 600;
  std::vector<int> saved;  // steps whose result files are written
  double W = 0.5;
  int IDTI = 0, IQUAD = 2, ILEBF = 0, IOPQWM = 1;
  // The full network with a reaction: the tracer A in equilibrium with a
  // second aqueous species B (A = B, log K 0: B = A, the component's total
  // A + B); IOPQWM 0 only.
  bool complexing = false;
  int KSS = 1;                 // 0: a steady transport phase before the steps
  int NITER = 20;              // coupling iterations of a step
  std::string TOLB = "1e-10";  // the transient allowance, as written
  std::function<double(double x, int node)> initial;  // none: 0
  // The incoming concentration's profile of both sides: time, value pairs.
  std::vector<double> inflow = {0.0, 1.0, 1000000.0, 1.0};
  double h() const { return length / cells; }
  double delt() const { return courant * h() / v; }
};

inline std::string fmt(const char* f, double v) {
  char b[64];
  std::snprintf(b, sizeof b, f, v);
  return b;
}

// The species, reaction and weight sections of the deck: one tracer, no
// reactions (or, complexing, the tracer and its complex).
inline std::string chemistry_sections(int IOPQWM, bool complexing = false) {
  if (IOPQWM == 1)
    return "1 2 1                        IOPSRB IOPSFM NOSP\n"
           "0.0 0.0 0.0 0.0 0.0\n"
           "MOLECULAR WEIGHTS: NAMES / WEIGHTS / VISCOSITY COEFFICIENTS\n"
           "TRACER\n"
           "WEIGHTS AND VISCOSITY COEFFICIENTS\n"
           "1.0\n"
           "0.0\n";
  std::string d = "SPECIES: NOSP NGEQR NOKIR\n";
  d += complexing ? "2 1 0\n" : "1 0 0\n";
  d += "NAME ISCN1 ISCN2 ISCN3 VAL VOL\n"
       "A          1 1 0  0.0 0.0\n";
  if (complexing) d += "B          1 0 0  0.0 0.0\n";
  d += "0                            WATER SPECIES\n";
  if (complexing)
    d += "REACTIONS: REACTANTS / PRODUCTS / TYPE / CONSTANTS\n"
         "1 1.0 1\n"
         "1 1.0 2\n"
         "-1\n"
         "0.0\n";
  d += "SUSPECTED COMPONENT SPECIES\n"
       "1\n"
       "1\n"
       "0\n"
       "ACTIVITY: AIONST IACTC LNH LNE LNOH\n"
       "0.0 0 0 0 0\n"
       "TEMPERATURE AND PRESSURE, THEN PE AND PH RANGES\n"
       "298.15 1.0\n"
       "-10.0 15.0 2.0 12.0\n"
       "SOLVER: OMEGAC EPSC NITERC NPCYL CPXLIM NBSWCH\n"
       "1.0 1.0E-12 50 5 1.0 0\n"
       "MOLECULAR WEIGHTS: CUNIT / WEIGHTS / VISCOSITY COEFFICIENTS\n"
       "1.0\n";
  d += complexing ? "1.0 1.0\n0.0 0.0\n" : "1.0\n0.0\n";
  return d;
}

// What a deck's mesh and flow make of it: node and element counts, the
// Darcy flux and the variable-boundary section.
struct DeckLayout {
  int nnp = 0, nel = 0;
  double qx = 0.0, qz = 0.0;
  std::string variable;  // CHEMISTRY VARIABLE BOUNDARY, title excluded
};

inline std::string profile_text(const std::vector<double>& points) {
  std::string d;
  for (std::size_t i = 0; i < points.size(); ++i)
    d += (i == 0 ? "" : " ") + fmt("%.17g", points[i]);
  return d + "\n";
}

inline std::string deck_text(const InletStrip& s, const DeckLayout& L) {
  const int nnp = L.nnp;
  std::string d;
  d += "    1 INLET STRIP\n";
  d += "0 1 0 0 0 0 0 0 0 0 " + std::to_string(s.IOPQWM) +
       " 0      KMODF KMODC IITR INTER ICOND NQWMI IGEOM IBUG ICHNG KMODT IOPQWM IOPCHN\n";
  d += "0                            KMODM\n";
  d += "COUPLING: NITFTS_STEADY NITFTS_TRANSIENT OMEFT_STEADY OMEFT_TRANSIENT\n1 1 1.0 1.0\n";
  d += "TRANSPORT\n0 0 " + std::to_string(s.KSS) + " " + std::to_string(s.NITER) + " 200 -1\n";
  d += "0 0 0 0 0 0 1 " + std::to_string(s.IQUAD) + " " + std::to_string(s.IDTI) + " 0 " +
       std::to_string(s.ILEBF) + " 0\n";
  d += fmt("%.17g", s.W) + " 0.5 1.0 1.0 1e-10 " + s.TOLB + " 0.0 0 1e-10 1e-10\n";
  d += "2 2 1                        NSEXW TRKPT\n";
  d += "TIME CONTROL\n0 " + std::to_string(s.steps) + " " + fmt("%.17g", s.delt()) + " 0.0 " +
       fmt("%.17g", s.delt()) + " 0.0\n";
  d += std::to_string(s.saved.size()) + "\n";
  for (int k : s.saved) d += std::to_string(k) + " 1\n";
  d += "0\n0\n";
  if (s.IOPQWM == 0) d += "CHEMICAL PRINT NODES\n0\n";
  d += "MATERIALS\n1\n10\n";
  d += fmt("%.17g", s.D / s.v) + " 0.0 0.0 1.0 0.0 0.0 0.3 1.0 1.0 0.0\n";
  d += chemistry_sections(s.IOPQWM, s.complexing);
  d += "FLOW FIELD\n";
  d += "1 " + std::to_string(nnp - 1) + " 1 " + fmt("%.17g", L.qx) + " " + fmt("%.17g", L.qz) +
       " 0.0 0.0\n";
  d += "0 0 0 0.0 0.0 0.0 0.0\n";
  d += "1 " + std::to_string(L.nel - 1) + " 1 0.3 0.0\n0 0 0 0.0 0.0\n";
  d += "1 " + std::to_string(L.nel - 1) + " 1 1000.0 0.0\n0 0 0 0.0 0.0\n";
  d += "CHEMISTRY INITIAL CONDITIONS\n";
  if (s.initial) {
    d += "1\n1 1\n";
    for (int i = 1; i <= nnp; ++i)
      d += std::to_string(i) + " " + fmt("%.17g", s.initial((i - 1) / 2 * s.h(), i)) + "\n";
  } else {
    d += "0\n0\n";
  }
  d += "CHEMISTRY ELEMENT SOURCES\n0 0 0\nCHEMISTRY WELL SOURCES\n0 0 0\n";
  d += "CHEMISTRY VARIABLE BOUNDARY\n" + L.variable;
  d += "CHEMISTRY CAUCHY BOUNDARY\n0 0 0 0\nCHEMISTRY NEUMANN BOUNDARY\n0 0 0 0\n";
  d += "CHEMISTRY DIRICHLET BOUNDARY\n0 0 0\n";
  return d;
}

// Variable sides at both ends of the strip, both with the profile s.inflow.
inline std::string general_deck(const InletStrip& s) {
  const int n = s.cells, nnp = 2 * (n + 1);
  DeckLayout L{nnp, n, 0.3 * s.v, 0.0, ""};
  L.variable = "2 4 1 " + std::to_string(s.inflow.size() / 2) + "\n1 1\n" + profile_text(s.inflow);
  L.variable += "1 1 1 1 0\n0 0 0 0 0\n";
  L.variable += "1 1 1 1 1\n3 1 1 " + std::to_string(nnp - 1) + " 1\n0 0 0 0 0\n";
  L.variable += "1 0 1 1 2 0 0 0 0\n2 0 " + std::to_string(n) + " 3 4 0 0 0 0\n0 0 0 0 0 0 0 0 0\n";
  return deck_text(s, L);
}

inline std::string mesh(const InletStrip& s) {
  const int n = s.cells, nnp = 2 * (n + 1);
  std::string d = "Inlet strip\n 1 " + std::to_string(nnp) + " 0.0 0.0 0.0\n";
  for (int k = 0; k <= n; ++k) {
    const double x = k * s.h();
    d += std::to_string(2 * k + 1) + " " + fmt("%.17g", x) + " 0.0\n";
    d += std::to_string(2 * k + 2) + " " + fmt("%.17g", x) + " " + fmt("%.17g", s.h()) + "\n";
  }
  d += "Elements\n 1 " + std::to_string(n) + " 0\n";
  for (int k = 1; k <= n; ++k) {
    const int a = 2 * k - 1;
    d += std::to_string(a) + " " + std::to_string(a + 2) + " " + std::to_string(a + 3) + " " +
         std::to_string(a + 1) + " 1\n";
  }
  return d;
}

// The array limits of the common strip file with the given lines
// (numbered from 1) replaced.
inline std::string limits_with(const std::string& common,
                               const std::vector<std::pair<int, std::string>>& lines) {
  std::string out, line;
  std::size_t at = 0;
  for (int k = 1; at < common.size(); ++k) {
    const std::size_t end = common.find('\n', at);
    line = common.substr(at, end - at);
    at = end == std::string::npos ? common.size() : end + 1;
    for (const auto& [n, text] : lines)
      if (n == k) line = text;
    out += line + "\n";
  }
  return out;
}

// The limits with room for this strip.
inline std::string limits(const InletStrip& s, const std::string& common) {
  const int nnp = 2 * (s.cells + 1);
  return limits_with(common,
                     {{2, " " + std::to_string(s.cells) + " " + std::to_string(nnp) + " " +
                              std::to_string(nnp + 4) + " " + std::to_string(nnp + 4)},
                      {6, " " + std::to_string(s.steps + 10) + " 5"},
                      {32,
                       " 2 4 1 " + std::to_string(std::max<std::size_t>(2, s.inflow.size() / 2))}});
}

// A rectangle of nx x nz unit squares (or the triangles that halve them),
// nodes numbered up the columns.
struct Plane {
  int nx = 24, nz = 16;
  bool triangles = false;
  int node(int i, int j) const { return i * (nz + 1) + j + 1; }
  int nnp() const { return (nx + 1) * (nz + 1); }
  int nel() const { return (triangles ? 2 : 1) * nx * nz; }
};

inline std::string plane_mesh(const Plane& p) {
  std::string d = "Oblique inflow\n 1 " + std::to_string(p.nnp()) + " 0.0 0.0 0.0\n";
  for (int i = 0; i <= p.nx; ++i)
    for (int j = 0; j <= p.nz; ++j)
      d += std::to_string(p.node(i, j)) + " " + std::to_string(i) + ".0 " + std::to_string(j) +
           ".0\n";
  d += "Elements\n 1 " + std::to_string(p.nel()) + " 0\n";
  for (int i = 0; i < p.nx; ++i)
    for (int j = 0; j < p.nz; ++j) {
      const std::string a = std::to_string(p.node(i, j)), b = std::to_string(p.node(i + 1, j)),
                        c = std::to_string(p.node(i + 1, j + 1)),
                        e = std::to_string(p.node(i, j + 1));
      if (p.triangles)
        d += a + " " + b + " " + c + " 0 1\n" + a + " " + c + " " + e + " 0 1\n";
      else
        d += a + " " + b + " " + c + " " + e + " 1\n";
    }
  return d;
}

// The variable sides: left j = 0..nz-1 (sides 1..nz, list positions 1..nz+1
// from the bottom), bottom i = 0..nx-1 (sides nz+1.., positions 1 and
// nz+2..); profile 1 (incoming 1) on the left sides below z = 4.
inline std::string plane_sides(const Plane& p) {
  const int nz = p.nz, nx = p.nx, per = p.triangles ? 2 : 1;
  const auto n = [](int v) { return std::to_string(v); };
  std::string d = n(nz + nx) + " " + n(nz + 1 + nx) + " 2 2\n1 1\n";
  d += "0.0 1.0 1000000.0 1.0\n0.0 0.0 1000000.0 0.0\n";
  d += "1 3 1 1 0\n5 " + n(nz + nx - 5) + " 1 2 0\n0 0 0 0 0\n";
  d += "1 " + n(nz) + " 1 1 1\n" + n(nz + 2) + " " + n(nx - 1) + " 1 " + n(p.node(1, 0)) + " " +
       n(nz + 1) + "\n0 0 0 0 0\n";
  // Left sides in the elements of the first column (the upper triangle of
  // each square), bottom sides in those of the first row (the lower one).
  d += "1 " + n(nz - 1) + " " + n(per) + " 1 2 1 " + n(per) + " 1 1\n";
  d += n(nz + 1) + " 0 1 1 " + n(nz + 2) + " 0 0 0 0\n";
  d += n(nz + 2) + " " + n(nx - 2) + " " + n(per * nz + 1) + " " + n(nz + 2) + " " + n(nz + 3) +
       " 1 " + n(per * nz) + " 1 1\n";
  d += "0 0 0 0 0 0 0 0 0\n";
  return d;
}

// The plane's run: pore velocity (1, 0.5) (Darcy (0.3, 0.15)), longitudinal
// dispersivity 0.5, Courant 2 along x, W 1, lumped nodal rule, 5 steps, each
// saved; its deck.
inline InletStrip plane_settings(const Plane& p, int IOPQWM) {
  InletStrip s;
  s.cells = p.nx;
  s.length = p.nx;
  s.D = 0.5;
  s.courant = 2.0;
  s.W = 1.0;
  s.IQUAD = 11;
  s.IOPQWM = IOPQWM;
  s.steps = 5;
  s.saved = {1, 2, 3, 4, 5};
  return s;
}
inline std::string plane_deck(const Plane& p, const InletStrip& s) {
  return deck_text(s, DeckLayout{p.nnp(), p.nel(), 0.3, 0.15, plane_sides(p)});
}

// The limits with room for the plane.
inline std::string plane_limits(const Plane& p, const std::string& common) {
  return limits_with(common,
                     {{2, " " + std::to_string(p.nel()) + " " + std::to_string(p.nnp()) + " " +
                              std::to_string(p.nnp() + 4) + " " + std::to_string(p.nnp() + 4)},
                      {4, " 40 0 9 8"},
                      {6, " 20 5"},
                      {32, " " + std::to_string(p.nx + p.nz) + " " +
                               std::to_string(p.nx + p.nz + 1) + " 2 2"}});
}

}  // namespace qwm::testing
