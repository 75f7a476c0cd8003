// A worker's console and unit output kept in an output log and written
// later, a stretch at a time, gives the bytes the writes would have given
// directly; the non-convergence record of several absorbed records is the
// record of their events reported in order.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "core/io.hpp"
#include "core/nonconvergence.hpp"
#include "core/output_log.hpp"
#include "test_support.hpp"

namespace qwm {
namespace {

using testing::read_file;
using testing::TempDir;

// The same writes on a console and a printout, whichever they are.
void writes(Console& con, Unit& print, int part) {
  if (part == 0) {
    con.line(" NO CONVERGENCE IN KINEQL");
    print.fmt("(A,I5)", {"NODE", 7});
    con.warn(" WARNING! once");
  } else {
    print.write("two\nrecords");
    con.fmt("(1X,A,1P,E12.4)", {"X =", 1.5});
    con.wait_enter();
    con.list({"CODE", 1588});
  }
}

TEST(OutputLog, WrittenLaterInStretchesGivesTheDirectBytes) {
  TempDir t;
  std::ostringstream out1, err1, out2, err2;
  std::istringstream in1("line\n"), in2("line\n");
  Io direct(out1, in1), later(out2, in2);
  direct.console.attach(&err1, false);
  later.console.attach(&err2, false);
  direct.units.open(66, t / "direct.out", true);
  later.units.open(66, t / "later.out", true);
  writes(direct.console, direct.units[66], 0);
  writes(direct.console, direct.units[66], 1);
  direct.units.flush_all();

  OutputLog log;
  Console stand_in(log.out(), log.in());
  stand_in.attach(&log.err(), false);
  UnitTable units;
  Unit& print = units.open_log(66, t / "stand-in.out", log);
  const std::size_t a = log.mark();
  writes(stand_in, print, 0);
  const std::size_t b = log.mark();
  writes(stand_in, print, 1);
  const std::size_t c = log.mark();
  EXPECT_EQ(out2.str(), "");  // nothing reaches the run before the replay
  log.replay(later, a, b);
  log.replay(later, b, c);
  later.units.flush_all();

  EXPECT_EQ(out2.str(), out1.str());
  EXPECT_EQ(err2.str(), err1.str());
  EXPECT_EQ(read_file(t / "later.out"), read_file(t / "direct.out"));
  EXPECT_FALSE(read_file(t / "later.out").empty());
  EXPECT_FALSE(std::filesystem::exists(t / "stand-in.out"));  // the stand-in writes no file
  EXPECT_EQ(print.path(), t / "stand-in.out");
  // the wait read its line from the run's input, as the direct one did
  std::string rest1, rest2;
  EXPECT_EQ(static_cast<bool>(std::getline(in2, rest2)),
            static_cast<bool>(std::getline(in1, rest1)));
}

TEST(NonConvergenceRecord, AbsorbedRecordsAreTheirEventsInOrder) {
  struct Event {
    const char* process;
    const char* kind;
    int step, node;
  };
  const Event events[] = {{"CHEMISTRY", "NODE SOLVE", 3, 17},
                          {"TRANSPORT", "ITERATION", 3, 0},
                          {"CHEMISTRY", "NODE SOLVE", 3, 18},
                          {"CHEMISTRY", "NODE SOLVE", 4, 2},
                          {"FLOW", "PICARD ITERATION", 4, 0}};
  NonConvergence serial, merged;
  merged.report("FLOW", "PICARD ITERATION", 1);
  serial.report("FLOW", "PICARD ITERATION", 1);
  // events 0..1 in one record, 2 alone, 3..4 in a third
  const int cuts[] = {0, 2, 3, 5};
  for (int r = 0; r < 3; ++r) {
    NonConvergence part;
    for (int e = cuts[r]; e < cuts[r + 1]; ++e)
      part.report(events[e].process, events[e].kind, events[e].step, events[e].node);
    merged.absorb(part);
  }
  for (const Event& e : events) serial.report(e.process, e.kind, e.step, e.node);
  EXPECT_EQ(merged.summary(), serial.summary());
  EXPECT_EQ(merged.count("CHEMISTRY", "NODE SOLVE"), 3);
}

}  // namespace
}  // namespace qwm
