#include "quadrature/shape.hpp"

namespace qwm {

namespace {

// One-dimensional factors along a side.  a is the side's weighting factor;
// Um belongs to the side's node at x = -1, Up to its node at x = +1.  A
// positive a moves weight from the node at -1 to the node at +1.
inline double Lm(double x) { return (1.0 - x) * 0.5; }
inline double Lp(double x) { return (1.0 + x) * 0.5; }
inline double Um(double a, double x) { return upstream_minus(a, x); }
inline double Up(double a, double x) { return upstream_plus(a, x); }
inline double dUm(double a, double x) { return 0.5 * ((3.0 * a) * x - 1.0); }
inline double dUp(double a, double x) { return 0.5 * (1.0 - (3.0 * a) * x); }

void bilinear(Vec4& N, Vec4& DNSS, Vec4& DNTT, double s, double t) {
  N(1) = (0.25 * (1.0 - s)) * (1.0 - t);
  N(2) = (0.25 * (1.0 + s)) * (1.0 - t);
  N(3) = (0.25 * (1.0 + s)) * (1.0 + t);
  N(4) = (0.25 * (1.0 - s)) * (1.0 + t);
  DNSS(1) = -0.25 * (1.0 - t);
  DNSS(2) = 0.25 * (1.0 - t);
  DNSS(3) = 0.25 * (1.0 + t);
  DNSS(4) = -0.25 * (1.0 + t);
  DNTT(1) = -0.25 * (1.0 - s);
  DNTT(2) = -0.25 * (1.0 + s);
  DNTT(3) = 0.25 * (1.0 + s);
  DNTT(4) = 0.25 * (1.0 - s);
}

}  // namespace

void BASE(Vec4& N, Vec4& DNSS, Vec4& DNTT, double SS, double TT) {
  bilinear(N, DNSS, DNTT, SS, TT);
}

void SHAPE1(Vec4& N, Vec4& DNSS, Vec4& DNTT, double SS, double TT) {
  bilinear(N, DNSS, DNTT, SS, TT);
}

void weighting_functions(int iwet, const SideWeights& wsd, bool derivatives, PointFunctions& f,
                         double SS, double TT) {
  const double s = SS, t = TT;
  bilinear(f.N, f.DNSS, f.DNTT, s, t);

  if (iwet == 0) {
    f.WSS = f.N;
    f.WTT = f.N;
    if (derivatives) {
      f.DWSS = f.DNSS;
      f.DWTT = f.DNTT;
    }
    return;
  }
  if (iwet != 1 && iwet != 2) return;

  // Factor along s and along t of each node, and their derivatives: each node
  // takes the side along s and the side along t that meet at it.
  const double a1 = wsd(1), a2 = wsd(2), a3 = wsd(3), a4 = wsd(4);
  const double sf[4] = {Um(a1, s), Up(a1, s), Up(a3, s), Um(a3, s)};
  const double tf[4] = {Um(a4, t), Um(a2, t), Up(a2, t), Up(a4, t)};
  const double dsf[4] = {dUm(a1, s), dUp(a1, s), dUp(a3, s), dUm(a3, s)};
  const double dtf[4] = {dUm(a4, t), dUm(a2, t), dUp(a2, t), dUp(a4, t)};

  if (iwet == 1) {
    for (int i = 1; i <= 4; ++i) {
      f.WSS(i) = sf[i - 1] * tf[i - 1];
      f.WTT(i) = f.WSS(i);
      if (derivatives) {
        f.DWSS(i) = dsf[i - 1] * tf[i - 1];
        f.DWTT(i) = sf[i - 1] * dtf[i - 1];
      }
    }
    return;
  }

  // Directional: WSS upstream along s only, WTT along t only.
  const double lt[4] = {Lm(t), Lm(t), Lp(t), Lp(t)};
  const double ls[4] = {Lm(s), Lp(s), Lp(s), Lm(s)};
  for (int i = 1; i <= 4; ++i) {
    f.WSS(i) = sf[i - 1] * lt[i - 1];
    f.WTT(i) = ls[i - 1] * tf[i - 1];
    if (derivatives) {
      f.DWSS(i) = dsf[i - 1] * lt[i - 1];
      f.DWTT(i) = ls[i - 1] * dtf[i - 1];
    }
  }
}

void SHAPE(const QuadOptions& opt, const SideWeights& wsd, PointFunctions& f, double SS,
           double TT) {
  weighting_functions(opt.IWET, wsd, false, f, SS, TT);
}

void SHAPE_H(const QuadOptions& opt, const SideWeights& wsd, PointFunctions& f, double SS,
             double TT) {
  weighting_functions(opt.IWETF, wsd, false, f, SS, TT);
}

void DSHAPE(const QuadOptions& opt, const SideWeights& wsd, PointFunctions& f, double SS,
            double TT) {
  weighting_functions(opt.IWET, wsd, true, f, SS, TT);
}

}  // namespace qwm
