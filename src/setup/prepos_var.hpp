#pragma once
// Work state of the reaction-network decomposition: the tables that the
// chemistry readers fill and the decomposition steps share.  The species
// reader makes it, sized by the species and reaction counts (each at most
// kLimit), and the last step of the decomposition releases it; nothing after
// the set-up reads it.
//
// Rows are species 1..NOSP; reaction columns 1..NRXN are the equilibrium
// reactions in equilibrium order followed by the kinetic reactions in
// kinetic order; law rows (CNEW, IRACT1) are the equilibrium reactions
// followed by the kinetic-mineral laws.
#include "core/array.hpp"

namespace qwm {

struct PREPOS_VAR {
  static constexpr int kLimit = 200;  // species and reactions the work state holds

  PREPOS_VAR(int nosp, int nrxn, int nokir) : NOSP(nosp), NRXN(nrxn), NOKIR(nokir) {
    ENTHPS.allocate(nosp);
    AAW.allocate(nosp, nrxn);
    AAA.allocate(nosp, nrxn);
    IEQTYP.allocate(nrxn);
    INIKR.allocate(nokir);
    EKKW.allocate(nokir);
    FFKX.allocate(nokir);
    BBKX.allocate(nokir);
    NPARM.allocate(nokir);
    IDC.allocate(nosp);
    IW.allocate(nosp);
    AW.allocate(nosp, nrxn);
    AWK.allocate(nosp, nrxn);
    CW.allocate(nosp, nosp);
    CWK.allocate(nosp, nosp);
    ICID.allocate(nosp, nrxn);
    IWC.allocate(nosp);
    ITEMP.allocate(nosp);
    ITEMPC.allocate(nosp);
    IPTR.allocate(nrxn);
    IPTC.allocate(nrxn);
    IRACT.allocate(nrxn);
    IPTR1.allocate(nrxn);
    IPTC1.allocate(nrxn);
    IRACT1.allocate(nrxn);
    CNEW.allocate(nrxn, nosp);
    EKK.allocate(nrxn);
  }

  const int NOSP, NRXN, NOKIR;  // the sizes

  int NGEQR = 0;                           // copy of the number of equilibrium reactions
  RArr1 ENTHPS;                            // species enthalpies
  RArr2 AAW;                               // stoichiometry by global reaction number
  RArr2 AAA;                               // stoichiometry by reaction column
  IArr1 IEQTYP;                            // type code by global reaction number (0 adsorption)
  IArr1 INIKR;                             // global number of each kinetic reaction
  RArr1 EKKW, FFKX, BBKX;                  // log10 K, log10 forward and backward rate constants
  IArr1 NPARM;                             // parameters of each user rate law
  int LEQORD = 0, LEQEXC = 0, LEQUSR = 0;  // ends of the equilibrium blocks

  int IDECMP = 0;  // decomposition choice: 0 complete, 1 around suspected components
  IArr1 IDC;       // 1 for a suspected component species
  IArr1 IW;        // 1 for a species of some equilibrium reaction

  RArr2 AW, AWK;               // reduced stoichiometry; after the equilibrium pivots alone
  RArr2 CW, CWK;               // species combinations of the rows of AW, AWK
  IArr2 ICID;                  // 1 where a species belongs to a reaction
  IArr1 IWC;                   // 1 for a free species
  IArr1 ITEMP;                 // 1 for a pivot species
  IArr1 ITEMPC;                // 1 for a component of the incomplete decomposition
  IArr1 IPTR, IPTC, IRACT;     // pivots; dependence code per column
  IArr1 IPTR1, IPTC1, IRACT1;  // pivots of the laws; flag per law row
  int NRANK = 0, NPIVEQ = 0, NPIVMA = 0;
  RArr2 CNEW;  // law rows by species
  RArr1 EKK;   // modified log10 K per law row
  int NLAWEQ = 0, NLAWEX = 0, NLAWUS = 0, NLAWMN = 0;
};

}  // namespace qwm
