// ADVBC_H: Lagrangian boundary heads.  Every side kind runs one flag pass and,
// when a node needs it, one Newton pass; the kinds differ only by their
// tables (node list, side ends, normal, length), the flux pair of a side in
// each pass (with its ramp) and the flag table.
#include <cmath>
#include <string>
#include <vector>

#include "core/format.hpp"
#include "core/sentinels.hpp"
#include "flow/boundary/flow_boundary.hpp"
#include "flow/boundary/kinds.hpp"
#include "flow/boundary/side_terms.hpp"
#include "quadrature/side_integrals.hpp"
#include "setup/condition_counts.hpp"
#include "setup/iscn.hpp"
#include "setup/material_rows.hpp"
#include "setup/model.hpp"
#include "setup/printout.hpp"
#include "setup/state/flow_boundary.hpp"
#include "setup/state/heat.hpp"
#include "setup/state/mesh.hpp"
#include "setup/state/work.hpp"

namespace qwm {

double FO(double A, double B, double C) { return A + B * C; }

// The minus sign makes F / DF the Newton step -F/F', which fits newton() adding its steps to the
// head. A = 2 and B = 3 give -6.
double DFODH(double A, double B) { return -(A * B); }

namespace {

using flow_boundary::FlowKind;
using Kind = FlowKind;

// Frame: the decision table with its 1e-12 band; exact: the Neumann table.
enum class FlagRule { frame, exact };

// One side of a kind as both passes need it.
struct LagSide {
  int i1 = 0, i2 = 0;  // local indices of the ends
  int j1 = 0, j2 = 0;  // global nodes
  int MAT = 0;
  // A is the side length times the mean radius, Kn the conductivity taken along the side normal.
  // The two flux pairs differ only where a ramp applies: the flag pass reads the ramped one,
  // Newton the full one.
  double A = 0.0, Kn = 0.0;
  Vec2 FRQ_flag, FRQ_newton;
};

// NP points into the model's state and is not owned. The counts are inclusive upper limits of
// loops that start at 1, and the name is used only in the convergence warning.
struct KindTable {
  const char* name;
  int nodes;
  const IArr1* NP;
  int sides;
  FlagRule rule;
  double ramp;  // Cauchy and rainfall-seepage flag passes
};

}  // namespace

namespace flow_boundary {

// One ADVBC_H call: the kinds' heads in table order.
class LagrangianPass {
 public:
  // Holds references to the model, HSTAR and props, so the object must not outlive them. The work
  // vectors are sized once for the longest list and then shared by the kinds one after another.
  LagrangianPass(Model& m, RArr1& HSTAR, SideConductance& props)
      : m_(m), f_(m.state.flow), bc_(m.state.flow.boundary), ms_(m.state.mesh), XZ_(m.geometry.XZ),
        flow_counts_(m.flow_condition_counts), HSTAR_(HSTAR), props_(props),
        KGRAV_(static_cast<double>(m.opt.KGRAV)), CSFE_(m.tilt.CSFE), SNFE_(m.tilt.SNFE) {
    // work vectors for the largest node list of the kinds
    int most = 0;
    for (const FlowKindRow& k : kFlowKinds)
      if (k.node_count != nullptr && k.node_count(m) > most) most = k.node_count(m);
    // Node lists count from 1, so slot 0 stays idle and a longest list of 7 nodes needs 8 entries.
    const auto size = static_cast<std::size_t>(most) + 1;
    RI_.assign(size, 0.0);
    RL_.assign(size, 0.0);
    HNWTN_.assign(size, 0.0);
    DTX_.assign(size, 0.0);
    IRIB_.assign(size, 0);
  }

  // Table order decides conflicts: where two kinds write the head of the same node, the later one
  // stands. The table reaches the private methods through the friend functions, and the report
  // adds up over all kinds run.
  AdvbcReport run() {
    for (const FlowKindRow& k : kFlowKinds)
      if (k.lagrangian_heads != nullptr && k.in_lagrangian(m_)) k.lagrangian_heads(*this);
    return report_;
  }

 private:
  friend void river_heads(LagrangianPass& p);
  friend void cauchy_heads(LagrangianPass& p);
  friend void neumann_heads(LagrangianPass& p);
  friend void rainfall_seepage_heads(LagrangianPass& p);
  friend void dirichlet_heads(LagrangianPass& p);

