// Output plan, result-file names and the binary result files.
#include <gtest/gtest.h>

#include <functional>

#include <cmath>
#include <filesystem>
#include <limits>
#include <vector>

#include "output/services.hpp"
#include "output_fixture.hpp"
#include "setup/state/heat.hpp"
#include "setup/utilities.hpp"

namespace qwm {
namespace {

using testing::DecodedResult;
using testing::MeshFixture;
using testing::OutputFixture;
using testing::read_file;
using testing::stop_of;
namespace fs = std::filesystem;

// A name is 26 characters: the step in eight digits, one mark for the kind ('i', 'j', 's' or '_'
// for kinds 1, 2, 3 and 5), the time in 13 characters and ".dat". A three-digit exponent drops the
// E to keep that width, so 1e100 becomes 1.0000000+100, and 99999999 is the largest step that
// fits.
TEST(ResultFileName, Table) {
  struct Case {
    int kind, step;
    double time;
    const char* name;
  } cases[] = {
      {5, 12, 3600.0, "00000012_3.6000000E+03.dat"},
      {5, 3, 0.5, "00000003_5.0000000E-01.dat"},
      {1, 0, 0.0, "00000000i0.0000000E+00.dat"},
      {2, 0, 0.0, "00000000j0.0000000E+00.dat"},
      {3, 0, 0.0, "00000000s0.0000000E+00.dat"},
      {5, 99999999, 1e100, "99999999_1.0000000+100.dat"},
  };
  for (const auto& c : cases) {
    OutputFixture f;
    f.m.gen.KBINOUT = c.kind;
    f.m.gen.ITIMEG = c.step;
    f.m.gen.TIMEG = c.time;
    GET_OUTPUT_BINARY_FILENAME(f.m);
    EXPECT_EQ(f.m.gen.BINOUT_FILENAME, c.name);
    EXPECT_EQ(f.m.gen.BINOUT_FILENAME.size(), 26u);
  }
}

TEST(ResultFileName, InvalidKindStops) {
  // Kind 4 lies inside the range 1 to 5 but has no name, so a plain range test would not do. Each
  // bad value must appear in the message and give an exit code other than zero.
  for (int kind : {4, 0, -1, 6}) {
    OutputFixture f;
    f.m.gen.KBINOUT = kind;
    const Stop s = stop_of([&] { GET_OUTPUT_BINARY_FILENAME(f.m); });
    EXPECT_EQ(s.message(), list_format({"INVALID KBINOUT! KBINOUT=", kind}));
    EXPECT_NE(s.code(), 0);
  }
}

// 100000000 needs nine digits and -1 a sign, so neither fits the eight step digits. A negative
// time would need a fourteenth character, and NaN and the infinities have no digits to print. The
// step is looked for in the message because it tells the user which record failed.
TEST(ResultFileName, StepOrTimeThatDoesNotFitStops) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    int step;
    double time;
  } cases[] = {{100000000, 1.0}, {-1, 1.0}, {5, -1.0}, {5, nan}, {5, inf}, {5, -inf}};
  for (const auto& c : cases) {
    const Stop s = stop_of([&] { result_file_name(c.step, '_', c.time); });
    EXPECT_NE(s.message().find("RESULT FILE NAME"), std::string::npos);
    EXPECT_NE(s.message().find(std::to_string(c.step)), std::string::npos) << s.message();
  }
}

