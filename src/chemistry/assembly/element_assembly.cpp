// The four element assemblies of component transport share one frame: the
// element loop with the side factors, the material, the first element source
// of the element, the gather of the element's nodal and point values, the
// element routine, the scatter of the element matrices into the neighbour
// rows (one slot search per pair of local nodes) and, last, the wells.  A
// variant supplies its element routine, its per-variable gather and its
// scatter table.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "chemistry/assembly/assembly.hpp"
#include "core/kept_slots.hpp"
#include "core/neighbour_slot.hpp"
#include "core/node_matrix.hpp"
#include "core/stop.hpp"
#include "quadrature/advection_q4.hpp"
#include "quadrature/lumped_projection.hpp"
#include "quadrature/point_rules.hpp"
#include "setup/iscn.hpp"
#include "setup/material_rows.hpp"
#include "setup/utilities.hpp"

namespace qwm {

namespace {

// Rate of water-rate profile p of a source or well table; profile 0 is "no
// source".
double water_rate(const RArr2& table, int p, int column) { return p >= 1 ? table(p, column) : 0.0; }

// Bytes of element entries a block of the reactive assemblies holds: small
// enough to stay in the core's cache between the element loop and the
// additions, large enough that each output is written over many rows at once.
constexpr std::size_t kBlockBytes = 256 * 1024;

// The block's capacity for nvar variables, its arrays grown when too small.
void size_block(ElementBlock& b, int nvar) {
  const std::size_t per = sizeof(double) * (16 * 5 + 20 * static_cast<std::size_t>(nvar));
  const std::size_t B = std::clamp<std::size_t>(kBlockBytes / per, 8, 256);
  b.count = 0;
  b.capacity = static_cast<int>(B);
  b.variables = nvar;
  const auto grow = [](auto& x, std::size_t size) {
    if (x.size() < size) x.resize(size);
  };
  const std::size_t V = static_cast<std::size_t>(std::max(nvar, 1));
  grow(b.nen, B);
  grow(b.nodes, 4 * B);
  grow(b.first, 4 * B);
  grow(b.slot, 16 * B);
  grow(b.ops, 16 * 5 * B);
  grow(b.qrx, 16 * B * V);
  grow(b.qr, 4 * B * V);
}

// The wells' rule: the factor F of the sink and whether the load is taken,
// for rate Q and form LGRN.  Returns false when the well adds nothing.
bool well_factor(double Q, int LGRN, double& F, bool& load) {
  if (std::fabs(Q) < 1.0e-99) return false;
  if (LGRN >= 0 && Q < 0.0) return false;
  F = 1.0;
  load = true;
  if (LGRN == -1) {
    F = Q > 0.0 ? 0.0 : -1.0;
    load = Q > 0.0;
  }
  return true;
}

// Row I of slab v of a (slot, node, variable) array: its `len` slots from
// [0], checked once in the checked build.
inline double* slab_row(RArr3& a, int len, int I, int v) {
  bounds_check(3, v, a.extent(3));
  return node_slots(a, len, I) + static_cast<std::int64_t>(v - 1) * a.extent(1) * a.extent(2);
}

inline void clear_slots(double* row, int len) {
  for (int k = 0; k < len; ++k) row[k] = 0.0;
}

// Zero read through a volatile, so that a clearing loop stays a loop of
// plain stores (the additions right after it read those entries back; a
// library fill of a few entries costs a call and wide stores that the reads
// cannot take their values from).
const volatile double kOpaqueZero = 0.0;
inline void clear_row_slots(double* row, int len, double zero) {
  for (int k = 0; k < len; ++k) row[k] = zero;
}

// A hint that the `len` slots from `row` are written soon (the lines of its
// first, middle and last slot: all of a row of up to 24 slots).  len >= 1
// (a row of a node of an element holds the node itself).  Neither a loop nor
// a test: with them the compiler drops the requests.
inline void prefetch_slots(const double* row, int len) {
  __builtin_prefetch(row, 1);
  __builtin_prefetch(row + len / 2, 1);
  __builtin_prefetch(row + (len - 1), 1);
}

// How many elements ahead the loop asks for the rows it has not reached.
constexpr int kRowLookahead = 2;
// ... and for the nodal values of the gather (a variant that holds back its
// additions).
constexpr int kGatherLookahead = 6;

// The axis rows of this call: the axis nodes of the section under the flow's
// nodal rule (the projection frame's test), their index, rows cleared over
// the used slots.  Null when the section has none.
AxisRows* prepare_axis(const AssemblySettings& s, AxisRows& a, const AssemblyFields& f, int nvar) {
  a.nodes.clear();
  const ProjectionMesh pm{f.XZ, f.IE, s.NNP, s.NEL};
  const bool nodal = nodal_rule(s.quad.IQUARF);
  if (!mesh_has_axis_nodes(pm, s.quad.CYLIND, nodal)) return nullptr;
  a.index.assign(static_cast<std::size_t>(s.NNP) + 1, 0);
  for (int n = 1; n <= s.NNP; ++n)
    if (axis_node(pm, s.quad.CYLIND, nodal, n)) {
      a.nodes.push_back(n);
      a.index[static_cast<std::size_t>(n)] = static_cast<int>(a.nodes.size());
    }
  const int count = static_cast<int>(a.nodes.size());
  const std::int64_t slots = f.LRN.extent(1);
  for (RArr2* r : {&a.MMTRX, &a.MMTRXT, &a.DMTRX, &a.SMTRX, &a.VMTRX}) {
    if (r->extent(1) != slots || r->extent(2) < count) r->allocate(slots, count);
    for (int j = 1; j <= count; ++j)
      for (int k = 1; k <= s.NJBD; ++k) (*r)(k, j) = 0.0;
  }
  if (a.RLD.extent(1) < count || a.RLD.extent(2) < nvar)
    a.RLD.allocate(std::max<std::int64_t>(count, a.RLD.extent(1)),
                   std::max<std::int64_t>(nvar, a.RLD.extent(2)));
  for (int v = 1; v <= nvar; ++v)
    for (int j = 1; j <= count; ++j) a.RLD(j, v) = 0.0;
  return &a;
}

// What the gather reads of a node, adjacent per node in the work and formed
// once per call with the operations the gather of an element corner did (so
// the same bits): coordinates, velocity, consolidation factor, head rate,
// time-weighted head, step length (1 / DTI; infinite for a steady call, whose
// mass term over the step the element routines take as 0) and mineral
// volume.  Values a variant does not read are left out.
enum NodeValue : int { kX, kZ, kVX, kVZ, kCN, kDHDT, kHW, kDTQ, kPHI, kNodeValues };

template <class V>
const double* node_values(const AssemblySettings& s, TransportAssemblyWork& w,
                          const AssemblyFields& f, View1<const double> DTI) {
  const std::size_t size = static_cast<std::size_t>(kNodeValues) * static_cast<std::size_t>(s.NNP);
  if (w.node_values.size() < size) w.node_values.resize(size);
  double* p = w.node_values.data();
  for (int I = 1; I <= s.NNP; ++I, p += kNodeValues) {
    p[kX] = f.XZ(I, 1);
    p[kZ] = f.XZ(I, 2);
    if constexpr (V::velocity) {
      p[kVX] = f.VXZ(I, 1);
      p[kVZ] = f.VXZ(I, 2);
    }
    p[kCN] = f.CNSLDA(I);
    p[kDHDT] = f.DHDT(I);
    p[kHW] = f.HW(I);
    if constexpr (V::time_increment)
      p[kDTQ] = DTI(I) != 0.0 ? 1.0 / DTI(I) : std::numeric_limits<double>::infinity();
    double phi = 0.0;
    if constexpr (V::minerals) phi = species::mineral_volume(f.ISCN, f.CMINER, f.VOLMOL, s.NOSP, I);
    p[kPHI] = phi;
  }
  return w.node_values.data();
}

// The frame.  V provides:
//   sets_sides, velocity, time_increment   (what the gather fills)
//   clear_row(I)                            zeroing of node I's rows of the outputs
//   blocked                                 whether add holds the additions back
//   prefetch_row(I)                         a hint that node I's rows are written soon
//                                           (a variant that adds at once)
//   source(L)                               per-variable source values (L 0: none)
//   node(P, I)                              per-variable nodal values
//   element(M, nen, wsd, quad)              the element routine under options quad
//   axis_rows                               whether the plane rows of axis nodes are kept
//   axis_scatter(P, T, j, k), axis_load(P, j), axis_well(L, j, Q), axis_sink(k, j, x)
//                                           the same into column j of the axis rows
//   add(nen, nodes, slot, first)            the element's additions to the outputs, entry
//                                           (P, T) at slot slot[4 (P - 1) + T - 1] + 1 of node
//                                           nodes[P - 1]'s row, whose rows are cleared
//                                           first when first[P - 1] (the loop's first
//                                           reach of that node); a variant may hold
//                                           them back in a block of elements
//   flush()                                 the additions held back, in element order
//   well(L, I, Q, load)                     the load of well L at node I
// Each output row is cleared just before its first addition (the row is then
// in cache for the additions), the rows of nodes in no element after the
// loop; a stop in the loop leaves the elements before it added and clears
// the rows not reached.
//
// Changing a term: the additions are made at once (Extent, Sorbing) or held
// back in a block and made in element order (Reactive, whose flush adds two
// outputs at a time).  A change of the additions is made in both paths alike,
// with the same operands in the same order, so that each output entry keeps
// one sum in element order (a reordered sum or a fused product changes the
// last bit).  The ASEMBL tests of tests/chemistry/assembly (the reaction
// rows "added in element order to bits and signs", "stale outputs give the
// bits of a fresh call") check that bit for bit; a change meant to alter
// results is then re-pinned: regenerate the end-to-end cases it moves with
// scripts/bless-case and review every changed line.
template <class V>
void assemble(const AssemblySettings& s, TransportAssemblyWork& w, const AssemblyFields& f, V& v,
              View1<const double> DTI) {
  std::vector<unsigned char>& reached = w.reached;
  reached.assign(static_cast<std::size_t>(s.NNP) + 1, 0);
  const auto clear_rest = [&] {
    for (int I = 1; I <= s.NNP; ++I)
      if (!reached[static_cast<std::size_t>(I)]) v.clear_row(I);
  };
  AxisRows* axis = nullptr;
  if constexpr (V::axis_rows) axis = prepare_axis(s, v.axis_store(), f, v.variables());
  QuadOptions plane = s.quad;
  plane.CYLIND = 0.0;
  TransportElementInput& in = w.in;
  const int col = s.NOSP + 1;
  int nodes[4] = {0, 0, 0, 0};
  const double* nv = node_values<V>(s, w, f, DTI);
  const auto node_row = [nv, &s](int I) {
    assert(I >= 1 && I <= s.NNP);
    (void)s;
    return nv + static_cast<std::ptrdiff_t>(I - 1) * kNodeValues;
  };
  const bool keep = w.slots.prepare(f.LRN, s.NNP, s.NJBD, s.NEL);
  // (the gather reads the four points of an element's column)
  if (s.NEL > 0) {
    for (const RArr2* x : {&f.TH, &f.DTH, &f.DTHDT, &f.EFFPOR, &f.GRHOVM, &f.RHOM})
      bounds_check(1, 4, x->extent(1));
    bounds_check(1, 3, f.AKDC.extent(1));
    bounds_check(2, 4, f.AKDC.extent(2));
  }
  const std::ptrdiff_t ka = f.AKDC.extent(1);  // from one point to the next
  try {
    for (int M = 1; M <= s.NEL; ++M) {
      if constexpr (!V::blocked) {
        if (M + kRowLookahead <= s.NEL) {
          const int Ma = M + kRowLookahead;
          const int na = f.IE(Ma, 4) != 0 ? 4 : 3;
          for (int P = 1; P <= na; ++P) {
            const int I = f.IE(Ma, P);
            if (!reached[static_cast<std::size_t>(I)]) v.prefetch_row(I);
          }
        }
      } else if (M + kGatherLookahead <= s.NEL) {
        // The node values the gather reads for a later element (both lines
        // of a node's values).
        const int Ma = M + kGatherLookahead;
        for (int P = 1; P <= 4; ++P) {
          const double* p =
              nv + static_cast<std::ptrdiff_t>(std::max(f.IE(Ma, P), 1) - 1) * kNodeValues;
          __builtin_prefetch(p);
          __builtin_prefetch(p + (kNodeValues - 1));
        }
      }
      const int nen = f.IE(M, 4) != 0 ? 4 : 3;
      if constexpr (V::sets_sides)
        for (int k = 1; k <= 4; ++k) w.wsd(k) = k <= nen ? f.WETAB(k, M) : 0.0;
      const int mat = material(f.IE, M);
      in.ALPHAP = f.PROP(prop::kMediumCompressibility, mat);
      in.BETAP = f.PROP(prop::kWaterCompressibility, mat);
      in.PORNE = f.PROP(prop::kPorosity, mat);
      in.ARCHIE = f.PROP(prop::kArchie, mat);
      v.material(mat);

      int src = 0;
      for (int L = 1; L <= s.NSELC; ++L)
        if (f.LES(L) == M) {
          src = L;
          break;
        }
      in.SOSQ = src ? water_rate(f.SOS, f.ISTYP(src, col), col) : 0.0;
      in.RHSTRQ = src ? f.RHSTRM(src) : 0.0;
      v.source(src);

      // The element's point values: column M of each (point, element) table.
      const double* th = &f.TH(1, M);
      const double* dth = &f.DTH(1, M);
      const double* dthdt = &f.DTHDT(1, M);
      const double* efpor = &f.EFFPOR(1, M);
      const double* grhov = &f.GRHOVM(1, M);
      const double* rho = &f.RHOM(1, M);
      const double* ak = &f.AKDC(1, 1, M);
      nodes[3] = 0;
      for (int P = 1; P <= nen; ++P) {
        const int I = f.IE(M, P);
        nodes[P - 1] = I;
        const double* p = node_row(I);
        in.XQ(P) = p[kX];
        in.ZQ(P) = p[kZ];
        if constexpr (V::velocity) {
          in.VXQ(P) = p[kVX];
          in.VZQ(P) = p[kVZ];
        }
        in.CNSLDAG(P) = p[kCN];
        in.DHDTG(P) = p[kDHDT];
        in.HWG(P) = p[kHW];
        if constexpr (V::time_increment) in.DTQ(P) = p[kDTQ];
        in.THG(P) = th[P - 1];
        in.DTHG(P) = dth[P - 1];
        in.DTHDTG(P) = dthdt[P - 1];
        in.EFPORG(P) = efpor[P - 1];
        in.GRHOVG(P) = grhov[P - 1];
        in.RHOG(P) = rho[P - 1];
        in.AKXG(P) = ak[ka * (P - 1)];
        in.AKZG(P) = ak[ka * (P - 1) + 1];
        in.AKXZG(P) = ak[ka * (P - 1) + 2];
        in.PHIMRQ(P) = p[kPHI];
        v.node(P, I);
      }
      // A triangle's fourth entries (read by no triangle routine) zero, not
      // left from the element before: the element memo compares every byte.
      if (nen == 3) {
        for (Vec4* x :
             {&in.XQ, &in.ZQ, &in.CNSLDAG, &in.DHDTG, &in.HWG, &in.THG, &in.DTHG, &in.DTHDTG,
              &in.EFPORG, &in.GRHOVG, &in.RHOG, &in.AKXG, &in.AKZG, &in.AKXZG, &in.PHIMRQ})
          (*x)(4) = 0.0;
        if constexpr (V::velocity) in.VXQ(4) = in.VZQ(4) = 0.0;
        if constexpr (V::time_increment) in.DTQ(4) = 0.0;
      }

      v.element(M, nen, w.wsd, s.quad);

      // slot[4 (P - 1) + T - 1]: the slot (from 0) of local node T in the
      // row of local node P.
      int slot[16];
      w.slots.element(keep, M, nodes, nen, slot, [&](int iq, int jq) {
        const int k = slot_in_row(node_slots(f.LRN, s.NJBD, nodes[iq]), s.NJBD, nodes[jq]);
        if (k == s.NJBD) [[unlikely]]
          missing_neighbour_stop(nodes[iq], nodes[jq], M, jq + 1, s.printout, "TRANSPORT");
        return k;
      });
      bool first[4] = {false, false, false, false};
      for (int P = 1; P <= nen; ++P) {
        unsigned char& r = reached[static_cast<std::size_t>(nodes[P - 1])];
        first[P - 1] = r == 0;
        r = 1;
      }
      v.add(nen, nodes, slot, first);

      // The plane rows of the element's axis nodes.
      if constexpr (V::axis_rows) {
        if (axis != nullptr) {
          bool on_axis = false;
          for (int P = 1; P <= nen; ++P)
            on_axis = on_axis || axis->index[static_cast<std::size_t>(nodes[P - 1])] != 0;
          if (on_axis) {
            v.element(M, nen, w.wsd, plane);
            for (int P = 1; P <= nen; ++P) {
              const int j = axis->index[static_cast<std::size_t>(nodes[P - 1])];
              if (j == 0) continue;
              v.axis_load(P, j);
              for (int T = 1; T <= nen; ++T) v.axis_scatter(P, T, j, slot[4 * (P - 1) + T - 1] + 1);
            }
          }
        }
      }
    }
  } catch (...) {
    v.flush();
    clear_rest();
    throw;
  }
  v.flush();
  clear_rest();

  const double divisor = std::pow(kTwoPi, s.quad.CYLIND);
  for (int L = 1; L <= s.NWNPC; ++L) {
    const int I = f.NPW(L);
    const double Q = water_rate(f.WSS, f.IWTYP(L, col), col) / divisor;
    double F = 0.0;
    bool load = false;
    if (!well_factor(Q, s.quad.LGRN, F, load)) continue;
    // In the Lagrangian step every term carries the tracked time, the
    // wells their node's.
    double tau = 1.0;
    if constexpr (V::tracked_wells) tau = 1.0 / DTI(I);
    if (load) v.well(L, I, Q * tau);
    const double sink = (((F * Q) * f.RHSTRN(L)) / f.RHSTRW(L)) * tau;
    int j = 0;
    if constexpr (V::axis_rows)
      if (axis != nullptr) j = axis->index[static_cast<std::size_t>(I)];
    if (j != 0 && load) v.axis_well(L, j, Q * tau);
    for (int k = 1; k <= s.NJBD; ++k)
      if (f.LRN(k, I) == I) {
        v.sink(k, I, sink);
        if (j != 0) v.axis_sink(k, j, sink);
      }
  }
}

// The additions of one element at once, row by row: the form of the
// variants that write few outputs.
template <class V>
void add_now(V& v, int nen, const int* nodes, const int* slot, const bool* first) {
  for (int P = 1; P <= nen; ++P) {
    const int I = nodes[P - 1];
    if (first[P - 1]) v.clear_row(I);
    v.load(P, I);
    v.scatter_row(P, I, slot + 4 * (P - 1), nen);
  }
}

// SMTRX entry of the reactive and equilibrium-rate forms.
template <class Q>
double s_entry(int LGRN, const Q& q, int P, int T) {
  if (LGRN >= 0) return (((q.QB(P, T) + q.QQ(P, T)) + q.QE(P, T)) - q.QBTA(P, T)) - q.QC(P, T);
  if (LGRN == -1) return q.QB(P, T) + q.QQ(P, T);
  return 0.0;
}

// The operator rows SMTRX, VMTRX, DMTRX, MMTRX of the non-reactive and
// equilibrium-rate forms: clearing, the hint, and the additions of row P of
// the element matrices q at node I (the dispersion entry by the form).
struct OperatorRows {
  RArr2 &S, &V, &D, &M;
  int n;  // NJBD
  void clear(int I) {
    for (RArr2* x : {&S, &V, &D, &M}) clear_slots(node_slots(*x, n, I), n);
  }
  void prefetch(int I) const {
    for (RArr2* x : {&S, &V, &D, &M}) prefetch_slots(node_slots(*x, n, I), n);
  }
  template <class Q, class Dispersion>
  void scatter(int LGRN, const Q& q, int P, int I, const int* slot, int nen,
               Dispersion dispersion) {
    double* sm = node_slots(S, n, I);
    double* vm = node_slots(V, n, I);
    double* dm = node_slots(D, n, I);
    double* mm = node_slots(M, n, I);
    for (int T = 1; T <= nen; ++T) {
      const int k = slot[T - 1];
      sm[k] += s_entry(LGRN, q, P, T);
      vm[k] += q.QV(P, T);
      dm[k] += dispersion(P, T);
      mm[k] += q.QA(P, T);
    }
  }
};

// Reactive path and its Lagrangian step: all NOCM + NOKIV variables at once.
template <bool Lagrangian>
struct Reactive {
  static constexpr bool sets_sides = !Lagrangian;
  static constexpr bool tracked_wells = Lagrangian;
  static constexpr bool velocity = !Lagrangian;
  static constexpr bool time_increment = true;
  static constexpr bool minerals = true;
  static constexpr bool axis_rows = Lagrangian;
  static constexpr bool blocked = true;
  const AssemblySettings& s;
  TransportAssemblyWork& w;
  const ReactiveInputs& r;
  ReactiveOutputs& o;
  int nvar;