  void river() {
    kind(Kind::river,
         {"RIVER", flow_counts_.NRNP, &bc_.NPRB, flow_counts_.NRES, FlagRule::frame, 1.0});
  }
  void cauchy() {
    kind(Kind::cauchy, {"CAUCHY", flow_counts_.NCNP, &bc_.NPCB, flow_counts_.NCES, FlagRule::frame,
                        flow_boundary::ramp_factor(flow_counts_.NSTSC, flow_counts_.KSTSC)});
  }
  void neumann() {
    kind(Kind::neumann,
         {"NEUMANN", flow_counts_.NNNP, &bc_.NPNB, flow_counts_.NNES, FlagRule::exact, 1.0});
  }
  // The side pass, then the nodes held at a ponding or minimum head.
  void rainfall_seepage() {
    const int NVNP = m_.gen.NVNPF;
    kind(Kind::rainfall_seepage,
         {"RAINFALL-SEEPAGE", NVNP, &bc_.NPVBF, flow_counts_.NVES, FlagRule::frame,
          flow_boundary::ramp_factor(flow_counts_.NSTSV, flow_counts_.KSTSV)});
    // This loop has to follow kind(), because it overwrites heads the side pass may have stored.
    // When both INDRS columns are set, the first one wins.
    for (int i = 1; i <= NVNP; ++i) {
      if (bc_.INDRS(i, 1) != 0)
        HSTAR_(bc_.INDRS(i, 1)) = bc_.RSVAB(i, 1);
      else if (bc_.INDRS(i, 2) != 0)
        HSTAR_(bc_.INDRS(i, 2)) = bc_.RSVAB(i, 2);
    }
  }
  // The prescribed total head is turned into a pressure head by taking off the elevation: HDB = 12
  // at elevation 9 stores 3. No flag or Newton pass is involved, and a zero node number is
  // skipped.
  void dirichlet() {
    for (int i = 1; i <= flow_counts_.NDNP; ++i) {
      const int n = bc_.NPDBF(i);
      if (n != 0) HSTAR_(n) = bc_.HDB(bc_.IDTYPF(i)) - elevation(n);
    }
  }

  double elevation(int n) const { return flow_boundary::elevation(XZ_, CSFE_, SNFE_, KGRAV_, n); }
  double radius(int a, int b) const {
    return flow_boundary::mean_radius(XZ_, m_.tilt.CYLIND, a, b);
  }
  double coordinate_length(int a, int b) const { return flow_boundary::side_length(XZ_, a, b); }
  // Multiplies the normal by the second row of the conductivity tensor. With Kxz = 0 and Kzz = 2
  // the normal (0, 1) gives 2, whereas (1, 0) gives 0.
  double normal_conductivity(int MAT, double d1, double d2) const {
    return f_.PROPF(propf::kKxz, MAT) * d1 + f_.PROPF(propf::kKzz, MAT) * d2;
  }