// Steps 1 to 10 of one run; the steps that write.
std::vector<int> writing_steps(std::vector<int> listed, int interval, int last, int first = 1,
                               double tmax = 1e99, double nan_at = -1) {
  // One fixture serves all the steps, so the cursor into the listed steps carries over from one
  // CHK_FOR_BINOUT call to the next, as in a run. The steps must therefore come in rising order.
  OutputFixture f;
  auto& r = f.m.run_records;
  r.NOUTSTEP_GIVEN = static_cast<int>(listed.size());
  // The array gets at least one entry even for an empty list; NOUTSTEP_GIVEN, here 0, tells that
  // none of them counts.
  r.IOUTSTEP_GIVEN.allocate(std::max<int>(1, static_cast<int>(listed.size())));
  for (std::size_t k = 0; k < listed.size(); ++k)
    r.IOUTSTEP_GIVEN(static_cast<int>(k) + 1) = listed[k];
  r.IOUTSTEP_CURSOR = 1;
  r.N_AUTO_BINOUT = interval;
  std::vector<int> out;
  for (int step = first; step <= 10; ++step) {
    f.m.gen.ITIMEG = step;
    // The time equals the step number, so tmax = 5.0 is reached at step 5. The default nan_at of
    // -1 matches no step of the loop.
    f.m.gen.TIMEG = step == nan_at ? std::numeric_limits<double>::quiet_NaN() : step * 1.0;
    CHK_FOR_BINOUT(f.m, step, last, tmax);
    // A step that does not write must leave KBINOUT at exactly 0; a value left over from the step
    // before would fail here.
    if (f.m.gen.KBINOUT == 5)
      out.push_back(step);
    else
      EXPECT_EQ(f.m.gen.KBINOUT, 0);
  }
  return out;
}

