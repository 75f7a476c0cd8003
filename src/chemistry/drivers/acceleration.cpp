// Linearised passes of the transient coupling iteration (see
// acceleration.hpp).
#include "chemistry/drivers/acceleration.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/io.hpp"
#include "core/stop.hpp"
#include "setup/iscn.hpp"
#include "setup/model.hpp"
#include "setup/state/mesh.hpp"

namespace qwm {

namespace {

constexpr int kDepth = TotalsAcceleration::kDepth;

// The switch: from pass kFirst on, a pass whose contraction over the pass
// before cannot reach TOLB kMargin passes before the limit NITER (or that
// does not contract) is slow, and kSlowPasses slow passes in a row switch
// the step.  The first passes' measures jump (a component appearing at a node
// moves its relative change by 1 or more): before pass kSettled a pass
// that multiplies the measure by more than kJump is no stall (steps of the
// transport columns that jump at pass 5 or 6 converge plainly by 0.03 a
// pass after it).  The exchange front stalls at 0.95-1.0 a pass from pass 4
// or 5.  Extrapolated to the limit itself, steps of the transport columns
// that the plain iteration ends at its last or next to last pass (30 of 30,
// 33 of 40 passes) stayed plain, where the linearised passes end them in 11.
constexpr int kFirst = 5;
constexpr int kSlowPasses = 1;
constexpr int kMargin = 10;
constexpr double kJump = 2.0;
constexpr int kSettled = 7;

// Linearised passes contract ever faster where the linearisation holds (a
// Newton step), and by 1e-2 or better at the exchange fronts.  Two in a
// row after the first that contract by less than kSlowLinear (a linear
// rate) pause them for a plain pass (steps whose plain passes had jumped at
// the switch and converge fast once past it: linearised 0.2 a pass against
// plain 0.03); a plain pass that contracts by less than kStall resumes them
// for the rest of the step.
constexpr double kSlowLinear = 0.1, kStall = 0.5;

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
  a.dropped = a.anderson = false;
  a.paused = a.resumed = false;
  a.linear_rate = 0.0;
  a.slow_linear = 0;
  a.last = 0.0;
  a.plain_rate = 0.0;
  a.slow = 0;
  a.held = 0;
  a.newest = 0;
  a.have_prev = false;
  a.smallest = std::numeric_limits<double>::infinity();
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
  }
  if (a.hX.extent(1) != np || a.hX.extent(2) != nc) {
    a.hX.allocate(np, nc, kDepth);
    a.hF.allocate(np, nc, kDepth);
  }

  // Scales, weights and floors from the totals the pass started from; a
  // change of the linearised set restarts the plain passes' history.
  const int was = a.members;
  bool same_set = true;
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
    if (accelerated(m, K)) {
      ++a.members;
      if (a.members > was || a.listed(a.members) != K) same_set = false;
      a.listed(a.members) = K;
    }
  }
  if (a.members != was) same_set = false;

  // The weighted change of the pass; the history restarts when it grows
  // tenfold over the smallest since the last restart.
  const auto& IB = m.state.mesh.IB;
  double norm2 = 0.0;
  for (int p = 1; p <= a.members; ++p) {
    const int K = a.listed(p);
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
  const bool push = a.have_prev && !restart;
  if (push) {
    a.newest = a.held == 0 ? 0 : (a.newest + 1) % kDepth;
    a.held = std::min(a.held + 1, kDepth);
  }

  // The pass's start, and its differences from the pass before.
  for (int K = 1; K <= NV; ++K)
    for (int NP = 1; NP <= NNP; ++NP) a.start(NP, K) = c.TW(NP, K);
  for (int p = 1; p <= a.members; ++p) {
    const int K = a.listed(p);
    for (int NP = 1; NP <= NNP; ++NP) {
      const double x = c.TW(NP, K), f = c.T(NP, K) - x;
      if (push) {
        a.hX(NP, p, a.newest + 1) = x - a.Xprev(NP, p);
        a.hF(NP, p, a.newest + 1) = f - a.Fprev(NP, p);
      }
      a.Xprev(NP, p) = x;
      a.Fprev(NP, p) = f;
      a.SP(NP, p) = c.S(NP, K) + c.P(NP, K);
    }
  }
  a.have_prev = true;
}

