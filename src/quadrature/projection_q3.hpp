#pragma once
// Projections of a 3-node triangle onto its nodes: the flux projection (Q3D,
// rule by IQUAD) and the nodal-averaging integrals (Q3ND family, rule by
// IQUARF).  They take the arguments of their quadrilateral twins
// (projection_q4.hpp); only nodes 1 to 3 are read and written.
#include "quadrature/element_types.hpp"
#include "quadrature/projection_q4.hpp"

namespace qwm {

// QB = int N_i N_j (consistent, never lumped), QRX and QRZ the integrals of
// -N_i (K grad u); row and column 4 and entry 4 are 0.
void Q3D(const QuadOptions& opt, const FluxProjectionInput& in, FluxProjection& out,
         bool matrix = true);

// Row-sum lumped int N_i N_j, lumped whatever ILUMP is.  Only the leading
// 3 x 3 block is cleared and written: row and column 4 keep what they held.
void Q3ND(const QuadOptions& opt, const Vec4& XQ, const Vec4& ZQ, Mat4& QA);

void Q3ND2(const QuadOptions& opt, const Vec4& XQ, const Vec4& ZQ, const MoisturePointValues& in,
           MoistureIntegrals& out);

void Q3ND4(const QuadOptions& opt, const Vec4& XQ, const Vec4& ZQ, const Vec4& RHOG, Vec4& RQ);

// Gravity tracking velocity; a point whose storage coefficient is 0 or NaN
// adds nothing.
void Q3ND6(const QuadOptions& opt, const GravityFluxInput& in, Mat24& RQ_VTRK);

void Q3ND7(const QuadOptions& opt, const Vec4& XQ, const Vec4& ZQ, const Vec4& RHOG,
           const Vec4& AMUMIG, const Vec2& AKHCE, Mat24& RQ);

void Q3ND8(const QuadOptions& opt, const Vec4& XQ, const Vec4& ZQ, const Vec4& RHOG,
           const Vec4& AMUMG, Vec4& RQRHO, Vec4& RQAMUM);

}  // namespace qwm
