// Writes everything BiCGSTAB on node-neighbour storage leaves (every vector
// it is handed, its console text, its iteration records and any stop) as raw
// bytes to the file named by the first argument: diffusion (symmetric) and
// advection-diffusion (non-symmetric) matrices on quadrilateral and
// triangular meshes of 10^4 and 10^5 nodes (10^6 with the second argument
// "big"), randomly numbered, with empty list slots, an odd node count, under
// both the flow/transport policy and the geomechanics one (no stop at the
// limit, lower-case texts), stopped at a ladder of limits and tolerances;
// and a few thousand random systems of 1 to 4 unknowns, which reach every
// early exit.  A change that must keep the solver's results bit for bit is
// checked by comparing the files written before and after it (cmp).  Not a
// benchmark: it runs once and exits; it prints how the solves ended.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "core/io.hpp"
#include "core/node_matrix.hpp"
#include "core/stop.hpp"
#include "dump_support.hpp"
#include "solvers/bicgstab_core.hpp"

namespace {

using namespace qwm;
using bench::grid;
using bench::Out;
using bench::row_by_row;

struct System {
  std::string name;
  int n = 0;
  IArr2 LRN;
  IArr1 NLRN;
  NodeMatrix C;
  RArr1 b;
};

// Elements given by node numbers; lists in order of first appearance.  Per
// element a weighted graph Laplacian plus a lumped mass, and with `adv` a
// skew part (the advection), which makes the matrix non-symmetric.  With
// `holes`, every seventh row gets an empty slot (list entry 0, a coefficient
// that must not be read) before its last entry, and every eleventh one after.
System assemble(const std::string& name, int n, const std::vector<std::vector<int>>& elements,
                double adv, bool holes) {
  std::vector<std::vector<int>> lists(n + 1);
  for (const auto& e : elements)
    for (int r : e)
      for (int m : e)
        if (std::find(lists[r].begin(), lists[r].end(), m) == lists[r].end()) lists[r].push_back(m);
  int len = 0;
  for (int r = 1; r <= n; ++r) len = std::max<int>(len, static_cast<int>(lists[r].size()));
  const int slots = len + (holes ? 2 : 0);
  System s;
  s.name = name;
  s.n = n;
  s.LRN.allocate(slots + 1, n);  // one spare slot: the list stride differs from the row's
  s.NLRN.allocate(n);
  s.C.allocate(n, slots);
  auto slot = [&](int r, int m) {
    for (int k = 1; k <= s.NLRN(r); ++k)
      if (s.LRN(k, r) == m) return k;
    return 0;
  };
  for (int r = 1; r <= n; ++r) {
    std::vector<int> l = lists[r];
    if (holes && r % 7 == 0) l.insert(l.end() - 1, 0);
    if (holes && r % 11 == 0) l.push_back(0);
    s.NLRN(r) = static_cast<int>(l.size());
    for (std::size_t k = 0; k < l.size(); ++k) {
      s.LRN(static_cast<int>(k) + 1, r) = l[k];
      if (l[k] == 0) s.C(r, static_cast<int>(k) + 1) = 1.0e3 + r;
    }
  }
  for (std::size_t e = 0; e < elements.size(); ++e) {
    const auto& el = elements[e];
    const double w = 1.0 + 0.5 * std::sin(0.7 * static_cast<double>(e));
    for (std::size_t a = 0; a < el.size(); ++a) {
      const int ra = el[a];
      s.C(ra, slot(ra, ra)) += 0.01;
      for (std::size_t c = 0; c < el.size(); ++c)
        if (c != a) {
          const double k = adv * (static_cast<double>(c) - static_cast<double>(a));
          s.C(ra, slot(ra, el[c])) += -w + k;
          s.C(ra, slot(ra, ra)) += w;
        }
    }
  }
  s.b.allocate(n);
  for (int i = 1; i <= n; ++i) s.b(i) = 1.0 + std::sin(0.013 * i) + 0.5 * std::cos(0.29 * i);
  return s;
}

struct Events final : IterationRecorder {
  std::vector<std::tuple<int, int, double>> calls;
  void ITER_COUNTER_MTRX(int event, int count, double residual) override {
    calls.emplace_back(event, count, residual);
  }
};

std::map<std::string, int> endings;

// One solve from `start`; everything it leaves goes to the file.
void solve(Out& o, const System& s, bool geomech, int limit, double tol, const RArr1& start) {
  const int n = s.n;
  BicgstabPolicy pol;
  if (geomech) {
    pol.routine = "BICGSTG_LINR";
    pol.stop_at_limit = false;
    pol.lower_case = true;
  }
  RArr1 RI = start, RO(n), R(n), V(n), P(n), S(n), T(n), RLD = s.b;
  std::ostringstream out;
  std::istringstream in;
  Console con(out, in);
  Events ev;
  std::string stop = "-";
  try {
    bicgstab_iterate(pol, {.N = n,
                           .CMATRX = s.C,
                           .LRN = s.LRN,
                           .NLRN = s.NLRN,
                           .RLD = RLD,
                           .RI = RI,
                           .NPITER = limit,
                           .TOL = tol,
                           .IPRT1 = 1,
                           .IPRT2 = 1,
                           .RO = RO,
                           .R = R,
                           .V = V,
                           .P = P,
                           .S = S,
                           .T = T,
                           .console = con,
                           .record = ev});
  } catch (const Stop& e) {
    stop = std::string("stop: ") + e.what();
  }
  for (const RArr1* v : {&RI, &RO, &R, &V, &P, &S, &T, &RLD}) o.put(*v);
  o.put(out.str());
  o.put(stop);
  for (const auto& [e, k, r] : ev.calls) {
    o.put(&e, sizeof e);
    o.put(&k, sizeof k);
    o.put(&r, sizeof r);
  }
  // How it ended, for the summary.
  std::string how;
  const std::string text = out.str();
  if (stop != "-" && text.find("EXCEEDED") == std::string::npos)
    how = "stopped (non-finite)";
  else if (text.find("WARNING R(I)") != std::string::npos ||
           text.find("warning r(i)") != std::string::npos)
    how = "rho = 0";
  else if (text.find("WARNING IN BICGST") != std::string::npos)
    how = "omega breakdown";
  else if (text.find("X=") != std::string::npos || text.find("x=") != std::string::npos)
    how = "X = 0";
  else if (!ev.calls.empty() && std::get<0>(ev.calls.back()) == kMtrxEnd &&
           std::get<1>(ev.calls.back()) < limit && std::get<2>(ev.calls.back()) > tol)
    how = "residual 0";
  else if (text.find("EXCEEDED") != std::string::npos || text.find("exceeded") != std::string::npos)
    how = "limit";
  else
    how = "converged";
  ++endings[how];
}

void run(Out& o, const System& s, bool full) {
  RArr1 zero(s.n), start(s.n);
  for (int i = 1; i <= s.n; ++i) start(i) = 0.1 * std::sin(0.5 * i);
  int count = 0;
  for (bool geomech : {false, true}) {
    for (int limit : {1, 2, 5, 17}) {
      solve(o, s, geomech, limit, 1e-14, geomech ? start : zero);
      ++count;
    }
    for (double tol : {1e-3, 1e-7}) {
      solve(o, s, geomech, 100000, tol, geomech ? zero : start);
      ++count;
    }
  }
  if (full) {
    solve(o, s, false, 100000, 1e-11, zero);
    ++count;
  }
  std::printf("%-36s n=%8d: %d solves\n", s.name.c_str(), s.n, count);
}

// Random systems of 1 ... 4 unknowns with small integer entries (zeros
// frequent), some with an infinite or NaN coefficient.
void random_systems(Out& o, int count) {
  std::mt19937 g(2024);
  std::uniform_int_distribution<int> size(1, 4), entry(-3, 3), coin(0, 9);
  for (int k = 0; k < count; ++k) {
    const int n = size(g);
    System s;
    s.n = n;
    s.LRN.allocate(2 * n + 1, n);  // room for an empty slot before every entry
    s.NLRN.allocate(n);
    s.C.allocate(n, 2 * n);
    for (int r = 1; r <= n; ++r) {
      int len = 0;
      for (int m = 1; m <= n; ++m) {
        if (m != r && coin(g) < 3) continue;  // not in the list
        if (coin(g) == 0) {
          s.LRN(++len, r) = 0;  // an empty slot
          s.C(r, len) = 5.0;
        }
        s.LRN(++len, r) = m;
        s.C(r, len) = coin(g) < 2 ? 0.0 : entry(g);
      }
      s.NLRN(r) = len;
    }
    if (coin(g) == 0) {
      const int r = 1 + k % n;
      if (s.NLRN(r) > 0)
        s.C(r, 1) = k % 2 ? std::numeric_limits<double>::infinity()
                          : std::numeric_limits<double>::quiet_NaN();
    }
    s.b.allocate(n);
    RArr1 start(n);
    for (int i = 1; i <= n; ++i) {
      s.b(i) = coin(g) < 2 ? 0.0 : entry(g);
      start(i) = coin(g) < 6 ? 0.0 : 0.5 * entry(g);
    }
    const bool geomech = k % 3 == 0;
    solve(o, s, geomech, 1 + k % 30, k % 5 == 0 ? 1e-3 : 1e-14, start);
  }
  std::printf("%-36s %d solves\n", "random systems of 1 ... 4 unknowns", count);
}

}  // namespace

