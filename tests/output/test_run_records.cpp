// The CPU-time record and the iteration record.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "output_fixture.hpp"
#include "solvers/selection.hpp"
#include "solvers/solver_fixture.hpp"

namespace qwm {
namespace {

using testing::OutputFixture;
using testing::stop_of;
namespace fs = std::filesystem;

// The bar that closes a block on the console; its 88 characters match the width of the step
// banner.
const std::string kBar(88, '=');

// A clock that returns the given readings in turn.
void script_clock(Model& m, std::vector<double> readings) {
  // The position is shared because the clock may be copied along with its function object; all
  // copies then move through one list. Reading past the end throws from at(), so a test also fails
  // when the code reads the clock more often than its list foresees.
  auto pos = std::make_shared<std::size_t>(0);
  m.runtime.clock = [readings, pos] { return readings.at((*pos)++); };
}

// Sets the record level before any call is made; step() sets the step and time that the next
// banner prints, as the time loop would.
struct CpuFixture : OutputFixture {
  explicit CpuFixture(int level) { m.run_records.K_CPUTIME_RECORD = level; }
  std::string record() const { return file("Output/CPU_time_record.dat"); }
  void step(int n, double time) {
    m.gen.ITIMEG = n;
    m.gen.TIMEG = time;
  }
};

// Nine readings must serve exactly. The steady phase takes 3.5 - 1.0 = 2.5, the steps 5.0 - 4.5 =
// 0.5 and 6.0 - 5.25 = 0.75, and the transient phase 6.5 - 4.0 = 2.5. The begin of the transient
// phase reads 4.0 but prints nothing. The location, the coupled end and the unknown code 55 must
// not read the clock, or all later times would shift.
TEST(CpuTimeRecord, LevelOneSteadyPhaseAndTwoSteps) {
  CpuFixture f(1);
  script_clock(f.m, {1.0, 3.5, 4.0, 4.5, 5.0, 5.25, 6.0, 6.5, 7.0});
  FRESH_CPUTIME_RECORD(f.m);
  EXPECT_EQ(f.console(), "  Start New CPUtime Record...\n");
  GET_RUNTIME_RECORD(f.m, kCpuSteadyBegin, " STD_BEG");
  GET_RUNTIME_RECORD(f.m, kCpuLocation, "FLOW_BEG");  // below its level
  GET_RUNTIME_RECORD(f.m, kCpuEndCoupled, "CPLD_END");
  GET_RUNTIME_RECORD(f.m, kCpuSteadyEnd, "STDY_END");
  GET_RUNTIME_RECORD(f.m, kCpuTransientBegin, "TRNT_BEG");
  f.step(1, 0.5);
  GET_RUNTIME_RECORD(f.m, kCpuStepBegin, "LOOP_BEG");
  GET_RUNTIME_RECORD(f.m, kCpuStepEnd, "LOOP_END");
  f.step(2, 1.5);
  GET_RUNTIME_RECORD(f.m, kCpuStepBegin, "LOOP_BEG");
  GET_RUNTIME_RECORD(f.m, kCpuStepEnd, "LOOP_END");
  GET_RUNTIME_RECORD(f.m, 55, "NOTHING ");  // no such code
  GET_RUNTIME_RECORD(f.m, kCpuTransientEnd, "TRNT_END");
  GET_RUNTIME_RECORD(f.m, kCpuRunEnd, "QWM_ENDS");
  const std::string b0 =
      "===============          ITM =          0, TIME =  0.000000E+00          ===============";
  const std::string b1 =
      "===============          ITM =          1, TIME =  5.000000E-01          ===============";
  const std::string b2 =
      "===============          ITM =          2, TIME =  1.500000E+00          ===============";
  // A banner stands before each begin line of the steady phase and the steps, and before the final
  // line, which repeats step 2 because the step and time have not changed since.
  EXPECT_EQ(f.record(), " START RECORDING...\n"
                        "\n\n" +
                            b0 +
                            "\n"
                            "..SteadyBegLocation, Current_CPUtime=  1.000000E+00\n"
                            "..SteadyEndedLocation, CPUtime_Spent=      2.500\n"
                            "\n\n" +
                            b1 +
                            "\n"
                            "..LoopStartLocation, Current_CPUtime=  4.500000E+00\n"
                            "..Loop_Ended_Location, CPUtime_Spent=      0.500\n"
                            "\n\n" +
                            b2 +
                            "\n"
                            "..LoopStartLocation, Current_CPUtime=  5.250000E+00\n"
                            "..Loop_Ended_Location, CPUtime_Spent=      0.750\n"
                            "\n"
                            "..TrnsntEndedLocation, CPUtime_Spent=      2.500\n"
                            "\n\n" +
                            b2 +
                            "\n"
                            "..QWM Completed! Current_CPUtime=  7.000000E+00\n");
  // The console gets the same lines with other spacing: an empty line after each begin line, one
  // before each end line, and the bar with three line ends after it. That is why the two texts are
  // spelled out separately.
  EXPECT_EQ(f.console(), "  Start New CPUtime Record...\n"
                         "\n\n" +
                             b0 +
                             "\n"
                             "..SteadyBegLocation, Current_CPUtime=  1.000000E+00\n\n"
                             "\n..SteadyEndedLocation, CPUtime_Spent=      2.500\n" +
                             kBar +
                             "\n\n\n"
                             "\n\n" +
                             b1 +
                             "\n"
                             "..LoopStartLocation, Current_CPUtime=  4.500000E+00\n\n"
                             "\n..Loop_Ended_Location, CPUtime_Spent=      0.500\n" +
                             kBar +
                             "\n\n\n"
                             "\n\n" +
                             b2 +
                             "\n"
                             "..LoopStartLocation, Current_CPUtime=  5.250000E+00\n\n"
                             "\n..Loop_Ended_Location, CPUtime_Spent=      0.750\n" +
                             kBar +
                             "\n\n\n"
                             "\n..TrnsntEndedLocation, CPUtime_Spent=      2.500\n" +
                             kBar +
                             "\n\n\n"
                             "\n\n" +
                             b2 +
                             "\n"
                             "..QWM Completed! Current_CPUtime=  7.000000E+00\n");
}

TEST(CpuTimeRecord, BannerAndLocationWidths) {
  CpuFixture f(3);
  // Both times are exact in binary, so the interval 10.125 - 10.0 prints as 0.125 without any
  // rounding.
  script_clock(f.m, {10.0, 10.125});
  FRESH_CPUTIME_RECORD(f.m);
  f.step(25, 2.5);
  GET_RUNTIME_RECORD(f.m, kCpuStepBegin, "LOOP_BEG");
  GET_RUNTIME_RECORD(f.m, kCpuLocation, "FLOW_END");
  const std::string r = f.record();
  // The step is set right in its field, so two digits take one blank less than in the banner of a
  // one-digit step and the line keeps its width.
  EXPECT_NE(
      r.find(
          "\n===============          ITM =         25, TIME =  2.500000E+00          ===============\n"),
      std::string::npos);
  EXPECT_NE(r.find("\n    ..Location= FLOW_END; CPUtime_Interval=      0.125\n"),
            std::string::npos);
}

TEST(CpuTimeRecord, LevelsTwoAndThreeAddIterationsAndLocations) {
  // Level 2 adds the end of each coupled iteration, level 3 the locations inside it, and a higher
  // level such as 7 acts like 3. Level 2 skips the clock at locations, so it needs four readings
  // where level 3 needs eight; both lists give the same iteration times.
  for (int level : {2, 3, 7}) {
    CpuFixture f(level);
    // step start, FLOW_BEG, FLOW_END, CPLD_END, FLOW_BEG, FLOW_END, CPLD_END, step end
    if (level >= 3)
      script_clock(f.m, {10.0, 10.5, 10.625, 11.0, 11.5, 12.0, 12.25, 13.0});
    else
      script_clock(f.m, {10.0, 11.0, 12.25, 13.0});
    FRESH_CPUTIME_RECORD(f.m);
    const std::size_t start = f.record().size();
    f.step(1, 1.0);
    GET_RUNTIME_RECORD(f.m, kCpuStepBegin, "LOOP_BEG");
    for (int it = 0; it < 2; ++it) {
      GET_RUNTIME_RECORD(f.m, kCpuLocation, "FLOW_BEG");
      GET_RUNTIME_RECORD(f.m, kCpuLocation, "FLOW_END");
      GET_RUNTIME_RECORD(f.m, kCpuEndCoupled, "CPLD_END");
    }
    GET_RUNTIME_RECORD(f.m, kCpuStepEnd, "LOOP_END");
    std::string body = f.record().substr(start);
    // Cuts off the banner, which other tests check, so that the comparison starts at the line of
    // the step's begin.
    body = body.substr(body.find("..LoopStart"));
    std::string want = "..LoopStartLocation, Current_CPUtime=  1.000000E+01\n";
    if (level >= 3)
      want += "    ..Location= FLOW_BEG; CPUtime_Interval=      0.500\n"
              "    ..Location= FLOW_END; CPUtime_Interval=      0.125\n";
    // Iterations and locations are timed apart. The first iteration counts from the step's begin,
    // 11.0 - 10.0 = 1.000, and the second from the end of the first, 12.25 - 11.0 = 1.250. A
    // location counts from the location before it: the second FLOW_BEG gives 11.5 - 10.625 =
    // 0.875, across the iteration's end at 11.0.
    want += "  ..Iter_Ended_Location, CPUtime_Spent    =      1.000\n";
    // the second iteration's first interval counts from the last marker
    if (level >= 3)
      want += "    ..Location= FLOW_BEG; CPUtime_Interval=      0.875\n"
              "    ..Location= FLOW_END; CPUtime_Interval=      0.500\n";
    want += "  ..Iter_Ended_Location, CPUtime_Spent    =      1.250\n";
    // The step's total still counts from its begin, 13.0 - 10.0, so the markers in between must
    // not overwrite that start time.
    want += "..Loop_Ended_Location, CPUtime_Spent=      3.000\n";
    EXPECT_EQ(body, want) << "level " << level;
  }
}

// 1000000.000 needs 11 characters and the field has 10, so it fills with asterisks as Fortran
// does, and the line keeps its length.
TEST(CpuTimeRecord, TooWideTimeFillsAsterisks) {
  CpuFixture f(3);
  script_clock(f.m, {0.0, 1.0e6});
  FRESH_CPUTIME_RECORD(f.m);
  GET_RUNTIME_RECORD(f.m, kCpuStepBegin, "LOOP_BEG");
  GET_RUNTIME_RECORD(f.m, kCpuLocation, "HEAT_END");
  EXPECT_NE(f.record().find("    ..Location= HEAT_END; CPUtime_Interval= **********\n"),
            std::string::npos)
      << f.record();
}

TEST(CpuTimeRecord, LevelsZeroAndBelowCreateNoFile) {
  for (int level : {0, -1}) {
    CpuFixture f(level);
    script_clock(f.m, {});  // any reading fails the test
    FRESH_CPUTIME_RECORD(f.m);
    // None of these codes may read the clock or open the record when the level is 0 or less.
    for (int code : {101, 199, 901, 910, 990, 998, 999, 9, 1})
      GET_RUNTIME_RECORD(f.m, code, "FLOW_BEG");
    EXPECT_FALSE(fs::exists(f.t.path() / "Output/CPU_time_record.dat"));
    // Level 0 says once that there is no record; a level below zero says nothing at all.
    EXPECT_EQ(f.console(), level == 0 ? " No CPUtime Record\n" : "");
  }
}

TEST(CpuTimeRecord, DeletedRecordStopsNamingIt) {
  CpuFixture f(1);
  FRESH_CPUTIME_RECORD(f.m);
  // Only FRESH_CPUTIME_RECORD creates the record. A later call that finds it gone has to stop and
  // must not start a new one, which would hold only the tail of the run.
  fs::remove(f.t.path() / "Output/CPU_time_record.dat");
  const Stop s = stop_of([&] { GET_RUNTIME_RECORD(f.m, kCpuStepBegin, "LOOP_BEG"); });
  EXPECT_NE(s.message().find("CPU_time_record.dat"), std::string::npos);
  EXPECT_FALSE(fs::exists(f.t.path() / "Output/CPU_time_record.dat"));
}

TEST(CpuTimeRecord, RecordThatCannotBeCreatedStops) {
  CpuFixture f(1);
  // Without the Output folder the record cannot be created, and the run stops at set-up, before
  // any time is taken.
  fs::remove_all(f.t.path() / "Output");
  EXPECT_NE(stop_of([&] { FRESH_CPUTIME_RECORD(f.m); }).message().find("CPU_time_record.dat"),
            std::string::npos);
}

// ---------------------------------------------------------------------------

struct IterFixture : OutputFixture {
  // Gives all the print intervals the same value, so that a test can choose level and interval
  // alone. The matrix solver switches keep their defaults and are set by the tests that need them.
  IterFixture(int level, int interval) {
    m.run_records.K_MOD_ITER_COUNTER = level;
    for (int& n : m.run_records.N_ITER_PRINT) n = interval;
    for (int& n : m.run_records.N_MTX_ITER_PRINT) n = interval;
  }
  std::string record() const { return file("Output/Iteration_record.dat"); }
};

// The level governs the coupled line (from 1) and the flow and chemistry lines (from 2). The four
// switches govern the matrix solver lines by themselves, so these also appear at level 0, below
// the text that says there is no iteration message.
TEST(IterationRecord, HeaderByLevelAndSwitches) {
  struct Case {
    int level;
    int switches[4];
    const char* text;
  } cases[] = {
      {0,
       {1, 0, 1, 0},
       " No Iteration Message\n"
       "  Print IT   every    5   iterations in Flow MtrxSv Iterations\n"
       "  Print IT   every    7   iterations in Chem MtrxSv Iterations\n\n"},
      {1, {0, 0, 0, 0}, "  Print ITER every    2   iterations in Coupled Iterations\n\n"},
      {2,
       {0, 1, 0, 1},
       "  Print ITER every    2   iterations in Coupled Iterations\n"
       "  Print IT   every    3   iterations in Flow Iterations\n"
       "  Print IT   every    4   iterations in Chem Iterations\n"
       "  Print IT   every    6   iterations in Heat MtrxSv Iterations\n"
       "  Print IT   every    8   iterations in Mech MtrxSv Iterations\n\n"},
  };
  for (const auto& c : cases) {
    IterFixture f(c.level, 0);
    // The seven intervals all differ, so a line that took its number from the wrong entry would
    // show it: 2 to 4 for coupled, flow and chemistry, 5 to 8 for the matrix solvers of flow,
    // heat, chemistry and mechanics.
    const int iv[3] = {2, 3, 4}, mv[4] = {5, 6, 7, 8};
    for (int k = 0; k < 3; ++k) f.m.run_records.N_ITER_PRINT[k] = iv[k];
    for (int k = 0; k < 4; ++k) {
      f.m.run_records.K_MTX_ITER_COUNTER[k] = c.switches[k];
      f.m.run_records.N_MTX_ITER_PRINT[k] = mv[k];
    }
    // An earlier record is put in place first; as the whole file is compared below, set-up must
    // replace it and not append to it.
    testing::write_file(f.t.path() / "Output/Iteration_record.dat", "old record\n");
    SETUP_ITER_MESSAGE(f.m);
    EXPECT_EQ(f.record(), c.text);
    // the console shows the lines without the closing empty line
    const std::string text = c.text;
    EXPECT_EQ(f.console(), text.substr(0, text.size() - 1));
  }
}

// Event 100 is a coupled iteration, 990 the end of the coupling, 999 the end of a step, 1 and 3 a
// flow and a chemistry iteration, 9 the end of a module's iterations and 801 the absence of
// flow-chemistry coupling. Iteration events obey the print interval. The end events do not: 990
// prints count 7 and 9 prints count 12 although the interval is 5.
TEST(IterationRecord, GeneralEventsTable) {
  const std::string coupled3 =
      "    CoupleIterationCounter=     3, FlowRsdl= 1.25000E-03, MaxDiff= 4.50000E-02";
  struct Case {
    // The level gates the events: 100, 990 and 999 are printed here from level 1 and events 1 and
    // 3 from level 2, while 801 appears even at level 0. For event 3 the residuals -1 and -2 at
    // count 1 are signals, not numbers, and choose a text. For event 9 the level of the CPU-time
    // record matters too: 1 and 2 add an empty line on the console, 0 and 3 do not.
    int level, interval, cpu_level, event, count;
    double residual, change;
    std::string file, console;  // what the call adds
  } cases[] = {
      {1, 3, 0, 100, 3, 1.25e-3, 4.5e-2, coupled3 + "\n", coupled3 + "\n\n"},
      {2, 1, 0, 100, 3, 1.25e-3, 4.5e-2, coupled3 + "\n", coupled3 + "\n\n"},
      {1, 5, 0, 100, 3, 1.25e-3, 4.5e-2, "", ""},
      {1, 5, 0, 100, 10, 1.0, 2.0,
       "    CoupleIterationCounter=    10, FlowRsdl= 1.00000E+00, MaxDiff= 2.00000E+00\n", "*"},
      {1, -5, 0, 100, 10, 1.0, 2.0,
       "    CoupleIterationCounter=    10, FlowRsdl= 1.00000E+00, MaxDiff= 2.00000E+00\n", "*"},
      {1, 0, 0, 100, 1, 0.0, 0.0,
       "    CoupleIterationCounter=     1, FlowRsdl= 0.00000E+00, MaxDiff= 0.00000E+00\n", "*"},
      {1, 0, 0, 100, 5, 0.0, 0.0, "", ""},
      {0, 1, 0, 100, 1, 0.0, 0.0, "", ""},
      {1, 1, 0, 100, 1000000, 1.0, 1.0,
       "    CoupleIterationCounter=******, FlowRsdl= 1.00000E+00, MaxDiff= 1.00000E+00\n", "*"},
      {1, 5, 0, 990, 7, -3.5e-7, 1e-120,
       "    EndCoupleIterCounter  =     7, FlowRsdl=-3.50000E-07, MaxDiff= 1.00000-120\n", "*"},
      {0, 5, 0, 990, 7, 0.0, 0.0, "", ""},
      {1, 5, 0, 999, 0, 0.0, 0.0,
       " END STEP=      25 , TIME= 2.50000E+00\n\n " + std::string(50, '=') + "\n", ""},
      {1, 1, 0, 1, 1, 0.5, 0.0, "", ""},
      {2, 5, 0, 1, 5, 0.5, 0.0, "      FlowIterationCounter=     5, Residual= 5.00000E-01\n", "="},
      {2, 5, 0, 1, 6, 0.5, 0.0, "", ""},
      {2, 5, 0, 3, 1, -1.0, 0.0, "      No Chem (transport-reaction) iteration needed\n", "="},
      {2, 5, 0, 3, 2, -1.0, 0.0, "", ""},
      {2, 5, 0, 3, 1, -2.0, 0.0,
       "      No Chem (transport-reaction) iteration needed (special ed)\n", "="},
      {2, 5, 0, 3, 15, 2.5e-9, 0.0, "      ChemIterationCounter=    15, Residual= 2.50000E-09\n",
       "="},
      {1, 5, 0, 3, 1, 2.5e-9, 0.0, "", ""},
      {2, 5, 1, 9, 12, 1e-4, 0.0, "      EndModuleIterCounter=    12, Residual= 1.00000E-04\n",
       "*"},
      {2, 5, 2, 9, 12, 1e-4, 0.0, "      EndModuleIterCounter=    12, Residual= 1.00000E-04\n",
       "*"},
      {2, 5, 3, 9, 12, 1e-4, 0.0, "      EndModuleIterCounter=    12, Residual= 1.00000E-04\n",
       "="},
      {2, 5, 0, 9, 12, 1e-4, 0.0, "      EndModuleIterCounter=    12, Residual= 1.00000E-04\n",
       "="},
      {0, 5, 0, 801, 0, 0.0, 0.0, "     No Flow-Chem coupling\n", "="},
      {2, 5, 0, 801, 0, 0.0, 0.0, "     No Flow-Chem coupling\n", "="},
      {2, 5, 0, 5, 1, 0.0, 0.0, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "level " << c.level << " event " << c.event << " count "
                                      << c.count << " interval " << c.interval);
    IterFixture f(c.level, c.interval);
    // Set without creating a CPU-time record, since ITER_COUNTER_GEN only looks at the level to
    // choose its console spacing.
    f.m.run_records.K_CPUTIME_RECORD = c.cpu_level;
    f.m.gen.ITIMEG = 25;
    f.m.gen.TIMEG = 2.5;
    SETUP_ITER_MESSAGE(f.m);
    const std::string head = f.record();
    // Set-up has printed its header on the console too, so the text is cleared to leave only what
    // the call adds. The file cannot be cleared that way; its header is kept in head and put
    // before the expected line.
    f.out.str("");
    ITER_COUNTER_GEN(f.m, c.event, c.count, c.residual, c.change);
    EXPECT_EQ(f.record(), head + c.file);
    // "=": the console shows the file lines; "*": followed by an empty line
    const std::string console = c.console == "="   ? c.file
                                : c.console == "*" ? c.file + "\n"
                                                   : c.console;
    EXPECT_EQ(f.console(), console);
  }
}

TEST(IterationRecord, CallWritingNoLineTouchesNoFile) {
  IterFixture f(0, 5);
  SETUP_ITER_MESSAGE(f.m);
  // With the record removed, any attempt to open it would show: it would either stop the run or
  // bring the file back. Calls without a line must do neither.
  fs::remove(f.t.path() / "Output/Iteration_record.dat");
  ITER_COUNTER_GEN(f.m, 100, 1, 0.0, 0.0);  // below the level
  MatrixIterationRecord rec(f.m);
  rec.ITER_COUNTER_MTRX(kMtrxIteration, 1, 0.0);  // process code 0
  EXPECT_FALSE(fs::exists(f.t.path() / "Output/Iteration_record.dat"));
  // a line to write finds the record gone
  const Stop s = stop_of([&] { ITER_COUNTER_GEN(f.m, 801, 0, 0.0, 0.0); });
  EXPECT_NE(s.message().find("Iteration_record.dat"), std::string::npos);
  EXPECT_NE(s.code(), 0);
}

// The process code 1 to 4 selects both the switch at that place and the closing letter F, T, C or
// M, so in the second case heat stays silent although the other three switches are on. Codes 0 and
// 5 belong to no process, and event 42 is unknown; they write nothing even with all switches on.
TEST(IterationRecord, MatrixSolverLinesByProcess) {
  struct Case {
    int process;
    int switches[4];
    int event, count, cpu_level;
    std::string file, console;
  } cases[] = {
      {2,
       {0, 1, 0, 0},
       91,
       1,
       0,
       "        MtrxSvrIterCount_T=     1, Residual= 3.00000E-02\n",
       "="},
      {2, {1, 0, 1, 1}, 91, 1, 0, "", ""},
      {1,
       {1, 0, 0, 0},
       91,
       10,
       0,
       "        MtrxSvrIterCount_F=    10, Residual= 3.00000E-02\n",
       "="},
      {1, {1, 0, 0, 0}, 91, 11, 0, "", ""},
      {3,
       {0, 0, 1, 0},
       99,
       11,
       2,
       "        EndMxSvIterCount_C=    11, Residual= 3.00000E-02\n",
       "*"},
      {4,
       {0, 0, 0, 1},
       99,
       1000000,
       3,
       "        EndMxSvIterCount_M=******, Residual= 3.00000E-02\n",
       "="},
      {0, {1, 1, 1, 1}, 91, 1, 0, "", ""},
      {5, {1, 1, 1, 1}, 99, 1, 0, "", ""},
      {1, {1, 1, 1, 1}, 42, 1, 0, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "process " << c.process << " event " << c.event);
    // Level 0 shows that these lines depend on their switches alone. With the interval 5, event 91
    // prints counts 1 and 10 but not 11, while event 99, the end, prints 11 as well. A count of
    // 1000000 overflows its six columns into asterisks.
    IterFixture f(0, 5);
    f.m.run_records.K_CPUTIME_RECORD = c.cpu_level;
    for (int k = 0; k < 4; ++k) f.m.run_records.K_MTX_ITER_COUNTER[k] = c.switches[k];
    SETUP_ITER_MESSAGE(f.m);
    const std::string head = f.record();
    f.out.str("");
    // The solver's report carries no process, so the recorder takes it from the model; it has to
    // be set before the solver runs.
    f.m.gen.K_MOD_CURRENT = c.process;
    MatrixIterationRecord rec(f.m);
    rec.ITER_COUNTER_MTRX(c.event, c.count, 0.03);
    EXPECT_EQ(f.record(), head + c.file);
    const std::string console = c.console == "="   ? c.file
                                : c.console == "*" ? c.file + "\n"
                                                   : c.console;
    EXPECT_EQ(f.console(), console);
  }
}

// The solvers' own reports land in the record under the current process.
struct Tee final : IterationRecorder {
  testing::RecordedEvents seen;
  // Held by reference and not owned: the recorder behind it must outlive the Tee.
  IterationRecorder& next;
  explicit Tee(IterationRecorder& n) : next(n) {}
  // Keeps a copy of each report and passes it on unchanged, so the lines in the record can be
  // checked against what the solver really sent.
  void ITER_COUNTER_MTRX(int event, int count, double residual) override {
    seen.ITER_COUNTER_MTRX(event, count, residual);
    next.ITER_COUNTER_MTRX(event, count, residual);
  }
};

// Runs a real solver and compares its reports with the record. The count of iterations is not
// fixed in advance but taken from the Tee, so the test holds when a solver needs more or fewer of
// them.
TEST(IterationRecord, SolverCountsThroughSolveSystem) {
  using namespace testing;
  for (int code : {1, 2}) {  // PISS, then BICGST
    // An interval of 1 lets each iteration through the print test; otherwise the lines could not
    // be counted against the iterations.
    IterFixture f(0, 1);
    f.m.run_records.K_MTX_ITER_COUNTER[0] = 1;
    SETUP_ITER_MESSAGE(f.m);
    const std::string head = f.record();
    f.m.gen.K_MOD_CURRENT = 1;
    NodeSystem sys = node_system(Shape::quad, Kind::diffusion, false);
    SolverDeck deck;
    deck.IPNTSF = code;
    deck.OMIF = 1.2;
    deck.NPITERF = 500;
    deck.TOLAF = 1e-10;
    deck.EPSG = 1e-10;
    SolveSettings s = settings_for(Process::flow_steady, deck, 0.0, 0);
    SolverWork work;
    work.allocate(sys.MAXNP, sys.MXJBD);
    // The right-hand side is copied into an array of MAXNP entries, the dimension the work arrays
    // are allocated with, while the system itself has sys.n rows.
    RArr1 RVCTR = to_arr(sys.b, sys.MAXNP), RL(sys.MAXNP), RI(sys.MAXNP);
    // The system as the model keeps it: CMATRX in node-neighbour form.
    RArr2 CMATRX(sys.MAXNP, sys.MXBW);
    // The rows are a view onto CMATRX, so the loop below fills the matrix that goes into
    // SystemArrays; no copy back is needed.
    NodeRows rows = node_rows(CMATRX, sys.lists.NJBD);
    for (int n = 1; n <= sys.n; ++n)
      for (int k = 1; k <= sys.lists.NJBD; ++k) rows(n, k) = sys.C(n, k);
    // The members are filled by position, so the order of this list has to follow the order of
    // their declaration.
    SystemArrays a{
        CMATRX,         RVCTR, RL, RI, sys.lists.LRN, sys.lists.NLRN, sys.lists.ND, sys.n,
        sys.lists.NJBD, 0,     0,  0};
    Printout print;
    MatrixIterationRecord rec(f.m);
    Tee tee(rec);
    SolverSinks sinks{f.m.con(), print.unit, tee};
    const SolverChoice ran = solve_system(Process::flow_steady, s, a, work, sinks);
    EXPECT_EQ(ran, code == 1 ? SolverChoice::PISS : SolverChoice::BICGST);
    const int n = tee.seen.iterations();
    // Without at least one iteration the line count below would compare zero with zero and prove
    // nothing.
    ASSERT_GT(n, 0);
    // One report for each iteration and a single closing one, which must come last.
    ASSERT_EQ(tee.seen.calls.size(), static_cast<std::size_t>(n) + 1);
    const auto& [event, count, residual] = tee.seen.calls.back();
    EXPECT_EQ(event, kMtrxEnd);
    const std::string body = f.record().substr(head.size());
    std::size_t lines = 0;
    for (std::size_t p = 0; (p = body.find("MtrxSvrIterCount_F=", p)) != std::string::npos; ++p)
      ++lines;
    EXPECT_EQ(lines, static_cast<std::size_t>(n));
    // A27 sets the 19 characters of the label to the right, which gives the indent of eight blanks
    // that the record uses.
    const std::string end = fortran_format("(A27,I6,A11,ES12.5)",
                                           {"EndMxSvIterCount_F=", count, ", Residual=", residual});
    // The search starts before the closing line end, so it finds the one that ends the line above;
    // the text after it is the last line. If there were only one line, rfind would give npos, and
    // npos + 1 is 0, the start of the text.
    EXPECT_EQ(body.substr(body.rfind('\n', body.size() - 2) + 1), end + "\n");
  }
}

// Count 1 passes whatever the interval. Otherwise the count must be a multiple of the interval,
// whose sign does not matter: 10 passes with -5, 11 does not. An interval of 0 lets only the first
// count through and must not reach the division. Count 0 passes as a multiple of 5.
TEST(IterationRecord, PrintTest) {
  struct Case {
    int count, interval;
    bool pass;
  } cases[] = {{1, 5, true},   {5, 5, true},    {7, 5, false}, {1, 0, true}, {2, 0, false},
               {10, -5, true}, {11, -5, false}, {0, 5, true},  {3, 1, true}};
  for (const auto& c : cases)
    EXPECT_EQ(passes_print_test(c.count, c.interval), c.pass) << c.count << "/" << c.interval;
}

}  // namespace
}  // namespace qwm
