// Anderson step on the transported component totals of the transient
// coupling iteration (see acceleration.hpp).
#include "chemistry/drivers/acceleration.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "setup/model.hpp"
#include "setup/state/mesh.hpp"

namespace qwm {

namespace {

constexpr int kDepth = TotalsAcceleration::kDepth;

// The first pass whose measure can switch a step.  (Seen over fewer passes, the first passes' jumps switch steps that the
// plain iteration converges in 10 to 40 passes.)
constexpr int kFirst = 8;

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

// Slot of the j-th newest difference (j = 0 the newest).
int slot_of(const TotalsAcceleration& a, int j) { return (a.newest - j + kDepth) % kDepth; }

}  // namespace

void begin_acceleration(Model& m) {
  auto& a = m.reactive_driver.acc;
  const int nc = std::max(1, m.maxima.MXCMP);
  if (a.weight.extent(1) != nc) {
    a.weight.allocate(nc);
    a.member.allocate(nc);
  }
  if (a.floor.extent(1) != std::max(1, m.maxima.MXCKV))
    a.floor.allocate(std::max(1, m.maxima.MXCKV));
  a.held = 0;
  a.newest = 0;
  a.have_prev = false;
  a.smallest = std::numeric_limits<double>::infinity();
  a.on = false;
}

bool records_pass(const Model& m, int it) {
  const auto& a = m.reactive_driver.acc;
  return a.on || it >= kFirst - kDepth - 1;
}

bool accelerated(const Model& m, int K) {
  const int t = m.state.chem.INDTC(K);
  return K <= m.chem_counts.NOCM && (t == 1 || t == 3) && m.reactive_driver.acc.weight(K) > 0.0;
}

void record_pass(Model& m) {
  auto& c = m.state.chem;
  auto& a = m.reactive_driver.acc;
  const auto& IB = m.state.mesh.IB;
  const int NNP = m.gen.NNP, NOCM = m.chem_counts.NOCM, NV = NOCM + m.chem_counts.NOKIV;
  const int np = m.maxima.MAXNP, nc = std::max(1, m.maxima.MXCMP);
  if (a.Xprev.extent(1) != np || a.Xprev.extent(2) != nc) {
    a.dX.allocate(np, nc, kDepth);
    a.dF.allocate(np, nc, kDepth);
    a.Xprev.allocate(np, nc);
    a.Fprev.allocate(np, nc);
  }

  // Scales, weights and floors from the totals the pass started from; a
  // change of the accelerated set restarts the history.
  bool same_set = true;
  for (int K = 1; K <= NV; ++K) {
    if (K > NOCM) {
      a.floor(K) = 0.0;
      continue;
    }
    double s = 0.0;
    for (int NP = 1; NP <= NNP; ++NP) s = std::max(s, std::abs(c.TW(NP, K)));
    a.floor(K) = s;
    a.weight(K) = s > 0.0 && std::isfinite(s) ? 1.0 / s : 0.0;
    const int in = accelerated(m, K) ? 1 : 0;
    if (in != a.member(K)) same_set = false;
    a.member(K) = in;
  }

  // The weighted norm of the pass's change, and the restart test.
  double norm2 = 0.0;
  for (int K = 1; K <= NOCM; ++K) {
    if (!a.member(K)) continue;
    const double w = a.weight(K);
    for (int NP = 1; NP <= NNP; ++NP)
      if (IB(NP) != 1) {
        const double f = w * (c.T(NP, K) - c.TW(NP, K));
        norm2 += f * f;
      }
  }
  const double norm = std::sqrt(norm2);
  const bool restart = !same_set || !std::isfinite(norm) || norm > 10.0 * a.smallest;
  if (restart) {
    a.held = 0;
    a.smallest = std::isfinite(norm) ? norm : std::numeric_limits<double>::infinity();
  } else {
    a.smallest = std::min(a.smallest, norm);
  }

  // The newest pass difference, and this pass's values for the next.
  const bool push = a.have_prev && !restart;
  if (push) {
    a.newest = a.held == 0 ? 0 : (a.newest + 1) % kDepth;
    a.held = std::min(a.held + 1, kDepth);
  }
  for (int K = 1; K <= NOCM; ++K) {
    if (!a.member(K)) continue;
    for (int NP = 1; NP <= NNP; ++NP) {
      const double x = c.TW(NP, K), f = c.T(NP, K) - x;
      if (push) {
        a.dX(NP, K, a.newest + 1) = x - a.Xprev(NP, K);
        a.dF(NP, K, a.newest + 1) = f - a.Fprev(NP, K);
      }
      a.Xprev(NP, K) = x;
      a.Fprev(NP, K) = f;
    }
  }
  a.have_prev = true;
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

void accelerate_components(Model& m, double OME) {
  auto& c = m.state.chem;
  auto& a = m.reactive_driver.acc;
  const auto& IB = m.state.mesh.IB;
  const int NNP = m.gen.NNP, NOCM = m.chem_counts.NOCM;
  auto live = [&](int NP) { return IB(NP) != 1; };

  // Least squares over the held differences, the oldest dropped while the
  // system is singular.
  double g[kDepth] = {};
  int n = a.held;
  while (n > 0) {
    double G[kDepth][kDepth] = {}, b[kDepth] = {};
    for (int K = 1; K <= NOCM; ++K) {
      if (!a.member(K)) continue;
      const double w2 = a.weight(K) * a.weight(K);
      for (int i = 0; i < n; ++i) {
        const int si = slot_of(a, i) + 1;
        double r = 0.0;
        for (int NP = 1; NP <= NNP; ++NP)
          if (live(NP)) r += a.dF(NP, K, si) * a.Fprev(NP, K);
        b[i] += w2 * r;
        for (int j = 0; j <= i; ++j) {
          const int sj = slot_of(a, j) + 1;
          double s = 0.0;
          for (int NP = 1; NP <= NNP; ++NP)
            if (live(NP)) s += a.dF(NP, K, si) * a.dF(NP, K, sj);
          G[i][j] += w2 * s;
        }
      }
    }
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j) G[i][j] = G[j][i];
    if (solve_small(G, b, n, g)) break;
    --n;
  }
  a.held = n;

  // The relaxed totals less the combination of the held differences.
  for (int K = 1; K <= NOCM; ++K) {
    if (!a.member(K) || n == 0) continue;
    for (int NP = 1; NP <= NNP; ++NP) {
      if (!live(NP)) continue;
      double x = c.TW(NP, K);
      for (int j = 0; j < n; ++j) {
        const int s = slot_of(a, j) + 1;
        x -= g[j] * (a.dX(NP, K, s) + OME * a.dF(NP, K, s));
      }
      c.TW(NP, K) = x;
    }
  }
}

}  // namespace qwm
