// Restart plan, emptying of the output tree, step-file lookup and the replay
// of the step law.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "output/restart.hpp"
#include "output/services.hpp"
#include "output_fixture.hpp"
#include "setup/setup_steps.hpp"
#include "setup/state/time.hpp"
#include "setup/step_law.hpp"

namespace qwm {
namespace {

using testing::OutputFixture;
using testing::read_file;
using testing::stop_of;
using testing::write_file;
namespace fs = std::filesystem;

// Adds the Original folder, which make_output_tree does not create, and switches flow on, the
// process most cases start from.
struct PlanFixture : OutputFixture {
  PlanFixture() {
    m.dirs.ORIGDIR = m.dirs.WRKDIR + m.dirs.ORIGNAME + "/";
    fs::create_directories(m.dirs.ORIGDIR);
    m.gen.KMODF = 1;
  }
  fs::path out(const std::string& rel) const { return t.path() / "Output" / rel; }
  // One character is enough as content, since the plan and the look-up tests work from file names
  // alone.
  void put(const std::string& rel) const { write_file(out(rel), "x"); }
};

// ------------------------------------------------------------- the plan

TEST(RestartSetup, FreshRunsAndRefusals) {
  struct Case {
    const char* what;
    // The four switches stand for flow, heat, chemistry and mechanics, in the order of
    // K_BINARY_INPUT. So {1, 0, 1, 0} restarts flow and chemistry, and is refused when heat is
    // active too.
    int k[4];
    int nstr, nstrf, kmodf, kmodc, kcwof, step;
    bool stops, deletes;
    // Compared only when the set-up returns; for a case that stops, the value is not looked at.
    int irstrt;
    const char* console;  // expected in the console or the stop message
    int kmodt = 0;        // heat (solved with chemistry only)
  } cases[] = {
      {"fresh", {0, 0, 0, 0}, 0, 0, 1, 0, 0, 0, false, true, 0, ""},
      {"older control alone",
       {0, 0, 0, 0},
       0,
       1,
       1,
       0,
       0,
       0,
       false,
       true,
       0,
       " Original restart has been disabled! Please use new restart/input by file"},
      {"older control with a switch", {1, 0, 0, 0}, 0, 1, 1, 0, 0, 100, true, false, 0, "NSTRF"},
      {"NSTR with the chemistry switch",
       {0, 0, 1, 0},
       2,
       0,
       1,
       1,
       0,
       100,
       true,
       false,
       0,
       "K_BINARY_INPUT"},
      {"chemistry from earlier flow, KCWOF 2", {0, 0, 0, 0}, 0, 0, 0, 1, 2, 0, false, false, 0, ""},
      {"chemistry from earlier flow, KCWOF 1", {0, 0, 0, 0}, 0, 0, 0, 1, 1, 0, false, false, 0, ""},
      {"chemistry with deck flow", {0, 0, 0, 0}, 0, 0, 0, 1, -1, 0, false, true, 0, ""},
      {"invalid KCWOF", {0, 0, 0, 0}, 0, 0, 0, 1, 0, 0, true, false, 0, "INVALID KCWOF! KCWOF="},
      {"restart step 0",
       {1, 0, 0, 0},
       0,
       0,
       1,
       0,
       0,
       0,
       true,
       false,
       1,
       "\"QWM_module_setup.dat\", record 2: ISTEP_RESTART ="},
      {"restart step too large",
       {1, 0, 0, 0},
       0,
       0,
       1,
       0,
       0,
       100000000,
       true,
       false,
       1,
       "100000000"},
      {"restart of chemistry on earlier flow",
       {0, 0, 1, 0},
       0,
       0,
       0,
       1,
       1,
       100,
       true,
       false,
       1,
       "KCWOF ="},
      {"restart leaving out active flow",
       {0, 0, 0, 1},
       0,
       0,
       1,
       0,
       0,
       100,
       true,
       false,
       1,
       "record 1: K_BINARY_INPUT(1) = 0, but FLOW is active"},
      {"restart leaving out active chemistry",
       {1, 0, 0, 0},
       0,
       0,
       1,
       1,
       0,
       100,
       true,
       false,
       1,
       "record 1: K_BINARY_INPUT(3) = 0, but CHEMISTRY is active"},
      {"restart leaving out active heat",
       {1, 0, 1, 0},
       0,
       0,
       1,
       1,
       0,
       100,
       true,
       false,
       1,
       "record 1: K_BINARY_INPUT(2) = 0, but HEAT is active",
       1},
      {"restart",
       {1, 1, 0, 1},
       0,
       0,
       1,
       0,
       0,
       100,
       false,
       false,
       1,
       " Using input by binary file for FLOW...\n Using input by binary file for HEAT...\n"
       " Using input by binary file for MECH...\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PlanFixture f;
    auto& r = f.m.run_records;
    std::copy(c.k, c.k + 4, r.K_BINARY_INPUT);
    r.ISTEP_RESTART = c.step;
    f.m.gen.KMODF = c.kmodf;
    f.m.gen.KMODC = c.kmodc;
    f.m.gen.KCWOF = c.kcwof;
    f.m.gen.KMODT = c.kmodt;
    // Step and time start away from 0, so the zeros expected after a fresh start must have been
    // set by the plan.
    f.m.gen.ITIMEG = 7;
    f.m.gen.TIMEG = 7.0;
    // The restart cases find step 100 through the Geo file. The Flow file is the witness for
    // whether the tree is emptied later on.
    f.put("Geo/00000100_8.6400000E+04.dat");
    f.put("Flow/00000100_8.6400000E+04.dat");
    std::string said;
    if (c.stops) {
      said = stop_of([&] { RESTART_SETUP(f.m, c.nstr, c.nstrf); }).message();
    } else {
      RESTART_SETUP(f.m, c.nstr, c.nstrf);
      said = f.console();
      EXPECT_EQ(f.m.restart.IRSTRT, c.irstrt);
      if (c.irstrt == 1) {
        EXPECT_EQ(f.m.gen.ITIMEG, 100);
        // The time comes from the file name, 8.6400000E+04 seconds, since the file itself holds no
        // more than an x.
        EXPECT_EQ(f.m.gen.TIMEG, 86400.0);
        EXPECT_EQ(f.m.restart.RESTART_FILENAME, "00000100_8.6400000E+04.dat");
      } else {
        EXPECT_EQ(f.m.gen.ITIMEG, 0);
        EXPECT_EQ(f.m.gen.TIMEG, 0.0);
      }
    }
    EXPECT_NE(said.find(c.console), std::string::npos) << said;
    // The plan deletes nothing itself: the set-up empties the tree once
    // every deck has been read.
    EXPECT_TRUE(fs::exists(f.out("Flow/00000100_8.6400000E+04.dat")));
    // Checked after a stop as well: a refused run must not leave the request to empty the tree
    // behind. A restart and chemistry on earlier flow keep the tree, because they need results
    // that are already in it.
    EXPECT_EQ(f.m.restart.EMPTY_OUTPUT, c.deletes);
    if (!c.stops) empty_output_tree(f.m);
    EXPECT_EQ(fs::exists(f.out("Flow/00000100_8.6400000E+04.dat")), !c.deletes);
    // Emptying takes files away but leaves the folders, which the run writes into afterwards.
    EXPECT_TRUE(fs::is_directory(f.out("Flow")));
  }
}

TEST(RestartSetup, EmptyingStaysInsideTheTreeAndKeepsOpenFiles) {
  PlanFixture f;
  testing::TempDir outside;
  write_file(outside / "target.txt", "keep me");
  write_file(outside / "dir/inner.txt", "keep me too");
  f.put("top.txt");
  f.put("Geo/00000001_1.0000000E+00.dat");
  f.put("Flow/sub/deeper/nested.dat");
  // Three kinds of link are planted: to a file, to a folder and to nothing. Following the folder
  // link would delete inner.txt outside the tree.
  fs::create_symlink(outside / "target.txt", f.out("Geo/link_to_file"));
  fs::create_symlink(outside / "dir", f.out("Chem/linked_folder"));
  fs::create_symlink(outside / "nowhere", f.out("dangling"));
  // The printout is held open under another spelling of its path: through a
  // link to the output folder.
  fs::create_symlink(f.t.path() / "Output", f.t.path() / "alias");
  // The path goes through alias, so a comparison of path texts would miss that this is
  // Output/Original/qwm.out; the file has to be recognised by its identity.
  Unit& pr = f.m.io.units.open(1095, f.t.path() / "alias" / "Original" / "qwm.out", true);
  pr.write("first line");
  pr.flush();
  f.put("Original/old.out");

  RESTART_SETUP(f.m, 0, 0);
  empty_output_tree(f.m);
  // Writing once more after the emptying shows that the unit still feeds the file under that name.
  // Had the file been removed, the second line would be missing from the text read at the end.
  pr.write("second line");
  pr.flush();

  for (const char* gone : {"top.txt", "Geo/00000001_1.0000000E+00.dat",
                           "Flow/sub/deeper/nested.dat", "Original/old.out"})
    EXPECT_FALSE(fs::exists(f.out(gone))) << gone;
  EXPECT_TRUE(fs::is_directory(f.out("Flow/sub/deeper")));
  // is_symlink looks at the link itself. For the dangling link, exists would answer false although
  // the link is still there.
  EXPECT_TRUE(fs::is_symlink(f.out("Geo/link_to_file")));
  EXPECT_TRUE(fs::is_symlink(f.out("Chem/linked_folder")));
  EXPECT_TRUE(fs::is_symlink(f.out("dangling")));
  EXPECT_EQ(read_file(outside / "target.txt"), "keep me");
  EXPECT_EQ(read_file(outside / "dir/inner.txt"), "keep me too");
  EXPECT_EQ(read_file(f.out("Original/qwm.out")), "first line\nsecond line\n");
}

TEST(RestartSetup, OutputFolderThatIsALinkStopsBeforeDeleting) {
  PlanFixture f;
  testing::TempDir elsewhere;
  write_file(elsewhere / "Geo/precious.dat", "x");
  // The fixture has already made a real Output folder, which has to go before a link can take its
  // name.
  fs::remove_all(f.t.path() / "Output");
  fs::create_symlink(elsewhere.path(), f.t.path() / "Output");
  // The refusal comes from the plan itself, before empty_output_tree is ever called, so the linked
  // folder is never walked.
  const Stop s = stop_of([&] { RESTART_SETUP(f.m, 0, 0); });
  EXPECT_NE(s.message().find("Output is a symbolic link"), std::string::npos) << s.message();
  EXPECT_TRUE(fs::exists(elsewhere / "Geo/precious.dat"));
}

TEST(RestartSetup, RegisteredInTheSetupTable) {
  PlanFixture f;
  SetupServices s = recording_services();
  ExecutiveServices x = recording_executive_services();
  register_output_services(s, x);
  f.put("Geo/old.dat");
  s.RESTART_SETUP(f.m);
  // An empty log shows that the call reached the registered routine and not the recording one that
  // was in the table before.
  EXPECT_TRUE(f.m.seam_log.empty());
  EXPECT_TRUE(f.m.restart.EMPTY_OUTPUT);
  empty_output_tree(f.m);
  EXPECT_FALSE(fs::exists(f.out("Geo/old.dat")));
}

// ------------------------------------------------------------- the lookup

TEST(TimestepFilename, Lookup) {
  struct Case {
    const char* what;
    // The same pair is created in both orders, because a directory listing has no guaranteed
    // order. The first name in sorted order must win each time: 8.6300000E+04 before
    // 8.6400000E+04.
    std::vector<const char*> files;  // created in this order
    int step;
    // A name has to match in full: eight digits of step, an underscore, a time of 13 characters
    // and .dat. 8.64000000E+04 has 14 and is passed over, whereas 8.64000x0E+04 fits the length
    // but does not read as a number, which stops the run.
    const char* chosen;  // nullptr: the lookup stops
    // Fortran drops the letter E when the exponent needs three digits, so 1.0000000+100 has to
    // read as 1.0e100.
    double time;
    const char* said;  // in the stop message
  } cases[] = {
      {"one file", {"00000100_8.6400000E+04.dat"}, 100, "00000100_8.6400000E+04.dat", 86400.0, ""},
      {"two of one step",
       {"00000100_8.6400000E+04.dat", "00000100_8.6300000E+04.dat"},
       100,
       "00000100_8.6300000E+04.dat",
       86300.0,
       ""},
      {"two of one step, other order",
       {"00000100_8.6300000E+04.dat", "00000100_8.6400000E+04.dat"},
       100,
       "00000100_8.6300000E+04.dat",
       86300.0,
       ""},
      {"three-digit exponent",
       {"00000007_1.0000000+100.dat"},
       7,
       "00000007_1.0000000+100.dat",
       1.0e100,
       ""},
      {"other steps and longer names",
       {"00000010_1.0000000E+00.dat", "00000100_8.6400000E+04.dat.bak",
        "00000100_8.64000000E+04.dat", "00000100_1.0000000E+00.txt", "00000100_9.0000000E+04.dat"},
       100,
       "00000100_9.0000000E+04.dat",
       90000.0,
       ""},
      {"set-up records never match",
       {"00000000i0.0000000E+00.dat", "00000000s0.0000000E+00.dat"},
       0,
       nullptr,
       0,
       "ERROR! No result file of step 0 (00000000_*.dat) in Output/Geo"},
      {"no file of the step",
       {"00000004_4.0000000E+00.dat"},
       5,
       nullptr,
       0,
       "step 5 (00000005_*.dat) in Output/Geo"},
      {"time that does not read",
       {"00000100_8.64000x0E+04.dat"},
       100,
       nullptr,
       0,
       "Output/Geo/00000100_8.64000x0E+04.dat"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PlanFixture f;
    for (const char* name : c.files) f.put(std::string("Geo/") + name);
    // With time 0 this folder would sort before the files of step 100 and be chosen if folders
    // were counted.
    fs::create_directories(f.out("Geo/00000100_0.0000000E+00.dat"));  // a folder never matches
    f.m.run_records.ISTEP_RESTART = c.step;
    if (!c.chosen) {
      const Stop s = stop_of([&] { GET_TIMESTEP_FILENAME(f.m); });
      EXPECT_NE(s.message().find(c.said), std::string::npos) << s.message();
      EXPECT_NE(s.code(), 0);
      // A look-up that fails leaves the step counter as it was.
      EXPECT_EQ(f.m.gen.ITIMEG, 0);
      continue;
    }
    GET_TIMESTEP_FILENAME(f.m);
    EXPECT_EQ(f.m.restart.RESTART_FILENAME, c.chosen);
    EXPECT_EQ(f.m.restart.TIME_RESTART, c.time);
    EXPECT_EQ(f.m.gen.ITIMEG, c.step);
    EXPECT_EQ(f.m.gen.TIMEG, c.time);
  }
}

// ------------------------------------------------------ the step replay

struct Timing {
  double DELT0, CHNG, DELMAX;
  std::vector<double> resets;
  RArr1 TDTCH() const {
    // One place more than the reset times holds the closing 1.0e99. The table is therefore never
    // empty, and after the last real reset there is still a next time to compare with, one that no
    // run reaches.
    RArr1 t(static_cast<int>(resets.size()) + 1);
    for (std::size_t k = 0; k < resets.size(); ++k) t(static_cast<int>(k) + 1) = resets[k];
    t(static_cast<int>(resets.size()) + 1) = 1.0e99;
    return t;
  }
};

struct LoopState {
  double TIME, DELT;
  int K;
};

// TIME, DELT, KDTCH at the start of steps 1 .. n of an uninterrupted loop.
std::vector<LoopState> loop_states(const Timing& c, int n) {
  const RArr1 t = c.TDTCH();
  std::vector<LoopState> v;
  // TIME is the end of the current step, not its start, so step 1 begins with TIME equal to DELT0.
  LoopState s{c.DELT0, c.DELT0, 0};
  for (int step = 1; step <= n; ++step) {
    // The state is stored before it is advanced, so element n - 1 belongs to step n.
    v.push_back(s);
    // With DELT0 1, growth 0.5 and cap 2, the step grows to 1.5 and then to 2.25, cut to 2, so the
    // ends are 1, 2.5 and 4.5.
    next_time_level(s.TIME, s.DELT, s.K, c.DELT0, c.CHNG, c.DELMAX, t, static_cast<int>(t.size()));
  }
  return v;
}

TEST(RestartTime, ReplayEqualsTheLoopBitForBit) {
  const std::vector<Timing> cases = {
      {1.0, 0.5, 2.0, {}},                     // growth capped by DELMAX
      {1.0, 0.5, 2.0, {3.0, 3.2, 7.3}},        // landings and returns to DELT0
      {0.1, 0.0, 1.0, {0.35, 0.7}},            // no growth, sizes in tenths
      {1.0e-3, 0.1, 0.05, {0.01, 0.2, 0.21}},  // growth, cap and close reset times
      {1.0, 0.5, 2.0, {0.5}},                  // a reset time inside the first step
  };
  constexpr int kLast = 21;
  for (const auto& c : cases) {
    const auto states = loop_states(c, kLast);
    const RArr1 t = c.TDTCH();
    PlanFixture f;
    f.m.opt.NTIF = kLast;
    f.m.opt.CHNG = c.CHNG;
    f.m.opt.DELMAX = c.DELMAX;
    // The count includes the closing 1.0e99 entry, as it does in the loop being compared with.
    f.m.opt.NDTCHG = static_cast<int>(t.size());
    f.m.setup_values.DELT0 = c.DELT0;
    f.m.state.time.TDTCH = t;
    // Stops one short of the last step, since a restart needs at least one step left to run.
    for (int r = 1; r < kLast; ++r) {
      f.m.gen.ITIMEG = r;
      // The replay is given the values of a fresh start and has to work forward from them; the
      // expected states are not passed in.
      double TIME = c.DELT0, DELT = c.DELT0;
      int K = 0;
      RESTART_TIME(f.m, TIME, DELT, K);
      const auto& want = states[static_cast<std::size_t>(r)];  // start of step r + 1
      // Equality is exact on purpose. Sums of steps such as 0.1 depend on the order of rounding,
      // so a replay by multiplication could differ in the last bit and later miss a reset time.
      EXPECT_EQ(TIME, want.TIME) << "restart step " << r;
      EXPECT_EQ(DELT, want.DELT) << "restart step " << r;
      EXPECT_EQ(K, want.K) << "restart step " << r;
      // the end of the restart step itself, which the time limit is tested on
      EXPECT_EQ(f.m.gen.TIMEG, states[static_cast<std::size_t>(r - 1)].TIME) << r;
    }
  }
}

void expect_step_ends(const Timing& c, const std::vector<double>& ends) {
  // Passes through the same next_time_level as the replay comparison, so these hand-worked ends
  // also anchor the states used there.
  const auto states = loop_states(c, static_cast<int>(ends.size()));
  for (std::size_t n = 0; n < ends.size(); ++n) EXPECT_EQ(states[n].TIME, ends[n]) << n;
}

TEST(RestartTime, StepEndsOfTheLaw) {
  // The law the replay follows: growth, cap, landing, return.
  expect_step_ends({1.0, 0.5, 2.0, {}}, {1, 2.5, 4.5, 6.5, 8.5});
  // From 2.5 a step of 2 would pass the reset time 3, so it is cut to 0.5. The size then returns
  // to 1 and grows again, giving 4 and 5.5.
  expect_step_ends({1.0, 0.5, 2.0, {3.0}}, {1, 2.5, 3, 4, 5.5});
  // After landing on 3 the returned step of 1 would pass 3.2 and is cut to 0.2; the next full step
  // starts from there and ends at 4.2.
  expect_step_ends({1.0, 0.5, 2.0, {3.0, 3.2}}, {1, 2.5, 3, 3.2, 4.2, 5.7});
  // Without growth the size stays 1 apart from the cut at 2.5, and the later ends keep that
  // half-step shift.
  expect_step_ends({1.0, 0.0, 2.0, {2.5}}, {1, 2, 2.5, 3.5, 4.5});
}

TEST(RestartTime, TheFileMustBeOfTheDecksTimeAtTheStep) {
  // Step 7 of this run ends at 3.5; an earlier run with another DELT left a
  // file of step 7 at 3.2, which comes first by name.
  const std::string own = "00000007_3.5000000E+00.dat", other = "00000007_3.2000000E+00.dat";
  struct Case {
    const char* what;
    std::vector<std::string> files;  // in Output/Geo
    std::string taken;               // empty: the run stops
  } cases[] = {
      {"own file alone", {own}, own},
      {"own file beside another run's", {other, own}, own},
      {"another run's file alone", {other}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PlanFixture f;
    f.m.dirs.GEODIR = f.m.dirs.WRKDIR + "Output/Geo/";
    for (const auto& n : c.files) f.put("Geo/" + n);
    f.m.run_records.ISTEP_RESTART = 7;
    // The look-up knows only the step number, so with both files present it takes the one at 3.2.
    // RESTART_TIME has to follow, because only the replay knows the time the deck gives for that
    // step.
    GET_TIMESTEP_FILENAME(f.m);
    f.m.opt.NTIF = 20;
    // Without growth and below the cap each step is 0.5 long, so step 7 ends at 7 x 0.5 = 3.5.
    f.m.opt.CHNG = 0.0;
    f.m.opt.DELMAX = 1.0;
    f.m.setup_values.DELT0 = 0.5;
    double TIME = 0.5, DELT = 0.5;
    int K = 0;
    if (c.taken.empty()) {
      // With no file of the right time to turn to, the run stops. The message gives both times and
      // the name it would have accepted.
      const Stop s = stop_of([&] { RESTART_TIME(f.m, TIME, DELT, K); });
      EXPECT_EQ(s.code(), kExitReadError);
      for (const std::string& part :
           {std::string("Restart from step 7: the result file Output/Geo/" + other +
                        " holds the time 3.2000000E+00, but the time control of the general deck "
                        "gives 3.5000000E+00 at that step (a file named " +
                        own + ")")})
        EXPECT_NE(s.message().find(part), std::string::npos) << part << "\n" << s.message();
      continue;
    }
    RESTART_TIME(f.m, TIME, DELT, K);
    EXPECT_EQ(f.m.restart.RESTART_FILENAME, c.taken);
    // Beside the other run's file, the look-up had left 3.2 here; name and time must be replaced
    // together.
    EXPECT_EQ(f.m.restart.TIME_RESTART, 3.5);
    EXPECT_EQ(TIME, 4.0);  // the start of step 8
  }
}

TEST(RestartTime, RestartStepNotBelowTheLastStepIsRefused) {
  // The step equal to the limit is refused as well as the one beyond it, since neither leaves a
  // step to compute.
  for (int step : {20, 25}) {
    PlanFixture f;
    f.m.opt.NTI = 20;
    f.m.opt.NTIF = 3;
    f.m.gen.ITIMEG = step;
    double TIME = 1.0, DELT = 1.0;
    int K = 0;
    const Stop s = stop_of([&] { RESTART_TIME(f.m, TIME, DELT, K); });
    EXPECT_NE(s.message().find("\"QWM_module_setup.dat\", record 2: ISTEP_RESTART ="),
              std::string::npos)
        << s.message();
    EXPECT_NE(s.message().find(std::to_string(step)), std::string::npos);
    // The refusal comes before the replay touches its arguments, so the caller's time, step size
    // and reset index keep their values.
    EXPECT_EQ(TIME, 1.0);
    EXPECT_EQ(DELT, 1.0);
    EXPECT_EQ(K, 0);
  }
}

}  // namespace
}  // namespace qwm
