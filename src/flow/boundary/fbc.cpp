// FBCMTRX, FBC and FBC_1: one implementation; the two routines differ only
// in the gravity part each flux kind carries, in the river's flux coefficient
// and in FBC_1's sides without a condition.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "flow/boundary/flow_boundary.hpp"
#include "flow/boundary/kinds.hpp"
#include "flow/boundary/side_terms.hpp"
#include "quadrature/side_integrals.hpp"
#include "setup/condition_counts.hpp"
#include "setup/flow_codes.hpp"
#include "setup/model.hpp"
#include "setup/state/flow_boundary.hpp"
#include "setup/state/matrix.hpp"
#include "setup/state/mesh.hpp"

namespace qwm {

void FBCMTRX(Model& m, const FlowSystem& sys) {
  RArr2& BCMTRX = m.state.mat.BCMTRX;
  RArr1& BCRLD = m.state.mat.BCRLD;
  const IArr1& NPBB = m.state.mesh.NPBB;
  const RArr1& R = sys.R();
  for (int i = 1; i <= m.gen.NBNP; ++i) {
    if (i + 8 <= m.gen.NBNP && NPBB(i + 8) != 0) __builtin_prefetch(&R(NPBB(i + 8)));
    if (NPBB(i) != 0) BCRLD(i) = R(NPBB(i));
  }
  const int NJBD = sys.NJBD();
  if (sys.form() == StorageForm::node_neighbour) {
    // Row by row: each boundary row of C is read once, its slots adjacent.
    for (int i = 1; i <= m.gen.NBNP; ++i) {
      if (i + 8 <= m.gen.NBNP && NPBB(i + 8) != 0) sys.prefetch_row(NPBB(i + 8));
      const int n = NPBB(i);
      if (n == 0) continue;
      for (int k = 1; k <= NJBD; ++k) BCMTRX(i, k) = sys.in_slot(n, k);
    }
    return;
  }
  // Band forms: column by column (BCMTRX is stored by columns; the boundary
  // rows of C are few and stay in cache).
  for (int k = 1; k <= NJBD; ++k)
    for (int i = 1; i <= m.gen.NBNP; ++i)
      if (NPBB(i) != 0) BCMTRX(i, k) = sys.in_slot(NPBB(i), k);
}

void FBCMTRX(Model& m, const RArr2& C, const RArr1& R) {
  // The view only reads here.
  FBCMTRX(m, flow_system(m, const_cast<RArr2&>(C), const_cast<RArr1&>(R)));
}

namespace {

// What a flux value of a kind stands for: the whole outward flux (Cauchy,
// rainfall-seepage, no condition) or its pressure-gradient part (Neumann).
enum class FluxPart { whole, gradient };

// One boundary side as a kind's tables give it.
struct Side {
  int NP1 = 0, NP2 = 0;  // global end nodes
  int M = 0;             // element
  int KQ1 = 0, KQ2 = 0;  // local positions of the ends in M
  double L = 0.0;        // length
  double nx = 0.0, nz = 0.0;
};

// A side from a kind's tables: ends as local numbers into the node list NP,
// element, local positions, and the direction table DCOSL at column g (with
// the length taken from it when `table_length`).
Side kind_side(const Model& m, const IArr1& NP, int i1, int i2, int M, int KQ1, int KQ2,
               const RArr2* DCOSL, int g, bool table_length) {
  Side s;
  if (i1 < 1 || i2 < 1) return s;  // a list left unread
  s.NP1 = NP(i1);
  s.NP2 = NP(i2);
  if (s.NP1 == 0 || s.NP2 == 0) return Side{};
  s.M = M;
  s.KQ1 = KQ1;
  s.KQ2 = KQ2;
  if (DCOSL != nullptr && g >= 1) {
    s.nx = (*DCOSL)(1, g);
    s.nz = (*DCOSL)(2, g);
  }
  s.L = table_length ? (*DCOSL)(3, g) : flow_boundary::side_length(m.geometry.XZ, s.NP1, s.NP2);
  return s;
}

// Normal component of the conductivity tensor at point k of element s.M
// applied to the upward vertical (SNFE, CSFE).
double side_gravity(const Model& m, const Side& s, int k) {
  const FlowState& f = m.state.flow;
  const double AKX = f.AKHC(1, k, s.M), AKZ = f.AKHC(2, k, s.M), AKXZ = f.AKHC(3, k, s.M);
  const double CSFE = m.tilt.CSFE, SNFE = m.tilt.SNFE;
  return s.nx * (CSFE * AKXZ + SNFE * AKX) + s.nz * (CSFE * AKZ + SNFE * AKXZ);
}

// The load of a flux side on its end nodes: FLX per unit length at both
// ends with the gravity part g (1 added, -1 taken off, 0 none), density
// ratio at the ends, integrated with Q2FB.
Vec2 side_load(const Model& m, const Side& s, double FLX, int g) {
  const double KGRAV = static_cast<double>(m.opt.KGRAV);
  Vec2 FBQ, FRQ, RQ;
  Mat2 BQ;
  const int KQ[2] = {s.KQ1, s.KQ2};
  for (int l = 1; l <= 2; ++l) {
    const double RHOQ = m.state.flow.RHOM(KQ[l - 1], s.M);
    if (g > 0)
      FRQ(l) = RHOQ * (FLX + KGRAV * side_gravity(m, s, KQ[l - 1]));
    else if (g < 0)
      FRQ(l) = RHOQ * (FLX - KGRAV * side_gravity(m, s, KQ[l - 1]));
    else
      FRQ(l) = RHOQ * FLX;
  }
  Q2FB(BQ, RQ, FBQ, FRQ,
       flow_boundary::mean_radius(m.geometry.XZ, m.tilt.CYLIND, s.NP1, s.NP2) * s.L, m.opt.IQUARF);
  return RQ;
}

// Boundary side s of the mesh's side list (ISB, MBES, DCOSLB).
Side mesh_side(const Model& m, int s) {
  const MeshState& ms = m.state.mesh;
  Side sd;
  sd.NP1 = ms.ISB(1, s);
  sd.NP2 = ms.ISB(2, s);
  if (sd.NP1 == 0 || sd.NP2 == 0) return Side{};
  sd.M = ms.MBES(s);
  sd.KQ1 = ms.ISB(3, s);
  sd.KQ2 = ms.ISB(4, s);
  sd.L = ms.DCOSLB(3, s);
  sd.nx = ms.DCOSLB(1, s);
  sd.nz = ms.DCOSLB(2, s);
  return sd;
}

}  // namespace

namespace flow_boundary {

// One call of FBC or FBC_1: the kinds' terms in table order, then the held
// nodes.
class SystemPass {
 public:
  // The routine being run.
  enum class Routine { fbc, fbc1 };

