#pragma once
// Boundary fluxes and the water budget of flow.
#include <string_view>

namespace qwm {

struct Model;

// Residual flux of every boundary node from its saved row (coefficient of
// node LRN(k, n) in column k) at the heads H; 0 at nodes of code 6.
void FSFLOWPRE(Model& m);

// The budget of phase KPHASE (negative: initial state, 0: steady state,
// positive: transient step just solved).  The phase is taken by value.
void FSFLOW(Model& m, int KPHASE);

// Entry 11 of FRATE, FLOW and TFLOW, which is never printed as a row:
// FRATE(11) the larger of the rates of entry and exit of the last call
// (boundary nodes and sources, each counted by node and element), FLOW(11)
// and TFLOW(11) the water that has entered and left since the last initial
// or steady budget.  The printout takes its discrepancy in per cent of them.
inline constexpr int kBudgetScale = 11;

// The water stored in the region now (above the residual, density-weighted):
// the element integrals of the water content.
double stored_water(Model& m);

}  // namespace qwm

namespace qwm {
struct PrintoutCall;
// The flow printout at print level KPRNT (0: nothing ... 5: everything)
// under the title SUBHD; the call's own count is that of the budget tables
// (NFTABLE), not null.
void FPRINT(Model& m, std::string_view SUBHD, const PrintoutCall& call);
}  // namespace qwm
