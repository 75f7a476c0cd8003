#pragma once
// The node chemistry step: every node's speciation from its working totals
// through the batch reaction driver, the reaction constants at the node
// temperature, and, under Newton-Raphson coupling of transport and
// reactions, the derivatives of the kinetic rates with respect to the
// transported totals (Cramer's rule on the node Jacobian).
#include "core/array.hpp"
#include "setup/node_chem_work.hpp"

namespace qwm {

struct Model;
struct ChemistryServices;

// Puts the real node chemistry step into the chemistry table.
void register_node_chemistry_services(ChemistryServices& s);

// Sizes the node workspace from the counts of the reaction network (every
// mineral present).  Does nothing when it is sized for these counts already.
void size_node_workspace(Model& m);

// The node chemistry step over nodes 1..NNP.
void OCSPIT(Model& m, const OcspitCall& call);

// Species amounts to volumetric units in place: gas species times the air
// species' amount, exchanged species (601..699) unchanged, every other
// species times the water factor (water amount x molecular weight x WUNIT;
// 1 without a water species); the water and air species keep their value.
// An air index outside 1..NOSP is none: no gas phase amount to scale by,
// a gas species keeps its value (its fixed partial pressure).
void CNUT2CN(int NOSP, const IArr2& ISCN, const RArr1& WTMOL, double WUNIT, int water, int air,
             RArr1& CNMOL);

// The node chemistry's own state at a restart, from the species of the
// restored result files: the start values of the next step (CNUTP, the
// species before CNUT2CN) and the precipitation sets.
void RESTART_NODE_CHEMISTRY(Model& m);

// -- dense factorisation with determinant
// Crout factorisation with partial pivoting on implicitly scaled rows of the
// leading NA x NA block of A (leading extent NPA), in place.  DETA is the
// plain product of the pivots with the sign of the exchanges; 0 (A
// untouched) when a row is all zero; an exactly zero pivot becomes the
// pivot floor.  VV, INDX: at least NA entries.
inline constexpr double kPivotFloor = 9.999999682655225e-21;
struct LuOutcome {
  ScaledDet det;          // the same determinant as mantissa and power of two
  bool zero_row = false;  // a row was all zero (DETA 0, A untouched)
  bool floored = false;   // a pivot was exactly zero and floored
};
LuOutcome lu_determinant(double* A, int NA, int NPA, double* VV, int* INDX, double& DETA);
void LUDCMP(RArr2& A, int NA, int NPA, double& DETA, RArr1& VV, IArr1& INDX);
// DETN / DETD of two scaled determinants; equal to the plain quotient
// wherever that is finite and normal.
double det_ratio(const ScaledDet& n, const ScaledDet& d);

// -- node variable list and sensitivities
// Columns of the node Jacobian for every entry of the node variable list
// (NARRV, cleared over its whole extent first) and the counts of the node
// system, from the present equation numbers JEQN.
void ARRVA(int NOSP, int NOCM, int NOKIV, const IArr1& NKRKV, const IArr1& JEQN, int nexch,
           int nmin, const IArr1& ISEQMI, int nuser, const IArr1& INDTC, IArr1& NARRV, int& NEQ,
           int& NKVM, int& NKRX, int& NMINA);

// The node Jacobian AJAC in the workspace from the last speciation solve
// (DEQS, DRXN, GAMA, JEQN of the chemistry state) with the workspace's NARRV
// and NMINA.  NSPKV: the species-count table of the kinetic variables.
void FUNCT(Model& m, const IArr2& NSPKV, const RArr1& DTI, double AFCN, double DLTHN,
           NODE_CHEM_WORK& w);

// Rate derivatives of kinetic reaction KRXN (reactants with ISGN +1,
// products with -1), weighted by RXC, subtracted from row IROWK (IDTC 0) or
// IROWR of AJAC.
void JACKR(const Model& m, int NRT, int NPD, int IDTC, int KRXN, double RXC, int IROWK, int ISGN,
           int IROWR, int LSPO, NODE_CHEM_WORK& w);

// RTE(1..NKRX, 1..NOCM+NKVM, NP): FUNCT, then each derivative of a rate
// unknown with respect to a transported total as minus the ratio of two
// determinants.  A solution block with an all-zero row or a floored pivot is
// singular: the node's block is 0.
void DERIV(Model& m, const IArr2& NSPKV, const RArr1& DTI, double AFCN, double DLTHN, int NP,
           NODE_CHEM_WORK& w, RArr3& RTE);
// The determinant part of DERIV on a filled AJAC.
void rate_sensitivities(int NOCM, int NOKIV, const IArr1& INDTC, const IArr1& NKRKV, int NP,
                        NODE_CHEM_WORK& w, RArr3& RTE);

// -- reaction constants at the node temperature
// K * exp(dH (T - T0) / ((T T0) R)).
double EQ(double DH, double AK, double R, double T, double T0);
// EQKT, FFKT, BBKT at temperature TNODE (plain copies with heat off).  With
// heat on a zero or non-finite (T T0) R stops, naming node NP.
void EQBFKT_UPDATED_X(const Model& m, double TNODE, int NP, RArr1& EQKT, RArr1& FFKT, RArr1& BBKT);
// The earlier form (no caller in a run): kinetic constants by a running count
// of kinetic reactions, kinetic-mineral constants by the count of type-2
// reactions, the heat switch tested per reaction.
void EQBFKT_UPDATED(const Model& m, double TNODE, RArr1& EQKT, RArr1& FFKT, RArr1& BBKT);
// EKQ of every mass-action row and EKM of every kinetic-mineral row as 10 to
// the coefficient-weighted sum of LOGK (zero coefficients skipped).
void EKQ_EQRSP(const Model& m, const RArr1& LOGK, RArr1& EKQ, RArr1& EKM);

}  // namespace qwm