  SystemPass(Model& m, FlowSystem& sys, const RArr1& HP, double W, Routine r)
      : m_(m), sys_(sys), R_(sys.R()), HP_(HP), r_(r), f_(m.state.flow), bc_(m.state.flow.boundary),
        ms_(m.state.mesh), XZ_(m.geometry.XZ), flow_counts_(m.flow_condition_counts),
        KGRAV_(static_cast<double>(m.opt.KGRAV)), CSFE_(m.tilt.CSFE), SNFE_(m.tilt.SNFE),
        CYLIND_(m.tilt.CYLIND), IQUARF_(m.opt.IQUARF) {
    W1_ = W;
    W2_ = 1.0 - W;
    if (m.opt.KSSF == 0 || m.opt.IMIDF == 1) {
      W1_ = 1.0;
      W2_ = 0.0;
    }
  }

  void run() {
    for (const FlowKindRow& k : kFlowKinds) {
      if (k.fbc1_only && r_ != Routine::fbc1) continue;
      if (k.in_system(m_)) k.system_terms(*this);
    }
    eliminate_fixed();
  }

 private:
  friend void river_terms(SystemPass& p);
  friend void cauchy_terms(SystemPass& p);
  friend void neumann_terms(SystemPass& p);
  friend void no_condition_terms(SystemPass& p);
  friend void rainfall_seepage_terms(SystemPass& p);
  friend void dirichlet_terms(SystemPass& p);

