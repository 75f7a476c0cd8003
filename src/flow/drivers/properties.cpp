// Fluid density and viscosity ratios, the soil curves, and the soil
// properties at the flow integration points.
#include <algorithm>
#include <cmath>
#include <string>

#include "core/stop.hpp"

#include "flow/drivers/flow_drivers.hpp"
#include "flow/drivers/point_values.hpp"
#include "quadrature/point_rules.hpp"
#include "setup/iscn.hpp"
#include "setup/material_rows.hpp"
#include "setup/model.hpp"
#include "setup/state/heat.hpp"
#include "setup/state/work.hpp"
#include "setup/utilities.hpp"

namespace qwm {

// ---- fluid

double DENSITY(double RHO0, double BETA, double ALPHAT, double T, double T0, double H, double H0) {
  // Equals RHO0 when H = H0 and T = T0; above H0 the density grows with BETA, and above T0 it
  // falls with ALPHAT.
  return RHO0 * std::exp(BETA * (H - H0) - ALPHAT * (T - T0));
}

// Linearised density: the local slopes of DENSITY at (T, H) are found by forward differences, then
// applied to the whole change from (T0, H0), starting from RHO0. The result is therefore not
// DENSITY at (T, H) itself.
double RHOHT(double RHO0, double BETA, double ALPHAT, double T, double T0, double H, double H0) {
  const double rb = DENSITY(RHO0, BETA, ALPHAT, T, T0, H, H0);
  // The absolute 1.0E-12 gives a step where H or T is 0, since the relative part alone would leave
  // hp = H and a zero divisor. For negative H the step is negative too, and dividing by hp - H
  // keeps the sign of the slope right.
  const double hp = H * 1.00001 + 1.0E-12;
  const double tp = T * 1.00001 + 1.0E-12;
  // The relative step vanishes at exactly -1.0E-7: the analytic slope there.
  const double sh =
      hp != H ? (DENSITY(RHO0, BETA, ALPHAT, T, T0, hp, H0) - rb) / (hp - H) : BETA * rb;
  const double sT =
      tp != T ? (DENSITY(RHO0, BETA, ALPHAT, tp, T0, H, H0) - rb) / (tp - T) : -ALPHAT * rb;
  return RHO0 + sT * (T - T0) + sh * (H - H0);
}

double solute_mass(const Model& m, int p, const RArr2& CWK, double c, double& mu) {
  const auto& ch = m.state.chem;
  const int NOCM = m.gen.NOCM;
  // Columns of CWK are counted by NOCM and mapped to species through ISCMI; only when NOCM is 0 do
  // NOKIV and ISKISI take over.
  const int K = NOCM != 0 ? NOCM : m.gen.NOKIV;
  const int LNH = m.gen.LNH, LNOH = m.reaction_numerics.LNOH, LNH2O = m.chem_counts.LNWAT;
  double rho = 0.0;
  for (int k = 1; k <= K; ++k) {
    const int s = NOCM != 0 ? ch.ISCMI(k) : ch.ISKISI(k);
    const double x = CWK(p, k);
    // A negative value of species LNH counts by its magnitude, weighed as LNOH: x = -1.0E-7 adds
    // 1.0E-7 times WTMOL(LNOH). Other species that reach this branch add nothing.
    if (x < 0.0 || k == LNH2O) {
      if (s == LNH) {
        rho += c * std::abs(x) * ch.WTMOL(LNOH);
        mu += c * std::abs(x) * ch.WTMOL(LNOH) * ch.AMUWT(s);
      }
    } else {
      rho += c * x * ch.WTMOL(s);
      mu += c * ch.AMUWT(s) * x * ch.WTMOL(s);
    }
  }
  return rho;
}

// Node values are formed per element, not once per node, because the reference density and
// viscosity belong to the material. RHOM and AMUM receive ratios to those references, RHOD the
// undivided density.
void RHOMU0(Model& m, int IDENSC, const RArr2& CWK, const RArr1& H, RArr2& RHOM, RArr2& AMUM,
            RArr2& RHOD) {
  const auto& f = m.state.flow;
  const auto& ht = m.state.heat;
  const auto& IE = m.geometry.IE;
  const double c = IDENSC == 1 ? 1.0 : 0.0;
  const bool solutes = m.gen.NOCM != 0 || m.gen.NOKIV != 0;
  for (int e = 1; e <= m.gen.NEL; ++e) {
    const int mat = material(IE, e);
    const double rho0 = f.PROPF(propf::kRefDensity, mat),
                 beta = f.PROPF(propf::kWaterCompressibility, mat),
                 mu0 = f.PROPF(propf::kRefViscosity, mat);
    const double alphat = m.state.heat.PROPT(propt::kExpansion, mat);
    const int n = IE(e, 4) == 0 ? 3 : 4;
    Vec4 RQ, AQ, DQ;
    for (int j = 1; j <= n; ++j) {
      const int p = IE(e, j);
      double rho = RHOHT(rho0, beta, alphat, ht.TR(p), ht.TRO(p), H(p), m.state.work.HO(p));
      double mu = mu0;
      if (solutes) rho += solute_mass(m, p, CWK, c, mu);
      RQ(j) = rho / rho0;
      AQ(j) = mu / mu0;
      DQ(j) = rho;
    }
    for (int g = 1; g <= n; ++g) {
      Vec4 N;
      // The ratios are interpolated from the corner values; the density law is not evaluated again
      // at the points.
      fluid_point_weights(m.opt.IQUAD, n, g, N);
      RHOM(g, e) = interpolate(N, RQ, n);
      AMUM(g, e) = interpolate(N, AQ, n);
      RHOD(g, e) = interpolate(N, DQ, n);
    }
  }
}

// ---- soil curves

namespace {

// The flag is only ever set, so the caller must start it at false. Values of exactly 0 or 1 pass
// unflagged.
double clamp01(double v, bool& clamped) {
  if (v < 0.0) {
    clamped = true;
    return 0.0;
  }
  if (v > 1.0) {
    clamped = true;
    return 1.0;
  }
  return v;
}

}  // namespace

void check_head(const Model& m, int node, double h) {
  if (std::isfinite(h)) return;
  throw Stop("ERROR! flow: pressure head at node " + std::to_string(node) + " is " +
             (std::isnan(h) ? "NaN"
              : h > 0.0     ? "+Infinity"
                            : "-Infinity") +
             " at the soil-property look-up" +
             divergence_hint(m,
                             "a smaller time step DELT, another solver code IPNTSF or "
                             "other relaxations OMEF and OMIF",
                             deck_named(m, m.fid.IUNIT_FLOW, "flow deck") +
                                 " (its initial and boundary heads) and the soil properties"));
}

// p is reset first, so a false return leaves it at its defaults. Every curve gives Se and kr; C is
// per unit Se for the table, but already scaled by the water content range for the analytic
// curves, which is why SPROP treats the two differently.
bool soil_curve(const Model& m, int mat, double h, SoilPoint& p) {
  const auto& f = m.state.flow;
  const int t = f.KSP(mat);
  p = SoilPoint{};
  if (t == 1) {
    const int n = m.opt.NSPPM;
    p.table = true;
    auto at = [&](int r, int s) { return f.SPP(r, mat, s); };
    // Table rows must ascend in head (column 4). Beyond either end the end row is held, without
    // extrapolation.
    if (n <= 1 || h <= at(1, 4)) {
      p.Se = at(1, 1), p.kr = at(1, 2), p.C = at(1, 3);
    } else if (h >= at(n, 4)) {
      p.Se = at(n, 1), p.kr = at(n, 2), p.C = at(n, 3);
    } else {
      // Only a NaN passes both end tests; it would walk off the table.
      if (std::isnan(h))
        throw Stop("ERROR! flow: soil table of material " + std::to_string(mat) +
                   " looked up at a pressure head that is not a number");
      int L = 2;
      while (!(at(L, 4) > h)) ++L;
      const int i = L - 1;
      const double w = (h - at(i, 4)) / (at(L, 4) - at(i, 4));
      p.Se = at(i, 1) + w * (at(L, 1) - at(i, 1));
      p.kr = at(i, 2) + w * (at(L, 2) - at(i, 2));
      p.C = at(i, 3) + w * (at(L, 3) - at(i, 3));
    }
    return true;
  }
  if (!has_curve(t)) return false;
  const double psi = -h;
  if (!(psi > 0.0)) {
    p.Se = 1.0, p.kr = 1.0, p.C = 0.0;
    p.saturated = true;
    return true;
  }
  auto P = [&](int r) { return f.SPP(r, mat, 1); };
  auto Q = [&](int r) { return f.SPP(r, mat, 2); };
  const double range = f.PROPF(propf::kPorosity, mat) - f.PROPF(propf::kResidualContent, mat);
  switch (t) {
    case -1: {
      bool clamped = false;
      // Linear from 1 at h = P(3) to 0 at h = P(4): with -10 and -110, h = -60 gives 1 - 50 / 100
      // = 0.5. Outside that span Se is constant, so C is 0.
      p.Se = clamp01(1.0 - (h - P(3)) / (P(4) - P(3)), clamped);
      p.kr = p.Se;
      p.C = clamped ? 0.0 : -(P(2) - P(1)) / (P(4) - P(3));
      break;
    }
    case -2: {
      const double d = std::abs(h - P(3));
      const double dp = std::pow(d, P(5));
      p.Se = P(4) / (P(4) + dp);
      p.kr = std::pow(p.Se, Q(1));
      p.C = (P(2) - P(1)) * P(4) * P(5) * std::pow(d, P(5) - 1.0) / ((P(4) + dp) * (P(4) + dp));
      break;
    }
    case -3: {
      const double x = P(3) * psi;
      // Se and kr have separate flags because C depends only on whether Se was cut. With P(3) =
      // 0.02 and P(4) = 2, psi = 25 gives x = 0.5 and Se = 4, cut to 1 with C = 0; psi = 100 gives
      // x = 2 and Se = 0.25.
      bool clamped = false;
      p.Se = clamp01(std::pow(x, -P(4)), clamped);
      bool kclamped = false;
      p.kr = clamp01(std::pow(x, -(3.0 * P(4) + 2.0)), kclamped);
      p.C = clamped ? 0.0 : (P(2) - P(1)) * P(3) * P(4) * std::pow(x, -P(4) - 1.0);
      break;
    }
    case -4: {
      const double a = std::pow(psi, P(3));
      // Se and kr follow independent curves: Se is one half where psi^P(3) = P(2), kr where
      // psi^Q(2) = Q(1).
      p.Se = P(2) / (P(2) + a);
      p.kr = Q(1) / (Q(1) + std::pow(psi, Q(2)));
      p.C = range * P(2) * P(3) * std::pow(psi, P(3) - 1.0) / ((P(2) + a) * (P(2) + a));
      break;
    }
    default: {  // -5
      // P(3) must exceed 1 to keep M positive. With P(3) = 2 and P(4) * psi = 1, M = 0.5, Se =
      // 0.707, s1m = 0.5, b = 0.707 and kr = 0.072.
      const double M = 1.0 - 1.0 / P(3);
      p.Se = std::pow(1.0 + std::pow(P(4) * psi, P(3)), -M);
      const double s1m = std::pow(p.Se, 1.0 / M);
      const double b = std::pow(1.0 - s1m, M);
      p.kr = std::sqrt(p.Se) * (1.0 - b) * (1.0 - b);
      p.C = range * P(4) * (P(3) - 1.0) * b * s1m;
      break;
    }
  }
  return true;
}

double clogging_exponent(const Model& m, int mat) {
  return m.maxima.MXPRPF >= 11 ? m.state.flow.PROPF(propf::kClogExponent, mat) : 0.0;
}

double mineral_volume(const Model& m, int node) {
  const auto& ch = m.state.chem;
  return species::mineral_volume(ch.ISCN, ch.CMINER, ch.VOLMOL, m.gen.NOSP, node);
}

namespace {

// Heads and mineral volumes at the R flow points of element e.
int element_point_values(const Model& m, int e, const RArr1& H, Vec4& HG, Vec4& PG) {
  const auto& IE = m.geometry.IE;
  const int R = IE(e, 4) == 0 ? 3 : 4;
  Vec4 HQ, PQ;
  for (int j = 1; j <= R; ++j) {
    // Checked before interpolation, so that the message can name the node at fault.
    check_head(m, IE(e, j), H(IE(e, j)));
    HQ(j) = H(IE(e, j));
    PQ(j) = mineral_volume(m, IE(e, j));
  }
  for (int k = 1; k <= R; ++k) {
    Vec4 N;
    soil_point_weights(m.opt.IQUARF, R, k, N);
    HG(k) = interpolate(N, HQ, R);
    PG(k) = interpolate(N, PQ, R);
  }
  return R;
}

}  // namespace

// Needs RHOM and AMUM from RHOMU0 beforehand. Elements whose material has no curve are skipped and
// keep the values they already hold.
void SPROP(Model& m, const RArr1& H) {
  auto& f = m.state.flow;
  const auto& IE = m.geometry.IE;
  const double CNSTKR = m.opt.CNSTKR;
  for (int e = 1; e <= m.gen.NEL; ++e) {
    const int mat = material(IE, e);
    if (!has_curve(f.KSP(mat))) continue;
    Vec4 HG, PG;
    const int R = element_point_values(m, e, H, HG, PG);
    const double ths = f.PROPF(propf::kPorosity, mat), thr = f.PROPF(propf::kResidualContent, mat);
    const double Kxx = f.PROPF(propf::kKxx, mat), Kzz = f.PROPF(propf::kKzz, mat),
                 Kxz = f.PROPF(propf::kKxz, mat);
    const double a = clogging_exponent(m, mat);
    for (int k = 1; k <= R; ++k) {
      const double h = HG(k), phi = PG(k);
      SoilPoint p;
      soil_curve(m, mat, h, p);
      // Minerals shrink the pore space: Se = 0.5 and phi = 0.1 give u = 1 / 1.05 = 0.952, so a
      // content range of 0.3 becomes EFFPOR = 0.286 and TH = 0.143.
      const double u = 1.0 / (1.0 + p.Se * phi);
      f.EFFPOR(k, e) = (ths - thr) * u;
      f.TH(k, e) = p.Se * f.EFFPOR(k, e);
      f.THPR(k, e) = p.Se * ths * u;
      f.DTH(k, e) = p.table ? p.C * (ths - thr) * u : p.C;
      double kr = p.kr;
      // The floor keeps dry points from losing nearly all conductivity; points flagged saturated
      // are exempt.
      if (!p.saturated && kr < CNSTKR) kr = CNSTKR;
      const double fu = clogging_factor(u, a);
      const double rho = f.RHOM(k, e), amu = f.AMUM(k, e);
      f.AKHC(1, k, e) = conductivity(Kxx, kr, rho, amu, fu);
      f.AKHC(2, k, e) = conductivity(Kzz, kr, rho, amu, fu);
      f.AKHC(3, k, e) = conductivity(Kxz, kr, rho, amu, fu);
      f.AKRHC(k, e) = gravity_coefficient(kr, rho, amu, fu);
    }
  }
}

// Run after SPROP with the same H, because AKRHC serves as the unperturbed value of the
// difference.
void SPROPLT(Model& m, const RArr1& H, double DHREL) {
  auto& f = m.state.flow;
  const auto& IE = m.geometry.IE;
  const double CNSTKR = m.opt.CNSTKR;
  for (int e = 1; e <= m.gen.NEL; ++e) {
    const int mat = material(IE, e);
    if (!has_curve(f.KSP(mat))) continue;
    Vec4 HG, PG;
    const int R = element_point_values(m, e, H, HG, PG);
    const double a = clogging_exponent(m, mat);
    for (int k = 1; k <= R; ++k) {
      f.AKRHCPT(k, e) = gravity_derivative(m, mat, HG(k), PG(k), f.RHOM(k, e), f.AMUM(k, e), a,
                                           f.AKRHC(k, e), DHREL, CNSTKR);
    }
  }
}

double gravity_derivative(const Model& m, int mat, double h, double phi, double rho, double amu,
                          double a, double W0, double DHREL, double CNSTKR) {
  if (!(h < 0.0)) return 0.0;
  // The step goes toward drier heads, so q stays negative; the 1.0E-12 keeps it from vanishing for
  // h near 0. Density, viscosity and phi stay at their values for h, whereas SPROP_LE recomputes
  // the density at the shifted head.
  const double q = h * (1.0 + DHREL) - 1.0E-12;
  SoilPoint p;
  if (!soil_curve(m, mat, q, p) || p.saturated) return 0.0;
  // SPROP holds kr at CNSTKR in this range, so the slope is taken as 0.
  if (p.kr < CNSTKR) return 0.0;
  const double u = 1.0 / (1.0 + p.Se * phi);
  const double W = gravity_coefficient(p.kr, rho, amu, clogging_factor(u, a));
  return (W - W0) / (q - h);
}

}  // namespace qwm