  int variables() const { return 0; }
  AxisRows& axis_store() { return w.axis; }

  void clear_row(int I) {
    for (int v = 1; v <= nvar; ++v) o.RLD(I, v) = 0.0;
    const int n = s.NJBD;
    if constexpr (Lagrangian)
      clear_slots(node_slots(o.AMTRX, n, I), n);
    else
      clear_slots(node_slots(o.VMTRX, n, I), n);
    for (RArr2* x : {&o.SMTRX, &o.DMTRX, &o.MMTRX, &o.MMTRXT}) clear_slots(node_slots(*x, n, I), n);
    for (int v = 1; v <= nvar; ++v) clear_slots(slab_row(o.RMTRX, n, I, v), n);
  }
  void material(int) {}
  bool sources_zero = false;  // w.var.SQ holds zeros for all variables
  void source(int L) {
    if (L == 0 && sources_zero) return;
    for (int v = 1; v <= nvar; ++v) w.var.SQ(v) = L ? r.SCOLD(L, v) : 0.0;
    sources_zero = L == 0;
  }
  // The mobile components have no reaction terms: set once per call.
  void clear_component_terms() {
    for (int v = 1; v <= s.NOCM; ++v)
      for (int P = 1; P <= 4; ++P) w.var.QRL(P, v) = w.var.TR(P, v) = 0.0;
  }
  void node(int P, int I) {
    for (int v = s.NOCM + 1; v <= nvar; ++v) {
      const int j = v - s.NOCM;
      double ql = 0.0, tr = 0.0;
      if (s.IALT == 0) {
        ql = r.ALHS(I, j);
        tr = r.RHS(I, j);
      } else if (s.IAPC == 1) {
        tr = r.TRKIVP(I, j);
      }
      w.var.QRL(P, v) = ql;
      w.var.TR(P, v) = tr;
    }
  }
  // The element routine writes each variable's load and reaction matrix
  // straight into the block's entry of the element (the next free one).
  void element(int, int nen, const SideWeights& wsd, const QuadOptions& quad) {
    ElementBlock& b = w.block;
    const std::size_t first = static_cast<std::size_t>(b.count) * static_cast<std::size_t>(nvar);
    const VariableTargets to{b.qr.data() + 4 * first, b.qrx.data() + 16 * first};
    if constexpr (Lagrangian) {
      if (nen == 4)
        Q4_L(quad, w.in, s.DELT, s.NOCM, s.NOKIV, w.var, to, w.ql);
      else
        Q3_L(quad, w.in, s.DELT, s.NOCM, s.NOKIV, w.var, to, w.ql);
    } else {
      if (nen == 4) {
        Q4(quad, wsd, w.in, s.NOCM, s.NOKIV, w.var, to, w.q);
        if (nine_point_advection(quad))
          Q4VH(quad, wsd, w.in.XQ, w.in.ZQ, w.in.VXQ, w.in.VZQ, w.q.QV);
      } else {
        Q3(quad, wsd, w.in, s.NOCM, s.NOKIV, w.var, to, w.q);
      }
    }
  }
  // The element's entries into the block; the block's additions when full.
  void add(int nen, const int* nodes, const int* slot, const bool* first) {
    // clang-format off
    const auto& q = [this]() -> const auto& {
      if constexpr (Lagrangian) return w.ql; else return w.q;
    }();
    // clang-format on
    ElementBlock& b = w.block;
    const std::size_t e = static_cast<std::size_t>(b.count);
    const std::size_t B = static_cast<std::size_t>(b.capacity);
    // (all four local nodes' nodes, slots and flags, used or not: fixed-size
    // copies)
    b.nen[e] = nen;
    std::memcpy(&b.nodes[4 * e], nodes, 4 * sizeof(int));
    std::memcpy(&b.slot[16 * e], slot, 16 * sizeof(int));
    for (int P = 0; P < 4; ++P) b.first[4 * e + P] = first[P] ? 1 : 0;
    double* op = &b.ops[16 * e];
    const std::size_t m = 16 * B;  // from one matrix to the next
    for (int P = 1; P <= nen; ++P)
      for (int T = 1; T <= nen; ++T) {
        const std::size_t i = static_cast<std::size_t>((P - 1) + 4 * (T - 1));
        op[i] = s_entry(s.quad.LGRN, q, P, T);
        if constexpr (Lagrangian)
          op[m + i] = q.QAA(P, T);
        else
          op[m + i] = q.QV(P, T);
        op[2 * m + i] = q.QC(P, T) + q.QCCSD(P, T);
        op[3 * m + i] = q.QA(P, T);
        op[4 * m + i] = q.QAT(P, T);
      }
    // (each variable's load and reaction matrix the element routine has
    // written into the block)
    const Pass first_pass = pass(0);
    for (int P = 0; P < nen; ++P)
      prefetch_slots(first_pass.base + (nodes[P] - 1) * first_pass.stride, first_pass.len);
    if (++b.count == b.capacity) flush();
  }
  // The outputs in the order the block writes them (passes 0 .. 4 the
  // operator matrices, then per variable its load column and its slab): node
  // I's row of pass p starts at base + (I - 1) stride and has len entries.
  struct Pass {
    double* base;
    std::int64_t stride, nodes;
    int len;
    double* row(int I) const {
      bounds_check(2, I, nodes);
      return base + (static_cast<std::int64_t>(I) - 1) * stride;
    }
  };
  int passes() const { return 5 + 2 * nvar; }
  Pass pass(int p) const {
    const int n = s.NJBD;
    const auto rows = [n](RArr2& X) {
      if (n > 0) bounds_check(1, n, X.extent(1));
      return Pass{X.data(), X.extent(1), X.extent(2), n};
    };
    switch (p) {
      case 0: return rows(o.SMTRX);
      case 1: return Lagrangian ? rows(o.AMTRX) : rows(o.VMTRX);
      case 2: return rows(o.DMTRX);
      case 3: return rows(o.MMTRX);
      case 4: return rows(o.MMTRXT);
      default: break;
    }
    const int v = (p - 5) / 2 + 1;
    if ((p - 5) % 2 == 0) {
      bounds_check(2, v, o.RLD.extent(2));
      return Pass{o.RLD.data() + static_cast<std::int64_t>(v - 1) * o.RLD.extent(1), 1,
                  o.RLD.extent(1), 1};
    }
    bounds_check(3, v, o.RMTRX.extent(3));
    if (n > 0) bounds_check(1, n, o.RMTRX.extent(1));
    const std::int64_t slab = o.RMTRX.extent(1) * o.RMTRX.extent(2);
    return Pass{o.RMTRX.data() + static_cast<std::int64_t>(v - 1) * slab, o.RMTRX.extent(1),
                o.RMTRX.extent(2), n};
  }
  // Pass of the m-th matrix written (m < 5 the operator matrices, then the
  // slabs) and where its entries (P, T) of element e are:
  // vals[step(m) e + P + 4 T].
  int row_pass(int m) const { return m < 5 ? m : 6 + 2 * (m - 5); }
  const double* entries(int m) const {
    const std::size_t B = static_cast<std::size_t>(w.block.capacity);
    return m < 5 ? &w.block.ops[16 * B * static_cast<std::size_t>(m)]
                 : &w.block.qrx[16 * static_cast<std::size_t>(m - 5)];
  }
  std::size_t step(int m) const { return m < 5 ? 16 : 16 * static_cast<std::size_t>(nvar); }
  // The block's additions, two outputs at a time (two independent chains of
  // additions), its elements in order (so every entry takes its
  // contributions in the element order); while two outputs are written, the
  // rows of the next two are asked for where a node is first reached (a row
  // reached before was written a band of elements ago and is mostly still
  // in cache: asking for it again costs more requests than it saves).  The
  // load columns last.
  void flush() {
    ElementBlock& b = w.block;
    const int nb = b.count;
    if (nb == 0) return;
    b.count = 0;
    const int n = s.NJBD;
    const double zero = kOpaqueZero;
    const int nm = 5 + nvar;
    for (int m = 0; m < nm; m += 2) {
      const bool two = m + 1 < nm;
      const Pass c1 = pass(row_pass(m));
      const Pass c2 = pass(row_pass(two ? m + 1 : m));
      // (the last pair asks for the first load column's rows)
      const Pass n1 = m + 2 < nm ? pass(row_pass(m + 2)) : pass(5);
      const Pass n2 = m + 3 < nm ? pass(row_pass(m + 3)) : n1;
      const double* v1 = entries(m);
      const double* v2 = entries(two ? m + 1 : m);
      const std::size_t e1 = step(m), e2 = step(two ? m + 1 : m);
      const bool adds1 = !(Lagrangian && m == 1 && s.quad.LGRN != 1);
      const bool adds2 = two && !(Lagrangian && m + 1 == 1 && s.quad.LGRN != 1);
      // (the reaction matrices of the mobile components are zero: worth a
      // look before adding; a kinetic variable's seldom are)
      const bool zero1 = m >= 5 && m - 5 < s.NOCM;
      const bool zero2 = m + 1 >= 5 && m + 1 - 5 < s.NOCM;
      // One element's additions, its node count a constant (unrolled loops).
      const auto element = [&]<int nen>(int e) {
        // (a reaction matrix of zeros adds nothing)
        const bool a1 = adds1 && !(zero1 && all_zero(v1 + e1 * e, 16));
        const bool a2 = adds2 && !(zero2 && all_zero(v2 + e2 * e, 16));
        for (int P = 0; P < nen; ++P) {
          const int I = b.nodes[4 * e + P];
          double* r1 = c1.row(I);
          double* r2 = c2.row(I);
          if (b.first[4 * e + P]) {
            prefetch_slots(n1.base + (static_cast<std::int64_t>(I) - 1) * n1.stride, n1.len);
            prefetch_slots(n2.base + (static_cast<std::int64_t>(I) - 1) * n2.stride, n2.len);
            clear_row_slots(r1, n, zero);
            if (two) clear_row_slots(r2, n, zero);
          }
          const int* sl = &b.slot[16 * e + 4 * P];
          const double* x1 = v1 + e1 * e + P;
          const double* x2 = v2 + e2 * e + P;
          if (a1 && a2) {
            for (int T = 0; T < nen; ++T) {
              r1[sl[T]] += x1[4 * T];
              r2[sl[T]] += x2[4 * T];
            }
          } else if (a1) {
            for (int T = 0; T < nen; ++T) r1[sl[T]] += x1[4 * T];
          } else if (a2) {
            for (int T = 0; T < nen; ++T) r2[sl[T]] += x2[4 * T];
          }
        }
      };
      for (int e = 0; e < nb; ++e) {
        if (b.nen[e] == 4)
          element.template operator()<4>(e);
        else
          element.template operator()<3>(e);
      }
    }
    const std::size_t V = static_cast<std::size_t>(nvar);
    for (int v = 1; v <= nvar; ++v) {
      const Pass cur = pass(5 + 2 * (v - 1));
      const double* qr = &b.qr[4 * static_cast<std::size_t>(v - 1)];
      for (int e = 0; e < nb; ++e) {
        const double* q = qr + 4 * V * static_cast<std::size_t>(e);
        const bool adds = !(v <= s.NOCM && all_zero(q, 4));
        for (int P = 0; P < b.nen[e]; ++P) {
          double* x = cur.row(b.nodes[4 * e + P]);
          if (b.first[4 * e + P]) *x = zero;
          if (adds) *x += q[P];
        }
      }
    }
  }
  void well(int L, int I, double Q) {
    for (int v = 1; v <= nvar; ++v) o.RLD(I, v) += Q * r.WCOLD(L, v);
  }
  void sink(int k, int I, double x) { o.SMTRX(k, I) += x; }
  // The Lagrangian step's axis rows: the storage and operator terms (the
  // old-time nodal terms leave the load out).
  void axis_load(int, int) {}
  void axis_scatter(int P, int T, int j, int k) {
    AxisRows& a = w.axis;
    const auto& q = w.ql;
    a.SMTRX(k, j) += s_entry(s.quad.LGRN, q, P, T);
    a.DMTRX(k, j) += q.QC(P, T) + q.QCCSD(P, T);
    a.MMTRX(k, j) += q.QA(P, T);
    a.MMTRXT(k, j) += q.QAT(P, T);
  }
  void axis_well(int, int, double) {}
  void axis_sink(int k, int j, double x) { w.axis.SMTRX(k, j) += x; }
};

// Equilibrium-rate operator: loads stored with a negative sign.
struct Extent {
  static constexpr bool sets_sides = true;
  static constexpr bool tracked_wells = false;
  static constexpr bool velocity = true;
  static constexpr bool time_increment = false;
  static constexpr bool minerals = true;
  static constexpr bool axis_rows = true;
  static constexpr bool blocked = false;
  const AssemblySettings& s;
  TransportAssemblyWork& w;
  const ExtentInputs& r;
  ExtentOutputs& o;