  // Side s of the kind; false when an end is missing from its list.
  bool side(Kind k, int s, double ramp, LagSide& d) const {
    int M = 0;
    switch (k) {
      case Kind::river: d.i1 = bc_.ISR(1, s), d.i2 = bc_.ISR(2, s), M = bc_.MRES(s); break;
      case Kind::cauchy: d.i1 = bc_.ISC(1, s), d.i2 = bc_.ISC(2, s), M = bc_.MCES(s); break;
      case Kind::neumann: d.i1 = bc_.ISN(1, s), d.i2 = bc_.ISN(2, s), M = bc_.MNES(s); break;
      case Kind::rainfall_seepage:
        d.i1 = bc_.ISV(1, s), d.i2 = bc_.ISV(2, s), M = bc_.MVES(s);
        break;
      case Kind::no_condition:
      case Kind::dirichlet: return false;  // no sides of their own here
    }
    // The local indices must be checked before they are used to read the node list; a zero global
    // node then drops the side as well. Callers skip the side on false and must not read d, which
    // may be half filled.
    if (d.i1 < 1 || d.i2 < 1) return false;
    const IArr1& NP = k == Kind::river     ? bc_.NPRB
                      : k == Kind::cauchy  ? bc_.NPCB
                      : k == Kind::neumann ? bc_.NPNB
                                           : bc_.NPVBF;
    d.j1 = NP(d.i1);
    d.j2 = NP(d.i2);
    if (d.j1 == 0 || d.j2 == 0) return false;
    d.MAT = material(m_.geometry.IE, M);
    const double r = radius(d.j1, d.j2);
    switch (k) {
      case Kind::river: {
        const int g = ms_.ML2GSR(s), t = bc_.ISR(5, s);
        d.Kn = normal_conductivity(d.MAT, ms_.DCOSLB(1, g), ms_.DCOSLB(2, g));
        d.A = r * coordinate_length(d.j1, d.j2);
        const int jk[2] = {d.j1, d.j2}, ik[2] = {d.i1, d.i2};
        for (int e = 1; e <= 2; ++e) {
          const double FLXQ = bc_.HRB(bc_.IRTYP(ik[e - 1])) - elevation(jk[e - 1]);
          // Flux is the ratio of the two PROR entries times the head difference. A ratio of 0.5,
          // HRB = 5, elevation 2 and HW = 1 give 0.5 * (3 - 1) = 1. It uses HW and not the Newton
          // iterate, so it stays fixed while newton() runs.
          d.FRQ_flag(e) = (f_.PROR(1, t) / f_.PROR(2, t)) * (FLXQ - f_.HW(jk[e - 1]));
        }
        d.FRQ_newton = d.FRQ_flag;
        return true;
      }
      case Kind::cauchy: {
        const int g = ms_.ML2GSC(s);
        d.Kn = normal_conductivity(d.MAT, ms_.DCOSLB(1, g), ms_.DCOSLB(2, g));
        d.A = r * coordinate_length(d.j1, d.j2);
        const double q = bc_.QCB(bc_.ICTYP(s));
        // With ramp = 0.5 and q = 2 the flag pass sees 1 and Newton sees 2, so the ramp influences
        // which nodes are solved but not the flux they are solved for.
        d.FRQ_flag(1) = d.FRQ_flag(2) = ramp * q;
        d.FRQ_newton(1) = d.FRQ_newton(2) = q;
        return true;
      }
      case Kind::neumann: {
        d.Kn = normal_conductivity(d.MAT, bc_.DCOSLN(1, s), bc_.DCOSLN(2, s));
        d.A = r * bc_.DCOSLN(3, s);
        const double q = bc_.QNB(bc_.INTYP(s));
        d.FRQ_flag(1) = d.FRQ_flag(2) = q;
        d.FRQ_newton = d.FRQ_flag;
        return true;
      }
      case Kind::rainfall_seepage: {
        const double nx = bc_.DCOSLV(1, s), nz = bc_.DCOSLV(2, s);
        d.Kn = normal_conductivity(d.MAT, nx, nz);
        d.A = r * bc_.DCOSLV(3, s);
        const double u = nx * SNFE_ + nz * CSFE_;
        // A rainfall type of zero or below means no rain on this side.
        const double P = bc_.IVTYP(s) > 0 ? bc_.RFL(bc_.IVTYP(s)) : 0.0;
        const double Pf = ramp * P;
        // u is the cosine between the side normal and the tilted vertical. On a level top side,
        // normal (0, 1) without tilt, u = 1 and the flux is -P; a negative flux is therefore
        // inflow.
        d.FRQ_flag(1) = d.FRQ_flag(2) = -Pf * u;
        d.FRQ_newton(1) = d.FRQ_newton(2) = -P * u;
        return true;
      }
      case Kind::no_condition:
      case Kind::dirichlet: break;
    }
    return false;
  }

