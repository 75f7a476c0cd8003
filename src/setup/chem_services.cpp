#include "setup/chem_services.hpp"

#include "setup/model.hpp"
#include "setup/standin.hpp"

namespace qwm {

ChemistryServices::TransportColumns transport_columns(const Model& m, int K) {
  const auto& c = m.st.chem;
  return {column(c.COLD, K), column(c.CSTAR, K), column(c.P, K),
          column(c.POLD, K), column(m.st.mat.RLD, K), column(c.S, K),
          column(c.SOLD, K), column(c.TP, K),      slab(m.st.mat.RMTRX, K),
          slab(m.st.track.RLGRNR, K)};
}

namespace {
using standin_detail::standin;

ChemistryServices chemistry_standins(bool report) {
  [[maybe_unused]] ChemistryServices s;
  [[maybe_unused]] const bool r = report;
#define QWM_STANDIN(n) s.n = standin(#n, r)
  // -- batch reaction driver and speciation support
  QWM_STANDIN(BATCHRXN);
  QWM_STANDIN(TOTAL2RS);
  QWM_STANDIN(NPPT);
  QWM_STANDIN(DISOLV);
  QWM_STANDIN(BASWIT);
  QWM_STANDIN(LPOUT);

  // -- speciation solvers
  QWM_STANDIN(KINEQL);
  QWM_STANDIN(KINEQL_LOG);
  QWM_STANDIN(KINEQL_FUL);

  // -- reaction residuals, ion exchange, electrostatics and rate laws
  QWM_STANDIN(RESIDU);
  QWM_STANDIN(RESIDU_LOG);
  QWM_STANDIN(RESIDU_FUL);
  QWM_STANDIN(RKRXNS);
  QWM_STANDIN(RKRXNS_LOG);
  QWM_STANDIN(EMIN_KIS);
  QWM_STANDIN(EMIN_INEX);
  QWM_STANDIN(EMIN_EQS);
  QWM_STANDIN(RESIDU_KIS);
  QWM_STANDIN(DERDEQ);
  QWM_STANDIN(DERDEQ_LOG);
  QWM_STANDIN(DERDRXN);
  QWM_STANDIN(DERDRXN_LOG);
  QWM_STANDIN(JADC);

  // -- reaction Jacobian assembly
  QWM_STANDIN(JACOB);
  QWM_STANDIN(JACOB_LOG);
  QWM_STANDIN(JACOB_FUL);

  // -- user rate laws and mass-action laws
  QWM_STANDIN(RUSRLW);
  QWM_STANDIN(RUSRLW_LOG);
  QWM_STANDIN(USERMA);
  QWM_STANDIN(USERMA_LOG);

  // -- node chemistry step and node Jacobian
  QWM_STANDIN(OCSPIT);

  // -- reactive element assembly and equation generators
  QWM_STANDIN(ASEMBL);
  QWM_STANDIN(ASEMBL_LGRN);
  QWM_STANDIN(ASEMBL_S);
  QWM_STANDIN(ASEMBL_EQR);
  QWM_STANDIN(EQNGEN_F);
  QWM_STANDIN(EQNGEN_P);
  QWM_STANDIN(EQNGEN_S);
  QWM_STANDIN(EQNGEN_R);
  QWM_STANDIN(EQNGENL_F);
  QWM_STANDIN(EQNGENL_P);

  // -- transport solve, transport boundary conditions and totals
  QWM_STANDIN(TRANSP);
  QWM_STANDIN(TRANSP_S);
  QWM_STANDIN(ADVBC);
  QWM_STANDIN(ADVBC_S);
  QWM_STANDIN(TOTAL_DB);
  QWM_STANDIN(TOTAL_SS);
  QWM_STANDIN(TOTAL_VB);
  QWM_STANDIN(TOTAL_CNB);
  QWM_STANDIN(TOTALEV_SS);

  // -- reactive-transport drivers

#undef QWM_STANDIN
  return s;
}

}  // namespace

ChemistryServices recording_chemistry_services() { return chemistry_standins(false); }
ChemistryServices reporting_chemistry_services() { return chemistry_standins(true); }

}  // namespace qwm
