// "QWM_module_setup.dat" (run-record settings) and the binary-output plan.
#include <algorithm>
#include <filesystem>
#include <string>

#include "core/stop.hpp"
#include "setup/startup.hpp"

namespace qwm {

namespace {

// The second line of a refused setting: where the file gave it.
std::string where(const Unit& u, long long line, const std::string& item) {
  // The line is passed in instead of read from the unit, because some checks run after later
  // records have been read.
  return " The value comes from " + source_place(u, line) + ", item " + item;
}

}  // namespace

// Probes the four restart flags without touching m.run_records and returns true when at least one
// is 1. A missing file, or one that fails to open or read, gives false instead of stopping the
// run.
bool restart_requested(Model& m) {
  const std::string path = m.dirs.WRKDIR + "QWM_module_setup.dat";
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;  // opening would create it
  int k[4] = {};
  try {
    Unit& u = m.io.units.open(kUnitModuleSetup, path);
    ListRead{u}(k[0], "K_BINARY_INPUT(1)")(k[1], "K_BINARY_INPUT(2)")(k[2], "K_BINARY_INPUT(3)")(
        k[3], "K_BINARY_INPUT(4)");
  } catch (const Stop&) {
    // A read that fails partway can leave a 1 in an earlier flag, so all four are cleared and the
    // answer is false.
    k[0] = k[1] = k[2] = k[3] = 0;
  }
  // The unit may not be open here, since the open itself can throw. Closing it lets
  // INPUT_MODULARIZED open the file again on the same unit.
  if (m.io.units.is_open(kUnitModuleSetup)) m.io.units.close(kUnitModuleSetup);
  return k[0] == 1 || k[1] == 1 || k[2] == 1 || k[3] == 1;
}

// Each ListRead is a separate read, so the order of the statements is the record order of the file
// and must not change.
void INPUT_MODULARIZED(Model& m) {
  auto& r = m.run_records;
  Unit& u = m.io.units.open(kUnitModuleSetup, m.dirs.WRKDIR + "QWM_module_setup.dat");
  ListRead{u}(r.K_BINARY_INPUT[0], "K_BINARY_INPUT(1)")(r.K_BINARY_INPUT[1], "K_BINARY_INPUT(2)")(
      r.K_BINARY_INPUT[2], "K_BINARY_INPUT(3)")(r.K_BINARY_INPUT[3], "K_BINARY_INPUT(4)");
  // Any other value would be taken as a fresh run, which empties Output and
  // deletes the results a restart was meant to read.
  for (int i = 0; i < 4; ++i) {
    const int k = r.K_BINARY_INPUT[i];
    if (k != 0 && k != 1) {
      const std::string item = "K_BINARY_INPUT(" + std::to_string(i + 1) + ")";
      throw Stop(list_format({std::string_view("ERROR! " + item + " ="), k,
                              "is neither 0 (fresh) nor 1 (from result files)"}) +
                     "\n" + where(u, u.line_number(), item),
                 kExitReadError);
    }
  }
  ListRead{u}(r.ISTEP_RESTART, "ISTEP_RESTART");
  // Stored as text now, while the unit still stands at this record; it is closed at the end of the
  // function.
  r.ISTEP_RESTART_PLACE = source_place(u, u.line_number());
  ListRead{u}(r.K_PAUSE_SETUP, "K_PAUSE_SETUP");
  ListRead{u}(r.K_CPUTIME_RECORD, "K_CPUTIME_RECORD");
  ListRead{u}(r.K_MOD_ITER_COUNTER, "K_MOD_ITER_COUNTER");
  // Saved before the N_ITER_PRINT read moves the unit on, so that the range check below names the
  // right line.
  const long long counter_line = u.line_number();
  ListRead{u}(r.N_ITER_PRINT[0], "N_ITER_PRINT(1)")(r.N_ITER_PRINT[1],
                                                    "N_ITER_PRINT(2)")(r.N_ITER_PRINT[2],
                                                                       "N_ITER_PRINT(3)");
  if (r.K_MOD_ITER_COUNTER < 0 || r.K_MOD_ITER_COUNTER > 2) {
    throw Stop(list_format({"ERROR! K_MOD_ITER_COUNTER=", r.K_MOD_ITER_COUNTER}) + "\n" +
               where(u, counter_line, "K_MOD_ITER_COUNTER"));
  }
  // One line number per item, as the four values may be spread over several lines.
  long long mtx_line[4] = {};
  {
    ListRead rd(u);
    for (int i = 0; i < 4; ++i) {
      rd(r.K_MTX_ITER_COUNTER[i], "K_MTX_ITER_COUNTER(" + std::to_string(i + 1) + ")");
      mtx_line[i] = rd.line();
    }
  }
  {
    ListRead rd(u);
    for (int i = 0; i < 4; ++i)
      rd(r.N_MTX_ITER_PRINT[i], "N_MTX_ITER_PRINT(" + std::to_string(i + 1) + ")");
  }
  for (int i = 0; i < 4; ++i) {
    const int k = r.K_MTX_ITER_COUNTER[i];
    if (k != 0 && k != 1) {
      throw Stop(list_format({"ERROR! K_MTX_ITER_COUNTER(", i + 1, ")=", k}) + "\n" +
                 where(u, mtx_line[i], "K_MTX_ITER_COUNTER(" + std::to_string(i + 1) + ")"));
    }
  }
  ListRead{u}(r.N_AUTO_BINOUT, "N_AUTO_BINOUT");
  m.io.units.close(kUnitModuleSetup);
}

// Steps beyond the flag list (more steps than the list's extent) count as
// unflagged rather than being read past the end of the list.
void GET_KOUTSTEP_GIVEN(Model& m, const IArr1& KDSK, int extent, int NTIF, int NTI) {
  // Example: NTIF = 3, NTI = 5 and a list 1, 0, 1, 1 of extent 4 give NKOUTSTEP = 5,
  // NOUTSTEP_GIVEN = 3 and IOUTSTEP_GIVEN = 1, 3, 4.
  auto& r = m.run_records;
  r.NKOUTSTEP = NTIF >= NTI ? NTIF : NTI;
  const int n = std::max(r.NKOUTSTEP, 0);
  // The smaller of the declared extent and the real size of KDSK, never below 0.
  const int avail = std::min<long long>(extent, KDSK.extent(1)) > 0
                        ? static_cast<int>(std::min<long long>(extent, KDSK.extent(1)))
                        : 0;
  r.KOUTSTEP_GIVEN.allocate(n);
  for (int j = 1; j <= std::min(n, avail); ++j) r.KOUTSTEP_GIVEN(j) = KDSK(j);
  // Counts with the same test (exactly 1) as the loop that fills IOUTSTEP_GIVEN, so the list is
  // filled exactly; other flag values are copied but not listed.
  r.NOUTSTEP_GIVEN =
      static_cast<int>(std::count(r.KOUTSTEP_GIVEN.begin(), r.KOUTSTEP_GIVEN.end(), 1));
  r.IOUTSTEP_GIVEN.allocate(std::max(r.NOUTSTEP_GIVEN, 0));
  int k = 0;
  for (int j = 1; j <= n; ++j)
    if (r.KOUTSTEP_GIVEN(j) == 1) r.IOUTSTEP_GIVEN(++k) = j;
  r.IOUTSTEP_CURSOR = 1;
  // Keeps an entry under the cursor even when no step is flagged; NOUTSTEP_GIVEN stays 0.
  if (r.NOUTSTEP_GIVEN == 0) r.IOUTSTEP_GIVEN.allocate(1);  // the single entry 0
}

}  // namespace qwm
