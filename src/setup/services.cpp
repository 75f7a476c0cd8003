#include "setup/services.hpp"

#include "chemistry/decomposition/decomposition.hpp"
#include "input/general_deck.hpp"
#include "input/mesh_file.hpp"
#include "input/mesh_lists.hpp"
#include "setup/model.hpp"

namespace qwm {

namespace {

SetupServices::Fn record(const char* name) {
  return [name](Model& m) { m.seam_log.emplace_back(name); };
}

}  // namespace

SetupServices recording_services() {
  SetupServices s;
#define QWM_STANDIN(n) s.n = record(#n)
  QWM_STANDIN(READGENERAL_01_NUM);
  QWM_STANDIN(READ_MESH_FILE);
  QWM_STANDIN(GET_MTRX_BAND);
  QWM_STANDIN(READGENERAL_02_TIME);
  QWM_STANDIN(READGENERAL_03_CPRT);
  QWM_STANDIN(READGENERAL_04_MATRL);
  QWM_STANDIN(READGENERAL_05_SPECIS);
  QWM_STANDIN(READGENERAL_06_RXNET);
  QWM_STANDIN(READGENERAL_07_CM);
  QWM_STANDIN(READGENERAL_08_ZRX_NUM);
  QWM_STANDIN(READGENERAL_09_WTMOL);
  QWM_STANDIN(LNDGEN);
  QWM_STANDIN(CONECT);
  QWM_STANDIN(SURF);
  QWM_STANDIN(PREPOS_01_DCOMP);
  QWM_STANDIN(PREPOS_02_PDCOMP);
  QWM_STANDIN(PREPOS_03_EQV);
  QWM_STANDIN(PREPOS_04_MASSACT);
  QWM_STANDIN(PREPOS_05);
  QWM_STANDIN(PREPOS_06_KM);
  QWM_STANDIN(PREPOS_07_SP);
  QWM_STANDIN(PREPOS_08_IMOBL);
  QWM_STANDIN(FIDAT);
  QWM_STANDIN(FSSDAT);
  QWM_STANDIN(FBCDAT);
  QWM_STANDIN(IDAT);
  QWM_STANDIN(SSDAT);
  QWM_STANDIN(BCDAT);
  QWM_STANDIN(TIDAT);
  QWM_STANDIN(TSSDAT);
  QWM_STANDIN(TBCDAT);
  QWM_STANDIN(RHOMU0);
  QWM_STANDIN(NODVA0);
  QWM_STANDIN(NODVA1);
  QWM_STANDIN(NODVA2);
  QWM_STANDIN(NODVA3);
  QWM_STANDIN(NODVA4);
  QWM_STANDIN(NODVA5);
  QWM_STANDIN(RESTART_SETUP);
  QWM_STANDIN(INPUT_CHEMWOFLOW);
  QWM_STANDIN(FRESH_CPUTIME_RECORD);
  QWM_STANDIN(SETUP_ITER_MESSAGE);
  QWM_STANDIN(GET_OUTPUT_VARIABLE_LIST);
  QWM_STANDIN(PRE_GMECH_LINR);
  QWM_STANDIN(SOILPROPND_LINR);
  QWM_STANDIN(QWM43);
#undef QWM_STANDIN
  return s;
}

SetupServices default_services() {
  SetupServices s = recording_services();
  // Real routines replace their stand-ins here as their subsystems are built.
  // -- general deck
  s.READGENERAL_01_NUM = READGENERAL_01_NUM;
  s.READGENERAL_02_TIME = READGENERAL_02_TIME;
  s.READGENERAL_03_CPRT = READGENERAL_03_CPRT;
  s.READGENERAL_04_MATRL = READGENERAL_04_MATRL;
  // -- chemistry deck (sections 5 to 9) and reaction-network decomposition
  use_chemistry_deck(s);
  // -- mesh and geometry
  s.READ_MESH_FILE = [](Model& m) { READ_MESH_FILE(m, m.opt.IGEOM, m.mesh.IELTYP); };
  s.GET_MTRX_BAND = [](Model& m) {
    GET_MTRX_BAND(m, m.mx.MXBW, m.drv.IBAND, m.drv.IHALFB, m.drv.IHBP);
  };
  s.LNDGEN = [](Model& m) {
    auto& ms = m.st.mesh;
    LNDGEN(m, ms.LRN, ms.LRL, ms.NLRL, ms.NT, m.opt.IGEOM);
  };
  s.CONECT = [](Model& m) {
    auto& ms = m.st.mesh;
    CONECT(ms.LRN, ms.ND, ms.NT, m.mx.MAXNP, m.mx.MXJBD, m.mesh.NJBD, m.gen.NNP);
  };
  s.SURF = [](Model& m) {
    auto& ms = m.st.mesh;
    SURF(m, ms.LRL, ms.NLRL, ms.DCOSLB, ms.MBES, ms.ISB, ms.NPBB, m.opt.IGEOM);
  };
  return s;
}

}  // namespace qwm
