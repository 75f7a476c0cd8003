#pragma once
// Initial values, element sources and wells, and boundary conditions of flow
// and heat, read from their decks (the general deck unless separate decks
// were chosen) in the set-up order, echoed into the main printout and left in
// the model-state tables that the executive and the boundary routines read.
//
// Bad input stops the run before it is stored: counts above their maxima or
// negative, node, element, side and profile numbers outside their ranges,
// profile times that decrease, side numbers left unset.  The message, in the
// main printout and on the console, names the deck, the section, the record
// and the value.
#include "core/array.hpp"

namespace qwm {

struct Model;
struct SetupServices;

// Initial pressure heads H (flow deck) and temperatures TRP (heat deck).
void FIDAT(Model& m, int MAXNP, RArr1& H);
void TIDAT(Model& m, int MAXNP, RArr1& TRP);

// Element sources and wells of flow and heat.
void FSSDAT(Model& m);
void TSSDAT(Model& m);

// Boundary conditions of flow (rainfall-seepage, Dirichlet, Cauchy, Neumann,
// river) and of heat (variable, Cauchy, Neumann, Dirichlet).
void FBCDAT(Model& m);
void TBCDAT(Model& m);

// Puts the six readers into the set-up's service table.
void register_conditions_services(SetupServices& s);

}  // namespace qwm
