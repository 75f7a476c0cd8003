// Linearised passes of the transient coupling iteration (see
// acceleration.hpp).
#include "chemistry/drivers/acceleration.hpp"

#include <algorithm>
#include <cmath>

#include "setup/model.hpp"
#include "setup/state/mesh.hpp"

namespace qwm {

namespace {

constexpr int kDepth = TotalsAcceleration::kDepth;

// The first pass whose measure can switch a step: the contraction from
// pass 1 to pass 3.  (The first passes' jumps switch some steps that the
// plain iteration would converge in 10 to 40 passes; the linearised passes
// converge them in a few, to the same fixed point within TOLB.  Seen over
// the single pass from 2 to 3, the switch also took steps of a gypsum
// column that the plain iteration converges.)
constexpr int kFirst = 3;

// The derivative step: kStep of the total, at least kStep kSmall of the
// component's scale.
constexpr double kStep = 1.0e-6, kSmall = 1.0e-6;

// The inner iteration: at most kInnerPasses transport solves, ended when the
// weighted change falls to kInnerTol of the first.
constexpr int kInnerPasses = 30;
constexpr double kInnerTol = 1.0e-3;

// Solves the held x held least-squares system G g = b of the pass
// differences, G scaled to a unit diagonal, by Cholesky; false when a pivot
// falls below 1E-12 (the newest differences nearly repeat older ones).
bool solve_small(double (&G)[kDepth][kDepth], double (&b)[kDepth], int n, double (&g)[kDepth]) {
  double d[kDepth];
  for (int i = 0; i < n; ++i) {
    if (!(G[i][i] > 0.0)) return false;
    d[i] = 1.0 / std::sqrt(G[i][i]);
  }
  double L[kDepth][kDepth] = {};
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j) {
      double s = G[i][j] * d[i] * d[j];
      for (int k = 0; k < j; ++k) s -= L[i][k] * L[j][k];
      if (i == j) {
        if (!(s > 1.0e-12)) return false;
        L[i][i] = std::sqrt(s);
      } else {
        L[i][j] = s / L[j][j];
      }
    }
  double y[kDepth];
  for (int i = 0; i < n; ++i) {
    double s = b[i] * d[i];
    for (int k = 0; k < i; ++k) s -= L[i][k] * y[k];
    y[i] = s / L[i][i];
  }
  for (int i = n - 1; i >= 0; --i) {
    double s = y[i];
    for (int k = i + 1; k < n; ++k) s -= L[k][i] * g[k];
    g[i] = s / L[i][i];
  }
  for (int i = 0; i < n; ++i) g[i] *= d[i];
  return true;
}

// The derivative step of component K at a node whose pass started from tw.
double step_of(double tw, double scale) { return kStep * std::max(std::abs(tw), kSmall * scale); }

}  // namespace

void begin_acceleration(Model& m) {
  auto& a = m.reactive_driver.acc;
  const int nc = std::max(1, m.maxima.MXCMP);
  if (a.weight.extent(1) != nc) {
    a.weight.allocate(nc);
    a.listed.allocate(nc);
  }
  if (a.floor.extent(1) != std::max(1, m.maxima.MXCKV))
    a.floor.allocate(std::max(1, m.maxima.MXCKV));
  a.on = false;
}

bool records_pass(const Model& m, int it) { return m.reactive_driver.acc.on || it >= kFirst; }

bool accelerated(const Model& m, int K) {
  return K <= m.chem_counts.NOCM && m.state.chem.INDTC(K) == 1 &&
         m.reactive_driver.acc.weight(K) > 0.0;
}

