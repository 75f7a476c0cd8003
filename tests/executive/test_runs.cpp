// Whole runs of the executive on recording stand-ins: which drivers, markers,
// iteration-record events and binary records each switch combination gives,
// in order.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "exec_fixture.hpp"
#include "setup/state/heat.hpp"
#include "setup/step_law.hpp"
#include <limits>

namespace qwm {
namespace {

using testing::ExecFixture;

// The log in short: markers by their text, iteration events as "I<code>",
// binary records as "OB<kind>", drivers with their scalar arguments (those
// of a call struct: TOLSOL, ITER, ITIME, KPRNT, TIME of a transport driver).
std::vector<std::string> story(const ExecFixture& f) {
  // A call whose name is not in this list never reaches the compared sequence, so a driver added
  // to the executive goes unnoticed here until it is listed.
  const std::vector<std::string> keep = {"GET_RUNTIME_RECORD",
                                         "ITER_COUNTER_GEN",
                                         "OUTPUT_BINARY",
                                         "HYDROS",
                                         "HYDROT",
                                         "HEATS",
                                         "HEATT",
                                         "CHEMIS",
                                         "CHEMIT",
                                         "CHEMIS_S",
                                         "CHEMIT_S",
                                         "EQ_RATE_X",
                                         "GMECH_LINR",
                                         "INPUT_CHEMWOFLOW",
                                         "EXECUTE_RESTART"};
  std::vector<std::string> v;
  for (auto c : f.calls(keep)) {
    if (c.rfind("GET_RUNTIME_RECORD ", 0) == 0) {
      // The name and its blank take 19 characters, so the search starts at the first argument and
      // the cut removes it, leaving the marker text with its padding. If no further blank exists,
      // npos + 1 is 0 and the entry stays whole.
      c = c.substr(c.find(' ', 19) + 1);
      while (!c.empty() && c.front() == ' ') c.erase(0, 1);
    } else if (c.rfind("ITER_COUNTER_GEN ", 0) == 0) {
      // Name and blank take 17 characters; only the three-character code after them is kept, so
      // anything later in the entry plays no part in the comparison.
      c = "I" + c.substr(17, 3);
    } else if (c.rfind("OUTPUT_BINARY ", 0) == 0) {
      c = "OB" + c.substr(14);
    } else if (c.rfind("GMECH_LINR", 0) == 0) {
      // The arguments are dropped, so the cases check only that the mechanics driver ran and
      // where.
      c = "GMECH_LINR";
    }
    v.push_back(c);
  }
  return v;
}

using V = std::vector<std::string>;

// A transient step closes with the same three entries whatever ran inside it, so a case lists only
// the inner part.
V step(const V& inner) {
  V v{"LOOP_BEG"};
  v.insert(v.end(), inner.begin(), inner.end());
  v.insert(v.end(), {"LOOP_END", "I999", "OB0"});
  return v;
}

V join(std::initializer_list<V> parts) {
  V v;
  for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
  return v;
}

// The set function runs after the common step-law values are in place and just before the run, so
// a case may override them.
struct RunCase {
  const char* name;
  std::function<void(Model&)> set;
  V expect;
};

// Whole vectors are compared, so an extra, missing or swapped entry fails the case, not only a
// wrong argument.
TEST(Runs, CallAndMarkerSequences) {
  const V flow_steady = {"FLOW_BEG", "HYDROS 0 0 0 0", "FLOW_END", "I801"};
  // The CHEMIT arguments read TOLSOL 0, ITER -1, ITIME 1, KPRNT 0, TIME 1. The block therefore
  // fits only a first step ending at time 1; a second step would need its own entry.
  const V chem_step = {"CHEM_BEG",  "CHEMIT 0 -1 1 0 1", "CHEM_END", "EQRT_BEG",
                       "EQ_RATE_X", "EQRT_END",          "I801"};
  const std::vector<RunCase> cases = {
      {"all off", [](Model&) {}, {"OB1", "OB2", "QWM_ENDS"}},
      {"flow steady, no steps", [](Model& m) { m.gen.KMODF = 1; },
       join({{"OB1", "OB2", "STD_BEG"}, flow_steady, {"STDY_END", "I999", "OB3", "QWM_ENDS"}})},
      {"flow transient",
       [](Model& m) {
         // KSSF 1 leaves out the steady part. The first step ends at 1; growth by CHNG 0.25 makes
         // the second 1.25 long, so it ends at 2.25.
         m.gen.KMODF = 1;
         m.opt.KSSF = 1;
         m.opt.NTIF = 2;
       },
       join({{"OB1", "OB2", "TRNT_BEG"},
             step({"FLOW_BEG", "HYDROT 1 1 0 0", "FLOW_END", "I801"}),
             step({"FLOW_BEG", "HYDROT 2 2.25 0 0", "FLOW_END", "I801"}),
             {"TRNT_END", "QWM_ENDS"}})},
      {"flow steady, chemistry transient",
       [](Model& m) {
         // KSSF stays at its steady setting while KSS is 1, so flow is solved once before the loop
         // and no HYDROT appears inside the step.
         m.gen.KMODF = 1;
         m.gen.KMODC = 1;
         m.opt.KSS = 1;
         m.opt.NTI = 1;
       },
       join({{"OB1", "OB2", "STD_BEG"},
             flow_steady,
             {"STDY_END", "I999", "OB3", "TRNT_BEG"},
             step(chem_step),
             {"TRNT_END", "QWM_ENDS"}})},
      {"both coupled, steady",
       [](Model& m) {
         // The limit allows five passes but two are expected: the second pass brings no further
         // change from the recording drivers, and I990 follows its I100. The third HYDROS argument
         // is 1 here and 0 when flow runs alone.
         m.gen.KMODF = 1;
         m.gen.KMODC = 1;
         m.opt.NITFTS_STEADY = 5;
       },
       {"OB1",
        "OB2",
        "STD_BEG",
        "FLOW_BEG",
        "HYDROS 0 0 1 0",
        "FLOW_END",
        "CHEM_BEG",
        "CHEMIS 0 -1 0 0 0",
        "CHEM_END",
        "CPLD_END",
        "I100",
        "FLOW_BEG",
        "HYDROS 0 0 1 0",
        "FLOW_END",
        "CHEM_BEG",
        "CHEMIS 0 -1 0 0 0",
        "CHEM_END",
        "CPLD_END",
        "I100",
        "I990",
        "STDY_END",
        "I999",
        "OB3",
        "QWM_ENDS"}},
      {"heat without chemistry",
       [](Model& m) {
         // The expected sequence is that of a one-step flow run: KMODT without KMODC must bring in
         // neither HEATT nor any marker of its own.
         m.gen.KMODF = 1;
         m.gen.KMODT = 1;
         m.opt.KSSF = 1;
         m.opt.NTIF = 1;
       },
       join({{"OB1", "OB2", "TRNT_BEG"},
             step({"FLOW_BEG", "HYDROT 1 1 0 0", "FLOW_END", "I801"}),
             {"TRNT_END", "QWM_ENDS"}})},
      {"mechanics only",
       [](Model& m) {
         // With flow off, the number of steps comes from NTI rather than NTIF.
         m.gen.KMODM = 1;
         m.addon.ilinr.ILINR = 1;
         m.addon.kssg.KSSG = 1;
         m.opt.NTI = 3;
         // Mechanics follows KBINOUT, which this hook sets again at every step: 5 at step 2 and 0
         // at steps 1 and 3. So the MECH block appears in the middle step only, after I801.
         m.executive_services.CHK_FOR_BINOUT = [](Model& mm, int s, int, double) {
           mm.gen.KBINOUT = s == 2 ? 5 : 0;
         };
       },
       join({{"OB1", "OB2", "TRNT_BEG"},
             step({"CPLD_END", "I801"}),
             step({"CPLD_END", "I801", "MECH_BEG", "GMECH_LINR", "MECH_END"}),
             step({"CPLD_END", "I801"}),
             {"TRNT_END", "QWM_ENDS"}})},
      {"restart at step 2",
       [](Model& m) {
         // Two steps count as done and NTIF is 3, so a single step remains. EXECUTE_RESTART takes
         // the place of the opening OB1 and OB2.
         m.restart.IRSTRT = 1;
         m.gen.ITIMEG = 2;
         m.gen.KMODF = 1;
         m.opt.KSSF = 1;
         m.opt.NTIF = 3;
       },
       join({{"EXECUTE_RESTART", "TRNT_BEG"},
             step({"FLOW_BEG", "HYDROT 3 3.8125 0 2", "FLOW_END", "I801"}),
             {"TRNT_END", "QWM_ENDS"}})},
      {"chemistry without flow, flow fields from files",
       [](Model& m) {
         // KMODF stays off, so INPUT_CHEMWOFLOW must supply the flow fields inside the step,
         // before CHEM_BEG, and no FLOW markers appear.
         m.gen.KMODC = 1;
         m.gen.KCWOF = 2;
         m.opt.KSS = 1;
         m.opt.NTI = 1;
       },
       join({{"OB1", "OB2", "TRNT_BEG"},
             step(join({{"INPUT_CHEMWOFLOW"}, chem_step})),
             {"TRNT_END", "QWM_ENDS"}})},
  };
  for (const auto& c : cases) {
    // A fresh fixture for each case keeps switches, hooks and the call log from leaking into the
    // next one.
    ExecFixture f;
    f.m.opt.CHNG = 0.25;
    f.m.opt.DELMAX = 10;
    // The restart case needs the real replay: from ITIMEG 2 it goes 1, 2.25, 3.8125 and so hands
    // back the time of step 3, the next one to solve.
    f.m.executive_services.RESTART_TIME = [](Model& m, double& T, double& D, int& K) {
      RESTART_TIME(m, T, D, K);
    };
    c.set(f.m);
    QWM43(f.m);
    EXPECT_EQ(story(f), c.expect) << c.name;
  }
}

TEST(Runs, HeatWithoutChemistryIsSaidAndStepsEndAtTheLimits) {
  ExecFixture f;
  f.m.gen.KMODF = 1;
  f.m.gen.KMODT = 1;
  f.m.opt.KSSF = 1;
  f.m.opt.NTIF = 1;
  QWM43(f.m);
  // The notice must reach both the output stream and the printout. A search is used because the
  // stream also holds the step-limit message.
  EXPECT_NE(f.out.str().find("HEAT IS SOLVED ONLY WITH CHEMISTRY"), std::string::npos);
  EXPECT_NE(f.printout().find("HEAT IS SOLVED ONLY WITH CHEMISTRY"), std::string::npos);
  EXPECT_NE(f.out.str().find(" STEP LIMIT REACHED!\n"), std::string::npos);

  // Both limits at once: only the step message.
  ExecFixture g;
  g.m.gen.KMODF = 1;
  g.m.opt.KSSF = 1;
  g.m.opt.NTIF = 2;
  // The first step already ends at 1.0, so the time limit stops this run with one of its two steps
  // unused.
  g.m.opt.TMAX = 1.0;
  QWM43(g.m);
  EXPECT_EQ(g.out.str(), " TIME LIMIT REACHED!\n");
  ExecFixture h;
  h.m.gen.KMODF = 1;
  h.m.opt.KSSF = 1;
  // The only step ends at 1.0 as well, so both limits are met together and the step message wins.
  h.m.opt.NTIF = 1;
  h.m.opt.TMAX = 1.0;
  QWM43(h.m);
  EXPECT_EQ(h.out.str(), " STEP LIMIT REACHED!\n");
}

// The printouts number their tables on from the executive's counters: what
// one printout advances reaches the next; the flow printout keeps its own
// count of budget tables over the run, the temperature table starts its own
// at -2 each time; the chemistry printout has the step's transport-iteration
// count.
TEST(Runs, PrintoutsCarryTheTableCountersOn) {
  // The hooks advance NTABLE by different amounts (2, 1 and 3), so the numbers seen also show
  // which printout ran before.
  ExecFixture f;
  auto& m = f.m;
  m.gen.KMODF = m.gen.KMODC = m.gen.KMODT = 1;
  m.opt.KSSF = m.opt.KSS = 1;
  m.opt.NTIF = m.opt.NTI = 1;
  m.opt.NITFTS_TRANSIENT = 1;
  std::vector<std::string> seen;
  // An entry reads name, ITIME, NTABLE, own table count, ITER. The chemistry printout has no count
  // of its own, so its pointer is null and shows as a dash. The note is taken before the hook
  // advances anything.
  auto note = [&seen](const char* name, const PrintoutCall& c) {
    seen.push_back(std::string(name) + " " + std::to_string(c.ITIME) + " " +
                   std::to_string(c.NTABLE) + " " +
                   (c.own_tables ? std::to_string(*c.own_tables) : "-") + " " +
                   std::to_string(c.ITER));
  };
  m.executive_services.FPRINT = [note](Model&, std::string_view, const PrintoutCall& c) {
    note("FPRINT", c);
    c.NTABLE += 2;
    ++*c.own_tables;
  };
  m.executive_services.TPRINT = [note](Model&, const PrintoutCall& c) {
    note("TPRINT", c);
    c.NTABLE += 1;
    ++*c.own_tables;
  };
  m.executive_services.PRINTT = [note](Model&, const PrintoutCall& c) {
    note("PRINTT", c);
    c.NTABLE += 3;
  };
  // The write goes through the const call struct back to the executive, which must pass the 4 on
  // to PRINTT; the flow and temperature printouts still show 0.
  m.executive_services.CHEMIT = [](Model&, const TransportCall& c) { c.ITER = 4; };
  QWM43(m);
  // NTABLE runs 0, +2 = 2, +1 = 3, +2 = 5, +3 = 8. The entries with ITIME -1 come from the
  // printouts before the first step.
  EXPECT_EQ(seen, (std::vector<std::string>{"FPRINT -1 0 0 0", "TPRINT -1 2 -2 0", "FPRINT 1 3 1 0",
                                            "PRINTT 1 5 - 4", "TPRINT 1 8 -2 0"}));
}

TEST(Runs, ProcessCodeBeforeEachSolve) {
  ExecFixture f;
  auto& m = f.m;
  m.gen.KMODF = m.gen.KMODC = m.gen.KMODT = m.gen.KMODM = 1;
  m.addon.ilinr.ILINR = 1;
  m.addon.kssg.KSSG = 1;
  m.opt.KSSF = m.opt.KSS = 1;
  m.opt.NTIF = 1;
  m.opt.NTI = 1;
  m.opt.NITFTS_TRANSIENT = 1;
  std::vector<std::string> seen;
  // The returned hook takes any argument list, so one recorder serves drivers with different
  // signatures. It holds a reference to seen, which must outlive the run.
  auto rec = [&seen](const char* n) {
    return [&seen, n](Model& mm, auto&&...) {
      seen.push_back(std::string(n) + "=" + std::to_string(mm.gen.K_MOD_CURRENT));
    };
  };
  m.executive_services.HYDROT = rec("HYDROT");
  m.executive_services.HEATT = rec("HEATT");
  m.executive_services.CHEMIT = rec("CHEMIT");
  m.executive_services.EQ_RATE_X = rec("EQ_RATE_X");
  m.executive_services.GMECH_LINR = rec("GMECH_LINR");
  m.executive_services.OUTPUT_BINARY = rec("OUTPUT_BINARY");
  // A non-zero KBINOUT at step 1 is what makes the mechanics driver run in this single-step case.
  m.executive_services.CHK_FOR_BINOUT = [](Model& mm, int, int, double) { mm.gen.KBINOUT = 5; };
  QWM43(m);
  // The code is 0 until the first solve, and EQ_RATE_X shares 3 with CHEMIT. It is not cleared
  // after mechanics, so the closing binary record still sees 4.
  EXPECT_EQ(seen, (std::vector<std::string>{"OUTPUT_BINARY=0", "OUTPUT_BINARY=0", "HYDROT=1",
                                            "HEATT=2", "CHEMIT=3", "EQ_RATE_X=3", "GMECH_LINR=4",
                                            "OUTPUT_BINARY=4"}));
  // The run must leave the flow switch as the caller set it.
  EXPECT_EQ(m.opt.KSSF, 1);
}

TEST(Runs, StepSequenceOfTheLoop) {
  ExecFixture f;
  auto& m = f.m;
  m.gen.KMODF = 1;
  m.opt.KSSF = 1;
  m.opt.NTIF = 8;
  m.opt.CHNG = 0.5;
  m.opt.DELMAX = 2;
  f.reset_times({2.5, 7});
  std::vector<double> times;
  std::vector<int> steps;
  // The step number and time must already be in gen when the driver is called, since drivers may
  // read them there instead of from their arguments.
  m.executive_services.HYDROT = [&](Model& mm, int it, double t, int, int&) {
    times.push_back(t);
    steps.push_back(it);
    EXPECT_EQ(mm.gen.ITIMEG, it);
    EXPECT_EQ(mm.gen.TIMEG, t);
  };
  QWM43(m);
  // Sizes are 1, 1.5 (lands on 2.5), then 1, 1.5, 2 (2.25 capped by DELMAX, lands on 7), then 1,
  // 1.5, 2. Each reset time restarts the growth. These values are exact in binary, so plain
  // equality works.
  EXPECT_EQ(times, (std::vector<double>{1, 2.5, 3.5, 5, 7, 8, 9.5, 11.5}));
  EXPECT_EQ(steps, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
  // The loop ends with the values of the last completed step.
  EXPECT_EQ(m.gen.ITIMEG, 8);
  EXPECT_EQ(m.setup_values.TIME, 11.5);
}

TEST(Runs, InvalidCoupledLimitStopsAtTheFormStart) {
  for (bool steady : {true, false}) {
    ExecFixture f;
    auto& m = f.m;
    m.gen.KMODF = m.gen.KMODC = 1;
    // The steady form uses NITFTS_STEADY as the fixture leaves it, which a coupled run must
    // reject; the transient form sets -1 itself.
    if (!steady) {
      m.opt.KSSF = m.opt.KSS = 1;
      m.opt.NTIF = 2;
      m.opt.NITFTS_TRANSIENT = -1;
    }
    const Stop s = testing::stop_of([&] { QWM43(m); });
    const std::string name = steady ? "NITFTS_STEADY" : "NITFTS_TRANSIENT";
    EXPECT_NE(s.message().find("INVALID " + name + "! " + name + "="), std::string::npos);
    // The limit has to be checked before any driver is called, not after a first pass.
    EXPECT_TRUE(f.calls({"HYDROS", "HYDROT", "CHEMIS", "CHEMIT"}).empty());
  }
}

TEST(Runs, NonFiniteResultOfADriverStops) {
  struct Case {
    const char* driver;
    const char* expect;
  };
  for (const Case c :
       {Case{"HYDROT", "NON-FINITE RESULT OF HYDROT AT STEP 1, COUPLING PASS 1: H(3)"},
        Case{"HEATT", "NON-FINITE RESULT OF HEATT AT STEP 1, COUPLING PASS 1: TR(3)"},
        Case{"CHEMIT", "NON-FINITE RESULT OF CHEMIT AT STEP 1, COUPLING PASS 1: C(3,2)"},
        // an infinite total, before a NaN further on
        Case{"CHEMIT_INF", "NON-FINITE RESULT OF CHEMIT AT STEP 1, COUPLING PASS 1: T(2,1)"}}) {
    ExecFixture f;
    auto& m = f.m;
    m.gen.KMODF = m.gen.KMODC = m.gen.KMODT = 1;
    m.gen.NOCM = 2;
    m.state.chem.ISCMI(1) = 1;
    m.state.chem.ISCMI(2) = 2;
    m.opt.KSSF = m.opt.KSS = 1;
    m.opt.NTIF = 1;
    // Three passes are allowed, yet the messages name pass 1: the check follows the driver at once
    // instead of waiting for the coupling to end.
    m.opt.NITFTS_TRANSIENT = 3;
    m.state.flow.FI.fill(1.0);
    const std::string d = c.driver;
    auto nan = std::numeric_limits<double>::quiet_NaN();
    if (d == "HYDROT")
      m.executive_services.HYDROT = [nan](Model& mm, auto&&...) { mm.state.flow.H(3) = nan; };
    if (d == "HEATT")
      m.executive_services.HEATT = [nan](Model& mm, auto&&...) { mm.state.heat.TR(3) = nan; };
    // The NaN carries a minus sign, so the check may not depend on the sign bit.
    if (d == "CHEMIT")
      m.executive_services.CHEMIT = [nan](Model& mm, auto&&...) { mm.state.chem.C(3, 2) = -nan; };
    if (d == "CHEMIT_INF")
      m.executive_services.CHEMIT = [nan](Model& mm, auto&&...) {
        // Both a total and a concentration are bad here; the message must name T(2,1), so infinity
        // counts as non-finite and T is looked at before C.
        mm.state.chem.T(2, 1) = std::numeric_limits<double>::infinity();
        mm.state.chem.C(4, 1) = nan;
      };
    const Stop s = testing::stop_of([&] { QWM43(m); });
    EXPECT_NE(s.message().find(c.expect), std::string::npos) << s.message();
  }
}

}  // namespace
}  // namespace qwm
