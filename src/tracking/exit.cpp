// Exit of a particle from a sub-element (FCOS, LOCQ2D, SURE2D, CHNGSN) and
// local coordinates and basis (XSI2D, BASE1).
#include <algorithm>
#include <cmath>

#include "core/format.hpp"
#include "core/sentinels.hpp"
#include "setup/model.hpp"
#include "setup/state/track.hpp"
#include "tracking/kernels.hpp"

namespace qwm::tracking {

// Finds where and when a particle leaves through a side, and places points in local coordinates.
// FCOS tells on which hand of the path a node lies; for the side chosen from that, LOCQ2D gets the
// exit from the straight line of SURE2D with IVEL 2 and from an iterative search otherwise. BASE1
// turns a point into basis values, through XSI2D for quadrilaterals. Both searches keep results in
// the model under the exact bits of their inputs, so they must depend on nothing outside the key,
// and a search that wrote a message is left out.
double FCOS(const Work4& w, double XP, double YP, double VXP, double VYP, int n, int IVEL) {
  // IVEL 1 takes the mean of the velocities at the node and at the particle, other values the
  // particle's own.
  double Vx = VXP, Vy = VYP;
  if (IVEL == 1) {
    Vx = (w.VXX[n] + VXP) / 2.0;
    Vy = (w.VYY[n] + VYP) / 2.0;
  }
  // Cross product of the way to the node and the velocity. From the origin with velocity (0, 1), a
  // node at (1, 0) gives 1 and one at (-1, 0) gives -1: positive lies to the right, zero on the
  // line of the path.
  return (w.XX[n] - XP) * Vy - (w.YY[n] - YP) * Vx;
}

void CHNGSN(int first, int last, int step, int ncomp, double& vpx, double& vpy, double& vpz,
            double& vex, double& vey, double& vez, R4& VXX, R4& VYY, R4* VZZ) {
  // The signs change in place, so a second call with the same arguments restores them.
  vpx = -vpx;
  vpy = -vpy;
  vex = -vex;
  vey = -vey;
  if (ncomp == 3) {
    vpz = -vpz;
    vez = -vez;
  }
  // Counting the entries lets the step be negative: first 4, last 1 and step -3 give 2 and touch
  // entries 4 and 1. The step must not be zero, so two nodes passed as first and last have to
  // differ.
  const int count = (last - first + step) / step;
  for (int c = 0, i = first; c < count; ++c, i += step) {
    VXX[i] = -VXX[i];
    VYY[i] = -VYY[i];
    if (ncomp == 3 && VZZ != nullptr) (*VZZ)[i] = -(*VZZ)[i];
  }
}

void SURE2D(Model& m, const Work4& w, int N1, int N2, double XP, double YP, double VXP, double VYP,
            double DTP, double& XE, double& YE, double& VXE, double& VYE, double& DTLEFT) {
  // The side lies on the line a x + b y + c = 0. For N1 (2, 0) and N2 (2, 2) this is 2x - 4 = 0; a
  // particle at (0, 1) with velocity (0.5, 0) has DENO -1 and T = -4 / -1 = 4. With DTP 10 it
  // leaves at (2, 1) with 6 left and S = 0.5, so both nodes weigh the same in its new velocity.
  const double a = w.YY[N2] - w.YY[N1];
  const double b = w.XX[N1] - w.XX[N2];
  const double c = w.XX[N1] * (w.YY[N1] - w.YY[N2]) + w.YY[N1] * (w.XX[N2] - w.XX[N1]);
  const double DENO = -(a * VXP + b * VYP);
  // Zero means that the velocity is parallel to the side or is itself zero, so there is no single
  // crossing to compute.
  if (DENO == 0.0) {
    const std::string text = list_format({"DENO=0 IN 2DSURE"}) + "\n" +
                             list_format({"SOMETHING WRONG WITH THE DATA:"}) + "\n" +
                             list_format({"XP,YP,VXP,VYP="}) + "\n" +
                             fortran_format("(4F12.4)", {XP, YP, VXP, VYP}) + "\n" +
                             list_format({"XX(N1),YY(N1),XX(N2),YY(N2)="}) + "\n" +
                             fortran_format("(4F12.4)", {w.XX[N1], w.YY[N1], w.XX[N2], w.YY[N2]}) +
                             "\n" + list_format({"STOP SIMULATION"});
    print_stop(m, text);
  }
  const double T = (c + a * XP + b * YP) / DENO;
  // The time runs out before the side or just on it, so the particle goes straight on for DTP and
  // keeps its velocity.
  if (T >= DTP) {
    DTLEFT = 0.0;
    XE = XP + VXP * DTP;
    YE = YP + VYP * DTP;
    VXE = VXP;
    VYE = VYP;
    return;
  }
  DTLEFT = DTP - T;
  XE = XP + VXP * T;
  YE = YP + VYP * T;
  const double ex = XE - w.XX[N1], ey = YE - w.YY[N1];
  const double sx = w.XX[N2] - w.XX[N1], sy = w.YY[N2] - w.YY[N1];
  const double S = std::sqrt(ex * ex + ey * ey) / std::sqrt(sx * sx + sy * sy);
  VXE = (1.0 - S) * w.VXX[N1] + S * w.VXX[N2];
  VYE = (1.0 - S) * w.VYY[N1] + S * w.VYY[N2];
}

namespace {

// The averaged-velocity exit: the side parameter t (1 at N1, 0 at N2) for
// which the chord from the start point points along the mean velocity.
struct SideSearch {
  // A + B t is the chord from the particle to the side point at t, and C + D t the sum of the
  // velocities at both. Entry 0 is unused, so that the indices match the component numbers.
  double A[3], B[3], C[3], D[3];  // components 1, 2
  double P1x, P1y, P2x, P2y, V1x, V1y, V2x, V2y;

