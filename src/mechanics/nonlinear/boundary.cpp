// Boundary conditions of the finite-strain geomechanics system (boundary.hpp).
#include "mechanics/nonlinear/boundary.hpp"

#include <cmath>
#include <string>

#include "core/stop.hpp"
#include "mechanics/nonlinear/dof_lists.hpp"
#include "mechanics/nonlinear/nonlinear.hpp"
#include "quadrature/side_integrals.hpp"
#include "setup/model.hpp"

namespace qwm {

namespace {

// Corners of the faces, [kind][face][corner], in cyclic order along the
// face's edge.
constexpr int kFaceCorners[3][6][4] = {
    {{1, 4, 8, 5}, {1, 2, 6, 5}, {2, 3, 7, 6}, {4, 3, 7, 8}, {1, 2, 3, 4}, {5, 6, 7, 8}},
    {{1, 3, 6, 4}, {1, 4, 5, 2}, {2, 5, 6, 3}, {1, 2, 3, 0}, {4, 5, 6, 0}, {0, 0, 0, 0}},
    {{4, 3, 2, 0}, {4, 1, 3, 0}, {4, 2, 1, 0}, {1, 2, 3, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
};

// Rows of the system and the switch of the storage form.
struct Rows {
  int NDIM, NNP, IPNTGG;
  // The entry checks run whatever IPNTGG is; this switch guards only the writes to C and R, so a
  // bad entry stops the run even when nothing would be added.
  bool adds() const { return IPNTGG >= 1 && IPNTGG <= 4; }
  // With NDIM = 3 and NNP = 100, component 2 of node 7 is row 107 in field-major storage and row
  // 20 in node-interleaved storage.
  int row(int n, int c) const { return IPNTGG == 4 ? NDIM * (n - 1) + c : (c - 1) * NNP + n; }
};

[[noreturn]] void bad_entry(const char* kind, int c, int i, const std::string& what, int value) {
  throw Stop("ERROR IN GBC: " + std::string(kind) + " ENTRY " + std::to_string(i) +
             " OF COMPONENT " + std::to_string(c) + ": " + what + " " + std::to_string(value) +
             " IS OUT OF RANGE");
}

void require(bool ok, const char* kind, int c, int i, const char* what, int value) {
  if (!ok) bad_entry(kind, c, i, what, value);
}

// One side or face of a Cauchy (coef != nullptr) or Neumann entry, with the
// per-node data at list positions.
struct EntryTables {
  const char* kind;
  const IArr2& nodes;   // NPCB or NPNB
  const IArr2& prof;    // ICTYP or INTYP
  const RArr2& values;  // QCB or QNB
  const IArr3& table;   // ISC or ISN
  // A null COED marks a Neumann entry throughout side() and face(), so COED and COEN must be set
  // together or be null together.
  const RArr2* COED;    // Cauchy only
  const RArr2* COEN;
  int count_nodes;  // NCNPG(c) or NNNPG(c)
};

class BoundaryStage {
 public:
  BoundaryStage(const Model& m, const RArr2& X, const IArr2& LRN, const IArr1& NLRN, RArr2& C,
                RArr1& R)
      : m_(m), rows_{m.gen.NDIM, m.gen.NNP, m.addon.mech.IPNTGG}, IQUARG_(m.addon.mech.IQUARG),
        CYLIND_(m.tilt.CYLIND), X_(X), LRN_(LRN), NLRN_(NLRN), C_(C), R_(R) {}

  // Adds v to C(row(n, c), slot of (partner, c)) at every slot of node n's
  // list that holds the partner.
  void add_coupling(int n, int partner, int c, double v) {
    // The slot stride is the row node's own list length, not the width of C: with nl = 9, c = 2
    // and the partner at place 4, the term goes to slot 13.
    const int nl = NLRN_(n);
    const int r = rows_.row(n, c);
    for (int k = 1; k <= nl; ++k)
      if (LRN_(k, n) == partner) C_(r, (c - 1) * nl + k) += v;
  }

  int node_at(const EntryTables& t, int c, int i, int pos) const {
    require(pos >= 1 && pos <= t.count_nodes && pos <= t.nodes.extent(1), t.kind, c, i,
            "NODE-LIST POSITION", pos);
    const int n = t.nodes(pos, c);
    require(n >= 1 && n <= rows_.NNP, t.kind, c, i, "NODE", n);
    return n;
  }
  double value_at(const EntryTables& t, int c, int i, int pos) const {
    const int p = t.prof(pos, c);
    require(p >= 1 && p <= t.values.extent(1), t.kind, c, i, "PROFILE", p);
    return t.values(p, c);
  }

  void side(const EntryTables& t, int c, int i, double length_or_zero) {
    // The two ends are list positions, not node numbers: COED, COEN and the profile are looked up
    // by position, the coordinates and rows by node.
    const int j1 = t.table(1, i, c), j2 = t.table(2, i, c);
    const int A = node_at(t, c, i, j1), B = node_at(t, c, i, j2);
    double rho = 1.0;
    // With CYLIND set, the length is weighted by the mean first coordinate of the ends: 2 and 4
    // with a length of 5 give 15 for Q2FB.
    if (CYLIND_ != 0.0) rho = (X_(A, 1) + X_(B, 1)) / 2.0;
    double L = length_or_zero;
    // Cauchy entries arrive from block() with length 0, so their length is taken from the end
    // nodes here; Neumann entries keep the one passed in.
    if (t.COED != nullptr) {
      const double dx = X_(A, 1) - X_(B, 1), dz = X_(A, 2) - X_(B, 2);
      L = std::sqrt(dx * dx + dz * dz);
    }
    Vec2 coef, val, RQ;
    Mat2 BQ;
    coef(1) = t.COED ? (*t.COED)(j1, c) : 1.0;
    coef(2) = t.COED ? (*t.COED)(j2, c) : 1.0;
    val(1) = value_at(t, c, i, j1);
    val(2) = value_at(t, c, i, j2);
    Q2FB(BQ, RQ, coef, val, rho * L, IQUARG_);
    if (!rows_.adds()) return;
    if (t.COED == nullptr) {
      R_(rows_.row(A, c)) += RQ(1);
      R_(rows_.row(B, c)) += RQ(2);
      return;
    }
    // Matrix and right-side terms of a row are divided by the COEN of that row's node, so COEN
    // must not be zero; the deck reader refuses such a value.
    const double nA = (*t.COEN)(j1, c), nB = (*t.COEN)(j2, c);
    R_(rows_.row(A, c)) += RQ(1) / nA;
    R_(rows_.row(B, c)) += RQ(2) / nB;
    // Both tests on every slot, as a list may hold a node twice.
    for (int k = 1; k <= NLRN_(A); ++k) {
      const int mk = LRN_(k, A);
      const int s = (c - 1) * NLRN_(A) + k;
      if (mk == A) C_(rows_.row(A, c), s) += BQ(1, 1) / nA;
      if (mk == B) C_(rows_.row(A, c), s) += BQ(1, 2) / nA;
    }
    for (int k = 1; k <= NLRN_(B); ++k) {
      const int mk = LRN_(k, B);
      const int s = (c - 1) * NLRN_(B) + k;
      if (mk == B) C_(rows_.row(B, c), s) += BQ(2, 2) / nB;
      if (mk == A) C_(rows_.row(B, c), s) += BQ(2, 1) / nB;
    }
  }

  void face(const EntryTables& t, int c, int i, const IArr2& ISB, const IArr2& IE) {
    // Row 5 of the table is the boundary face found when the deck was read. The corners are then
    // taken from the element's own face table, in its cyclic order and not in the order of the
    // deck record.
    const int b = t.table(5, i, c);
    require(b >= 1 && b <= ISB.extent(2), t.kind, c, i, "BOUNDARY FACE", b);
    const int f = ISB(5, b), M = ISB(6, b);
    require(M >= 1 && M <= IE.extent(1), t.kind, c, i, "ELEMENT", M);
    const int K = solid_kind(IE, M);
    require(f >= 1 && f <= 6 && KGB(1, f, K) != 0, t.kind, c, i, "FACE NUMBER", f);
    int NQ = 4;
    int P[5] = {0, 0, 0, 0, 0}, J[5] = {0, 0, 0, 0, 0};
    Vec4 XQ, YQ, ZQ, FBQ, FRQ, RQ;
    Mat4 BQ;
    for (int I = 1; I <= 4; ++I) {
      const int l = KGB(I, f, K);
      if (l == 0) {
        // In the corner table only the fourth corner of an existing face can be 0, so corners 1..3
        // are filled and the loops to NQ meet no gap.
        NQ = 3;
        continue;
      }
      P[I] = IE(M, l);
      require(P[I] >= 1 && P[I] <= rows_.NNP, t.kind, c, i, "CORNER NODE", P[I]);
      XQ(I) = X_(P[I], 1);
      YQ(I) = X_(P[I], 2);
      ZQ(I) = X_(P[I], 3);
      // J[I] is the place of the corner in the component's node list, 0 when absent; COED, COEN
      // and the profile numbers are stored by that place.
      FND(static_cast<int>(t.nodes.extent(1)), P[I], column(t.nodes, c), t.count_nodes, J[I]);
      require(J[I] != 0, t.kind, c, i, "CORNER NODE NOT IN THE NODE LIST:", P[I]);
      FBQ(I) = t.COED ? (*t.COED)(J[I], c) : 1.0;
      FRQ(I) = value_at(t, c, i, J[I]);
    }
    Q34FB(FBQ, FRQ, IQUARG_, NQ, XQ, YQ, ZQ, RQ, BQ);
    if (!rows_.adds()) return;
    for (int I = 1; I <= NQ; ++I) {
      const int N = P[I];
      if (t.COED == nullptr) {
        R_(rows_.row(N, c)) += RQ(I);
        continue;
      }
      const double div = (*t.COEN)(J[I], c);
      R_(rows_.row(N, c)) += RQ(I) / div;
      for (int O = 1; O <= NQ; ++O) add_coupling(N, P[O], c, BQ(I, O) / div);
    }
  }

  // Cauchy or Neumann block of component c over `count` entries.
  void block(const EntryTables& t, int c, int count, const RArr3* DCOSLN, const IArr2& ISB,
             const IArr2& IE) {
    const int NDIM = rows_.NDIM;
    for (int i = 1; i <= count; ++i) {
      if (c == 3 || NDIM == 3)
        face(t, c, i, ISB, IE);
      else if (NDIM == 2)
        side(t, c, i, DCOSLN ? (*DCOSLN)(3, i, c) : 0.0);
    }
  }

  // Each prescribed value is eliminated in two steps: its column goes to the right side, then its
  // row becomes an identity row. Run the other way, the column step would clear the new unit
  // diagonal and turn the right side of that row into V - 1 * V = 0.
  void dirichlet(int c, int count, const IArr2& NPDB, const IArr2& IDTYP, const RArr2& HDB) {
    const int NDIM = rows_.NDIM;
    const int MXBW = C_.extent(2);
    for (int i = 1; i <= count; ++i) {
      const int N = NPDB(i, c);
      require(N >= 1 && N <= rows_.NNP, "DIRICHLET", c, i, "NODE", N);
      const int p = IDTYP(i, c);
      require(p >= 1 && p <= HDB.extent(1), "DIRICHLET", c, i, "PROFILE", p);
      const double V = HDB(p, c);
      if (!rows_.adds()) continue;
      // Column pass: the known value moves to the right side of every row
      // that holds it.
      for (int k = 1; k <= NLRN_(N); ++k) {
        const int Jn = LRN_(k, N);
        if (Jn == 0) continue;
        // The column is reached through N's own list, so the elimination relies on the neighbour
        // lists being mutual: the rows visited are those of nodes that N itself lists.
        const int mpos = neighbour_slot(LRN_, NLRN_, Jn, N);
        if (mpos == 0) continue;
        const int s = (c - 1) * NLRN_(Jn) + mpos;
        // Each displacement equation of Jn can hold this unknown, hence the loop over d: a
        // coefficient of 4 with V = 0.5 turns a right side of 10 into 8. Zeroing the slot
        // afterwards makes a repeated Jn subtract nothing more.
        for (int d = 1; d <= NDIM; ++d) R_(rows_.row(Jn, d)) -= C_(rows_.row(Jn, d), s) * V;
        for (int d = 1; d <= NDIM; ++d) C_(rows_.row(Jn, d), s) = 0.0;
      }
      const int rN = rows_.row(N, c);
      // Assigned, not added: fluxes applied earlier to this row and the column step's change to it
      // are discarded.
      for (int k = 1; k <= NLRN_(N); ++k)
        if (LRN_(k, N) == N) R_(rN) = V;
      for (int k = 1; k <= NLRN_(N); ++k)
        if (LRN_(k, N) == N) {
          // The whole row is cleared on each match, so if N stands twice in its own list only the
          // last place keeps the 1.
          for (int s = 1; s <= MXBW; ++s) C_(rN, s) = 0.0;
          C_(rN, (c - 1) * NLRN_(N) + k) = 1.0;
        }
    }
  }

  int NDIM() const { return rows_.NDIM; }

 private:
  static ArrayView<const int, 1> column(const IArr2& a, int c) {
    return ArrayView<const int, 1>(a.data() + (c - 1) * a.extent(1), a.extent(1));
  }

  const Model& m_;
  Rows rows_;
  int IQUARG_;
  double CYLIND_;
  const RArr2& X_;
  const IArr2& LRN_;
  const IArr1& NLRN_;
  RArr2& C_;
  RArr1& R_;
};

}  // namespace

int KGB(int I, int f, int K) {
  if (I < 1 || I > 4 || f < 1 || f > 6 || K < 1 || K > 3) return 0;
  return kFaceCorners[K - 1][f - 1][I - 1];
}

int solid_kind(const IArr2& IE, int M) {
  if (IE(M, 5) == 0) return 3;
  return IE(M, 7) == 0 ? 2 : 1;
}

void GBC(const Model& m, const RArr2& X, const IArr2& LRN, const IArr1& NLRN, const RArr2& HDB,
         const IArr2& IDTYP, const IArr2& NPDB, const RArr2& QCB, const IArr2& ICTYP,
         const IArr2& NPCB, const IArr3& ISC, const IArr2& MCES, const RArr2& COED,
         const RArr2& COEN, const RArr2& QNB, const IArr2& INTYP, const IArr2& NPNB,
         const IArr3& ISN, const RArr3& DCOSLN, const IArr2& MNES, const IArr2& ISB,
         const IArr2& IE, RArr2& C, RArr1& R) {
  (void)MCES;
  (void)MNES;
  BoundaryStage st(m, X, LRN, NLRN, C, R);
  const auto& mc = m.addon.mech;
  const auto& nonlinear = m.finite_strain;
  const int NDIM = st.NDIM();
  auto cauchy = [&](int c) {
    if (nonlinear.NCNPG[c - 1] <= 0) return;
    const EntryTables t{"CAUCHY", NPCB, ICTYP, QCB, ISC, &COED, &COEN, nonlinear.NCNPG[c - 1]};
    st.block(t, c, nonlinear.NCESG[c - 1], nullptr, ISB, IE);
  };
  auto neumann = [&](int c) {
    if (mc.NNNPG[c - 1] == 0) return;
    const EntryTables t{"NEUMANN", NPNB, INTYP, QNB, ISN, nullptr, nullptr, mc.NNNPG[c - 1]};
    st.block(t, c, mc.NNESG[c - 1], &DCOSLN, ISB, IE);
  };
  auto dirichlet = [&](int c) {
    if (mc.NDNPG[c - 1] > 0) st.dirichlet(c, mc.NDNPG[c - 1], NPDB, IDTYP, HDB);
  };
  // The order matters: a component's prescribed values come after its own fluxes, which would
  // otherwise be added onto identity rows. Flux terms of components 2 and 3 touch only their own
  // rows and column blocks, so running them after the elimination of component 1 leaves it intact.
  cauchy(1);
  neumann(1);
  dirichlet(1);
  cauchy(2);
  if (NDIM != 2) cauchy(3);
  neumann(2);
  if (NDIM != 2) neumann(3);
  dirichlet(2);
  if (NDIM != 2) dirichlet(3);
}

}  // namespace qwm
