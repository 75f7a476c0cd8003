// Read-back of result files: restart (EXECUTE_RESTART) and the flow field of
// a chemistry run without flow (INPUT_CHEMWOFLOW), each from files written by
// the output writers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "output/restart.hpp"
#include "output_fixture.hpp"

namespace qwm {
namespace {

using testing::MeshFixture;
using testing::read_file;
using testing::stop_of;
using testing::write_file;
namespace fs = std::filesystem;

// Each test has the real output writers produce result files from a fixture's state, then reads
// them into arrays prefilled with a marker value. Entries the run uses must equal the fixture's,
// and entries beyond its counts must still hold the marker, which exposes both missed and stray
// writes. The restart tests also spoil a file or a run setting between writing and reading, and
// expect a stop that names the mismatch and leaves the state as it was. The last tests do the same
// for the flow field of a chemistry run, whose reader fills fewer arrays and prints its own
// messages.
constexpr double kUnset = -7.0;
constexpr const char* kName = "00000100_8.6400000E+04.dat";

// The executive's state arrays, one node, one element, one rainfall-seepage
// node, one transported variable and one species larger than the run uses,
// every value kUnset.
struct Target {
  static constexpr int MAXNP = 6, MAXEL = 3, MXCKV = 4, MXSPC = 5;
  // One row more than the run's NVNPF, so INDRS has a row even when there are no rainfall-seepage
  // nodes, and the last row shows whether the restart writes past its count.
  int MXVNPF;
  RArr1 H{MAXNP}, HW{MAXNP}, HT{MAXNP}, TR{MAXNP}, TRP{MAXNP};
  RArr2 VXZ{MAXNP, 2}, TH{4, MAXEL}, THPR{4, MAXEL};
  IArr2 INDRS;
  IArr2 ISCN{MXSPC, 5};
  RArr2 T{MAXNP, MXCKV}, TP{MAXNP, MXCKV}, TW{MAXNP, MXCKV}, COLD{MAXNP, MXCKV}, SOLD{MAXNP, MXCKV},
      POLD{MAXNP, MXCKV}, C{MAXNP, MXCKV}, S{MAXNP, MXCKV}, P{MAXNP, MXCKV};
  RArr2 CW{MAXNP, MXSPC}, CMINER{MAXNP, MXSPC}, CP{MAXNP, MXSPC}, CNUTP{MXSPC, MAXNP};
  RArr2 RHO{4, MAXEL};

  explicit Target(int nvnpf) : MXVNPF(nvnpf + 1), INDRS(nvnpf + 1, 3) {
    for (RArr1* a : {&H, &HW, &HT, &TR, &TRP}) a->fill(kUnset);
    for (RArr2* a : {&VXZ, &TH, &THPR, &T, &TP, &TW, &COLD, &SOLD, &POLD, &C, &S, &P, &CW, &CMINER,
                     &CP, &CNUTP, &RHO})
      a->fill(kUnset);
    INDRS.fill(-7);
    ISCN(4, 1) = 4;  // species 4 is a mineral
  }

