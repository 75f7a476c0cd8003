#pragma once
// The chemistry routines that other chemistry stages call, reached through
// one table so that each stage can be built and checked on its own (the
// executive's entries into the chemistry are in ExecutiveServices).
//
// Each stage owns one block below: its entries (void functions taking the
// Model first; results go to reference arguments or the Model), their
// stand-ins in chem_services.cpp, and a registration function of its own
// area, listed in app/services.cpp, that puts the real routines in.  A stage
// calls a routine of a built stage directly, not through the table.
#include <functional>

#include "core/array.hpp"
#include "core/column_view.hpp"
#include "setup/node_chem_work.hpp"

namespace qwm {

struct Model;
struct ReactionNode;  // setup/reaction_node.hpp

struct ChemistryServices {
  using Fn = std::function<void(Model&)>;
  template <class... A> using F = std::function<void(Model&, A...)>;

  // -- batch reaction driver and speciation support
  // (types and the routines called directly: chemistry/batch/batch.hpp)
  // one node's batch chemistry, called by the node step
  F<struct BatchCall&> BATCHRXN;
  // row, ISCN, CP (profile, species), IDTYP (side, species), number of sides, C (side)
  F<int, const IArr2&, const RArr2&, const IArr2&, int, RArr1&> TOTAL2RS;
  // ISCN (working copy), ICELI, IAP, AW, CW, GAMA, RIAP, INDTB, ITCPS, INDPS, NPRECI,
  // NPRECT, NPCHG
  F<IArr2&, IArr1&, IArr1&, RArr2&, const RArr1&, const RArr1&, const RArr1&, const IArr1&,
    IArr1&, IArr1&, int&, int&, int&>
      NPPT;
  // NPRECI, NPRECT, INDPS, ITCPS, ICELI, ISCN (working copy)
  F<int&, int&, IArr1&, const IArr1&, IArr1&, IArr2&> DISOLV;
  // NSCH, ISCN (working copy), ICELI, CN, JEQN, ISELCT, MODE, printed pass values
  F<int&, IArr2&, IArr1&, const RArr1&, IArr1&, int, int, const struct BasisSwitchPass&> BASWIT;
  // node arrays, print level, ITIME, time
  F<const struct NodePrint&, int, int, double> LPOUT;

  // -- speciation solvers
  // One node, one stage: the call's arrays are solved in place; the
  // formulation that fails hands over through *ISOLVR (src/chemistry/solver).
  F<struct SpeciationCall&> KINEQL, KINEQL_LOG, KINEQL_FUL;

  // -- reaction residuals, ion exchange, electrostatics and rate laws
  // Residual vector of the node into st.chem.RE (plain, logarithmic, full).
  F<ReactionNode&> RESIDU, RESIDU_LOG, RESIDU_FUL;
  // Rates RRATE, AAA, PRODF, PRODB of every kinetic reaction (plain or
  // logarithmic values).
  F<ReactionNode&> RKRXNS, RKRXNS_LOG;
  // Replacement value U of a non-positive update of a kinetic-variable,
  // ion-exchange or user mass-action species (kv, ix or is; species q), D and
  // B the species' row of the Newton system (COFLC).
  F<ReactionNode&, int, int, double, double, double&> EMIN_KIS, EMIN_INEX, EMIN_EQS;
  // Kinetic-variable residual of kv on the values CWLCL, CPLCL of its species.
  F<ReactionNode&, int, const RArr1&, const RArr1&, double&> RESIDU_KIS;
  // Derivatives of the equilibrium relations (st.chem.DEQS) and of the rates
  // (st.chem.DRXN), and the electrostatic entries of st.chem.ZM.
  F<ReactionNode&> DERDEQ, DERDEQ_LOG, DERDRXN, DERDRXN_LOG, JADC;

  // -- reaction Jacobian assembly
  // Clears the call's ZM and fills the N x N block of its formulation at CW
  // (JACOB_LOG: with respect to CWLOG); the real is the ionic strength of
  // the last ACOEF call, as the residual receives it.
  F<struct SpeciationCall&, double> JACOB, JACOB_LOG, JACOB_FUL;

  // -- user rate laws and mass-action laws
  // RUSRLW(r, CW, KRTYP, NSPLAW, IGSLAW, PARLAW, t, EKMQR, ISCN, NSPQR, MGSQR,
  // STCQR, ISOLVR, RRATE): the rate of kinetic reaction r under its user
  // rate law (KRTYP(r) 4 to 30) at the time t into RRATE(r), nothing else
  // written.  The concentrations are CW (one node's, indexed by species);
  // RUSRLW_LOG takes their base-10 logarithms CWLOG in that place.  ISOLVR is
  // the active formulation (0 plain, 1 every species its own unknown, 2 log):
  // with 1 a species fixed by a mass-action equilibrium is taken as it is,
  // otherwise rebuilt from its components.  KRTYP(r) <= 3 writes nothing; 31
  // and above, or a rate that is not finite, stops the run.
  using UserRateLaw =
      F<int, const RArr1&, const IArr1&, const IArr1&, const IArr2&, const RArr2&, double,
        const RArr1&, const IArr2&, const IArr1&, const IArr2&, const RArr2&, int, RArr1&>;
  UserRateLaw RUSRLW, RUSRLW_LOG;
  // USERMA(p, NSPUS, MGSUS, PARUS, CW, ITYPE, EKMQR, ISCN, NSPQR, MGSQR, STCQR,
  // ISOLVR, R): the residual R of user mass-action law p (NSPUS(p) - 1
  // species) of type ITYPE (-4 linear, -5 Freundlich, -6 Langmuir; -3 and
  // above give 0; -7 and below, or a residual that is not finite, stop the
  // run).  USERMA_LOG takes CWLOG in the place of CW.
  using UserMassAction =
      F<int, const IArr1&, const IArr2&, const RArr2&, const RArr1&, int, const RArr1&,
        const IArr2&, const IArr1&, const IArr2&, const RArr2&, int, double&>;
  UserMassAction USERMA, USERMA_LOG;

