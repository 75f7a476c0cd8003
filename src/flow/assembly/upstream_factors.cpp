/*
 * Computes one upstream factor per element side by comparing the velocity along the side with the
 * dispersion or conductivity along it. A single template walks elements and sides; a small
 * velocity source passed to it hides whether velocities sit at nodes or at element points. The
 * overloads taking a Model only gather arrays and options from its state. Both of them write the
 * same WETAB, so a later call replaces the factors of an earlier one.
 */
#include "flow/assembly/upstream_factors.hpp"

#include <cmath>

#include "setup/model.hpp"
#include "setup/state/heat.hpp"

namespace qwm {

double optimal_side_factor(double P, double X) {
  if (X != 0.0 && P != 0.0) {
    // P = 8 and X = 4 give coth(2) - 0.5 = 0.537. The result keeps the sign of P when X is
    // positive.
    const double f = 1.0 / std::tanh(P / X) - X / P;
    return std::isfinite(f) ? f : 0.0;
  }
  if (P > 0.0) return 1.0;
  if (P < 0.0) return -1.0;
  return 0.0;
}

namespace {

// Mean velocity of one side and the velocity at its second node (point) b,
// both supplied per process by `Source`:
//   src.mean(element, side, a, b, p, q, vx, vz)
//   src.second(element, b, q, u2, w2)
template <class Source>
void side_factors(const WeightingMesh& mesh, const RArr3& T, const WeightingChoice& ch,
                  const Source& src, RArr2& WETAB) {
  // A transient run with W = 0.75 blends 0.75 of the new velocity with 0.25 of the old; a steady
  // run ignores W.
  const double th1 = ch.KSS != 0 ? ch.W : 1.0;
  const double th0 = ch.KSS != 0 ? 1.0 - ch.W : 0.0;
  for (int i = 1; i <= mesh.NEL; ++i) {
    const int n = mesh.IE(i, 4) == 0 ? 3 : 4;
    int node[4];
    for (int k = 0; k < n; ++k) node[k] = mesh.IE(i, k + 1);
    // oriented sides: from -> to
    int from[4], to[4];
    from[0] = node[0], to[0] = node[1];
    from[1] = node[1], to[1] = node[2];
    if (n == 4) {
      from[2] = node[3], to[2] = node[2];
      from[3] = node[0], to[3] = node[3];
    } else {
      from[2] = node[2], to[2] = node[0];
    }
    double C[3];
    for (int c = 1; c <= 3; ++c)
      C[c - 1] = 0.25 * (T(c, 1, i) + T(c, 2, i) + T(c, 3, i) + T(c, 4, i));
    for (int j = 1; j <= n; ++j) {
      // The angle alone carries the side's orientation: the mean velocity and the length below
      // come out the same whichever end is called a or b.
      const double beta = std::atan2(mesh.XZ(to[j - 1], 2) - mesh.XZ(from[j - 1], 2),
                                     mesh.XZ(to[j - 1], 1) - mesh.XZ(from[j - 1], 1));
      const int a = node[j - 1];
      // The remainder closes the ring, so the last side of a triangle (j = 3, n = 3) ends at
      // node[0] and point 1.
      const int b = node[j % n];
      const int p = j, q = j % n + 1;
      const double dx = mesh.XZ(b, 1) - mesh.XZ(a, 1), dz = mesh.XZ(b, 2) - mesh.XZ(a, 2);
      const double L = std::sqrt(dx * dx + dz * dz);
      double c = std::cos(beta), s = std::sin(beta);
      // The cosine of a right angle comes out near 6e-17; clearing it keeps a cross velocity from
      // leaking into an axis-parallel side.
      if (std::fabs(c) <= 1.0e-15) c = 0.0;
      if (std::fabs(s) <= 1.0e-15) s = 0.0;
      double vx = 0.0, vz = 0.0;
      src.mean(i, a, b, p, q, th1, th0, vx, vz);
      const double vt = vx * c + vz * s;
      const double speed = std::sqrt(vx * vx + vz * vz);
      double factor = 0.0;
      if (speed != 0.0) {
        const double Dt = std::fabs(C[0] * c * c + 2.0 * c * s * C[2] + C[1] * s * s);
        const double P = vt * L;
        if (ch.IOPTIM != 0) {
          // The factor 2 belongs to the side Peclet number v_t L / (2 D_t).
          factor = optimal_side_factor(P, 2.0 * Dt);
        } else if (P != 0.0) {
          factor = P > 0.0 ? ch.APHAG : -ch.APHAG;
          if (ch.APHAG > 1.34) {
            double u2 = 0.0, w2 = 0.0;
            src.second(i, b, q, th1, th0, u2, w2);
            // P is not zero here, so neither is vt. With equal velocities at b and on average, r =
            // 1 and Q is 1 or -1; the extra 1 percent pushes the factor away from zero, to 1.01 or
            // -1.01.
            const double r = (u2 * c + w2 * s) / vt;
            if (P > 0.0) {
              const double Q = (4.0 - r) / 3.0;
              factor = Q + 0.01 * std::fabs(Q);
            } else {
              const double Q = -(r + 2.0) / 3.0;
              factor = Q - 0.01 * std::fabs(Q);
            }
          }
        }
      }
      WETAB(j, i) = factor;
    }
  }
}

// Nodal velocities of transport (scale 1, second node at the new level) and
// of heat (scale SPHTW RHON, second node time-weighted).
struct NodalVelocities {
  const RArr2& VXZ;
  const RArr2& VXZP;
  const RArr1* RHON;  // heat only
  double SPHTW;
  void mean(int, int a, int b, int, int, double th1, double th0, double& vx, double& vz) const {
    double v[2];
    for (int k = 1; k <= 2; ++k) {
      if (RHON == nullptr) {
        v[k - 1] = 0.5 * ((VXZ(a, k) + VXZ(b, k)) * th1 + (VXZP(a, k) + VXZP(b, k)) * th0);
      } else {
        const RArr1& r = *RHON;
        // The old velocities are scaled with the same RHON as the new ones, since one density
        // array serves both levels.
        v[k - 1] = 0.5 * SPHTW * (r(a) * VXZ(a, k) + r(b) * VXZ(b, k)) * th1 +
                   0.5 * SPHTW * (r(a) * VXZP(a, k) + r(b) * VXZP(b, k)) * th0;
      }
    }
    vx = v[0];
    vz = v[1];
  }
  void second(int, int b, int, double th1, double th0, double& u2, double& w2) const {
    if (RHON == nullptr) {
      u2 = VXZ(b, 1);
      w2 = VXZ(b, 2);
    } else {
      const double sc = SPHTW * (*RHON)(b);
      u2 = sc * (th1 * VXZ(b, 1) + th0 * VXZP(b, 1));
      w2 = sc * (th1 * VXZ(b, 2) + th0 * VXZP(b, 2));
    }
  }
};

// Element point velocities of flow.
struct PointVelocities {
  const RArr3& V;
  const RArr3& VP;
  void mean(int i, int, int, int p, int q, double th1, double th0, double& vx, double& vz) const {
    vx = 0.5 * ((V(1, p, i) + V(1, q, i)) * th1 + (VP(1, p, i) + VP(1, q, i)) * th0);
    vz = 0.5 * ((V(2, p, i) + V(2, q, i)) * th1 + (VP(2, p, i) + VP(2, q, i)) * th0);
  }
  // The time weights are left unnamed because this value comes from the new level alone, unlike
  // the mean.
  void second(int i, int, int q, double, double, double& u2, double& w2) const {
    u2 = V(1, q, i);
    w2 = V(2, q, i);
  }
};

}  // namespace

void AFABTA(const WeightingMesh& mesh, const RArr3& AKDC, const RArr3& AKTC, const RArr2& VXZ,
            const RArr2& VXZP, const WeightingChoice& choice, const RArr1& RHON, int KMODUL,
            double SPHTW, RArr2& WETAB) {
  // Any module code other than 3 is treated as transport; the null RHON pointer then tells the
  // source to leave out the SPHTW RHON scaling.
  const bool heat = KMODUL == 3;
  const NodalVelocities src{VXZ, VXZP, heat ? &RHON : nullptr, SPHTW};
  side_factors(mesh, heat ? AKTC : AKDC, choice, src, WETAB);
}

void AFABTA_H(const WeightingMesh& mesh, const RArr3& AKHC, const RArr3& VHGRV, const RArr3& VHGRVP,
              const WeightingChoice& choice, RArr2& WETAB) {
  side_factors(mesh, AKHC, choice, PointVelocities{VHGRV, VHGRVP}, WETAB);
}

void AFABTA(Model& m, int KMODUL) {
  auto& f = m.state.flow;
  const WeightingMesh mesh{m.gen.NEL, m.geometry.IE, m.geometry.XZ};
  const WeightingChoice ch{m.opt.W, m.opt.KSS, m.opt.IOPTIM, m.opt.APHAG};
  AFABTA(mesh, m.state.chem.AKDC, m.state.heat.AKTC, f.VXZ, f.VXZP, ch, f.RHON, KMODUL, m.opt.SPHTW,
         f.WETAB);
}

void AFABTA_H(Model& m, double W, int KSS) {
  auto& f = m.state.flow;
  const WeightingMesh mesh{m.gen.NEL, m.geometry.IE, m.geometry.XZ};
  // Flow has its own switches IOPTIMF and APHAGF, while the time weight and steady code come from
  // the caller and not from the model options.
  const WeightingChoice ch{W, KSS, m.opt.IOPTIMF, m.opt.APHAGF};
  AFABTA_H(mesh, f.AKHC, f.VHGRV, f.VHGRVP, ch, f.WETAB);
}

}  // namespace qwm
