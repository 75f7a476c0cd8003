#pragma once
// The chemistry routines that other chemistry stages call, reached through
// one table so that each stage can be built and checked on its own (the
// executive's entries into the chemistry are in ExecutiveServices).
//
// Each stage owns one block below: its entries (void functions taking the
// Model first; results go to reference arguments or the Model), their
// stand-ins in chem_services.cpp, and a registration function of its own
// area, listed in app/services.cpp, that puts the real routines in.  A stage
// calls a routine of a built stage directly, not through the table.
#include <functional>

#include "core/array.hpp"

namespace qwm {

struct Model;

struct ChemistryServices {
  using Fn = std::function<void(Model&)>;
  template <class... A> using F = std::function<void(Model&, A...)>;

  // -- batch reaction driver and speciation support

  // -- speciation solvers
  // One node, one stage: the call's arrays are solved in place; the
  // formulation that fails hands over through *ISOLVR (src/chemistry/solver).
  F<struct SpeciationCall&> KINEQL, KINEQL_LOG, KINEQL_FUL;

  // -- reaction residuals, ion exchange, electrostatics and rate laws

  // -- reaction Jacobian assembly
  // Clears the call's ZM and fills the N x N block of its formulation at CW
  // (JACOB_LOG: with respect to CWLOG); the real is the ionic strength of
  // the last ACOEF call, as the residual receives it.
  F<struct SpeciationCall&, double> JACOB, JACOB_LOG, JACOB_FUL;

  // -- user rate laws and mass-action laws

  // -- node chemistry step and node Jacobian

  // -- reactive element assembly and equation generators

  // -- transport solve, transport boundary conditions and totals

  // -- reactive-transport drivers
};

// Tables of stand-ins only, as for the other service tables (recording: the
// call is logged; reporting: it is also noted as not built).
ChemistryServices recording_chemistry_services();
ChemistryServices reporting_chemistry_services();

}  // namespace qwm
