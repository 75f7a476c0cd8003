#pragma once
// The reviewed networks of the decomposition tests.
#include "chemistry/network_deck.hpp"

namespace qwm::testing {

// Carbonate system with calcite at equilibrium, water the first species.
inline Network carbonate_equilibrium() {
  Network n;
  n.species("H2O").species("H+").species("OH-").species("CO3-2").species("HCO3-");
  n.species("H2CO3").species("Ca+2").species("CALCITE", 4, 0);
  n.water = 1;
  n.suspected = {1, 2, 4, 7};
  n.eq("H+ + CO3-2 = HCO3-", 10.33);
  n.eq("H+ + HCO3- = H2CO3", 6.35);
  n.eq("Ca+2 + CO3-2 = CALCITE", 8.48, -2);
  n.eq("H2O = H+ + OH-", -14.0);
  n.eq("2 H+ + CO3-2 = H2CO3", 16.68);
  return n;
}

// Surface complexation and fluorite, without water; two kinetic reactions.
inline Network surface_fluorite(bool with_g5 = true) {
  Network n;
  n.species("H+").species("SOH", 501, 0).species("SOH2+", 501, 0).species("SO-", 501, 0);
  n.species("Ca+2").species("F-").species("FLUORITE", 4, 0).species("CaF+");
  n.suspected = {1, 2, 5, 6};
  n.extra5 = "ADSORPTION\n0 1\n";
  n.eq("SOH + H+ = SOH2+", 7.29);
  n.eq("SOH = SO- + H+", -8.93);
  n.eq("Ca+2 + F- = CaF+", 0.94);
  n.kin("Ca+2 + 2 F- = FLUORITE", 2, 0.0, 0.0, 10.6);
  if (with_g5) n.kin("SOH2+ = SO- + 2 H+", 1);
  return n;
}

// Carbonate system with kinetic calcite: the network of the end-to-end case.
inline Network carbonate_kinetic(double volmol = 0.0369) {
  Network n;
  n.species("H2O").species("H+").species("Ca+2").species("CO3-2").species("OH-");
  n.species("HCO3-").species("H2CO3").species("CaHCO3+").species("CaCO3(aq)");
  n.species("CALCITE", 4, 0, volmol);
  n.water = 1;
  n.suspected = {1, 2, 3, 4};
  n.eq("H2O = H+ + OH-", -14.0);
  n.eq("H+ + CO3-2 = HCO3-", 10.33);
  n.eq("2 H+ + CO3-2 = H2CO3", 16.68);
  n.eq("Ca+2 + HCO3- = CaHCO3+", 1.11);
  n.eq("Ca+2 + CO3-2 = CaCO3(aq)", 3.22);
  n.kin("Ca+2 + CO3-2 = CALCITE", 2, 2.0, -6.48, 8.48);
  return n;
}

}  // namespace qwm::testing