TEST(OutputPlan, StepsThatWrite) {
  using V = std::vector<int>;
  // Three rules add up: 2 and 7 are listed, 3, 6 and 9 are multiples of the interval, and 10 is
  // the last step.
  EXPECT_EQ(writing_steps({2, 7}, 3, 10), (V{2, 3, 6, 7, 9, 10}));
  // Step 6 is both listed and a multiple of 3. Step 7 must still write after it, so the double hit
  // may not leave the cursor behind.
  EXPECT_EQ(writing_steps({2, 6, 7}, 3, 10), (V{2, 3, 6, 7, 9, 10}));  // 6 once
  // An interval of zero, or below zero in the next check, turns the automatic records off; the
  // listed steps and the last step still write.
  EXPECT_EQ(writing_steps({2, 7}, 0, 10), (V{2, 7, 10}));
  EXPECT_EQ(writing_steps({2, 7}, -3, 10), (V{2, 7, 10}));
  EXPECT_EQ(writing_steps({}, 4, 10), (V{4, 8, 10}));
  EXPECT_EQ(writing_steps({}, 1, 10), (V{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  // the end time is reached at step 5; a NaN time does not count
  EXPECT_EQ(writing_steps({2, 7}, 0, 99, 1, 5.0, 6), (V{2, 5, 7, 8, 9, 10}));
  // With the last step at 99 and no end time in reach, only the list counts, and the NaN time at
  // step 5 must not pass for the end time.
  EXPECT_EQ(writing_steps({2, 7}, 0, 99, 1, 1e99, 5), (V{2, 7}));
  // resumed at step 8: the listed steps lie behind
  EXPECT_EQ(writing_steps({2, 7}, 0, 99, 8), (V{}));
}

// Neither the list, which has no count set, nor the last step, 10, asks for step 0, yet it gets
// kind 5.
TEST(OutputPlan, StepZeroAlwaysWrites) {
  OutputFixture f;
  f.m.run_records.IOUTSTEP_GIVEN.allocate(1);
  f.m.run_records.IOUTSTEP_CURSOR = 1;
  CHK_FOR_BINOUT(f.m, 0, 10, 1e99);
  EXPECT_EQ(f.m.gen.KBINOUT, 5);
}

// The 148 bytes are five 4-byte integers (20), ten doubles of XZ (80), ten integers of IE (40) and
// the two integers NBNP and NBES (8). There are no record markers between them.
TEST(ResultFiles, GeoFileBytes) {
  MeshFixture f;
  f.m.gen.KBINOUT = 5;
  f.m.gen.ITIMEG = 1;
  f.m.gen.TIMEG = 1.0;
  OUTPUT_BINARY(f.m, f.arrays(), 0);
  const std::string b = read_file(f.result("Geo"));
  ASSERT_EQ(b.size(), 148u);
  // The five leading integers 5, 2, 2, 5 and 4 byte by byte, lowest byte first. Comparing raw
  // bytes fixes the byte order, which the decoder alone would not prove.
  const unsigned char head[20] = {5, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 5, 0, 0, 0, 4, 0, 0, 0};
  EXPECT_EQ(b.substr(0, 20), std::string(reinterpret_cast<const char*>(head), 20));
  const DecodedResult d = f.decoded("Geo");
  // The fields are reached through pointers below, so a file that does not decode has to end the
  // test here.
  ASSERT_EQ(d.error, "");
  // Arrays are stored column by column: first the x of all five nodes, then their z. Node 5 is
  // therefore (2, 0.5), from entries 4 and 9.
  EXPECT_EQ(d.field("XZ")->reals, (std::vector<double>{0, 1, 1, 0, 2, 0, 0, 1, 1, 0.5}));
  // Read with a stride of two: element 1 has nodes 1, 2, 3, 4 and element 2 has nodes 2, 5, 3 and
  // a 0, which marks a triangle.
  EXPECT_EQ(d.field("IE")->ints, (std::vector<int>{1, 2, 2, 5, 3, 3, 4, 0, 1, 2}));
  EXPECT_EQ(d.int_of("NBNP"), 5);
  EXPECT_EQ(d.int_of("NBES"), 5);
}

TEST(ResultFiles, EveryProcessOnSizesAndFields) {
  // The two runs differ in the Flow file only: with nvnpf = 2 RFTYPE_NP holds six integers, 24
  // bytes, which makes 316 out of 292.
  for (int nvnpf : {0, 2}) {
    MeshFixture f(nvnpf);
    auto& g = f.m.gen;
    g.KMODF = g.KMODT = g.KMODC = g.KMODM = 1;
    g.IOPCHN = 1;
    g.DSPLMT_F = 0.75;
    f.m.output_copies.mech.STSS_CHEM(5) = 9.5;
    // A last argument of 1, 2 or 3 sets the kind of the record itself, so KBINOUT need not be set
    // first; with 0 the kind comes from KBINOUT as the output plan left it.
    OUTPUT_BINARY(f.m, f.arrays(), 2);
    EXPECT_EQ(g.BINOUT_FILENAME, "00000000j0.0000000E+00.dat");
    const std::pair<const char*, std::uintmax_t> sizes[] = {
        {"Geo", 148}, {"Flow", nvnpf ? 316u : 292u}, {"EleVar", 192}, {"Heat", 40}, {"Chem", 1028},
        {"Mech", 560}};
    for (const auto& [folder, size] : sizes) {
      EXPECT_EQ(fs::file_size(f.result(folder)), size) << folder;
      EXPECT_EQ(f.decoded(folder).error, "") << folder;
    }
    const DecodedResult flow = f.decoded("Flow");
    EXPECT_EQ(flow.field("VELC_F")->reals, (std::vector<double>{0.01, 0.02, 0.03, 0.04, 0.05, -0.02,
                                                                -0.04, -0.06, -0.08, -0.1}));
    EXPECT_EQ(flow.field("PRESSURE")->reals, (std::vector<double>{-1, -2, -3, -4, -5}));
    EXPECT_EQ(flow.field("POROSITY")->reals[4], 0.3);
    EXPECT_EQ(flow.field("SATURATION")->reals[1], 0.2);
    EXPECT_EQ(flow.field("RFTYPE_NP")->ints,
              nvnpf ? (std::vector<int>{2, 0, 0, 0, 0, 5}) : std::vector<int>{});
    EXPECT_EQ(flow.field("DSPLMT_F")->reals, (std::vector<double>{0.75}));
    if (nvnpf == 0) {  // DSPLMT_F follows NVNPF directly
      const std::string b = read_file(f.result("Flow"));
      double v = 0;
      // The file is 292 bytes long and DSPLMT_F is its last double, hence offset 284. That is not
      // a multiple of 8, so the bytes are copied out instead of read through a double pointer.
      std::memcpy(&v, b.data() + 284, 8);
      EXPECT_EQ(v, 0.75);
    }
    const DecodedResult ele = f.decoded("EleVar");
    // The element index runs fastest: 11 and 21 are point 1 of elements 1 and 2, then 12 and 22
    // follow for point 2.
    EXPECT_EQ(ele.field("DNSTY_F_ELE")->reals,
              (std::vector<double>{11, 21, 12, 22, 13, 23, 14, 24}));
    EXPECT_EQ(ele.field("MOISTURECONTENT_EL")->reals[1], 221);
    EXPECT_EQ(f.decoded("Heat").field("TEMPERATURE")->reals[4], 285);
    const DecodedResult chem = f.decoded("Chem");
    // Species names fill 30 characters, padded with blanks: 3 for H2O and 27 blanks.
    EXPECT_EQ(chem.field("SPECNAME")->texts[0], "H2O" + std::string(27, ' '));
    EXPECT_EQ(chem.field("IPHASE")->ints, (std::vector<int>{1, 1, 1, 4}));
    EXPECT_EQ(chem.field("IGSP_KNTSP")->ints, (std::vector<int>{4}));
    EXPECT_EQ(chem.field("CONCEN_TOTAL")->reals[10], 3001);  // column 3: the kinetic variable
    EXPECT_EQ(chem.field("CONCEN_PRCIP")->reals[9], 8005);
    EXPECT_EQ(chem.field("CONCEN_SPCIE")->reals[19], 20005);
    // With 5 nodes, 2 directions and 4 species, entry (i, j, k) sits at (i-1) + 5(j-1) + 10(k-1).
    // So (5, 2, 1) is at 4 + 5 = 9 and (5, 2, 4) at 4 + 5 + 30 = 39.
    EXPECT_EQ(chem.field("SP_MASS_FLUX")->reals[9], 7005);    // (5, 2, 1)
    EXPECT_EQ(chem.field("SP_MASS_FLUX")->reals[39], 28005);  // (5, 2, 4)
    EXPECT_EQ(f.decoded("Mech").field("STSS_CHEM")->reals[4], 9.5);
  }
}

// A value that is not finite in what a step writes stops the run before any
// file of the event is written, naming the field, the node (or element and
// point) and the value; the step and time lead the message.
TEST(ResultFiles, NonFiniteValuesStopBeforeAnyFileIsWritten) {
  const double nan = std::nan(""), inf = HUGE_VAL;
  struct Case {
    std::function<void(MeshFixture&)> spoil;
    const char* says;
  };
  // Each case spoils one entry. The message has to turn the indices round where an array has its
  // own order: THPR takes the point first, so THPR(4, 2) is element 2, point 4.
  const std::vector<Case> cases = {
      {[&](MeshFixture& f) { f.H(3) = nan; }, "PRESSURE AT NODE 3 IS NaN"},
      {[&](MeshFixture& f) { f.VXZ(5, 2) = -inf; }, "VELC_F OF DIRECTION 2 AT NODE 5 IS -Infinity"},
      {[&](MeshFixture& f) { f.THPR(4, 2) = inf; },
       "MOISTURECONTENT_EL AT ELEMENT 2, POINT 4 IS +Infinity"},
      {[&](MeshFixture& f) { f.TR(1) = nan; }, "TEMPERATURE AT NODE 1 IS NaN"},
      {[&](MeshFixture& f) { f.CW(2, 4) = -inf; },
       "CONCEN_SPCIE OF SPECIES 4 AT NODE 2 IS -Infinity"},
      {[&](MeshFixture& f) { f.FLUX(5, 2, 1) = nan; },
       "SP_MASS_FLUX OF SPECIES 1, DIRECTION 2 AT NODE 5 IS NaN"},
      {[&](MeshFixture& f) { f.m.output_copies.mech.STSS_TOTAL(4, 2, 1) = inf; },
       "STSS_TOTAL (COLUMN 2) AT NODE 4 IS +Infinity"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    MeshFixture f;
    auto& g = f.m.gen;
    g.KMODF = g.KMODT = g.KMODC = g.KMODM = 1;
    g.IOPCHN = 1;
    g.KBINOUT = 5;
    g.ITIMEG = 7;
    g.TIMEG = 3.5;
    // The value is spoiled after the fixture has filled its arrays, so everything else in the
    // record stays finite and the message can only be about this entry.
    c.spoil(f);
    const Stop s = stop_of([&] { OUTPUT_BINARY(f.m, f.arrays(), 0); });
    const std::string said = std::string(" ERROR! RESULT OF STEP 7 (TIME =  3.50000E+00): ") +
                             c.says + "\n No result file of this step is written.";
    // The message is compared in two parts so that a failure shows which half differs. The second
    // half ends with the bare field name, the first word of the case text, such as PRESSURE.
    EXPECT_EQ(s.message().substr(0, said.size()), said);
    // and what may help
    EXPECT_EQ(s.message().substr(said.size()),
              "\n It diverged; what may help: a smaller time step DELT or another solver code "
              "(IPNTSF, IPNTS) of the general deck, or the values of the decks of the processes "
              "that compute " +
                  std::string(c.says).substr(0, std::string(c.says).find(' ')));
    // Geo holds none of the spoiled fields, so an empty Geo folder shows that all values are
    // tested before the first file is opened.
    EXPECT_TRUE(fs::is_empty(f.t.path() / "Output/Geo"));
  }
}

// All sizes build on 188 bytes. The full edition adds 520, which is 13 columns of 5 doubles; the
// short one adds 80 for two component totals at 5 nodes; IOPQWM = 2 adds no concentrations. IOPCHN
// = 1 adds 320 for the fluxes, 5 x 2 x 4 doubles, in the editions tried with it.
TEST(ResultFiles, ChemistryEditions) {
  struct Case {
    int IOPQWM, NRXN, IOPCHN;
    std::uintmax_t size;
  } cases[] = {
      {0, 3, 0, 708},      {0, 3, 1, 1028}, {0, 0, 0, 188 + 80},
      {1, 3, 0, 188 + 80}, {2, 3, 0, 188},  {2, 3, 1, 188 + 320},
  };
  for (const auto& c : cases) {
    MeshFixture f;
    auto& g = f.m.gen;
    g.KMODC = 1;
    g.IOPQWM = c.IOPQWM;
    g.NRXN = c.NRXN;
    g.IOPCHN = c.IOPCHN;
    OUTPUT_BINARY(f.m, f.arrays(), 1);
    EXPECT_EQ(fs::file_size(f.result("Chem")), c.size) << c.IOPQWM << " " << c.NRXN;
    const DecodedResult d = f.decoded("Chem");
    EXPECT_EQ(d.error, "");
    if (c.size == 268) {  // the component totals in CONCEN_SPCIE's first columns
      EXPECT_EQ(d.field("CONCEN_SPCIE")->reals,
                (std::vector<double>{1001, 1002, 1003, 1004, 1005, 2001, 2002, 2003, 2004, 2005}));
    }
  }
}

// Geo is written although flow is off, since it depends on no process switch; the other folders
// follow their own switches.
TEST(ResultFiles, FlowOffChemistryOnWritesGeoAndChemOnly) {
  MeshFixture f;
  f.m.gen.KMODC = 1;
  f.m.gen.KBINOUT = 5;
  f.m.gen.ITIMEG = 4;
  f.m.gen.TIMEG = 2.0;
  OUTPUT_BINARY(f.m, f.arrays(), 0);
  for (const char* folder : {"Geo", "Flow", "EleVar", "Heat", "Chem", "Mech"}) {
    const bool want = std::string(folder) == "Geo" || std::string(folder) == "Chem";
    EXPECT_EQ(fs::exists(f.result(folder)), want) << folder;
  }
}

TEST(ResultFiles, TrianglesOnlyCarryThreePoints) {
  MeshFixture f(0, true);
  f.m.gen.KMODF = 1;
  OUTPUT_BINARY(f.m, f.arrays(), 3);
  EXPECT_EQ(f.m.gen.BINOUT_FILENAME, "00000000s0.0000000E+00.dat");
  const DecodedResult geo = f.decoded("Geo");
  // Without a quadrilateral the point dimension shrinks from 4 to 3, and the element fields lose
  // their fourth column: 144 bytes here against 192 for the mixed mesh.
  EXPECT_EQ(geo.int_of("MXLVP"), 3);
  const DecodedResult ele = f.decoded("EleVar");
  EXPECT_EQ(ele.error, "");
  EXPECT_EQ(ele.field("DNSTY_F_ELE")->reals, (std::vector<double>{11, 21, 12, 22, 13, 23}));
  EXPECT_EQ(fs::file_size(f.result("EleVar")), 144u);
}

// Kind 0 together with KBINOUT = 0 means no record is due, and then even Geo, which needs no
// process, is left alone.
TEST(ResultFiles, TimeStepWithoutOutputWritesNothing) {
  MeshFixture f;
  f.m.gen.KMODF = 1;
  f.m.gen.KBINOUT = 0;
  OUTPUT_BINARY(f.m, f.arrays(), 0);
  EXPECT_TRUE(fs::is_empty(f.t.path() / "Output/Geo"));
  EXPECT_TRUE(fs::is_empty(f.t.path() / "Output/Flow"));
}

TEST(ResultFiles, ExistingFileIsReplaced) {
  MeshFixture f;
  f.m.gen.KMODT = 1;
  // The old file is longer than the new one, so writing over it without cutting it first would
  // leave 500 bytes instead of 40.
  testing::write_file(f.t.path() / "Output/Heat/00000000i0.0000000E+00.dat", std::string(500, 'x'));
  OUTPUT_BINARY(f.m, f.arrays(), 1);
  EXPECT_EQ(fs::file_size(f.result("Heat")), 40u);
}

TEST(ResultFiles, FileThatCannotBeCreatedStopsNamingIt) {
  MeshFixture f;
  f.m.gen.KMODF = 1;
  // The writer does not create a missing folder; it stops and names the full path, made by joining
  // FLOWDIR and the file name.
  fs::remove_all(f.t.path() / "Output/Flow");
  const Stop s = stop_of([&] { OUTPUT_BINARY(f.m, f.arrays(), 1); });
  EXPECT_NE(s.message().find(f.m.dirs.FLOWDIR + "00000000i0.0000000E+00.dat"), std::string::npos)
      << s.message();
  EXPECT_NE(s.code(), 0);
}

TEST(ResultFiles, WriteFailureStops) {
  // On Linux /dev/full can be opened but refuses data for lack of space, so this reaches the
  // failure of the write itself, not of the opening. Systems without it skip the test.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  MeshFixture f;
  f.m.dirs.GEODIR = "/dev/";
  f.m.gen.BINOUT_FILENAME = "full";
  const Stop s = stop_of([&] { GEO_OUTPUT(f.m); });
  EXPECT_NE(s.message().find("/dev/full"), std::string::npos);
}

// The registered event: the first set-up record carries the previous time
// level (the initial conditions) in place of the temperature, the totals and
// their parts; every later record the current level.  The species
// concentrations are the current ones in both.
TEST(ResultFiles, RegisteredEventPicksTheLevelByKind) {
  MeshFixture f;
  auto& g = f.m.gen;
  g.KMODT = g.KMODC = 1;
  g.IOPQWM = 0;
  g.NRXN = 3;
  g.IOPCHN = 0;
  auto& h = f.m.state.heat;
  auto& c = f.m.state.chem;
  h.TR.allocate(5);
  h.TRP.allocate(5);
  for (RArr2* a : {&c.T, &c.TP, &c.C, &c.COLD, &c.S, &c.SOLD, &c.P, &c.POLD}) a->allocate(5, 3);
  c.CW.allocate(5, 4);
  for (int i = 1; i <= 5; ++i) {
    // The values tell where they come from: the previous level is 10 higher for the temperature
    // and 50 higher for the chemistry arrays, and the rest of each number gives column and node.
    h.TR(i) = 10.0 + i;
    h.TRP(i) = 20.0 + i;
    for (int k = 1; k <= 3; ++k) {
      c.T(i, k) = 100.0 * k + i;
      c.TP(i, k) = 100.0 * k + 50.0 + i;
      c.C(i, k) = 1000.0 * k + i;
      c.COLD(i, k) = 1000.0 * k + 50.0 + i;
      c.S(i, k) = 10000.0 * k + i;
      c.SOLD(i, k) = 10000.0 * k + 50.0 + i;
      c.P(i, k) = 100000.0 * k + i;
      c.POLD(i, k) = 100000.0 * k + 50.0 + i;
    }
    for (int k = 1; k <= 4; ++k) c.CW(i, k) = 7.0 * k + i;
  }
  SetupServices s = recording_services();
  ExecutiveServices x = recording_executive_services();
  // The output services are registered over the recording ones, so the call through x below runs
  // the real event. It takes temperature and concentrations from the model state, not from
  // arguments.
  register_output_services(s, x);
  for (int kind : {1, 2}) {
    SCOPED_TRACE(kind);
    x.OUTPUT_BINARY(f.m, f.SATRNG, f.PROSTY_C, f.FLUX, kind);
    const double shift = kind == 1 ? 50.0 : 0.0;
    EXPECT_EQ(f.decoded("Heat").field("TEMPERATURE")->reals,
              kind == 1 ? (std::vector<double>{21, 22, 23, 24, 25})
                        : (std::vector<double>{11, 12, 13, 14, 15}));
    const DecodedResult chem = f.decoded("Chem");
    ASSERT_EQ(chem.error, "");
    // node 2 of column 3 (kinetic variable) and of column 2 of each part
    EXPECT_EQ(chem.field("CONCEN_TOTAL")->reals[11], 302 + shift);
    EXPECT_EQ(chem.field("CONCEN_DISLV")->reals[6], 2002 + shift);
    EXPECT_EQ(chem.field("CONCEN_ADSRB")->reals[6], 20002 + shift);
    EXPECT_EQ(chem.field("CONCEN_PRCIP")->reals[6], 200002 + shift);
    EXPECT_EQ(chem.field("CONCEN_SPCIE")->reals[16], 30);  // CW(2, 4)
  }
  EXPECT_TRUE(f.m.seam_log.empty());
}

TEST(ResultFiles, SubRegionGeometrySize) {
  MeshFixture f;
  // The name is set by hand because GEO_SBRGN_OUTPUT is called directly, without OUTPUT_BINARY,
  // which would have built it. The expected size counts 12 bytes for the 3 integers of the list
  // and 24 for the 2 x 3 table.
  f.m.gen.BINOUT_FILENAME = "00000000i0.0000000E+00.dat";
  IArr1 list(3);
  IArr2 table(2, 3);
  GEO_SBRGN_OUTPUT(f.m, list, table);
  EXPECT_EQ(fs::file_size(f.t.path() / "Output/Geo_SBRGN/00000000i0.0000000E+00.dat"),
            8u + 12u + 24u);
}

}  // namespace
}  // namespace qwm