  // Runs the two passes for one kind. Side integrals are first summed per list node, so a node
  // shared by two sides gets both shares; their quotient then sorts the nodes into zero head,
  // unchanged head or Newton. IRIB_ records the choice: 0 asks for Newton, 1 leaves the node out.
  void kind(Kind k, const KindTable& t) {
    const IArr1& NP = *t.NP;
    for (int i = 1; i <= t.nodes; ++i) {
      RI_[i] = 0.0;
      RL_[i] = 0.0;
      IRIB_[i] = 0;
    }
    LagSide d;
    for (int s = 1; s <= t.sides; ++s) {
      if (!side(k, s, t.ramp, d)) continue;
      Vec2 RIQ, RLQ;
      Q2ADVB_H(RIQ, RLQ, d.A, d.Kn, d.FRQ_flag);
      RI_[d.i1] += RIQ(1);
      RL_[d.i1] += RLQ(1);
      RI_[d.i2] += RIQ(2);
      RL_[d.i2] += RLQ(2);
    }
    int newton_nodes = 0;
    for (int i = 1; i <= t.nodes; ++i) {
      const int n = NP(i);
      // The mark is set before the empty-slot test, so a slot without a node can never ask for
      // Newton.
      IRIB_[i] = 1;
      if (n == 0) continue;
      // Guards the division below: a node that no usable side reached has RL_ = 0 and gets head
      // zero.
      if (std::abs(RL_[i]) < 1.0E-99) {
        HSTAR_(n) = 0.0;
        continue;
      }
      const double X = RI_[i] / RL_[i];
      const double G = f_.RHOMND(n) * f_.RHOMND(n) / f_.AMUMND(n);
      if (t.rule == FlagRule::exact) {
        // With G = 1, X = 1.5 gives head zero and X = 0.4 asks for Newton. The zero stored in the
        // second case is only provisional, as newton() replaces it.
        if (X > G) {
          HSTAR_(n) = 0.0;
        } else if (X > 0.0 && X < G) {
          IRIB_[i] = 0;
          HSTAR_(n) = 0.0;
        }
        // X <= 0 or X = G: unchanged
      } else {
        const double D = X - G;
        // The band catches rounding: with G = 1, a quotient of 1 - 5e-13 counts as equal and gets
        // head zero instead of a Newton solve.
        if (D >= 0.0 || std::abs(D) < 1.0E-12) {
          HSTAR_(n) = 0.0;
        } else if (X > 0.0) {
          IRIB_[i] = 0;
          HSTAR_(n) = 0.0;
        }
        // X <= 0 outside the band: unchanged
      }
      if (IRIB_[i] == 0) ++newton_nodes;
    }
    if (newton_nodes > 0) newton(k, t, newton_nodes);
  }

  // Mineral volume fraction and dissolved-species mass term at node n.
  double mineral_fraction(int n) const {
    const ChemState& ch = m_.state.chem;
    return species::mineral_volume(ch.ISCN, ch.CMINER, ch.VOLMOL, m_.gen.NOSP, n);
  }
  double species_mass(int n) const {
    const ChemState& ch = m_.state.chem;
    const bool components = m_.gen.NOCM != 0;
    const int count = components ? m_.gen.NOCM : m_.gen.NOKIV;
    double sum = 0.0;
    for (int q = 1; q <= count; ++q) {
      // The concentration column is the position q in the list, while WTMOL is indexed by the
      // species number w, so the two must not be swapped.
      const int w = components ? ch.ISCMI(q) : ch.ISKISI(q);
      const double c = ch.CWK(n, q);
      if (c >= 0.0 && w != m_.chem_counts.water_species)
        sum += c * ch.WTMOL(w);
      else if (w == m_.gen.LNH && m_.reaction_numerics.LNOH >= 1)
        sum += std::abs(c) * ch.WTMOL(m_.reaction_numerics.LNOH);
    }
    return sum;
  }

