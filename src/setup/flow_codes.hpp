#pragma once
// The flow boundary code of a node (IBF) and of a boundary side (row 5 of
// ISB).  The arrays stay integer arrays (the values are those of the files
// and dumps); these helpers convert at the point of use.
namespace qwm {

enum class FlowBoundaryCode : int {
  interior = 0,          // a node off the boundary (IBF only)
  dirichlet = 1,         // held at a prescribed total head
  rainfall_seepage = 2,  // rainfall, ponding or seepage, switched by its node states
  cauchy = 3,            // prescribed total flux
  neumann = 4,           // prescribed pressure-gradient flux
  river = 5,             // leakage through a river bed towards a river head
  none = 6,              // a boundary node or side without a condition
};

// The integer stored in IBF or ISB(5, *).
constexpr int code_value(FlowBoundaryCode c) { return static_cast<int>(c); }

// The code an IBF or ISB(5, *) entry holds.
constexpr FlowBoundaryCode flow_code(int stored) { return static_cast<FlowBoundaryCode>(stored); }

}  // namespace qwm