bool plain_accelerating(const Model& m) {
  const auto& a = m.reactive_driver.acc;
  return a.on && a.anderson;
}

void accelerate_components(Model& m, double OME) {
  auto& c = m.state.chem;
  auto& a = m.reactive_driver.acc;
  const auto& IB = m.state.mesh.IB;
  const int NNP = m.gen.NNP;
  auto live = [&](int NP) { return IB(NP) != 1; };
  auto slot = [&](int j) { return (a.newest - j + kDepth) % kDepth + 1; };

  // Least squares over the held differences, the oldest dropped while the
  // system is singular.
  double g[kDepth] = {};
  int n = a.held;
  while (n > 0) {
    double G[kDepth][kDepth] = {}, b[kDepth] = {};
    for (int p = 1; p <= a.members; ++p) {
      const double w2 = a.weight(a.listed(p)) * a.weight(a.listed(p));
      for (int i = 0; i < n; ++i) {
        const int si = slot(i);
        double r = 0.0;
        for (int NP = 1; NP <= NNP; ++NP)
          if (live(NP)) r += a.hF(NP, p, si) * a.Fprev(NP, p);
        b[i] += w2 * r;
        for (int j = 0; j <= i; ++j) {
          const int sj = slot(j);
          double s = 0.0;
          for (int NP = 1; NP <= NNP; ++NP)
            if (live(NP)) s += a.hF(NP, p, si) * a.hF(NP, p, sj);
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
  for (int p = 1; p <= a.members && n > 0; ++p) {
    const int K = a.listed(p);
    for (int NP = 1; NP <= NNP; ++NP) {
      if (!live(NP)) continue;
      double x = c.TW(NP, K);
      for (int j = 0; j < n; ++j) {
        const int s = slot(j);
        x -= g[j] * (a.hX(NP, p, s) + OME * a.hF(NP, p, s));
      }
      c.TW(NP, K) = x;
    }
  }
}

namespace {

// The derivative arrays at their size (MXCMP, MAXNP).
void size_derivatives(Model& m) {
  auto& a = m.reactive_driver.acc;
  const int nc = std::max(1, m.maxima.MXCMP), np = m.maxima.MAXNP;
  if (a.dSP.extent(1) != nc || a.dSP.extent(3) != np) a.dSP.allocate(nc, nc, np);
  if (a.formed.extent(1) != nc || a.formed.extent(2) != np) a.formed.allocate(nc, np);
}

}  // namespace

bool linearising(const Model& m) {
  const auto& a = m.reactive_driver.acc;
  return a.on && !a.dropped && !a.paused;
}

bool switch_to_acceleration(Model& m, int it, double DIFMAX, double TOLB, int NITER,
                            bool linearisable) {
  auto& a = m.reactive_driver.acc;
  if (a.on && !a.dropped && a.paused) {
    // The plain pass after a pause: slow too, the linearised passes resume
    // for the rest of the step.
    a.paused = false;
    if (!(DIFMAX < kStall * a.last))
      a.resumed = true;
    else
      a.dropped = true;  // fast plainly: no Anderson step either
  } else if (a.on && !a.dropped) {
    // The pass followed a linearised pass: one that contracts the measure
    // no faster than the plain pass before the switch did gains nothing
    // over the plain iteration (a step whose plain contraction would have
    // quickened on its own), and the step goes on plainly; one that settles
    // into a slow linear contraction pauses them for a plain pass.
    const double rho = DIFMAX / a.last;
    if (!(DIFMAX < a.plain_rate * a.last))
      a.dropped = a.anderson = true;
    else if (a.linear_rate > 0.0)
      a.slow_linear = rho < kSlowLinear ? 0 : a.slow_linear + 1;
    if (!a.resumed && a.slow_linear >= 2) a.paused = true;
    a.linear_rate = rho;
  } else if (!a.on && TOLB > 0.0 && it >= kFirst && a.last > 0.0 && std::isfinite(DIFMAX) &&
             DIFMAX >= TOLB) {
    const double rho = DIFMAX / a.last;
    // (a jump before kSettled: the first passes' noise, not yet a stall)
    const bool jump = rho > kJump && it < kSettled;
    const bool slow =
        !jump && (!(rho < 1.0) || it + std::log(TOLB / DIFMAX) / std::log(rho) > NITER - kMargin);
    a.slow = slow ? a.slow + 1 : 0;
    a.on = a.slow >= kSlowPasses;
    a.dropped = a.anderson = a.on && !linearisable;
    a.plain_rate = rho;
  }
  a.last = DIFMAX;
  return linearising(m);
}

namespace {

template <class T, int R>
bool node_extent(const Array<T, R>& x, int np) {
  for (int d = 1; d <= R; ++d)
    if (x.extent(d) == np) return true;
  return false;
}

// The scope of a linearised pass's extra node chemistry calls and transport
// solves: they must leave no trace.  The state arrays they can write are
// saved at its start and given back at its end, with the run's
// non-convergence record; meanwhile the console, standard error and every
// open unit write into a discarded log, and the run records are not written.
// The arrays saved: every array without a node extent (the node solve's
// working arrays and the network's tables, small), and the node tables that
// a node chemistry stage or a transport solve writes (written()).  Checked
// builds copy every state array besides and stop when one of the rest was
// changed.
class Traceless {
 public:
  explicit Traceless(Model& m) : m_(m), a_(m.reactive_driver.acc) {
    for (int i = 1; i <= m.chem_counts.NOSP && !solids_; ++i)
      solids_ = species::is_solid(m.state.chem.ISCN, i);
    save(false, a_.saved_reals, a_.saved_ints);
#if defined(QWM_BOUNDS_CHECK) && QWM_BOUNDS_CHECK
    save(true, a_.all_reals, a_.all_ints);
#endif
    a_.saved_nonconv = m.nonconv;
    seams_ = m.seam_log.size();
    ENORMP_ = m.opt.ENORMP;
    if (!a_.discarded) a_.discarded = std::make_shared<OutputLog>();
    OutputLog& log = *a_.discarded;
    streams_ = m.con().swap_streams(&log.out(), &log.err());
    for (int n : m.io.units.open_numbers()) {
      Unit& u = m.io.units[n];
      units_.emplace_back(&u, u.log());
      u.log_to(&log);
    }
    muted_ = m.io.muted;
    m.io.muted = true;
  }
  ~Traceless() noexcept(false) {
    for (auto& [u, log] : units_) u->log_to(log);
    m_.con().swap_streams(streams_.first, streams_.second);
    m_.io.muted = muted_;
    a_.discarded->clear();
    copy(false, false, a_.saved_reals, a_.saved_ints);
    m_.nonconv = a_.saved_nonconv;
    m_.seam_log.resize(seams_);
    m_.opt.ENORMP = ENORMP_;
#if defined(QWM_BOUNDS_CHECK) && QWM_BOUNDS_CHECK
    verify_untouched();
#endif
  }
  Traceless(const Traceless&) = delete;
  Traceless& operator=(const Traceless&) = delete;

  // True when a node solve or a matrix solve of the scope did not converge.
  bool unconverged() const {
    const auto& now = m_.nonconv.entries();
    const auto& was = a_.saved_nonconv.entries();
    if (now.size() != was.size()) return true;
    for (std::size_t i = 0; i < now.size(); ++i)
      if (now[i].count != was[i].count) return true;
    return false;
  }

 private:
  // The node tables the stages write: the node chemistry's results, the
  // kinetic rates and their derivatives (RTE: only with kinetic
  // variables), the solids' amounts and rates (CMINER, RATEP: only with a
  // solid species), the precipitation sets; the transport solve's right
  // side.
  bool written(std::string_view group, std::string_view name) const {
    static constexpr std::string_view kChem[] = {"C",     "S",   "P",       "T",      "TW",
                                                 "TWK",   "CW",  "CNUT",    "CMINER", "RATEP",
                                                 "TRKIV", "RTE", "NPRECIN", "INDPSN"};
    if (group == "chem") {
      if (name == "RTE" && m_.chem_counts.NOKIV == 0) return false;
      if ((name == "CMINER" || name == "RATEP") && !solids_) return false;
      for (std::string_view n : kChem)
        if (n == name) return true;
      return false;
    }
    return group == "mat" && name == "RVCTR";
  }

  // f on every real and integer state array saved (all: every one).
  template <class F>
  void each_saved(bool all, F&& f) {
    const int np = m_.maxima.MAXNP;
    m_.state.for_each_array([&](const char* g, const char* n, auto& x) {
      using E = typename std::remove_reference_t<decltype(x)>::value_type;
      if constexpr (std::is_same_v<E, double> || std::is_same_v<E, int>) {
        if (x.size() == 0) return;
        if (all || !node_extent(x, np) || written(g, n)) f(x);
      }
    });
  }

  // The arrays saved (all: every state array) into reals and ints, sized to them.
  void save(bool all, std::vector<double>& reals, std::vector<int>& ints) {
    std::size_t nr = 0, ni = 0;
    each_saved(all, [&](auto& x) {
      using E = typename std::remove_reference_t<decltype(x)>::value_type;
      if constexpr (std::is_same_v<E, double>)
        nr += static_cast<std::size_t>(x.size());
      else
        ni += static_cast<std::size_t>(x.size());
    });
    reals.resize(nr);
    ints.resize(ni);
    copy(true, all, reals, ints);
  }

  // save: the arrays into r and i, else back.
  void copy(bool save, bool all, std::vector<double>& reals, std::vector<int>& ints) {
    double* r = reals.data();
    int* i = ints.data();
    each_saved(all, [&](auto& x) {
      using E = typename std::remove_reference_t<decltype(x)>::value_type;
      const auto n = static_cast<std::size_t>(x.size());
      if constexpr (std::is_same_v<E, double>) {
        if (save)
          std::memcpy(r, x.data(), n * sizeof(double));
        else
          std::memcpy(x.data(), r, n * sizeof(double));
        r += n;
      } else {
        if (save)
          std::memcpy(i, x.data(), n * sizeof(int));
        else
          std::memcpy(x.data(), i, n * sizeof(int));
        i += n;
      }
    });
  }

#if defined(QWM_BOUNDS_CHECK) && QWM_BOUNDS_CHECK
  // Every state array as the scope found it, or a stop naming the first one
  // changed.
  void verify_untouched() {
    const double* r = a_.all_reals.data();
    const int* i = a_.all_ints.data();
    std::string changed;
    m_.state.for_each_array([&](const char* g, const char* n, auto& x) {
      using E = typename std::remove_reference_t<decltype(x)>::value_type;
      if constexpr (std::is_same_v<E, double> || std::is_same_v<E, int>) {
        const auto k = static_cast<std::size_t>(x.size());
        if (k == 0) return;
        const E* from = std::is_same_v<E, double> ? reinterpret_cast<const E*>(r)
                                                  : reinterpret_cast<const E*>(i);
        if (changed.empty() && std::memcmp(from, x.data(), k * sizeof(E)) != 0)
          changed = std::string(g) + "." + n;
        if constexpr (std::is_same_v<E, double>)
          r += k;
        else
          i += k;
      }
    });
    if (!changed.empty())
      throw Stop("LINEARISED PASS: STATE ARRAY " + changed + " CHANGED BY ITS EXTRA CALLS");
  }
#endif

  Model& m_;
  TotalsAcceleration& a_;
  std::size_t seams_ = 0;
  double ENORMP_ = 0.0;
  std::pair<std::ostream*, std::ostream*> streams_;
  std::vector<std::pair<Unit*, OutputLog*>> units_;
  bool muted_ = false;
  bool solids_ = false;  // a species of the network is a solid
};

}  // namespace

namespace {

// The derivatives dSP of the immobile amounts at every live node, about the
// pass's start.  One node chemistry stage from there forms them at each
// node's solution from its Newton system (SpeciationWork::Sensitivity);
// a node whose solve could not (a basis switch, a precipitation cycle, a
// solve that did not converge, a singular system; the column of a
// component its solve took out for an empty total, where the pass brings
// some of it) has them by differences: its own solve again per such
// component, its total moved by a small step.  False when a derivative is
// not finite.
bool immobile_derivatives(Model& m, PassStages& stages) {
  auto& c = m.state.chem;
  auto& a = m.reactive_driver.acc;
  const auto& IB = m.state.mesh.IB;
  const int NNP = m.gen.NNP, NV = m.chem_counts.NOCM + m.chem_counts.NOKIV, n = a.members;
  auto live = [&](int NP) { return IB(NP) != 1; };
  for (int K = 1; K <= NV; ++K)
    for (int NP = 1; NP <= NNP; ++NP) c.TW(NP, K) = a.start(NP, K);
  a.formed.fill(0);
  {
    auto& sens = m.speciation_work.sensitivity;
    sens = {n, &a.listed, &a.dSP, &a.formed};
    struct Off {
      Model& m;
      ~Off() { m.speciation_work.sensitivity = {}; }
    } off{m};
    stages.chemistry();
  }
  for (int NP = 1; NP <= NNP; ++NP) {
    if (!live(NP)) continue;
    bool by_differences = false;
    for (int q = 1; q <= n; ++q) {
      if (a.formed(q, NP) == 1) {
        for (int p = 1; p <= n; ++p)
          if (!std::isfinite(a.dSP(p, q, NP))) return false;
        continue;
      }
      const int Kq = a.listed(q);
      const double h = step_of(a.start(NP, Kq), a.floor(Kq));
      // A component without a total at the node that the pass brings no
      // more of than a derivative step stays out of the node's solve
      // within the pass's reach: the change of its amounts is below the
      // derivative's resolution, and its derivatives are taken as zero.
      if (a.start(NP, Kq) <= 0.0 && a.Xprev(NP, q) + a.Fprev(NP, q) <= h) {
        for (int p = 1; p <= n; ++p) a.dSP(p, q, NP) = 0.0;
        continue;
      }
      c.TW(NP, Kq) = a.start(NP, Kq) + h;
      by_differences = true;
      stages.chemistry_at(NP);
      const double dh = c.TW(NP, Kq) - a.start(NP, Kq);
      c.TW(NP, Kq) = a.start(NP, Kq);
      for (int p = 1; p <= n; ++p) {
        const int Kp = a.listed(p);
        const double d = dh != 0.0 ? ((c.S(NP, Kp) + c.P(NP, Kp)) - a.SP(NP, p)) / dh : 0.0;
        if (!std::isfinite(d)) return false;
        a.dSP(p, q, NP) = d;
      }
    }
    ++(by_differences ? a.difference_nodes : a.analytic_nodes);
  }
  return true;
}

// The linearised totals x: the fixed point of the transport with the
// linearised immobile amounts.  False when it is not finite, or falls
// below the pass's own lowest total of a component by more than
// kOvershoot of the component's scale.
constexpr double kOvershoot = 0.1;
bool linearised_totals(Model& m, PassStages& stages) {
  auto& c = m.state.chem;
  auto& a = m.reactive_driver.acc;
  const auto& IB = m.state.mesh.IB;
  const int NNP = m.gen.NNP, n = a.members;
  auto live = [&](int NP) { return IB(NP) != 1; };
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
      // the last transport's totals (not finite: the pass is dropped)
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

  for (int p = 1; p <= n; ++p) {
    double lowest = 0.0;
    for (int NP = 1; NP <= NNP; ++NP)
      if (live(NP)) lowest = std::min({lowest, a.Xprev(NP, p), a.Xprev(NP, p) + a.Fprev(NP, p)});
    const double least = lowest - kOvershoot * a.floor(a.listed(p));
    for (int NP = 1; NP <= NNP; ++NP)
      if (live(NP) && !(std::isfinite(a.x(NP, p)) && a.x(NP, p) >= least)) return false;
  }
  return true;
}

}  // namespace

bool linearised_pass(Model& m, PassStages& stages) {
  auto& c = m.state.chem;
  auto& a = m.reactive_driver.acc;
  const auto& IB = m.state.mesh.IB;
  const int NNP = m.gen.NNP, n = a.members;
  if (n == 0 || a.dropped) return false;
  size_derivatives(m);
  bool ok = false;
  {
    // Every trace of the extra calls goes with the scope: the arrays are
    // back as the pass's relaxation left them when it ends.
    Traceless scope(m);
    try {
      ok = immobile_derivatives(m, stages) && !scope.unconverged() &&
           linearised_totals(m, stages) && !scope.unconverged();
    } catch (const Stop&) {
      ok = false;  // a node or matrix solve that stopped: the plain pass goes on
    }
  }
  if (!ok) {
    a.dropped = a.anderson = true;
    return false;
  }
  // TW of the linearised components at the live nodes: the inner
  // iteration's fixed point.
  for (int p = 1; p <= n; ++p) {
    const int Kp = a.listed(p);
    for (int NP = 1; NP <= NNP; ++NP)
      if (IB(NP) != 1) c.TW(NP, Kp) = a.x(NP, p);
  }
  return true;
}

}  // namespace qwm
