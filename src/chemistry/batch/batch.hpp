#pragma once
// Batch chemistry of one node around the speciation solver: the driver that
// the node step calls, and the support routines the solver calls back
// (activity coefficients and corrected constants, the dense solve and the
// index sort, the precipitation set, the equation numbering of minerals, the
// basis switches, kinetic-variable rates, phase totals and the node
// printout), with the boundary totals of the reaction-extent rows.
//
// The reaction tables (ISCMI.., NSPQR/MGSQR/STCQR, NSPKM/MGSKM/STCKM, KI,
// MCMPRD, ...) are the shared ones of Model::state.chem; the basis switches
// rewrite them in place for the length of one solve.  Counts come from
// Model::chem_counts and the activity options from Model::reaction_numerics.
#include <functional>

#include "core/array.hpp"

namespace qwm {

struct Model;
struct ChemistryServices;
struct SpeciationCall;

// One call of the batch driver: what the node step hands in besides the
// one-node batch arrays of Model::state.chem, which it fills before the call:
// TOTAC (component totals, then kinetic-variable totals), CWMOL (the
// guesses, the driver's CW), CPMOL (its CP), EKQ and EKM at the node
// temperature, INDPS; and RATEP, CAP1A, CAP2A, SREAA as the solver reads
// them.  On return the node's results are in CN, CWMOL, GAMA, RATE, RRATE,
// RAKIV, TOTDC, TOTNA, TOTPC, TOTSC, INDPS and NPRECI, and the node's row
// of RATE_K is written.
struct BatchCall {
  int node = 0;                                 // node number (NPNP)
  int ITIME = 0;                                // stage: < 0 initial, 0 steady, > 0 transient step
  int iteration = 0;                            // coupling-iteration number of the node step
  int print_level = 0;                          // 0 no printout, else the level of LPOUT
  double time = 0.0;                            // simulation time of the stage
  int IALT = 0, IAPC = 0, ICOND = 0, IITR = 0;  // general-deck switches, handed on
  int IB = 0;                                   // the node's entry of IB
  int MAXNP = 0;                                // extent of IB
  double afan_cnslda = 0.0;                     // the node's AFAN x CNSLDA
  double DLTHDT = 0.0;                          // the node's DLTHDT
  int NPRECI = 0;                               // in and out: the node's count of present minerals
  // The rate constants at the node temperature (null: st.chem.FFKW, BBKW),
  // the node's reaction time scales (null: none handed on) and a Newton
  // system large enough for the all-species formulation (null: st.chem's
  // ZM, RE, IPVT).
  const RArr1* FFK = nullptr;
  const RArr1* BBK = nullptr;
  RArr1* DTI = nullptr;
  RArr2* ZM = nullptr;
  RArr1* RE = nullptr;
  IArr1* IPVT = nullptr;
};

// The three formulations of the speciation solver as the driver calls them
// (Model::chemistry_services in a run; recording fakes in tests).  A formulation that
// gives up leaves Model::batch.ISOLVR at 1.
struct SpeciationSolvers {
  std::function<void(Model&, SpeciationCall&)> KINEQL, KINEQL_LOG, KINEQL_FUL;
};

// Other stages call the routines of this header directly, except BATCHRXN,
// TOTAL2RS, NPPT, DISOLV, BASWIT and LPOUT, which they reach through the
// chemistry service table (Model::chemistry_services).

// -- batch driver ----------------------------------------------------------

// One node's batch chemistry with the given solvers.
void BATCHRXN(Model& m, BatchCall& call, const SpeciationSolvers& solvers);

// The solvers as the driver reaches them through the chemistry service
// table (forwarders: nothing is copied per node).
const SpeciationSolvers& table_solvers();

// -- unit factors, phase totals, kinetic-variable rates -------------------

// The two unit factors of the current concentrations: aqueous =
// CN(water) x WTMOL(water) x CUNIT (1 without a water species), gas =
// CN(air) while the air species is a species (0 otherwise).
void CNUT2CF(const Model& m, const RArr1& WTMOL, const RArr1& CN, double& aqueous, double& gas);

// The factor by which species s (of type code type) enters a component
// total: the gas factor for type 3, 1 for exchanger species 601..699, the
// aqueous factor otherwise; 1 for the water and the air species themselves.
inline double species_factor(int s, int type, int water, int air, double aqueous, double gas) {
  if (s == water || s == air) return 1.0;
  if (type == 3) return gas;
  if (type >= 601 && type <= 699) return 1.0;
  return aqueous;
}
// The same with the water and air species of the Model.
double species_factor(const Model& m, int s, int type, double aqueous, double gas);

// Dissolved, gas, precipitated and sorbed part of every component total from
// the species concentrations (H+ as CN / GAMA, e- nothing, a type above 700
// resets the dissolved part at its place in the list).
void TOTDNP(const Model& m, const RArr1& CN, const RArr1& GAMA, const IArr2& ISCN,
            const RArr1& WTMOL, RArr1& TOTDC, RArr1& TOTNA, RArr1& TOTPC, RArr1& TOTSC);

// Rate of every kinetic variable from the kinetic-reaction rates.
void KIVRAT(const Model& m, const RArr1& RRATE, RArr1& RAKIV);

class PowerKeep;

// -- activity coefficients and corrected constants --------------------------

// GAMA of every species from the ionic strength of its phase; AIONCP the
// aqueous ionic strength computed from CW whatever IACTC says.  The powers
// are taken through `keep` when one is given (the same results); with
// `only` > 0 the coefficient of that species alone is formed (the others
// are left as they are).
void ACOEF(const Model& m, const RArr1& CW, const RArr1& VJ, const IArr2& ISCN, RArr1& GAMA,
           double& AIONCP, PowerKeep* keep = nullptr, int only = 0);
// EKMQR of every equilibrium row from EKQ and GAMA.
void MODIFK(const Model& m, const RArr1& EKQ, const RArr1& GAMA, const IArr2& ISCN, RArr1& EKMQR,
            PowerKeep* keep = nullptr);
// FKMKR and BKMKR of every kinetic reaction from FFK, BBK and GAMA.
void MODBFK(const Model& m, const RArr1& BBK, const RArr1& FFK, const RArr1& GAMA, RArr1& BKMKR,
            RArr1& FKMKR, PowerKeep* keep = nullptr);

// -- dense solve and index sort ---------------------------------------------

// Solves A X = R of order M by Gaussian elimination with complete pivoting:
// R gets the solution, A is destroyed, IPIV the column offsets.  IER 0, K-1
// when the pivot of step K first fell to EPS x the largest element or
// below, -1 for M <= 0 or an exactly singular matrix.  NMAX is the declared
// extent; M above it stops the run.
void DGELG(RArr1& R, RArr2& A, IArr1& IPIV, int NMAX, int M, double EPS, int& IER);

// IAP(1..N): indices ordering RIAP(1..N) ascending (heap sort, the keys left
// in place).  N <= 0 returns without writing.
void INDEXX(int NMAX, int N, const RArr1& RIAP, IArr1& IAP);

// -- precipitation set -------------------------------------------------------

// Mineral entries of JEQN (JEQNF with full): present minerals numbered after
// the fixed block in mineral order, absent ones 0.
void MSP2EQ(const Model& m, const IArr1& INDPS, IArr1& JEQN);
void MSP2EQF(const Model& m, const IArr1& INDPS, IArr1& JEQNF);

// One call of the precipitation set (NPPT): the node's arrays it reads and
// rewrites.
struct PrecipitationCall {
  IArr2& ISCN;   // the node's working species table (kinetic minerals held or freed)
  IArr1& ICELI;  // out: 1 for the species columns the fixed species and the set took
  IArr1& IAP;    // work: the minerals' rows of the phase rule, and their matrix
  RArr2& AW;
  const RArr1& CW;
  const RArr1& GAMA;
  const RArr1& RIAP;   // saturation ratio of each mineral (re-evaluation)
  const IArr1& INDTB;  // the minerals by increasing RIAP (re-evaluation)
  IArr1& ITCPS;        // re-evaluation: nonzero for the minerals kept; cleared at set-up
  IArr1& INDPS;        // out: the pivot column of each present mineral, 0 absent
  int& NPRECI;         // present minerals
  int& NPRECT;         // precipitated species (present minerals and free kinetic ones)
  int& NPCHG;          // in: -1 set-up, 0 re-evaluation, other both; out: changes made
};
// The node's precipitation set and the phase rule.
void NPPT(Model& m, const PrecipitationCall& c);
// The precipitation set that node NP's species leave (a restart, whose files
// hold the species but not the set): the minerals held at fixed activity and
// those of positive amount join in mineral order, as a re-evaluation joins
// the present ones, into INDPSO(NP, .) and NPRECIO(NP).
void restored_precipitation_set(Model& m, int NP);
// One call of DISOLV: the counts and arrays of the node's precipitation set.
struct DissolutionCall {
  int& NPRECI;  // present minerals
  int& NPRECT;  // precipitated species
  IArr1& INDPS;
  const IArr1& ITCPS;  // 1: the mineral's amount stayed at zero
  IArr1& ICELI;
  IArr2& ISCN;  // the node's working species table
};
// Takes out of the set the minerals whose amount stayed at zero.
void DISOLV(const Model& m, const DissolutionCall& c);

// -- role lists and basis switches -------------------------------------------

// Role lists from columns 4 and 5 of ISCN.
void INVERSE(Model& m, const IArr2& ISCN);

// Number of components whose MCMPRD column 1 names a species in 1..NOSP.
int mineral_component_replacements(const Model& m);

// Undoes the mineral-component switch of BASWITC exactly once: by restore(),
// or when it goes out of scope (any return or throw of the solver).
class BasisSwitchGuard {
 public:
  BasisSwitchGuard() = default;
  BasisSwitchGuard(Model& m, IArr2& ISCN, RArr1& CN, RArr1& CW, IArr1& JEQN)
      : m_(&m), iscn_(&ISCN), cn_(&CN), cw_(&CW), jeqn_(&JEQN) {}
  BasisSwitchGuard(const BasisSwitchGuard&) = delete;
  BasisSwitchGuard& operator=(const BasisSwitchGuard&) = delete;
  BasisSwitchGuard(BasisSwitchGuard&& o) noexcept { take(o); }
  BasisSwitchGuard& operator=(BasisSwitchGuard&& o) noexcept;
  ~BasisSwitchGuard();
  // Switch back (mode 2) now; later calls do nothing.
  void restore();
  bool active() const { return m_ != nullptr; }

