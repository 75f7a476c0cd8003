// Tractions and prescribed displacements on the assembled mechanics system.
#include "mechanics/boundary_conditions.hpp"

#include "mechanics/system_layout.hpp"
#include "setup/model.hpp"

namespace qwm {

// Interpolates the end tractions to the two integration points, then sums point value times shape
// function back to the ends. For FRQ = {6, 0} and ALEN = 1 the Gauss points give RQ = {2, 1} and
// the ends give {3, 0}; both add up to 3.
void Q2GB(int IQUARG, const double FRQ[2], double ALEN, double RQ[2]) {
  const double S[2] = {-1.0, 1.0};
  double QSKG[2], QN[2][2], FRKQ[2];
  const bool gauss = IQUARG == 21 || IQUARG == 22;
  for (int I = 0; I < 2; ++I) QSKG[I] = gauss ? 0.577350269189626 * S[I] : S[I];
  for (int I = 0; I < 2; ++I)
    for (int K = 0; K < 2; ++K) QN[I][K] = 0.5 * (S[K] * QSKG[I] + 1.0);
  for (int I = 0; I < 2; ++I) {
    FRKQ[I] = 0.0;
    for (int K = 0; K < 2; ++K) FRKQ[I] = FRKQ[I] + QN[I][K] * FRQ[K];
  }
  for (int K = 0; K < 2; ++K) {
    RQ[K] = 0.0;
    for (int I = 0; I < 2; ++I) RQ[K] = RQ[K] + QN[I][K] * FRKQ[I];
    // Half the length is the Jacobian of the local coordinate, which runs from -1 to 1.
    RQ[K] = RQ[K] * 0.5;
    RQ[K] = RQ[K] * ALEN;
  }
}

void GBC_LINR(const Model& m, const IArr2& LRN, const IArr1& NLRN, int IBANDW, const IArr2& NPNBG,
              const IArr2& INTYPG, const RArr2& QNBG, const IArr3& ISNG, const RArr3& DCSLNG,
              const IArr2& NPDBG, const IArr2& IDTYPG, const RArr2& HDBG, NodeRows CMATRXGM,
              RArr1& RLDGM) {
  const auto& mc = m.addon.mech;
  const auto& XZ = m.geometry.XZ;
  const double CYLIND = m.tilt.CYLIND;
  const MechRows rows{m.gen.NNP, mc.IPNTGG};

  for (int c = 1; c <= 2; ++c) {
    if (!mc.neumann_read[c - 1] || mc.NNNPG[c - 1] == 0) continue;
    for (int MP = 1; MP <= mc.NNESG[c - 1]; ++MP) {
      // L1 and L2 are positions in the section's node list, not mesh nodes; NPNBG turns them into
      // nodes and INTYPG into profile numbers.
      const int L1 = ISNG(1, MP, c), L2 = ISNG(2, MP, c);
      const int NI = NPNBG(L1, c), NJ = NPNBG(L2, c);
      double R = 0.5 * (XZ(NI, 1) + XZ(NJ, 1));
      if (CYLIND == 0.0) R = 1.0;
      const double ALEN = R * DCSLNG(3, MP, c);
      const double FRQ[2] = {QNBG(INTYPG(L1, c), c), QNBG(INTYPG(L2, c), c)};
      double RQ[2];
      Q2GB(mc.IQUARG, FRQ, ALEN, RQ);
      if (!rows.ordered()) continue;
      RLDGM(rows.row(NI, c)) += RQ[0];
      RLDGM(rows.row(NJ, c)) += RQ[1];
    }
  }

  if (!rows.ordered()) return;
  // Runs after the tractions because a prescribed value replaces whatever load its equation has
  // gathered. A node listed twice with one value does no harm: the second pass meets the diagonal
  // 1, and the right side is set to HD again.
  for (int c = 1; c <= 2; ++c) {
    if (!mc.dirichlet_read[c - 1]) continue;
    for (int k = 1; k <= mc.NDNPG[c - 1]; ++k) {
      const int NI = NPDBG(k, c);
      const double HD = HDBG(IDTYPG(k, c), c);
      // Move the column of (NI, c) to the right sides of both equations of
      // every neighbour J, found by searching J's own list.
      for (int l = 1; l <= NLRN(NI); ++l) {
        const int J = LRN(l, NI);
        if (J == 0) continue;
        const int nJ = NLRN(J);
        for (int s = 1; s <= nJ; ++s) {
          if (LRN(s, J) != NI) continue;
          // Row J keeps its x columns in slots 1 to nJ and its z columns after them: with nJ = 9
          // and s = 3 the z entry is in slot 12.
          const int q = c == 1 ? s : nJ + s;
          for (int cr = 1; cr <= 2; ++cr) {
            const int r = rows.row(J, cr);
            RLDGM(r) = RLDGM(r) - CMATRXGM(r, q) * HD;
            CMATRXGM(r, q) = 0.0;
          }
          break;
        }
      }
      const int r = rows.row(NI, c);
      RLDGM(r) = HD;
      const int nI = NLRN(NI);
      for (int s = 1; s <= nI; ++s) {
        if (LRN(s, NI) != NI) continue;
        for (int q = 1; q <= IBANDW; ++q) CMATRXGM(r, q) = 0.0;
        CMATRXGM(r, c == 1 ? s : nI + s) = 1.0;
      }
    }
  }
}

}  // namespace qwm