  // -- node chemistry step and node Jacobian
  // Chemistry of every node from its working totals (species, phase totals,
  // minerals, kinetic rates, and the rate sensitivities under Newton-Raphson
  // coupling); called by the reactive-transport drivers and for the initial
  // speciation.
  F<const OcspitCall&> OCSPIT;

  // -- reactive element assembly and equation generators
  // The assemblies read the model's arrays whole and write the node-neighbour
  // set st.mat (MMTRX, MMTRXT, DMTRX, VMTRX, SMTRX, RMTRX, RLD or RLDR) and,
  // in the Lagrangian step, st.chem.AMTRX; DTI is st.chem.DTI column 1.
  // The generators write st.mat.CMATRX (band when IPNTS < 1, else
  // node-neighbour form) and st.mat.RVCTR, and zero DTI column 1 when steady.
  //
  // One transported variable's nodal columns as a generator reads them:
  // views into the caller's tables (extent MAXNP).  A generator reads only
  // the columns its form uses: EQNGEN_P COLD, CSTAR, RLD, RLGRNR; EQNGEN_S
  // all but RLGRNR; EQNGENL_F COLD, POLD, SOLD, TP; EQNGENL_P COLD.
  struct TransportColumns {
    View1<const double> COLD, CSTAR, P, POLD, RLD, S, SOLD, TP;
    View2<const double> RMTRX;   // (MXJBD, MAXNP): the variable's own matrix
    View2<const double> RLGRNR;  // (MAXNP, 2): tracked old-time values
  };
  Fn ASEMBL;           // reactive path, every transported variable
  Fn ASEMBL_LGRN;      // Lagrangian step: tracked-time weights and AMTRX, no VMTRX
  F<int> ASEMBL_S;     // IV: non-reactive variable IV (TW(., IV), parent T(., IV - 1), RLD(., IV))
  Fn ASEMBL_EQR;       // reaction-extent variables: DKRTER in, RLDR out
  // columns, KSS, W, WV, INFVBC
  F<const TransportColumns&, int, double, double, const IArr1&> EQNGEN_F, EQNGEN_P, EQNGEN_S;
  F<int, int> EQNGEN_R;  // l, KSS: RLDR(., l) and the eqx CEQ fields into RVCTR
  // columns, K: the old-time nodal terms into st.chem.RLGRNP(., ., K)
  F<const TransportColumns&, int> EQNGENL_F, EQNGENL_P;

  // -- transport solve, transport boundary conditions and totals
  // The transport of one iteration of the transport-chemistry loop: every
  // variable that moves in it (TOLMX, IPRS1, IPRS2, ITERT); writes the solved
  // columns of T, and of TW in the split form (IALT /= 0).
  F<double, int, int, int> TRANSP;
  // Component KVAR of the non-reactive path (KVAR, TOLMX, IPRS1, IPRS2);
  // writes column KVAR of T.
  F<int, double, int, int> TRANSP_S;
  // Boundary values of CSTAR for the Lagrangian-Eulerian step: all variables
  // (ADVBC), or component K with the retardation factors R(., K) of its
  // tracking velocity (ADVBC_S).
  Fn ADVBC;
  F<int, const RArr2&> ADVBC_S;
  // Totals of the Dirichlet entry IENT (from CDB, IDTYP): TD (all species)
  // and CDBD (mobile part).
  F<int> TOTAL_DB;
  // Totals of entry IENT of one source, well or side kind: profile values CP,
  // profile numbers IDTYP, result row IENT of C.  TOTALEV_SS fills the
  // equilibrium-row totals (SCOLDR, WCOLDR).
  F<int, const RArr2&, const IArr2&, RArr2&> TOTAL_SS, TOTAL_VB, TOTAL_CNB, TOTALEV_SS;

  // -- reactive-transport drivers
};

// Tables of stand-ins only, as for the other service tables (recording: the
// call is logged; reporting: it is also noted as not built).
// Variable K's columns as the generators read them (new- and old-time forms).
ChemistryServices::TransportColumns transport_columns(const Model& m, int K);

ChemistryServices recording_chemistry_services();
ChemistryServices reporting_chemistry_services();

}  // namespace qwm