  void restart(Model& m) {
    EXECUTE_RESTART(m, MAXNP, MAXEL, MXVNPF, MXCKV, MXSPC, H, HW, HT, VXZ, TH, THPR, INDRS, TR, TRP,
                    ISCN, T, TP, TW, COLD, SOLD, POLD, C, S, P, CW, CMINER, CP, CNUTP);
  }
  // Samples the first entry of arrays filled from different result files, so a restart that stored
  // one file before rejecting another would be noticed. INDRS is not sampled here; the mismatch
  // test checks it separately.
  bool untouched() const {
    return H(1) == kUnset && HW(1) == kUnset && TH(1, 1) == kUnset && TR(1) == kUnset &&
           T(1, 1) == kUnset && CW(1, 1) == kUnset && CP(1, 1) == kUnset;
  }
};

// Moisture contents as fractions of the volume (a restart refuses others).
void moisture_fractions(MeshFixture& f) {
  for (int e = 1; e <= 2; ++e)
    for (int p = 1; p <= 4; ++p) {
      // The values differ for every point and element, and between the two arrays: TH(4, 2) is
      // 0.124 and THPR(4, 2) is 0.224. Swapped indices or swapped arrays therefore cannot pass the
      // comparisons.
      f.TH(p, e) = 0.1 + 0.01 * e + 0.001 * p;
      f.THPR(p, e) = 0.2 + 0.01 * e + 0.001 * p;
    }
}

// The fixture's state written as step 100 at 86400 with flow, heat and
// chemistry on, ready to be read back.
struct Written : MeshFixture {
  explicit Written(int nvnpf = 0, bool triangles = false, int iopqwm = 0, int iopchn = 1)
      : MeshFixture(nvnpf, triangles) {
    auto& g = m.gen;
    // All three switches must be on before the write, because the tests restart from the flow,
    // heat and chemistry files in varying combinations.
    g.KMODF = g.KMODT = g.KMODC = 1;
    g.IOPQWM = iopqwm;
    g.IOPCHN = iopchn;
    g.ITIMEG = 100;
    g.TIMEG = 86400.0;
    g.KBINOUT = 5;
    // Must come before the write, so that the file holds fractions within 0 .. 1, which the
    // restart accepts.
    moisture_fractions(*this);
    OUTPUT_BINARY(m, arrays(), 0);
    // The name is the step in eight digits, then the time with seven decimals: step 100 at 86400
    // gives 00000100_8.6400000E+04. Since file() builds its paths from the same constant, a change
    // of naming shows up here first.
    EXPECT_EQ(g.BINOUT_FILENAME, kName);
    m.restart.IRSTRT = 1;
    m.restart.RESTART_FILENAME = kName;
  }
  // Selects which parts the restart reads back. This is separate from what was written, so a test
  // can leave a part switched off although its file exists.
  void switches(int flow, int heat, int chem, int mech) {
    m.run_records.K_BINARY_INPUT[0] = flow;
    m.run_records.K_BINARY_INPUT[1] = heat;
    m.run_records.K_BINARY_INPUT[2] = chem;
    m.run_records.K_BINARY_INPUT[3] = mech;
  }
  fs::path file(const std::string& folder) const { return t.path() / "Output" / folder / kName; }
};

TEST(ExecuteRestart, FlowAndHeatRoundTrip) {
  struct Case {
    int nvnpf;
    bool triangles;
  } cases[] = {{0, false}, {2, false}, {2, true}};
  // Covers no seepage rows, two seepage rows, and two seepage rows on a triangular mesh, where
  // MXLVP decides how many points of an element are in use.
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "NVNPF " << c.nvnpf << " triangles " << c.triangles);
    Written w(c.nvnpf, c.triangles);
    w.switches(1, 1, 0, 0);
    Target x(c.nvnpf);
    x.restart(w.m);
    EXPECT_EQ(w.console(), "\n  Restart using: " + std::string(kName) + "\n\n");
    const int mxlvp = w.m.gen.MXLVP;
    for (int i = 1; i <= 6; ++i) {
      const bool used = i <= 5;
      EXPECT_EQ(x.H(i), used ? w.H(i) : kUnset);
      // The restart file holds one head per node; HW must come out as a copy of H, just as TRP
      // below must be a copy of TR.
      EXPECT_EQ(x.HW(i), x.H(i));
      EXPECT_EQ(x.HT(i), used ? w.HT(i) : kUnset);
      EXPECT_EQ(x.TR(i), used ? w.TR(i) : kUnset);
      EXPECT_EQ(x.TRP(i), x.TR(i));
      for (int d = 1; d <= 2; ++d) EXPECT_EQ(x.VXZ(i, d), used ? w.VXZ(i, d) : kUnset);
    }
    for (int e = 1; e <= 3; ++e) {
      for (int k = 1; k <= 4; ++k) {
        // Point numbers above MXLVP and the spare third element must keep the marker, in files of
        // either mesh type.
        const bool used = e <= 2 && k <= mxlvp;
        EXPECT_EQ(x.TH(k, e), used ? w.TH(k, e) : kUnset) << e << " " << k;
        EXPECT_EQ(x.THPR(k, e), used ? w.THPR(k, e) : kUnset) << e << " " << k;
      }
    }
    // Rows up to NVNPF come from the Flow file; the extra row keeps -7. With NVNPF 0 only that
    // extra row is looked at.
    for (int k = 1; k <= c.nvnpf + 1; ++k)
      for (int j = 1; j <= 3; ++j) EXPECT_EQ(x.INDRS(k, j), k <= c.nvnpf ? w.INDRS(k, j) : -7);
    EXPECT_EQ(x.T(1, 1), kUnset);  // chemistry switch off
  }
}

