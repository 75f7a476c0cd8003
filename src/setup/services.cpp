#include "setup/services.hpp"

#include "setup/model.hpp"
#include "setup/standin.hpp"

namespace qwm {

SetupServices recording_services() {
  SetupServices s;
#define QWM_SERVICE(n, ...) s.n = Standin{#n};
#include "setup/services/setup.def"
#undef QWM_SERVICE
  return s;
}

namespace {

ExecutiveServices executive_standins(bool silent) {
  ExecutiveServices s;
// The silent flag is all that separates the two public executive tables.
#define QWM_SERVICE(n, ...) s.n = Standin{#n, silent};
#include "setup/services/executive.def"
#undef QWM_SERVICE
  return s;
}

}  // namespace

ExecutiveServices recording_executive_services() { return executive_standins(false); }
ExecutiveServices silent_executive_services() { return executive_standins(true); }

}  // namespace qwm
