// How a stopped run reports why, and the report of an allocation that memory
// cannot satisfy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "core/array.hpp"
#include "core/stop.hpp"
#include "setup/flow_boundary_maxima.hpp"
#include "setup/model.hpp"
#include "setup/setup_driver.hpp"
#include "setup/stop_report.hpp"
#include "test_support.hpp"

namespace qwm {
namespace {

using testing::read_file;
using testing::TempDir;

struct Reported {
  std::string console, err, error_file;
  int code;
};

// Reports s with the error file open (or not) and returns what each of the
// three places received.
Reported report(const Stop& s, bool error_file_open = true) {
  std::ostringstream out, err;
  std::istringstream in;
  Model m(out, in);
  TempDir t;
  m.fid.IUNIT_ERR = 1094;
  if (error_file_open) m.io.units.open(1094, t / "error.out", true);
  m.con().line("Reading Geometry Data...");  // a progress line before the stop
  const int code = report_stop(m, s, err);
  m.io.units.close_all();
  return {out.str(), err.str(), error_file_open ? read_file(t / "error.out") : "", code};
}

TEST(StopReport, EveryReasonReachesStandardErrorAndTheErrorFile) {
  {  // a stop whose text is for the console
    const Reported r = report(Stop(" ERROR! K_MOD_ITER_COUNTER=           3"));
    EXPECT_EQ(r.console, "Reading Geometry Data...\n ERROR! K_MOD_ITER_COUNTER=           3\n");
    EXPECT_EQ(r.err, " ERROR! K_MOD_ITER_COUNTER=           3\n");
    EXPECT_EQ(r.error_file, " ERROR! K_MOD_ITER_COUNTER=           3\n");
    EXPECT_EQ(r.code, kExitStop);
  }
  {  // lines already in the main printout: the console keeps its last line
    const Reported r = report(Stop::written(" BANDWIDTH=  23 EXCEEDS MAX. ALLOWABLE=  22 STOP"));
    EXPECT_EQ(r.console, "Reading Geometry Data...\n");
    EXPECT_EQ(r.err, " BANDWIDTH=  23 EXCEEDS MAX. ALLOWABLE=  22 STOP\n");
    EXPECT_EQ(r.error_file, " BANDWIDTH=  23 EXCEEDS MAX. ALLOWABLE=  22 STOP\n");
  }
  {  // already in the error file: not written there twice
    const Reported r = report(Stop("two\nlines", kExitReadError).in_error_file());
    EXPECT_EQ(r.console, "Reading Geometry Data...\ntwo\nlines\n");
    EXPECT_EQ(r.err, "two\nlines\n");
    EXPECT_EQ(r.error_file, "");
    EXPECT_EQ(r.code, kExitReadError);
  }
  {  // before the error file is open
    const Reported r = report(Stop("early"), false);
    EXPECT_EQ(r.err, "early\n");
  }
}

// The extents of a 2-D mesh of quadrilaterals, read from "big.mxa".
void two_d_mesh_extents(Model& m) {
  m.fid.FNAME_MXA = "big.mxa";
  m.gen.NDIM = 2;
  m.gen.NIEDIM = 5;
  m.gen.NPEMAX = 4;
}

TEST(StopReport, MemoryReportNamesFileTotalAndLargestArrays) {
  std::ostringstream out;
  std::istringstream in;
  Model m(out, in);
  two_d_mesh_extents(m);
  m.maxima.MAXNP = 1000000;
  m.maxima.MXJBD = 100;
  m.maxima.MXBW = 50;
  const std::vector<ArrayDemand> d = ModelState::demand(m.maxima, m.gen);
  std::int64_t total = 0, largest = 0;
  for (const ArrayDemand& a : d) {
    total += a.bytes;
    largest = std::max(largest, a.bytes);
  }
  // The matrix of MAXNP x MXJBD reals is among the largest.
  EXPECT_EQ(largest, 8LL * 1000000 * 100);
  const std::string r = memory_report(m);
  EXPECT_EQ(r.rfind(std::string(kMsgNoMemory) +
                        "\n The maxima of the array-size file \"big.mxa\" ask for " +
                        std::to_string(total) + " bytes of model arrays; the largest:\n   ",
                    0),
            0u)
      << r;
  EXPECT_NE(r.find(": 800000000 bytes"), std::string::npos) << r;
  EXPECT_EQ(std::count(r.begin(), r.end(), '\n'), 6);  // five arrays named

  // Beyond 64 bits the sizes saturate rather than wrap.
  m.maxima.MAXNP = 2000000000;
  m.maxima.MXJBD = 2000000000;
  m.maxima.MXSPC = 2000000000;
  for (const ArrayDemand& a : ModelState::demand(m.maxima, m.gen)) EXPECT_GE(a.bytes, 0) << a.name;
  EXPECT_NE(memory_report(m).find("9223372036854775807"), std::string::npos);
}

// Before anything is allocated the arrays every run writes whole (texts,
// source density ratios), and once the modes are read those the modes add
// (the material table of a process switched off, the temperatures preset
// by the chemistry), are weighed against the machine's memory: above it the
// run stops with the memory message, naming the file, the bytes and the
// largest of them; the arrays written only where the decks reach are not
// counted.
TEST(StopReport, ArraysWrittenWholeWeighedAgainstTheMachine) {
  std::ostringstream out;
  std::istringstream in;
  Model m(out, in);
  two_d_mesh_extents(m);
  m.maxima.MAXNP = 1000;
  m.maxima.MXMAT = 10;
  m.maxima.MXPRPF = 10;
  m.maxima.MXPRPT = 8;
  m.maxima.MXSEL = 30;
  m.maxima.MXWNP = 20;
  m.maxima.flow_boundary.MXDNPF = 2000000000;  // a list the deck fills only as far as its count
  const auto total_of = [&](bool modes_read) {
    std::int64_t total = 0;
    for (const ArrayDemand& a : written_whole(m.maxima, m.gen, modes_read)) {
      EXPECT_NE(a.name, "flow.NPDBF");
      total += a.bytes;
    }
    return total;
  };
  const std::int64_t sources = 8 * 30 + 2 * 8 * 20;  // RHSTRM, RHSTRN and RHSTRW
  const std::int64_t propf = 8 * 100, propt = 8 * 80, temperatures = 2 * 8000;
  struct Modes {
    int KMODF, KMODT, KMODC, IOPQWM;
    std::int64_t modes_read, before;
  };
  for (const Modes& c :
       {Modes{1, 1, 0, 0, sources, sources},  // flow and heat
        Modes{1, 0, 0, 0, sources + propt, sources}, Modes{0, 1, 0, 0, sources + propf, sources},
        Modes{0, 0, 1, 0, sources + propf + propt + temperatures, sources},
        Modes{0, 1, 1, 1, sources + propf, sources}}) {  // no reaction network
    m.gen.KMODF = c.KMODF;
    m.gen.KMODT = c.KMODT;
    m.gen.KMODC = c.KMODC;
    m.gen.IOPQWM = c.IOPQWM;
    EXPECT_EQ(total_of(true), c.modes_read) << c.KMODF << c.KMODT << c.KMODC << c.IOPQWM;
    EXPECT_EQ(total_of(false), c.before) << c.KMODF << c.KMODT << c.KMODC << c.IOPQWM;
  }
  // Every array counted is one of the model state's, under its own name.
  m.gen.KMODF = m.gen.KMODT = m.gen.IOPQWM = 0;  // chemistry alone: all of them
  m.gen.KMODC = 1;
  std::vector<std::string> names;
  for (const ArrayDemand& a : ModelState::demand(m.maxima, m.gen)) names.push_back(a.name);
  EXPECT_EQ(written_whole(m.maxima, m.gen, true).size(), 8u);
  for (const ArrayDemand& a : written_whole(m.maxima, m.gen, true))
    EXPECT_NE(std::find(names.begin(), names.end(), a.name), names.end()) << a.name;

  const std::int64_t total = total_of(true);
  EXPECT_NO_THROW(require_memory_for_whole_arrays(m, total, true));
  EXPECT_NO_THROW(require_memory_for_whole_arrays(m, 0, true));  // the machine's size not known
  EXPECT_NO_THROW(require_memory_for_whole_arrays(m, sources, false));
  const Stop s = testing::stop_of([&] { require_memory_for_whole_arrays(m, total - 1, true); });
  EXPECT_EQ(s.message().rfind(std::string(kMsgNoMemory) +
                                  "\n The maxima of the array-size file \"big.mxa\" make every run "
                                  "write " +
                                  std::to_string(total) + " bytes of model arrays, more than the " +
                                  std::to_string(total - 1) +
                                  " bytes of memory of this machine; the largest:\n   ",
                              0),
            0u)
      << s.message();
  EXPECT_NE(s.message().find("heat.TR: 8000 bytes"), std::string::npos) << s.message();
}

}  // namespace
}  // namespace qwm
