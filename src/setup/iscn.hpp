#pragma once
// The species table ISCN(species, column): five integer columns per species.
// Columns 1 to 3 come from the chemistry data base, 4 and 5 from the
// decomposition of the reaction network.
#include "core/array.hpp"

namespace qwm::species {

// Columns.
inline constexpr int kType = 1;      // type code (below)
inline constexpr int kMobility = 2;  // 1 mobile, 0 immobile
inline constexpr int kStatus = 3;    // 0 free, 1 or 3 held fixed
inline constexpr int kRole = 4;      // role in the reaction network (below)
inline constexpr int kIndex = 5;     // position within the role's list

// Type codes (column 1).
inline constexpr int kAqueous = 1, kGas = 3, kMineral = 4;
// Bases of the type-code ranges: 501 to 599 adsorbed on adsorbent (code -
// kAdsorbed), 601 to 699 on exchange site (code - kExchanged), 701 to 799
// the surface-plane electrostatic pseudo-species of an adsorbent (code -
// kSurfacePlane), 801 and above the beta-plane ones (code - kBetaPlane).
inline constexpr int kAdsorbed = 500, kExchanged = 600, kSurfacePlane = 700, kBetaPlane = 800;

// Mobility codes (column 2).
inline constexpr int kImmobile = 0, kMobile = 1;

// Status codes (column 3): 3 holds the species fixed for the whole run (the
// coupling passes over its component), 1 for the current solve.
inline constexpr int kFree = 0, kHeld = 1, kFixed = 3;

// Roles (column 4), each with its list of species: components (ISCMI),
// kinetic variables (ISKISI), equilibrium laws (ISEQVI), mineral laws
// (ISEQMI), exchange laws (ISEQXI), user laws (ISEQSI).
inline constexpr int kComponent = 1, kKinetic = 2, kEquilibriumLaw = 3, kMineralLaw = 4,
                     kExchangeLaw = 5, kUserLaw = 6;

// A mineral (solid) species.
inline bool is_solid(const IArr2& ISCN, int s) { return ISCN(s, kType) == kMineral; }
// Held fixed: status 1 or 3.
inline bool is_held(int status) { return status == kHeld || status == kFixed; }
inline bool is_held(const IArr2& ISCN, int s) { return is_held(ISCN(s, kStatus)); }

// Volume fraction of the minerals at node n: CMINER(n, s) * VOLMOL(s) summed
// over the minerals in species order from 0.0 (flow, boundaries and transport
// rely on the one order).
inline double mineral_volume(const IArr2& ISCN, const RArr2& CMINER, const RArr1& VOLMOL, int NOSP,
                             int n) {
  double sum = 0.0;
  for (int s = 1; s <= NOSP; ++s)
    if (is_solid(ISCN, s)) sum += CMINER(n, s) * VOLMOL(s);
  return sum;
}

}  // namespace qwm::species