int main(int argc, char** argv) {
  Out o;
  bool big = false;
  if (!bench::open_dump(argc, argv, "bicgst_dump", o, big)) return 2;
  for (double adv : {0.0, 0.3}) {
    const std::string kind = adv == 0.0 ? "diffusion " : "advection ";
    run(o,
        assemble(kind + "quadrilaterals 100", 10000, grid(100, 100, false, row_by_row(10000)), adv,
                 false),
        true);
    run(o,
        assemble(kind + "quadrilaterals 316", 99856, grid(316, 316, false, row_by_row(99856)), adv,
                 false),
        adv != 0.0);
    run(o,
        assemble(kind + "triangles 151 x 99", 14949, grid(151, 99, true, row_by_row(14949)), adv,
                 true),
        true);
    std::vector<int> p = row_by_row(12099);
    std::mt19937 g(12345);
    std::shuffle(p.begin(), p.end(), g);
    run(o,
        assemble(kind + "random numbering, empty slots", 12099, grid(109, 111, false, p), adv,
                 true),
        true);
    if (big)
      run(o,
          assemble(kind + "quadrilaterals 1000", 1000000,
                   grid(1000, 1000, false, row_by_row(1000000)), adv, false),
          false);
  }
  random_systems(o, 6000);
  for (const auto& [how, k] : endings) std::printf("  %-22s %d\n", how.c_str(), k);
}
