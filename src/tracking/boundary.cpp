// The walk along the mesh boundary and the arrival records of paths that end
// on the boundary or at a node with a fixed value.
#include <cmath>

#include "core/format.hpp"
#include "core/sentinels.hpp"
#include "core/stop.hpp"
#include "setup/model.hpp"
#include "setup/state/mesh.hpp"
#include "setup/state/track.hpp"
#include "tracking/kernels.hpp"

namespace qwm::tracking {

namespace {

// Decides what becomes of a path that has come to the boundary and notes the outcome for its start
// node. FIXCHK sorts the arrival: at a fixed place it takes the value there, elsewhere it has
// ALGBDY step upstream from boundary node to boundary node until the time left is spent, a fixed
// node is met or no side can be walked. ALGBDY answers through its reference arguments and a
// WalkExit, which FIXCHK turns into a code and place in m.state.track and values in v.CS. FIXCHK_H
// runs the same steps on a single column of values.
[[noreturn]] void console_stop(Model& m, const std::string& text) {
  m.con().line(text);
  throw Stop::written(text);
}

// Number of elements that hold both a and b.
int shared_elements(const BoundaryArgs& b, int na, int nb) {
  int count = 0;
  for (int l = 1; l <= b.NLRL(na); ++l)
    for (int k = 1; k <= b.NLRL(nb); ++k)
      if (b.LRL(l, na) == b.LRL(k, nb)) ++count;
  return count;
}

// Travel time of a segment of length len from the velocity components
// along it at its start (qs) and end (qt); negative for a segment that a
// backward particle can walk.  Returns false when it cannot move.
bool segment_time(double len, double qs, double qt, double& t) {
  // The mean of both ends decides first; if it points forward, the start velocity alone gets a
  // second say. With len 2, qs -1 and qt 3 the mean is 1 and t is 2, so the start is tried: 2 / -1
  // gives -2 and the segment takes 2. A zero speed becomes -kBig, which counts as walkable but
  // takes a huge time.
  const double qm = 0.5 * (qs + qt);
  t = qm == 0.0 ? -kBig : len / qm;
  if (t > 0.0) {
    t = qs == 0.0 ? -kBig : len / qs;
    if (t > 0.0) return false;
  }
  t = std::abs(t);
  return true;
}

}  // namespace

WalkExit ALGBDY(Model& m, double& XP, double& YP, const BoundaryArgs& b, int KPOS, int& IEL,
                double& VXP, double& VYP, double TREM, int /*IBACK*/, int& N1, int& N2, double& XN,
                double& YN, double& VXN, double& VYN, double& FRAC, double& TOUT) {
  const IArr2& IE = m.geometry.IE;
  int NT[3] = {0, 0, 0}, MT[3] = {0, 0, 0};
  double XX[3], YY[3], D[3], VQ[3], dx[3], dy[3];
  int S = N1;

  // A particle exactly on an end of its side starts from that node.
  if (KPOS == 0) {
    for (int i = 1; i <= 2; ++i) {
      const int n = i == 1 ? N1 : N2;
      // Without this switch the distance D to that node would be zero and VQ would divide by it.
      if (b.X(n) == XP && b.Y(n) == YP) {
        KPOS = 1;
        S = n;
        break;
      }
    }
  }
  if (KPOS == 1) {
    // The boundary sides at S: exactly two are needed.
    int count = 0;
    for (int i = 1; i <= b.NLRL(S); ++i) {
      const int L = b.LRL(i, S);
      const int NEN = ELENOD(IE(L, 4));
      for (int j = 1; j <= NEN; ++j) {
        const int na = IE(L, j), nb = IE(L, j == NEN ? 1 : j + 1);
        if (na != S && nb != S) continue;
        // A boundary side has both ends marked in IB and belongs to one element. Two boundary
        // nodes can also be joined by a side across the interior, which the element count sorts
        // out.
        if (b.IB(na) == 0 || b.IB(nb) == 0) continue;
        if (shared_elements(b, na, nb) > 1) continue;
        if (++count <= 2) {
          NT[count] = na == S ? nb : na;
          MT[count] = L;
        }
      }
    }
    if (count != 2)
      console_stop(m, list_format({"ERROR OCCURRED AT ALGBDY ---- BOUNDARY SIDES AT NODE", S, "ARE",
                                   count, ", NOT 2"}));
  } else {
    NT[1] = N1;
    NT[2] = N2;
    MT[1] = IEL;
    MT[2] = IEL;
  }
  for (int i = 1; i <= 2; ++i) {
    XX[i] = b.X(NT[i]);
    YY[i] = b.Y(NT[i]);
    dx[i] = XX[i] - XP;
    dy[i] = YY[i] - YP;
    D[i] = std::sqrt(dx[i] * dx[i] + dy[i] * dy[i]);
    // Velocity component towards the end node. The walk runs against the flow, so a negative value
    // marks an end the particle can move to.
    VQ[i] = (VXP * dx[i] + VYP * dy[i]) / D[i];
  }
  XN = XP;
  YN = YP;
  TOUT = 0.0;
  int K1;
  if (VQ[1] < 0.0 && VQ[2] < 0.0) {
    // Both ends lie upstream. The velocity is crossed with the unit direction to each end; the
    // smaller result wins and a tie goes to end 2.
    const double c1 = (VXP * dy[1] - VYP * dx[1]) / D[1];
    const double c2 = (VXP * dy[2] - VYP * dx[2]) / D[2];
    K1 = c1 >= c2 ? 2 : 1;
  } else if (VQ[1] > 0.0 && VQ[2] > 0.0) {
    return WalkExit::no_move_first;
  } else {
    K1 = VQ[1] >= 0.0 ? 2 : 1;
  }
  const int K2 = 3 - K1;
  int T = NT[K1];
  IEL = MT[K1];
  // The time ends on the segment to T after the part r / t of it.
  auto partial = [&](double r, double t) {
    FRAC = r / t;
    XN = FRAC * b.X(T) + (1.0 - FRAC) * XP;
    YN = FRAC * b.Y(T) + (1.0 - FRAC) * YP;
    VXN = FRAC * b.VX(T) + (1.0 - FRAC) * VXP;
    VYN = FRAC * b.VY(T) + (1.0 - FRAC) * VYP;
    TOUT = 0.0;
  };
  double t;
  {
    const double qs = VQ[K1];
    const double qt = (b.VX(T) * dx[K1] + b.VY(T) * dy[K1]) / D[K1];
    if (!segment_time(D[K1], qs, qt, t)) return WalkExit::no_move_first;
  }
  if (t > TREM) {
    partial(TREM, t);
    if (KPOS == 1) {
      N1 = S;
      N2 = T;
    } else {
      // FRAC so far counts from the start point, but the record needs it from N1 over the whole
      // side. On a side of length 10 with the start 4 from N1, t = 3 and TREM = 1 cover a third of
      // the remaining 6, so the point is 6 from N1 and FRAC becomes 0.6.
      N1 = NT[K2];
      N2 = T;
      const double ex = XN - b.X(N1), ey = YN - b.Y(N1);
      const double sx = b.X(N2) - b.X(N1), sy = b.Y(N2) - b.Y(N1);
      FRAC = std::sqrt(ex * ex + ey * ey) / std::sqrt(sx * sx + sy * sy);
    }
    return WalkExit::partial_first;
  }
  double r = TREM - t;
  XP = XX[K1];
  YP = YY[K1];
  VXP = b.VX(T);
  VYP = b.VY(T);
  int R = NT[K2];
  for (;;) {
    // Tested before the next side is sought, so a fixed node reached just as the time runs out
    // still counts as fixed, with TOUT = 0.
    if (b.IB(T) <= 3) {
      N1 = T;
      TOUT = r;
      return WalkExit::fixed_node;
    }
    // Next boundary side at T, other than the one just walked.
    int U = 0, LU = 0;
    for (int i = 1; i <= b.NLRL(T) && U == 0; ++i) {
      const int L = b.LRL(i, T);
      // Where several elements meet at T the next boundary side is in another one; a corner with a
      // single element has to search that same element again.
      if (L == IEL && b.NLRL(T) > 1) continue;
      const int NEN = ELENOD(IE(L, 4));
      for (int j = 1; j <= NEN; ++j) {
        const int na = IE(L, j), nb = IE(L, j == NEN ? 1 : j + 1);
        if ((na == T && nb == R) || (na == R && nb == T)) continue;
        if (na != T && nb != T) continue;
        if (b.IB(na) == 0 || b.IB(nb) == 0) continue;
        if (shared_elements(b, na, nb) > 1) continue;  // an interior side
        U = na == T ? nb : na;
        LU = L;
        break;
      }
    }
    if (U == 0) console_stop(m, list_format({"ERROR OCCURRED AT ALGBDY ---- NO NEXT BDY. SEG."}));
    const double ddx = b.X(U) - XP, ddy = b.Y(U) - YP;
    const double Ls = std::sqrt(ddx * ddx + ddy * ddy);
    const double qs = (VXP * ddx + VYP * ddy) / Ls;
    // R, T and IEL move on before the time is tested, so the exits below name the side ahead: N1
    // is the node last reached, N2 the one not reached.
    R = T;
    T = U;
    IEL = LU;
    const double qt = (b.VX(T) * ddx + b.VY(T) * ddy) / Ls;
    if (!segment_time(Ls, qs, qt, t)) {
      // The particle rests at the node last reached.
      XN = XP;
      YN = YP;
      N1 = R;
      N2 = T;
      FRAC = 0.0;
      return WalkExit::no_move_walk;
    }
    if (t > r) {
      partial(r, t);
      N1 = R;
      N2 = T;
      return WalkExit::partial_walk;
    }
    XP = b.X(T);
    YP = b.Y(T);
    VXP = b.VX(T);
    VYP = b.VY(T);
    r = r - t;
  }
}

void FIXCHK(Model& m, int IFIX, int NODE, int NREACH, int& IEL, int& N1, int& N2, int IBACK,
            double& XP, double& YP, double& VXP, double& VYP, double DELT, double TREM,
            double& TOUT, View1<const int> IB, View2<const double> VAVG, const ValueSet& v,
            View1<double> DTI, int& IERR) {
  auto& tr = m.state.track;
  const RArr2& XZ = m.geometry.XZ;
  bool handled = false, fixed = false;
  int KPOS = 0;
  if (IFIX == 1 || IFIX == 2) {
    if (IB(NREACH) != 0) {
      handled = true;
      KPOS = 1;
      N1 = NREACH;
      fixed = IB(NREACH) <= 3;
    }
  } else if (IFIX == 3) {
    handled = true;
    KPOS = 0;
    // A side counts as fixed only when both its ends do; with one fixed end the particle still
    // walks along the boundary.
    fixed = IB(N1) <= 3 && IB(N2) <= 3;
  }
  IERR = -1;
  if (!handled) print_stop(m, list_format({"ERROR OCCURRED AT FIXCHK, IFIX,NODE=", IFIX, NODE}));

  // Value at node n when the path reaches it with tau of the step left.
  auto at_node = [&](int n, double tau, int k) {
    // Linear in time from the old value at tau = 0 to the new one at tau = DELT: COLD 2, CS 6,
    // DELT 10 and tau 2.5 give 3. CS at n must therefore hold its new value before this runs.
    return v.COLD(n, k) + (v.CS(n, k) - v.COLD(n, k)) * tau / DELT;
  };
  auto record_node = [&](int n, double tau) {
    tr.NODEM(NODE) = -2;
    tr.MTRAK(NODE, 1) = n;
    tr.DTRAK(NODE) = tau;
    for (int k = 1; k <= v.ncol; ++k)
      if (v.tracked(k)) v.CS(NODE, k) = at_node(n, tau, k);
  };
  auto record_slide = [&](int a, int c, double f) {
    // The time is used up at the end of a slide, so only old values enter. f is the weight of c,
    // the second node.
    tr.NODEM(NODE) = -4;
    tr.MTRAK(NODE, 1) = a;
    tr.MTRAK(NODE, 2) = c;
    tr.DTRAK(NODE) = f;
    for (int k = 1; k <= v.ncol; ++k)
      if (v.tracked(k)) v.CS(NODE, k) = v.COLD(a, k) * (1.0 - f) + v.COLD(c, k) * f;
  };
  auto distance = [&](double x, double y, int n) {
    const double dx = x - XZ(n, 1), dy = y - XZ(n, 2);
    return std::sqrt(dx * dx + dy * dy);
  };

  if (fixed) {
    if (IBACK == 1) {
      if (IFIX == 1) {
        // DTI is the reciprocal of the time travelled; this huge number stands for no time at all,
        // as in the dt == 0 case further down.
        DTI(NODE) = 1.0E30;
      } else if (IFIX == 2) {
        record_node(NREACH, TOUT);
        DTI(NODE) = 1.0 / (DELT - TOUT);
      } else {
        // F is the weight of N1, unlike the fraction in record_slide: a point 3 from N2 on a side
        // of 10 takes 0.3 of N1 and 0.7 of N2.
        const double F = distance(XP, YP, N2) / distance(XZ(N1, 1), XZ(N1, 2), N2);
        tr.NODEM(NODE) = -3;
        tr.MTRAK(NODE, 1) = N1;
        tr.MTRAK(NODE, 2) = N2;
        tr.DTRAK(NODE) = TOUT;
        tr.XYNODE(NODE, 1) = XP;
        tr.XYNODE(NODE, 2) = YP;
        for (int k = 1; k <= v.ncol; ++k) {
          if (!v.tracked(k)) continue;
          const double V1 = at_node(N1, TOUT, k), V2 = at_node(N2, TOUT, k);
          v.CS(NODE, k) = V1 * F + V2 * (1.0 - F);
        }
        DTI(NODE) = 1.0 / (DELT - TOUT);
      }
    }
    IERR = 0;
    return;
  }

  const BoundaryArgs b{
      column(XZ, 1),  column(XZ, 2), view(m.state.mesh.NLRL), table(m.state.mesh.LRL), IB,
      VAVG.column(1), VAVG.column(2)};
  // ALGBDY may overwrite N1, N2, XP and YP, so the start is kept to measure the fraction of a
  // particle that stays put.
  const int side1 = N1, side2 = N2;
  const double XP0 = XP, YP0 = YP;
  double XN = XP, YN = YP, VXN = 0.0, VYN = 0.0, FRAC = 0.0;
  const WalkExit exit =
      ALGBDY(m, XP, YP, b, KPOS, IEL, VXP, VYP, TREM, IBACK, N1, N2, XN, YN, VXN, VYN, FRAC, TOUT);
  if (IFIX == 1) {
    const double dt = DELT - TOUT;
    DTI(NODE) = dt == 0.0 ? 1.0E30 : 1.0 / dt;
  }
  // TOUT alone would not do, since a fixed node reached exactly at the end of the time leaves it
  // at zero.
  if (exit == WalkExit::fixed_node || TOUT != 0.0) {
    record_node(N1, TOUT);
  } else if (XN != XP || YN != YP || IFIX == 3) {
    if (exit == WalkExit::no_move_first && IFIX == 3) {
      // The particle stays on its side: its own fraction there.
      N1 = side1;
      N2 = side2;
      FRAC = distance(XP0, YP0, side1) / distance(XZ(side2, 1), XZ(side2, 2), side1);
    }
    record_slide(N1, N2, FRAC);
  } else if (IFIX == 2) {
    record_node(NREACH, 0.0);
  }
  IERR = 0;
}

void FIXCHK_H(Model& m, int IFIX, int NODE, int NREACH, int& IEL, int& N1, int& N2, int IBACK,
              double& XP, double& YP, double& VXP, double& VYP, double DELT, double TREM,
              double& TOUT, View1<const int> IB, View2<const double> VAVG, View1<const double> HP,
              View1<double> HSTAR, View1<double> DTI, int& IERR) {
  static constexpr int one = 1;
  // The two vectors pass as one-column tables, with the results going to HSTAR. The flag column is
  // a view of the constant above, which needs static storage to have a lasting address.
  const ValueSet v{table(HP), table(HSTAR), View1<const int>(&one, 1), 1};
  FIXCHK(m, IFIX, NODE, NREACH, IEL, N1, N2, IBACK, XP, YP, VXP, VYP, DELT, TREM, TOUT, IB, VAVG, v,
         DTI, IERR);
}

}  // namespace qwm::tracking
