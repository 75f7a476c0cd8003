// qwm: one simulation per invocation.  The only argument is the working
// directory (default: the current directory).
#include <exception>
#include <iostream>

#include "conditions/conditions.hpp"
#include "core/stop.hpp"
#include "setup/model.hpp"
#include "setup/setup_driver.hpp"

int main(int argc, char** argv) {
  qwm::Model m(std::cout, std::cin);
  qwm::register_conditions_services(m.svc);
  for (int i = 1; i < argc; ++i) m.args.emplace_back(argv[i]);

  int code = 0;
  try {
    qwm::QWM_0_Setup(m);
  } catch (const qwm::Stop& s) {
    code = s.code();
    const std::string msg = s.message();
    if (!msg.empty()) {
      m.con().line(msg);
      // A failed read or open is also reported in the error file.
      if (code == qwm::kExitReadError && m.fid.IUNIT_ERR != 0 &&
          m.io.units.is_open(m.fid.IUNIT_ERR)) {
        m.unit(m.fid.IUNIT_ERR).write(msg);
      }
    }
  } catch (const std::exception& e) {
    m.con().line(std::string(" INTERNAL ERROR: ") + e.what());
    code = qwm::kExitStop;
  }
  m.io.units.close_all();
  m.con().flush();
  return code;
}