  // Boundary sides lie far apart in the element arrays of a large mesh (a
  // vertical boundary steps a whole row of elements per side): the element
  // data of a side a few places ahead is requested before it is read.
  static constexpr int kAhead = 8;
  void prefetch_element(int M) const {
    if (M < 1 || M > m_.gen.NEL) return;
    __builtin_prefetch(&f_.AKHC(1, 1, M));
    __builtin_prefetch(&f_.RHOM(1, M));
  }

  // The end nodes of a kind's side a few places ahead: their coordinates,
  // right sides and (for the river) old heads and matrix rows.
  void prefetch_side(const IArr1& NP, int i1, int i2, int M, bool matrix) const {
    prefetch_element(M);
    for (const int i : {i1, i2}) {
      if (i < 1 || i > NP.extent(1)) continue;
      const int n = NP(i);
      if (n < 1 || n > m_.gen.NNP) continue;
      __builtin_prefetch(&XZ_(n, 1));
      __builtin_prefetch(&XZ_(n, 2));
      __builtin_prefetch(&R_(n));
      if (matrix) {
        __builtin_prefetch(&HP_(n));
        sys_.prefetch_row(n);
      }
    }
  }

  double radius(int a, int b) const { return flow_boundary::mean_radius(XZ_, CYLIND_, a, b); }
  double gravity(const Side& s, int k) const { return side_gravity(m_, s, k); }

  // The flux-side stage: the load of FLX with the gravity part this routine
  // adds for the kind, taken off R.
  void flux_side(const Side& s, double FLX, FluxPart part) {
    if (s.NP1 == 0) return;
    const int g = (r_ == Routine::fbc1 ? 1 : 0) - (part == FluxPart::gradient ? 1 : 0);
    const Vec2 RQ = side_load(m_, s, FLX, g);
    R_(s.NP1) = R_(s.NP1) - RQ(1);
    R_(s.NP2) = R_(s.NP2) - RQ(2);
  }

  void river() {
    for (int s = 1; s <= flow_counts_.NRES; ++s) {
      if (s + kAhead <= flow_counts_.NRES)
        prefetch_side(bc_.NPRB, bc_.ISR(1, s + kAhead), bc_.ISR(2, s + kAhead),
                      bc_.MRES(s + kAhead), true);
      const int i1 = bc_.ISR(1, s), i2 = bc_.ISR(2, s);
      if (i1 < 1 || i2 < 1 || bc_.NPRB(i1) == 0 || bc_.NPRB(i2) == 0) continue;
      const int g = r_ == Routine::fbc1 ? ms_.ML2GSR(s) : 0;
      Side sd = kind_side(m_, bc_.NPRB, i1, i2, bc_.MRES(s), bc_.ISR(3, s), bc_.ISR(4, s),
                          g >= 1 ? &ms_.DCOSLB : nullptr, g, false);
      const int mt = bc_.ISR(5, s);
      const double K = f_.PROR(1, mt), B = f_.PROR(2, mt);
      const int NP[2] = {sd.NP1, sd.NP2}, IL[2] = {i1, i2}, KQ[2] = {sd.KQ1, sd.KQ2};
      Vec2 FBQ, FRQ, RQ;
      Mat2 BQ;
      for (int l = 1; l <= 2; ++l) {
        const int n = NP[l - 1];
        const double FLXQ =
            bc_.HRB(bc_.IRTYP(IL[l - 1])) - flow_boundary::elevation(XZ_, CSFE_, SNFE_, KGRAV_, n);
        const double RHOQ = f_.RHOM(KQ[l - 1], sd.M);
        FBQ(l) = RHOQ * K / B;
        if (r_ == Routine::fbc)
          FRQ(l) = FBQ(l) * FLXQ;
        else
          FRQ(l) = RHOQ * (K / B * FLXQ - KGRAV_ * gravity(sd, KQ[l - 1]));
      }
      Q2FB(BQ, RQ, FBQ, FRQ, sd.L * radius(sd.NP1, sd.NP2), IQUARF_);
      const int a = sd.NP1, b = sd.NP2;
      R_(a) += RQ(1) - W2_ * (BQ(1, 1) * HP_(a) + BQ(1, 2) * HP_(b));
      R_(b) += RQ(2) - W2_ * (BQ(2, 1) * HP_(a) + BQ(2, 2) * HP_(b));
      sys_.add(b, a, W1_ * BQ(2, 1));
      sys_.add(b, b, W1_ * BQ(2, 2));
      sys_.add(a, b, W1_ * BQ(1, 2));
      sys_.add(a, a, W1_ * BQ(1, 1));
    }
  }

