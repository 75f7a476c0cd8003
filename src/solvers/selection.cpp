/*
 * Maps a process and its integer solver code to one linear solver, then runs that solver on the
 * assembled system. solver_for holds the mapping, and both check_solver_codes and solve_system go
 * through it, so a code is judged by the same table that later runs it. settings_for turns the
 * input deck into the values for one process, and solve_system reads its code and LGRNF from them.
 * The codes should be checked before any solve, because solve_system does nothing for a pair that
 * selects no solver. SolverWork holds scratch that successive solves reuse, so its contents do not
 * outlive the next solve.
 */
#include "solvers/selection.hpp"

#include <string>

#include "core/format.hpp"
#include "core/stop.hpp"
#include "core/stop_context.hpp"
#include "solvers/band.hpp"
#include "solvers/iterative.hpp"

namespace qwm {

namespace {

bool is_flow(Process p) { return p == Process::flow_steady || p == Process::flow_transient; }
bool is_heat(Process p) { return p == Process::heat_steady || p == Process::heat_transient; }

const char* process_name(Process p) {
  switch (p) {
    case Process::flow_steady: return "STEADY FLOW";
    case Process::flow_transient: return "TRANSIENT FLOW";
    case Process::heat_steady: return "STEADY HEAT";
    case Process::heat_transient: return "TRANSIENT HEAT";
    case Process::transport: return "TRANSPORT";
  }
  return "";
}

const char* choice_name(SolverChoice c) {
  switch (c) {
    case SolverChoice::none: return "NONE";
    case SolverChoice::BANSOL: return "BANSOL";
    case SolverChoice::SOLVE: return "SOLVE";
    case SolverChoice::sparse_front_end: return "SPARSE DIRECT";
    case SolverChoice::PISS: return "PISS";
    case SolverChoice::BICGST: return "BICGST";
    case SolverChoice::PPCG: return "PPCG";
    case SolverChoice::ILUCG: return "ILUCG";
    case SolverChoice::SSORCG: return "SSORCG";
  }
  return "";
}

}  // namespace

// LGRNF matters only for flow with code -1 or 0; heat and transport ignore it. An unmatched pair
// gives none rather than an error, which check_solver_codes relies on.
SolverChoice solver_for(Process p, int code, int LGRNF) {
  using S = SolverChoice;
  if (is_flow(p)) {
    switch (code) {
      case -1:
        if (LGRNF == -1) return S::BANSOL;
        if (LGRNF == 0) return S::sparse_front_end;
        return S::none;
      case 0:
        if (LGRNF == -1) return S::BANSOL;
        if (LGRNF == 0) return S::SOLVE;
        // With code 0 and LGRNF 1 the transient phase gets SOLVE but the steady phase gets none,
        // so check_solver_codes refuses the pair even for a deck that would only run transient
        // flow.
        if (LGRNF == 1) return p == Process::flow_transient ? S::SOLVE : S::none;
        return S::none;
      case 1: return S::PISS;
      case 2: return S::BICGST;
      case 3: return S::PPCG;
      case 4: return S::ILUCG;
      default: return S::none;
    }
  }
  switch (code) {
    case -1: return S::sparse_front_end;
    case 0: return S::SOLVE;
    case 1: return S::PISS;
    case 2: return S::BICGST;
    // Heat swaps codes 3 and 4 against transport and flow: code 3 is ILUCG for heat but PPCG for
    // the other two.
    case 3: return is_heat(p) ? S::ILUCG : S::PPCG;
    case 4: return is_heat(p) ? S::PPCG : S::ILUCG;
    case 5: return S::SSORCG;
    default: return S::none;
  }
}

// Gives the matrix layout the chosen solver reads: iterative codes take node_form(), BANSOL the
// half band, and SOLVE and the sparse solver the full band. The code is not validated, so 9 still
// yields node_neighbour.
StorageForm storage_for(Process p, int code, int LGRNF) {
  if (code >= 1) return StorageForm::node_neighbour;
  if (is_flow(p) && LGRNF == -1) return StorageForm::half_band;
  return StorageForm::full_band;
}

void check_solver_codes(int IPNTSF, int IPNTS, int LGRNF, bool lists_sorted) {
  // A direct code solves flow only in the forms its band solver serves, in
  // the steady and the transient phase alike (code 0 with LGRNF = 1 has no
  // steady solve).
  const bool no_flow_solve =
      solver_for(Process::flow_steady, IPNTSF, LGRNF) == SolverChoice::none ||
      solver_for(Process::flow_transient, IPNTSF, LGRNF) == SolverChoice::none;
  if (no_flow_solve)
    throw Stop(fortran_format("(1X,A,I6,A,I3,A)", {"ERROR! FLOW SOLVER CODE IPNTSF =", IPNTSF,
                                                   " WITH LGRNF =", LGRNF, " SELECTS NO SOLVER"}));
  // These bounds repeat the non-flow switch in solver_for; a code added there must also be
  // admitted here.
  if (IPNTS < -1 || IPNTS > 5)
    throw Stop(fortran_format("(1X,A,I6,A)", {"ERROR! HEAT AND TRANSPORT SOLVER CODE IPNTS =",
                                              IPNTS, " SELECTS NO SOLVER"}));
  if (!lists_sorted && (IPNTSF == 4 || IPNTS == 4))
    throw Stop(fortran_format("(1X,A,I3,A,I3,A)",
                              {"ERROR! SOLVER CODE 4 (ILUCG) NEEDS SORTED NODE LISTS: IPNTSF =",
                               IPNTSF, ", IPNTS =", IPNTS,
                               "; THE LISTS ARE SORTED ONLY FOR CODE 3"}));
}

// Requires strictly rising neighbours in each node's list, so a duplicate fails as well: 2, 5, 5
// is rejected at k = 3. Lists of zero or one entry pass.
bool node_lists_sorted(const IArr2& LRN, const IArr1& NLRN, int NNP) {
  for (int i = 1; i <= NNP; ++i)
    for (int k = 2; k <= NLRN(i); ++k)
      if (LRN(k, i) <= LRN(k - 1, i)) return false;
  return true;
}

SolveSettings settings_for(Process p, const SolverDeck& d, double chem_tolerance, int step_flag) {
  SolveSettings s;
  s.LGRNF = d.LGRNF;
  s.EPSG = d.EPSG;
  s.KNORMP = d.KNORMP;
  s.ENORMP = d.ENORMP;
  s.OMSSOR = d.OMSSOR;
  s.piss_criterion = 2;
  if (is_flow(p)) {
    s.code = d.IPNTSF;
    s.relaxation = d.OMIF;
    s.iteration_limit = d.NPITERF;
    // Flow runs at half the deck tolerance, so a TOLAF of 0.01 becomes 0.005.
    s.tolerance = 0.5 * (p == Process::flow_steady ? d.TOLAF : d.TOLBF);
    s.cg_criterion = 1;
    s.print1 = d.IBUG;
    s.print2 = d.KPR0;
    return s;
  }
  s.code = d.IPNTS;
  s.relaxation = d.OMI;
  s.iteration_limit = d.NPITER;
  // Only steady heat uses the halved deck value; transient heat and transport take the caller's
  // chem_tolerance unchanged.
  s.tolerance = p == Process::heat_steady ? 0.5 * d.TOLAT : chem_tolerance;
  s.cg_criterion = 2;
  s.print1 = d.IITR;
  s.print2 = step_flag;
  return s;
}

void SolverWork::allocate(int MAXNP, int MXJBD) {
  for (RArr1* v : {&W1, &W2, &W3, &W4, &W5, &UD}) v->allocate_in_large_pages(MAXNP);
  AA.allocate(MAXNP, MXJBD);
  IL.allocate(MAXNP);
}

// Created on first request, so work that never runs PPCG carries no rows.
PpcgRows& SolverWork::ppcg_rows() {
  if (!ppcg) ppcg = std::make_shared<PpcgRows>();
  return *ppcg;
}

// The first caller with an empty store donates its own rows; later callers drop theirs and adopt
// the stored ones. A reference taken earlier from ppcg_rows may dangle after the switch.
void SolverWork::share(std::shared_ptr<PpcgRows>& store) {
  if (!store) {
    ppcg_rows();
    store = ppcg;
  }
  ppcg = store;
}

// Returns the solver chosen, including none, which leaves the arrays untouched. A return does not
// prove convergence: that is reported through out.record, while a Stop is rethrown with the
// process and code added.
SolverChoice solve_system(Process p, SolveSettings& s, SystemArrays& a, SolverWork& w,
                          SolverSinks& out) {
  const SolverChoice choice = solver_for(p, s.code, s.LGRNF);
  const int N = a.NNP;
  auto copy_rhs = [&] {
    for (int i = 1; i <= N; ++i) a.RL(i) = a.RVCTR(i);
  };
  try {
    switch (choice) {
      case SolverChoice::none: break;
      case SolverChoice::BANSOL:
        BANSOL(1, a.CMATRX, a.RVCTR, N, a.IHBP);
        BANSOL(2, a.CMATRX, a.RVCTR, N, a.IHBP);
        break;
      case SolverChoice::SOLVE:
        // Factoring must come first, since SOLVE then works on the CMATRX and RVCTR it leaves.
        w.band.factor(a.CMATRX, a.RVCTR, N, a.IHALFB);
        SOLVE(2, a.CMATRX, a.RVCTR, N, a.IHALFB);
        break;
      case SolverChoice::sparse_front_end:
        // Thrown inside the try, so this message also gains the process and solver code.
        if (out.sparse == nullptr)
          throw Stop(" ERROR! THE SPARSE DIRECT SOLVER (SOLVER CODE -1) IS NOT AVAILABLE");
        copy_rhs();
        out.sparse->solve(p, N, a.IBAND, a.IHBP, a.CMATRX, a.RL, a.RVCTR);
        break;
      case SolverChoice::PISS:
        copy_rhs();
        PISS(a.node_form(), a.RL, a.LRN, s.relaxation, s.tolerance, s.iteration_limit, s.print1,
             s.print2, N, s.piss_criterion, a.ND, a.NLRN, a.RI, a.RVCTR, out.printout, out.record);
        break;
      case SolverChoice::BICGST:
        // The right side doubles as the iterate; RL serves as the shadow residual.
        BICGST(s.iteration_limit, N, a.node_form(), a.RI, a.LRN, a.NLRN, 0, 0, s.EPSG, a.RL, w.W1,
               w.W2, w.W3, w.W4, w.W5, a.RVCTR, out.console, out.record);
        break;
      case SolverChoice::PPCG:
        copy_rhs();
        // A false result is recorded, not thrown, and the run goes on with whatever RVCTR holds.
        if (!PPCG(a.node_form(), a.RL, a.LRN, s.KNORMP, s.ENORMP, s.tolerance, s.EPSG, s.print1,
                  s.print2, a.NJBD, N, s.cg_criterion, w.W1, w.W2, a.RI, w.W3, a.RVCTR,
                  out.printout, w.ppcg_rows()))
          out.record.unconverged("PPCG");
        break;
      case SolverChoice::ILUCG:
        copy_rhs();
        if (!ILUCG(a.node_form(), a.RL, a.LRN, a.ND, a.NLRN, s.tolerance, s.EPSG, s.print1,
                   s.print2, a.NJBD, N, s.cg_criterion, w.W1, w.W2, a.RI, w.W3,
                   node_rows(w.AA, a.NJBD), w.IL, a.RVCTR, out.printout))
          out.record.unconverged("ILUCG");
        break;
      case SolverChoice::SSORCG:
        copy_rhs();
        if (!SSORCG(a.node_form(), a.RL, a.LRN, s.OMSSOR, s.tolerance, s.EPSG, s.print1, s.print2,
                    a.NJBD, N, s.cg_criterion, w.W1, w.W2, a.RI, w.W3, w.UD, a.RVCTR, out.printout,
                    w.ssor))
          out.record.unconverged("SSORCG");
        break;
    }
  } catch (const Stop& e) {
    // The solver names its row; the process, its solver code (the deck item
    // to change) and the solver are known here.  Rows are node numbers.
    throw with_line(e, std::string(" IN THE ") + process_name(p) + " SOLVE, SOLVER CODE " +
                           (is_flow(p) ? "IPNTSF" : "IPNTS") + " = " + std::to_string(s.code) +
                           " (" + choice_name(choice) + "); A ROW IS A NODE NUMBER");
  }
  return choice;
}

}  // namespace qwm
