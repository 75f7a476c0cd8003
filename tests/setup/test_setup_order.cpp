// The set-up order: which routines run for each switch combination, and the
// steps the set-up performs itself between them.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "core/stop.hpp"
#include "setup/setup_driver.hpp"
#include "setup/setup_steps.hpp"
#include "setup/state/heat.hpp"
#include "setup/state/mesh.hpp"
#include "setup/state/time.hpp"
#include "test_support.hpp"

namespace qwm {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

// The cases of SwitchMatrix fill this by position, so the member order must stay: {1, 0, 1, 0, 0,
// 3, 1, -1} means KMODF = 1, KMODT = 1, IPNTSF = 3, IPNTS = 1 and KCWOF = -1.
struct Switches {
  int KMODF = 0, KMODC = 0, KMODT = 0, KMODM = 0, IOPQWM = 0, IPNTSF = 1, IPNTS = 1, KCWOF = -1;
};

// A model with small maxima, every array allocated, stand-ins for every
// routine of other subsystems and a two-element mesh: a quadrilateral of
// material 1 and a triangle of material 2.
struct Fixture {
  // The streams come before m because m is constructed from them and members are built in
  // declaration order.
  std::ostringstream out;
  std::istringstream in;
  Model m{out, in};
  TempDir t;

  // The switches do not reach m here. They arrive when READGENERAL_01_NUM runs, so tests that skip
  // setup_input set m.gen themselves.
  explicit Fixture(const Switches& sw = {}, const std::string& stdin_text = "") : in(stdin_text) {
    auto& x = m.maxima;
    // The maxima are far above the five nodes and two elements of the mesh, so a test can tell
    // whether a routine fills the whole allocation or only the used part. EchoHeaderEveryFiftyRows
    // needs room for 101 nodes.
    x.MAXNP = 110;
    x.MAXEL = 60;
    x.MXBNP = 10;
    x.MXBES = 10;
    x.MXJBD = 9;
    x.MXKBD = 4;
    x.MXBW = 10;
    x.MXMAT = 3;
    x.MXPRPF = 11;
    x.MXPRP = 10;
    x.MXPRPT = 8;
    x.MXPRST = 10;
    x.MXDTCH = 3;
    x.MXCMP = 2;
    x.MXKIV = 1;
    x.MXSPC = 3;
    x.MXSPM = 1;
    x.MXCKV = 3;
    m.gen.NDIM = 2;
    m.gen.NIEDIM = 5;
    m.gen.NPEMAX = 4;
    // The allocation takes its extents from maxima and gen, so both must be filled before it. A
    // test that changes a maximum later has to allocate the array again itself.
    m.state.allocate(m.maxima, m.gen);
    m.addon.allocate(m.maxima, m.gen);
    m.setup_services = recording_services();

    // One unit serves four inputs, so the general, flow, heat and chemistry readers would continue
    // in the same deck, each where the one before it stopped.
    m.fid.IUNIT_GEN = m.fid.IUNIT_FLOW = m.fid.IUNIT_HEAT = m.fid.IUNIT_CHEM = 1015;
    m.fid.IUNIT_GMECH = 1019;
    m.fid.IUNIT_PRINT = 1095;
    m.fid.IUNIT_GMPRINT = 1099;
    m.fid.IUNIT_ERR = 1094;
    // The units are opened on paths whose decks the tests write afterwards, so a deck has to be
    // written before the first read from its unit.
    m.io.units.open(1015, t / "gen.inp");
    m.io.units.open(1019, t / "gm.inp");
    m.io.units.open(1095, t / "p.out", true);
    m.io.units.open(1099, t / "gp.out", true);
    m.io.units.open(1094, t / "e.out", true);
    // MODULARIZED_SETUP echoes this number in its plan lines, which PlanLinesPauseAndGroups
    // compares as text.
    m.run_records.N_AUTO_BINOUT = 10;
    // What the (recorded) material section would give: materials 1 .. 3.
    m.opt.NMAT = 3;

    m.setup_services.READGENERAL_01_NUM = [sw](Model& mm) {
      mm.seam_log.emplace_back("READGENERAL_01_NUM");
      mm.gen.KMODF = sw.KMODF;
      mm.gen.KMODC = sw.KMODC;
      mm.gen.KMODT = sw.KMODT;
      mm.gen.KMODM = sw.KMODM;
      mm.gen.KCWOF = sw.KCWOF;
      mm.opt.IOPQWM = sw.IOPQWM;
      mm.opt.IPNTSF = sw.IPNTSF;
      mm.opt.IPNTS = sw.IPNTS;
    };
    m.setup_services.READ_MESH_FILE = [](Model& mm) {
      mm.seam_log.emplace_back("READ_MESH_FILE");
      mm.gen.NNP = 5;
      mm.gen.NEL = 2;
      mm.geometry.IE.allocate(2, 5);
      // Each row holds four node numbers and then the material. The 0 in the fourth place makes
      // element 2 a triangle.
      const int ie[2][5] = {{1, 2, 5, 4, 1}, {2, 3, 5, 0, 2}};
      for (int e = 1; e <= 2; ++e)
        for (int k = 1; k <= 5; ++k) mm.geometry.IE(e, k) = ie[e - 1][k - 1];
    };
    m.setup_services.READGENERAL_05_SPECIS = [](Model& mm) {
      mm.seam_log.emplace_back("READGENERAL_05_SPECIS");
      mm.chem_counts.NOSP = 3;
      mm.chem_counts.NGEQR = 1;
      // Differs from the 7 that PREPOS_05 sets below, so a test can tell at which moment
      // setup_input copied the count into NRXN and NORXN.
      mm.setup_values.reactions = 2;
    };
    m.setup_services.PREPOS_05 = [](Model& mm) {
      mm.seam_log.emplace_back("PREPOS_05");
      mm.setup_values.reactions = 7;  // the count after the decomposition
    };
  }