 private:
  void take(BasisSwitchGuard& o) noexcept;
  Model* m_ = nullptr;
  IArr2* iscn_ = nullptr;
  RArr1 *cn_ = nullptr, *cw_ = nullptr;
  IArr1* jeqn_ = nullptr;
};

// Mode 1 of the mineral-component switch: sets MCMPRD column 2 to ISCMI,
// exchanges every component that has a replacement species and returns the
// guard that switches back.  Stops, before any change, when a replacement
// species is outside 1..NOSP, is not of role 3, is the component species
// itself or its law lacks the component species.  JEQN is the caller's
// numbering (JEQNF in the all-species formulation).
[[nodiscard]] BasisSwitchGuard BASWITC(Model& m, IArr2& ISCN, RArr1& CN, RArr1& CW, IArr1& JEQN);

// Automatic basis switch (MODE 1) and restore (MODE 2) of the Newton
// solver's switching loop; work arrays IDOLD, IDNEW, IWK, IWK2, IDRANK,
// ATEM, ATEK and ICMN are those of Model::state.chem, kept between the two.
struct BasisSwitchPass {
  int ITM = 0, ITER = 0, KTER = 0, ISWCH = 0, NPNP = 0;  // printed
};
struct BasisSwitchCall {
  // MODE 1: in the switches asked for (rule 1: of ICMN(1..NSCH)), out those
  // made; MODE 2: in those to undo, out 0.
  int& NSCH;
  IArr2& ISCN;  // the node's working species table
  IArr1& ICELI;
  const RArr1& CN;
  IArr1& JEQN;
  int ISELCT;  // 1 flagged rule, otherwise concentration rule
  int MODE;    // 1 switch, 2 restore
  BasisSwitchPass pass;
};
void BASWIT(Model& m, const BasisSwitchCall& c);

// -- printout ---------------------------------------------------------------

// The arrays of a node that LPOUT prints besides the shared tables.
struct NodePrint {
  const RArr1 &TOTAC, &TOTDC, &TOTNA, &TOTPC, &TOTSC;
  const RArr1 &CN, &GAMA, &RATE;
  const RArr1 &EKMQR, &EKQ, &BBK, &BKMKR, &FFK, &FKMKR;
};
// Detailed chemistry of a node into the main printout at print level level.
void LPOUT(Model& m, const NodePrint& p, int level, int ITIME, double time);

// -- boundary totals ---------------------------------------------------------

// One call of TOTAL2RS: reaction-extent row `row` over the first `nsides`
// sides of one side kind.
struct RowTotalsCall {
  int row;
  const IArr2& ISCN;
  const RArr2& CP;     // (profile, species)
  const IArr2& IDTYP;  // (side, species): the profile of each species
  int nsides;
  RArr1& C;  // out: (side)
};
// C(i), i = 1..nsides: sum over the species of reaction-extent row `row` of
// coefficient x CP(IDTYP(i, s), s), aqueous and gas species with a profile
// only.  A profile number outside 0..profile extent stops the run.
void TOTAL2RS(const Model& m, const RowTotalsCall& c);
// The older totals of one entry: reaction-extent rows (TOTAL2R), components
// and kinetic variables (TOTAL2), and both with all species types in TP
// (TOTAL1).
void TOTAL2R(const Model& m, int entry, const IArr2& ISCN, const RArr2& CP, const IArr2& IDTYP,
             RArr2& C);
void TOTAL2(const Model& m, int entry, const IArr2& ISCN, const RArr2& CP, const IArr2& IDTYP,
            RArr2& C);
void TOTAL1(const Model& m, int entry, const IArr2& ISCN, const RArr2& CP, const IArr2& IDTYP,
            RArr2& TP, RArr2& C);

// -- enthalpy factor -----------------------------------------------------------

// exp(DH (TK - TK0) / (RGAS TK TK0)); a zero gas constant or temperature
// stops the run, naming it.
double DEMPRC(double DH, double RGAS, double TK, double TK0);
// ENTHPD(j, c) = ENTHP(j, c) x DEMPRC(ENTHP(j, c), GASCNT, TK, TEMPK), j = 1..N.
void UPDATE_ENTHP(const Model& m, int N, const RArr2& ENTHP, RArr2& ENTHPD, double TK);

// Puts the routines of this area into the chemistry service table.
void register_batch_services(ChemistryServices& s);

}  // namespace qwm
