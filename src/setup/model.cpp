/*
 * Builds, copies and frees the heap-held maxima and condition counts where their types are
 * complete, so the header needs only forward declarations.
 */
#include "setup/model.hpp"

#include "setup/condition_counts.hpp"
#include "setup/flow_boundary_maxima.hpp"

namespace qwm {

FlowBoundaryMaximaGroup::FlowBoundaryMaximaGroup()
    : owned_(std::make_unique<FlowBoundaryMaxima>()), flow_boundary(*owned_) {}

FlowBoundaryMaximaGroup::FlowBoundaryMaximaGroup(const FlowBoundaryMaximaGroup& o)
    : owned_(std::make_unique<FlowBoundaryMaxima>(o.flow_boundary)), flow_boundary(*owned_) {}

// A reference cannot be reseated, so the values are copied into the block this object already
// owns.
FlowBoundaryMaximaGroup& FlowBoundaryMaximaGroup::operator=(const FlowBoundaryMaximaGroup& o) {
  flow_boundary = o.flow_boundary;
  return *this;
}

FlowBoundaryMaximaGroup::~FlowBoundaryMaximaGroup() = default;

struct ConditionCountGroups {
  FLOW_CONDITION_COUNTS flow;
  HEAT_CONDITION_COUNTS heat;
  CHEM_CONDITION_COUNTS chem;
};

Model::Model(std::ostream& out, std::istream& in)
    : io(out, in), condition_counts_(std::make_unique<ConditionCountGroups>()),
      flow_condition_counts(condition_counts_->flow),
      heat_condition_counts(condition_counts_->heat),
      chem_condition_counts(condition_counts_->chem) {}

Model::~Model() = default;

// The counts' block changes owner but not address, so the copied references stay valid; the
// source's references then alias the new Model's counts.
Model::Model(Model&&) = default;

}  // namespace qwm
