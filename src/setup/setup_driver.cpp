#include "setup/setup_driver.hpp"

#include "setup/startup.hpp"
#include "setup/utilities.hpp"

namespace qwm {

void QWM_0_Setup(Model& m) {
  // Directories and the output folder tree.
  FIND_CURRENT_DIRECTORY(m);
  GET_WORKING_DIRECTORY(m);
  SET_INPUT_DIRECTORY(m);
  SET_OUTPUT_DIRECTORIES(m);

  // Control files and units.
  SET_IO_FILEID(m);
  READ_IO_FILENAME(m);
  OPEN_IO_FILES(m);

  // Array sizes.
  READMXA90_1(m);
  READMXA90_M(m);

  // Fixed dimensions.
  m.gen.NDIM = 2;
  m.gen.NIEDIM = 5;
  m.gen.NPEMAX = m.gen.NIEDIM - 1;

  // Machine precision and the values handed to the solvers.
  GET_MACHINE_PRECISION(m, 1.0);
  m.solv.EPSM_C = m.prec.EPSM;
  m.solv.EPSG = m.prec.SQEPSM;
  m.solv.CFLOOR = 1.0E-200;

  // Run-record settings.
  INPUT_MODULARIZED(m);
}

}  // namespace qwm