  void point(double t, double& x, double& y, double& vx, double& vy) const {
    x = t * P1x + (1.0 - t) * P2x;
    y = t * P1y + (1.0 - t) * P2y;
    vx = t * V1x + (1.0 - t) * V2x;
    vy = t * V1y + (1.0 - t) * V2y;
  }
  double s(double t) const {
    const double ex = A[1] + B[1] * t, ey = A[2] + B[2] * t;
    return std::sqrt(ex * ex + ey * ey);
  }
  double w(double t) const {
    // This is the length of a sum of two velocities, hence twice the mean speed; the travel time
    // makes up for it with a factor 2.
    const double cx = C[1] + D[1] * t, cy = C[2] + D[2] * t;
    return std::sqrt(cx * cx + cy * cy);
  }
};

// The exit search itself; false when it wrote a message.
bool exit_search(Model& m, const Work4& win, double XP, double YP, double VXPin, double VYPin,
                 int N1, int N2, double DTP, int IBACK, int IVEL, double TOLV, double& XE,
                 double& YE, double& VXE, double& VYE, double& DTLEFT) {
  // The velocities are negated on local copies for a backward call; the
  // caller's data are never touched.
  Work4 w = win;
  double VXP = VXPin, VYP = VYPin, vz = 0.0, vez = 0.0;
  DTLEFT = DTP;
  VXE = 0.0;
  VYE = 0.0;
  bool quiet = true;
  auto flip = [&] {
    CHNGSN(N1, N2, N2 - N1, 2, VXP, VYP, vz, VXE, VYE, vez, w.VXX, w.VYY, nullptr);
  };
  if (IBACK == 1) flip();
  if (IVEL == 2) {
    SURE2D(m, w, N1, N2, XP, YP, VXP, VYP, DTP, XE, YE, VXE, VYE, DTLEFT);
    // VXE and VYE came out for the reversed flow; this flip gives them their true sign again.
    if (IBACK == 1) flip();
    return true;
  }
  SideSearch q;
  q.P1x = w.XX[N1];
  q.P1y = w.YY[N1];
  q.P2x = w.XX[N2];
  q.P2y = w.YY[N2];
  q.V1x = w.VXX[N1];
  q.V1y = w.VYY[N1];
  q.V2x = w.VXX[N2];
  q.V2y = w.VYY[N2];
  q.A[1] = w.XX[N2] - XP;
  q.A[2] = w.YY[N2] - YP;
  q.B[1] = w.XX[N1] - w.XX[N2];
  q.B[2] = w.YY[N1] - w.YY[N2];
  q.C[1] = w.VXX[N2] + VXP;
  q.C[2] = w.VYY[N2] + VYP;
  q.D[1] = w.VXX[N1] - w.VXX[N2];
  q.D[2] = w.VYY[N1] - w.VYY[N2];
  const double AB = q.A[1] * q.B[1] + q.A[2] * q.B[2];
  const double BB = q.B[1] * q.B[1] + q.B[2] * q.B[2];
  const double CD = q.C[1] * q.D[1] + q.C[2] * q.D[2];
  const double DD = q.D[1] * q.D[1] + q.D[2] * q.D[2];
  constexpr double wr = 1.0, eps = 1.0E-6, fallback = 0.05;
  constexpr int cap = 500;
  const double starts[3] = {0.5, 0.0, 1.0};

  auto no_exit = [&] {
    // The full DTP goes back unchanged, which TRACK1 and TRACK2 pass on as the mark that the
    // particle did not move.
    if (IBACK == 1) flip();
    DTLEFT = DTP;
    return quiet;
  };

  for (int i = 1; i <= 2; ++i) {
    for (int st = 0; st < 3; ++st) {
      double t = starts[st], tprev = t, dir = 1.0, absd = 0.0;
      bool converged = false;
      for (int k = 1; k <= cap; ++k) {
        const double te = wr * t + (1.0 - wr) * tprev;
        tprev = t;
        q.point(te, XE, YE, VXE, VYE);
        const double s = q.s(te), ww = q.w(te);
        if (ww == 0.0) return no_exit();
        const double Ai = q.A[i] + q.B[i] * te, Ci = q.C[i] + q.D[i] * te;
        // R is zero when the chord and the mean velocity have the same component i once scaled to
        // unit length. The loop looks for that t by Newton steps.
        const double R = ww * Ai - s * Ci;
        if (R == 0.0) {
          t = te;
          converged = true;
          break;
        }
        // Derivative of R by the product rule, with the slopes of w and s written out. It divides
        // by s, so a particle lying on the trial point gives a value that is not finite and ends
        // the search.
        const double Rd = ww * q.B[i] + Ai * (2.0 * CD + 2.0 * DD * te) / (2.0 * ww) - s * q.D[i] -
                          Ci * (2.0 * AB + 2.0 * BB * te) / (2.0 * s);
        if (!std::isfinite(Rd)) return no_exit();
        // A flat R offers no Newton step, so t is moved by a fixed 0.05 instead.
        t = Rd == 0.0 ? tprev + fallback * dir : tprev - R / Rd;
        if (!std::isfinite(t)) return no_exit();
        const double rel = te == 0.0 ? 0.0 : std::abs(t - te) / std::abs(te);
        absd = std::abs(t - te);
        // The step must be small both relative to t and absolutely, and R itself within TOLV, so a
        // slow stretch is not taken for a root.
        if (rel <= eps && k >= 2 && absd <= eps && std::abs(R) <= TOLV) {
          converged = true;
          break;
        }
        if (t > 1.0) {
          t = 1.0;
          dir = -1.0;
        }
        if (t < 0.0) {
          t = 0.0;
          dir = -1.0;
        }
      }
      if (!converged) {
        // If the first component does not converge, its other start values are not tried; the
        // second component takes over.
        if (i == 1) break;  // on to the z component
        // At the cap, a last change within eps is still good enough to go on with; a larger one is
        // reported and gives no exit.
        if (absd > eps) {
          print(m, list_format({"IN LOCQ2, DIFMAX1 =", absd}));
          quiet = false;
          return no_exit();
        }
      }
      t = std::clamp(t, 0.0, 1.0);
      q.point(t, XE, YE, VXE, VYE);
      const double s = q.s(t), ww = q.w(t);
      if (ww == 0.0) return no_exit();
      // Length of the chord over the mean speed w / 2: s = 3 and w = 4 give 1.5.
      const double tau = 2.0 * s / ww;
      if (!std::isfinite(tau)) return no_exit();
      if (s > 1.0E-4) {
        // One matching component does not fix the direction, since the other may have the opposite
        // sign. The chord is therefore compared with the mean velocity times tau; a velocity
        // pointing straight back misses by 2 s, far beyond the limit. Very short chords skip the
        // test.
        const double vax = (VXP + VXE) / 2.0, vay = (VYP + VYE) / 2.0;
        const double mx = (XE - XP) - vax * tau, my = (YE - YP) - vay * tau;
        if (std::sqrt(mx * mx + my * my) > 2.0 * s * 1.0E-4) continue;  // next start value
      }
      if (tau >= DTP) {
        // The time ends before the side, so the end point is placed on the chord at the part DTP /
        // tau of it: DTP 2 and tau 8 stop after a quarter.
        DTLEFT = 0.0;
        XE = XP + DTP * (XE - XP) / tau;
        YE = YP + DTP * (YE - YP) / tau;
      } else {
        DTLEFT = DTP - tau;
        // A rest of time that would move the particle by no more than TOLV in x and in y is
        // dropped, so the path ends here instead of going on in a tiny step.
        if (std::abs(VXE * DTLEFT) <= TOLV && std::abs(VYE * DTLEFT) <= TOLV) DTLEFT = 0.0;
      }
      if (IBACK == 1) flip();
      return true;
    }
  }
  return no_exit();
}

}  // namespace

void prepare_search_memos(Model& m) {
  constexpr std::size_t kSlots = 4096;
  auto& exits = m.state.track.exits.slots;
  // Slots are reset only when their number is wrong, so results survive the making of another
  // Tracker.
  if (exits.size() != kSlots) exits.assign(kSlots, {});
  auto& coordinates = m.state.track.coordinates.slots;
  if (coordinates.size() != kSlots) coordinates.assign(kSlots, {});
}

bool LOCQ2D(Model& m, const Work4& w, double XP, double YP, double VXP, double VYP, int N1, int N2,
            double DTP, int IBACK, int IVEL, double TOLV, double& XE, double& YE, double& VXE,
            double& VYE, double& DTLEFT) {
  auto& slots = m.state.track.exits.slots;
  // The straight exit is cheap; a search is a function of these inputs
  // alone, so a slot holding the same bits holds its outcome.
  if (IVEL == 2 || slots.empty())
    return exit_search(m, w, XP, YP, VXP, VYP, N1, N2, DTP, IBACK, IVEL, TOLV, XE, YE, VXE, VYE,
                       DTLEFT);
  const std::array<std::uint64_t, ExitSearchMemo::kInputs> key = {
      {bits(XP), bits(YP), bits(VXP), bits(VYP), bits(w.XX[N1]), bits(w.YY[N1]), bits(w.XX[N2]),
       bits(w.YY[N2]), bits(w.VXX[N1]), bits(w.VYY[N1]), bits(w.VXX[N2]), bits(w.VYY[N2]),
       bits(DTP), bits(TOLV), bits(IBACK, IVEL)}};
  ExitSearchMemo::Slot& slot = slots[memo_slot(key, slots.size())];
  // Different inputs can fall on the same slot, so the whole key is compared; on a mismatch the
  // new result replaces the old one.
  if (slot.used && slot.key == key) {
    XE = slot.result[0];
    YE = slot.result[1];
    VXE = slot.result[2];
    VYE = slot.result[3];
    DTLEFT = slot.result[4];
    return true;
  }
  // A search that wrote a message is not kept: its repeat writes it again.
  if (!exit_search(m, w, XP, YP, VXP, VYP, N1, N2, DTP, IBACK, IVEL, TOLV, XE, YE, VXE, VYE,
                   DTLEFT))
    return false;
  slot.used = true;
  slot.key = key;
  slot.result = {XE, YE, VXE, VYE, DTLEFT};
  return true;
}

namespace {

// The search of XSI2D; false when it wrote a message.
bool local_coordinates(Model& m, const R4& X, const R4& Y, double XP, double YP, int M, double& XSI,
                       double& ETA) {
  // Coefficients of the bilinear map x = a0 + a1 xi + a2 eta + a3 xi eta, with corners 1 to 4 at
  // (-1, -1), (1, -1), (1, 1) and (-1, 1). The b values do the same for y.
  const double a0 = (X[1] + X[2] + X[3] + X[4]) / 4.0, a1 = (-X[1] + X[2] + X[3] - X[4]) / 4.0,
               a2 = (-X[1] - X[2] + X[3] + X[4]) / 4.0, a3 = (X[1] - X[2] + X[3] - X[4]) / 4.0;
  const double b0 = (Y[1] + Y[2] + Y[3] + Y[4]) / 4.0, b1 = (-Y[1] + Y[2] + Y[3] - Y[4]) / 4.0,
               b2 = (-Y[1] - Y[2] + Y[3] + Y[4]) / 4.0, b3 = (Y[1] - Y[2] + Y[3] - Y[4]) / 4.0;
  double xmax = -kBig, xmin = kBig, ymax = -kBig, ymin = kBig;
  for (int i = 1; i <= 4; ++i) {
    xmax = std::max(xmax, X[i]);
    xmin = std::min(xmin, X[i]);
    ymax = std::max(ymax, Y[i]);
    ymin = std::min(ymin, Y[i]);
  }
  auto clamp1 = [](double v) { return v < -1.0 ? -1.0 : (v > 1.0 ? 1.0 : v); };
  // First guess from the box around the element: with x from 2 to 6 and XP = 5 it is (10 - 8) / 4
  // = 0.5. For a rectangle along the axes this is already the answer.
  const double xi0 = clamp1((2.0 * XP - (xmax + xmin)) / (xmax - xmin));
  const double eta0 = clamp1((2.0 * YP - (ymax + ymin)) / (ymax - ymin));
  XSI = xi0;
  ETA = eta0;
  constexpr double eps = 1.0E-6, wr = 1.0;
  // Below this size a coordinate's change is measured absolutely (1e-10 in
  // local units, far above the round-off of points 1e5 elements from the
  // origin); above it the change relative to the coordinate.
  constexpr double kFloor = 1.0E-4;
  constexpr int cap = 100;
  double xio = xi0, etao = eta0, xie = xi0, etae = eta0;
  double rel = 0.0, absd = 0.0;
  int j = 1;
  bool finite = true;
  for (; j <= cap; ++j) {
    // F1 and F2 are what the current guess misses of the point, the J values their derivatives in
    // xi and eta. The 2 by 2 system is solved by determinants for the Newton step.
    const double F1 = XP - (a0 + a1 * xie + a2 * etae + a3 * xie * etae);
    const double F2 = YP - (b0 + b1 * xie + b2 * etae + b3 * xie * etae);
    const double J11 = -a1 - a3 * etae, J12 = -a2 - a3 * xie;
    const double J21 = -b1 - b3 * etae, J22 = -b2 - b3 * xie;
    const double D = J11 * J22 - J21 * J12;
    const double dxi = (F1 * J22 - F2 * J12) / D, deta = (F2 * J11 - F1 * J21) / D;
    XSI = xio - dxi;
    ETA = etao - deta;
    // Relative change of each coordinate, measured against at least kFloor:
    // a coordinate on an element's axis comes out of round-off anywhere
    // between 1e-17 and 1e-31, where its change relative to itself need
    // never get small although the point is found.
    rel = std::max(std::abs(XSI - xie) / std::max(std::abs(xie), kFloor),
                   std::abs(ETA - etae) / std::max(std::abs(etae), kFloor));
    absd = 0.0;
    if (xie != 0.0) absd = std::max(absd, std::abs(XSI - xie));
    if (etae != 0.0) absd = std::max(absd, std::abs(ETA - etae));
    if (!std::isfinite(D) || !std::isfinite(XSI) || !std::isfinite(ETA)) {
      // A non-finite iterate never converges: report it as such.
      finite = false;
      break;
    }
    // The change is measured on the unclamped step. For a unit-aligned rectangle and a point at xi
    // = 1.2, the iterate is held at 1 but the step keeps returning 1.2, so a point clearly outside
    // does not pass as converged. A second pass is required even if the first guess was exact.
    if (rel <= eps && j >= 2) {
      XSI = clamp1(XSI);
      ETA = clamp1(ETA);
      return true;
    }
    XSI = clamp1(XSI);
    ETA = clamp1(ETA);
    xie = wr * XSI + (1.0 - wr) * xio;
    etae = wr * ETA + (1.0 - wr) * etao;
    xio = XSI;
    etao = ETA;
  }
  std::string text =
      fortran_format("(A)", {"1* FAIL TO CONVERGE IN COMPUTING XSI, ETA, AND ZTA:"}) + "\n" +
      fortran_format("(1X,'ITER =',I3,',   NITER =',I3,',   M =',I4)", {j, cap, M}) + "\n" +
      fortran_format("(1X,'DIFMAX =',D15.6,',  DIFMAX1=',D15.6,',   EPS =',D15.6)",
                     {rel, absd, eps}) +
      "\n" + list_format({"IT CAN NOT REACH CONVERGENCE ----- WARNING AT XSI2D"});
  // A small absolute change at the cap means only the relative test failed: the values are kept
  // with a warning. Otherwise the run stops with the corners and the point in the message.
  if (finite && !(absd > eps)) {
    print(m, text);
    return false;
  }
  text += '\n';
  text += fortran_format("('XSI=',E15.8,3X,'ETA=',E15.8)", {XSI, ETA});
  text += '\n';
  text += fortran_format("('XP=',E15.8,3X,'YP=',E15.8)", {XP, YP});
  text += '\n';
  text += list_format({"XX(I),YY(I) ARE AS THE FOLLOWING:"});
  for (int i = 1; i <= 4; ++i) {
    text += '\n';
    text += fortran_format("(2F15.8)", {X[i], Y[i]});
  }
  print_stop(m, text);
}

}  // namespace

void XSI2D(Model& m, const R4& X, const R4& Y, double XP, double YP, int M, double& XSI,
           double& ETA) {
  auto& slots = m.state.track.coordinates.slots;
  // Before prepare_search_memos has run there are no slots to pick from, so the search is done
  // directly.
  if (slots.empty()) {
    local_coordinates(m, X, Y, XP, YP, M, XSI, ETA);
    return;
  }
  // A function of the corners and the point alone (M only names the
  // element in its messages).
  const std::array<std::uint64_t, LocalCoordinateMemo::kInputs> key = {
      bits(X[1]), bits(X[2]), bits(X[3]), bits(X[4]), bits(Y[1]),
      bits(Y[2]), bits(Y[3]), bits(Y[4]), bits(XP),   bits(YP)};
  LocalCoordinateMemo::Slot& slot = slots[memo_slot(key, slots.size())];
  if (slot.used && slot.key == key) {
    XSI = slot.XSI;
    ETA = slot.ETA;
    return;
  }
  // A search that wrote a message is not kept: its repeat writes it again.
  if (!local_coordinates(m, X, Y, XP, YP, M, XSI, ETA)) return;
  slot.used = true;
  slot.key = key;
  slot.XSI = XSI;
  slot.ETA = ETA;
}

void BASE1(Model& m, const R4& XX, const R4& YY, double XP, double YP, int M, int NEN, R4& DL) {
  if (NEN == 4) {
    double xi = 0.0, eta = 0.0;
    XSI2D(m, XX, YY, XP, YP, M, xi, eta);
    // Bilinear basis in the corner order of the map above: at xi = eta = 0 each value is 0.25, and
    // they add up to 1.
    DL[1] = (1.0 - xi) * (1.0 - eta) / 4.0;
    DL[2] = (1.0 + xi) * (1.0 - eta) / 4.0;
    DL[3] = (1.0 + xi) * (1.0 + eta) / 4.0;
    DL[4] = (1.0 - xi) * (1.0 + eta) / 4.0;
  } else if (NEN == 3) {
    double a[4], b[4], c[4];
    // The two other nodes of each node in cyclic order, which keeps the signs of the three terms
    // consistent.
    const int nx[4][2] = {{0, 0}, {2, 3}, {3, 1}, {1, 2}};
    for (int i = 1; i <= 3; ++i) {
      const int j = nx[i][0], k = nx[i][1];
      a[i] = XX[j] * YY[k] - XX[k] * YY[j];
      b[i] = YY[j] - YY[k];
      c[i] = XX[k] - XX[j];
    }
    // Twice the signed area, so the node order may run either way round. For (0, 0), (1, 0), (0,
    // 1) it is 1, and the point (0.25, 0.25) gets 0.5, 0.25 and 0.25.
    const double A2 = a[1] + a[2] + a[3];
    for (int i = 1; i <= 3; ++i) DL[i] = (a[i] + b[i] * XP + c[i] * YP) / A2;
  }
}

}  // namespace qwm::tracking
