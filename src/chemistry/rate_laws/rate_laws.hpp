#pragma once
// User rate laws (kinetic reaction types 4 to user_laws::kLastRateLaw) and
// user mass-action laws (types -4 to -6) of the node chemistry, evaluated at
// one node's state.
//
// A law gathers one value per species of its list, in list order: the
// species' concentration, except that a species fixed by a mass-action
// equilibrium (role 3) is rebuilt as EKMQR(m) times the product of its
// components' concentrations raised to STCQR (a mineral component counting
// 1) unless ISOLVR is 1 (every species its own unknown).  The _LOG forms read
// each concentration as 10 raised to CWLOG; rates and residuals are the same
// expressions in concentrations.  Nothing is kept between calls.
#include "core/array.hpp"

namespace qwm {

struct Model;
struct ChemistryServices;
struct RateLawCall;     // setup/chem_services.hpp
struct MassActionCall;  // setup/chem_services.hpp

// The rate of kinetic reaction r into RRATE(r); nothing else is written.
// A law not of the user family writes nothing.  A KRTYP(r) beyond kLastRateLaw writes
// "WARNING: USER RATE LAW IS NOT DEFINED, KRTYP=" and the code to the
// console, then the main printout, and stops.  A rate that is not finite stops the run with the
// reaction, its type, the gathered values and the parameters (RRATE(r) not
// written).
void RUSRLW(Model& m, const RateLawCall& c);
void RUSRLW_LOG(Model& m, const RateLawCall& c);  // c.CW holds CWLOG

// The residual R of user mass-action law p, whose NSPUS(p) - 1 species are
// MGSUS(1.., p) and parameters PARUS(1.., p): -4 P1 a1 - a2 - ... - aN,
// -5 a2 - P1 a1^P2, -6 a2 - (P1 P2 a1)/(P1 + a1); ITYPE >= -3 gives 0.
// ITYPE <= -7 writes "WARNING: THE USER MASS ACTION IS NOT DEFINED,ITYPE="
// and the code to the main printout, then the console, and stops; so does a
// residual that is not finite, naming the law, its type, values and
// parameters.
void USERMA(Model& m, const MassActionCall& c);
void USERMA_LOG(Model& m, const MassActionCall& c);  // c.CW holds CWLOG

// Puts the four laws into the chemistry service table.
void register_rate_law_services(ChemistryServices& s);

}  // namespace qwm
