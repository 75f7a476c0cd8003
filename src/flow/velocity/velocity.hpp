#pragma once
// Velocities and nodal projections: total head and Darcy velocities at the
// nodes, the lumped nodal weights and the lumped projections of point fields,
// nodal material constants, the tracking velocities and gravity-flux term of
// the advective and Lagrangian-Eulerian flow forms, the density-gradient
// term, the storage change of the flow result file and the chemical mass
// fluxes.
//
// Each routine reads the run-wide scalars and the mesh from the Model and
// takes the arrays it works on as arguments.  Point arrays are (point,
// element) in the point order of the element integrals; lumped projections
// go through one frame (quadrature/lumped_projection.hpp) with its axis rule.
#include <memory>

#include "core/array.hpp"
#include "quadrature/element_types.hpp"
#include "quadrature/lumped_projection.hpp"
#include "quadrature/point_factor_cache.hpp"
#include "solvers/sparse_direct.hpp"

namespace qwm {

struct Model;

// The element options of the run (IQUAD, IQUARF, CYLIND).
QuadOptions velocity_quad_options(const Model& m);
// The mesh as the projection frame reads it.
ProjectionMesh projection_mesh(const Model& m);

// Stops, naming the routine, node and value, on a node 1..NNP that belongs
// to no element and, in an axisymmetric section, on a node with x < 0: its
// weight would be zero or negative and every mean there would divide
// silently.
void check_weight_nodes(const Model& m, const char* routine);

// -- nodal weights and lumped projections (flow rule IQUARF)
//
// The projections take an optional cache of the point factors of the mesh
// (a run keeps one for all of them); without it the factors are formed per
// element and call.  Both give the same bits.

// Element e's share of the lumped weight of each of its P nodes (flow rule
// of q): the integral of N_i over the element, W(i) for i = 1..P.
void element_nodal_weights(const QuadOptions& q, int P, const Vec4& XQ, const Vec4& ZQ, Vec4& W);

// Lumped nodal weight of every node; a node on the axis of an axisymmetric
// section under the nodal rule gets its plane weight (axis rule).  Stops on a
// node that belongs to no element and, in an axisymmetric section, on a node
// with x < 0.
void NODVA5(const Model& m, RArr1& AUNIT);
void NODVA2(const Model& m, const RArr1& AUNIT, const RArr2& TH, const RArr2& THP, const RArr2& DTH,
            double DELT, const RArr2& PROP, RArr1& THN, RArr1& THNR, RArr1& DTHN, RArr1& DLTHDT,
            RArr1& THNP, PointFactorCache* cache = nullptr);
void NODVA4(const Model& m, const RArr1& AUNIT, const RArr2& RHO, RArr1& RHON,
            PointFactorCache* cache = nullptr);
void NODVA7(const Model& m, const RArr1& AUNIT, const RArr2& PROPF, const RArr2& RHOM,
            const RArr2& AMUM, RArr2& AKHCND, PointFactorCache* cache = nullptr);
void NODVA8(const Model& m, const RArr1& AUNIT, const RArr2& RHOM, const RArr2& AMUM, RArr1& RHOMND,
            RArr1& AMUMND, PointFactorCache* cache = nullptr);
// Gravity velocity at the points and, with LGRNF != 0, the tracking velocity
// at the nodes; both zero when KGRAV is 0.
void NODVA6(const Model& m, const RArr1& AUNIT, const RArr2& PROPF, const RArr2& RHOM,
            const RArr2& AKRHCPT, const RArr1& HW, const RArr2& TH, const RArr2& DTH,
            const RArr2& EFFPOR, RArr3& VHGRV, RArr2& VTRK, PointFactorCache* cache = nullptr);

// -- nodal material constants (plane-area means)

void NODVA1(const Model& m, RArr1& WWRK, const RArr2& PROPF, const RArr2& PROPT, RArr1& RHOBN,
            RArr1& RHO0N, RArr1& AFAN, RArr1& TRO, RArr1& EXPEND, RArr1& BETAN, RArr1& FI);
void NODVA0(const Model& m, const RArr2& PROPT, RArr1& SHTMN);
// Stops, before writing, on a node with THN <= 0 when there are sites.
void NODVA3(const Model& m, RArr1& WWRK, const RArr2& CAP1M, const RArr2& CAP2M, const RArr2& SREAM,
            const RArr1& RHOBN, const RArr1& THN, RArr2& CAP1N, RArr2& CAP2N, RArr2& SREAN);

// -- density-gradient term at the transport points

void GRDROV(const Model& m, const RArr2& VXZ, const RArr2& VXZP, const RArr2& RHOM,
            const RArr1& RHO0N, int KSS, double W, const RArr1& RHON, RArr2& GRHOVM,
            PointFactorCache* cache = nullptr);

// -- consistent projections: the mass matrix of a rule depends only on the
// mesh and the rule, so it is factored once and kept; a call with another
// mesh, rule or band factors afresh.
struct ProjectionKey {
  int NNP = -1, NEL = -1, IHBP = -1, width = -1, code = -1;
  double CYLIND = 0.0;
  unsigned long long fingerprint = 0;  // of XZ and IE
};
// Lumped weights of a rule (the row sums of the element mass matrices added
// at the nodes in the frame's order, axis rule included): they depend only on
// the mesh and the rule, so they are formed once and kept.
struct LumpedWeights {
  ProjectionKey key;
  RArr1 W;        // (NNP)
  int forms = 0;  // how often the weights were formed
};
// The Darcy velocities: symmetric half band factored with BANSOL; the
// lumped form's weights kept likewise.
struct ConsistentProjection {
  ProjectionKey key;
  RArr2 band;              // factored symmetric half band (NNP, IHBP)
  RArr1 rhs;               // right side / solution (NNP)
  int factorisations = 0;  // how often the matrix was factored
  LumpedWeights lumped;
};
// The mass fluxes: full band (NNP, IBAND), diagonal in column IHBP, whose
// sparse direct factors serve every right side.
struct SparseConsistentProjection {
  ProjectionKey key;
  RArr2 band;  // the assembled band, held only while it is factored
  RArr1 rhs;   // right side / solution (NNP)
  Y12MBandFactors factors;
  int factorisations = 0;
};

// -- total head, Darcy velocities and the gravity-flux term (flow rule)

// HT = H + KGRAV x elevation; VXZ the projected Darcy flux, lumped when
// IPNTSF > 0 or IVMLF = 1 or the mesh has axis nodes under a nodal IQUARF
// (weights left in CMATRX column 1), consistent otherwise (cp: the mass
// matrix factored once per mesh and rule; CMATRX untouched).
// With a cache the right sides read the mesh's kept inverse Jacobians (same bits).
void VELT(const Model& m, ConsistentProjection& cp, RArr2& CMATRX, const RArr1& H, RArr1& HT,
          RArr2& VXZ, const RArr3& AKHC, const RArr2& RHOM, PointFactorCache* cache = nullptr);
void QL_LE(const Model& m, const RArr2& RHOM, const RArr2& AMUM, const RArr2& AKRHC,
           const RArr2& AKHCND, const RArr1& AUNIT, RArr1& QLND, PointFactorCache* cache = nullptr);
// Area mean of ALP (th h - th0 h0) / POR; stored in DSPLMT_F and returned.
double GET_DSPLMT_F(Model& m, const RArr1& H, const RArr1& HO, const RArr1& THNR,
                    const RArr1& THNRO, const RArr2& PROPF);

// -- chemical mass fluxes

// Mass flux F(node, component, K) = V c - projection of D grad c, for the
// chemicals K = 1..count whose use(K) is true (the others keep 0 when
// clear_all, their old value otherwise); conc(n, K) is the concentration.
// Lumped when IPNTS >= 1 or IVML = 1 or the mesh has axis nodes under a nodal
// IQUAD; consistent otherwise (full band, its sparse direct factors kept
// per mesh and rule, substituted for each right side).
struct MassFluxWork {
  SparseConsistentProjection consistent;
  LumpedWeights weights;  // the lumped form's weights, kept per mesh and rule
};
void MVELT(const Model& m, MassFluxWork& w, RArr3& F, const RArr2& R, const RArr2& V,
           const RArr3& AKDC);
void MVELT_SP(const Model& m, MassFluxWork& w, RArr3& FMASS, const RArr2& CW, const RArr2& T,
              const RArr2& V, const RArr3& AKDC, const IArr2& ISCN);

// -- nodal saturation and porosity of the mechanics (flow on)

// Retention curve of each material at the flow points (GMQ4/GMQ3 under
// IQUARF), minerals taken off, lumped to the nodes with the axis rule.
void SATURATION_FLOW(const Model& m, const RArr1& H, const RArr2& PROPF, const RArr3& SPP,
                     const RArr1& VOLMOL, const RArr2& CMINER, const IArr2& ISCN, const IArr1& KSP,
                     RArr1& PROSTY_C, RArr1& SATRNG);

}  // namespace qwm
