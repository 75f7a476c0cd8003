// Relaxed point iteration and BiCGSTAB on node-neighbour storage.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>

#include "core/format.hpp"
#include "core/stop.hpp"
#include "solver_fixture.hpp"
#include "solvers/bicgstab_core.hpp"
#include "solvers/iterative.hpp"
#include "test_support.hpp"

namespace qwm {
namespace {

using qwm::testing::stop_of;

using namespace qwm::testing;

// ------------------------------------------------------------------ PISS

struct PissRun {
  // RI goes in as a copy of the start vector and is overwritten by PISS; R is the separate result
  // vector. After convergence both hold the same values.
  RArr1 RI, R;
  RecordedEvents events;
  std::string printout;
};

// Copying the start into the result struct before the call lets a test reuse its own start and
// right side for further runs. The arguments idcs and limit reach PISS unchanged, so out-of-range
// values can be tested through this helper too.
PissRun run_piss(const NodeSystem& s, const RArr1& RL, const RArr1& start, double w, double tol,
                 int limit, int idcs, int print = 0) {
  PissRun r{start, RArr1(s.MAXNP), {}, {}};
  Printout p;
  // The single print flag feeds both print arguments, so a run either has both switched on or both
  // off.
  PISS(s.C, RL, s.lists.LRN, w, tol, limit, print, print, s.n, idcs, s.lists.ND, s.lists.NLRN, r.RI,
       r.R, p.unit, r.events);
  r.printout = p.text();
  return r;
}

TEST(Piss, ConvergesOnMeshMatricesWhateverTheListOrder) {
  for (Shape shape : {Shape::quad, Shape::tri})
    for (Kind kind : {Kind::diffusion, Kind::advection_diffusion, Kind::mass_dominated})
      for (double w : {1.0, 1.4}) {
        SCOPED_TRACE(std::string(name(shape)) + " " + name(kind) + " w=" + std::to_string(w));
        RArr1 sol[2];
        // The flag doubles as the index into sol: sol[0] is the solution with unsorted neighbour
        // lists, sol[1] the one with sorted lists. Both must match the reference and, more
        // tightly, each other.
        for (bool sorted : {false, true}) {
          NodeSystem s = node_system(shape, kind, sorted);
          PissRun r = run_piss(s, to_arr(s.b, s.MAXNP), RArr1(s.MAXNP), w, 1e-13, 5000, 2);
          EXPECT_LT(max_diff(r.R, s.x), 1e-10);
          EXPECT_EQ(r.printout, "");  // converged: no warning
          // One report per iteration, then the end with the same count.
          const int k = r.events.iterations();
          // The convergence test is first applied in iteration 2, so a converged run cannot report
          // fewer. The two assertions also guard the index k - 1 into the recorded calls below.
          ASSERT_GE(k, 2);
          ASSERT_EQ(r.events.calls.size(), static_cast<size_t>(k + 1));
          EXPECT_EQ(r.events.calls.back(),
                    std::make_tuple(kMtrxEnd, k, std::get<2>(r.events.calls[k - 1])));
          for (int i = 1; i <= s.n; ++i) EXPECT_EQ(r.RI(i), r.R(i));
          sol[sorted] = r.R;
        }
        // Moves the 1-based sol[0] into a 0-based Eigen vector, because max_diff takes its
        // reference in that form.
        Eigen::VectorXd v(sol[0].extent(1));
        for (int i = 0; i < v.size(); ++i) v(i) = sol[0](i + 1);
        EXPECT_LT(max_diff(sol[1], v), 1e-11);
      }
}

// Starting from the solution, iteration 1 changes the values only by round-off, yet the run still
// needs a second iteration before the test is applied. That fixes the table at exactly two rows
// and makes its layout easy to check.
TEST(Piss, ExactStartConvergesAtSecondIterationWithTable) {
  NodeSystem s = node_system(Shape::tri, Kind::diffusion, false);
  PissRun r = run_piss(s, to_arr(s.b, s.MAXNP), to_arr(s.x, s.MAXNP), 1.0, 1e-10, 50, 2, 1);
  const std::string pad(36, ' ');
  std::string head = "0\n" + pad + "   IT   ABS ERR     REL ERR   NO. OF NODES\n" + pad +
                     "   --   --- ---     --- ---   --- -- -----\n";
  ASSERT_EQ(r.printout.substr(0, head.size()), head);
  // Two rows, the node count right-aligned after 5 blanks.
  std::istringstream rows(r.printout.substr(head.size()));
  std::string row;
  int count = 0;
  while (std::getline(rows, row)) {
    ++count;
    // A row is 36 blanks, the iteration number in 5 columns, two error values of 12 columns each,
    // 5 blanks and a node count in 5 columns: 75 characters in all.
    EXPECT_EQ(row.size(), 36u + 5 + 12 + 12 + 5 + 5);
    EXPECT_EQ(row.substr(36, 5), fortran_format("(I5)", {count}));
    // The error columns use the Fortran double precision exponent letter, as in 1.0000D-02.
    EXPECT_NE(row.find("D"), std::string::npos);
  }
  EXPECT_EQ(count, 2);
  EXPECT_EQ(r.events.calls.back(), std::make_tuple(kMtrxEnd, 2, std::get<2>(r.events.calls[1])));
  // calls[1] is the record of iteration 2. With an exact start the measure there is pure
  // round-off, far below the tolerance of 1e-10.
  EXPECT_LT(std::get<2>(r.events.calls[1]), 1e-14);
}

// One equation a = 1, b = 0, start 1, w = 0.5: every iteration shrinks the
// value to a quarter, so the relative change is exactly 0.75 each time.
TEST(Piss, CriterionBoundariesAndWarning) {
  NodeSystem s;
  // The arrays have one entry more than there are equations, so only index 1 belongs to the
  // system.
  s.n = 1, s.MAXNP = 2, s.MXJBD = 1, s.MXBW = 1;
  s.lists.LRN.allocate(1, 2), s.lists.NLRN.allocate(2), s.lists.ND.allocate(2);
  s.lists.LRN(1, 1) = 1, s.lists.NLRN(1) = 1, s.lists.ND(1) = 1;
  s.C.allocate(2, 1);
  s.C(1, 1) = 1.0;
  RArr1 RL(2), start(2);
  start(1) = 1.0;
  // The largest double below 0.75. Paired with the tolerance 0.75 itself, it separates a test of
  // "less than or equal" from a strict one, which works because the measure is exactly 0.75.
  const double below = std::nextafter(0.75, 0.0);
  struct Case {
    const char* what;
    double tol;
    // In these cases idcs 2 selects the relative change and idcs 1 the absolute change. For the
    // absolute case, iteration 2 goes from 0.25 to 0.0625, a change of 0.1875, which equals the
    // tolerance and passes.
    int limit, idcs;
    bool warns;
    // The iteration count expected in the end record. With limit 1 the tolerance 1.0 is above the
    // measure 0.75, but the run still warns because no test takes place in iteration 1.
    int done;
  } cases[] = {
      {"measure equal to tolerance passes", 0.75, 10, 2, false, 2},
      {"measure above tolerance", below, 3, 2, true, 3},
      {"limit 1 is never tested", 1.0, 1, 2, true, 1},
      {"absolute criterion", 0.1875, 10, 1, false, 2},
      {"unknown criterion never converges", 10.0, 4, 3, true, 4},
      {"limit below 1: no sweep", 1.0, 0, 2, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PissRun r = run_piss(s, RL, start, 0.5, c.tol, c.limit, c.idcs);
    // The measure is -1.0 when no iteration has run; otherwise it is the relative change,
    // whichever criterion decides convergence.
    EXPECT_EQ(r.events.calls.back(), std::make_tuple(kMtrxEnd, c.done, c.done ? 0.75 : -1.0));
    EXPECT_EQ(r.printout.empty(), !c.warns);
    // Powers of a quarter are exact in binary, so exact comparison is valid: three iterations give
    // 0.015625. Without a sweep R keeps its initial zero and does not receive the start value 1.
    EXPECT_EQ(r.R(1), c.done == 0 ? 0.0 : std::pow(0.25, c.done));
  }
  // Checks the numbers in the warning. After three iterations the value has gone from 1/16 to
  // 1/64, so the absolute change is 3/64 = 0.046875, printed as 4.6875D-02.
  PissRun r = run_piss(s, RL, start, 0.5, below, 3, 2);
  const std::string pad(18, ' ');
  EXPECT_EQ(r.printout, "0\n" + pad +
                            " ::: WARNING: NO CONVERGENCE IN PISS AFTER    3 ITERATIONS\n" + pad +
                            " NPITER =   3   ABSERR =  4.6875D-02\n" + pad +
                            "   RELERR =  7.5000D-01    NNCVN =   1  IDCS =  2\n");
  // Every previous value 0: no node takes part and the test passes at IT 2.
  PissRun z = run_piss(s, RL, RArr1(2), 0.5, 1e-10, 10, 2);
  // With a zero start and a zero right side the value stays 0, so a relative change has no
  // divisor. The measure keeps its -1.0, which lies below the tolerance.
  EXPECT_EQ(z.events.calls.back(), std::make_tuple(kMtrxEnd, 2, -1.0));
}

TEST(Piss, NonFiniteIterateStops) {
  NodeSystem s = node_system(Shape::quad, Kind::diffusion, false);
  // ND(3) gives the slot of row 3 that holds its diagonal, so the relaxation divides by zero at
  // that node. The non-finite value has to end the run with a Stop instead of spreading through
  // further sweeps.
  s.C(3, s.lists.ND(3)) = 0.0;  // zero diagonal
  Stop st = stop_of([&] { run_piss(s, to_arr(s.b, s.MAXNP), RArr1(s.MAXNP), 1.0, 1e-8, 10, 2); });
  EXPECT_NE(st.message().find("NON-FINITE VALUE IN PISS AT NODE"), std::string::npos);
}

// --------------------------------------------------------------- BICGST

struct BicgRun {
  // RLD carries the right side in and the solution out. RI carries the start vector in.
  RArr1 RI, RLD;
  RecordedEvents events;
  std::string console;
};

BicgRun run_bicgst(const NodeSystem& s, const RArr1& b, const RArr1& start, double tol, int limit,
                   int print = 0) {
  BicgRun r{start, b, {}, {}};
  // BICGST gets its six work vectors from the caller. They are dropped here; tests that inspect
  // what is left in them call bicgstab_iterate themselves.
  RArr1 RO(s.MAXNP), R(s.MAXNP), V(s.MAXNP), P(s.MAXNP), S(s.MAXNP), T(s.MAXNP);
  std::ostringstream out;
  std::istringstream in;
  Console con(out, in);
  try {
    BICGST(limit, s.n, s.C, r.RI, s.lists.LRN, s.lists.NLRN, print, print, tol, RO, R, V, P, S, T,
           r.RLD, con, r.events);
  } catch (...) {
    r.console = out.str();
    throw;
  }
  r.console = out.str();
  return r;
}

// A diagonal or dense small system in node-neighbour storage.
NodeSystem small_system(std::initializer_list<std::initializer_list<double>> rows) {
  // Stores each row in full, zeros included: slot j of a row holds column j, so the diagonal of
  // row i sits in slot i. Rows must all have as many entries as there are rows, since the slot
  // count is taken from the row count.
  NodeSystem s;
  s.n = static_cast<int>(rows.size());
  s.MAXNP = s.n + 1, s.MXJBD = s.n, s.MXBW = s.n;
  s.lists.LRN.allocate(s.n, s.MAXNP), s.lists.NLRN.allocate(s.MAXNP), s.lists.ND.allocate(s.MAXNP);
  s.C.allocate(s.MAXNP, s.n);
  int i = 0;
  for (const auto& row : rows) {
    ++i;
    int j = 0;
    for (double a : row) {
      ++j;
      // The index orders differ: coefficients are addressed by row and then slot, column numbers
      // by slot and then row.
      s.C(i, j) = a;
      s.lists.LRN(j, i) = j;
    }
    s.lists.NLRN(i) = s.n;
    s.lists.ND(i) = i;
  }
  return s;
}

// The list may be shorter than the extent, and the remaining entries stay 0; an empty list gives a
// zero vector. It must not be longer, because each listed value is written to the next index.
RArr1 vec(int extent, std::initializer_list<double> v) {
  RArr1 a(extent);
  int i = 0;
  for (double x : v) a(++i) = x;
  return a;
}

TEST(Bicgst, ConvergesOnMeshMatrices) {
  for (Shape shape : {Shape::quad, Shape::tri})
    for (Kind kind : {Kind::diffusion, Kind::advection_diffusion, Kind::mass_dominated})
      for (bool sorted : {false, true}) {
        SCOPED_TRACE(std::string(name(shape)) + " " + name(kind) + (sorted ? " sorted" : ""));
        NodeSystem s = node_system(shape, kind, sorted);
        BicgRun r = run_bicgst(s, to_arr(s.b, s.MAXNP), RArr1(s.MAXNP), 1e-13, 500);
        // The reference is a dense LU solution of the same matrix, so the result is checked
        // without relying on a second iterative solver.
        EXPECT_LT(max_diff(r.RLD, s.A.partialPivLu().solve(s.b)), 1e-10);
        EXPECT_EQ(r.console, "");
        const int k = r.events.iterations();
        ASSERT_EQ(r.events.calls.size(), static_cast<size_t>(k + 1));
        EXPECT_EQ(r.events.calls.back(),
                  std::make_tuple(kMtrxEnd, k, std::get<2>(r.events.calls[k - 1])));
        EXPECT_LE(std::get<2>(r.events.calls.back()), 1e-13);
      }
}

TEST(Bicgst, Breakdowns) {
  // The measure in the end record when the iteration breaks down before any relative change has
  // been computed.
  const double big = -1.0e38;
  struct Case {
    const char* what;
    NodeSystem s;
    RArr1 b, start, expected;
    std::string console;
    // The expected records. The exits for rho = 0 and X = 0 leave no record at all, not even an
    // end record, while the omega exit writes one.
    std::vector<std::tuple<int, int, double>> events;
  } cases[] = {
      {"A = 2I: t_s = t_t = 0, omega 0, RLD = RI + alpha P",
       small_system({{2, 0, 0}, {0, 2, 0}, {0, 0, 2}}),
       vec(4, {2, 4, 6}),
       vec(4, {}),
       vec(4, {1, 2, 3}),
       list_format({"WARNING IN BICGST"}) + "\n" + list_format({"OMEGA=", 0.0}) + "\n",
       {{kMtrxEnd, 1, big}}},
      {"zero right side, zero start: rho = 0",
       small_system({{2, 1}, {1, 2}}),
       vec(3, {}),
       vec(3, {}),
       vec(3, {}),
       list_format({"WARNING R(I)"}) + "\n" + list_format({"IT=", 1}) + "\n" +
           list_format({"R", 0.0, 0.0}) + "\n" + list_format({"X=", 0.0}) + "\n",
       {}},
      {"exact start: rho = 0 returns the start, not the right side",
       small_system({{2, 0}, {0, 2}}),
       vec(3, {2, 4}),
       vec(3, {1, 2}),
       vec(3, {1, 2}),
       list_format({"WARNING R(I)"}) + "\n" + list_format({"IT=", 1}) + "\n" +
           list_format({"R", 0.0, 0.0}) + "\n" + list_format({"X=", 0.0}) + "\n",
       {}},
      {"skew matrix: X = 0 returns the start",
       small_system({{0, 1}, {-1, 0}}),
       vec(3, {1, 0}),
       vec(3, {0.5, 0.25}),
       vec(3, {0.5, 0.25}),
       list_format({"X=", 0.0}) + "\n",
       {}},
  };
  // For A = 2I, r = p = (2, 4, 6) and A p = (4, 8, 12), so alpha = 56/112 = 0.5. Then s = r -
  // alpha A p is 0, and alpha p = (1, 2, 3) is already the solution.
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The skew case: r0 = b - A x0 = (0.75, 0.5), r0 . A r0 = 0.
    BicgRun r = run_bicgst(c.s, c.b, c.start, 1e-12, 10);
    for (int i = 1; i <= c.s.n; ++i) {
      // RLD came in as the right side, so finding the start vector there proves that the early
      // exits copy RI into it.
      EXPECT_EQ(r.RLD(i), c.expected(i));
      // RI keeps the start in all four cases; even the omega exit puts its updated values in RLD
      // only.
      EXPECT_EQ(r.RI(i), c.start(i));
    }
    EXPECT_EQ(r.console, c.console);
    EXPECT_EQ(r.events.calls, c.events);
  }
}

// diag(1, 2), b = (1, 2), start 0: iteration 1 moves both unknowns from 0,
// so its relative change is exactly 1.  The test is change <= TOL: a
// tolerance of 1 ends there, the next double below 1 one iteration later.
TEST(Bicgst, ChangeEqualToTheToleranceConverges) {
  const NodeSystem s = small_system({{1, 0}, {0, 2}});
  struct Case {
    double tol;
    int iterations;
  } cases[] = {{1.0, 1}, {std::nextafter(1.0, 0.0), 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tol);
    BicgRun r = run_bicgst(s, vec(3, {1, 2}), vec(3, {}), c.tol, 10);
    ASSERT_EQ(r.events.iterations(), c.iterations);
    EXPECT_EQ(r.events.calls.front(), std::make_tuple(kMtrxIteration, 1, 1.0));
    EXPECT_EQ(r.events.calls.back(),
              std::make_tuple(kMtrxEnd, c.iterations,
                              std::get<2>(r.events.calls[c.iterations - 1])));
    if (c.iterations == 1) {
      // alpha = 5/9, omega = 3/4: x = alpha (1, 2) + omega (4/9, -2/9).
      EXPECT_DOUBLE_EQ(r.RLD(1), 8.0 / 9.0);
      // Worked through: r = (1, 2), A p = (1, 4), alpha = 5/9, s = (4/9, -2/9), t = (4/9, -4/9)
      // and omega = 24/32. The second unknown is 10/9 - 1.5/9.
      EXPECT_DOUBLE_EQ(r.RLD(2), 8.5 / 9.0);
    } else {
      // For two unknowns BiCGSTAB reaches the solution in two steps, apart from round-off. The
      // second step moves the unknowns by only 1/9 and 1/18, well within the tolerance.
      EXPECT_NEAR(r.RLD(1), 1.0, 1e-15);
      EXPECT_NEAR(r.RLD(2), 1.0, 1e-15);
    }
    EXPECT_EQ(r.console, "");
  }
}

// A first run with ample room finds the iteration count k. Runs with limits k and k - 1 then sit
// on either side of the boundary, whatever k turns out to be for this matrix.
TEST(Bicgst, LimitStopsUnlessTheLastIterationConverges) {
  NodeSystem s = node_system(Shape::quad, Kind::advection_diffusion, false);
  const RArr1 b = to_arr(s.b, s.MAXNP);
  BicgRun full = run_bicgst(s, b, RArr1(s.MAXNP), 1e-12, 500);
  const int k = full.events.iterations();
  ASSERT_GT(k, 2);
  // Converging in the last permitted iteration returns normally.
  BicgRun last = run_bicgst(s, b, RArr1(s.MAXNP), 1e-12, k);
  // The limit must not influence the iterates, so both runs agree bit for bit.
  for (int i = 1; i <= s.n; ++i) EXPECT_EQ(last.RLD(i), full.RLD(i));

  // Limit 0 covers the case without a single iteration: the same two console lines, and an end
  // record with count 0.
  for (int limit : {k - 1, 0}) {
    std::ostringstream out;
    std::istringstream in;
    Console con(out, in);
    RecordedEvents ev;
    RArr1 RI(s.MAXNP), RLD = b, w[6] = {RArr1(s.MAXNP), RArr1(s.MAXNP), RArr1(s.MAXNP),
                                        RArr1(s.MAXNP), RArr1(s.MAXNP), RArr1(s.MAXNP)};
    // BICGST is called directly here so that the console text and the records, owned by this
    // scope, can be read after the Stop.
    Stop st = stop_of([&] {
      BICGST(limit, s.n, s.C, RI, s.lists.LRN, s.lists.NLRN, 0, 0, 1e-12, w[0], w[1], w[2], w[3],
             w[4], w[5], RLD, con, ev);
    });
    EXPECT_NE(st.code(), 0);
    EXPECT_EQ(out.str(), " THE NUMBER OF ITERATION IS EXCEEDED.\n THE VALUE MIGHT BE INCORRECT.\n");
    EXPECT_EQ(ev.iterations(), limit);
    EXPECT_EQ(std::get<0>(ev.calls.back()), kMtrxEnd);
    EXPECT_EQ(std::get<1>(ev.calls.back()), limit);
  }
}

// What R holds when the iteration ends, with the run going on (the
// geomechanics' handling of the limit): after the limit, the residual of the
// last iteration, S - omega T with omega = t.s / t.t of the S and T left
// behind; after convergence still the residual the last iteration started
// from, which the limit one iteration earlier leaves.
TEST(Bicgst, ResidualLeftAtTheLimitAndAtConvergence) {
  // The checks below use exact equality on purpose: they repeat the solver's own arithmetic, so
  // reordering a sum or an update in the solver can fail this test through round-off alone.
  NodeSystem s = node_system(Shape::quad, Kind::advection_diffusion, false);
  struct Left {
    RArr1 R, S, T;
    int iterations;
  };
  auto run = [&](int limit) {
    BicgstabPolicy pol;
    // With this off, reaching the limit returns normally, which is what makes R, S and T readable
    // afterwards.
    pol.stop_at_limit = false;
    RArr1 RI(s.MAXNP), RLD = to_arr(s.b, s.MAXNP), RO(s.MAXNP), R(s.MAXNP), V(s.MAXNP), P(s.MAXNP),
                       S(s.MAXNP), T(s.MAXNP);
    std::ostringstream out;
    std::istringstream in;
    Console con(out, in);
    RecordedEvents ev;
    bicgstab_iterate(pol, {.N = s.n,
                           .CMATRX = s.C,
                           .LRN = s.lists.LRN,
                           .NLRN = s.lists.NLRN,
                           .RLD = RLD,
                           .RI = RI,
                           .NPITER = limit,
                           .TOL = 1e-12,
                           .RO = RO,
                           .R = R,
                           .V = V,
                           .P = P,
                           .S = S,
                           .T = T,
                           .console = con,
                           .record = ev});
    return Left{R, S, T, ev.iterations()};
  };
  const Left full = run(500);
  const int k = full.iterations;
  // Keeps the three limits 1, 2 and k - 1 distinct and leaves a converging iteration k after the
  // last of them.
  ASSERT_GT(k, 3);
  for (int limit : {1, 2, k - 1}) {
    SCOPED_TRACE(limit);
    const Left l = run(limit);
    ASSERT_EQ(l.iterations, limit);
    double ts = 0.0, tt = 0.0;
    for (int i = 1; i <= s.n; ++i) {
      ts += l.T(i) * l.S(i);
      tt += l.T(i) * l.T(i);
    }
    const double omega = ts / tt;
    for (int i = 1; i <= s.n; ++i) {
      ASSERT_EQ(l.R(i), l.S(i) - omega * l.T(i)) << i;
      // The full run converged in iteration k without updating R, so it must still hold the
      // residual that a run limited to k - 1 iterations ends with.
      if (limit == k - 1) {
        ASSERT_EQ(full.R(i), l.R(i)) << i;
      }
    }
  }
}

// Unlike PISS, BICGST prints the table heading but no row per iteration, so the whole console text
// is known in advance.
TEST(Bicgst, HeaderOnlyWithBothPrintSwitches) {
  NodeSystem s = node_system(Shape::tri, Kind::diffusion, true);
  BicgRun r = run_bicgst(s, to_arr(s.b, s.MAXNP), RArr1(s.MAXNP), 1e-12, 500, 1);
  EXPECT_EQ(r.console, "0\n         IT   ABS ERR     RES DMX   NO. OF NODES\n"
                       "         --   --- ---     --- ---   --- -- -----\n");
}

TEST(Bicgst, NonFiniteIterateStops) {
  NodeSystem s = node_system(Shape::tri, Kind::diffusion, true);
  // The infinite coefficient enters the first product of the matrix with a vector, and the
  // resulting non-finite iterate has to raise a Stop.
  s.C(2, 1) = std::numeric_limits<double>::infinity();
  Stop st = stop_of([&] { run_bicgst(s, to_arr(s.b, s.MAXNP), RArr1(s.MAXNP), 1e-12, 50); });
  EXPECT_NE(st.message().find("NON-FINITE VALUE IN BICGST"), std::string::npos) << st.message();
}

// The two exits that leave the residual of a later iteration: rho = 0 at
// iteration 3 prints R (a residual of round-off size, not the previous one),
// and a residual that comes out exactly 0 at iteration 2 is left in R.  The
// systems were found by search; every value is exact in binary arithmetic.
TEST(Bicgst, ResidualLeftAtTheLaterExits) {
  struct Case {
    const char* what;
    NodeSystem s;
    RArr1 b, R, x;
    std::string console;
  } cases[] = {
      {"rho = 0 at iteration 3", small_system({{1, 3}, {3, 3}}), vec(3, {-3, -1}),
       vec(3, {0x1.8p-52, -0x1.2p-50}), vec(3, {0x1.0000000000002p+0, -0x1.5555555555555p+0}),
       list_format({"WARNING R(I)"}) + "\n" + list_format({"IT=", 3}) + "\n" +
           list_format({"R", 0x1.8p-52, -0x1.2p-50}) + "\n" + list_format({"X=", 0.0}) + "\n"},
      {"zero residual at iteration 2", small_system({{1, 0, -1}, {3, 2, 2}, {1, 0, -3}}),
       vec(4, {2, 0, 0}), vec(4, {0, 0, 0}), vec(4, {3, -5.5, 1}), ""},
  };
  // In the first case r0 = b = (-3, -1), and rho = -3 * 1.5 * 2^-52 + 1.125 * 2^-50 = (-4.5 + 4.5)
  // * 2^-52, exactly 0 although R is not. In the second, x = (3, -5.5, 1) solves the system
  // exactly.
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int n = c.s.n, np = c.s.MAXNP;
    // RI starts at zero, so the initial residual equals the right side.
    RArr1 RI(np), RLD = c.b, RO(np), R(np), V(np), P(np), S(np), T(np);
    std::ostringstream out;
    std::istringstream in;
    Console con(out, in);
    RecordedEvents ev;
    bicgstab_iterate(BicgstabPolicy{}, {.N = n,
                                        .CMATRX = c.s.C,
                                        .LRN = c.s.lists.LRN,
                                        .NLRN = c.s.lists.NLRN,
                                        .RLD = RLD,
                                        .RI = RI,
                                        .NPITER = 10,
                                        .TOL = 1e-12,
                                        .RO = RO,
                                        .R = R,
                                        .V = V,
                                        .P = P,
                                        .S = S,
                                        .T = T,
                                        .console = con,
                                        .record = ev});
    EXPECT_EQ(out.str(), c.console);
    for (int i = 1; i <= n; ++i) {
      EXPECT_EQ(R(i), c.R(i)) << i;
      // At these later exits RI has moved on from the start and holds the same iterate as RLD,
      // unlike the exits in the first iteration.
      EXPECT_EQ(RI(i), c.x(i)) << i;
      EXPECT_EQ(RLD(i), c.x(i)) << i;
    }
  }
}

}  // namespace
}  // namespace qwm
