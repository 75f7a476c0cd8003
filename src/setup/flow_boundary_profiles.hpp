#pragma once
// The time profiles of the flow boundary kinds: per kind its current values,
// its time and value tables and the counts of its profiles and points, with
// the count that puts it in use.  The executive forms every kind's values at
// a time from this table, in its order; the kinds table of the flow
// routines (flow/boundary/kinds.hpp) names each kind's entry.
#include <array>

#include "setup/condition_counts.hpp"
#include "setup/model.hpp"
#include "setup/state/flow_boundary.hpp"

namespace qwm {

struct FlowBoundaryProfile {
  RArr1 FlowBoundaryState::*current;
  RArr2 FlowBoundaryState::*times;
  RArr2 FlowBoundaryState::*values;
  int FLOW_CONDITION_COUNTS::*profiles;
  int FLOW_CONDITION_COUNTS::*points;
  // In use at the start (gated by the side counts where the kind has sides)
  // and at the steps (by the node counts).
  bool (*in_use)(const Model& m, bool start);
};

inline constexpr std::array<FlowBoundaryProfile, 5> kFlowBoundaryProfiles{{
    // Cauchy
    {&FlowBoundaryState::QCB, &FlowBoundaryState::TQCBF, &FlowBoundaryState::QCBF,
     &FLOW_CONDITION_COUNTS::NCPR, &FLOW_CONDITION_COUNTS::NCDP,
     [](const Model& m, bool start) {
       const auto& flow_counts = m.flow_condition_counts;
       return (start ? flow_counts.NCES : flow_counts.NCNP) != 0;
     }},
    // Neumann
    {&FlowBoundaryState::QNB, &FlowBoundaryState::TQNBF, &FlowBoundaryState::QNBF,
     &FLOW_CONDITION_COUNTS::NNPR, &FLOW_CONDITION_COUNTS::NNDP,
     [](const Model& m, bool start) {
       const auto& flow_counts = m.flow_condition_counts;
       return (start ? flow_counts.NNES : flow_counts.NNNP) != 0;
     }},
    // rainfall-seepage
    {&FlowBoundaryState::RFL, &FlowBoundaryState::TRFLF, &FlowBoundaryState::RFLF,
     &FLOW_CONDITION_COUNTS::NVPR, &FLOW_CONDITION_COUNTS::NVDP,
     [](const Model& m, bool start) {
       return (start ? m.flow_condition_counts.NVES : m.gen.NVNPF) != 0;
     }},
    // Dirichlet
    {&FlowBoundaryState::HDB, &FlowBoundaryState::THDBF, &FlowBoundaryState::HDBF,
     &FLOW_CONDITION_COUNTS::NDPR, &FLOW_CONDITION_COUNTS::NDDP,
     [](const Model& m, bool) { return m.flow_condition_counts.NDNP != 0; }},
    // river
    {&FlowBoundaryState::HRB, &FlowBoundaryState::THRBF, &FlowBoundaryState::HRBF,
     &FLOW_CONDITION_COUNTS::NRPR, &FLOW_CONDITION_COUNTS::NRDP,
     [](const Model& m, bool) { return m.flow_condition_counts.NRNP != 0; }},
}};

// The entries of the kinds, for the kinds table.
inline constexpr const FlowBoundaryProfile* kCauchyProfile = &kFlowBoundaryProfiles[0];
inline constexpr const FlowBoundaryProfile* kNeumannProfile = &kFlowBoundaryProfiles[1];
inline constexpr const FlowBoundaryProfile* kRainfallSeepageProfile = &kFlowBoundaryProfiles[2];
inline constexpr const FlowBoundaryProfile* kDirichletProfile = &kFlowBoundaryProfiles[3];
inline constexpr const FlowBoundaryProfile* kRiverProfile = &kFlowBoundaryProfiles[4];

}  // namespace qwm