void record_pass(Model& m) {
  auto& c = m.state.chem;
  auto& a = m.reactive_driver.acc;
  const int NNP = m.gen.NNP, NOCM = m.chem_counts.NOCM, NV = NOCM + m.chem_counts.NOKIV;
  const int np = m.maxima.MAXNP, nc = std::max(1, m.maxima.MXCMP), nv = std::max(1, m.maxima.MXCKV);
  if (a.Xprev.extent(1) != np || a.Xprev.extent(2) != nc) {
    a.Xprev.allocate(np, nc);
    a.Fprev.allocate(np, nc);
    a.SP.allocate(np, nc);
    a.x.allocate(np, nc);
    a.f.allocate(np, nc);
    a.dX.allocate(np, nc, kDepth);
    a.dF.allocate(np, nc, kDepth);
  }
  if (a.start.extent(1) != np || a.start.extent(2) != nv) {
    a.start.allocate(np, nv);
    a.relaxed.allocate(np, nv);
  }

  // Scales, weights and floors from the totals the pass started from.
  a.members = 0;
  for (int K = 1; K <= NV; ++K) {
    if (K > NOCM) {
      a.floor(K) = 0.0;
      continue;
    }
    double s = 0.0;
    for (int NP = 1; NP <= NNP; ++NP) s = std::max(s, std::abs(c.TW(NP, K)));
    a.floor(K) = s;
    a.weight(K) = s > 0.0 && std::isfinite(s) ? 1.0 / s : 0.0;
    if (accelerated(m, K)) a.listed(++a.members) = K;
  }

  // The pass's start.
  for (int K = 1; K <= NV; ++K)
    for (int NP = 1; NP <= NNP; ++NP) a.start(NP, K) = c.TW(NP, K);
  for (int p = 1; p <= a.members; ++p) {
    const int K = a.listed(p);
    for (int NP = 1; NP <= NNP; ++NP) {
      const double x = c.TW(NP, K);
      a.Xprev(NP, p) = x;
      a.Fprev(NP, p) = c.T(NP, K) - x;
      a.SP(NP, p) = c.S(NP, K) + c.P(NP, K);
    }
  }
}

bool switch_to_acceleration(Model& m, int it, double DIFMAX, double TOLB, int NITER) {
  auto& a = m.reactive_driver.acc;
  constexpr int w = TotalsAcceleration::kWindow;
  double& slot = a.measures[it % w];  // pass it - w until it is overwritten
  // From pass kFirst on, the contraction a pass over the last w passes and
  // the passes it would still need.
  if (!a.on && TOLB > 0.0 && it >= kFirst && slot > 0.0 && std::isfinite(DIFMAX) &&
      DIFMAX >= TOLB) {
    const double rho = std::pow(DIFMAX / slot, 1.0 / w);
    a.on = !(rho < 1.0) || it + std::log(TOLB / DIFMAX) / std::log(rho) > NITER;
  }
  slot = DIFMAX;
  return a.on;
}

