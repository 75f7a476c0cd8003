#pragma once
// Projections of a quadrilateral onto its nodes: the flux projection (Q4D)
// and the nodal-averaging integrals (Q4ND family).  Point arrays hold one
// value per quadrature point, nodal arrays one per local node.
#include "quadrature/element_types.hpp"

namespace qwm {

// Flux projection of -K grad u, u given at the nodes, K at the points; the
// rule follows IQUAD.  QB = int N_i N_j (never lumped here).
struct FluxProjectionInput {
  Vec4 XQ, ZQ;             // node coordinates
  Vec4 AKXQ, AKZQ, AKXZQ;  // per point: Kxx, Kzz, Kxz
  Vec4 RQ;                 // per node: u
};
struct FluxProjection {
  Mat4 QB;
  Vec4 QRX, QRZ;  // -int N_i (Kxx u_x + Kxz u_z), -int N_i (Kxz u_x + Kzz u_z)
};
// matrix false leaves QB zero (the right sides alone, the same bits).
void Q4D(const QuadOptions& opt, const FluxProjectionInput& in, FluxProjection& out,
         bool matrix = true);

// Nodal averaging under the flow rule IQUARF.  Every member integrates N_i
// times point values times the point factor (DETJ, times the radius when
// axisymmetric).
// Row-sum lumped int N_i N_j: only the diagonal is non-zero.
void Q4ND(const QuadOptions& opt, const Vec4& XQ, const Vec4& ZQ, Mat4& QA);

struct MoisturePointValues {
  Vec4 THNG, THNRG, DTHNG, DLTHDG, THNPG;
};
struct MoistureIntegrals {
  Vec4 RQ_THG, RQ_THRG, RQ_DTHG, RQ_DLTHG, RQ_THPG;
};
void Q4ND2(const QuadOptions& opt, const Vec4& XQ, const Vec4& ZQ, const MoisturePointValues& in,
           MoistureIntegrals& out);

void Q4ND4(const QuadOptions& opt, const Vec4& XQ, const Vec4& ZQ, const Vec4& RHOG, Vec4& RQ);

// Gravity tracking velocity; a point whose storage coefficient is 0 adds
// nothing.
struct GravityFluxInput {
  Vec4 AKRHPG;                  // per point: d(gravity-flux coefficient)/dh
  Vec4 XQ, ZQ;                  // node coordinates
  Vec4 THG, DTHG, EPORG, RHOG;  // per point
  Vec4 HWQ;                     // per node: pressure head
  Vec2 AKHCE;                   // conductivity pair of the material (x, z)
  double ALP = 0.0, BETA = 0.0, POR = 0.0, FRACTN = 0.0;
};
void Q4ND6(const QuadOptions& opt, const GravityFluxInput& in, Mat24& RQ_VTRK);

void Q4ND7(const QuadOptions& opt, const Vec4& XQ, const Vec4& ZQ, const Vec4& RHOG,
           const Vec4& AMUMIG, const Vec2& AKHCE, Mat24& RQ);

void Q4ND8(const QuadOptions& opt, const Vec4& XQ, const Vec4& ZQ, const Vec4& RHOG,
           const Vec4& AMUMG, Vec4& RQRHO, Vec4& RQAMUM);

}  // namespace qwm
