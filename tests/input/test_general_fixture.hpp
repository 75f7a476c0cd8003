#pragma once
// A model with small maxima and every array allocated, whose general deck
// and main printout are files of a temporary folder; the readers of the
// general deck run on it directly.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/stop.hpp"
#include "input/general_deck.hpp"
#include "setup/model.hpp"
#include "test_support.hpp"

namespace qwm::testing {

struct GeneralDeckFixture {
  std::ostringstream out;
  std::istringstream in;
  Model m{out, in};
  TempDir t;

  GeneralDeckFixture() {
    auto& x = m.maxima;
    x.MAXNP = 500;
    x.MAXEL = 10;
    x.MXTRK1 = 40;
    x.MXTRK2 = 40;
    x.MXPRST = 40;
    x.MXDTCH = 4;
    x.MXMAT = 3;
    x.MXSPP = 4;
    x.MXPRPF = 11;
    x.MXPRP = 12;
    x.MXPRPT = 8;
    x.MXSPC = 2;
    m.gen.NDIM = 2;
    m.gen.NIEDIM = 5;
    m.gen.NPEMAX = 4;
    m.state.allocate(m.maxima, m.gen);
    m.addon.allocate(m.maxima, m.gen);
    m.fid.IUNIT_GEN = 1015;
    m.fid.IUNIT_PRINT = 1095;
    m.io.units.open(1095, t / "print.out", true);
  }

  // Writes the general deck and opens it from its start.
  void deck(const std::string& text) {
    write_file(t / "general.inp", text);
    m.io.units.open(1015, t / "general.inp");
  }

  std::string printout() {
    m.unit(1095).flush();
    return read_file(t / "print.out");
  }

  std::vector<std::string> printout_lines() {
    std::vector<std::string> v;
    std::istringstream s(printout());
    for (std::string l; std::getline(s, l);) v.push_back(l);
    return v;
  }

  // The deck line after what the reader took ("<eof>" at the end).
  std::string next_deck_line() {
    std::string l;
    return m.unit(1015).next_line(l) ? l : "<eof>";
  }

  // Runs the reader, which must stop the run; returns the stop.
  Stop stop_of(const std::function<void(Model&)>& reader) {
    try {
      reader(m);
    } catch (const Stop& s) {
      return s;
    }
    ADD_FAILURE() << "the reader did not stop the run";
    return Stop("<no stop>", 0);
  }
};

// Lines compared one by one, so that a failure names the first difference.
inline void expect_lines(const std::vector<std::string>& actual,
                         const std::vector<std::string>& expected) {
  for (std::size_t i = 0; i < std::max(actual.size(), expected.size()); ++i) {
    const std::string a = i < actual.size() ? actual[i] : "<none>";
    const std::string e = i < expected.size() ? expected[i] : "<none>";
    EXPECT_EQ(a, e) << "printout line " << i + 1;
  }
}

}  // namespace qwm::testing