  // Solves the marked nodes together, since each side couples its two ends. Every iteration
  // rebuilds the integrals from the current heads, takes one step per node and stops on a small
  // step, a non-finite one or the iteration limit.
  void newton(Kind k, const KindTable& t, int newton_nodes) {
    // Nodes not marked for Newton stay at -3.0 throughout, yet that value still enters the
    // integrals of the sides they share with marked nodes.
    for (int i = 1; i <= t.nodes; ++i) HNWTN_[i] = -3.0;
    const RArr1& TR = m_.state.heat.TR;
    const RArr1& TRO = m_.state.heat.TRO;
    const RArr1& HO = m_.state.work.HO;
    bool converged = false;
    double last = 0.0;
    int it = 0;
    LagSide d;
    SideEndValues e;
    while (it < kNewtonLimit) {
      ++it;
      ++report_.newton_iterations;
      for (int i = 1; i <= t.nodes; ++i) {
        RI_[i] = 0.0;
        RL_[i] = 0.0;
      }
      for (int s = 1; s <= t.sides; ++s) {
        if (!side(k, s, t.ramp, d)) continue;
        const int jk[2] = {d.j1, d.j2}, ik[2] = {d.i1, d.i2};
        for (int q = 1; q <= 2; ++q) {
          const int n = jk[q - 1];
          e.HQ(q) = HNWTN_[ik[q - 1]];
          e.TRQ(q) = TR(n);
          e.TRON(q) = TRO(n);
          e.HON(q) = HO(n);
          e.AMUMQ(q) = f_.AMUMND(n);
          e.PHIMRQ(q) = mineral_fraction(n);
          e.CWQ(q) = species_mass(n);
        }
        e.FRQ = d.FRQ_newton;
        Vec2 AKRHC, FRG, AKRHCPT, F, DF, RIQ, RLQ;
        props_.SPROPO_LE(d.MAT, e, AKRHC, FRG);
        props_.SPROP_LE(d.MAT, 0.001, e, AKRHC, AKRHCPT);
        // F is formed after both property calls, so it reads AKRHC as the second one leaves it.
        for (int q = 1; q <= 2; ++q) F(q) = FO(FRG(q), d.Kn, AKRHC(q));
        for (int q = 1; q <= 2; ++q) DF(q) = DFODH(d.Kn, AKRHCPT(q));
        Q2ADVB_HN(RIQ, RLQ, d.A, F, DF);
        RI_[d.i1] += RIQ(1);
        RL_[d.i1] += RLQ(1);
        RI_[d.i2] += RIQ(2);
        RL_[d.i2] += RLQ(2);
      }
      double big = -kBig;
      bool finite = true;
      for (int i = 1; i <= t.nodes; ++i) {
        // Unmarked nodes are given a zero step without dividing, so an empty RL_ there cannot end
        // the loop or delay convergence.
        DTX_[i] = IRIB_[i] == 1 ? 0.0 : RI_[i] / RL_[i];
        if (!std::isfinite(DTX_[i]) || !std::isfinite(HNWTN_[i] + DTX_[i])) finite = false;
        if (std::abs(DTX_[i]) > big) {
          big = std::abs(DTX_[i]);
          last = DTX_[i];
        }
      }
      // Leaving before the update keeps HNWTN_ at its last finite values. One bad node stops the
      // iteration for the whole kind.
      if (!finite) {
        for (int i = 1; i <= t.nodes; ++i)
          if (!std::isfinite(DTX_[i])) last = DTX_[i];
        break;
      }
      // The largest step decides for all nodes, and a step below the limit is not added any more.
      if (big < 1.0E-6) {
        converged = true;
        break;
      }
      for (int i = 1; i <= t.nodes; ++i) HNWTN_[i] += DTX_[i];
    }
    // Heads are stored whether or not the loop converged; unmarked nodes keep what the flag pass
    // decided.
    for (int i = 1; i <= t.nodes; ++i)
      if (IRIB_[i] == 0 && (*t.NP)(i) != 0) HSTAR_((*t.NP)(i)) = HNWTN_[i];
    if (!converged) {
      ++report_.unconverged;
      warn(t.name, it, newton_nodes, last);
      // The run goes on with the last finite iterate; the run-wide record
      // keeps count.
      m_.nonconv.report("FLOW", "LAGRANGIAN BOUNDARY NEWTON", m_.gen.ITIMEG);
    }
  }

  void warn(const char* kind, int iterations, int nodes, double last) {
    Unit* printout = open_printout(m_);
    // Without a printout only the text is dropped; newton() counts the failure either way.
    if (printout == nullptr) return;
    std::string line =
        fortran_format("(1X,A,A,A,I4,A,I6,A)", {"WARNING! LAGRANGIAN BOUNDARY HEADS OF THE ", kind,
                                                " NODES DID NOT CONVERGE: ITERATIONS =", iterations,
                                                ", NEWTON NODES =", nodes, ", LAST STEP ="});
    // A NaN or infinite step is written as words, because the numeric field is meant for finite
    // values.
    line += std::isfinite(last) ? fortran_format("(1P,E12.4)", {last}) : " NOT FINITE";
    printout->write(line);
  }

  Model& m_;
  FlowState& f_;
  FlowBoundaryState& bc_;  // the kinds' tables
  MeshState& ms_;
  const RArr2& XZ_;
  FLOW_CONDITION_COUNTS& flow_counts_;
  RArr1& HSTAR_;
  SideConductance& props_;
  double KGRAV_, CSFE_, SNFE_;
  std::vector<double> RI_, RL_, HNWTN_, DTX_;
  std::vector<int> IRIB_;
  AdvbcReport report_;
};

void river_heads(LagrangianPass& p) { p.river(); }
void cauchy_heads(LagrangianPass& p) { p.cauchy(); }
void neumann_heads(LagrangianPass& p) { p.neumann(); }
void rainfall_seepage_heads(LagrangianPass& p) { p.rainfall_seepage(); }
void dirichlet_heads(LagrangianPass& p) { p.dirichlet(); }

}  // namespace flow_boundary

// HSTAR has to be filled before the call: nodes that no kind touches, and those with a quotient X
// at or below zero, keep the head they came in with.
AdvbcReport ADVBC_H(Model& m, RArr1& HSTAR, SideConductance& props) {
  return flow_boundary::LagrangianPass(m, HSTAR, props).run();
}

}  // namespace qwm