  int variables() const { return s.NOEQR; }
  AxisRows& axis_store() { return w.axis_extent; }

  OperatorRows rows{o.SMTRX, o.VMTRX, o.DMTRX, o.MMTRX, s.NJBD};

  void clear_row(int I) {
    for (int v = 1; v <= s.NOEQR; ++v) o.RLDR(I, v) = 0.0;
    rows.clear(I);
  }
  void prefetch_row(int I) const {
    for (int v = 1; v <= s.NOEQR; ++v) __builtin_prefetch(&o.RLDR(I, v), 1);
    rows.prefetch(I);
  }
  void material(int) {}
  void source(int L) {
    for (int v = 1; v <= s.NOEQR; ++v) w.var.SQ(v) = L ? r.SCOLDR(L, v) : 0.0;
  }
  void node(int P, int I) {
    for (int v = 1; v <= s.NOEQR; ++v) w.var.TR(P, v) = r.DKRTER(I, v);
  }
  void element(int, int nen, const SideWeights& wsd, const QuadOptions& quad) {
    if (nen == 4)
      Q4R(quad, wsd, w.in, s.NOEQR, w.var, w.qr);
    else
      Q3R(quad, wsd, w.in, s.NOEQR, w.var, w.qr);
  }
  void load(int P, int I) {
    for (int v = 1; v <= s.NOEQR; ++v) o.RLDR(I, v) -= w.var.QR(P, v);
  }
  void scatter_row(int P, int I, const int* slot, int nen) {
    const auto& q = w.qr;
    rows.scatter(s.quad.LGRN, q, P, I, slot, nen,
                 [&q](int i, int j) { return q.QC(i, j) + q.QCCSD(i, j); });
  }
  void add(int nen, const int* nodes, const int* slot, const bool* first) {
    add_now(*this, nen, nodes, slot, first);
  }
  void flush() {}
  void well(int L, int I, double Q) {
    for (int v = 1; v <= s.NOEQR; ++v) o.RLDR(I, v) -= Q * r.WCOLDR(L, v);
  }
  void sink(int k, int I, double x) { o.SMTRX(k, I) += x; }
  void axis_load(int P, int j) {
    for (int v = 1; v <= s.NOEQR; ++v) w.axis_extent.RLD(j, v) -= w.var.QR(P, v);
  }
  void axis_scatter(int P, int T, int j, int k) {
    AxisRows& a = w.axis_extent;
    const auto& q = w.qr;
    a.SMTRX(k, j) += s_entry(s.quad.LGRN, q, P, T);
    a.VMTRX(k, j) += q.QV(P, T);
    a.DMTRX(k, j) += q.QC(P, T) + q.QCCSD(P, T);
    a.MMTRX(k, j) += q.QA(P, T);
  }
  void axis_well(int L, int j, double Q) {
    for (int v = 1; v <= s.NOEQR; ++v) w.axis_extent.RLD(j, v) -= Q * r.WCOLDR(L, v);
  }
  void axis_sink(int k, int j, double x) { w.axis_extent.SMTRX(k, j) += x; }
};

// Non-reactive path: one variable with sorption and decay.
struct Sorbing {
  static constexpr bool sets_sides = true;
  static constexpr bool tracked_wells = false;
  static constexpr bool velocity = true;
  static constexpr bool time_increment = false;
  static constexpr bool minerals = false;
  static constexpr bool axis_rows = false;
  static constexpr bool blocked = false;
  const AssemblySettings& s;
  TransportAssemblyWork& w;
  const SorbingInputs& r;
  SorbingOutputs& o;

