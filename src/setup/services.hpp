#pragma once
// The routines of other subsystems that the set-up order calls, reached
// through one table so that the order can be run and checked on its own.
// A routine whose subsystem is not built yet is a stand-in that only records
// its call in Model::seam_log; the subsystem that builds it puts the real
// routine into default_services().
#include <functional>
#include <string>

namespace qwm {

struct Model;

struct SetupServices {
  using Fn = std::function<void(Model&)>;
  // general deck, mesh and geometry
  Fn READGENERAL_01_NUM, READ_MESH_FILE, GET_MTRX_BAND, READGENERAL_02_TIME, READGENERAL_03_CPRT,
      READGENERAL_04_MATRL, READGENERAL_05_SPECIS, READGENERAL_06_RXNET, READGENERAL_07_CM,
      READGENERAL_08_ZRX_NUM, READGENERAL_09_WTMOL, LNDGEN, CONECT, SURF;
  // decomposition of the reaction network
  Fn PREPOS_01_DCOMP, PREPOS_02_PDCOMP, PREPOS_03_EQV, PREPOS_04_MASSACT, PREPOS_05,
      PREPOS_06_KM, PREPOS_07_SP, PREPOS_08_IMOBL;
  // initial and boundary conditions
  Fn FIDAT, FSSDAT, FBCDAT, IDAT, SSDAT, BCDAT, TIDAT, TSSDAT, TBCDAT;
  // fluid properties and nodal values
  Fn RHOMU0, NODVA0, NODVA1, NODVA2, NODVA3, NODVA4, NODVA5;
  // output, run records and restart
  Fn RESTART_SETUP, INPUT_CHEMWOFLOW, FRESH_CPUTIME_RECORD, SETUP_ITER_MESSAGE,
      GET_OUTPUT_VARIABLE_LIST;
  // linear-elastic geomechanics input
  Fn PRE_GMECH_LINR, SOILPROPND_LINR;
  // the executive
  Fn QWM43;
};

// The table a run uses: real routines where built, stand-ins elsewhere.
SetupServices default_services();

// A table of stand-ins only (every call recorded, nothing done).
SetupServices recording_services();

}  // namespace qwm
