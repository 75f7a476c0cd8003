#pragma once
// The finite-strain state as the set-up leaves it when nothing is read from
// a deck: an empty deck on its unit, the print unit, and PRE_GMECH over the
// mesh's boundary tables.  `stem` names the files in the temporary folder.
#include <filesystem>
#include <fstream>
#include <string>

#include "mechanics/nonlinear/deck.hpp"
#include "setup/model.hpp"
#include "setup/state/mesh.hpp"

namespace qwm::bench {

inline void empty_finite_strain_state(Model& m, const std::string& stem, const char* print_ext) {
  const auto dir = std::filesystem::temp_directory_path();
  std::ofstream(dir / (stem + ".inp")).close();
  m.fid.IUNIT_GMECH = 1019;
  m.fid.IUNIT_GMPRINT = 1099;
  m.io.units.open(1019, dir / (stem + ".inp"));
  m.io.units.open(1099, dir / (stem + print_ext), true);
  m.gen.KMODM = 0;
  auto& ms = m.state.mesh;
  PRE_GMECH(m, {&ms.MBES, &ms.DCOSLB, &ms.ISB, &ms.NPBB, nullptr});
}

}  // namespace qwm::bench
