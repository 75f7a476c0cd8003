// qwm: one simulation per invocation.  The only argument is the working
// directory (default: the current directory).
#include <exception>
#include <iostream>

#include "app/services.hpp"
#include "core/stop.hpp"
#include "setup/model.hpp"
#include "setup/setup_driver.hpp"
#include "setup/stop_report.hpp"

int main(int argc, char** argv) {
  qwm::Model m(std::cout, std::cin);
  for (int i = 1; i < argc; ++i) m.args.emplace_back(argv[i]);
  qwm::install_services(m);

  int code = 0;
  try {
    qwm::QWM_0_Setup(m);
    code = qwm::finish_run(m, std::cerr);
  } catch (const qwm::Stop& s) {
    code = qwm::report_stop(m, s, std::cerr);
    // a fatal stop keeps its status; what was left unconverged before it is
    // still said
    qwm::report_nonconvergence(m, std::cerr);
  } catch (const std::exception& e) {
    m.con().line(std::string(" INTERNAL ERROR: ") + e.what());
    code = qwm::kExitStop;
  }
  m.io.units.close_all();
  m.con().flush();
  return code;
}
