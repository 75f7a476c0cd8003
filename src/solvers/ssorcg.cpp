#include <utility>

#include "core/format.hpp"
#include "core/stop.hpp"
#include "solvers/cg_core.hpp"
#include "solvers/iterative.hpp"
#include "solvers/node_kernels.hpp"
#include "solvers/ssor_schedule.hpp"

namespace qwm {

using namespace solvers_detail;

namespace {

// Each sweep is a recurrence: a node's value waits on its predecessor's
// (node i - 1 forward, i + 1 backward), through a product, a sum, a product,
// a division and a difference.  SSORP forms the values one by one; SSORCG
// forms them in the order of its schedule, two independent nodes at a time,
// from each node's listed slots (the same operations in the same order).
// The predecessor's value is passed in a register (prev) rather than read
// back from memory, which takes the store and reload off that chain.

// Forward-sweep value of node i: sv = s * v(i), d = UD(i); x holds the values
// of the lower neighbours (1-based), prev that of node i - 1.
inline double forward_value(const double* c, const int* l, int NJBD, int i, const double* x,
                            double prev, double sv, double d, double w) {
  double L = 0.0;
  for (int j = 0; j < NJBD; ++j) {
    const int m = l[j];
    if (m > 0 && m < i) L += c[j] * (m == i - 1 ? prev : x[m]);
  }
  return sv / d - (w * L) / d;
}

// Backward-sweep correction sum of node i: x holds the final values of the
// upper neighbours (1-based, nx of them), prev that of node i + 1.  The sum
// runs from 0 in slot order; it starts here from the first upper term, which
// saves one addition on the chain when node i + 1 comes first (as it does in
// the meshes' lists), and the sum from 0 differs from that only in the sign
// of a zero: 0 + (-0) is +0.  A sum that ends in a zero is therefore made +0,
// on a branch that is all but never taken, so the chain does not wait on it.
inline double upper_sum(const double* c, const int* l, int NJBD, int i, const double* x,
                        [[maybe_unused]] std::int64_t nx, double prev) {
  int j = 0;
  while (j < NJBD && l[j] <= i) ++j;
  if (j == NJBD) return 0.0;
  auto term = [&](int k) {
    const int m = l[k];
    bounds_check(1, m, nx);
    return c[k] * (m == i + 1 ? prev : x[m]);
  };
  double U = term(j);
  for (++j; j < NJBD; ++j)
    if (l[j] > i) U += term(j);
  if (U == 0.0) [[unlikely]] {
    U = 0.0;
    asm volatile("");  // keeps this a branch, not a select on the chain
  }
  return U;
}

constexpr int kLanes = SsorSchedule::kLanes;
constexpr unsigned kAllLanes = (1u << kLanes) - 1;

// Calls lane(L) for every lane L of the mask Busy, L ascending.
template <unsigned Busy, class Lane>
inline void each_lane(Lane&& lane) {
  [&]<int... L>(std::integer_sequence<int, L...>) {
    ((Busy >> L & 1u ? lane(std::integral_constant<int, L>{}) : void()), ...);
  }
  (std::make_integer_sequence<int, kLanes>{});
}

// Runs step(std::integral_constant<unsigned, Busy>) for the busy mask of a
// step (the full mask tested first: it is by far the most common).
template <class Step>
inline void with_busy_mask(unsigned busy, Step&& step) {
  if (busy == kAllLanes) return step(std::integral_constant<unsigned, kAllLanes>{});
  [&]<unsigned... M>(std::integer_sequence<unsigned, M...>) {
    (void)((busy == M + 1 ? (step(std::integral_constant<unsigned, M + 1>{}), true) : false) ||
           ...);
  }
  (std::make_integer_sequence<unsigned, kAllLanes - 1>{});
}

// The sums of the scheduled sweeps: c is the node's row, entries b ... end - 1
// the slots sl[e] it reads of neighbours nb[e], entry p (end when none) the
// one whose value prev holds.  Each is the sum of forward_value / upper_sum
// over the same slots in the same order, with the same start.
template <class Slot>
inline double lower_sum(const double* c, const Slot* sl, const int* nb, std::int64_t b,
                        std::int64_t p, std::int64_t end, const double* x, double prev) {
  double L = 0.0;
  std::int64_t k = b;
  for (; k < p; ++k) L += c[sl[k]] * x[nb[k]];
  if (k < end) {
    L += c[sl[k]] * prev;
    for (++k; k < end; ++k) L += c[sl[k]] * x[nb[k]];
  }
  return L;
}

template <class Slot>
inline double upper_sum(const double* c, const Slot* sl, const int* nb, std::int64_t b,
                        std::int64_t p, std::int64_t end, const double* x,
                        [[maybe_unused]] std::int64_t nx, double prev) {
  if (b == end) return 0.0;
  auto term = [&](std::int64_t k) {
    bounds_check(1, nb[k], nx);
    return c[sl[k]] * (k == p ? prev : x[nb[k]]);
  };
  double U = term(b);
  std::int64_t k = b + 1;
  if (p > b) {
    for (; k < p; ++k) U += c[sl[k]] * x[nb[k]];
    if (k < end) {
      U += c[sl[k]] * prev;
      ++k;
    }
  }
  for (; k < end; ++k) U += c[sl[k]] * x[nb[k]];
  if (U == 0.0) [[unlikely]] {
    U = 0.0;
    asm volatile("");  // keeps this a branch, not a select on the chain
  }
  return U;
}

// SSORP's checks and, for a mode other than 1, its diagonal pass: UD(i) is
// the coefficient of node i's own slot (the first, 0 when none).
void ssor_diagonal(ConstNodeRows C, const IArr2& LRN, double OMSSOR, int mode, int NJBD, int N,
                   RArr1& UD) {
  if (mode != 1) {
    for (int i = 1; i <= N; ++i) {
      const double* c = C.row(i, NJBD);
      const int* l = list_of(LRN, i, NJBD);
      UD(i) = 0.0;
      for (int k = 0; k < NJBD; ++k) {
        if (l[k] == i) {
          UD(i) = c[k];
          break;
        }
      }
      if (UD(i) == 0.0 || !std::isfinite(UD(i))) bad_pivot("SSORP", i, UD(i));
    }
  }
  if (OMSSOR == 0.0 || !std::isfinite(OMSSOR))
    throw Stop(fortran_format("(1X,A,1P,E12.4,A)", {"ERROR! SSORP: OMSSOR =", OMSSOR,
                                                    " GIVES A ZERO OR NON-FINITE DIVISOR"}));
}

// Runs the steps of sweep W: value(i, b, p, end, held) forms the value of
// node i from the sweep's entries b ... end - 1 (p: the entry of the value
// held, end when none; held: the value the lane formed last) and
// store(i, v) stores it, once every lane of the step has formed its value.
// The lanes' last values stay in registers.
template <class Slot, class Value, class Store>
inline void run_sweep(const SsorSchedule::Sweep<Slot>& W, Value&& value, Store&& store) {
  const int* node = W.node.data();
  const Slot* count = W.count.data();
  const Slot* at = W.held.data();
  const std::uint8_t* busy = W.busy.data();
  const int steps = W.steps();
  double held[kLanes] = {};
  std::int64_t e = 0;  // the first entry of the next lane
  for (int t = 0; t < steps; ++t)
    with_busy_mask(busy[t], [&](auto mask) {
      constexpr unsigned Busy = decltype(mask)::value;
      const std::int64_t k0 = static_cast<std::int64_t>(t) * kLanes;
      double v[kLanes];
      each_lane<Busy>([&](auto L) {
        const std::int64_t k = k0 + L, b = e;
        e += count[k];
        v[L] = value(node[k], b, b + at[k], e, held[L]);
      });
      each_lane<Busy>([&](auto L) {
        store(node[k0 + L], v[L]);
        held[L] = v[L];
      });
    });
}

// The SSOR preconditioner as the iteration drives it: apply() runs the
// forward sweep from RK into ZK (free once the residual pass has used A PK),
// then the backward sweep from there into SK, forming SK(i) * RK(i) in ZK(i)
// as each value is final; rz is then one ascending sum over ZK, the same sum
// as DOTPRD(SK, RK, N).  The next product overwrites ZK, so ZK holds A PK
// whenever the iteration returns.
struct SsorPreconditioner {
  static constexpr bool reuses_zk = false;

