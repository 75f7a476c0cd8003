/*
 * Passes the message of a stop to the console, err and the error file in that order; an empty
 * message writes nothing.
 */
#include "setup/stop_report.hpp"

#include <ostream>
#include <string>

#include "setup/model.hpp"

namespace qwm {

int report_stop(Model& m, const Stop& s, std::ostream& err) {
  const std::string msg = s.message();
  if (!msg.empty()) {
    if (s.for_console()) m.con().line(msg);
    m.con().flush();
    err << msg << '\n';
    err.flush();
    const int e = m.fid.IUNIT_ERR;
    if (s.for_error_file() && e != 0 && m.io.units.is_open(e)) {
      // The error file may be the file whose write failed.
      try {
        m.unit(e).write(msg);
        m.unit(e).flush();
      } catch (const Stop& again) {
        // This second failure is only told on err, so the code returned stays that of s.
        err << again.message() << '\n';
        err.flush();
      }
    }
  }
  return s.code();
}

}  // namespace qwm
