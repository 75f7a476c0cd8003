#pragma once
// The routines of other areas that the set-up order and the executive call,
// reached through two tables so that each can be run and checked on its own.
//
// Each table is generated from one list, setup/services/<table>.def: one line
// per entry gives its name and type; the member, its recording stand-in and
// its name in for_each all come from that line.  A run's tables are filled by
// install_services (app/services.cpp), one registration function per area
// (register_input_services, register_executive_services, ...); a test of the
// app checks that it leaves no entry empty or a stand-in.  Tests of one area
// start from the recording stand-ins (the Model's default) and put in fakes
// or real routines as they need.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/array.hpp"

namespace qwm {

struct Model;

// A table's members, and for_each(visit), which calls visit(name, entry) for
// every entry in list order.
#define QWM_SERVICE_MEMBER(name, ...) __VA_ARGS__ name;
#define QWM_SERVICE_VISIT(name, ...) visit_(#name, name);

// The executive's arrays that a geomechanics step reads (SATRNG, PROSTY_C)
// and writes.
struct MechanicsStepArrays {
  const RArr1& SATRNG;
  const RArr1& PROSTY_C;
  RArr3 &TNODEGM, &TTOTALGM;
  RArr1 &PWP, &SWLP, &TERML_P;
};

struct SetupServices {
  using Fn = std::function<void(Model&)>;
#define QWM_SERVICE QWM_SERVICE_MEMBER
#include "setup/services/setup.def"
#undef QWM_SERVICE
  template <class Visit> void for_each(Visit&& visit_) {
#define QWM_SERVICE QWM_SERVICE_VISIT
#include "setup/services/setup.def"
#undef QWM_SERVICE
  }
};

struct ExecutiveServices {
  using Fn = std::function<void(Model&)>;
  template <class... A> using F = std::function<void(Model&, A...)>;
#define QWM_SERVICE QWM_SERVICE_MEMBER
#include "setup/services/executive.def"
#undef QWM_SERVICE
  template <class Visit> void for_each(Visit&& visit_) {
#define QWM_SERVICE QWM_SERVICE_VISIT
#include "setup/services/executive.def"
#undef QWM_SERVICE
  }
};

// Tables of recording stand-ins: a call appends "NAME v1 v2 ..." (its scalar
// arguments) to Model::seam_log.
SetupServices recording_services();
ExecutiveServices recording_executive_services();
// Stand-ins that do nothing at all (benchmarks of the executive's own work).
ExecutiveServices silent_executive_services();

}  // namespace qwm
