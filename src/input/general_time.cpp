// Second section of the general deck: time steps, the print and disk flags
// of the steps, and the times at which the time step is reset.
#include <algorithm>
#include <string>
#include <vector>

#include "core/listread.hpp"
#include "input/general_deck.hpp"
#include "setup/model.hpp"
#include "setup/state/time.hpp"

namespace qwm {

using general_deck::Echo;

namespace {

// The closing entry of the reset times, never reached.
constexpr double kNoReset = 1.0e99;

// The flags of steps 0 .. NTIMES, 30 to a line.
void echo_flags(Echo& echo, const char* heading, int flag0, const IArr1& flags, int ntimes) {
  echo.blank();
  echo.line(heading);
  std::vector<FmtArg> items;
  items.emplace_back(flag0);
  for (int n = 1; n <= ntimes; ++n) items.emplace_back(flags(n));
  echo.line(fortran_format("(6X,30I2)", items));
}

// Step counts below 0, a first step or a largest step that is not positive
// and a step that shrinks from step to step give no run of the deck's time
// span: the executive would take zero or negative steps or stop short of
// TMAX.  A '/' that ends the record early leaves DELT at 0 and is refused
// here too.  The step sizes are checked only for a run that takes steps.
void check_time_control(Model& m, const general_deck::DeckPlace (&at)[5]) {
  const auto& o = m.opt;
  const auto real = [](double v) { return fortran_format("(1PE13.5)", {v}); };
  if (o.NTIF < 0)
    general_deck::refuse_value(m, "NTIF = " + std::to_string(o.NTIF) + " IS NEGATIVE", at[0]);
  if (o.NTI < 0)
    general_deck::refuse_value(m, "NTI = " + std::to_string(o.NTI) + " IS NEGATIVE", at[1]);
  // A run without time steps (steady state only) never takes a step.
  if (std::max(o.NTIF, o.NTI) == 0) return;
  if (!(o.DELT > 0.0))
    general_deck::refuse_value(m, "DELT =" + real(o.DELT) + " IS NOT POSITIVE", at[2]);
  if (!(o.CHNG >= 0.0))
    general_deck::refuse_value(
        m, "CHNG =" + real(o.CHNG) + " IS NEGATIVE (THE MULTIPLIER ONLY INCREASES DELT)", at[3]);
  if (!(o.DELMAX > 0.0))
    general_deck::refuse_value(m, "DELMAX =" + real(o.DELMAX) + " IS NOT POSITIVE", at[4]);
}

}  // namespace

void READGENERAL_02_TIME(Model& m) {
  Unit& u = general_deck::deck(m);
  Echo echo(general_deck::printout(m));
  auto& o = m.opt;
  auto& KPR = m.state.time.KPR;
  auto& KDSK = m.state.time.KDSK;
  auto& TDTCH = m.state.time.TDTCH;
  const int MXPRST = m.maxima.MXPRST;
  const int MXDTCH = m.maxima.MXDTCH;

  read_fixed_text(u, 80, "title line");
  general_deck::DeckPlace at[5];
  {
    ListRead r(u);
    r(o.NTIF, "NTIF");
    at[0] = general_deck::place_of(u, r, "NTIF");
    r(o.NTI, "NTI");
    at[1] = general_deck::place_of(u, r, "NTI");
    r(o.DELT, "DELT");
    at[2] = general_deck::place_of(u, r, "DELT");
    r(o.CHNG, "CHNG");
    at[3] = general_deck::place_of(u, r, "CHNG");
    r(o.DELMAX, "DELMAX");
    at[4] = general_deck::place_of(u, r, "DELMAX");
    r(o.TMAX, "TMAX");
  }
  echo.empty();
  echo.line("     *** TIME CONTROL PARAMTER ***");
  echo.integer(1, "NUMBER OF TIME INCREMENTS FOR FLOW, NTIF. . . . . . . .", o.NTIF);
  echo.integer(1, "NUMBER OF TIME INCREMENTS FOR TRANSPORT, NTI, . . . . .", o.NTI);
  echo.real(1, "TIME INCREMENT, DELT . . . . . . . . . . . . . . ", o.DELT);
  echo.real(1, "MULTIPLIER FOR INCREASING DELT, CHNG . . . . . . ", o.CHNG);
  echo.real(1, "MAXIMUM VALUE OF DELT, DELMAX. . . . . . . . . . ", o.DELMAX);
  echo.real(1, "MAXIMUM VALUE OF TIME, TMAX. . . . . . . . . . . ", o.TMAX);
  echo.empty();
  check_time_control(m, at);

  if (o.TMAX <= 0.0) o.TMAX = kNoReset;
  m.setup_values.DELT0 = o.DELT;
  o.NTIMES = o.NTIF >= o.NTI ? o.NTIF : o.NTI;
  // Every step of the run needs its print and disk flags.
  if (o.NTIMES > MXPRST) {
    general_deck::refuse(m, fortran_format("(1X,A,I0,A,I0,A)",
                                           {"*** ERROR: THE RUN HAS ", o.NTIMES,
                                            " TIME STEPS, MORE THAN THE ", MXPRST,
                                            " STEPS WITH OUTPUT FLAGS (MXPRST)  STOP ***"}));
  }

  ListRead{u}(o.NTIPRT, "NTIPRT");
  const auto ntiprt_at = general_deck::place_of(u, "NTIPRT");
  echo.blank();
  echo.integer(1, "NO. OF TIMES TO LINE-PRINT THE RESULTS, NTIPRT. . . . .", o.NTIPRT);
  echo.empty();
  KPR.fill(0);
  if (o.NTIPRT > 0) {
    general_deck::check_index(m, "ITMPRY", o.NTIPRT, 1, MXPRST, ntiprt_at, "MXPRST");
    std::vector<int> step(o.NTIPRT), flag(o.NTIPRT);
    std::vector<long long> line(o.NTIPRT);
    ListRead r(u);
    for (int k = 0; k < o.NTIPRT; ++k) {
      r(step[k], "print step");
      line[k] = r.line();
      r(flag[k], "print flag");
    }
    // In list order, so a later pair for the same step wins.
    for (int k = 0; k < o.NTIPRT; ++k) {
      if (step[k] == 0) {
        o.KPR0 = flag[k];
      } else {
        general_deck::check_index(m, "KPR", step[k], 1, MXPRST, {&u, line[k], "print step"},
                                  "MXPRST");
        KPR(step[k]) = flag[k];
      }
    }
  }

  ListRead{u}(o.NTISTO, "NTISTO");
  const auto ntisto_at = general_deck::place_of(u, "NTISTO");
  echo.blank();
  echo.integer(1, "NO. OF TIMES TO WRITE THE RESULTS ON DISK, NTISTO . . .", o.NTISTO);
  echo.empty();
  KDSK.fill(0);
  if (o.NTISTO > 0) {
    general_deck::check_index(m, "ITMPRY", o.NTISTO, 1, MXPRST, ntisto_at, "MXPRST");
    std::vector<int> step(o.NTISTO);
    std::vector<long long> line(o.NTISTO);
    ListRead r(u);
    for (int k = 0; k < o.NTISTO; ++k) {
      r(step[k], "disk step");
      line[k] = r.line();
    }
    for (int k = 0; k < o.NTISTO; ++k) {
      if (step[k] == 0) {
        o.KDSK0 = 1;
      } else {
        general_deck::check_index(m, "KDSK", step[k], 1, MXPRST, {&u, line[k], "disk step"},
                                  "MXPRST");
        KDSK(step[k]) = 1;
      }
    }
  }

  echo_flags(echo, " LINE PRINTER OUTPUT CONTROL", o.KPR0, KPR, o.NTIMES);
  echo_flags(echo, " DISK OUTPUT CONTROL", o.KDSK0, KDSK, o.NTIMES);

  // The count and the times are one record; the count is checked before any
  // time is stored, leaving room for the closing entry.
  {
    ListRead r(u);
    r(o.reset_times_given, "number of reset times");
    general_deck::check_index(m, "TDTCH", static_cast<long long>(o.reset_times_given) + 1, 1,
                              MXDTCH, general_deck::place_of(u, r, "number of reset times"),
                              "MXDTCH");
    for (int k = 1; k <= o.reset_times_given; ++k) r(TDTCH(k), "TDTCH");
  }
  o.NDTCHG = o.reset_times_given + 1;
  TDTCH(o.NDTCHG) = kNoReset;
  echo.blank();
  echo.integer(5, "NO. OF TIMES TO RESET TIME-STEP SIZE, NDTCHG. . . . . .", o.NDTCHG);
  echo.line("     TIMES WHEN DELT ARE RESET ");
  std::vector<FmtArg> times;
  for (int k = 1; k <= o.NDTCHG; ++k) times.emplace_back(TDTCH(k));
  echo.line(fortran_format("(3(8X,6D12.4))", times));
}

}  // namespace qwm
