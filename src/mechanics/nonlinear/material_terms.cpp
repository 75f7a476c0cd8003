// Density law and its sensitivities at the points of an element, the
// element's coupled fields at its points, and the measure-weighted nodal
// means of the solid properties.
#include <array>
#include <cmath>

#include "mechanics/nonlinear/deck.hpp"
#include "mechanics/nonlinear/nonlinear.hpp"
#include "setup/model.hpp"

namespace qwm {

namespace {

// The linear density law: the reference density moved by the pressure and
// the temperature terms.
inline double linear_density(double rho0, double beta, double P, double P0, double alpha, double T,
                             double T0) {
  // With positive coefficients the density rises with pressure and falls with temperature: rho0 =
  // 1000, beta = 0.5, P - P0 = 2, alpha = 0.2 and T - T0 = 10 give 1000 + 1 - 2 = 999.
  return rho0 + beta * (P - P0) - alpha * (T - T0);
}

}  // namespace

// Density at one point by the law that IDENSL selects: 0 is the linear law, 1 sums exponential
// terms over the species. The call can change the model, because the selector is settled in m
// before it is read.
double RSPT_DENSITY(Model& m, double P, double beta, double P0, double rho0, int M, int N,
                    ArrayView<const double, 1> CPO, ArrayView<const double, 1> CW,
                    const RArr1& COMPSP, const RArr1& EXPTSP, const IArr1& ISCN, double T,
                    double T0, double alpha) {
  (void)M;
  NONLINEAR_GMECH& nonlinear = m.finite_strain;
  // Written through a reference into the model, so the linear choice outlasts this call.
  if (m.gen.KMODC == 0) nonlinear.IDENSL = 0;
  double rho = 0.0;  // an unknown selector leaves the density 0
  if (nonlinear.IDENSL == 0) {
    rho = linear_density(rho0, beta, P, P0, alpha, T, T0);
  } else if (nonlinear.IDENSL == 1) {
    for (int i = 1; i <= N; ++i) {
      // Only species whose ISCN equals NPHASE + 1 contribute; if none does, the density stays 0.
      if (ISCN(i) != nonlinear.NPHASE + 1) continue;
      // At the reference state (P = P0, CW = CPO, T = T0) the exponent is 0 and the species adds
      // exactly rho0 * CPO(i).
      rho = rho +
            rho0 * CPO(i) * std::exp(COMPSP(i) * (P * CW(i) - P0 * CPO(i)) - EXPTSP(i) * (T - T0));
    }
  }
  return rho;
}

// Sums, at each point, one-sided difference quotients of pressure, temperature and each species
// value over the density change they cause, then multiplies by the density. Returns the first
// point whose result is not finite, or 0. GCW is changed during the call and put back, so nothing
// else may read it meanwhile.
int AQUIRED_GDEQSDR(Model& m, int NNODE, int M, int NSPG, const IArr1& ISCN,
                    ArrayView<const double, 1> GPSO, double rho0, const RArr1& COMPSP,
                    const RArr1& EXPTSP, double beta, ArrayView<const double, 1> GPSN,
                    ArrayView<const double, 1> GTH, ArrayView<double, 2> GCW,
                    ArrayView<const double, 2> GCPO, ArrayView<const double, 1> GTR,
                    ArrayView<const double, 1> GTRO, ArrayView<const double, 1> GEXPN,
                    ArrayView<double, 1> DEQSDR) {
  // The step is relative plus a small absolute part, so a zero value still moves: P = 0 steps to
  // 1e-8 and P = 100 to 101.00000001.
  constexpr double s = 0.01, h = 1.0e-8, guard = 1.0e-99;
  int bad = 0;
  // The law's selector as RSPT_DENSITY settles it (once for every call):
  // the linear law is formed here, by the same function.
  if (NNODE >= 1 && m.gen.KMODC == 0) m.finite_strain.IDENSL = 0;
  const bool linear_law = m.finite_strain.IDENSL == 0;
  for (int i = 1; i <= NNODE; ++i) {
    const double P = GPSN(i), P0 = GPSO(i), T = GTR(i), T0 = GTRO(i), alpha = GEXPN(i);
    const double f0 = FUNCTM(T);
    // A writable view into GCW itself; rho_at reads the same view, so a change to cw(j) reaches
    // the density without being passed along.
    ArrayView<double, 1> cw = GCW.block(i);
    const ArrayView<const double, 1> cpo = GCPO.block(i);
    auto rho_at = [&](double p, double t) {
      if (linear_law) return linear_density(rho0, beta, p, P0, alpha, t, T0);
      return RSPT_DENSITY(m, p, beta, P0, rho0, M, NSPG, cpo, cw, COMPSP, EXPTSP, ISCN, t, T0,
                          alpha);
    };
    const double rho_i = rho_at(P, T);

    const double Pp = P * (1.0 + s) + h;
    double d = rho_at(Pp, T) - rho_i;
    // The pressure term is kept even when the density does not respond (beta = 0 in the linear
    // law): the guard replaces the zero divisor and the term becomes very large but not infinite.
    if (std::abs(d) < guard) d = guard;
    // This assigns where the later terms add, so it must come first; it also clears whatever the
    // caller left in DEQSDR.
    DEQSDR(i) = (Pp - P) * (1.0 - GTH(i)) / d;

    const double Tp = T * (1.0 + s) + h;
    const double f1 = FUNCTM(Tp);
    d = rho_at(P, Tp) - rho_i;
    // Unlike the pressure term, a temperature term without a density change is dropped, not
    // guarded.
    if (std::abs(d) > guard) DEQSDR(i) = DEQSDR(i) + (f1 - f0) / d;

    for (int j = 1; j <= NSPG; ++j) {
      const double saved = cw(j);
      const double c0 = FUNCSP(saved);
      // The step must be stored in cw before rho_at runs. Under the linear law the density ignores
      // cw, so d is 0 and no species adds a term.
      cw(j) = saved * (1.0 + s) + h;
      const double c1 = FUNCSP(cw(j));
      d = rho_at(P, T) - rho_i;
      if (std::abs(d) > guard) DEQSDR(i) = DEQSDR(i) + (c1 - c0) / d;
      // The saved value is put back, not computed by undoing the step, so rounding cannot leak
      // into the next species or the caller's array.
      cw(j) = saved;
    }
    DEQSDR(i) = DEQSDR(i) * rho_i;
    // Keeps the first bad point only, but the loop goes on so that every point gets its value.
    if (bad == 0 && !std::isfinite(DEQSDR(i))) bad = i;
  }
  return bad;
}

void GETEL_PSTHC(int NDIM, int NNODE, int IQUARG, int NSPG, const NodeFields& Q,
                 const PointFields& G) {
  // The zero fill matters: for NDIM other than 2 or 3 the table is not written, and the sums then
  // run over zero weights.
  std::array<double, kElementCapacity * kElementCapacity> qn{};
  ArrayView<double, 2> QN(qn.data(), kElementCapacity, kElementCapacity);
  point_shape_table(NDIM, NNODE, IQUARG, QN);
  nonlinear::point_fields(NNODE, NSPG, QN, Q, G);
}

void point_shape_table(int NDIM, int NNODE, int IQUARG, ArrayView<double, 2> QN) {
  if (NDIM == 2) {
    GSPN(NNODE, IQUARG, QN);
  } else if (NDIM == 3) {
    GSPN3D(NNODE, IQUARG, QN);
  }
}

namespace nonlinear {

void point_fields(int NNODE, int NSPG, ArrayView<const double, 2> QN, const NodeFields& Q,
                  const PointFields& G) {
  // Each point's sums in registers (through views the compiler cannot tell
  // the node fields from the point fields, so a sum kept in the point array
  // goes to memory at every term), added in the same order from the same
  // zero.  The two sets of fields must not overlap.
  for (int ip = 1; ip <= NNODE; ++ip) {
    double psn = 0.0, th = 0.0, pso = 0.0, tro = 0.0, tr = 0.0, expn = 0.0;
    // NNODE counts both nodes and points, so QN is used as a square block. Weights of 0.25 on
    // nodal values 1, 2, 3, 4 give a point value of 2.5.
    for (int j = 1; j <= NNODE; ++j) {
      const double q = QN(ip, j);
      psn += q * Q.PSN(j);
      th += q * Q.TH(j);
      pso += q * Q.PSO(j);
      tro += q * Q.TRO(j);
      tr += q * Q.TR(j);
      expn += q * Q.EXPN(j);
    }
    G.PSN(ip) = psn;
    G.TH(ip) = th;
    G.PSO(ip) = pso;
    G.TRO(ip) = tro;
    G.TR(ip) = tr;
    G.EXPN(ip) = expn;
    // Species are the first index and nodes or points the second, in the node fields and the point
    // fields alike.
    for (int k = 1; k <= NSPG; ++k) {
      double cpo = 0.0, cw = 0.0;
      for (int j = 1; j <= NNODE; ++j) {
        const double q = QN(ip, j);
        cpo += q * Q.CPO(k, j);
        cw += q * Q.CW(k, j);
      }
      G.CPO(k, ip) = cpo;
      G.CW(k, ip) = cw;
    }
  }
}

}  // namespace nonlinear

namespace {

// Area (2-D) or volume (3-D) of element e and its material.
double element_measure(int NDIM, int e, const RArr2& XYZ, const IArr2& IE, int& material) {
  if (NDIM == 2) {
    material = IE(e, 5);
    // A zero fourth node marks a triangle.
    const int nn = IE(e, 4) == 0 ? 3 : 4;
    Vec4 XQ{}, ZQ{};
    for (int l = 1; l <= nn; ++l) {
      XQ(l) = XYZ(IE(e, l), 1);
      ZQ(l) = XYZ(IE(e, l), 2);
    }
    double area = 0.0;
    if (nn == 4) {
      Vec4 N{};
      Mat42 DNST{};
      // Derivatives are taken at the centre (0, 0), the point for which AREA_4D's factor 4 yields
      // the area.
      BASESHAPE(N, DNST, 0.0, 0.0);
      Vec4 DNSS{}, DNTT{};
      for (int l = 1; l <= 4; ++l) {
        DNSS(l) = DNST(l, 1);
        DNTT(l) = DNST(l, 2);
      }
      AREA_4D(ZQ, XQ, DNTT, DNSS, area);
    } else {
      AREA_3D(ZQ, XQ, area);
    }
    return area;
  }
  material = IE(e, 9);
  int NNODE = 0, NFACE = 0, KELTYP = 0;
  // The fifth and seventh node entries tell the solid kinds apart; the node count found here
  // bounds the copy below.
  ELENOD3D(IE(e, 5), IE(e, 7), NNODE, NFACE, KELTYP);
  std::array<int, 8> nodes{};
  for (int l = 1; l <= NNODE; ++l) nodes[l - 1] = IE(e, l);
  Vec4 XQ{}, YQ{}, ZQ{};
  double volume = 0.0;
  VOL_3D(NNODE, nodes, array_view(XYZ), XQ, YQ, ZQ, volume);
  return volume;
}

}  // namespace

// Harmonic means at node n, weighted by the measures of its NE elements: total measure over the
// sum of A / PROP. Measures 1 and 3 with values 2 and 6 sum to 0.5 + 0.5 = 1, then 1 / 4 = 0.25,
// inverted to 4. Without elements the results stay 0.
void PTPRP_NTERMS(const Model& m, int n, int nterms, const int* NPOFP, const RArr2& XYZ,
                  const IArr2& IE, const IArr2& LRL, const IArr1& NLRL, const RArr2& PROP,
                  double* PROPTP) {
  for (int t = 0; t < nterms; ++t) PROPTP[t] = 0.0;
  const int NE = NLRL(n);
  double S = 0.0;
  for (int k = 1; k <= NE; ++k) {
    int material = 0;
    const double A = element_measure(m.gen.NDIM, LRL(k, n), XYZ, IE, material);
    S = S + A;
    for (int t = 0; t < nterms; ++t) {
      const int j = NPOFP[t];
      // A property number of 0 switches the slot off and leaves its result 0.
      if (j == 0) continue;
      PROPTP[t] = PROPTP[t] + A / PROP(j, material);
      // The last element closes the mean here; S is already complete because A was added before
      // this inner loop.
      if (k == NE) {
        PROPTP[t] = PROPTP[t] / S;
        PROPTP[t] = 1.0 / PROPTP[t];
      }
    }
  }
}

void SOILPROPND(const Model& m, const RArr2& XYZ, const RArr2& PROP, const IArr2& IE,
                const IArr1& NLRL, const IArr2& LRL, RArr1& RHOSN, RArr1& PSO, RArr1& EXPTMS,
                RArr1& PROSTY) {
  // The order fixes the slots read below: PROPTP[2] is the mean of property 12, for example.
  // Reordering one means reordering the other.
  static constexpr int NPOFP[5] = {15, 16, 12, 14, 3};
  double PROPTP[5];
  for (int n = 1; n <= m.gen.NNP; ++n) {
    PTPRP_NTERMS(m, n, 5, NPOFP, XYZ, IE, LRL, NLRL, PROP, PROPTP);
    RHOSN(n) = PROPTP[2];
    // Properties 15 and 16 are averaged separately and then added, which in general differs from
    // averaging their sum.
    PSO(n) = PROPTP[0] + PROPTP[1];
    EXPTMS(n) = PROPTP[3];
    PROSTY(n) = PROPTP[4];
  }
}

}  // namespace qwm
