#pragma once
// A compact reaction network written as chemistry-deck text (sections 5 to
// 9), for the readers, the decomposition and its benchmark.
//
//   Network n;
//   n.species("H2O").species("H+").species("OH-");
//   n.water = 1;
//   n.eq("H2O = H+ + OH-", -14.0);
//
// A reaction is "c1 A + c2 B = c3 C" (a coefficient 1 may be left out),
// species named as declared.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "setup/model.hpp"

namespace qwm::testing {

struct Network {
  struct Species {
    std::string name;
    int type = 1, mobility = 1, status = 0;
    double valence = 0.0, volmol = 0.0;
  };
  struct Reaction {
    std::vector<std::pair<double, int>> reactants, products;
    int type = -1;
    std::string constants;  // the type-specific records, as deck lines
  };
  std::vector<Species> list;
  std::vector<Reaction> reactions;
  int water = 0;
  std::vector<int> suspected;
  int idecom = 0;
  std::string extra5;  // adsorption and exchange parts of section 5

  Network& species(const std::string& name, int type = 1, int mobility = 1, double volmol = 0.0) {
    list.push_back({name, type, mobility, 0, 0.0, volmol});
    return *this;
  }
  int number(const std::string& name) const {
    for (std::size_t i = 0; i < list.size(); ++i)
      if (list[i].name == name) return static_cast<int>(i) + 1;
    throw std::runtime_error("no species " + name);
  }
  Reaction parse(const std::string& text, int type) const {
    Reaction r;
    r.type = type;
    std::istringstream in(text);
    bool right = false;
    double coef = 1.0;
    for (std::string t; in >> t;) {
      if (t == "+") continue;
      if (t == "=") {
        right = true;
        continue;
      }
      char* end = nullptr;
      const double v = std::strtod(t.c_str(), &end);
      if (end == t.c_str() + t.size()) {
        coef = v;
        continue;
      }
      (right ? r.products : r.reactants).push_back({coef, number(t)});
      coef = 1.0;
    }
    return r;
  }
  // Equilibrium reaction of type -1, -2 or -3 with its log10 K.
  Network& eq(const std::string& text, double logk, int type = -1) {
    auto r = parse(text, type);
    r.constants = fmt(logk);
    reactions.push_back(r);
    return *this;
  }
  // Kinetic reaction of type 1 to 3.
  Network& kin(const std::string& text, int type, double ff = 0.0, double bb = 0.0,
               double ek = 0.0) {
    auto r = parse(text, type);
    r.constants = fmt(ff) + " " + fmt(bb) + " " + fmt(ek);
    reactions.push_back(r);
    return *this;
  }
  // A reaction with its type-specific records given as deck lines.
  Network& raw(const std::string& text, int type, const std::string& records) {
    auto r = parse(text, type);
    r.constants = records;
    reactions.push_back(r);
    return *this;
  }
  static std::string fmt(double v) {
    std::ostringstream o;
    o.precision(17);
    o << v;
    return o.str();
  }
  int ngeqr() const {
    int n = 0;
    for (auto& r : reactions) n += r.type < 0;
    return n;
  }
  int nokir() const { return static_cast<int>(reactions.size()) - ngeqr(); }

  std::string section5() const {
    std::ostringstream o;
    o << "SPECIES: NOSP NGEQR NOKIR\n" << list.size() << " " << ngeqr() << " " << nokir() << "\n";
    o << "NAME ISCN1 ISCN2 ISCN3 VAL VOL\n";
    for (auto& s : list)
      o << "'" << s.name << "' " << s.type << " " << s.mobility << " " << s.status << " "
        << fmt(s.valence) << " " << fmt(s.volmol) << "\n";
    o << water << "\n" << extra5;
    return o.str();
  }
  std::string section6() const {
    if (reactions.empty()) return {};
    std::ostringstream o;
    o << "REACTIONS\n";
    for (auto& r : reactions) {
      o << r.reactants.size();
      for (auto& [c, s] : r.reactants) o << " " << fmt(c) << " " << s;
      o << "\n" << r.products.size();
      for (auto& [c, s] : r.products) o << " " << fmt(c) << " " << s;
      o << "\n" << r.type << "\n";
      if (!r.constants.empty()) o << r.constants << "\n";
    }
    return o.str();
  }
  std::string section7() const {
    std::ostringstream o;
    o << "SUSPECTED COMPONENT SPECIES\n" << suspected.size() << "\n";
    for (int s : suspected) o << s << " ";
    o << "\n" << idecom << "\n";
    return o.str();
  }
  static std::string section8() {
    return "ACTIVITY\n0.0 0 2 0 3\nTEMPERATURE\n298.15 1.0\n-10 15 2 12\nSOLVER\n"
           "1.0 1.0E-6 50 5 1.0 3\n";
  }
  std::string section9() const {
    std::ostringstream o;
    int minerals = 0;
    for (auto& s : list) minerals += s.type == 4;
    o << "WEIGHTS\n1.0\n";
    if (minerals) {
      for (int k = 0; k < minerals; ++k) o << "0.0 ";
      o << "\n";
    }
    for (std::size_t k = 0; k < list.size(); ++k) o << "1.0 ";
    o << "\n";
    for (std::size_t k = 0; k < list.size(); ++k) o << "0.0 ";
    o << "\n";
    return o.str();
  }
  std::string deck() const { return section5() + section6() + section7(); }
};


// Allocates every model array from the maxima in m.maxima, the derived sums
// formed as the array-size reader forms them; chemistry on, one material,
// machine precision set.
inline void allocate_chemistry_model(Model& m) {
  auto& x = m.maxima;
  x.MXEQS = x.MXSPV + x.MXSPX + x.MXSPM + x.MXSPS;
  x.MXSPC = x.MXCMP + x.MXSPV + x.MXSPX + x.MXSPM + x.MXKIV + x.MXSPS;
  x.MXSPC2 = x.MXSPC + 2;
  x.MXNRU = x.MXCMP + x.MXSPX + x.MXSPM + x.MXKIV + x.MXSPS;
  x.MXCKV = x.MXCMP + x.MXKIV;
  x.MXRXN = x.MXKIR + x.MXEQS;
  m.gen.NDIM = 2;
  m.gen.NIEDIM = 5;
  m.gen.NPEMAX = 4;
  m.gen.NNP = 4;
  m.gen.KMODC = 1;
  m.opt.NMAT = 1;
  m.precision.EPSM = std::ldexp(1.0, -53);
  m.state.allocate(m.maxima, m.gen);
  m.addon.allocate(m.maxima, m.gen);
}

// Maxima of a chemistry run of about `size` species per table (`others`
// exchange, mineral and user-law species; by default half as many), every
// model array allocated.
inline void size_chemistry_model(Model& m, int size, int others = 0) {
  auto& x = m.maxima;
  x.MAXNP = 4;
  x.MAXEL = 1;
  x.MXMAT = 2;
  x.MXCMP = x.MXSPV = x.MXKIV = x.MXKIR = size;
  x.MXSPX = x.MXSPM = x.MXSPS = others > 0 ? others : std::max(3, size / 2);
  x.MXSITE = 2;
  x.MXZI = 2;
  x.MXNSPR = x.MXNSZ = x.MXNSKV = x.MXNSCM = size;
  allocate_chemistry_model(m);
}

}  // namespace qwm::testing