  ConstNodeRows C;
  const IArr2& LRN;
  double w;
  int NJBD, N;
  RArr1 &UD, &SK, &RK, &ZK;
  const SsorSchedule& S;

  // SSORP(RK, mode 0) into SK: its diagonal pass and checks, then the
  // sweeps of apply() (whose products in ZK the next product overwrites).
  void start() {
    ssor_diagonal(C, LRN, w, 0, NJBD, N, UD);
    apply();
  }
  void after(int) {}

  double apply() {
    if (N < 1) return 0.0;
    bounds_check(1, N, ZK.extent(1));
    bounds_check(1, N, RK.extent(1));
    bounds_check(1, N, SK.extent(1));
    bounds_check(1, N, UD.extent(1));
    double* x = SK.data() - 1;
    double* f = ZK.data() - 1;
    const double* r = RK.data() - 1;
    const double* d = UD.data() - 1;
    const std::int64_t nx = SK.extent(1);
    const double w = this->w, s = (2.0 - w) / w;
    const int njbd = NJBD;
    const ConstNodeRows C = this->C;
    auto sweeps = [&](const auto& F, const auto& B) {
      const auto* fs = F.slot.data();
      const int* fn = F.neighbour.data();
      run_sweep(
          F,
          [&](int i, std::int64_t b, std::int64_t p, std::int64_t end, double held) {
            const double sum = lower_sum(C.row(i, njbd), fs, fn, b, p, end, f, held);
            return (s * r[i]) / d[i] - (w * sum) / d[i];
          },
          [&](int i, double v) { f[i] = v; });
      x[N] = f[N];
      f[N] = x[N] * r[N];
      const auto* bs = B.slot.data();
      const int* bn = B.neighbour.data();
      run_sweep(
          B,
          [&](int i, std::int64_t b, std::int64_t p, std::int64_t end, double held) {
            const double U = upper_sum(C.row(i, njbd), bs, bn, b, p, end, x, nx, held);
            return f[i] - (w * U) / d[i];
          },
          [&](int i, double v) {
            x[i] = v;
            f[i] = v * r[i];
          });
    };
    const SsorSchedule::Plan& P = S.plan();
    if (P.wide())
      sweeps(P.wide_forward, P.wide_backward);
    else
      sweeps(P.forward, P.backward);
    double rz = 0.0;
    for (int i = 1; i <= N; ++i) rz += f[i];
    return rz;
  }
};

}  // namespace

// SK = (D + w U)^-1 D (D + w L)^-1 (s V), s = (2 - w) / w: the SSOR
// preconditioner up to the constant positive factor 1 / w^2, which leaves the
// conjugate-gradient iterates unchanged.  Lower and upper neighbours are told
// apart by node number, so the list order does not matter.
void SSORP(ConstNodeRows C, const RArr1& V, const IArr2& LRN, double OMSSOR, int mode, int NJBD,
           int N, RArr1& UD, RArr1& SK) {
  ssor_diagonal(C, LRN, OMSSOR, mode, NJBD, N, UD);
  const double w = OMSSOR;
  const double s = (2.0 - w) / w;
  if (N > 0) bounds_check(1, N, SK.extent(1));
  double* x = SK.data() - 1;
  double prev = 0.0;  // x(i - 1) in the forward sweep, x(i + 1) in the backward one
  for (int i = 1; i <= N; ++i) {
    x[i] =
        forward_value(C.row(i, NJBD), list_of(LRN, i, NJBD), NJBD, i, x, prev, s * V(i), UD(i), w);
    prev = x[i];
  }
  for (int i = N - 1; i >= 1; --i) {
    const double U =
        upper_sum(C.row(i, NJBD), list_of(LRN, i, NJBD), NJBD, i, x, SK.extent(1), prev);
    x[i] = x[i] - (w * U) / UD(i);
    prev = x[i];
  }
}

bool SSORCG(ConstNodeRows C, const RArr1& XX, const IArr2& LRN, double OMSSOR, double EPS,
            double EPSG, int IPRT1, int IPRT2, int NJBD, int N, int ID, RArr1& SK, RArr1& RK,
            RArr1& ZK, RArr1& PK, RArr1& UD, RArr1& XK, Unit& printout) {
  SsorSchedule schedule;
  return SSORCG(C, XX, LRN, OMSSOR, EPS, EPSG, IPRT1, IPRT2, NJBD, N, ID, SK, RK, ZK, PK, UD, XK,
                printout, schedule);
}

bool SSORCG(ConstNodeRows C, const RArr1& XX, const IArr2& LRN, double OMSSOR, double EPS,
            double EPSG, int IPRT1, int IPRT2, int NJBD, int N, int ID, RArr1& SK, RArr1& RK,
            RArr1& ZK, RArr1& PK, RArr1& UD, RArr1& XK, Unit& printout, SsorSchedule& kept) {
  const int n = N < 0 ? 0 : N;
  cg_require("SSORCG", C, LRN, NJBD, n, {&XX, &SK, &RK, &ZK, &PK, &UD, &XK});
  kept.prepare(LRN, NJBD, n);
  SsorPreconditioner M{C, LRN, OMSSOR, NJBD, n, UD, SK, RK, ZK, kept};
  const CgCall call{.routine = "SSORCG",
                    .C = C,
                    .LRN = LRN,
                    .NJBD = NJBD,
                    .N = n,
                    .XX = XX,
                    .EPS = EPS,
                    .EPSG = EPSG,
                    .ID = ID,
                    .IPRT1 = IPRT1,
                    .IPRT2 = IPRT2,
                    .printout = printout,
                    .floor_rzold = false,
                    .warning = " ===> WARNING: NONCONVERGENCE IN SSORCG OCCURS",
                    .SK = SK,
                    .RK = RK,
                    .ZK = ZK,
                    .PK = PK,
                    .XK = XK};
  return cg_iterate(call, M);
}

}  // namespace qwm
