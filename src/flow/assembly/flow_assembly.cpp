/*
 * Builds the linear system for the pressure head and, separately, the nodal Lagrangian values of
 * its non-storage terms. Both routines loop over the elements, let an ElementGather copy model
 * values into one reused FlowElementInput, call the integrator for three or four nodes and scatter
 * the result to global nodes. FASEMB adds into a matrix whose layout is chosen once per call,
 * while FASEMB_LGRN multiplies the element matrices by the heads HP at once and keeps only a
 * vector. A node pair absent from the neighbour table LRN ends the run through Stop.
 */
#include "flow/assembly/flow_assembly.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/stop.hpp"
#include "flow/assembly/flow_matrices.hpp"
#include "setup/condition_counts.hpp"
#include "setup/iscn.hpp"
#include "setup/material_rows.hpp"
#include "setup/model.hpp"
#include "setup/printout.hpp"
#include "setup/state/heat.hpp"
#include "setup/state/mesh.hpp"
#include "setup/state/track.hpp"
#include "setup/utilities.hpp"
#include "solvers/selection.hpp"

namespace qwm {

NodeColumn node_column(const RArr2& a, int col, double fallback) {
  // The extents are tested before the address is taken, since &a(1, col) has no valid element to
  // point at in an empty array or past the last column.
  if (a.extent(2) < col || a.extent(1) == 0) return {nullptr, 0, fallback};
  return {&a(1, col), a.extent(1), fallback};
}

NodeColumn node_column(const RArr3& a, int col2, int col3, double fallback) {
  if (a.extent(2) < col2 || a.extent(3) < col3 || a.extent(1) == 0) return {nullptr, 0, fallback};
  return {&a(1, col2, col3), a.extent(1), fallback};
}

namespace {

// Water released by mineral reactions at node I.
constexpr double kMineralWater = 0.018069;

// What FASEMB and FASEMB_LGRN gather for one element: node and point values,
// the reaction water and the first element-source entry of the element.
class ElementGather {
 public:
  explicit ElementGather(const Model& m) : m_(m), f_(m.state.flow) {}

  // Fills `in` and the global node numbers of element L; returns the node
  // count.  Velocities only when `velocities`.
  int gather(int L, FlowElementInput& in, std::array<int, 4>& IEM, bool velocities) const {
    const auto& IE = m_.geometry.IE;
    const auto& XZ = m_.geometry.XZ;
    // A zero fourth node marks a triangle. The input object is reused between elements and only
    // entries 1 to nen are written, so after a quadrilateral the fourth entries of a triangle are
    // stale and must not be read.
    const int nen = IE(L, 4) == 0 ? 3 : 4;
    const int mat = material(IE, L);
    const auto& PROPF = f_.PROPF;
    in.ALP = PROPF(propf::kMediumCompressibility, mat);
    in.BETA = PROPF(propf::kWaterCompressibility, mat);
    in.POR = PROPF(propf::kPorosity, mat);
    in.FRACTN = PROPF(propf::kResidualContent, mat);
    in.BETAT = m_.state.heat.PROPT(propt::kExpansion, mat);
    for (int j = 1; j <= nen; ++j) {
      const int I = IE(L, j);
      IEM[j - 1] = I;
      in.XQ(j) = XZ(I, 1);
      in.ZQ(j) = XZ(I, 2);
      in.HWG(j) = f_.HW(I);
      in.QQLND(j) = f_.QLND(I);
      in.IBQ[j - 1] = m_.state.mesh.IBF(I);
      in.RSVQ(j) = reaction_water(I);
    }
    for (int k = 1; k <= nen; ++k) {
      // These arrays are indexed by local point and element, not by global node, so neighbouring
      // elements can hold different values at a shared node.
      in.THG(k) = f_.TH(k, L);
      in.EPORG(k) = f_.EFFPOR(k, L);
      in.DTHG(k) = f_.DTH(k, L);
      in.RHOQ(k) = f_.RHOM(k, L);
      in.AKXQ(k) = f_.AKHC(1, k, L);
      in.AKZQ(k) = f_.AKHC(2, k, L);
      in.AKXZQ(k) = f_.AKHC(3, k, L);
      // When velocities are not requested, VXQ and VZQ keep whatever they held before.
      if (velocities) {
        in.VXQ(k) = f_.VHGRV(1, k, L);
        in.VZQ(k) = f_.VHGRV(2, k, L);
      }
    }
    // Reset for each element because the input is reused; otherwise an element without a source
    // would inherit the last one found. The first entry that names L wins and later duplicates are
    // ignored.
    in.SOSQ = 0.0;
    in.RHSTRQ = 0.0;
    const int NSEL = m_.flow_condition_counts.NSEL;
    for (int e = 1; e <= NSEL; ++e)
      if (f_.LES(e) == L) {
        in.SOSQ = f_.SOS(f_.ISTYP(e));
        in.RHSTRQ = f_.RHSTRM(e);
        break;
      }
    return nen;
  }

