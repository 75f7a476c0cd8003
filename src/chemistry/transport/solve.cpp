// The transport solve of one coupling iteration: per variable, generator,
// boundary conditions, the solver of IPNTS and the store.
#include <cassert>

#include "chemistry/transport/transport.hpp"
#include "setup/model.hpp"
#include "setup/state/matrix.hpp"
#include "setup/state/mesh.hpp"
#include "setup/state/work.hpp"

namespace qwm {

namespace {

// The inflow marks of the transient Lagrangian-Eulerian form, the same for
// every variable of a call: made before its first solve.
void mark_inflow(Model& m) {
  const auto& o = m.opt;
  if (o.LGRN == 1 && o.ILEBF == 1 && o.KSS == 1) CHKVBC(m, m.transport_work.INFVBC);
}

// Eulerian inflow rows (ILEBF 1) of the path without a reaction network
// take their old-time terms on the previous level COLD, the Lagrangian rows
// theirs on the tracked values CSTAR: the dispersion between an inflow row
// and a Lagrangian neighbour then counted two differences that do not
// cancel, and with W < 1 the strip lost 6-25 % of what came in from the
// first step (more the larger the dispersion).  The Lagrangian neighbour
// takes that link's old-time term on COLD as the inflow row does, so the
// two rows exchange the same amount.  Where the neighbour's mass terms
// couple it to the inflow node (consistent mass, Gauss points), the inflow
// node's tracked value is the one that balances those terms, and the
// neighbour's row keeps its link on the tracked values (taken on COLD there
// the step grew by up to 9 per step at Courant 8 on the strips): the inflow
// row takes the link's difference instead, so the two rows still exchange
// the same amount.  Left to neither, the difference did not cancel where an
// inflow node has neighbours on more than one column (the oblique plane
// gained 0.06-2.55 % of what came in over 5 steps, in proportion to the
// dispersion).
void eulerian_links(Model& m, int K) {
  const auto& o = m.opt;
  if (!(o.LGRN == 1 && o.ILEBF == 1 && o.KSS == 1 && o.W < 1.0)) return;
  const auto& c = m.state.chem;
  const auto& IB = m.state.mesh.IB;
  const auto& LRN = m.state.mesh.LRN;
  const auto& SM = m.state.mat.SMTRX;
  const auto& INFVBC = m.transport_work.INFVBC;
  auto& RVCTR = m.state.mat.RVCTR;
  const auto eulerian = [&](int n) { return eulerian_inflow_row(IB, INFVBC, n); };
  const double w0 = 1.0 - o.W;
  for (int J = 1; J <= m.gen.NNP; ++J) {
    if (eulerian(J)) continue;
    const double dJ = c.COLD(J, K) - c.CSTAR(J, K);
    for (int k = 1; k <= m.geometry.NJBD; ++k) {
      const int I = LRN(k, J);
      if (I < 1 || I == J || !eulerian(I)) continue;
      const double link = w0 * SM(k, J) * ((c.COLD(I, K) - c.CSTAR(I, K)) - dJ);
      if (m.state.mat.MMTRX(k, J) != 0.0)
        RVCTR(I) -= link;
      else
        RVCTR(J) -= link;
    }
  }
}

// Generator, BC and solve of variable K; the solution is left in RVCTR.
// links: the Eulerian inflow rows' links of the path without a reaction
// network (eulerian_links).
void solve_variable(Model& m, TransportSolve& t, int K, bool links = false) {
  auto& mat = m.state.mat;
  auto& w = m.state.work;
  auto& c = m.state.chem;
  const auto& o = m.opt;
  t.generate(m, K);
  if (links) eulerian_links(m, K);
  BC(m, boundary_columns(m, K), mat.CMATRX, mat.RVCTR);
  const int NNP = m.gen.NNP;
  if (o.IPNTS >= 1 && o.IPNTS <= 5)
    for (int i = 1; i <= NNP; ++i) w.RI(i) = c.TW(i, K);
  // The transport's settings of the deck, with the driver's tolerance and
  // print switches; the residual tolerance is the square root of the
  // machine precision.
  SolverDeck deck;
  deck.IPNTS = o.IPNTS;
  deck.OMI = o.OMI;
  deck.NPITER = o.NPITER;
  deck.IITR = t.IPRS1;
  deck.KNORMP = o.KNORMP;
  deck.ENORMP = o.ENORMP;
  deck.OMSSOR = o.OMSSOR;
  deck.EPSG = m.precision.SQEPSM;
  SolveSettings s = settings_for(Process::transport, deck, t.TOLMX, t.IPRS2);
  SystemArrays a{mat.CMATRX,
                 mat.RVCTR,
                 w.RL,
                 w.RI,
                 m.state.mesh.LRN,
                 m.state.mesh.NT,
                 m.state.mesh.ND,
                 NNP,
                 m.geometry.NJBD,
                 m.setup_values.IHALFB,
                 m.setup_values.IHBP,
                 m.setup_values.IBAND};
  [[maybe_unused]] const SolverChoice ran = solve_system(Process::transport, s, a, t.work, t.sinks);
  // Codes outside -1..5 are refused when the deck is read.
  assert(ran != SolverChoice::none);
  m.opt.ENORMP = s.ENORMP;
}

}  // namespace

void TRANSP(Model& m, TransportSolve& t, int ITERT) {
  m.transport_work.allocate(m.maxima.MAXNP);
  auto& c = m.state.chem;
  const auto& RVCTR = m.state.mat.RVCTR;
  const int NNP = m.gen.NNP;
  const int count = m.chem_counts.NOCM + m.chem_counts.NOKIV;
  bool marked = false;
  for (int K = 1; K <= count; ++K) {
    const int type = c.INDTC(K);
    if (type == 0 || type == 3 || (type == 2 && ITERT >= 2)) continue;
    if (!marked) mark_inflow(m);
    marked = true;
    solve_variable(m, t, K);
    if (m.opt.IALT == 0) {
      for (int i = 1; i <= NNP; ++i) c.T(i, K) = RVCTR(i);
    } else {
      for (int i = 1; i <= NNP; ++i) {
        const double x = (RVCTR(i) + c.SOLD(i, K)) + c.POLD(i, K);
        c.TW(i, K) = x;
        c.T(i, K) = x;
      }
    }
  }
}

void TRANSP_S(Model& m, TransportSolve& t, int KVAR) {
  m.transport_work.allocate(m.maxima.MAXNP);
  mark_inflow(m);
  solve_variable(m, t, KVAR, true);
  const auto& RVCTR = m.state.mat.RVCTR;
  for (int i = 1; i <= m.gen.NNP; ++i) m.state.chem.T(i, KVAR) = RVCTR(i);
}

}  // namespace qwm
