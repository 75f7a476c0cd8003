/*
 * Fills the chemistry service table with the residual, rate, derivative and replacement routines,
 * and hooks the network check into set-up. The check runs after the decomposition it wraps.
 */
#include "chemistry/derivatives/derivatives.hpp"
#include "chemistry/residuals/residuals.hpp"

namespace qwm {

void register_reaction_residual_services(ChemistryServices& s, SetupServices& setup) {
  s.RESIDU = RESIDU;
  s.RESIDU_LOG = RESIDU_LOG;
  s.RESIDU_FUL = RESIDU_FUL;
  s.RKRXNS = RKRXNS;
  s.RKRXNS_LOG = RKRXNS_LOG;
  s.EMIN_KIS = EMIN_KIS;
  s.EMIN_INEX = EMIN_INEX;
  s.EMIN_EQS = EMIN_EQS;
  s.RESIDU_KIS = RESIDU_KIS;
  s.DERDEQ = DERDEQ;
  s.DERDEQ_LOG = DERDEQ_LOG;
  s.DERDRXN = DERDRXN;
  s.DERDRXN_LOG = DERDRXN_LOG;
  s.JADC = JADC;
  // The capture copies the present hook before the assignment replaces it. Calling
  // setup.PREPOS_08_IMOBL inside the body instead would make the hook call itself.
  setup.PREPOS_08_IMOBL = [decomposition = setup.PREPOS_08_IMOBL](Model& m) {
    decomposition(m);
    check_reaction_tables(m);
  };
}

}  // namespace qwm
