#pragma once
// One node's state as the reaction residuals, rates and derivatives see it,
// and the work arrays of those routines.  The per-node values that differ
// between callers (the Newton iterate, its logarithms, the node's copy of the
// species table, the node scalars) travel in ReactionNode; the chemistry
// tables, the corrected constants (EKMQR, FKMKR, BKMKR), the batch arrays
// (TOTAC, INDPS, CKIV, CKIVP, RAKVP), the rate outputs (RRATE, AAA, PRODF,
// PRODB), the adsorbent values (CAP1A, CAP2A, SREAA, PSIDA) and the Newton
// system (RE, ZM, DEQS, DRXN) are read from and written to Model::state.chem.
#include <cstdint>
#include <vector>

#include "core/array.hpp"

namespace qwm {

struct ReactionNode {
  // Current values: activities of the hydrogen ion and the electron,
  // concentrations of every other species.  The derivative and replacement
  // routines change single entries and put them back bit for bit.
  RArr1* CW = nullptr;
  // Base-10 logarithms of CW (logarithmic formulation; -99 for values below
  // 1e-99), perturbed and restored like CW.
  RArr1* CWLOG = nullptr;
  const RArr1* CP = nullptr;     // values at the previous time level
  const RArr1* CPLOG = nullptr;  // their logarithms (logarithmic formulation)
  const RArr1* GAMA = nullptr;   // activity coefficients
  const IArr2* ISCN = nullptr;   // the node's copy of the species table
  // Inverse reaction time step of each transported variable: DTI(node, v).
  const RArr2* DTI = nullptr;
  int node = 1;
  int IB = 0;    // the node's chemistry boundary code
  double p = 0;  // compressibility term, AFAN * CNSLDA of the node
  double q = 0;  // moisture-rate term, DLTHDT of the node
  double I = 0;  // ionic strength of the current iterate (mol/l)
  double TIME = 0;
  // The formulation now running is Model::batch.ISOLVR (0 plain, 1 full,
  // 2 logarithmic).

  double dti(int v) const { return (*DTI)(node, v); }
};

// Work arrays of the replacement values, sized once from the maxima.
struct ReactionResidualWork {
  RArr1 RRATE1;        // saved rates (kinetic reactions)
  RArr1 CWLCL, CPLCL;  // trial and previous values of a kinetic variable's species

  // The terms of every component sum as the component walk visits them,
  // for the residual and Jacobian rows: row i's terms are
  // first[i - 1] .. first[i] - 1 (first empty: no list, the walk serves).
  // Formed for the tables held in `key` and formed again only when they
  // change; the held status is tested at use.
  struct ComponentSums {
    struct Term {
      int species, slot;     // species and its slot in the component's list
      unsigned char factor;  // unit factor: 0 one, 1 aqueous, 2 gas
      unsigned char flags;   // ComponentSumFlags
    };
    std::vector<int> key, first;
    std::vector<Term> terms;
    std::uint64_t generation = 0;  // counts the forms of the lists
    std::uint64_t checked = 0;     // the fixed stretch of the last key check
  } sums;

  // Stretches of fixed tables: while a caller vouches that no table a kept
  // list rests on changes (the Newton solver between the points where it
  // may rewrite them), `fixed` numbers the stretch and every kept list
  // checks its key once in it; 0: no stretch, every use checks.
  std::uint64_t fixed = 0, stretches = 0;

  // The exchange site of each ion-exchange law (law rows sites_from ..
  // sites_from + size - 1), formed when a stretch opens and read in that
  // stretch (sites_fixed) instead of a walk of the law at every residual
  // and derivative.
  std::vector<int> exchange_sites;
  int sites_from = 0;
  std::uint64_t sites_fixed = 0;
};

// Flags of a component-sum term.
enum ComponentSumFlags : unsigned char {
  kSumHydrogen = 1,     // the hydrogen ion: value over its activity coefficient
  kSumAqueous = 2,      // enters the aqueous unit-factor sum (water column)
  kSumGas = 4,          // enters the gas unit-factor sum (air column)
  kSumStatusTested = 8  // a kinetic mineral: passed over while at status 1
};

}  // namespace qwm
