// The gravity-flux coefficient and its head derivative at the two points of
// one boundary side, for the Lagrangian-Eulerian boundary step.
#include <cmath>

#include "flow/drivers/flow_drivers.hpp"
#include "flow/drivers/point_values.hpp"
#include "flow/drivers/side_properties.hpp"
#include "setup/material_rows.hpp"
#include "setup/model.hpp"
#include "setup/state/heat.hpp"

namespace qwm {

namespace {

// Shape values of side point i: the ends for IQUARF 11 or 12, else the two
// Gauss points; point 1 lies toward node 1.
void side_weights(int IQUARF, int i, double& N1, double& N2) {
  const double g = (IQUARF == 11 || IQUARF == 12) ? 1.0 : kGauss2;
  const double xi = i == 1 ? -g : g;
  N1 = (1.0 - xi) / 2.0;
  N2 = (1.0 + xi) / 2.0;
}

double at(const Vec2& v, double N1, double N2) { return N1 * v(1) + N2 * v(2); }

// Density ratio at a side point: the linearised density at head h plus the
// solute mass when IDENSC is 1.
double side_density_ratio(const Model& m, int M, int IDENSC, double h, double T, double T0,
                          double h0, double cw) {
  const auto& P = m.state.flow.PROPF;
  const double rho0 = P(7, M);
  double rho = RHOHT(rho0, P(2, M), m.state.heat.PROPT(propt::kExpansion, M), T, T0, h, h0);
  rho = rho + (IDENSC == 1 ? 1.0 : 0.0) * cw;
  return rho / rho0;
}

}  // namespace

void SPROPO_LE(const Model& m, int MTYP, int IDENSC, const SideNodeValues& q, Vec2& AKRHC,
               Vec2& FRG) {
  const int t = m.state.flow.KSP(MTYP);
  const bool curve = has_curve(t);
  const double a = clogging_exponent(m, MTYP);
  for (int i = 1; i <= 2; ++i) {
    double N1 = 0.0, N2 = 0.0;
    side_weights(m.opt.IQUARF, i, N1, N2);
    FRG(i) = at(q.FRQ, N1, N2);
    if (!curve) continue;
    const double h = at(q.HQ, N1, N2);
    const double rho = side_density_ratio(m, MTYP, IDENSC, h, at(q.TRQ, N1, N2), q.TRON(i),
                                          q.HON(i), at(q.CWQ, N1, N2));
    const double phi = at(q.PHIMRQ, N1, N2), amu = at(q.AMUMQ, N1, N2);
    SoilPoint p;
    soil_curve(m, MTYP, h, p);
    double kr = p.kr;
    if (!p.saturated && kr < m.opt.CNSTKR) kr = m.opt.CNSTKR;
    const double u = 1.0 / (1.0 + p.Se * phi);
    AKRHC(i) = gravity_coefficient(kr, rho, amu, clogging_factor(u, a));
  }
}

void SPROP_LE(const Model& m, int MTYP, int IDENSC, double DHREL, const SideNodeValues& q,
              const Vec2& AKRHC, Vec2& AKRHCPT) {
  const int t = m.state.flow.KSP(MTYP);
  if (!has_curve(t)) return;
  const double a = clogging_exponent(m, MTYP);
  for (int i = 1; i <= 2; ++i) {
    double N1 = 0.0, N2 = 0.0;
    side_weights(m.opt.IQUARF, i, N1, N2);
    const double h = at(q.HQ, N1, N2);
    if (!(h < 0.0)) {
      AKRHCPT(i) = 0.0;
      continue;
    }
    const double hp = h * (1.0 + DHREL) - 1.0E-12;
    const double rho = side_density_ratio(m, MTYP, IDENSC, hp, at(q.TRQ, N1, N2), q.TRON(i),
                                          q.HON(i), at(q.CWQ, N1, N2));
    SoilPoint p;
    soil_curve(m, MTYP, hp, p);
    if (p.saturated || p.kr < m.opt.CNSTKR) {
      AKRHCPT(i) = 0.0;
      continue;
    }
    const double u = 1.0 / (1.0 + p.Se * at(q.PHIMRQ, N1, N2));
    const double A = gravity_coefficient(p.kr, rho, at(q.AMUMQ, N1, N2), clogging_factor(u, a));
    AKRHCPT(i) = (A - AKRHC(i)) / (hp - h);
  }
}

}  // namespace qwm
