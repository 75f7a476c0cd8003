// Heat boundary conditions: the side terms of the conservative form (TBC)
// and of the advective and Lagrangian-Eulerian forms (TBC_1), one side loop
// for both; the Dirichlet step; and the boundary temperatures of the
// Lagrangian step (TADVBC).
#include <cassert>

#include "core/node_matrix.hpp"
#include "heat/heat.hpp"
#include "quadrature/side_integrals.hpp"
#include "tracking/inflow_exits.hpp"

namespace qwm {

namespace {

// One kind of side as the two forms differ on it.
struct SideKind {
  int kind;               // 1 variable, 2 Cauchy, 3 Neumann
  int count;              // sides of the kind
  const IArr1& types;     // profile number per side (0: off)
  const RArr1& values;    // current value per profile
  const IArr1& elements;  // element per side (read only with flow)
  const IArr2& table;     // side table (rows 1, 2: list positions; 3, 4: element positions)
  const RArr2& dcos;      // outward normal and length
  const IArr1& nodes;     // node list of the kind
  bool with_flow;         // fluxes from the flow, matrix and old-level terms
};

// Normal advective heat flux at node p through a side of outward normal
// (nx, nz): positive out of the domain.
double normal_flux(const HeatSettings& s, const HeatArrays& a, int p, double nx, double nz) {
  return (a.VXZ(p, 1) * s.SPHTW * a.RHON(p)) * nx + (a.VXZ(p, 2) * s.SPHTW * a.RHON(p)) * nz;
}

// told(n): the old level of node n in the side terms.
template <class Old, class SideIntegral>
void apply_sides(const HeatSettings& s, HeatArrays& a, const SideKind& sk, const Old& told,
                 SideIntegral integral) {
  const bool steady = s.KSS == 0;
  const double wn = steady ? 1.0 : s.W, wo = steady ? 0.0 : 1.0 - s.W;
  NodeRows C = node_rows(a.CMATRX, s.NJBD);
  Vec2 RQ;
  Mat2 BQ;
  for (int j = 1; j <= sk.count; ++j) {
    const int K = sk.types(j);
    if (K == 0) continue;
    const int ni = sk.nodes(sk.table(1, j)), nj = sk.nodes(sk.table(2, j));
    // The condition readers refuse sides off the mesh.
    assert(ni >= 1 && ni <= s.NNP && nj >= 1 && nj <= s.NNP);
    double q1 = 0.0, q2 = 0.0;
    if (sk.with_flow) {
      const int M = sk.elements(j);
      const double nx = sk.dcos(1, j), nz = sk.dcos(2, j);
      q1 = normal_flux(s, a, a.IE(M, sk.table(3, j)), nx, nz);
      q2 = normal_flux(s, a, a.IE(M, sk.table(4, j)), nx, nz);
    }
    // Per radian in an axisymmetric run, as the element integrals.
    const double L = side_mean_radius(a.XZ, s.quad.CYLIND, ni, nj) * sk.dcos(3, j);
    integral(L, q1, q2, sk.values(K), sk.kind, RQ, BQ);
    if (a.IBT(ni) == 1) RQ(1) = 0.0;
    if (a.IBT(nj) == 1) RQ(2) = 0.0;
    if (!sk.with_flow) {
      a.RVCTR(ni) += RQ(1);
      a.RVCTR(nj) += RQ(2);
      continue;
    }
    const double ti = told(ni), tj = told(nj);
    a.RVCTR(ni) += RQ(1) + wo * BQ(1, 1) * ti + wo * BQ(1, 2) * tj;
    a.RVCTR(nj) += RQ(2) + wo * BQ(2, 1) * ti + wo * BQ(2, 2) * tj;
    if (s.IPNTS <= 0) {
      a.CMATRX(ni, s.IHBP) -= wn * BQ(1, 1);
      a.CMATRX(ni, nj - ni + s.IHBP) -= wn * BQ(1, 2);
      a.CMATRX(nj, s.IHBP) -= wn * BQ(2, 2);
      a.CMATRX(nj, ni - nj + s.IHBP) -= wn * BQ(2, 1);
    } else {
      for (int k = 1; k <= s.NJBD; ++k) {
        if (a.LRN(k, nj) == nj) C(nj, k) -= wn * BQ(2, 2);
        if (a.LRN(k, nj) == ni) C(nj, k) -= wn * BQ(2, 1);
      }
      for (int k = 1; k <= s.NJBD; ++k) {
        if (a.LRN(k, ni) == ni) C(ni, k) -= wn * BQ(1, 1);
        if (a.LRN(k, ni) == nj) C(ni, k) -= wn * BQ(1, 2);
      }
    }
  }
}

// Moves the column of every Dirichlet node with a profile to the right
// sides of the other rows.  Band: the diagonal becomes -1 and the right
// side of the node's row loses T times the old diagonal (only when T is not
// 0).  Node-neighbour storage: the rows holding its column are those of its
// own list (the neighbour relation is symmetric).
void dirichlet_step(const HeatSettings& s, HeatArrays& a) {
  NodeRows C = node_rows(a.CMATRX, s.NJBD);
  for (int i = 1; i <= s.NDNPT; ++i) {
    const int n = a.NPDBT(i), K = a.IDTYPT(i);
    if (K == 0) continue;
    assert(n >= 1 && n <= s.NNP);  // refused by the condition reader
    const double T = a.TDB(K);
    if (s.IPNTS <= 0) {
      const int hb = s.IHBP;
      if (T != 0.0) {  // a NaN counts as not 0
        a.RVCTR(n) -= T * a.CMATRX(n, hb);
        a.CMATRX(n, hb) = -1.0;
        for (int l = 1; l <= s.IHALFB && n - l >= 1; ++l)
          a.RVCTR(n - l) -= T * a.CMATRX(n - l, hb + l);
        for (int l = 1; l <= s.IHALFB && n + l <= s.NNP; ++l)
          a.RVCTR(n + l) -= T * a.CMATRX(n + l, hb - l);
      }
      for (int l = 1; l <= s.IHALFB && n - l >= 1; ++l) a.CMATRX(n - l, hb + l) = 0.0;
      for (int l = 1; l <= s.IHALFB && n + l <= s.NNP; ++l) a.CMATRX(n + l, hb - l) = 0.0;
    } else {
      // The node's own row keeps only its diagonal, with the prescribed
      // value on its right side: the matrix stays symmetric where the
      // conduction matrix is, so the conjugate-gradient codes converge.  The
      // other rows are the same as with the row left whole.
      double diagonal = 0.0;
      for (int kk = 1; kk <= s.NJBD; ++kk)
        if (a.LRN(kk, n) == n) diagonal = C(n, kk);
      for (int kk = 1; kk <= s.NJBD; ++kk) {
        const int j = a.LRN(kk, n);
        if (j <= 0) continue;
        if (j == n) {
          a.RVCTR(n) = diagonal * T;
          continue;
        }
        C(n, kk) = 0.0;
        for (int k = 1; k <= s.NJBD; ++k)
          if (a.LRN(k, j) == n) {
            a.RVCTR(j) -= C(j, k) * T;
            C(j, k) = 0.0;
            break;
          }
      }
    }
  }
}

// Side kinds of the heat boundary tables.
SideKind variable_sides(const HeatSettings& s, const HeatArrays& a) {
  return {kSideVariable, s.NVEST, a.IVTYPT, a.TVB, a.MVEST, a.ISVT, a.DCOSLVT, a.NPVBT, true};
}

}  // namespace

void TBC(const HeatSettings& s, HeatArrays& a) {
  auto q2tb = [&](double L, double q1, double q2, double v, int kind, Vec2& RQ, Mat2& BQ) {
    Q2TB(s.quad, L, q1, q2, v, kind, RQ, BQ);
  };
  apply_sides(s, a, variable_sides(s, a), a.TRP, q2tb);
  apply_sides(s, a,
              {kSideCauchy, s.NCEST, a.ICTYPT, a.TCB, a.MCEST, a.ISCT, a.DCOSLCT, a.NPCBT, false},
              a.TRP, q2tb);
  apply_sides(s, a,
              {kSideNeumann, s.NNEST, a.INTYPT, a.TNB, a.MNEST, a.ISNT, a.DCOSLNT, a.NPNBT, true},
              a.TRP, q2tb);
  dirichlet_step(s, a);
}

void TBC_1(const HeatSettings& s, HeatArrays& a, const InflowExits* routes) {
  auto q2tb = [&](double L, double q1, double q2, double v, int kind, Vec2& RQ, Mat2& BQ) {
    Q2TB_1(s.quad, L, q1, q2, v, kind, RQ, BQ);
  };
  const bool lagrangian = s.LGRNT == 1 && s.KSS == 1;
  const bool tracked = s.ILEBF == 0 && lagrangian;
  const RArr1& level = tracked ? a.TRS : a.TRP;
  // An inflow node's TRS holds its old level plus the heat moved along the
  // sides in the step; its side terms' old level is the old level itself.
  const InflowExits* moved = tracked ? routes : nullptr;
  const auto told = [&](int n) {
    return moved != nullptr && moved->routed(n) ? a.TRP(n) : level(n);
  };
  // Eulerian inflow rows take what an upstream inflow node's exits do not
  // carry of its inflow.
  if (s.ILEBF == 1 && lagrangian && routes != nullptr) {
    routes->each_feed([&](int n, double heat) { a.RVCTR(n) += heat / s.DELT; });
    // The part of the feeds at the rows' new values (InflowExits::feed_rows);
    // the nodes of a side are neighbours.
    NodeRows C = node_rows(a.CMATRX, s.NJBD);
    routes->each_feed_link([&](int i, int j, double heat) {
      if (s.IPNTS <= 0) {
        a.CMATRX(i, j - i + s.IHBP) -= heat / s.DELT;
        return;
      }
      for (int k = 1; k <= s.NJBD; ++k)
        if (a.LRN(k, i) == j) {
          C(i, k) -= heat / s.DELT;
          break;
        }
    });
  }
  apply_sides(s, a, variable_sides(s, a), told, q2tb);
  apply_sides(s, a,
              {kSideCauchy, s.NCEST, a.ICTYPT, a.TCB, a.MCEST, a.ISCT, a.DCOSLCT, a.NPCBT, true},
              told, q2tb);
  apply_sides(s, a,
              {kSideNeumann, s.NNEST, a.INTYPT, a.TNB, a.MNEST, a.ISNT, a.DCOSLNT, a.NPNBT, false},
              told, q2tb);
  dirichlet_step(s, a);
}

void TADVBC(const HeatSettings& s, HeatArrays& a, int mode) {
  // The time-centred heat-carrying flux at node k.
  const auto flux = [&](int k, double nx, double nz) {
    const double vx = 0.5 * (a.VXZ(k, 1) + a.VXZP(k, 1));
    const double vz = 0.5 * (a.VXZ(k, 2) + a.VXZP(k, 2));
    return s.SPHTW * a.RHON(k) * (vx * nx + vz * nz);
  };
  const auto set = [&](int node, double value) { a.TRS(node) = value; };
  // A variable side is a flux condition in the Lagrangian form too: its
  // inflow enters through the side term of TBC_1 alone, so an inflow node
  // starts from its own old temperature (the incoming one there would add
  // the inflow a second time and, held or not, feed the row's explicit part
  // with a value not its own).
  const auto own = [&](int node, double) { a.TRS(node) = a.TRP(node); };
  // Profile 0: no condition on the side.
  const auto value = [](const IArr1& types, const RArr1& values) {
    return [&types, &values](int j, double& v) {
      if (types(j) == 0) return false;
      v = values(types(j));
      return true;
    };
  };
  if (mode != 2) {
    side_boundary_values(s.NVEST, s.NVNPT, kSideVariable, a.ISVT, a.DCOSLVT, a.NPVBT, a.XZ,
                         s.quad.CYLIND, a.RI, a.RL, flux, value(a.IVTYPT, a.TVB), own);
    side_boundary_values(s.NCEST, s.NCNPT, kSideCauchy, a.ISCT, a.DCOSLCT, a.NPCBT, a.XZ,
                         s.quad.CYLIND, a.RI, a.RL, flux, value(a.ICTYPT, a.TCB), set);
  }
  for (int i = 1; i <= s.NDNPT; ++i)
    if (a.IDTYPT(i) != 0) a.TRS(a.NPDBT(i)) = a.TR(a.NPDBT(i));
}

void release_variable_inflow(const HeatSettings& s, HeatArrays& a) {
  const double r = 1.0 / s.DELT;
  for (int i = 1; i <= s.NVNPT; ++i) {
    const int n = a.NPVBT(i);
    if (a.IBT(n) == 2 && a.DTI(n, 1) == 1.0E30) a.DTI(n, 1) = r;
  }
}

}  // namespace qwm
