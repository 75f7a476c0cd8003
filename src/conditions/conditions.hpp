#pragma once
// Initial values, element sources and wells, and boundary conditions of
// flow, heat and chemistry, read from their decks (the general deck unless separate decks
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
// The chemistry readers read the chemistry deck.
void FIDAT(Model& m, int MAXNP, RArr1& H);
void TIDAT(Model& m, int MAXNP, RArr1& TRP);

// Element sources and wells of flow and heat.
void FSSDAT(Model& m);
void TSSDAT(Model& m);

// Boundary conditions of flow (rainfall-seepage, Dirichlet, Cauchy, Neumann,
// river) and of heat (variable, Cauchy, Neumann, Dirichlet).
void FBCDAT(Model& m);
void TBCDAT(Model& m);

// Chemistry initial concentrations CP (and CNUTP, its transpose) of the
// species of the section's chemical list, and the node totals TP with their
// mobile, sorbed and precipitated parts C, S, P (TOTAL_0, on the
// reaction-network path IOPQWM = 0; with IOPQWM = 1 TP is CP).  A negative
// total warns once per variable in the error file.  NNP and the deck unit
// come from the model.
void IDAT(Model& m, int IOPQWM, IArr1& IWORK, const IArr2& ISCN, int NOSP, int NOCM, int NOKIV,
          int MAXNP, int MXCKV, int MXSPC, const IArr1& NSPCM, const IArr2& MGSCM,
          const RArr2& SPCCM, const IArr2& NSPKV, const IArr2& MGSKV, const RArr2& SPCKV, RArr2& TP,
          RArr2& C, RArr2& S, RArr2& P, RArr2& CP, RArr2& CNUTP, const RArr1& THNR,
          const RArr1& FI);

// Chemistry element sources and wells: per chemical slot (the listed
// species, then NOSP + 1, the signed source rate, and NOSP + 2) time
// profiles and the profile number of every source element or well node.
void SSDAT(Model& m);

// Chemistry boundary conditions (variable, Cauchy, Neumann, Dirichlet), per
// listed species; node codes into IB.
void BCDAT(Model& m);

// Puts the nine readers into the set-up's service table.
void register_conditions_services(SetupServices& s);

}  // namespace qwm
