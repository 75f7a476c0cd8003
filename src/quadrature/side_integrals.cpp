/*
 * Integrates boundary fluxes over one side into a 2 by 2 matrix and a load, or into two nodal sums
 * whose ratio gives a boundary value. The routines clear their outputs, sum over two points and
 * scale by the half length last. In the transport and heat routines the side kind and the sign of
 * the flux at the point choose the terms. Nothing is kept between calls.
 */
#include "quadrature/side_integrals.hpp"

#include "quadrature/point_rules.hpp"

namespace qwm {

namespace {

constexpr double kEnds[2] = {-1.0, 1.0};

// Side shape functions at point p (1, 2): the ends when `ends`, else the Gauss
// points -kGauss2, +kGauss2.
inline Vec2 side_point(bool ends, int p) {
  const double s = ends ? kEnds[p - 1] : kGauss2 * kEnds[p - 1];
  // At the ends N is exactly (1, 0) or (0, 1), so the products N(1) N(2) vanish and the side
  // matrices come out diagonal.
  return Vec2{{0.5 * (1.0 - s), 0.5 * (s + 1.0)}};
}

inline double side_value(const Vec2& N, double a1, double a2) { return a1 * N(1) + a2 * N(2); }

// Adds coef * N N^T; with a negative sign for `subtract`.
inline void add_outer(Mat2& BQ, const Vec2& N, double coef, bool subtract) {
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 2; ++j) {
      if (subtract)
        BQ(i, j) -= (coef * N(i)) * N(j);
      else
        BQ(i, j) += (coef * N(i)) * N(j);
    }
}

inline void scale(Vec2& v, double SLEN) {
  for (int i = 1; i <= 2; ++i) v(i) = (v(i) * 0.5) * SLEN;
}
inline void scale(Mat2& m, double SLEN) {
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 2; ++j) m(i, j) = (m(i, j) * 0.5) * SLEN;
}

// The incoming fluxes shared by transport (VNL = VN) and heat: the test value
// is -1 on a Cauchy side (always incoming), else the normal flux.  The
// weight of a Cauchy side is the outward flux itself (+VNL), so that a node's
// value is its given outward flux over the outward water (or heat-carrying)
// flux; a variable side weighs by the inflow -VNL.
void incoming_flux(double SLEN, double VN1, double VN2, double VNL1, double VNL2, double CBV,
                   int KBC, Vec2& RIQ, Vec2& RLQ) {
  RIQ.zero();
  RLQ.zero();
  for (int p = 1; p <= 2; ++p) {
    const Vec2 N = side_point(true, p);
    const double VN = side_value(N, VN1, VN2);
    const double V = (KBC == kSideCauchy) ? -1.0 : VN;
    // A variable end with zero flux is skipped like outflow and adds no weight, so
    // side_boundary_values never divides by it. With VN = VNL = -2, CBV = 3 and SLEN = 4 at one
    // end, RIQ is 12 and RLQ is 4, and their ratio returns 3.
    if (!(V < 0.0)) continue;
    const double VNL = side_value(N, VNL1, VNL2);
    for (int i = 1; i <= 2; ++i) {
      RIQ(i) -= (V * CBV) * N(i);
      if (KBC == kSideCauchy)
        RLQ(i) += VNL * N(i);
      else
        RLQ(i) -= VNL * N(i);
    }
  }
  scale(RIQ, SLEN);
  scale(RLQ, SLEN);
}

}  // namespace

