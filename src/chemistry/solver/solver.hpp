#pragma once
// Newton-Raphson solution of one node's reaction network in three
// formulations: KINEQL (concentrations, complexed species eliminated through
// their mass-action laws), KINEQL_LOG (the same in base-10 logarithms) and
// KINEQL_FUL (every complexed species an unknown of its own, the fall-back of
// the other two).
//
// The batch driver fills one SpeciationCall per node and stage with the
// arrays it hands down (all owned by the caller and worked on in place) and
// calls the formulations through the chemistry seam.  Array members are
// pointers so that the driver can aim them at its own per-node copies; every
// pointer a formulation reads must be set.
#include <string>

#include "core/array.hpp"
#include "setup/reaction_node.hpp"
#include "setup/state.hpp"

namespace qwm {

struct Model;
struct ChemistryServices;

class PowerKeep;

struct SpeciationCall {
  // species state
  RArr1* CN = nullptr;     // in: start values; out: the solution
  RArr1* CW = nullptr;     // current iterate (the caller passes CW = CN)
  RArr1* CP = nullptr;     // values at the start of the step
  RArr1* CNLOG = nullptr;  // log10 of CN, CP, CW (KINEQL_LOG only)
  RArr1* CPLOG = nullptr;
  RArr1* CWLOG = nullptr;
  IArr2* ISCN = nullptr;  // the node's copy of the species table
  RArr1* VJ = nullptr;
  RArr1* GAMA = nullptr;
  RArr1* TOTAC = nullptr;  // component totals, then kinetic-variable totals
  IArr1* ICELI = nullptr;
  RArr1* RATE = nullptr;
  TArr1* SPECN = nullptr;
  RArr1* WTMOL = nullptr;
  // mass-action laws (rewritten by basis changes)
  IArr1* NSPQR = nullptr;
  RArr2* STCQR = nullptr;
  IArr2* MGSQR = nullptr;
  RArr1* EKQ = nullptr;
  RArr1* EKMQR = nullptr;
  IArr1* INIEQ = nullptr;
  IArr2* IRXN = nullptr;
  // minerals
  IArr1* INDPS = nullptr;
  IArr1* ITCPS = nullptr;
  RArr1* RIAP = nullptr;
  IArr1* IAP = nullptr;
  IArr1* INDTB = nullptr;
  RArr2* AW = nullptr;
  RArr2* RATEP = nullptr;  // (MAXNP, MXSPC); only row NP is written
  // Newton system: RE, ZM, IPVT sized MXNRU + MXSPV by the caller
  RArr2* ZM = nullptr;
  RArr1* RE = nullptr;
  IArr1* IPVT = nullptr;
  // phase parts of the component totals
  RArr1* TOTDC = nullptr;
  RArr1* TOTNA = nullptr;
  RArr1* TOTPC = nullptr;
  RArr1* TOTSC = nullptr;
  // kinetic reactions
  IArr1* NSPRT = nullptr;
  IArr1* NSPPD = nullptr;
  IArr1* KRTYP = nullptr;
  IArr2* MGSRT = nullptr;
  IArr2* MGSPD = nullptr;
  RArr2* STCRT = nullptr;
  RArr2* STCPD = nullptr;
  RArr1* BBK = nullptr;
  RArr1* BKMKR = nullptr;
  RArr1* FFK = nullptr;
  RArr1* FKMKR = nullptr;
  RArr1* AAA = nullptr;
  RArr1* RRATE = nullptr;
  RArr1* PRODF = nullptr;
  RArr1* PRODB = nullptr;
  IArr1* NSPLAW = nullptr;
  IArr2* IGSLAW = nullptr;
  RArr2* PARLAW = nullptr;
  RArr2* DEQS = nullptr;
  RArr2* DRXN = nullptr;
  IArr1* NSPKM = nullptr;
  RArr2* STCKM = nullptr;
  IArr2* MGSKM = nullptr;
  RArr1* EKM = nullptr;
  IArr1* KI = nullptr;
  // unknown numbering and role lists
  IArr1* JEQN = nullptr;
  IArr1* JEQNF = nullptr;
  IArr1* ISCMI = nullptr;
  IArr1* ISEQVI = nullptr;
  IArr1* ISEQMI = nullptr;
  IArr1* ISKISI = nullptr;
  IArr1* ISEQXI = nullptr;
  IArr1* ISEQSI = nullptr;
  // component and kinetic-variable tables
  IArr1* NSPCM = nullptr;
  IArr2* MGSCM = nullptr;
  RArr2* SPCCM = nullptr;
  IArr2* NSPKV = nullptr;  // column 1: species of each kinetic variable
  IArr1* INDTC = nullptr;
  IArr2* MGSKV = nullptr;
  RArr2* SPCKV = nullptr;
  IArr1* NKRKV = nullptr;
  IArr2* MGRKV = nullptr;
  RArr2* RXCKV = nullptr;
  RArr1* RAKVP = nullptr;
  RArr1* CKIV = nullptr;
  RArr1* CKIVP = nullptr;
  RArr1* TMIN = nullptr;
  RArr2* DTI = nullptr;  // (MAXNP, MXCKV): row NP holds the node's reaction time steps
  // basis-switch work (kept unchanged by the solver between BASWIT calls)
  IArr1* IDOLD = nullptr;
  IArr1* IDNEW = nullptr;
  IArr1* IWK = nullptr;
  IArr2* IWK2 = nullptr;
  IArr1* IDRANK = nullptr;
  IArr1* ICMN = nullptr;
  RArr2* ATEM = nullptr;
  RArr2* ATEK = nullptr;
  IArr2* MCMPRD = nullptr;  // user basis change; column 2 written at entry
  // exchange and surface tables
  IArr1* NOMZI = nullptr;
  IArr2* MGSZI = nullptr;
  IArr1* IONEX = nullptr;
  RArr1* CAP1A = nullptr;
  RArr1* CAP2A = nullptr;
  RArr1* SREAA = nullptr;
  IArr1* LNOA = nullptr;
  IArr1* LNBA = nullptr;
  RArr1* PSIDA = nullptr;
  // user mass-action laws
  IArr1* NSPUS = nullptr;
  IArr2* MGSUS = nullptr;
  RArr2* PARUS = nullptr;
  IArr2* MGSUS1 = nullptr;  // reduced lists, rebuilt per attempt
  IArr1* NSPUS1 = nullptr;

