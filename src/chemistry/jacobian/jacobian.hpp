#pragma once
// Jacobian of a node's batch reaction network: the matrix ZM (m.state.chem.ZM)
// of the Newton system whose residual RESIDU builds, row for row.
#include "setup/model.hpp"
#include "setup/reaction_node.hpp"

namespace qwm {

struct ChemistryServices;

// Concentration unknowns: clears ZM, refreshes DEQS and DRXN through the
// derivative entries of the chemistry seam, then fills the component, the
// electrostatic, the kinetic-variable, the ion-exchange, the user mass-action
// and the mineral rows in that order.  Kinetic-variable rows of every form
// (algebraic, rate, change) come from the one kinetic row builder.
void JACOB(Model& m, ReactionNode& n);
// The same with respect to the base-10 logarithms CWLOG (DERDEQ_LOG and
// DERDRXN_LOG; mineral rows from the exponents of their laws).
void JACOB_LOG(Model& m, ReactionNode& n);
// Every species its own unknown (JEQNF): complexes at their own columns and
// a mass-action row each, after the user mass-action rows.
void JACOB_FUL(Model& m, ReactionNode& n);

// Puts the three assemblies into the chemistry seam (entries JACOB,
// JACOB_LOG, JACOB_FUL, called by the speciation solver with its call).
void register_jacobian_services(ChemistryServices& s);

}  // namespace qwm