void Q2VB(const QuadOptions& opt, Mat2& BQ, Vec2& RQ, double SLEN, double VN1, double VN2, int KBC,
          double CBV) {
  BQ.zero();
  RQ.zero();
  const bool ends = side_end_rule(opt.IQUAD);
  // An LGRN below -1 selects neither form: BQ stays zero and only the loads are built.
  const bool conservative = opt.LGRN == -1;
  const bool advective = opt.LGRN >= 0;
  for (int p = 1; p <= 2; ++p) {
    const Vec2 N = side_point(ends, p);
    const double VN = side_value(N, VN1, VN2);
    switch (KBC) {
      case kSideVariable:
        // In the conservative form outflow carries the unknown value through the side, hence a
        // matrix term; inflow carries the known CBV, hence a load. The advective form adds -VN N
        // N^T on inflow, which balances the load exactly when the side's value equals CBV.
        if (VN > 0.0 && conservative) add_outer(BQ, N, VN, false);
        if (VN <= 0.0) {
          for (int i = 1; i <= 2; ++i) {
            RQ(i) -= (VN * CBV) * N(i);
            if (advective)
              for (int j = 1; j <= 2; ++j) BQ(i, j) -= (VN * N(i)) * N(j);
          }
        }
        break;
      case kSideCauchy:
        // CBV is here the whole flux, not a value carried by VN, so it loads the side whatever the
        // sign of VN. Only the advective form needs the matrix term, for the part of that flux
        // carried by the water.
        for (int i = 1; i <= 2; ++i) {
          RQ(i) -= CBV * N(i);
          if (advective)
            for (int j = 1; j <= 2; ++j) BQ(i, j) -= (VN * N(i)) * N(j);
        }
        break;
      case kSideNeumann:
        // CBV leaves out the advective flux, so the conservative form has to add VN N N^T itself,
        // for inflow as well as outflow.
        for (int i = 1; i <= 2; ++i) {
          RQ(i) -= CBV * N(i);
          if (conservative)
            for (int j = 1; j <= 2; ++j) BQ(i, j) += (VN * N(i)) * N(j);
        }
        break;
      default: break;
    }
  }
  scale(BQ, SLEN);
  scale(RQ, SLEN);
}

void Q2ADVB(Vec2& RIQ, Vec2& RLQ, double SLEN, double VN1, double VN2, int KBC, double CBV) {
  incoming_flux(SLEN, VN1, VN2, VN1, VN2, CBV, KBC, RIQ, RLQ);
}

void Q2FB(Mat2& BQ, Vec2& RQ, const Vec2& FBQ, const Vec2& FRQ, double SLEN, int ICODE) {
  // Sums kept in registers (a side is integrated per boundary node of every
  // Picard iteration); the order of the terms is that of the loops they stand for.
  const bool ends = side_end_rule(ICODE);
  double r1 = 0.0, r2 = 0.0, b11 = 0.0, b12 = 0.0, b21 = 0.0, b22 = 0.0;
  for (int p = 1; p <= 2; ++p) {
    const Vec2 N = side_point(ends, p);
    const double FB = side_value(N, FBQ(1), FBQ(2));
    const double FR = side_value(N, FRQ(1), FRQ(2));
    const double n1 = N(1), n2 = N(2);
    r1 += FR * n1;
    b11 += (FB * n1) * n1;
    b12 += (FB * n1) * n2;
    r2 += FR * n2;
    // The factors are multiplied in another order than in b12, so the two can differ in the last
    // bit; copying one to the other could change results.
    b21 += (FB * n2) * n1;
    b22 += (FB * n2) * n2;
  }
  BQ(1, 1) = (b11 * 0.5) * SLEN;
  BQ(1, 2) = (b12 * 0.5) * SLEN;
  BQ(2, 1) = (b21 * 0.5) * SLEN;
  BQ(2, 2) = (b22 * 0.5) * SLEN;
  RQ(1) = (r1 * 0.5) * SLEN;
  RQ(2) = (r2 * 0.5) * SLEN;
}