  // scalars
  int node_code = 0;       // the node's IB entry
  int precip_listing = 0;  // listings of present minerals and per-entry diagnostics
  int solve_report = 0;    // record after every linear solve
  int node_print = 0;      // print level of this node
  int KPR0 = 0;            // print level of the final material-balance report
  double TIME = 0.0;
  int ITM = 0;  // ITIME of the driver
  int NP = 0;   // node number
  int IALT = 0, IAPC = 0;
  int NPRECI = 0;  // in-out: number of present minerals
  int MAXNP = 0;
  double compress_term = 0.0;   // AFAN x CNSLDA of the node
  double moisture_term = 0.0;   // DLTHDT of the node
  int NSWCH = 0;                // switching allowance of KINEQL_LOG
  int* ISOLVR = nullptr;        // the solver-switch flag: 0 plain, 1 all species, 2 log
  double ionic = 0.0;           // out: aqueous ionic strength of the last ACOEF call
  PowerKeep* powers = nullptr;  // the node's kept powers, when the caller keeps them
  // out: TOTDC, TOTNA, TOTPC and TOTSC are the phase totals of the returned CN
  // and GAMA (nothing changed them since they were formed)
  bool totals_current = false;
};

// The three formulations (every effect goes through the call's arrays and
// the solver-switch flag).
void KINEQL(Model& m, SpeciationCall& c);
void KINEQL_LOG(Model& m, SpeciationCall& c);
void KINEQL_FUL(Model& m, SpeciationCall& c);

// A call aimed at the Model's one-node batch arrays (st.chem: CW is CWMOL,
// CP is CPMOL, ISCN the working copy ISCNW, BBK and FFK the node's BBKW and
// FFKW); the caller adds the flag ISOLVR and the node's scalars.
SpeciationCall model_call(Model& m);

// The node as the residual, derivative and Jacobian routines see it: the
// call's iterate, species table, time scales and node scalars, with the
// ionic strength of the last activity update.
ReactionNode speciation_node(const SpeciationCall& c, double ionic);

// Puts the three formulations into the chemistry seam.
void register_solver_services(ChemistryServices& s);

}  // namespace qwm