  OperatorRows rows{o.SMTRX, o.VMTRX, o.DMTRX, o.MMTRX, s.NJBD};

  void clear_row(int I) {
    o.RLD(I) = 0.0;
    rows.clear(I);
  }
  void prefetch_row(int I) const {
    __builtin_prefetch(&o.RLD(I), 1);
    rows.prefetch(I);
  }
  void material(int mat) {
    SorptionDecayInput& d = w.sd;
    const int iv = r.IV;
    const bool parent = iv > 1;
    d.RKDQ(1) = r.PROPKD(1, iv, mat);
    d.RKDQ(2) = parent ? r.PROPKD(1, iv - 1, mat) : 0.0;
    d.DCYQ(1) = r.PROPKD(2, iv, mat);
    d.DCYQ(2) = parent ? r.PROPKD(2, iv - 1, mat) : 0.0;
    d.RATQ(1) = r.PROPKD(3, iv, mat);
    d.RATQ(2) = r.PROPKD(4, iv, mat);
    d.SBPQ(1) = r.PROPKD(5, iv, mat);
    d.SBPQ(2) = parent ? r.PROPKD(5, iv - 1, mat) : 0.0;
  }
  void source(int L) { w.sd.SQ = L ? r.SCOLD(L) : 0.0; }
  void node(int P, int I) {
    w.sd.TWKQ(P) = r.TWK(I);
    w.sd.TPKQ(P) = r.TPK(I);
  }
  void element(int M, int nen, const SideWeights& wsd, const QuadOptions& quad) {
    // A linear isotherm gives matrices that do not depend on the iterate
    // (the retardation is a constant and the linearisation adds no load):
    // the key leaves the iterate out, so every iteration of a step and, under
    // steady flow, every step reuses them.
    SorptionDecayInput sd = w.sd;
    if (quad.IOPSRB == 1) sd.TWKQ.zero();
    if (nen == 3) sd.TWKQ(4) = sd.TPKQ(4) = 0.0;
    w.sorbing.get(
        M, w.qs,
        [&] {
          if (nen == 4)
            Q4_S(quad, wsd, w.in, w.sd, w.qs);
          else
            Q3_S(quad, wsd, w.in, w.sd, w.qs);
        },
        nen, quad, wsd, w.in, sd);
    check_isotherm(M, nen);
  }
  // An isotherm outside its domain (a Freundlich exponent below 1 at u <= 0,
  // a negative u with a non-integer exponent, Langmuir at 1 + K u = 0) gives
  // a non-finite retardation or sorbed amount; the run stops there.
  void check_isotherm(int M, int nen) const {
    const auto& q = w.qs;
    for (int i = 1; i <= nen; ++i) {
      double bad = q.QR(i);
      bool finite = std::isfinite(bad);
      for (int j = 1; j <= nen && finite; ++j)
        for (double x : {q.QA(i, j), q.QCS(i, j), q.QCSL(i, j), q.QCCSD(i, j)})
          if (!std::isfinite(x)) {
            bad = x;
            finite = false;
            break;
          }
      if (finite) continue;
      throw Stop("ASEMBL_S: THE ISOTHERM OF VARIABLE " + std::to_string(r.IV) + " IN ELEMENT " +
                 std::to_string(M) + " IS NOT FINITE (" + std::to_string(bad) +
                 "); CHECK THE ISOTHERM PARAMETERS AND THE CONCENTRATIONS");
    }
  }
  void load(int P, int I) { o.RLD(I) += w.qs.QR(P); }
  void scatter_row(int P, int I, const int* slot, int nen) {
    const auto& q = w.qs;
    rows.scatter(s.quad.LGRN, q, P, I, slot, nen,
                 [&q](int i, int j) { return (q.QCS(i, j) + q.QCCSD(i, j)) + q.QCSL(i, j); });
  }
  void add(int nen, const int* nodes, const int* slot, const bool* first) {
    add_now(*this, nen, nodes, slot, first);
  }
  void flush() {}
  void well(int L, int I, double Q) { o.RLD(I) += Q * r.WCOLD(L); }
  void sink(int k, int I, double x) { o.SMTRX(k, I) += x; }
  int variables() const { return 0; }
  AxisRows& axis_store() { return w.axis; }
  void axis_load(int, int) {}
  void axis_scatter(int, int, int, int) {}
  void axis_well(int, int, double) {}
  void axis_sink(int, int, double) {}
};

}  // namespace

void ASEMBL(const AssemblySettings& s, TransportAssemblyWork& w, const AssemblyFields& f,
            const ReactiveInputs& in, ReactiveOutputs& out) {
  const int nvar = s.NOCM + s.NOKIV;
  check_variable_capacity("NOCM + NOKIV", nvar, w.var.capacity());
  size_block(w.block, nvar);
  Reactive<false> v{s, w, in, out, nvar};
  v.clear_component_terms();
  assemble(s, w, f, v, in.DTI);
}

void ASEMBL_LGRN(const AssemblySettings& s, TransportAssemblyWork& w, const AssemblyFields& f,
                 const ReactiveInputs& in, ReactiveOutputs& out) {
  const int nvar = s.NOCM + s.NOKIV;
  check_variable_capacity("NOCM + NOKIV", nvar, w.var.capacity());
  size_block(w.block, nvar);
  Reactive<true> v{s, w, in, out, nvar};
  v.clear_component_terms();
  assemble(s, w, f, v, in.DTI);
}

void ASEMBL_S(const AssemblySettings& s, TransportAssemblyWork& w, const AssemblyFields& f,
              const SorbingInputs& in, SorbingOutputs& out) {
  w.sorbing.prepare(s.NEL,
                    ElementMemo::key_size<int, QuadOptions, SideWeights, TransportElementInput,
                                          SorptionDecayInput>(),
                    sizeof(SorbingTransportMatrices));
  Sorbing v{s, w, in, out};
  assemble(s, w, f, v, View1<const double>());
}

void ASEMBL_EQR(const AssemblySettings& s, TransportAssemblyWork& w, const AssemblyFields& f,
                const ExtentInputs& in, ExtentOutputs& out) {
  check_variable_capacity("NOEQR", s.NOEQR, w.var.capacity());
  Extent v{s, w, in, out};
  assemble(s, w, f, v, View1<const double>());
}

}  // namespace qwm
