// qwm: one simulation per invocation.  The only argument is the working
// directory (default: the current directory).
#include <unistd.h>

#include <csignal>
#include <exception>
#include <iostream>
#include <string_view>

#include "app/services.hpp"
#include "core/stop.hpp"
#include "executive/executive.hpp"
#include "setup/model.hpp"
#include "setup/setup_driver.hpp"
#include "setup/stop_report.hpp"

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::cout << "qwm " << QWM_VERSION << '\n';
    return std::cout.flush() ? 0 : qwm::kExitStop;
  }
  // Beyond a file-size limit a write fails (EFBIG) and the run stops naming
  // the file, instead of being killed without a word.
  std::signal(SIGXFSZ, SIG_IGN);
  qwm::Model m(std::cout, std::cin);
  for (int i = 1; i < argc; ++i) m.args.emplace_back(argv[i]);
  m.io.console.attach(&std::cerr, ::isatty(STDIN_FILENO) == 1);
  qwm::install_services(m);

  int code = 0;
  try {
    qwm::QWM_0_Setup(m);
    qwm::QWM43(m);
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
  // Every printout is closed with a check: a run whose files were not
  // written whole does not end with status 0.
  try {
    m.io.units.close_all();
  } catch (const qwm::Stop& s) {
    std::cerr << s.message() << '\n';
    if (code == 0) code = s.code();
  }
  m.con().flush();
  if (!std::cout) {
    std::cerr << " ERROR! CANNOT WRITE THE CONSOLE OUTPUT (standard output)\n";
    if (code == 0) code = qwm::kExitStop;
  }
  return code;
}
