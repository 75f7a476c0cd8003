#pragma once
// Residual vector of one node's batch reaction network in the plain,
// logarithmic and full formulations, the kinetic rates, the ion-exchange
// relation, the electrostatic surface terms and the replacement values of
// non-positive Newton updates.
//
// Every routine takes the Model (tables, corrected constants, batch arrays,
// RE) and the node (ReactionNode: values, logarithms, GAMA, species table,
// DTI row, IB, storage terms, ionic strength, time); the formulation now
// running is Model::batch.ISOLVR.
#include "setup/model.hpp"
#include "setup/reaction_node.hpp"

namespace qwm {

// Residual vectors into m.state.chem.RE (cleared over its whole extent first).
void RESIDU(Model& m, ReactionNode& n);
void RESIDU_LOG(Model& m, ReactionNode& n);
void RESIDU_FUL(Model& m, ReactionNode& n);

// Rates RRATE and active flags AAA of every kinetic reaction (and PRODF,
// PRODB of the active elementary ones), from CW or from CWLOG.
void RKRXNS(Model& m, ReactionNode& n);
void RKRXNS_LOG(Model& m, ReactionNode& n);
// Elementary law of reaction i (types 1, 2): PRODF(i), PRODB(i), RRATE(i).
void RATEL0(Model& m, ReactionNode& n, int i);
void RATEL0_LOG(Model& m, ReactionNode& n, int i);
// Product over one side of reaction i: reactants (products = false) or products.
double PRODBF(const Model& m, const ReactionNode& n, int i, bool products);
double PRODBF_LOG(const Model& m, const ReactionNode& n, int i, bool products);
// Kinetic ion-exchange rate of reaction i into RRATE(i).
void RKINX(Model& m, ReactionNode& n, int i);
void RKINX_LOG(Model& m, ReactionNode& n, int i);

// Residual of the I-th ion-exchange species p (concentration form).
double RIES(const Model& m, const ReactionNode& n, int I, int p);
double RIES_LOG(const Model& m, const ReactionNode& n, int I, int p);

// Charge-potential terms of the adsorbents added to their pseudo-species rows
// of RE (rows by JEQN, or JEQNF in the full formulation); PSIDA under the
// triple-layer model.
void RADC(Model& m, ReactionNode& n);

// User mass-action residual of law L (code ITYPE) and user rate of reaction i,
// through the user-law entries of the chemistry service table.
double user_mass_action(Model& m, ReactionNode& n, bool log, int L, int ITYPE);
void user_rate(Model& m, ReactionNode& n, bool log, int i);

// Replacement values U of a non-positive Newton update (plain and full
// solvers), from a secant through the species' row residual at 0.001 C and
// 1e-8 C and the species' row of the Newton system as the solver stored it
// (ReplacementCall, setup/chem_services.hpp).
void EMIN_KIS(Model& m, ReactionNode& n, const ReplacementCall& c);
void EMIN_INEX(Model& m, ReactionNode& n, const ReplacementCall& c);
void EMIN_EQS(Model& m, ReactionNode& n, const ReplacementCall& c);
// Residual of a kinetic variable on given values of its species, in the
// form of the replacement values (KineticResidualCall).
void RESIDU_KIS(Model& m, ReactionNode& n, const KineticResidualCall& c);

// Stops on a network these routines cannot evaluate: a kinetic exchange
// reaction without a reactant on an exchange site, an exchange law without
// an exchanger species, an adsorbent without its o-plane (or, under the
// triple layer, b-plane) pseudo-species.
void check_reaction_tables(Model& m);

// Puts the routines above into the chemistry service table, and the checks
// of the network after the last decomposition step of the set-up.
void register_reaction_residual_services(ChemistryServices& s, SetupServices& setup);

}  // namespace qwm