void linearised_pass(Model& m, PassStages& stages) {
  auto& c = m.state.chem;
  auto& a = m.reactive_driver.acc;
  const auto& IB = m.state.mesh.IB;
  const int NNP = m.gen.NNP, NV = m.chem_counts.NOCM + m.chem_counts.NOKIV, n = a.members;
  if (n == 0) return;
  if (a.dSP.extent(1) != n || a.dSP.extent(3) != m.maxima.MAXNP)
    a.dSP.allocate(n, n, m.maxima.MAXNP);
  auto live = [&](int NP) { return IB(NP) != 1; };

  // The derivatives of the immobile amounts: one node chemistry call per
  // linearised component, from the pass's start with that total moved.
  for (int K = 1; K <= NV; ++K)
    for (int NP = 1; NP <= NNP; ++NP) a.relaxed(NP, K) = c.TW(NP, K);
  for (int q = 1; q <= n; ++q) {
    const int Kq = a.listed(q);
    const double scale = a.floor(Kq);
    for (int K = 1; K <= NV; ++K)
      for (int NP = 1; NP <= NNP; ++NP) c.TW(NP, K) = a.start(NP, K);
    for (int NP = 1; NP <= NNP; ++NP)
      if (live(NP)) c.TW(NP, Kq) += step_of(a.start(NP, Kq), scale);
    stages.chemistry();
    for (int NP = 1; NP <= NNP; ++NP) {
      const double h = live(NP) ? c.TW(NP, Kq) - a.start(NP, Kq) : 0.0;
      for (int p = 1; p <= n; ++p) {
        const int Kp = a.listed(p);
        a.dSP(p, q, NP) = h != 0.0 ? ((c.S(NP, Kp) + c.P(NP, Kp)) - a.SP(NP, p)) / h : 0.0;
      }
    }
  }
  for (int K = 1; K <= NV; ++K)
    for (int NP = 1; NP <= NNP; ++NP) c.TW(NP, K) = a.relaxed(NP, K);

  // The inner iteration from the pass's transported totals: the transport
  // with the linearised amounts at x, and the Anderson step on its change.
  // Slot s of the differences is opened at the step from x_j (dX the step,
  // dF less f_j) and completed by f_{j+1}.
  for (int p = 1; p <= n; ++p)
    for (int NP = 1; NP <= NNP; ++NP)
      a.x(NP, p) = live(NP) ? a.Xprev(NP, p) + a.Fprev(NP, p) : c.TW(NP, a.listed(p));
  int held = 0, open = -1;  // completed differences held, the open one's slot
  int order[kDepth] = {};   // slot of the i-th newest completed difference
  double first = -1.0;
  for (int j = 1; j <= kInnerPasses; ++j) {
    for (int p = 1; p <= n; ++p) {
      const int Kp = a.listed(p);
      for (int NP = 1; NP <= NNP; ++NP) {
        double sp = a.SP(NP, p);
        if (live(NP))
          for (int q = 1; q <= n; ++q) sp += a.dSP(p, q, NP) * (a.x(NP, q) - a.Xprev(NP, q));
        c.S(NP, Kp) = sp - c.P(NP, Kp);
        c.TW(NP, Kp) = a.x(NP, p);
      }
    }
    stages.transport();
    double norm2 = 0.0;
    for (int p = 1; p <= n; ++p) {
      const int Kp = a.listed(p);
      const double w = a.weight(Kp);
      for (int NP = 1; NP <= NNP; ++NP) {
        const double f = live(NP) ? c.T(NP, Kp) - a.x(NP, p) : 0.0;
        a.f(NP, p) = f;
        norm2 += (w * f) * (w * f);
      }
    }
    const double norm = std::sqrt(norm2);
    if (first < 0.0) first = norm;
    if (open >= 0) {  // the open difference completed
      for (int p = 1; p <= n; ++p)
        for (int NP = 1; NP <= NNP; ++NP) a.dF(NP, p, open + 1) += a.f(NP, p);
      for (int i = std::min(held, kDepth - 1); i > 0; --i) order[i] = order[i - 1];
      order[0] = open;
      held = std::min(held + 1, kDepth);
    }
    if (!std::isfinite(norm) || !(norm > kInnerTol * first) || j == kInnerPasses) {
      // the last transport's totals (a non-finite change goes on to the
      // measure of the next pass, which stops the run naming the node)
      for (int p = 1; p <= n; ++p)
        for (int NP = 1; NP <= NNP; ++NP)
          if (live(NP)) a.x(NP, p) = c.T(NP, a.listed(p));
      break;
    }

    // Least squares over the held differences, the oldest dropped while the
    // system is singular.
    double g[kDepth] = {};
    int h = held;
    while (h > 0) {
      double G[kDepth][kDepth] = {}, b[kDepth] = {};
      for (int p = 1; p <= n; ++p) {
        const double w2 = a.weight(a.listed(p)) * a.weight(a.listed(p));
        for (int i = 0; i < h; ++i) {
          const int si = order[i] + 1;
          double r = 0.0;
          for (int NP = 1; NP <= NNP; ++NP) r += a.dF(NP, p, si) * a.f(NP, p);
          b[i] += w2 * r;
          for (int k = 0; k <= i; ++k) {
            const int sk = order[k] + 1;
            double s = 0.0;
            for (int NP = 1; NP <= NNP; ++NP) s += a.dF(NP, p, si) * a.dF(NP, p, sk);
            G[i][k] += w2 * s;
          }
        }
      }
      for (int i = 0; i < h; ++i)
        for (int k = i + 1; k < h; ++k) G[i][k] = G[k][i];
      if (solve_small(G, b, h, g)) break;
      --h;
    }
    held = h;

    // The next iterate, and the difference it opens: in a slot no held
    // difference uses, or, all being held, in the oldest one's (read at a
    // node before it is written there).
    int open_slot = held == kDepth ? order[kDepth - 1] : 0;
    if (held < kDepth) {
      bool used[kDepth] = {};
      for (int i = 0; i < held; ++i) used[order[i]] = true;
      while (used[open_slot]) ++open_slot;
    }
    open = open_slot;
    const int s = open + 1;
    for (int p = 1; p <= n; ++p)
      for (int NP = 1; NP <= NNP; ++NP) {
        if (!live(NP)) {
          a.dX(NP, p, s) = 0.0;
          a.dF(NP, p, s) = 0.0;
          continue;
        }
        const double x = a.x(NP, p), f = a.f(NP, p);
        double next = x + f;
        for (int i = 0; i < held; ++i) {
          const int si = order[i] + 1;
          next -= g[i] * (a.dX(NP, p, si) + a.dF(NP, p, si));
        }
        a.dX(NP, p, s) = next - x;
        a.dF(NP, p, s) = -f;
        a.x(NP, p) = next;
      }
    if (held == kDepth) --held;  // the oldest gave its slot to the new one
  }

  // TW of the linearised components: the inner iteration's fixed point.
  for (int p = 1; p <= n; ++p) {
    const int Kp = a.listed(p);
    for (int NP = 1; NP <= NNP; ++NP) c.TW(NP, Kp) = live(NP) ? a.x(NP, p) : a.relaxed(NP, Kp);
  }
}

}  // namespace qwm
