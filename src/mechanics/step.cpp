/*
 * Carries out one linear geomechanics step: boundary values at the given time, displacements,
 * effective stress, total stress, then copies for output. GMECH_LINR drives this order, and
 * DISPLACEMENT_LINR assembles the system, applies the conditions and solves it. Each stage reads
 * what the previous one left in the model or in the caller's arrays, so the stages cannot be
 * swapped. The sizes from mech_sizes fix the shape of the matrix and of its column table.
 */
#include "mechanics/step.hpp"

#include <algorithm>
#include <string>

#include "core/format.hpp"
#include "core/stop.hpp"
#include "mechanics/assembly.hpp"
#include "mechanics/boundary_conditions.hpp"
#include "mechanics/profiles.hpp"
#include "mechanics/system_layout.hpp"
#include "setup/model.hpp"
#include "setup/state/heat.hpp"
#include "setup/state/mech.hpp"
#include "setup/state/mesh.hpp"
#include "solvers/mech_solvers.hpp"

namespace qwm {

namespace {

Unit* mech_printout(Model& m);

// The column-index table of the first solve, in the geomechanics printout.
void list_columns(Unit& u, const MechSizes& z, const IArr2& LRN1) {
  u.write("*");
  u.write(fortran_format("(6X,A,I3,2X,A,I8)",
                         {"IBANDW =", z.IBANDW,
                          "NMAX =", static_cast<int>(std::min<std::int64_t>(z.NMAX, 2147483647))}));
  std::string numbers = "  " + fortran_format("(A8)", {"NP"});
  std::string dashes = "  " + fortran_format("(A8)", {"--"});
  for (int k = 1; k <= 18; ++k) {
    numbers += fortran_format("(I8)", {k});
    dashes += fortran_format("(A8)", {"-"});
  }
  for (int r = 1; r <= z.NDOF; ++r) {
    if (r % 50 == 1) {
      u.write("*");
      u.write("     ** CONNECTING VARIABLES TO EACH OF ALL VARIABLES **");
      u.write(numbers);
      u.write(dashes + fortran_format("(A8)", {"-"}));
      u.write("");
    }
    std::string line = "  " + fortran_format("(I8)", {r});
    // The row number takes the first of 19 places. With IBANDW = 20 the first line holds 18
    // indexes and the second, which has no row number, the other 2.
    int on_line = 1;
    for (int s = 1; s <= z.IBANDW; ++s) {
      if (on_line == 19) {
        u.write(line);
        line = "  ";
        on_line = 0;
      }
      line += fortran_format("(I8)", {LRN1(s, r)});
      ++on_line;
    }
    u.write(line);
  }
}

Unit* mech_printout(Model& m) {
  // Null means that there is no open printout; list_columns must not be called then.
  if (m.fid.IUNIT_GMPRINT == 0 || !m.io.units.is_open(m.fid.IUNIT_GMPRINT)) return nullptr;
  return &m.unit(m.fid.IUNIT_GMPRINT);
}

}  // namespace

// Two unknowns per node double both the row count and the longest neighbour list. With 100 nodes
// and at most 9 entries per node, NDOF is 200, IBANDW 18 and NMAX 3600. The cast comes before the
// product so that it is formed in 64 bits.
MechSizes mech_sizes(const Model& m) {
  MechSizes z;
  const int NNP = m.gen.NNP;
  int longest = 0;
  for (int n = 1; n <= NNP; ++n) longest = std::max(longest, m.state.mesh.NT(n));
  z.NDOF = 2 * NNP;
  z.IBANDW = 2 * longest;
  z.NMAX = static_cast<std::int64_t>(z.NDOF) * z.IBANDW;
  return z;
}

// Assembly, boundary conditions and solver pass on the same CMATRXGM and RLDGM, so their order is
// fixed. PWP, SWLP and TERML_P go through the assembly and are needed again by the caller for the
// total stress.
void DISPLACEMENT_LINR(Model& m, const MechSizes& z, const RArr1& SATRNG, const RArr1& PROSTY_C,
                       RArr1& PWP, RArr1& SWLP, RArr1& TERML_P, const RArr2& QNBG,
                       const RArr2& HDBG, RArr2& DSPLMT, IterationRecorder& record) {
  auto& mech = m.state.mech;
  const auto& ms = m.state.mesh;
  const auto& f = m.state.flow;
  const auto& h = m.state.heat;
  const int NNP = m.gen.NNP;
  const int IPNTGG = m.addon.mech.IPNTGG;
  const MechRows rows{NNP, IPNTGG};

  NodeMatrix CMATRXGM(z.NDOF, z.IBANDW);
  RArr1 RLDGM(z.NDOF);
  GASEMBL_LINR(m, ms.LRN, ms.NT, z.IBANDW, mech.PROPG, f.H, f.RHO0N, f.RHON, SATRNG, PROSTY_C,
               mech.EYN, mech.SWLN, h.TR, h.TRO, mech.EXPTMS, mech.RHOSN, mech.PSO, mech.PSN, PWP,
               SWLP, TERML_P, CMATRXGM, RLDGM);
  GBC_LINR(m, ms.LRN, ms.NT, z.IBANDW, mech.NPNBG, mech.INTYPG, QNBG, mech.ISNG, mech.DCSLNG,
           mech.NPDBG, mech.IDTYPG, HDBG, CMATRXGM, RLDGM);

  // Column-index table: slot (l - 1) NLRN(n) + k of a row of node n names
  // direction l of node LRN(k, n).
  IArr2 LRN1(z.IBANDW, z.NDOF);
  IArr1 NLRN1(z.NDOF);
  if (rows.ordered())
    for (int n = 1; n <= NNP; ++n) {
      const int nn = ms.NT(n);
      for (int c = 1; c <= 2; ++c) {
        const int r = rows.row(n, c);
        NLRN1(r) = 2 * nn;
        // For a node with nn = 3, slots 1 to 3 name direction 1 of its three neighbours and slots
        // 4 to 6 direction 2. Both rows of the node get the same list.
        for (int k = 1; k <= nn; ++k)
          for (int l = 1; l <= 2; ++l) LRN1((l - 1) * nn + k, r) = rows.row(ms.LRN(k, n), l);
      }
    }

  // Cleared before the solve, so a solve that throws leaves zeros and not the displacements of an
  // earlier step.
  DSPLMT.fill(0.0);
  const double tol = m.precision.SQEPSM;
  try {
    switch (IPNTGG) {
      case 1:
        DIRECT_SVR_LINR(NNP, z.NDOF, z.IBANDW, LRN1, NLRN1, m.setup_values.IHALFB, CMATRXGM, RLDGM);
        break;
      case 2:
      case 3:
      case 4: {
        MechIterativeSolve s{IPNTGG, NNP, m.addon.mech.NPITERG, tol, z.NMAX};
        mech_iterative_solve(s, CMATRXGM, LRN1, NLRN1, RLDGM, m.con(), mech_printout(m), record);
        break;
      }
      default: {
        const std::string text = list_format({"ERROR! IPNTGG= ", IPNTGG, " IS INVALID!"});
        m.con().line(text);
        throw Stop::written(text);
      }
    }
  } catch (const Stop& s) {
    // A singular or non-finite solve also names the deck whose conditions
    // and materials make the system.
    if (!s.for_console() || s.message().find("PRESCRIBED ENOUGH") == std::string::npos) throw;
    throw Stop(s.message() +
                   "\n The displacement conditions and the materials (PROPG) are those "
                   "of geomechanics deck " +
                   m.fid.FNAME_GMECH,
               s.code());
  }
  // The solvers leave the solution in RLDGM; rows.row undoes the numbering that belongs to the
  // chosen solver.
  for (int c = 1; c <= 2; ++c)
    for (int n = 1; n <= NNP; ++n) DSPLMT(n, c) = RLDGM(rows.row(n, c));

  // The flag lives in the model, so the table is listed once, after the first solve that succeeds.
  // It is set even without an open printout, and a unit opened later does not get the table.
  if (!m.addon.mech.listing_written) {
    if (Unit* u = mech_printout(m)) list_columns(*u, z, LRN1);
    m.addon.mech.listing_written = true;
  }
}

void GMECH_LINR(Model& m, double TIME, const RArr1& SATRNG, const RArr1& PROSTY_C, RArr3& TNODEGM,
                RArr3& TTOTALGM, RArr1& PWP, RArr1& SWLP, RArr1& TERML_P,
                IterationRecorder& record) {
  auto& mech = m.state.mech;
  const auto& mc = m.addon.mech;
  const auto& mx = m.maxima;
  const int NNP = m.gen.NNP;
  // At least one row is allocated, so a model without profiles still passes valid arrays.
  RArr2 HDBG(std::max(mx.MXDPRG, 1), 2), QNBG(std::max(mx.MXNPRG, 1), 2);
  // A direction whose block was not read or has no nodes is skipped. The flags and counts are
  // indexed from 0, the tables from 1.
  for (int c = 1; c <= 2; ++c)
    if (mc.dirichlet_read[c - 1] && mc.NDNPG[c - 1] != 0)
      INTERPG_LINR(mech.HDBGG, mech.THDBG, c, HDBG, TIME, mc.NDPRG[c - 1], mc.NDDPG[c - 1]);
  for (int c = 1; c <= 2; ++c)
    if (mc.neumann_read[c - 1] && mc.NNNPG[c - 1] != 0)
      INTERPG_LINR(mech.QNBGG, mech.TQNBG, c, QNBG, TIME, mc.NNPRG[c - 1], mc.NNDPG[c - 1]);

  const MechSizes z = mech_sizes(m);
  DISPLACEMENT_LINR(m, z, SATRNG, PROSTY_C, PWP, SWLP, TERML_P, QNBG, HDBG, mech.DSPLMT, record);
  // Needs the displacements just solved for, and must come before STRESS_TOTAL, which starts from
  // TNODEGM.
  STRESS_LINR(m, mech.PROPG, mech.DSPLMT, TNODEGM);
  STRESS_TOTAL(NNP, TNODEGM, PWP, SWLP, TERML_P, TTOTALGM);

  auto& mv = m.output_copies.mech;
  for (int c = 1; c <= 2; ++c)
    for (int n = 1; n <= NNP; ++n) mv.DISPLACEMENT(n, c) = mech.DSPLMT(n, c);
  for (int j = 1; j <= 2; ++j)
    for (int i = 1; i <= 2; ++i)
      for (int n = 1; n <= NNP; ++n) {
        mv.STSS_EFF(n, i, j) = TNODEGM(n, i, j);
        mv.STSS_TOTAL(n, i, j) = TTOTALGM(n, i, j);
      }
  for (int n = 1; n <= NNP; ++n) {
    mv.STSS_PWP(n) = PWP(n);
    mv.STSS_SWLP(n) = SWLP(n);
    mv.STSS_TERML(n) = TERML_P(n);
    // This step computes no chemical stress, so its output column is set to zero.
    mv.STSS_CHEM(n) = 0.0;
  }
}

}  // namespace qwm
