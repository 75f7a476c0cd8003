/*
 * Fills the set-up service table with the deck, mesh and list routines, using lambdas to pick each
 * routine's arguments out of the model. The results stay in the model, so LNDGEN must run before
 * CONECT and SURF, which read its lists.
 */
#include "input/services.hpp"

#include "input/general_deck.hpp"
#include "input/mesh_file.hpp"
#include "input/mesh_lists.hpp"
#include "setup/model.hpp"
#include "setup/state/mesh.hpp"

namespace qwm {

void register_input_services(SetupServices& s, ExecutiveServices&) {
  // -- general deck
  s.READGENERAL_01_NUM = READGENERAL_01_NUM;
  s.READGENERAL_02_TIME = READGENERAL_02_TIME;
  s.READGENERAL_03_CPRT = READGENERAL_03_CPRT;
  s.READGENERAL_04_MATRL = READGENERAL_04_MATRL;
  // -- mesh and geometry
  s.READ_MESH_FILE = [](Model& m) { READ_MESH_FILE(m, m.opt.IGEOM, m.geometry.IELTYP); };
  // Needs only the mesh, not LNDGEN's lists. A largest node-number difference of 7 within an
  // element gives IHALFB 7, IBAND 15 and IHBP 8.
  s.GET_MTRX_BAND = [](Model& m) {
    GET_MTRX_BAND(m, m.maxima.MXBW, m.setup_values.IBAND, m.setup_values.IHALFB,
                  m.setup_values.IHBP);
  };
  s.LNDGEN = [](Model& m) {
    auto& ms = m.state.mesh;
    LNDGEN(m, ms.LRN, ms.LRL, ms.NLRL, ms.NT, m.opt.IGEOM);
  };
  s.CONECT = [](Model& m) {
    auto& ms = m.state.mesh;
    // Sorts LRN in place, scanning at most NJBD entries per row; an NJBD still 0 would leave NT
    // and ND all 0.
    CONECT(ms.LRN, ms.ND, ms.NT, m.maxima.MAXNP, m.maxima.MXJBD, m.geometry.NJBD, m.gen.NNP);
  };
  s.SURF = [](Model& m) {
    auto& ms = m.state.mesh;
    // With NLRL still zero, no side would find a neighbouring element and all would count as
    // boundary.
    SURF(m, ms.LRL, ms.NLRL, ms.DCOSLB, ms.MBES, ms.ISB, ms.NPBB, m.opt.IGEOM);
  };
}

}  // namespace qwm
