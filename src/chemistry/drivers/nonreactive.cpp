// Non-reactive transport drivers: per-component fixed-point iteration of
// assembly and solve, steady (CHEMIS_S) and transient (CHEMIT_S).
#include <cmath>
#include <string>

#include "chemistry/drivers/drivers.hpp"
#include "core/column_view.hpp"
#include "core/format.hpp"
#include "setup/model.hpp"
#include "tracking/tracking.hpp"

namespace qwm {

namespace {

void print(Model& m, const std::string& text) {
  if (m.fid.IUNIT_PRINT != 0 && m.io.units.is_open(m.fid.IUNIT_PRINT))
    m.unit(m.fid.IUNIT_PRINT).write(text);
}

void reset_dti(Model& m) {
  auto& DTI = m.st.chem.DTI;
  const double r = 1.0 / m.opt.DELT;
  for (int NP = 1; NP <= m.gen.NNP; ++NP) DTI(NP, 1) = r;
}

// Iteration of component K from its start values TW(., K): assemble, solve,
// measure, record, print, relax, test.  Returns true when converged; ITER is
// the last iteration run.
bool iterate_component(Model& m, int K, double TOLSOL, double TOL, int KPRF, int& ITER) {
  auto& c = m.st.chem;
  auto& T = c.T;
  auto& TW = c.TW;
  const auto& IB = m.st.mesh.IB;
  const int NNP = m.gen.NNP;
  const double OME = m.opt.OME;
  auto& DIFMAX = m.rtd.DIFMAX;
  for (int IT = 1; IT <= m.opt.NITER; ++IT) {
    ITER = IT;
    m.csvc.ASEMBL_S(m, K);
    m.csvc.TRANSP_S(m, K, TOLSOL, m.opt.IITR, KPRF);
    DIFMAX = -2.0;
    int KMX = 1, NPMAX = 1;
    for (int NP = 1; NP <= NNP; ++NP) {
      if (IB(NP) == 1) continue;
      const double tw = TW(NP, K);
      const double t = T(NP, K);
      const double d = !(std::abs(tw) <= 1.0e-99) ? std::abs((t - tw) / tw) : std::abs(t - tw);
      if (d > DIFMAX || std::isnan(d) || std::isnan(DIFMAX)) {
        DIFMAX = d;
        KMX = K;
        NPMAX = NP;
      }
    }
    m.xsvc.ITER_COUNTER_GEN(m, 3, IT, DIFMAX, 0.0);
    if (m.opt.IITR != 0 && KPRF != 0)
      print(m, transport_iteration_line(IT, DIFMAX, TOL, KMX, NPMAX));
    for (int NP = 1; NP <= NNP; ++NP) TW(NP, K) = OME * T(NP, K) + (1.0 - OME) * TW(NP, K);
    if (DIFMAX < TOL) return true;
  }
  return false;
}

// The tail of a component: warning when not converged, then the record.
void finish_component(Model& m, bool converged, int& ITER, const std::string& warning) {
  if (!converged) {
    ITER = m.opt.NITER;
    print(m, warning);
  }
  m.xsvc.ITER_COUNTER_GEN(m, 9, ITER, m.rtd.DIFMAX, 0.0);
}

std::string limits(const Model& m, double TOL, const char* tol_name) {
  return fortran_format("(8X,'NITER =',I4,' DIFMAX =',D12.4,A,D12.4)",
                        {m.opt.NITER, m.rtd.DIFMAX, tol_name, TOL});
}

// Lagrangian old-time values of component K: pore velocities, boundary
// values, backward tracking of TP(., K) into CSTAR(., K), boundary values.
void lagrangian_values(Model& m, int K) {
  auto& c = m.st.chem;
  auto& fl = m.st.flow;
  reset_dti(m);
  for (int NP = 1; NP <= m.gen.NNP; ++NP) {
    const double f = 1.0 / (fl.THNR(NP) * c.RKD(NP, K));
    for (int ID = 1; ID <= 2; ++ID) {
      c.VTRK(NP, ID) = fl.VXZ(NP, ID) * f;
      c.VTRKP(NP, ID) = fl.VXZP(NP, ID) * f;
      fl.VAVG(NP, ID) = 0.5 * (c.VTRK(NP, ID) + c.VTRKP(NP, ID));
    }
  }
  m.csvc.ADVBC_S(m, K, c.RKD);
  m.rtd.INDTC1[0] = 1;
  GNTRAK(m, 1, 0, 1, m.opt.DELT, view(m.st.mesh.IB), table(column(c.TP, K)), table(fl.VAVG),
         View1<const int>(m.rtd.INDTC1, 1), table(column(c.CSTAR, K)), column(c.DTI, 1));
  m.csvc.ADVBC_S(m, K, c.RKD);
}

}  // namespace

std::string transport_iteration_line(int IT, double DIFMAX, double TOL, int KMX, int NPMAX) {
  return fortran_format("(5X,I10,D12.4,3X,D12.4,2I5)", {IT, DIFMAX, TOL, KMX, NPMAX});
}

void CHEMIS_S(Model& m, double TOLSOL, int& ITER, int ITIME) {
  auto& c = m.st.chem;
  const int NNP = m.gen.NNP;
  reset_dti(m);
  for (int K = 1; K <= m.chem.NOCM; ++K) {
    for (int NP = 1; NP <= NNP; ++NP) c.CSTAR(NP, K) = c.TP(NP, K);
    for (int NP = 1; NP <= NNP; ++NP) c.TW(NP, K) = c.CSTAR(NP, K);
    const int KPRF = ITIME == 0 ? m.opt.KPR0 : m.st.time.KPR(ITIME);
    const bool ok = iterate_component(m, K, TOLSOL, m.opt.TOLA, KPRF, ITER);
    std::string warning;
    if (!ok)
      warning = " \n" +
                fortran_format("(5X,A,A,I4,A)",
                               {"** WARNING: STEADY TRANSPORT IS NG", " AFTER", m.opt.NITER,
                                " ITERATIONS"}) +
                "\n" + limits(m, m.opt.TOLA, " TOLA =");
    finish_component(m, ok, ITER, warning);
  }
}

void CHEMIT_S(Model& m, double TOLSOL, int& ITER, int ITIME) {
  auto& c = m.st.chem;
  const int NNP = m.gen.NNP;
  for (int K = 1; K <= m.chem.NOCM; ++K) {
    if (m.opt.LGRN == 1) {
      lagrangian_values(m, K);
    } else {
      reset_dti(m);
      for (int NP = 1; NP <= NNP; ++NP) c.CSTAR(NP, K) = c.TP(NP, K);
    }
    if (m.opt.IDTI == 0) reset_dti(m);
    for (int NP = 1; NP <= NNP; ++NP) c.TW(NP, K) = c.CSTAR(NP, K);
    const int KPRF = m.st.time.KPR(ITIME);
    const bool ok = iterate_component(m, K, TOLSOL, m.opt.TOLB, KPRF, ITER);
    std::string warning;
    if (!ok)
      warning = " \n" +
                fortran_format("(5X,A,I4,A,A,I4,A)",
                               {"** WARNING: TRANSIENT TRANSPORT IS NG AT", ITIME, "-TH",
                                " TIME STEP AFTER", m.opt.NITER, " ITERATIONS"}) +
                "\n" + limits(m, m.opt.TOLB, " TOLB =");
    finish_component(m, ok, ITER, warning);
  }
}

void register_driver_services(Model& m) {
  m.xsvc.CHEMIS_S = [](Model& mm, double TOLSOL, int& ITER, int ITIME) {
    CHEMIS_S(mm, TOLSOL, ITER, ITIME);
  };
  m.xsvc.CHEMIT_S = [](Model& mm, double TOLSOL, int& ITER, int ITIME) {
    CHEMIT_S(mm, TOLSOL, ITER, ITIME);
  };
}

}  // namespace qwm