TEST(ExecuteRestart, ChemistryFullNetwork) {
  Written w;
  w.switches(0, 0, 1, 0);
  Target x(0);
  x.restart(w.m);
  for (int i = 1; i <= 6; ++i) {
    const bool used = i <= 5;
    for (int j = 1; j <= 4; ++j) {
      // Three transported variables are restored in T but only two in C, S and P. The third has no
      // dissolved, sorbed or precipitated part in the file, so those columns keep the marker.
      EXPECT_EQ(x.T(i, j), used && j <= 3 ? w.T(i, j) : kUnset);
      EXPECT_EQ(x.C(i, j), used && j <= 2 ? w.C(i, j) : kUnset);
      EXPECT_EQ(x.S(i, j), used && j <= 2 ? w.S(i, j) : kUnset);
      EXPECT_EQ(x.P(i, j), used && j <= 2 ? w.P(i, j) : kUnset);
      // whole arrays
      EXPECT_EQ(x.TP(i, j), x.T(i, j));
      EXPECT_EQ(x.TW(i, j), x.T(i, j));
      // the old mobile level of every transported variable, kinetic ones
      // included, is what the end of a step leaves: T - (S + P)
      EXPECT_EQ(x.COLD(i, j), used && j <= 3 ? x.T(i, j) - (x.S(i, j) + x.P(i, j)) : x.C(i, j));
      EXPECT_EQ(x.SOLD(i, j), x.S(i, j));
      EXPECT_EQ(x.POLD(i, j), x.P(i, j));
    }
    for (int s = 1; s <= 5; ++s) {
      const bool species = used && s <= 4;
      EXPECT_EQ(x.CW(i, s), species ? w.CW(i, s) : kUnset);
      EXPECT_EQ(x.CP(i, s), species ? w.CW(i, s) : kUnset);
      // CNUTP is indexed species first, so it is the transpose of CW and CP.
      EXPECT_EQ(x.CNUTP(s, i), species ? w.CW(i, s) : kUnset);
      EXPECT_EQ(x.CMINER(i, s), species && s == 4 ? w.CW(i, s) : kUnset);  // minerals only
    }
  }
  EXPECT_EQ(x.H(1), kUnset);
  EXPECT_EQ(x.TR(1), kUnset);
}

TEST(ExecuteRestart, ChemistrySpecialEdition) {
  Written w(0, false, 1, 0);
  w.switches(0, 0, 1, 0);
  Target x(0);
  // This run's initial state: sorbed and precipitated old parts 0.
  x.SOLD.fill(0.0);
  x.POLD.fill(0.0);
  x.restart(w.m);
  for (int i = 1; i <= 5; ++i) {
    for (int j = 1; j <= 4; ++j) {
      // In this edition only the first two columns of T are restored; columns 3 and 4 keep the
      // marker, and so do TP, TW and COLD there.
      const double want = j <= 2 ? w.T(i, j) : kUnset;
      EXPECT_EQ(x.T(i, j), want);
      EXPECT_EQ(x.TW(i, j), want);
      EXPECT_EQ(x.TP(i, j), want);
      // The special edition never changes C after the initial state: this
      // run's is kept (its printed dissolved column).
      EXPECT_EQ(x.C(i, j), kUnset);
      EXPECT_EQ(x.COLD(i, j), want);  // T - (SOLD + POLD)
      EXPECT_EQ(x.S(i, j), kUnset);
      EXPECT_EQ(x.SOLD(i, j), 0.0);
      EXPECT_EQ(x.P(i, j), kUnset);
      EXPECT_EQ(x.POLD(i, j), 0.0);
    }
    // CW is not restored; its current values still refresh CP, CNUTP, CMINER.
    EXPECT_EQ(x.CW(i, 1), kUnset);
    EXPECT_EQ(x.CP(i, 1), kUnset);
  }
}

