#pragma once
// A model on which the chemistry readers and the decomposition steps run,
// reading a Network's deck text.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "chemistry/decomposition/decomposition.hpp"
#include "chemistry/network_text.hpp"
#include "core/stop.hpp"
#include "input/chemistry_deck.hpp"
#include "setup/model.hpp"
#include "test_support.hpp"

namespace qwm::testing {

// A model with chemistry maxima of the given size, the chemistry deck and
// the main printout as files of a temporary folder.
struct ChemFixture {
  std::ostringstream out;
  std::istringstream in;
  Model m{out, in};
  TempDir t;

  explicit ChemFixture(int size = 10) {
    size_chemistry_model(m, size);
    m.fid.IUNIT_GEN = m.fid.IUNIT_CHEM = 1015;
    m.fid.IUNIT_PRINT = 1095;
    m.io.units.open(1095, t / "print.out", true);
  }

  void deck(const std::string& text) {
    write_file(t / "chem.inp", text);
    m.io.units.open(1015, t / "chem.inp");
  }

  std::string printout() {
    m.unit(1095).flush();
    return read_file(t / "print.out");
  }

  // Reads sections 5 to 7 of the network and runs the decomposition up to
  // and including step `last` (1..8; the numerics section is read before
  // step 7).
  void run(const Network& n, int last = 8) {
    deck(n.deck() + Network::section8());
    m.gen.NOSP = 0;
    READGENERAL_05_SPECIS(m);
    READGENERAL_06_RXNET(m);
    READGENERAL_07_CM(m);
    using Step = void (*)(Model&);
    const Step steps[] = {PREPOS_01_DCOMP, PREPOS_02_PDCOMP, PREPOS_03_EQV, PREPOS_04_MASSACT,
                          PREPOS_05,       PREPOS_06_KM,     PREPOS_07_SP,  PREPOS_08_IMOBL};
    for (int k = 1; k <= last; ++k) {
      if (k == 7) READGENERAL_08_ZRX_NUM(m);
      steps[k - 1](m);
    }
  }

  // The stop that f throws (fails the test when none comes).
  Stop stop_of(const std::function<void()>& f) { return qwm::testing::stop_of(f); }

  // Component k's total as {species: coefficient}.
  std::map<int, double> total(int k) {
    std::map<int, double> t;
    auto& s = m.state.chem;
    for (int e = 1; e <= s.NSPCM(k); ++e) t[s.MGSCM(e, k)] = s.SPCCM(e, k);
    return t;
  }
  std::map<int, double> kinetic_total(int k) {
    std::map<int, double> t;
    auto& s = m.state.chem;
    for (int e = 1; e <= s.NSPKV(k, 1); ++e) t[s.MGSKV(e, k)] = s.SPCKV(e, k);
    return t;
  }
  // Pivots as (species, column) pairs.
  std::vector<std::pair<int, int>> pivots() {
    std::vector<std::pair<int, int>> v;
    for (int k = 1; k <= m.prepos->NRANK; ++k) v.push_back({m.prepos->IPTR(k), m.prepos->IPTC(k)});
    return v;
  }
};

}  // namespace qwm::testing
