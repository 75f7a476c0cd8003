#include "setup/state/time.hpp"
#include "setup/step_law.hpp"

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/format.hpp"
#include "core/stop.hpp"

#include "setup/model.hpp"
#include "setup/utilities.hpp"

namespace qwm {

void next_time_level(double& TIME, double& DELT, int& KDTCH, double DELT0, double CHNG,
                     double DELMAX, const RArr1& TDTCH, int NDTCHG) {
  DELT = DELT * (CHNG + 1.0);
  DELT = std::min(DELT, DELMAX);
  if (KDTCH != 0 && TIME == TDTCH(KDTCH)) DELT = DELT0;
  TIME = TIME + DELT;
  if (KDTCH < NDTCHG && TIME >= TDTCH(KDTCH + 1)) {
    KDTCH = KDTCH + 1;
    TIME = TIME - DELT;
    DELT = TDTCH(KDTCH) - TIME;
    if (DELT <= 0.0) DELT = DELT0;
    TIME = TIME + DELT;
  }
}

void refuse_step_beyond_run(const Model& m, int step) {
  const int last = std::max(m.opt.NTI, m.opt.NTIF);
  if (step < last) return;
  std::string msg =
      list_format({std::string_view("ERROR! \"QWM_module_setup.dat\", record 2: ISTEP_RESTART ="),
                   step, "is not below the last step of the run, max(NTI, NTIF) =", last});
  msg += last >= 2 ? "; the steps to restart from are 1 .. " + std::to_string(last - 1)
                   : "; the run has no step to restart from";
  const std::string& place = m.run_records.ISTEP_RESTART_PLACE;
  if (!place.empty()) msg += "\n The value comes from " + place + ", item ISTEP_RESTART";
  throw Stop(msg);
}

void RESTART_TIME(Model& m, double& TIME, double& DELT, int& KDTCH) {
  const auto& o = m.opt;
  // The replay would compute a step past the end of the run.
  refuse_step_beyond_run(m, m.gen.ITIMEG);
  double at_restart_step = TIME;
  // TIMEG becomes the replayed end time of the restart step itself (the file
  // name keeps only eight digits of it), which the time limit is tested on.
  for (int step = 2; step <= m.gen.ITIMEG + 1; ++step) {
    if (step == m.gen.ITIMEG + 1) m.gen.TIMEG = TIME;
    next_time_level(TIME, DELT, KDTCH, m.setup_values.DELT0, o.CHNG, o.DELMAX, m.state.time.TDTCH,
                    o.NDTCHG);
    if (step == m.gen.ITIMEG) at_restart_step = TIME;
  }
  if (!m.restart.RESTART_FILENAME.empty()) match_restart_file(m, at_restart_step);
}

void match_restart_file(Model& m, double time) {
  auto& rst = m.restart;
  const int step = m.gen.ITIMEG;
  const std::string want = result_file_name(step, '_', time);
  if (rst.RESTART_FILENAME == want) return;
  // Another run's file of the step may come first by name; this run's own
  // is the one with the deck's time.
  std::error_code ec;
  if (std::filesystem::is_regular_file(m.dirs.GEODIR + want, ec)) {
    rst.RESTART_FILENAME = want;
    rst.TIME_RESTART = time;
    return;
  }
  // The times as the file names write them.
  throw Stop(" ERROR! Restart from step " + std::to_string(step) + ": the result file " +
                 m.dirs.GEONAME + "/" + rst.RESTART_FILENAME + " holds the time " +
                 rst.RESTART_FILENAME.substr(9, 13) +
                 ", but the time control of the general deck gives " + want.substr(9, 13) +
                 " at that step (a file named " + want + "); the files are not this run's",
             kExitReadError);
}

}  // namespace qwm