TEST(ExecuteRestart, NothingWithoutRestartAndOnlyMechanicsOpensNoFile) {
  {
    Written w;
    w.switches(1, 1, 1, 1);
    // Every part is selected, yet without the restart flag nothing may be printed, read or stored.
    w.m.restart.IRSTRT = 0;
    Target x(0);
    x.restart(w.m);
    EXPECT_EQ(w.console(), "");
    EXPECT_TRUE(x.untouched());
  }
  {
    Written w;
    w.switches(0, 0, 0, 1);
    // With the mechanics switch alone the heading is still printed, but no result file is needed,
    // not even Geo. Removing the folder turns any attempt to open one into a failure.
    fs::remove_all(w.t.path() / "Output");  // nothing to open
    Target x(0);
    x.restart(w.m);
    EXPECT_EQ(w.console(), "\n  Restart using: " + std::string(kName) + "\n\n");
    EXPECT_TRUE(x.untouched());
  }
}

// Overwrites bytes of a file at an offset.
void patch(const fs::path& p, std::streamoff at, const void* bytes, std::size_t n) {
  // Opening for both input and output keeps the rest of the file; output alone would truncate it.
  // The file must already exist, and a write inside it leaves its length unchanged, so the size
  // check still passes and the value check is reached.
  std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(at);
  f.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(n));
}