 private:
  // -0.018069 times the sum of STWP RATEP over the mineral species (ISCN
  // type 4); 0 without chemistry.
  double reaction_water(int I) const {
    const int NOSP = m_.gen.NOSP;
    // Returns before ISCN, STWP and RATEP are touched, so a run without species need not hold
    // them. One mineral with STWP = 2 and RATEP = 0.5 gives s = 1 and a result of -0.018069.
    if (NOSP <= 0) return 0.0;
    const auto& c = m_.state.chem;
    double s = 0.0;
    for (int n = 1; n <= NOSP; ++n)
      if (species::is_solid(c.ISCN, n)) s += c.STWP(n) * c.RATEP(I, n);
    return -kMineralWater * s;
  }

  const Model& m_;
  const FlowState& f_;
};

// "   9" for 9, the full digits beyond the width (never asterisks).
std::string right(int v, int width) {
  std::string s = std::to_string(v);
  if (static_cast<int>(s.size()) < width) s.insert(0, width - s.size(), ' ');
  return s;
}

[[noreturn]] void missing_neighbour(Model& m, int NI, int L, int j) {
  const std::string l1 = "1";
  const std::string l2 = "     *** WARNING: NONE OF THE LOWER-LEFT NODE IN EQUATION" + right(NI, 3);
  const std::string l3 = "     ***  IS CORRESPONDING TO " + right(L, 5) + "-TH ELEMENT-S" +
                         right(j, 2) + "-TH NODE; STOP AT FASEEMB ****";
  // The printout is optional but the stop is not: the exception is thrown either way, with the
  // five leading blanks of each line cut off.
  if (Unit* pr = open_printout(m)) {
    pr->write(l1);
    pr->write(l2);
    pr->write(l3);
  }
  throw Stop::written(l2.substr(5) + "\n" + l3.substr(5));
}

}  // namespace

void FASEMB(Model& m, RArr2& CMATRX, RArr1& R) {
  const auto& o = m.opt;
  const int NNP = m.gen.NNP, NEL = m.gen.NEL;
  const bool transient = o.KSSF > 0;
  // In a steady run t0 = 0 and W = WV = 1, which removes both the storage terms and the old head
  // HP from the Eulerian rows.
  const double t0 = transient ? 1.0 / o.DELT : 0.0;
  const double W = transient ? o.WF : 1.0;
  const double WV = transient ? o.WVF : 1.0;
  const int LGRNF = o.LGRNF, LGRNF2 = o.LGRNF2;
  const double c_lagrange = 1.0 / o.DELT;  // Eulerian rows of the Lagrangian form
  const StorageForm form =
      storage_for(transient ? Process::flow_transient : Process::flow_steady, o.IPNTSF, LGRNF);
  const int NJBD = m.geometry.NJBD;
  const int IHALFB = m.setup_values.IHALFB, IHBP = m.setup_values.IHBP;
  const auto& LRN = m.state.mesh.LRN;
  auto& f = m.state.flow;
  const auto& HP = f.HP;
  const auto& HSTAR = f.HSTAR;
  const auto& TR = m.state.heat.TR;
  const auto& TRP = m.state.heat.TRP;
  const FlowElementOptions opt = flow_element_options(m);

  // clearing
  NodeRows rows;
  for (int I = 1; I <= NNP; ++I) R(I) = 0.0;
  if (form == StorageForm::node_neighbour) {
    // The view is set only for node-neighbour storage; the band forms write to CMATRX directly and
    // leave rows empty.
    rows = node_rows(CMATRX, NJBD);
    for (int I = 1; I <= NNP; ++I)
      for (int k = 1; k <= NJBD; ++k) rows(I, k) = 0.0;
  } else {
    const int width = form == StorageForm::half_band ? IHBP : 2 * IHALFB + 1;
    // One fill is right only when the leading extent equals NNP. With a larger extent, each column
    // has unused entries after row NNP, and a run of NNP * width values would end before the last
    // columns were cleared.
    if (CMATRX.extent(1) == NNP && NNP >= 1 && width >= 1) {
      // The cleared columns are one block: a single pass (large enough for
      // the library to write around the cache).
      std::fill_n(&CMATRX(1, 1), static_cast<std::size_t>(NNP) * static_cast<std::size_t>(width),
                  0.0);
    } else {
      for (int c = 1; c <= width; ++c)
        for (int I = 1; I <= NNP; ++I) CMATRX(I, c) = 0.0;
    }
  }

  const bool lagrangian_form = LGRNF == 1;
  const NodeColumn RLGRNR =
      lagrangian_form ? node_column(m.state.track.RLGRNR, 2, 1, 0.0) : NodeColumn{};
  // DTI holds reciprocal time steps, hence the fallback 1/DELT. The element loop inverts it again,
  // so DTI = 0.25 gives a nodal step of 4.
  const NodeColumn DTI =
      lagrangian_form ? node_column(m.state.chem.DTI, 1, 1.0 / o.DELT) : NodeColumn{};
  const ElementGather gather(m);
  FlowElementInput in;
  FlowElementMatrices em;
  Mat4 QA_DT, QAT_DT, QBUT;
  SideWeights WSIDE;
  std::array<int, 4> IEM{};
  for (int L = 1; L <= NEL; ++L) {
    const int nen = gather.gather(L, in, IEM, LGRNF >= 0);
    if (LGRNF >= 0)
      for (int k = 1; k <= nen; ++k) WSIDE(k) = f.WETAB(k, L);
    if (nen == 4)
      FQ4(opt, WSIDE, in, LGRNF, LGRNF2, em);
    else
      FQ3(opt, WSIDE, in, LGRNF, LGRNF2, em);
    if (lagrangian_form) {
      for (int j = 1; j <= nen; ++j) in.DTQ(j) = 1.0 / DTI(IEM[j - 1]);
      if (nen == 4)
        FQ4_DT(opt, in, o.WF, QA_DT, QAT_DT, QBUT);
      else
        FQ3_DT(opt, in, o.WF, QA_DT, QAT_DT, QBUT);
    }
    for (int i = 1; i <= nen; ++i) {
      const int NI = IEM[i - 1];
      const int b = in.IBQ[i - 1];
      // The choice is made per row, by the boundary code of its own node, so one element can feed
      // both Lagrangian and Eulerian rows.
      const bool lagrangian_row =
          lagrangian_form && (LGRNF2 == 2 || flow_code(b) == FlowBoundaryCode::interior);
      const double s = gravity_row(LGRNF, LGRNF2, b) ? 0.0 : 1.0;
      const double c0 = lagrangian_form ? c_lagrange : t0;
      // IMIDF doubles the storage factor, as for a difference taken over half the step: DELT = 0.5
      // gives c0 = 2 and c = 4.
      const double c = o.IMIDF != 0 ? 2.0 * c0 : c0;
      R(NI) -= lagrangian_row ? W * em.RQ(i) : em.RQ(i);
      for (int j = 1; j <= nen; ++j) {
        const int NJ = IEM[j - 1];
        const double dT = TR(NJ) - TRP(NJ);
        double a;
        if (lagrangian_row) {
          R(NI) +=
              QA_DT(i, j) * HSTAR(NJ) - W * QAT_DT(i, j) * dT + (1.0 - W) * QBUT(i, j) * RLGRNR(NJ);
          a = QA_DT(i, j) + W * em.QB(i, j);
        } else {
          const double A = c * em.QA(i, j);
          const double T = c * em.QAT(i, j);
          // The part of QB and QV not taken implicitly moves to the right side with the old head.
          // With A = 4, QB = 2, W = 0.5, HP = 10 and no advection or temperature change, the
          // matrix gets 4 + 1 = 5 and the right side (4 - 1) * 10 = 30.
          R(NI) += (A - (1.0 - W) * em.QB(i, j) - (1.0 - WV) * s * em.QV(i, j)) * HP(NJ) - T * dT;
          a = A + W * em.QB(i, j) + WV * s * em.QV(i, j);
        }
        switch (form) {
          case StorageForm::node_neighbour: {
            int k = 1;
            while (k <= NJBD && LRN(k, NI) != NJ) ++k;
            // The search has run past the last neighbour slot, so there is no place for this
            // coefficient; adding it anyway would write outside the row.
            if (k > NJBD) missing_neighbour(m, NI, L, j);
            rows(NI, k) += a;
            break;
          }
          case StorageForm::half_band:
            // Only the diagonal and the entries to its right are stored: NI = 5, NJ = 7 goes to
            // column 3, and the mirrored pair is skipped.
            if (NJ >= NI) CMATRX(NI, NJ - NI + 1) += a;
            break;
          // With IHBP = 4, neighbours from NI - 3 to NI + 3 fall in columns 1 to 7.
          case StorageForm::full_band: CMATRX(NI, NJ - NI + IHBP) += a; break;
        }
      }
    }
  }

  // wells
  const int NWNP = m.flow_condition_counts.NWNP;
  if (NWNP != 0) {
    // CYLIND acts as an exponent: 0 gives a divisor of 1, and 1 gives 2 pi, which turns a
    // full-circle well rate into a rate per radian. Several wells at one node add up.
    const double divisor = std::pow(kTwoPi, m.tilt.CYLIND);
    for (int w = 1; w <= NWNP; ++w) R(f.NPW(w)) += f.WSS(f.IWTYP(w)) * f.RHSTRN(w) / divisor;
  }
}

void FASEMB_LGRN(Model& m, View2<double> RLGRNP) {
  const auto& o = m.opt;
  const int NNP = m.gen.NNP, NEL = m.gen.NEL;
  // The same doubling under IMIDF as in FASEMB, so the temperature term here matches that of the
  // Eulerian rows.
  const double tau = (o.IMIDF != 0 ? 2.0 : 1.0) / o.DELT;
  const auto& HP = m.state.flow.HP;
  const auto& TR = m.state.heat.TR;
  const auto& TRP = m.state.heat.TRP;
  const auto& AUNIT = m.state.mesh.AUNIT;
  const FlowElementOptions opt = flow_element_options(m);
  for (int I = 1; I <= NNP; ++I) {
    RLGRNP(I, 1) = 0.0;
    RLGRNP(I, 2) = 0.0;
  }
  const ElementGather gather(m);
  FlowElementInput in;
  FlowElementMatrices em;
  std::array<int, 4> IEM{};
  for (int L = 1; L <= NEL; ++L) {
    // No velocities are gathered, because only RQ, QB and QAT are used below.
    const int nen = gather.gather(L, in, IEM, false);
    if (nen == 4)
      FQ4_L(opt, in, em);
    else
      FQ3_L(opt, in, em);
    for (int k = 1; k <= nen; ++k) {
      // The reference goes straight into the table, so contributions of all elements around a node
      // accumulate there. The signs are those of the right side in FASEMB: RQ, conduction and the
      // temperature term are all subtracted.
      double& r = RLGRNP(IEM[k - 1], 2);
      r -= em.RQ(k);
      for (int kk = 1; kk <= nen; ++kk) {
        const int J = IEM[kk - 1];
        r -= em.QB(k, kk) * HP(J);
        r -= tau * em.QAT(k, kk) * (TR(J) - TRP(J));
      }
    }
  }
  for (int I = 1; I <= NNP; ++I) {
    // The division comes after the element loop, when the nodal sums are complete. AUNIT must be
    // nonzero at every node.
    RLGRNP(I, 1) /= AUNIT(I);
    RLGRNP(I, 2) /= AUNIT(I);
  }
}

void FASEMB_LGRN(Model& m) {
  auto& a = m.state.chem.RLGRNP;
  // The view built below covers columns 1 and 2 of the first layer with the array's own leading
  // extent, so a smaller array would be overrun.
  if (a.extent(1) < m.gen.NNP || a.extent(2) < 2 || a.extent(3) < 1)
    throw Stop("ERROR! FASEMB_LGRN: NO ROOM FOR THE LAGRANGIAN FLOW VALUES RLGRNP");
  FASEMB_LGRN(m, View2<double>(&a(1, 1, 1), a.extent(1), 2));
}

}  // namespace qwm