  void cauchy() {
    const double a = flow_boundary::ramp_factor(flow_counts_.NSTSC, flow_counts_.KSTSC);
    for (int I = 1; I <= flow_counts_.NCES; ++I) {
      if (I + kAhead <= flow_counts_.NCES)
        prefetch_side(bc_.NPCB, bc_.ISC(1, I + kAhead), bc_.ISC(2, I + kAhead),
                      bc_.MCES(I + kAhead), false);
      const int g = r_ == Routine::fbc1 ? ms_.ML2GSC(I) : 0;
      const Side s =
          kind_side(m_, bc_.NPCB, bc_.ISC(1, I), bc_.ISC(2, I), bc_.MCES(I), bc_.ISC(3, I),
                    bc_.ISC(4, I), g >= 1 ? &ms_.DCOSLB : nullptr, g, false);
      flux_side(s, bc_.QCB(bc_.ICTYP(I)) * a, FluxPart::whole);
    }
  }

  void neumann() {
    for (int I = 1; I <= flow_counts_.NNES; ++I) {
      if (I + kAhead <= flow_counts_.NNES)
        prefetch_side(bc_.NPNB, bc_.ISN(1, I + kAhead), bc_.ISN(2, I + kAhead),
                      bc_.MNES(I + kAhead), false);
      const Side s = kind_side(m_, bc_.NPNB, bc_.ISN(1, I), bc_.ISN(2, I), bc_.MNES(I),
                               bc_.ISN(3, I), bc_.ISN(4, I), &bc_.DCOSLN, I, true);
      flux_side(s, bc_.QNB(bc_.INTYP(I)), FluxPart::gradient);
    }
  }

  void no_condition() {
    for (int s = 1; s <= m_.gen.NBES; ++s) {
      if (flow_code(ms_.ISB(5, s)) != FlowBoundaryCode::none) continue;
      flux_side(mesh_side(m_, s), 0.0, FluxPart::whole);
    }
  }

  void rainfall_seepage() {
    const double a = flow_boundary::ramp_factor(flow_counts_.NSTSV, flow_counts_.KSTSV);
    for (int s = 1; s <= flow_counts_.NVES; ++s) {
      if (s + kAhead <= flow_counts_.NVES)
        prefetch_side(bc_.NPVBF, bc_.ISV(1, s + kAhead), bc_.ISV(2, s + kAhead),
                      bc_.MVES(s + kAhead), false);
      const Side sd = kind_side(m_, bc_.NPVBF, bc_.ISV(1, s), bc_.ISV(2, s), bc_.MVES(s),
                                bc_.ISV(3, s), bc_.ISV(4, s), &bc_.DCOSLV, s, true);
      const double P = bc_.IVTYP(s) >= 1 ? bc_.RFL(bc_.IVTYP(s)) : 0.0;
      const double c = sd.nx * SNFE_ + sd.nz * CSFE_;
      flux_side(sd, -(P * a) * c, FluxPart::whole);
    }
    for (int i = 1; i <= m_.gen.NVNPF; ++i) {
      if (bc_.INDRS(i, 1) != 0)
        hold(bc_.INDRS(i, 1), bc_.RSVAB(i, 1));
      else if (bc_.INDRS(i, 2) != 0)
        hold(bc_.INDRS(i, 2), bc_.RSVAB(i, 2));
    }
  }