TEST(ExecuteRestart, MismatchesStopWithTheStateUnchanged) {
  // A case either alters the file or alters the run after the file was written, which decides on
  // which side of the message the odd value appears. The text in said is only a part of the
  // expected message.
  struct Case {
    const char* what;
    std::function<void(Written&)> spoil;
    std::string said;
  } cases[] = {
      {"Geo node count",
       [](Written& w) {
         const int v = 6;
         patch(w.file("Geo"), 0, &v, 4);
       },
       "Output/Geo/" + std::string(kName) + ": NNP = 6 in the file, but 5 in this run"},
      {"Geo coordinate",
       [](Written& w) {
         const double v = 9.5;
         // After a 20-byte head the coordinates are stored node by node within each column. With 5
         // nodes, XZ(3, 2) is value (2 - 1) * 5 + (3 - 1) = 7, at byte 76.
         patch(w.file("Geo"), 20 + 8 * 7, &v, 8);
       },
       "XZ(3, 2) = 9.5 in the file, but 1 in this run"},
      {"Geo element node",
       [](Written& w) {
         const int v = 5;
         // The element table follows the 80 bytes of coordinates (5 nodes x 2 x 8) and also runs
         // element first, so its second integer, at byte 104, is IE(2, 1).
         patch(w.file("Geo"), 20 + 80 + 4 * 1, &v, 4);
       },
       "IE(2, 1) = 5 in the file, but 2 in this run"},
      {"Flow rainfall-seepage count", [](Written& w) { w.m.gen.NVNPF = 1; },
       "Output/Flow/" + std::string(kName) + ": NVNPF = 2 in the file, but 1 in this run"},
      {"Flow file short",
       [](Written& w) { fs::resize_file(w.file("Flow"), fs::file_size(w.file("Flow")) - 8); },
       "Output/Flow/" + std::string(kName) + ": holds"},
      {"EleVar file long",
       [](Written& w) { fs::resize_file(w.file("EleVar"), fs::file_size(w.file("EleVar")) + 8); },
       "Output/EleVar/" + std::string(kName) + ": holds 200 bytes, but this run's counts give 192"},
      {"Heat file missing", [](Written& w) { fs::remove(w.file("Heat")); },
       "Output/Heat/" + std::string(kName) + ": the file does not exist"},
      {"Chem edition", [](Written& w) { w.m.gen.IOPQWM = 1; },
       "IOPQWM = 0 in the file, but 1 in this run"},
      {"Chem species count", [](Written& w) { w.m.gen.NOSP = 3; },
       "NOSP = 4 in the file, but 3 in this run"},
      {"Chem species type", [](Written& w) { w.m.output_copies.chem.IPHASE(2) = 4; },
       "IPHASE(2) = 1 in the file, but 4 in this run"},
      {"Chem species name", [](Written& w) { w.m.output_copies.chem.SPECNAME(3) = "Ca+2"; },
       "SPECNAME(3) = \"Ca++"},
      // Values: every one finite, every node entry a node of the mesh.  The
      // Flow file holds 5 x 7 node values, then NVNPF and RFTYPE_NP (2 x 3).
      {"Flow pressure NaN",
       [](Written& w) {
         const double v = std::nan("");
         // Pressure starts after 15 node values, the first 5 and then 10 velocities, so its third
         // entry is at byte 136.
         patch(w.file("Flow"), 8 * 15 + 8 * 2, &v, 8);
       },
       "Output/Flow/" + std::string(kName) + ": PRESSURE(3) = NAN is not a finite number"},
      {"Flow velocity -Inf",
       [](Written& w) {
         const double v = -HUGE_VAL;
         // Velocities start after the first 5 values. VELC_F(2, 2) is 6 values further on, (2 - 1)
         // * 5 + 1, at byte 88.
         patch(w.file("Flow"), 8 * 5 + 8 * 6, &v, 8);
       },
       "VELC_F(2, 2) = -INF is not a finite number"},
      {"Heat temperature Inf",
       [](Written& w) {
         const double v = HUGE_VAL;
         patch(w.file("Heat"), 8 * 4, &v, 8);
       },
       "Output/Heat/" + std::string(kName) + ": TEMPERATURE(5) = INF"},
      {"EleVar moisture NaN",
       [](Written& w) {
         const double v = std::nan("");
         patch(w.file("EleVar"), 64 + 8, &v, 8);
       },
       "Output/EleVar/" + std::string(kName) + ": MOISTURECONTENT_EFF(2, 1) = NAN"},
      // Values in the ranges the decks hold them to; beyond 1E+150 none.
      {"Flow head huge",
       [](Written& w) {
         // Finite, so it passes the check for NaN and infinity and must be caught by the limit on
         // magnitude. The message prints 17 significant digits, hence 9.9999999999999997E+199 for
         // 1e200.
         const double v = 1e200;
         patch(w.file("Flow"), 8 * 15, &v, 8);
       },
       "PRESSURE(1) = 9.9999999999999997E+199 is too large to compute with"},
      {"Flow saturation huge",
       [](Written& w) {
         const double v = -1e300;
         patch(w.file("Flow"), 8 * 25 + 8 * 3, &v, 8);
       },
       "Output/Flow/" + std::string(kName) +
           ": SATURATION(4) = -1.0000000000000001E+300 is too large"},
      {"EleVar moisture negative",
       [](Written& w) {
         const double v = -0.1;
         patch(w.file("EleVar"), 64 + 8 * 2, &v, 8);
       },
       "Output/EleVar/" + std::string(kName) +
           ": MOISTURECONTENT_EFF(1, 2) = -0.10000000000000001 is outside 0 .. 1"},
      {"EleVar total moisture above 1",
       [](Written& w) {
         const double v = 2.0;
         patch(w.file("EleVar"), 128 + 8 * 7, &v, 8);
       },
       "MOISTURECONTENT_EL(2, 4) = 2 is outside 0 .. 1"},
      {"EleVar total moisture a rounding above 1",
       [](Written& w) {
         // The upper bound is exact: even an excess of 1e-8 is refused and not clipped to 1.
         const double v = 1.0 + 1e-8;
         patch(w.file("EleVar"), 128, &v, 8);
       },
       "MOISTURECONTENT_EL(1, 1) = 1.0000000099999999 is outside 0 .. 1"},
      {"Heat temperature huge",
       [](Written& w) {
         const double v = 1e200;
         patch(w.file("Heat"), 0, &v, 8);
       },
       "Output/Heat/" + std::string(kName) +
           ": TEMPERATURE(1) = 9.9999999999999997E+199 is too large"},
      {"Heat temperature below 0 K with chemistry",
       [](Written& w) {
         // An ordinary finite number that no size limit catches; it is refused because
         // temperatures here are absolute.
         const double v = -298.15;
         patch(w.file("Heat"), 8 * 2, &v, 8);
       },
       "TEMPERATURE(3) = -298.14999999999998 is not an absolute temperature above 0 K"},
      {"seepage node beyond the mesh",
       [](Written& w) {
         const int v = 100000000;
         // The 35 node values take 280 bytes and NVNPF another 4, so the 2 x 3 seepage table
         // starts at byte 284. Zero is an accepted entry; anything else must be a node number from
         // 1 to 5.
         patch(w.file("Flow"), 8 * 35 + 4, &v, 4);
       },
       "RFTYPE_NP(1, 1) = 100000000 is no node of this mesh (0 .. 5)"},
      {"seepage node negative",
       [](Written& w) {
         const int v = INT32_MIN;
         patch(w.file("Flow"), 8 * 35 + 4 + 4 * 3, &v, 4);
       },
       "RFTYPE_NP(2, 2) = -2147483648 is no node of this mesh"},
      {"seepage row holding another row's node",
       [](Written& w) {
         const int v = 2;
         // Row 2 belongs to node 5. Node 2 exists in the mesh, so the range check passes and the
         // comparison with the row's own node has to catch it.
         patch(w.file("Flow"), 8 * 35 + 4 + 4, &v, 4);
       },
       "RFTYPE_NP(2, 1) = 2 is not the node of rainfall-seepage row 2 (5)"},
      {"seepage row's node in two states",
       [](Written& w) {
         const int v = 2;
         // Row 1 already has node 2 in its first column. Writing it into the second as well would
         // put one node in two states, and a row may name its node in one column only.
         patch(w.file("Flow"), 8 * 35 + 4 + 4 * 2, &v, 4);
       },
       "RFTYPE_NP(1, 2) = 2 holds row 1's node a second time"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new set of files for each case, so that no damage carries over. Two seepage rows are
    // needed for the cases that patch the seepage table.
    Written w(2);
    w.switches(1, 1, 1, 0);
    c.spoil(w);
    Target x(2);
    const Stop s = stop_of([&] { x.restart(w.m); });
    EXPECT_NE(s.message().find(c.said), std::string::npos) << s.message();
    EXPECT_NE(s.code(), 0);
    // Flow, heat and chemistry are all selected, so an error found in one file must also leave the
    // arrays of the others unset. This requires all checks to be done before the first array is
    // stored.
    EXPECT_TRUE(x.untouched());
    EXPECT_EQ(x.INDRS(1, 1), -7);
  }
  // The material column of the element table may differ.
  Written w;
  w.switches(1, 0, 0, 0);
  const int material = 9;
  // Integer 8 of the table is element 1 in column 5, as the four node columns of 2 elements take
  // integers 0 to 7. The restart must accept the difference and still deliver the heads.
  patch(w.file("Geo"), 20 + 80 + 4 * 8, &material, 4);
  Target x(0);
  x.restart(w.m);
  EXPECT_EQ(x.H(1), w.H(1));
}

// ------------------------------------------------- chemistry without flow

struct FlowField : MeshFixture {
  // Plays two runs in turn: first a flow run that writes its files at the given step and time,
  // then, with flow switched off and chemistry on, the run that reads them back.
  explicit FlowField(int step, double time, int nvnpf = 0) : MeshFixture(nvnpf) {
    auto& g = m.gen;
    g.KMODF = 1;
    g.ITIMEG = step;
    g.TIMEG = time;
    g.KBINOUT = 5;
    moisture_fractions(*this);
    OUTPUT_BINARY(m, arrays(), 0);
    g.KMODF = 0;
    g.KMODC = 1;
    g.KCWOF = 2;
    m.fid.IUNIT_ERR = 1094;
    m.dirs.ORIGDIR = m.dirs.WRKDIR + m.dirs.ORIGNAME + "/";
    fs::create_directories(m.dirs.ORIGDIR);
    // The error unit has to be open before a reader stops, since its messages go there as well as
    // to the console.
    m.io.units.open(1094, m.dirs.ORIGDIR + "err.txt", true);
  }
};

// Compares what the reader must fill from the Flow and EleVar files and checks that the spare
// node, element and points keep the marker. The files store element tables element first, while
// RHO and TH are indexed point first, so a missing transposition fails here.
void expect_flow_field(const FlowField& f, const Target& x) {
  const int mxlvp = f.m.gen.MXLVP;
  for (int i = 1; i <= 6; ++i) {
    EXPECT_EQ(x.H(i), i <= 5 ? f.H(i) : kUnset);
    for (int d = 1; d <= 2; ++d) EXPECT_EQ(x.VXZ(i, d), i <= 5 ? f.VXZ(i, d) : kUnset);
  }
  for (int e = 1; e <= 3; ++e) {
    for (int k = 1; k <= 4; ++k) {
      const bool used = e <= 2 && k <= mxlvp;
      EXPECT_EQ(x.RHO(k, e), used ? f.RHO(k, e) : kUnset);
      EXPECT_EQ(x.TH(k, e), used ? f.TH(k, e) : kUnset);
    }
  }
}

TEST(InputChemwoflow, StepFilesAreReadAndTransposed) {
  FlowField f(5, 0.5, 2);  // the earlier run had rainfall-seepage nodes
  // The file still carries two seepage rows. Unlike a restart, this reader must accept a file
  // whose NVNPF differs from the run's.
  f.m.gen.NVNPF = 0;
  Target x(0);
  INPUT_CHEMWOFLOW(f.m, Target::MAXNP, Target::MAXEL, x.RHO, x.VXZ, x.TH, x.H);
  // The name comes from the current step and time: step 5 at 0.5 gives 5.0000000E-01. The same
  // name is used in both folders, Flow being read before EleVar.
  const std::string name = "00000005_5.0000000E-01.dat";
  EXPECT_EQ(f.m.geometry.CHEMWOFLOW_FILENAME, name);
  EXPECT_EQ(f.console(), " Reading " + name + " file in Output/Flow\n Reading " + name +
                             " file in Output/EleVar\n");
  expect_flow_field(f, x);
}

TEST(InputChemwoflow, SetupReadsTheMeshReadersFileIntoNewBuffers) {
  FlowField f(0, 0.0);
  // Emptying the buffers left by the write forces the reader to allocate them, and makes sure the
  // values compared below come from the files.
  f.m.output_copies.flow = FLOW_VARIABLES{};
  f.m.output_copies.subflow = SUBFLOW_VARIABLES{};
  f.m.geometry.CHEMWOFLOW_FILENAME = "00000000_0.0000000E+00.dat";  // written with step 0
  Target x(0);
  INPUT_CHEMWOFLOW(f.m, Target::MAXNP, Target::MAXEL, x.RHO, x.VXZ, x.TH, x.H);
  EXPECT_TRUE(f.m.output_copies.flow.allocated);
  EXPECT_TRUE(f.m.output_copies.subflow.allocated);
  EXPECT_EQ(f.m.geometry.CHEMWOFLOW_FILENAME, "00000000_0.0000000E+00.dat");
  expect_flow_field(f, x);
}

TEST(InputChemwoflow, MissingOrShortFilesStop) {
  {
    FlowField f(5, 0.5);
    // Moves the run on to a step for which nothing was written, so the name built from step and
    // time finds no file.
    f.m.gen.ITIMEG = 6;
    f.m.gen.TIMEG = 0.6;
    Target x(0);
    const Stop s = stop_of([&] {
      INPUT_CHEMWOFLOW(f.m, Target::MAXNP, Target::MAXEL, x.RHO, x.VXZ, x.TH, x.H);
    });
    EXPECT_NE(s.code(), 0);
    const std::string lines = "\n00000006_6.0000000E-01.dat file is NOT found in Output/Flow.\n";
    EXPECT_EQ(f.console(), lines);
    // Closing the units writes out the error file, so that its text can be read and compared with
    // the console.
    f.m.io.units.close_all();
    EXPECT_EQ(read_file(f.m.dirs.ORIGDIR + "err.txt"), lines);
    EXPECT_EQ(x.H(1), kUnset);
  }
  {
    FlowField f(5, 0.5);
    fs::remove(f.t.path() / "Output/EleVar/00000005_5.0000000E-01.dat");
    // A folder under the file's name does exist but cannot be read as a file, which leads to the
    // opening error and not to the message for a missing file.
    fs::create_directory(f.t.path() / "Output/EleVar/00000005_5.0000000E-01.dat");
    Target x(0);
    const Stop s = stop_of([&] {
      INPUT_CHEMWOFLOW(f.m, Target::MAXNP, Target::MAXEL, x.RHO, x.VXZ, x.TH, x.H);
    });
    EXPECT_NE(s.code(), 0);
    EXPECT_NE(f.console().find("\n\n Errors occurred when opening 00000005_5.0000000E-01.dat in "
                               "Output/EleVar.\n"),
              std::string::npos)
        << f.console();
  }
  {
    FlowField f(5, 0.5);
    const fs::path p = f.t.path() / "Output/Flow/00000005_5.0000000E-01.dat";
    // Four bytes short is enough: the length is checked against the expected size, and the reader
    // stops instead of using a partial file.
    fs::resize_file(p, fs::file_size(p) - 4);
    Target x(0);
    const Stop s = stop_of([&] {
      INPUT_CHEMWOFLOW(f.m, Target::MAXNP, Target::MAXEL, x.RHO, x.VXZ, x.TH, x.H);
    });
    EXPECT_NE(s.message().find("Output/Flow/00000005_5.0000000E-01.dat: holds"), std::string::npos)
        << s.message();
  }
}

}  // namespace
}  // namespace qwm
