// The Jacobian assemblies in the chemistry seam: the solver's call is turned
// into the node the residual routines see (the solver's own builder), and a
// call with a Newton system of its own receives the assembled block.
#include <algorithm>

#include "chemistry/jacobian/jacobian.hpp"
#include "chemistry/solver/solver.hpp"
#include "setup/chem_services.hpp"

namespace qwm {

namespace {

template <void (*Assemble)(Model&, ReactionNode&)>
void from_call(Model& m, SpeciationCall& c, double ionic) {
  ReactionNode n = speciation_node(c, ionic);
  Assemble(m, n);
  const RArr2& ZM = m.state.chem.ZM;
  if (c.ZM == nullptr || c.ZM == &ZM) return;
  RArr2& Z = *c.ZM;
  Z.fill(0.0);
  const int rows = static_cast<int>(std::min(Z.extent(1), ZM.extent(1)));
  const int cols = static_cast<int>(std::min(Z.extent(2), ZM.extent(2)));
  for (int j = 1; j <= cols; ++j)
    for (int i = 1; i <= rows; ++i) Z(i, j) = ZM(i, j);
}

}  // namespace

void register_jacobian_services(ChemistryServices& s) {
  s.JACOB = from_call<JACOB>;
  s.JACOB_LOG = from_call<JACOB_LOG>;
  s.JACOB_FUL = from_call<JACOB_FUL>;
}

}  // namespace qwm