  void dirichlet() {
    for (int i = 1; i <= flow_counts_.NDNP; ++i) {
      const int n = bc_.NPDBF(i);
      if (n == 0) continue;
      hold(n, bc_.HDB(bc_.IDTYPF(i)) - flow_boundary::elevation(XZ_, CSFE_, SNFE_, KGRAV_, n));
    }
  }

  void hold(int n, double h) { fixed_.emplace_back(n, h); }

  // Each held node once, in first-appearance order, with its last head.
  void eliminate_fixed() {
    const std::size_t k = fixed_.size();
    if (k == 0) return;
    std::vector<std::size_t> order(k);
    for (std::size_t i = 0; i < k; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return fixed_[a].first < fixed_[b].first;
    });
    std::vector<std::pair<std::size_t, double>> once;  // (first appearance, last head)
    once.reserve(k);
    for (std::size_t i = 0; i < k;) {
      std::size_t j = i;
      while (j + 1 < k && fixed_[order[j + 1]].first == fixed_[order[i]].first) ++j;
      once.emplace_back(order[i], fixed_[order[j]].second);
      i = j + 1;
    }
    std::sort(once.begin(), once.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [first, h] : once) sys_.fix_head(fixed_[first].first, h);
  }

  Model& m_;
  FlowSystem& sys_;
  RArr1& R_;
  const RArr1& HP_;
  Routine r_;
  FlowState& f_;
  FlowBoundaryState& bc_;  // the kinds' tables
  MeshState& ms_;
  const RArr2& XZ_;
  FLOW_CONDITION_COUNTS& flow_counts_;
  double KGRAV_, CSFE_, SNFE_, CYLIND_;
  int IQUARF_;
  double W1_ = 1.0, W2_ = 0.0;
  std::vector<std::pair<int, double>> fixed_;
};

void river_terms(SystemPass& p) { p.river(); }
void cauchy_terms(SystemPass& p) { p.cauchy(); }
void neumann_terms(SystemPass& p) { p.neumann(); }
void no_condition_terms(SystemPass& p) { p.no_condition(); }
void rainfall_seepage_terms(SystemPass& p) { p.rainfall_seepage(); }
void dirichlet_terms(SystemPass& p) { p.dirichlet(); }

}  // namespace flow_boundary

void FBC(Model& m, FlowSystem& sys, const RArr1& HP, double W) {
  using flow_boundary::SystemPass;
  SystemPass(m, sys, HP, W, SystemPass::Routine::fbc).run();
}

void FBC_1(Model& m, FlowSystem& sys, const RArr1& HP, double W) {
  using flow_boundary::SystemPass;
  SystemPass(m, sys, HP, W, SystemPass::Routine::fbc1).run();
}

Vec2 side_gravity_load(const Model& m, int s) {
  const Side sd = mesh_side(m, s);
  if (sd.NP1 == 0) return Vec2{};
  return side_load(m, sd, 0.0, 1);
}

BoundaryChoice boundary_routine_for(FlowDriver driver, int LGRNF, int LGRNF2) {
  using R = BoundaryRoutine;
  if (driver == FlowDriver::steady) {
    if (LGRNF == 0) return {LGRNF2 == 1 ? R::FBC : LGRNF2 == 0 ? R::FBC_1 : R::none, OldHead::HP};
    if (LGRNF == -1) return {R::FBC, OldHead::HP};
    return {};
  }
  if (LGRNF == 1) {
    if (LGRNF2 == 1) return {R::FBC, OldHead::HP};
    if (LGRNF2 == 0) return {R::FBC_1, OldHead::HP};
    if (LGRNF2 == 2) return {R::FBC_1, OldHead::HSTAR};
    return {};
  }
  if (LGRNF == 0) return {LGRNF2 == 1 ? R::FBC : LGRNF2 == 0 ? R::FBC_1 : R::none, OldHead::HP};
  return {R::FBC, OldHead::HP};
}

}  // namespace qwm
