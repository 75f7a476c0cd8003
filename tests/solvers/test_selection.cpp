// Solver choice by code, the set-up checks, and one solve through the
// drivers' adapter for every code.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "core/stop.hpp"
#include "solver_fixture.hpp"
#include "solvers/selection.hpp"
#include "test_support.hpp"

namespace qwm {
namespace {

using qwm::testing::stop_of;

using namespace qwm::testing;
using P = Process;
using S = SolverChoice;

// Checks how a process, a solver code and LGRNF together pick a solver and a matrix storage form,
// and what happens when they pick none. The table tests call the choice and refusal functions
// directly. The adapter test then takes the same choice through a whole solve: settings come from
// the deck, the matrix is built in the form storage_for names, and solve_system must run the
// solver that solver_for predicts. A fake stands in for the sparse solver, so that branch is
// judged by what reaches the fake and what comes back.
TEST(SolverSelection, CodeTables) {
  // A form is expected even where no solver is: transient flow with code 5 gives none but
  // node_neighbour, and steady heat with code -2 gives none but full_band. LGRNF = -1 turns the
  // direct flow codes to half_band, while heat and transport stay in full_band.
  struct Case {
    Process p;
    int code, LGRNF;
    SolverChoice solver;
    StorageForm form;
  } cases[] = {
      {P::flow_steady, -1, -1, S::BANSOL, StorageForm::half_band},
      {P::flow_steady, -1, 0, S::sparse_front_end, StorageForm::full_band},
      {P::flow_transient, -1, 1, S::none, StorageForm::full_band},
      {P::flow_transient, 0, -1, S::BANSOL, StorageForm::half_band},
      {P::flow_steady, 0, 0, S::SOLVE, StorageForm::full_band},
      {P::flow_transient, 0, 1, S::SOLVE, StorageForm::full_band},
      {P::flow_steady, 0, 1, S::none, StorageForm::full_band},
      {P::flow_steady, 1, -1, S::PISS, StorageForm::node_neighbour},
      {P::flow_transient, 2, 0, S::BICGST, StorageForm::node_neighbour},
      {P::flow_steady, 3, 1, S::PPCG, StorageForm::node_neighbour},
      {P::flow_transient, 4, -1, S::ILUCG, StorageForm::node_neighbour},
      {P::flow_transient, 5, 0, S::none, StorageForm::node_neighbour},
      // Heat and transport share IPNTS; codes 3 and 4 cross over.
      {P::heat_steady, -1, -1, S::sparse_front_end, StorageForm::full_band},
      {P::heat_transient, 0, -1, S::SOLVE, StorageForm::full_band},
      {P::transport, 0, -1, S::SOLVE, StorageForm::full_band},
      {P::heat_steady, 3, 0, S::ILUCG, StorageForm::node_neighbour},
      {P::transport, 3, 0, S::PPCG, StorageForm::node_neighbour},
      {P::heat_transient, 4, 0, S::PPCG, StorageForm::node_neighbour},
      {P::transport, 4, 0, S::ILUCG, StorageForm::node_neighbour},
      {P::transport, 5, 0, S::SSORCG, StorageForm::node_neighbour},
      {P::heat_steady, 5, 0, S::SSORCG, StorageForm::node_neighbour},
      {P::transport, 6, 0, S::none, StorageForm::node_neighbour},
      {P::heat_steady, -2, 0, S::none, StorageForm::full_band},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << static_cast<int>(c.p) << " code " << c.code << " LGRNF " << c.LGRNF);
    EXPECT_EQ(solver_for(c.p, c.code, c.LGRNF), c.solver);
    EXPECT_EQ(storage_for(c.p, c.code, c.LGRNF), c.form);
  }
}

TEST(SolverSelection, CodesRefusedWhenTheDeckIsRead) {
  // The flow code has to serve both flow processes. Code 0 with LGRNF = 1 is refused although
  // transient flow alone would get SOLVE, because steady flow gets none.
  struct Case {
    int IPNTSF, IPNTS, LGRNF;
    bool sorted;
    const char* refusal;  // nullptr: accepted
  } cases[] = {
      {-1, -1, -1, false, nullptr},
      {0, 0, 0, false, nullptr},
      {0, 0, -1, false, nullptr},
      {0, 0, 1, false, "ERROR! FLOW SOLVER CODE IPNTSF =     0 WITH LGRNF =  1 SELECTS NO SOLVER"},
      {0, 0, 2, false, "WITH LGRNF =  2 SELECTS NO SOLVER"},
      {-1, 0, -2, false, "WITH LGRNF = -2 SELECTS NO SOLVER"},
      {2, 0, 1, false, nullptr},  // an iterative code serves every form
      {2, 5, 0, false, nullptr},
      {4, 3, 0, false, nullptr},  // the set-up sorts for code 3 ...
      {3, 4, 0, true, nullptr},   // ... and sorted lists are what counts
      {4, 2, 0, false, "ERROR! SOLVER CODE 4 (ILUCG) NEEDS SORTED NODE LISTS"},
      {1, 4, 0, false, "ERROR! SOLVER CODE 4 (ILUCG) NEEDS SORTED NODE LISTS"},
      {5, 1, 0, true, "ERROR! FLOW SOLVER CODE IPNTSF =     5"},
      {-2, 1, 0, true, "ERROR! FLOW SOLVER CODE IPNTSF =    -2"},
      {-1, 1, 1, true, "WITH LGRNF =  1 SELECTS NO SOLVER"},
      {1, 6, 0, true, "ERROR! HEAT AND TRANSPORT SOLVER CODE IPNTS =     6 SELECTS NO SOLVER"},
      {1, -2, 0, true, "IPNTS =    -2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.IPNTSF << " " << c.IPNTS << " " << c.LGRNF);
    if (!c.refusal) {
      // The check takes the sorting as an argument, so the test adds the sorting that code 3
      // brings. The case 4, 3, 0, false therefore passes true and is accepted. The refusal branch
      // below passes the flag unchanged.
      EXPECT_NO_THROW(check_solver_codes(c.IPNTSF, c.IPNTS, c.LGRNF,
                                         c.sorted || c.IPNTSF == 3 || c.IPNTS == 3));
      continue;
    }
    // The refusal is matched as a substring, so a case may give only the tail of the message.
    Stop s = stop_of([&] { check_solver_codes(c.IPNTSF, c.IPNTS, c.LGRNF, c.sorted); });
    EXPECT_NE(s.message().find(c.refusal), std::string::npos) << s.message();
    EXPECT_NE(s.code(), 0);
  }
  Mesh mesh = make_mesh(Shape::quad, 3, 3);
  // LRN and NLRN come from two temporaries built with equal arguments; both live until the end of
  // the full expression.
  EXPECT_FALSE(node_lists_sorted(make_lists(mesh, false, 9, 9).LRN,
                                 make_lists(mesh, false, 9, 9).NLRN, 9));
  Lists sorted = make_lists(mesh, true, 9, 9);
  EXPECT_TRUE(node_lists_sorted(sorted.LRN, sorted.NLRN, 9));
}

// The drivers' adapter on one mesh system, for every code of every process.
struct FakeSparse final : SparseFrontEnd {
  int calls = 0;
  double rl1 = 0.0;
  Process process{};
  // Solves nothing: it keeps what it was given and writes 42 into RVCTR(1), a mark showing that
  // the caller's own vector was reached.
  void solve(Process p, int, int, int, const RArr2&, const RArr1& RL, RArr1& RVCTR) override {
    ++calls;
    process = p;
    rl1 = RL(1);
    RVCTR(1) = 42.0;
  }
};

TEST(SolverSelection, AdapterSolvesWithEveryCode) {
  Mesh mesh = make_mesh(Shape::tri, 5, 4);
  // The arrays are dimensioned two rows longer than the node count, so n and MAXNP are not
  // interchangeable here.
  const int n = mesh.nnp, MAXNP = n + 2, MXJBD = 9, MXBW = 12;
  // Sorted lists are needed because the loop reaches ILUCG, and the same lists serve the other
  // codes.
  Lists lists = make_lists(mesh, true, MXJBD, MAXNP);
  Eigen::MatrixXd sym = assemble(mesh, Kind::diffusion);
  const int h = half_band_width(sym);
  // The right side is made from a known x, so the error can be measured directly. Half-band
  // storage keeps h + 1 of the 2h + 1 diagonals, which is enough only because the matrix is
  // symmetric.
  const Eigen::VectorXd x = manufactured(n), b = sym * x;
  SolverWork work;
  // One work area serves all the solves, so a solver may find in it what an earlier one left.
  work.allocate(MAXNP, MXJBD);
  SolverDeck deck;
  deck.OMIF = deck.OMI = 1.2;
  deck.NPITERF = deck.NPITER = 2000;
  // Steady and transient flow and steady heat use half of their deck tolerance, so 2e-12 becomes
  // 1e-12, the value handed to settings_for for the other two processes.
  deck.TOLAF = deck.TOLBF = deck.TOLAT = 2e-12;
  deck.KNORMP = 1;
  deck.OMSSOR = 1.3;
  deck.EPSG = 1e-10;
  for (Process p :
       {P::flow_steady, P::flow_transient, P::heat_steady, P::heat_transient, P::transport})
    for (int code = -1; code <= 5; ++code)
      for (int LGRNF : {-1, 0}) {
        SCOPED_TRACE(::testing::Message() << "process " << static_cast<int>(p) << " code " << code
                                          << " LGRNF " << LGRNF);
        // Flow reads IPNTSF while heat and transport read IPNTS, so both are set.
        deck.IPNTSF = deck.IPNTS = code;
        deck.LGRNF = LGRNF;
        SolveSettings s = settings_for(p, deck, 1e-12, 0);
        RArr2 C;
        // C must have the layout the chosen solver reads; a disagreement between storage_for and
        // the adapter would spoil the solution.
        switch (storage_for(p, code, LGRNF)) {
          case StorageForm::node_neighbour:
            C = RArr2(MAXNP, MXBW);
            fill_node_form(node_rows(C, lists.NJBD), sym, lists);
            break;
          case StorageForm::full_band: C = full_band(sym, h, MAXNP, MXBW); break;
          case StorageForm::half_band: C = half_band(sym, h + 1, MAXNP, MXBW); break;
        }
        RArr1 RVCTR = to_arr(b, MAXNP), RL(MAXNP), RI(MAXNP);
        // The last three values are the band widths: h beside the diagonal, h + 1 with it and 2h +
        // 1 for the full band, for example 4, 5 and 9.
        SystemArrays a{C,        RVCTR, RL,         RI, lists.LRN, lists.NLRN,
                       lists.ND, n,     lists.NJBD, h,  h + 1,     2 * h + 1};
        std::ostringstream out;
        std::istringstream in;
        Console con(out, in);
        Printout print;
        RecordedEvents ev;
        FakeSparse sparse;
        SolverSinks sinks{con, print.unit, ev, &sparse};
        const SolverChoice ran = solve_system(p, s, a, work, sinks);
        EXPECT_EQ(ran, solver_for(p, code, LGRNF));
        if (ran == S::none) {
          EXPECT_EQ(max_diff(RVCTR, b), 0.0);  // left as it was
        } else if (ran == S::sparse_front_end) {
          EXPECT_EQ(sparse.calls, 1);
          EXPECT_EQ(sparse.process, p);
          // The test never fills RL, so this value shows that the adapter copied the right side
          // there before the call. RL counts from 1 and b from 0.
          EXPECT_EQ(sparse.rl1, b(0));  // RL holds the right side
          EXPECT_EQ(RVCTR(1), 42.0);
          // Without a sparse solver the same system must stop with a message. It needs a new right
          // side because the fake has overwritten RVCTR(1).
          sinks.sparse = nullptr;
          RArr1 again = to_arr(b, MAXNP);
          SystemArrays a2{C,        again, RL,         RI, lists.LRN, lists.NLRN,
                          lists.ND, n,     lists.NJBD, h,  h + 1,     2 * h + 1};
          EXPECT_NE(
              stop_of([&] { solve_system(p, s, a2, work, sinks); }).message().find("NOT AVAILABLE"),
              std::string::npos);
        } else {
          // This bounds the error in x, not the solver's own stopping measure, hence the limit
          // wider than 1e-12.
          EXPECT_LT(max_diff(RVCTR, x), 1e-8);
          EXPECT_EQ(print.text(), "");
          EXPECT_EQ(out.str(), "");
        }
        // Only PISS and BICGST report to the iteration record.
        EXPECT_EQ(ev.calls.empty(), ran != S::PISS && ran != S::BICGST);
        if (ran == S::PPCG) {
          EXPECT_GT(s.ENORMP, 0.0);  // the estimate comes back
        }
      }
}

TEST(SolverSelection, SettingsByProcess) {
  SolverDeck d;
  // Flow and non-flow fields hold different values, so a setting taken from the wrong one shows
  // up.
  d.IPNTSF = 1, d.IPNTS = 5, d.LGRNF = -1;
  d.OMIF = 1.1, d.OMI = 1.2, d.NPITERF = 7, d.NPITER = 8;
  d.TOLAF = 2.0, d.TOLBF = 4.0, d.TOLAT = 6.0;
  d.IBUG = 1, d.IITR = 2, d.KPR0 = 3, d.EPSG = 1e-8;
  struct Case {
    Process p;
    int code, criterion, print1, print2, limit;
    double relaxation, tolerance;
  } cases[] = {
      {P::flow_steady, 1, 1, 1, 3, 7, 1.1, 1.0}, {P::flow_transient, 1, 1, 1, 3, 7, 1.1, 2.0},
      {P::heat_steady, 5, 2, 2, 9, 8, 1.2, 3.0}, {P::heat_transient, 5, 2, 2, 9, 8, 1.2, 0.25},
      {P::transport, 5, 2, 2, 9, 8, 1.2, 0.25},
  };
  for (const auto& c : cases) {
    // The 0.25 and 9 are the caller's tolerance and print control. Transient heat and transport
    // take the 0.25, while steady heat takes 6.0 / 2 = 3.0. All three take the 9, where flow takes
    // KPR0 = 3.
    SolveSettings s = settings_for(c.p, d, 0.25, 9);
    EXPECT_EQ(s.code, c.code);
    EXPECT_EQ(s.cg_criterion, c.criterion);
    EXPECT_EQ(s.piss_criterion, 2);
    EXPECT_EQ(s.print1, c.print1);
    EXPECT_EQ(s.print2, c.print2);
    EXPECT_EQ(s.iteration_limit, c.limit);
    EXPECT_EQ(s.relaxation, c.relaxation);
    // Exact comparison holds because halving 2, 4 and 6 is exact in binary.
    EXPECT_EQ(s.tolerance, c.tolerance);
    EXPECT_EQ(s.EPSG, 1e-8);
  }
}

}  // namespace
}  // namespace qwm