  void write_deck(const std::string& text) { write_file(t / "gen.inp", text); }
  // Tells only whether the routine was logged at least once; order and repeats show up only in a
  // comparison of the whole log.
  bool called(const std::string& name) const {
    return std::find(m.seam_log.begin(), m.seam_log.end(), name) != m.seam_log.end();
  }
};

// IOPQWM keeps its default 0, which together with KMODC = 1 brings in the species, reaction
// network and decomposition steps. IPNTS = 3 adds CONECT. KMODM stays 0, so no geomechanics
// routine may appear.
TEST(SetupOrder, EverythingOn) {
  Switches sw;
  sw.KMODF = sw.KMODC = sw.KMODT = 1;
  sw.IPNTS = 3;
  Fixture f(sw);
  setup_input(f.m);
  const std::vector<std::string> expect = {"READGENERAL_01_NUM",
                                           "RESTART_SETUP",
                                           "READ_MESH_FILE",
                                           "GET_MTRX_BAND",
                                           "READGENERAL_02_TIME",
                                           "READGENERAL_03_CPRT",
                                           "READGENERAL_04_MATRL",
                                           "READGENERAL_05_SPECIS",
                                           "READGENERAL_06_RXNET",
                                           "READGENERAL_07_CM",
                                           "PREPOS_01_DCOMP",
                                           "PREPOS_02_PDCOMP",
                                           "PREPOS_03_EQV",
                                           "PREPOS_04_MASSACT",
                                           "PREPOS_05",
                                           "PREPOS_06_KM",
                                           "READGENERAL_08_ZRX_NUM",
                                           "PREPOS_07_SP",
                                           "PREPOS_08_IMOBL",
                                           "READGENERAL_09_WTMOL",
                                           "NODVA1",
                                           "LNDGEN",
                                           "CONECT",
                                           "SURF",
                                           "FIDAT",
                                           "FSSDAT",
                                           "FBCDAT",
                                           "RHOMU0",
                                           "NODVA5",
                                           "NODVA0",
                                           "NODVA4",
                                           "NODVA2",
                                           "NODVA3",
                                           "IDAT",
                                           "SSDAT",
                                           "BCDAT",
                                           "TIDAT",
                                           "TSSDAT",
                                           "TBCDAT",
                                           "FRESH_CPUTIME_RECORD",
                                           "SETUP_ITER_MESSAGE",
                                           "GET_OUTPUT_VARIABLE_LIST"};
  // Comparing the whole log makes a missing, extra, repeated or moved call fail.
  EXPECT_EQ(f.m.seam_log, expect);
  // NRXN is the count after the species section, NORXN the one after the
  // decomposition.
  EXPECT_EQ(f.m.gen.NRXN, 2);
  EXPECT_EQ(f.m.chem_counts.NORXN, 7);
  EXPECT_EQ(f.m.gen.NOSP, 3);
  EXPECT_EQ(f.m.gen.NGEQR, 1);
  EXPECT_EQ(f.m.gen.IPNTS, 3);
}

// Runs the complete set-up for each switch combination and checks only which routines were called;
// their order is the matter of EverythingOn.
TEST(SetupOrder, SwitchMatrix) {
  struct Case {
    const char* name;
    Switches sw;
    // The expected flags are given by position after the switches. gmech comes last with a
    // default, so only the geomechanics case has to state it.
    bool chem_db, conect, flow_in, chemwoflow, rhomu0, nodva3, chem_in, heat_in;
    bool gmech = false;
  } cases[] = {
      {"all off", {}, false, false, false, false, false, false, false, false},
      {"flow only",
       {1, 0, 0, 0, 0, 1, 1, -1},
       false,
       false,
       true,
       false,
       true,
       false,
       false,
       false},
      {"chemistry, reduced network",
       {1, 1, 0, 0, 1, 1, 1, -1},
       false,
       false,
       true,
       false,
       true,
       false,
       true,
       false},
      {"chemistry without flow, result files",
       {0, 1, 0, 0, 0, 1, 1, 2},
       true,
       false,
       false,
       true,
       false,
       true,
       true,
       false},
      {"heat with flow",
       {1, 0, 1, 0, 0, 3, 1, -1},
       false,
       true,
       true,
       false,
       true,
       false,
       false,
       true},
      {"transport solver 3",
       {0, 0, 0, 0, 0, 1, 3, -1},
       false,
       true,
       false,
       false,
       false,
       false,
       false,
       false},
      // ILUCG (flow code 4, transport code 4) needs the sorted lists too
      {"flow solver 4",
       {1, 0, 0, 0, 0, 4, 1, -1},
       false,
       true,
       true,
       false,
       true,
       false,
       false,
       false},
      {"transport solver 4",
       {0, 0, 0, 0, 0, 1, 4, -1},
       false,
       true,
       false,
       false,
       false,
       false,
       false,
       false},
      // KMODF = 2 is neither flow on nor the flow field of a run without
      // flow: no flow input, no deck or result-file flow field, no RHOMU0.
      {"flow switch 2 with chemistry",
       {2, 1, 0, 0, 1, 1, 1, 2},
       false,
       false,
       false,
       false,
       false,
       false,
       true,
       false},
      {"flow switch 2 alone",
       {2, 0, 0, 0, 0, 1, 1, -1},
       false,
       false,
       false,
       false,
       false,
       false,
       false,
       false},
      {"geomechanics on",
       {1, 0, 0, 1, 0, 1, 1, -1},
       false,
       false,
       true,
       false,
       true,
       false,
       false,
       false,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(c.sw);
    // Written for every case, also with KMODM = 0, so that the line count and the printout below
    // show a deck that was there and left unread.
    write_file(f.t / "gm.inp", "GEOMECHANICS\n1\n");
    setup_input(f.m);
    // KMODM = 0 reads nothing of the geomechanics deck and writes nothing to
    // its printout.
    EXPECT_EQ(f.called("PRE_GMECH_LINR"), c.gmech);
    EXPECT_EQ(f.called("SOILPROPND_LINR"), c.gmech);
    // The text may still be buffered, and read_file sees only what has reached the disk.
    f.m.io.units[1099].flush();
    EXPECT_EQ(read_file(f.t / "gp.out").empty(), !c.gmech);
    // With geomechanics on, two lines are consumed: the title and the line with the model number.
    EXPECT_EQ(f.m.io.units[1019].line_number(), c.gmech ? 2 : 0);
    // The species section is expected only with KMODC = 1 and IOPQWM = 0. The reduced network case
    // has chemistry on with IOPQWM = 1 and skips it, while IDAT still runs.
    EXPECT_EQ(f.called("READGENERAL_05_SPECIS"), c.chem_db);
    EXPECT_EQ(f.called("PREPOS_08_IMOBL"), c.chem_db);
    EXPECT_EQ(f.called("CONECT"), c.conect);
    EXPECT_EQ(f.called("FIDAT"), c.flow_in);
    EXPECT_EQ(f.called("INPUT_CHEMWOFLOW"), c.chemwoflow);
    EXPECT_EQ(f.called("RHOMU0"), c.rhomu0);
    EXPECT_EQ(f.called("NODVA3"), c.nodva3);
    EXPECT_EQ(f.called("IDAT"), c.chem_in);
    EXPECT_EQ(f.called("TIDAT"), c.heat_in);
    // Always: the readers of every run, the mesh lists, the nodal values,
    // the module set-up.
    for (const char* n : {"READGENERAL_02_TIME", "READGENERAL_03_CPRT", "READGENERAL_04_MATRL",
                          "READGENERAL_09_WTMOL", "NODVA1", "LNDGEN", "SURF", "NODVA5", "NODVA2"})
      EXPECT_TRUE(f.called(n)) << n;
    if (!c.chem_db) {
      EXPECT_EQ(f.m.gen.NRXN, 0);
      EXPECT_EQ(f.m.chem_counts.NORXN, 0);
    }
  }
}

// With chemistry on and flow off, a KCWOF of 0, 3 or -2 stops the set-up right after the switches
// are read: RESTART_SETUP, the next routine in the order, must not be logged. The value 2 passes
// in SwitchMatrix.
TEST(SetupOrder, InvalidKcwofStops) {
  for (int kcwof : {0, 3, -2}) {
    Switches sw;
    sw.KMODC = 1;
    sw.KCWOF = kcwof;
    Fixture f(sw);
    try {
      setup_input(f.m);
      // Reached only when setup_input returned without a stop; FAIL ends the test there.
      FAIL();
    } catch (const Stop& s) {
      EXPECT_EQ(s.message(), list_format({"INVALID KCWOF! KCWOF=", kcwof}));
      EXPECT_FALSE(f.called("RESTART_SETUP"));
    }
  }
}

// The first deck line is a title of free text and the second gives ILINR. 1 goes on to the linear
// input, 0 and other values stop with different messages. In the last deck the text after the
// value is ignored.
TEST(SetupOrder, GeomechanicsHeader) {
  struct Case {
    const char* deck;
    std::string stop;  // empty: goes on with the linear-elastic input
  } cases[] = {
      {"title of the deck\n1\n", ""},
      {"title\n0\n",
       " ERROR! NONLINEAR GMECH IS OFFLINE\n ILINR = 0 (geomechanics deck \"gm.inp\", "
       "line 2) asks for the finite-strain model; 1 (the linear elastic model) is "
       "the one a run has"},
      // The second line names the item, its value and its place ("@": the
      // deck's path).
      {"title\n2, more\n",
       " WRONG ILINR! STOP\n ILINR = 2, read from file \"@\", line 2, is not 1 (the linear "
       "elastic model)"},
  };
  for (const auto& c : cases) {
    Switches sw;
    sw.KMODF = sw.KMODT = sw.KMODM = 1;
    Fixture f(sw);
    write_file(f.t / "gm.inp", c.deck);
    // Stays empty when nothing is thrown, so one comparison serves the decks that stop and the
    // deck that goes on.
    std::string stop;
    try {
      setup_input(f.m);
    } catch (const Stop& s) {
      stop = s.message();
    }
    std::string expected = c.stop;
    // The path cannot stand in the table, because the directory exists only once the fixture of
    // this case is built.
    if (const auto at = expected.find('@'); at != std::string::npos)
      expected.replace(at, 1, (f.t / "gm.inp").string());
    EXPECT_EQ(stop, expected);
    // The linear routine may be called only after ILINR has been accepted.
    EXPECT_EQ(f.called("PRE_GMECH_LINR"), c.stop.empty());
    EXPECT_EQ(f.called("TBCDAT"), true);  // the heat input comes before the header
    EXPECT_EQ(f.called("FRESH_CPUTIME_RECORD"), c.stop.empty());  // no run record on a stop
    f.m.io.units.flush_all();
    // The first line is expected in all three cases, since it is printed before ILINR is judged.
    // The model line follows only when the run goes on.
    std::string gp = " ACTIVE,IF KMODM=1, OTHERWISE,KMODM=0           1\n";
    if (c.stop.empty()) gp += " LINEAR ELASTIC MODEL\n";
    EXPECT_EQ(read_file(f.t / "gp.out"), gp);
  }
}

// ---------------------------------------------------------------- inline steps

TEST(InitialValues, FillsAndSaturatedStart) {
  Switches sw;
  sw.KMODF = 1;
  Fixture f(sw);
  auto& m = f.m;
  // set_initial_values needs the element table for the material of each element, and without
  // setup_input nothing else would load the mesh.
  f.m.setup_services.READ_MESH_FILE(m);
  m.gen.KMODF = 1;
  m.chem_counts.TEMPK = 298.15;
  auto& PROPF = m.state.flow.PROPF;
  // Rows 3 and 10 feed the moisture values expected below: row 3 less row 10 of the element's
  // material, so 0.40 - 0.10 for element 1 and 0.35 - 0.05 for element 2.
  PROPF(3, 1) = 0.40;
  PROPF(10, 1) = 0.10;
  PROPF(3, 2) = 0.35;
  PROPF(10, 2) = 0.05;
  // Nonzero marks set beforehand: the one in H must be cleared up to the last allocated node,
  // while the one in VTRKTP must survive because heat is off.
  m.state.flow.H(m.maxima.MAXNP) = 5.0;
  m.state.heat.VTRKTP(1, 1) = 9.0;
  set_initial_values(m);
  EXPECT_EQ(m.state.heat.TR(m.maxima.MAXNP), 298.15);  // every allocated node
  EXPECT_EQ(m.state.heat.TRP(1), 298.15);
  EXPECT_EQ(m.state.flow.H(m.maxima.MAXNP), 0.0);
  EXPECT_EQ(m.state.heat.VTRKTP(1, 1), 9.0);  // heat off: not touched
  for (auto* a : {&m.state.flow.RHSTRM, &m.state.flow.RHSTRN, &m.state.flow.RHSTRW})
    for (double v : *a) EXPECT_EQ(v, 1.0);
  for (int k = 1; k <= 4; ++k) {  // all four points, triangle included
    // The expected values are written as subtractions because EXPECT_EQ is exact and the
    // difference need not round to the same double as a literal 0.3.
    EXPECT_EQ(m.state.flow.EFFPOR(k, 1), 0.40 - 0.10);
    EXPECT_EQ(m.state.flow.TH(k, 2), 0.35 - 0.05);
    EXPECT_EQ(m.state.flow.THP(k, 2), 0.35 - 0.05);
    EXPECT_EQ(m.state.flow.EFFPOR(k, 3), 0.0);  // beyond NEL: untouched
  }
  EXPECT_EQ(m.state.heat.PROPT(7, 3), 0.0);
}

// With flow off, PROPF is rebuilt. If chemistry is on, rows 1, 2, 3, 9 and 10 come from PROP rows
// 5, 6, 7, 4 and 10, and rows 4 to 8 become 1. If chemistry is off too, rows 1 to 3 and 10 are 0
// and rows 4 to 9 are 1. With flow on, nothing in PROPF changes.
TEST(InitialValues, MaterialTablesOfSwitchedOffProcesses) {
  struct Case {
    int kmodf, kmodc, kmodt;
    std::vector<double> propf;  // rows 1..10 of every material, or empty: as read
  } cases[] = {
      {0, 1, 0, {0.01, 0.02, 0.35, 1, 1, 1, 1, 1, 1.6, 0.05}},
      {0, 0, 0, {0, 0, 0, 1, 1, 1, 1, 1, 1, 0}},
      {1, 1, 1, {}},
  };
  for (const auto& c : cases) {
    Fixture f;
    auto& m = f.m;
    m.gen.KMODF = c.kmodf;
    m.gen.KMODC = c.kmodc;
    m.gen.KMODT = c.kmodt;
    for (int M = 1; M <= m.maxima.MXMAT; ++M) {
      // Each row gets its own mark, so a row that was moved or overwritten shows. Row 11 must
      // still hold 111 in every case.
      for (int r = 1; r <= 11; ++r) m.state.flow.PROPF(r, M) = 100 + r;
      m.state.chem.PROP(4, M) = 1.6;
      m.state.chem.PROP(5, M) = 0.01;
      m.state.chem.PROP(6, M) = 0.02;
      m.state.chem.PROP(7, M) = 0.35;
      m.state.chem.PROP(10, M) = 0.05;
      m.state.heat.PROPT(6, M) = 6;
      m.state.heat.PROPT(7, M) = 7;
      m.state.heat.PROPT(8, M) = 8;
    }
    arrange_material_tables(m);
    for (int M = 1; M <= m.maxima.MXMAT; ++M) {  // columns beyond NMAT as well
      for (int r = 1; r <= 10; ++r)
        EXPECT_EQ(m.state.flow.PROPF(r, M), c.propf.empty() ? 100 + r : c.propf[r - 1]) << r;
      EXPECT_EQ(m.state.flow.PROPF(11, M), 111);
      EXPECT_EQ(m.state.heat.PROPT(6, M), 6);
      // Rows 7 and 8 are cleared when heat is off. Row 6 stays as read either way.
      EXPECT_EQ(m.state.heat.PROPT(7, M), c.kmodt ? 7 : 0);
      EXPECT_EQ(m.state.heat.PROPT(8, M), c.kmodt ? 8 : 0);
      EXPECT_EQ(m.state.chem.PROP(7, M), 0.35);
    }
  }
}

// Every block builds its own fixture, so the changed sizes or materials of one cannot affect the
// next.
TEST(InitialValues, TooSmallTablesOrBadMaterialsStop) {
  {
    Fixture f;
    // Nine rows are one short of row 10, which the start values are taken from. Maximum and array
    // are changed together to stay consistent.
    f.m.maxima.MXPRPF = 9;
    f.m.state.flow.PROPF.allocate(9, f.m.maxima.MXMAT);
    EXPECT_THROW(set_initial_values(f.m), Stop);
  }
  {
    Fixture f;
    // Seven rows leave out row 8, which the function has to clear in a run without heat.
    f.m.state.heat.PROPT.allocate(7, f.m.maxima.MXMAT);
    EXPECT_THROW(arrange_material_tables(f.m), Stop);
  }
  {
    Fixture f;
    f.m.setup_services.READ_MESH_FILE(f.m);
    f.m.geometry.IE(2, 5) = 4;  // beyond MXMAT = 3
    try {
      set_initial_values(f.m);
      FAIL();
    } catch (const Stop& s) {
      EXPECT_NE(s.message().find("Element           2"), std::string::npos) << s.message();
    }
  }
  {  // within the tables, but above the materials the deck gives
    Fixture f;
    f.m.setup_services.READ_MESH_FILE(f.m);
    // Element 1 has material 1 and still passes; element 2 has material 2, so the message must
    // name element 2 and the limit 1.
    f.m.opt.NMAT = 1;
    try {
      set_initial_values(f.m);
      FAIL();
    } catch (const Stop& s) {
      EXPECT_EQ(s.message(), list_format({"ERROR! Element", 2, "has material", 2,
                                          ", but the general deck gives NMAT =", 1, "materials"}) +
                                 "\n The material is the last number of element 2 in the mesh "
                                 "file (NMAT of the general deck \"gen.inp\")");
    }
  }
}

TEST(MeshLists, OwnSlotsAndBoundaryCodes) {
  Fixture f;
  auto& m = f.m;
  auto& ms = m.state.mesh;
  m.gen.NNP = 3;
  // Row i is the neighbour list of node i, which contains the node itself. ND(i) is the place of i
  // in it: node 1 stands third in 2, 3, 1, node 2 second in 1, 2, 3 and node 3 first in 3, 1, 2.
  const int rows[3][3] = {{2, 3, 1}, {1, 2, 3}, {3, 1, 2}};
  for (int i = 1; i <= 3; ++i) {
    ms.NT(i) = 3;
    // LRN has the slot as its first index and the node as its second, the reverse of the table
    // above.
    for (int j = 1; j <= 3; ++j) ms.LRN(j, i) = rows[i - 1][j - 1];
  }
  set_own_node_slots(m);
  EXPECT_EQ(ms.ND(1), 3);
  EXPECT_EQ(ms.ND(2), 2);
  EXPECT_EQ(ms.ND(3), 1);

  // A leftover value, to show that the codes are cleared before they are set: node 2 is not on the
  // boundary and must go from 9 to 0, as must the allocated nodes past NNP.
  ms.IBF.fill(9);
  m.setup_values.NBNP = 2;
  // NPBB lists global node numbers, so the boundary consists of nodes 3 and 1.
  ms.NPBB(1) = 3;
  ms.NPBB(2) = 1;
  set_boundary_node_codes(m);
  EXPECT_EQ(ms.IBF(1), 6);
  EXPECT_EQ(ms.IB(3), 5);
  EXPECT_EQ(ms.IBT(1), 5);
  EXPECT_EQ(ms.IBF(2), 0);
  EXPECT_EQ(ms.IBF(m.maxima.MAXNP), 0);

  // Without boundary nodes the codes of the earlier call must not remain.
  m.setup_values.NBNP = 0;
  set_boundary_node_codes(m);
  EXPECT_EQ(std::count(ms.IBF.begin(), ms.IBF.end(), 0), ms.IBF.size());
}

// A deck block of the flow field for nnp nodes and nel elements.
std::string flow_field_block(int nnp, int nel, bool with_head) {
  std::string s = "FLOW FIELD\n";
  // Start 1 and nnp - 1 further entries cover nodes 1 to nnp exactly, \"1 2 1 ...\" for nnp = 3.
  // The line \"0 /\" closes each block.
  s += "1 " + std::to_string(nnp - 1) + " 1 0.5 -1.0E-3 0.001 0.0\n0 /\n";
  s += "1 " + std::to_string(nel - 1) + " 1 0.3 0.0\n0 /\n";
  s += "1 " + std::to_string(nel - 1) + " 1 1000.0 0.0\n0 /\n";
  // The head block comes last and is read only with geomechanics on. In a deck without it, it
  // would be left standing as the next input.
  if (with_head) s += "1 " + std::to_string(nnp - 1) + " 1 -2.0 0.0 0.0\n0 /\n";
  return s;
}

TEST(FlowFieldWithoutFlow, DeckBlockEchoAndDerivedFields) {
  for (bool mech : {false, true}) {
    Switches sw;
    sw.KMODC = 1;
    sw.KMODM = mech;
    Fixture f(sw);
    auto& m = f.m;
    m.setup_services.READ_MESH_FILE(m);
    m.gen.KMODC = 1;
    m.gen.KMODM = mech;
    m.gen.KCWOF = -1;
    m.gen.NNP = 3;  // odd: the last echo row holds one node
    // Row 10 of the element's material is added to the moisture content to give THPR: 0.3 + 0.05
    // in element 1 and 0.3 + 0.02 in element 2.
    m.state.chem.PROP(10, 1) = 0.05;
    m.state.chem.PROP(10, 2) = 0.02;
    // A nonzero mark, to show that DTH is cleared.
    m.state.flow.DTH.fill(7.0);
    // The extra line shows where reading ends: right after the closing record of the last block,
    // which is the head block with geomechanics and the density block without it.
    f.write_deck(flow_field_block(3, 2, mech) + "next section\n");
    read_flow_field_without_flow(m);
    const auto& fl = m.state.flow;
    // items: start, further entries, index step, vx, vz, vx step, vz step
    EXPECT_EQ(fl.VXZ(3, 1), 0.5 + 2 * 0.001);
    EXPECT_EQ(fl.VXZ(2, 2), -1.0E-3);
    EXPECT_EQ(fl.RHO(4, 2), 1000.0);
    // Without the head block H keeps its zeros.
    EXPECT_EQ(fl.H(1), mech ? -2.0 : 0.0);
    for (int k = 1; k <= 4; ++k) {
      EXPECT_EQ(fl.THP(k, 2), 0.3);
      EXPECT_EQ(fl.THPR(k, 1), 0.3 + 0.05);
      EXPECT_EQ(fl.THPR(k, 2), 0.3 + 0.02);
      EXPECT_EQ(fl.DTH(k, 1), 0.0);
    }
    std::string next;
    ASSERT_TRUE(m.unit(1015).next_line(next));
    EXPECT_EQ(next, "next section");
    m.io.units.flush_all();
    // The velocity echo puts two nodes in a row, the moisture echo one element with its four
    // points. The head is not echoed, so the text is the same with and without geomechanics.
    const std::string expect = " \n\n INPUTTED DARCYS VELOCITY (L/T)\n"
                               "  NODE         VX         VZ    NODE         VX         VZ    \n"
                               "  **************************    **************************    \n"
                               "     1  5.000E-01 -1.000E-03       2  5.010E-01 -1.000E-03\n"
                               "     3  5.020E-01 -1.000E-03\n"
                               " \n\n INPUTTED MOISTURE CONTENT (L**3/L**3)\n\n\n"
                               "     1  3.0000E-01  3.0000E-01  3.0000E-01  3.0000E-01\n"
                               "     2  3.0000E-01  3.0000E-01  3.0000E-01  3.0000E-01\n";
    EXPECT_EQ(read_file(f.t / "p.out"), expect);
  }
}

TEST(FlowFieldWithoutFlow, EchoHeaderEveryFiftyRows) {
  // At two nodes a row, 100 nodes fill 50 rows under one header. Node 101 starts row 51 and so
  // needs a second header.
  for (int nnp : {100, 101}) {
    Fixture f;
    auto& m = f.m;
    m.setup_services.READ_MESH_FILE(m);
    m.gen.KMODC = 1;
    m.gen.KCWOF = -1;
    m.gen.NNP = nnp;
    f.write_deck(flow_field_block(nnp, 2, false));
    read_flow_field_without_flow(m);
    m.io.units.flush_all();
    const std::string p = read_file(f.t / "p.out");
    std::size_t headers = 0;
    // Each search starts one character past the last match, otherwise the same header would be
    // found again without end.
    for (std::size_t pos = 0; (pos = p.find("DARCYS VELOCITY", pos)) != std::string::npos; ++pos)
      ++headers;
    EXPECT_EQ(headers, nnp == 100 ? 1u : 2u);
  }
}

TEST(DensityHandOver, CopiesBetweenRhoAndRhop) {
  for (int kmodf : {1, 0}) {
    Fixture f;
    auto& m = f.m;
    m.gen.KMODF = kmodf;
    m.gen.KMODC = 1;
    m.setup_services.RHOMU0 = [](Model& mm) { mm.state.flow.RHOP.fill(998.0); };
    // Derives RHON from RHO, so RHONP = rho + 1 below proves two steps: NODVA4 ran after RHO had
    // its final value, and RHON was copied to RHONP afterwards.
    m.setup_services.NODVA4 = [](Model& mm) {
      mm.state.flow.RHON.fill(mm.state.flow.RHO(1, 1) + 1);
    };
    m.state.flow.RHO.fill(1000.0);
    hand_over_density(m);
    const double rho = kmodf ? 998.0 : 1000.0;
    EXPECT_EQ(m.state.flow.RHO(4, m.maxima.MAXEL), rho);
    EXPECT_EQ(m.state.flow.RHOP(2, 1), rho);
    EXPECT_EQ(m.state.flow.RHONP(m.maxima.MAXNP), rho + 1);
  }
}

TEST(ChemistryReset, ClearsMineralAndReactionState) {
  Fixture f;
  auto& m = f.m;
  // Every array starts nonzero so that a 0 proves the reset. Several checks look at the last
  // allocated entry, because the reset must cover the whole allocation and not just the nodes of
  // the mesh.
  m.state.chem.NPRECIN.fill(2);
  m.state.chem.NPRECIO.fill(3);
  m.state.chem.INDPSN.fill(1);
  m.state.chem.INDPSO.fill(1);
  m.state.chem.RATEP.fill(3.0);
  m.addon.rtenthp.RTENTHP.fill(4.0);
  reset_chemistry_state(m);
  EXPECT_EQ(m.state.chem.NPRECIN(m.maxima.MAXNP), 0);
  EXPECT_EQ(m.state.chem.INDPSN(1, 1), 0);
  EXPECT_EQ(m.state.chem.NPRECIO(1), 0);
  EXPECT_EQ(m.state.chem.NPRECIO(m.maxima.MAXNP), 0);
  EXPECT_EQ(m.state.chem.INDPSO(m.maxima.MAXNP, m.maxima.MXSPM), 0);
  EXPECT_EQ(m.state.chem.RATEP(5, 2), 0.0);
  EXPECT_EQ(m.addon.rtenthp.RTENTHP(1), 0.0);
}

TEST(ModuleSetup, PlanLinesPauseAndGroups) {
  struct Case {
    int pause;
    int kmodf, kmodc, kcwof;
    // Whether the flow copies are allocated: with flow on, or with chemistry on a flow field from
    // the deck (KCWOF = -1). The last two cases have neither, so PRESSURE has size 0, while
    // TEMPERATURE has one entry per node in every case.
    bool flow_groups;
  } cases[] = {{0, 1, 0, 0, true}, {1, 0, 1, -1, true}, {2, 0, 1, 2, false}, {0, 0, 1, 0, false}};
  for (const auto& c : cases) {
    // The newline on standard input answers the ENTER prompt, which only the case with pause 1
    // prints.
    Fixture f({}, "\n");
    auto& m = f.m;
    m.run_records.K_PAUSE_SETUP = c.pause;
    m.gen.KMODF = c.kmodf;
    m.gen.KMODC = c.kmodc;
    m.gen.KCWOF = c.kcwof;
    m.gen.NNP = 5;
    m.opt.NTIF = 3;
    // Of the NTIF = 3 steps only step 2 is marked, so it alone is listed under the additional
    // records.
    m.state.time.KDSK(2) = 1;
    MODULARIZED_SETUP(m);
    std::string expect = "\n  Auto-record BINARY every      10 steps\n"
                         "  Additional record BINARY steps during:\n"
                         "           2\n" +
                         std::string(88, '=') + "\n\n\n";
    if (c.pause == 1) expect += " Press ENTER to confirm...\n";
    EXPECT_EQ(f.out.str(), expect);
    EXPECT_EQ(m.output_copies.flow.PRESSURE.size(), c.flow_groups ? 5 : 0);
    EXPECT_EQ(m.output_copies.thermal.TEMPERATURE.size(), 5);
    // MODULARIZED_SETUP is called directly, so the log holds just its own three calls, in the
    // order that also ends the list of EverythingOn.
    EXPECT_EQ(f.m.seam_log, (std::vector<std::string>{"FRESH_CPUTIME_RECORD", "SETUP_ITER_MESSAGE",
                                                      "GET_OUTPUT_VARIABLE_LIST"}));
  }
}

TEST(ModuleSetup, ChemistryHeaderArrays) {
  Fixture f;
  auto& m = f.m;
  m.gen.NNP = 5;
  m.chem_counts.NOCM = 2;
  m.chem_counts.NOKIV = 1;
  m.chem_counts.NOSP = 3;
  // The index lists are copied unchanged: ISCMI to IGSP_CMPSP, ISKISI to IGSP_KNTSP and the first
  // column of ISCN to IPHASE. The values differ from their positions, so a copy of the index
  // itself would fail.
  m.state.chem.ISCMI(1) = 3;
  m.state.chem.ISCMI(2) = 1;
  m.state.chem.ISKISI(1) = 2;
  m.state.chem.ISCN(3, 1) = 4;
  m.state.chem.SPECN(2) = "Ca++";
  MODULARIZED_SETUP(m);
  const auto& cv = m.output_copies.chem;
  EXPECT_EQ(cv.IGSP_CMPSP(1), 3);
  EXPECT_EQ(cv.IGSP_KNTSP(1), 2);
  EXPECT_EQ(cv.IPHASE(3), 4);
  // Names are padded with blanks to 30 characters, here 4 + 26, the text length that decode_result
  // reads for SPECNAME.
  EXPECT_EQ(cv.SPECNAME(2), "Ca++" + std::string(26, ' '));
  // The species count must also reach gen, as this test never runs the steps of setup_input that
  // come earlier.
  EXPECT_EQ(m.gen.NOSP, 3);

  Fixture g;
  g.m.chem_counts.NOSP = 4;  // beyond MXSPC = 3
  EXPECT_THROW(MODULARIZED_SETUP(g.m), Stop);
}

}  // namespace
}  // namespace qwm
