#pragma once
// Per-point coefficients of the transport, heat and sorption element
// matrices, shared by the quadrilateral and triangle element routines so that
// a correction lands once.  Each function states its order of operations,
// which the results depend on.
#include <cmath>
#include <limits>

namespace qwm {

// Reduction of dispersion by moisture content and by the pore volume that
// minerals occupy: theta^(ARCHIE - 1) * (1 - phi)^ARCHIE.  Unguarded.
inline double archie_factor(double theta, double phi, double ARCHIE) {
  return std::pow(theta, ARCHIE - 1.0) * std::pow(1.0 - phi, ARCHIE);
}

// The element's own water source at a point, the same for every row: the rate
// q that enters the source matrix, its factor cq, and whether the source
// water's concentration enters the load.
struct SourceTerm {
  double q = 0.0;
  double cq = 1.0;
  bool load = false;
};

// |SOSQ| < 1e-99: no source.  Advective forms (LGRN >= 0): injection only.
// Conservative form (LGRN = -1): injection to the load only, withdrawal to the
// matrix only (cq = -1).  LGRN < -1: both, whatever the sign.
inline SourceTerm element_source(double SOSQ, int LGRN) {
  SourceTerm s;
  if (std::fabs(SOSQ) < 1.0e-99) return s;
  if (LGRN >= 0) {
    if (SOSQ > 0.0) {
      s.q = SOSQ;
      s.load = true;
    }
    return s;
  }
  s.q = SOSQ;
  if (LGRN == -1) {
    if (SOSQ > 0.0) {
      s.cq = 0.0;
      s.load = true;
    } else {
      s.cq = -1.0;
    }
    return s;
  }
  s.load = true;
  return s;
}

// Values of the transport equation at one point: point values taken at the
// point's own index, nodal values already interpolated with N.
struct TransportPointValues {
  double theta = 0.0;                       // moisture content
  double theta_t = 0.0;                     // d theta / dt
  double theta_h = 0.0;                     // d theta / dh
  double n_e = 0.0;                         // effective porosity
  double phi = 0.0;                         // mineral volume fraction (interpolated)
  double cns = 0.0;                         // consolidation term (interpolated)
  double hdot = 0.0;                        // dh/dt (interpolated)
  double hbar = 0.0;                        // time-weighted head (interpolated)
  double vx = 0.0, vz = 0.0;                // Darcy velocity (interpolated)
  double AKX = 0.0, AKZ = 0.0, AKXZ = 0.0;  // dispersion tensor at the point
};

struct TransportMaterial {
  double PORNE = 0.0, ARCHIE = 0.0, ALPHAP = 0.0, BETAP = 0.0;
};

// Coefficients of one point, each already multiplied by the point weight w.
struct TransportCoefficients {
  double F = 0.0;                          // Archie factor
  double dxx = 0.0, dzz = 0.0, dxz = 0.0;  // (w * AK..) * F
  double ax = 0.0, az = 0.0;               // w * v
  double cA = 0.0;                         // theta * w            (mass)
  double cC = 0.0;                         // theta_t * w          (moisture rate)
  double cS = 0.0;                         // ((cns * ALPHAP) * theta) * w   (consolidation)
  double se = 0.0;                         // theta / PORNE
  double cB = 0.0;                         // storage change * dh/dt * w
};

inline TransportCoefficients transport_coefficients(const TransportPointValues& p,
                                                    const TransportMaterial& m, double w) {
  TransportCoefficients c;
  c.F = archie_factor(p.theta, p.phi, m.ARCHIE);
  c.dxx = (w * p.AKX) * c.F;
  c.dzz = (w * p.AKZ) * c.F;
  c.dxz = (w * p.AKXZ) * c.F;
  c.ax = w * p.vx;
  c.az = w * p.vz;
  c.cA = p.theta * w;
  c.cC = p.theta_t * w;
  c.cS = ((p.cns * m.ALPHAP) * p.theta) * w;
  c.se = p.theta / m.PORNE;
  c.cB =
      ((m.BETAP * p.theta + (m.ALPHAP * c.se) * (c.se + (p.hbar * p.theta_h) / p.n_e)) * p.hdot) *
      w;
  return c;
}

// Point coefficients of the heat equation shared by both element kinds.
struct HeatCoefficients {
  double c = 0.0;             // bulk heat capacity RCW * theta + RBCM
  double ct = 0.0;            // c / step length
  double ux = 0.0, uz = 0.0;  // advecting vector RCW * v
  double se = 0.0;            // theta / EFPORG
  double st = 0.0;            // (theta + WCRR) / PORNE
};

inline HeatCoefficients heat_coefficients(double RCW, double theta, double RBCM, double dt,
                                          double vx, double vz, double EFPORG, double WCRR,
                                          double PORNE) {
  HeatCoefficients h;
  h.c = RCW * theta + RBCM;
  h.ct = h.c / dt;
  h.ux = RCW * vx;
  h.uz = RCW * vz;
  h.se = theta / EFPORG;
  h.st = (theta + WCRR) / PORNE;
  return h;
}

// Storage coefficient of the flow equation at a point, the divisor of the
// gravity part of the tracking velocity: compressibility of the medium (ALP)
// and of the water (BETA), and the moisture capacity, times the density ratio.
inline double flow_storage(double ALP, double BETA, double POR, double THR, double theta,
                           double theta_h, double EPOR, double h, double rho) {
  return rho *
         (((ALP * (theta / EPOR)) * ((theta + THR) / POR + (h * theta_h) / POR) + BETA * theta) +
          theta_h);
}

// Decay form of the non-reactive path at one point: the first-order rate of
// the species (lambda), the factor G of the sorbed amount and of the
// retarded concentration in the load, and the feed P by the decay of the
// parent.  IOPSFM 1 decays the total (dissolved plus sorbed), 2 the dissolved
// part only; any other form leaves all three undefined (NaN).  DCY and DCYP
// are the decay constants of the species and of its parent, SORBED_LOSS the
// further loss of the sorbed phase, CNS_ALPHAP the consolidation term times
// ALPHAP, R the retardation, TP and CP the parent's total and concentration.
struct DecayTerms {
  double lambda = 0.0, G = 0.0, P = 0.0;
};
inline DecayTerms decay_terms(int IOPSFM, double DCY, double DCYP, double SORBED_LOSS,
                              double CNS_ALPHAP, double theta, double theta_t, double R, double TP,
                              double CP) {
  DecayTerms d;
  if (IOPSFM == 1) {
    d.lambda = DCY * R;
    d.G = ((CNS_ALPHAP + DCY) + SORBED_LOSS) * theta + theta_t;
    d.P = DCYP * TP;
  } else if (IOPSFM == 2) {
    d.lambda = DCY;
    d.G = (CNS_ALPHAP + SORBED_LOSS) * theta + theta_t;
    d.P = DCYP * CP;
  } else {
    d.lambda = d.G = d.P = std::numeric_limits<double>::quiet_NaN();
  }
  return d;
}

// Load of the non-reactive path at a point, per unit w N_i: the parent's
// production theta P, plus the part of the storage and loss terms
// Z (u + sigma) that the matrices (Z R u) leave out when the isotherm is
// linearised at the iterate u: Z ((R - 1) u - sigma), with Z = d.G.  A linear
// isotherm needs no such part (the matrices are exact), and sorbed-phase decay
// acts on the variable's own sorbed amount, never on its parent's values.
inline double sorption_load(int IOPSRB, double theta, const DecayTerms& d, double R, double u,
                            double sigma) {
  double L = theta * d.P;
  if (IOPSRB != 1) L += d.G * ((R - 1.0) * u - sigma);
  return L;
}

// Equilibrium sorption isotherms of the non-reactive path at concentration
// CONC with parameters AKD (coefficient) and BKD (Freundlich exponent or
// Langmuir capacity), by isotherm code: 1 linear, 2 Freundlich, 3 Langmuir.
// Unguarded.  Any other code gives NaN (the deck reader refuses such codes).
double RKDF1(double CONC, double AKD, double BKD, int IOPSRB);  // sorbed amount S
double RKDF2(double CONC, double AKD, double BKD, int IOPSRB);  // total C + S
double RKDDF(double CONC, double AKD, double BKD, int IOPSRB);  // 1 + dS/dC

}  // namespace qwm
