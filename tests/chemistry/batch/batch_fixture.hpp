#pragma once
// Small hand-built reaction networks on a Model whose chemistry arrays are
// sized for them, for the tests of the batch chemistry.
#include <sstream>
#include <string>
#include <vector>

#include "chemistry/batch/batch.hpp"
#include "setup/model.hpp"

namespace qwm::testing {

struct BatchModel {
  std::ostringstream out;
  std::istringstream in;
  Model m{out, in};

  // Sizes every chemistry array for up to nsp species (components, rows and
  // reactions alike) and nnp nodes.
  explicit BatchModel(int nsp = 12, int nnp = 4) {
    auto& x = m.maxima;
    x.MAXNP = nnp;
    x.MXCMP = x.MXSPV = x.MXSPX = x.MXSPM = x.MXKIV = x.MXSPS = nsp;
    x.MXSITE = 2;
    x.MXZI = 2;
    x.MXKIR = nsp;
    x.MXNSPR = x.MXNSZ = x.MXNSKV = x.MXNSCM = nsp;
    x.MXSPC = nsp;
    x.MXEQS = nsp;
    x.MXSPC2 = nsp;
    x.MXNRU = nsp;
    x.MXCKV = 2 * nsp;
    x.MXRXN = 2 * nsp;
    x.MXVESC = x.MXVPRC = x.MXCESC = x.MXCPRC = x.MXNESC = x.MXNPRC = 3;
    x.MXDNPC = x.MXDPRC = 3;
    m.gen.NDIM = 2;
    m.gen.NIEDIM = 4;
    m.gen.NPEMAX = 4;
    m.state.allocate(m.maxima, m.gen);
    m.chem_counts.air_species = nsp + 1;
  }

  ChemState& s() { return m.state.chem; }

  // A species of type code type in role role at position pos.
  void species(int i, int type, int role, int pos, double valence = 0.0) {
    s().ISCN(i, 1) = type;
    s().ISCN(i, 4) = role;
    s().ISCN(i, 5) = pos;
    s().VJ(i) = valence;
  }

  // The law of equilibrium row r: species and exponents.
  void law(int r, std::vector<int> sp, std::vector<double> a, double K) {
    s().NSPQR(r) = static_cast<int>(sp.size());
    for (std::size_t n = 0; n < sp.size(); ++n) {
      s().MGSQR(static_cast<int>(n) + 1, r) = sp[n];
      s().STCQR(static_cast<int>(n) + 1, r) = a[n];
    }
    s().EKQ(r) = K;
  }

  // Component c: species and coefficients.
  void component(int c, std::vector<int> sp, std::vector<double> a) {
    s().NSPCM(c) = static_cast<int>(sp.size());
    for (std::size_t n = 0; n < sp.size(); ++n) {
      s().MGSCM(static_cast<int>(n) + 1, c) = sp[n];
      s().SPCCM(static_cast<int>(n) + 1, c) = a[n];
    }
  }

  // Role lists and equation numbers of the roles as set.
  void finish_roles() { INVERSE(m, s().ISCN); }
};

}  // namespace qwm::testing
