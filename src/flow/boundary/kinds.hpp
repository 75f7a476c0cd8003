#pragma once
// The flow boundary kinds, one row each, in the order the boundary routines
// take them: FBC and FBC_1 add the system terms row by row (the sides
// without a condition in FBC_1 only), ADVBC_H writes the Lagrangian heads
// row by row, and the water budget sums each kind's nodes into its rows.
// A new kind is a new row here, its terms in fbc.cpp and its heads in
// advbc.cpp; its time profile is an entry of the profile table
// (setup/flow_boundary_profiles.hpp), over which the executive forms the
// values at a time (it reaches no process code).
#include <array>

#include "setup/condition_counts.hpp"
#include "setup/flow_codes.hpp"
#include "setup/model.hpp"
#include "setup/flow_boundary_profiles.hpp"
#include "setup/state/flow_boundary.hpp"

namespace qwm::flow_boundary {

class SystemPass;      // FBC and FBC_1 (fbc.cpp)
class LagrangianPass;  // ADVBC_H (advbc.cpp)

enum class FlowKind { river, cauchy, neumann, no_condition, rainfall_seepage, dirichlet };

// The system terms of each kind (fbc.cpp).
void river_terms(SystemPass& p);
void cauchy_terms(SystemPass& p);
void neumann_terms(SystemPass& p);
void no_condition_terms(SystemPass& p);
void rainfall_seepage_terms(SystemPass& p);
void dirichlet_terms(SystemPass& p);

// The Lagrangian heads of each kind (advbc.cpp).
void river_heads(LagrangianPass& p);
void cauchy_heads(LagrangianPass& p);
void neumann_heads(LagrangianPass& p);
void rainfall_seepage_heads(LagrangianPass& p);
void dirichlet_heads(LagrangianPass& p);

struct FlowKindRow {
  FlowKind kind;
  FlowBoundaryCode code;               // its IBF and ISB(5, *) code
  const FlowBoundaryProfile* profile;  // its values at a time (nullptr: none)
  // Whether the kind adds system terms in this run (FBC_1 adds the sides
  // without a condition only: fbc1_only).
  bool (*in_system)(const Model& m);
  bool fbc1_only;
  void (*system_terms)(SystemPass& p);
  // Whether it has Lagrangian heads in this run, and the step writing them
  // (nullptr: none).
  bool (*in_lagrangian)(const Model& m);
  void (*lagrangian_heads)(LagrangianPass& p);
  // Its nodes and their count, summed into the budget rows: the outward
  // fluxes (>= 0) into row budget_out, the inward ones into budget_in (the
  // same row for every kind but rainfall-seepage).  No nodes (nullptr): the
  // row is what the other kinds leave of the net flow (row 7).
  const IArr1& (*nodes)(const Model& m);
  int (*node_count)(const Model& m);
  int budget_out, budget_in;
  // The printout's labels of those rows.
  const char* out_label;
  const char* in_label;
};

inline constexpr std::array<FlowKindRow, 6> kFlowKinds{{
    {FlowKind::river, FlowBoundaryCode::river, kRiverProfile,
     [](const Model& m) {
       return m.flow_condition_counts.NRES > 0 && m.flow_condition_counts.NRNP > 0;
     },
     false, river_terms,
     [](const Model& m) {
       return m.flow_condition_counts.NRES > 0 && m.flow_condition_counts.NRNP > 0;
     },
     river_heads, [](const Model& m) -> const IArr1& { return m.state.flow.boundary.NPRB; },
     [](const Model& m) { return m.flow_condition_counts.NRNP; }, 10, 10,
     "  A. FLOW THROUGH RIVER NODES  . . . . .", "  A. FLOW THROUGH RIVER NODES  . . . . ."},
    {FlowKind::cauchy, FlowBoundaryCode::cauchy, kCauchyProfile,
     [](const Model& m) { return m.flow_condition_counts.NCNP > 0; }, false, cauchy_terms,
     [](const Model& m) { return m.flow_condition_counts.NCNP > 0; }, cauchy_heads,
     [](const Model& m) -> const IArr1& { return m.state.flow.boundary.NPCB; },
     [](const Model& m) { return m.flow_condition_counts.NCNP; }, 2, 2,
     "  2. FLOW THROUGH CAUCHY NODES . . . . .", "  2. FLOW THROUGH CAUCHY NODES . . . . ."},
    {FlowKind::neumann, FlowBoundaryCode::neumann, kNeumannProfile,
     [](const Model& m) { return m.flow_condition_counts.NNNP != 0; }, false, neumann_terms,
     [](const Model& m) { return m.flow_condition_counts.NNNP != 0; }, neumann_heads,
     [](const Model& m) -> const IArr1& { return m.state.flow.boundary.NPNB; },
     [](const Model& m) { return m.flow_condition_counts.NNNP; }, 3, 3,
     "  3. FLOW THROUGH NEUMANN NODES .  . . .", "  3. FLOW THROUGH NEUMANN NODES .  . . ."},
    {FlowKind::no_condition, FlowBoundaryCode::none, nullptr, [](const Model&) { return true; },
     true, no_condition_terms, [](const Model&) { return false; }, nullptr, nullptr, nullptr, 6, 6,
     "  6. FLOW THROUGH UNSPECIFIED NODES  . .", "  6. FLOW THROUGH UNSPECIFIED NODES  . ."},
    {FlowKind::rainfall_seepage, FlowBoundaryCode::rainfall_seepage, kRainfallSeepageProfile,
     [](const Model& m) { return m.gen.NVNPF != 0; }, false, rainfall_seepage_terms,
     [](const Model& m) { return m.gen.NVNPF != 0; }, rainfall_seepage_heads,
     [](const Model& m) -> const IArr1& { return m.state.flow.boundary.NPVBF; },
     [](const Model& m) { return m.gen.NVNPF; }, 4, 5, "  4. FLOW THROUGH SEEPAGE NODES .. . . .",
     "  5. FLOW THROUGH INFILTRATION NODES . ."},
    {FlowKind::dirichlet, FlowBoundaryCode::dirichlet, kDirichletProfile,
     [](const Model& m) { return m.flow_condition_counts.NDNP > 0; }, false, dirichlet_terms,
     [](const Model& m) { return m.flow_condition_counts.NDNP > 0; }, dirichlet_heads,
     [](const Model& m) -> const IArr1& { return m.state.flow.boundary.NPDBF; },
     [](const Model& m) { return m.flow_condition_counts.NDNP; }, 1, 1,
     "  1. FLOW THROUGH DIRICHLET NODES .. . .", "  1. FLOW THROUGH DIRICHLET NODES .. . ."},
}};

}  // namespace qwm::flow_boundary