void Q2TB(const QuadOptions& opt, double SLEN, double VN1, double VN2, double CBV, int KBC,
          Vec2& RQ, Mat2& BQ) {
  RQ.zero();
  BQ.zero();
  const bool ends = side_end_rule(opt.IQUAD);
  for (int p = 1; p <= 2; ++p) {
    const Vec2 N = side_point(ends, p);
    const double VN = side_value(N, VN1, VN2);
    // V only selects terms; the matrix is built with VN. A Cauchy side gets -1 and so no matrix, a
    // Neumann side 1 and so a matrix at either sign of VN. BQ is stored negated: VN = 2 gives -2 N
    // N^T, which the caller's subtraction turns into +2.
    const double V = (KBC == kSideVariable) ? VN : (KBC == kSideCauchy) ? -1.0 : 1.0;
    for (int i = 1; i <= 2; ++i) {
      if (KBC == kSideVariable && V < 0.0)
        RQ(i) -= (V * CBV) * N(i);
      else if (KBC == kSideCauchy || KBC == kSideNeumann)
        RQ(i) -= CBV * N(i);
    }
    if (V > 0.0) add_outer(BQ, N, VN, true);
  }
  scale(RQ, SLEN);
  scale(BQ, SLEN);
}

void Q2TB_1(const QuadOptions& opt, double SLEN, double VN1, double VN2, double CBV, int KBC,
            Vec2& RQ, Mat2& BQ) {
  RQ.zero();
  BQ.zero();
  const bool ends = side_end_rule(opt.IQUAD);
  for (int p = 1; p <= 2; ++p) {
    const Vec2 N = side_point(ends, p);
    const double VN = side_value(N, VN1, VN2);
    const double V = (KBC < kSideNeumann) ? VN : 1.0;
    for (int i = 1; i <= 2; ++i) {
      if (KBC == kSideVariable) {
        if (V <= 0.0) RQ(i) -= (V * CBV) * N(i);
      } else {
        RQ(i) -= CBV * N(i);
      }
    }
    // Only inflow points of variable and Cauchy sides get here, since V is 1 for a Neumann side.
    // VN is negative, so the caller's subtraction adds a positive term to the matrix.
    if (V < 0.0) add_outer(BQ, N, VN, false);
  }
  scale(RQ, SLEN);
  scale(BQ, SLEN);
}

void Q2TADVB(double SLEN, double VN1, double VN2, double VNL1, double VNL2, double CBV, int KBC,
             Vec2& RIQ, Vec2& RLQ) {
  incoming_flux(SLEN, VN1, VN2, VNL1, VNL2, CBV, KBC, RIQ, RLQ);
}

void Q2ADVB_H(Vec2& RIQ, Vec2& RLQ, double SLEN, double COEFN, const Vec2& FHB) {
  RIQ.zero();
  RLQ.zero();
  // Not cleared before the sums, so this relies on Mat2 starting at zero.
  Mat2 QA;
  for (int p = 1; p <= 2; ++p) {
    const Vec2 N = side_point(true, p);
    const double F = side_value(N, FHB(1), FHB(2));
    for (int i = 1; i <= 2; ++i) {
      RIQ(i) -= F * N(i);
      for (int j = 1; j <= 2; ++j) QA(i, j) += (N(i) * N(j)) * COEFN;
    }
  }
  for (int i = 1; i <= 2; ++i) {
    RIQ(i) = (RIQ(i) * 0.5) * SLEN;
    // The row sum lumps the matrix into one weight per node.
    RLQ(i) = (((0.0 + QA(i, 1)) + QA(i, 2)) * 0.5) * SLEN;
  }
}

void Q2ADVB_HN(Vec2& RIQ, Vec2& RLQ, double SLEN, const Vec2& FHO, const Vec2& DFHO) {
  RIQ.zero();
  RLQ.zero();
  Mat2 QA;
  for (int p = 1; p <= 2; ++p) {
    const Vec2 N = side_point(true, p);
    for (int i = 1; i <= 2; ++i) {
      // FHO(p) and DFHO(p) can be taken straight from node p only because point p is that end; a
      // Gauss point would need side_value.
      RIQ(i) += FHO(p) * N(i);
      for (int j = 1; j <= 2; ++j) QA(i, j) += (N(i) * N(j)) * DFHO(p);
    }
  }
  for (int i = 1; i <= 2; ++i) {
    RIQ(i) = (RIQ(i) * 0.5) * SLEN;
    RLQ(i) = (((0.0 + QA(i, 1)) + QA(i, 2)) * 0.5) * SLEN;
  }
}

}  // namespace qwm
