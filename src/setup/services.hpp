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
#include <tuple>
#include <vector>

#include "core/array.hpp"
#include "core/stop.hpp"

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

// One call of a results printout (FPRINT, TPRINT, PRINTT).  A printout
// numbers its tables on from the counters, which it advances in place.
struct PrintoutCall {
  double TIME = 0.0;
  int KPRNT = 0;  // print flag: 0 nothing (FPRINT, TPRINT: nor below 0)
  int& NTABLE;    // running number of the main printout's tables
  // The printout's own count: FPRINT its budget tables (NFTABLE), TPRINT its
  // temperature blocks; PRINTT has none (null).
  int* own_tables = nullptr;
  int ITIME = 0;  // -1 the initial conditions, 0 the steady state, above 0 the step
  int ITER = 0;   // PRINTT: the transport-iteration counter (-1 at the initial conditions)
};

// The call's own count, for the printouts that keep one (FPRINT, TPRINT):
// a call without it is a fault of the caller and stops the run.
inline int& own_table_count(const PrintoutCall& call, const char* routine) {
  if (call.own_tables == nullptr)
    throw Stop(std::string(" ") + routine + " CALLED WITHOUT ITS TABLE COUNTER");
  return *call.own_tables;
}

// One call of a transport driver (CHEMIS, CHEMIT, CHEMIS_S, CHEMIT_S).
// KPRNT is read by CHEMIS only (the others take KPR0 or the step's entry of
// KPR themselves), TIME by CHEMIS and CHEMIT.
struct TransportCall {
  double TOLSOL = 0.0;  // tolerance of the iterative matrix solvers
  int& ITER;            // transport-iteration counter: the iterations performed on return
  int ITIME = 0;        // 0 steady, above 0 the time step
  int KPRNT = 0;        // print flag of the step
  double TIME = 0.0;    // printed in the iteration heading
};

// What a recording stand-in logs of a call: its scalar fields in order (a
// pointer's target when it is not null).
inline auto logged_fields(const PrintoutCall& c) {
  return std::tie(c.TIME, c.KPRNT, c.NTABLE, c.own_tables, c.ITIME, c.ITER);
}
inline auto logged_fields(const TransportCall& c) {
  return std::tie(c.TOLSOL, c.ITER, c.ITIME, c.KPRNT, c.TIME);
}

struct SetupServices {
  using Fn = std::function<void(Model&)>;
#define QWM_SERVICE QWM_SERVICE_MEMBER
#include "setup/services/setup.def"
#undef QWM_SERVICE
  template <class Visit>
  void for_each(Visit&& visit_) {
#define QWM_SERVICE QWM_SERVICE_VISIT
#include "setup/services/setup.def"
#undef QWM_SERVICE
  }
};

struct ExecutiveServices {
  using Fn = std::function<void(Model&)>;
  template <class... A>
  using F = std::function<void(Model&, A...)>;
#define QWM_SERVICE QWM_SERVICE_MEMBER
#include "setup/services/executive.def"
#undef QWM_SERVICE
  template <class Visit>
  void for_each(Visit&& visit_) {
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
