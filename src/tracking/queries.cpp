// Element work arrays, mesh and sub-mesh queries, and point location in the
// work sub-mesh.
#include <cmath>

#include "core/format.hpp"
#include "core/stop.hpp"
#include "setup/model.hpp"
#include "setup/printout.hpp"
#include "tracking/kernels.hpp"

namespace qwm::tracking {

void print(Model& m, const std::string& text) { write_printout(m, text); }

// Puts the text in the printout before throwing. It does not return, so a caller such as the
// zero-length test in MMLOC needs no branch after it.
void print_stop(Model& m, const std::string& text) {
  print(m, text);
  throw Stop::written(text);
}

int ELENOD(int fourth) { return fourth != 0 ? 4 : 3; }

// IROT 2 starts the corner list after corner KROT and IROT 3 at it; other values keep the stored
// order and ignore KROT. For NEN = 4 and KROT = 2 the orders are 3, 4, 1, 2 and 2, 3, 4, 1. The
// single wrap needs KROT within 1 .. NEN.
void WRKARY(int KROT, View2<const int> IEX, View1<const double> X, View1<const double> Y,
            View1<const double> VX, View1<const double> VY, int M, int NEN, int IROT, Work4& w) {
  for (int I = 1; I <= NEN; ++I) {
    int C = I;
    if (IROT == 2) C = I + KROT;
    if (IROT == 3) C = I + KROT - 1;
    if ((IROT == 2 || IROT == 3) && C > NEN) C -= NEN;
    const int G = IEX(M, C);
    w.IME[I] = G;
    w.XX[I] = X(G);
    w.YY[I] = Y(G);
    w.VXX[I] = VX(G);
    w.VYY[I] = VY(G);
  }
}

void CKCOIN(View1<const double> X, View1<const double> Y, double XP, double YP,
            View1<const int> NLRL, int N1, int N2, double TOLV, int& NCOIN, int& NCON) {
  // Ten times the caller's tolerance, 1.0E-7 for kTolTrack. N1 is tested first and wins if both
  // ends are that close; without a hit NCON keeps its old value.
  const double A = 10.0 * TOLV;
  if (std::abs(XP - X(N1)) <= A && std::abs(YP - Y(N1)) <= A) {
    NCOIN = N1;
    NCON = NLRL(N1);
  } else if (std::abs(XP - X(N2)) <= A && std::abs(YP - Y(N2)) <= A) {
    NCOIN = N2;
    NCON = NLRL(N2);
  } else {
    NCOIN = 0;
  }
}

void CKCNEL(int N1, int N2, int MOLD, View1<const int> NLRL, View2<const int> LRL, int& MNEW,
            int& ICNEL) {
  MNEW = 0;
  // An element in the lists of both nodes has the side N1-N2. With lists 3, 5, 8 and 5, 8, 9 and
  // MOLD = 5, MNEW is 8.
  for (int k = 1; k <= NLRL(N1); ++k) {
    const int E = LRL(k, N1);
    for (int j = 1; j <= NLRL(N2); ++j) {
      if (E == LRL(j, N2) && E != MOLD) {
        MNEW = E;
        ICNEL = 2;
        return;
      }
    }
  }
  ICNEL = 1;
}

void ONLINE(View1<const double> XW, View1<const double> YW, int N1, int N2, double& XP,
            double& YP) {
  const double DX = XW(N2) - XW(N1), DY = YW(N2) - YW(N1);
  const double L = std::sqrt(DX * DX + DY * DY);
  const double PX = XP - XW(N1), PY = YP - YW(N1);
  // The weight is the distance from N1 over the side length, not a projection, and is capped so
  // the point cannot pass N2. On a side from (0,0) to (4,0), a point at distance 1 from N1 moves
  // to (1,0). The side must have a length.
  double w = std::sqrt(PX * PX + PY * PY) / L;
  if (w > 1.0) w = 1.0;
  if (w < 0.0) w = 0.0;
  XP = (1.0 - w) * XW(N1) + w * XW(N2);
  YP = (1.0 - w) * YW(N1) + w * YW(N2);
}

void VALBDL(const R4& VXX, const R4& VYY, const R4& DL, int NEN, double& VXP, double& VYP) {
  VXP = 0.0;
  VYP = 0.0;
  for (int I = 1; I <= NEN; ++I) {
    VXP = VXP + DL[I] * VXX[I];
    VYP = VYP + DL[I] * VYY[I];
  }
}

// Finds the element side S that a sub-node or a pair of sub-nodes lies on. With NODEW = 0, N1 and
// N2 come in as sub-node numbers; they always go out as the element's nodes at the ends of S. A
// corner code alone picks the side starting there: 12 gives side 2, from IME1[2] to IME1[3].
void IBWCHK(int NODEW, int NEN, const I4& IME1, View1<const int> IBW, int& N1, int& N2) {
  const bool quad = NEN == 4;
  int S;
  if (NODEW != 0) {
    const int c = IBW(NODEW);
    if (c == 1 || c == 11)
      S = 1;
    else if (c == 2 || c == 12)
      S = 2;
    else if (quad && (c == 3 || c == 13))
      S = 3;
    else
      S = NEN;
  } else {
    const int c1 = IBW(N1), c2 = IBW(N2);
    auto either = [&](int c) { return c1 == c || c2 == c; };
    auto pair = [&](int a, int b) { return (c1 == a && c2 == b) || (c1 == b && c2 == a); };
    S = NEN;
    if (either(1) || pair(11, 12)) S = 1;
    if (either(2) || pair(12, 13)) S = 2;
    if (quad && (either(3) || pair(13, 14))) S = 3;
  }
  N1 = IME1[S];
  N2 = IME1[S + 1 > NEN ? 1 : S + 1];
}

void MMLOC(Model& m, View1<const double> XW, View1<const double> YW, View2<const double> VELW,
           View2<const int> IEW, View1<const int> /*NLRLW*/ NLRLW, int NSUB, double TOLV, int NEN,
           double& XP, double& YP, double& VXP, double& VYP, I4& KSIDE, int& MSUB, int& NODEW,
           int& NCONW, int& KLOC) {
  // Only a hit on a sub-node changes KLOC to 0. A point inside a sub-element leaves it at -1 and
  // sets MSUB, but not the velocity.
  KLOC = -1;
  R4 XXX{}, YYY{};
  for (int I = 1; I <= NSUB; ++I) {
    for (int J = 1; J <= NEN; ++J) {
      const int K = IEW(I, J);
      XXX[J] = XW(K);
      YYY[J] = YW(K);
      if (std::abs(XP - XXX[J]) <= TOLV && std::abs(YP - YYY[J]) <= TOLV) {
        REPLAS(XW(K), YW(K), VELW(K, 1), VELW(K, 2), XP, YP, VXP, VYP);
        MSUB = I;
        NODEW = K;
        NCONW = NLRLW(K);
        KLOC = 0;
        return;
      }
    }
    bool inside = true;
    for (int k = 1; k <= NEN; ++k) {
      const int k2 = k == NEN ? 1 : k + 1;
      const double DX = XXX[k2] - XXX[k], DY = YYY[k2] - YYY[k];
      // C / AA is the signed distance from side k, positive to its left, which is inside for
      // counterclockwise corners. For the side (0,0) to (2,0) and the point (1,0.5), C = 1, AA = 2
      // and D = 0.5.
      const double C = DX * (YP - YYY[k]) - (XP - XXX[k]) * DY;
      const double AA = std::sqrt(DX * DX + DY * DY);
      if (AA == 0.0) print_stop(m, list_format({"ERROR OCCURRED AT MMLOC, AA=0.0D0 --- STOP"}));
      const double D = C / AA;
      if (D < 0.0 && std::abs(D) > TOLV) {
        inside = false;
        break;
      }
      if (std::abs(D) <= TOLV)
        KSIDE[k] = 1;
      else if (D > TOLV)
        KSIDE[k] = 2;
    }
    if (!inside) continue;
    MSUB = I;
    for (int k = 1; k <= NEN; ++k) {
      if (KSIDE[k] == 1) {
        const int k2 = k == NEN ? 1 : k + 1;
        // The corner arrays start at index 1, so the views skip slot 0.
        ONLINE(View1<const double>(XXX.data() + 1, 4), View1<const double>(YYY.data() + 1, 4), k,
               k2, XP, YP);
        break;
      }
    }
    return;
  }
}

}  // namespace qwm::tracking
