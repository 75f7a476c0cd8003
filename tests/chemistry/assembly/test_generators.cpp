// The generators of one variable's system, read back as equations: for a
// random unknown T, CMATRX T - RVCTR is each row's equation less its load,
// on every kind of row, in band and node-neighbour storage.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "assembly_fixture.hpp"
#include "core/node_matrix.hpp"

namespace qwm {
namespace {

using test::AssemblyMesh;

// Random matrices of the set and nodal columns on a 3 x 2 mixed mesh.
struct GeneratorFixture {
  // The generators receive references or views into these members, so the fixture has to outlive
  // the calls made with `matrices()` and `columns()`.
  AssemblyMesh g;
  RArr1 COLD, CSTAR, P, POLD, RLD, S, SOLD, TP, T, R2;
  RArr2 RLGRNR, RM, CMATRX;
  RArr1 RVCTR, DTI;
  IArr1 INFVBC;
  RowSettings rs;
  int IHALFB = 0;

  // The draws come from a fixed seed in a fixed order, so two fixtures built with the same
  // arguments hold identical operands. The exact comparisons between separately built fixtures
  // rest on this; adding a draw in the middle shifts all values after it.
  explicit GeneratorFixture(unsigned seed = 7, int nx = 3, int nz = 2) : g(nx, nz, 0.5, 0.5, true) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> U(-1.0, 1.0);
    for (auto* x : {&g.MMTRX, &g.MMTRXT, &g.DMTRX, &g.SMTRX, &g.VMTRX, &g.AMTRX})
      for (int I = 1; I <= g.NNP; ++I)
        for (int k = 1; k <= g.NJBD; ++k) (*x)(k, I) = g.LRN(k, I) > 0 ? U(gen) : 0.0;
    RM.allocate(g.MXJBD, g.MAXNP);
    for (int I = 1; I <= g.NNP; ++I)
      for (int k = 1; k <= g.NJBD; ++k) RM(k, I) = g.LRN(k, I) > 0 ? U(gen) : 0.0;
    for (auto* x : {&COLD, &CSTAR, &P, &POLD, &RLD, &S, &SOLD, &TP, &T, &DTI}) {
      x->allocate(g.MAXNP);
      for (int I = 1; I <= g.NNP; ++I) (*x)(I) = U(gen);
    }
    // Replaces the first draw by values between 1 and 3, so DTI is positive at each node and a
    // zero found later must have been written by a generator.
    for (int I = 1; I <= g.NNP; ++I) DTI(I) = 2.0 + U(gen);
    RLGRNR.allocate(g.MAXNP, 2);
    R2.allocate(g.MAXNP);
    // R2 repeats the second column of RLGRNR as a plain vector, so that `row` can multiply a
    // matrix by it.
    for (int I = 1; I <= g.NNP; ++I) {
      RLGRNR(I, 1) = U(gen);
      R2(I) = RLGRNR(I, 2) = U(gen);
    }
    INFVBC.allocate(g.MAXNP);
    // The half bandwidth is the largest difference between two node numbers of one element. If it
    // were 5, IBAND would be 11 and the diagonal would sit in column IHBP = 6.
    for (int M = 1; M <= g.NEL; ++M)
      for (int p = 1; p <= 3; ++p)
        for (int q = 1; q <= 3; ++q) IHALFB = std::max(IHALFB, std::abs(g.IE(M, p) - g.IE(M, q)));
    // Wide enough for either storage, since the same array holds 2 IHALFB + 1 band columns or NJBD
    // neighbour slots per row.
    CMATRX.allocate(g.MAXNP, std::max(2 * IHALFB + 1, g.NJBD));
    // A generator overwrites whatever the previous system left: every entry
    // it does not clear or write stays NaN and shows in the products.
    CMATRX.fill(std::numeric_limits<double>::quiet_NaN());
    RVCTR.allocate(g.MAXNP);
    rs.NNP = g.NNP;
    rs.NJBD = g.NJBD;
    rs.IHBP = IHALFB + 1;
    rs.IBAND = 2 * IHALFB + 1;
    rs.DELT = 0.25;
  }

  TransportColumns columns() const {
    return {view(COLD), view(CSTAR), view(P),  view(POLD), view(RLD),
            view(S),    view(SOLD),  view(TP), table(RM),  table(RLGRNR)};
  }
  RowMatrices matrices() const {
    return {g.LRN, g.IB, g.MMTRX, g.MMTRXT, g.DMTRX, g.SMTRX, g.VMTRX, g.AMTRX};
  }

  template <class Gen>
  void run(Gen gen, int KSS, double W, double WV) {
    // DTI goes in as a writable view because a generator may change it: the row test expects zeros
    // there after a call with KSS 0 or -1. A caller that needs the old values must copy them
    // first.
    RowSystem out{view(DTI), CMATRX, RVCTR};
    gen(rs, matrices(), columns(), KSS, W, WV, INFVBC, out);
  }

  // Coefficient of row I for node L as stored.
  double coefficient(int I, int L) const {
    // In band storage the column is the offset from the diagonal: with IHALFB 5 and IHBP 6, row 4
    // keeps node 3 in column 5. Nodes outside the band have no entry and count as 0.
    if (rs.IPNTS < 1) return std::abs(L - I) <= IHALFB ? CMATRX(I, L - I + rs.IHBP) : 0.0;
    const ConstNodeRows C = node_rows(CMATRX, rs.NJBD);
    // Slot 0 means that L is not a neighbour of I, so the coefficient is 0 and CMATRX must not be
    // indexed.
    const int k = g.slot(I, L);
    return k ? C(I, k) : 0.0;
  }
  double product(int I, const RArr1& x) const {
    double r = 0.0;
    for (int L = 1; L <= g.NNP; ++L) r += coefficient(I, L) * x(L);
    return r;
  }
  double row(const RArr2& X, int I, const RArr1& x) const { return g.row_times(X, I, x); }
};

// Row kinds of the coupled generator.
struct RowCase {
  const char* name;
  // LGRN 1 asks for tracked rows, 0 or -1 for Eulerian ones; ILEBF 1 lets inflow nodes switch back
  // to Eulerian rows. KSS 1 is a transient step, while 0 and -1 both drop the time terms. Under
  // LGRN 1 they differ: the VMTRX term stays at KSS 0 and is gone at -1.
  int LGRN, ILEBF, KSS;
  bool inflow;  // node 1, 3, 5, ... inflow nodes of code 2 (node 2 code 5)
  double W, WV;
};

// The last two cases pass weights of 0.6 and 0.7 although the expected equation then uses full
// weights of 1, so a generator that still applied them would fail.
const RowCase kRowCases[] = {
    {"eulerian advective", 0, 0, 1, false, 0.6, 0.7},
    {"eulerian conservative", -1, 0, 1, false, 0.5, 1.0},
    {"lagrangian", 1, 0, 1, false, 0.6, 0.7},
    {"switched inflow", 1, 1, 1, true, 0.6, 0.3},
    {"steady", 1, 1, 0, true, 0.6, 0.7},
    {"negative control", 1, 0, -1, false, 0.6, 0.7},
};

void mark_inflow(GeneratorFixture& f, bool inflow) {
  for (int I = 1; I <= f.g.NNP; ++I) {
    f.INFVBC(I) = inflow && I % 2 == 1 ? 1 : 0;
    // With inflow on, nodes 1, 5, 7, 9 and 11 of the 12-node mesh switch, while node 3 and the
    // even nodes stay tracked, so a single system mixes both kinds of row.
    f.g.IB(I) = I == 3 ? 5 : 2;  // node 3: inflow but code 5 stays tracked
  }
}

TEST(EQNGEN_F, EveryRowKindReadsAsItsEquation) {
  for (int ipnts : {0, 1})
    for (const RowCase& c : kRowCases) {
      SCOPED_TRACE(::testing::Message() << c.name << " IPNTS " << ipnts);
      GeneratorFixture f;
      f.rs.IPNTS = ipnts;
      f.rs.LGRN = c.LGRN;
      f.rs.ILEBF = c.ILEBF;
      mark_inflow(f, c.inflow);
      // Copied before the run, because the expected transient rows need the values that went in.
      const RArr1 dti0 = f.DTI;
      f.run(EQNGEN_F, c.KSS, c.W, c.WV);
      const bool transient = c.KSS > 0;
      // Without a time step the new-time weights become 1 and the old-time weights and 1/DELT
      // become 0, so one formula below covers transient and steady rows.
      const double fi = transient ? 1.0 / f.rs.DELT : 0.0, w1 = transient ? c.W : 1.0,
                   w0 = transient ? 1.0 - c.W : 0.0, wv1 = transient ? c.WV : 1.0,
                   wv0 = transient ? 1.0 - c.WV : 0.0;
      RArr1 mobile(f.g.MAXNP), sp(f.g.MAXNP), old(f.g.MAXNP);
      for (int L = 1; L <= f.g.NNP; ++L) {
        mobile(L) = f.T(L) - f.S(L) - f.P(L);
        sp(L) = f.S(L) + f.P(L);
        old(L) = f.S(L) + f.P(L) - f.SOLD(L) - f.POLD(L);
      }
      for (int I = 1; I <= f.g.NNP; ++I) {
        if (!transient) {
          EXPECT_EQ(f.DTI(I), 0.0);
        }
        const bool switched =
            c.LGRN == 1 && c.ILEBF == 1 && c.KSS == 1 && f.INFVBC(I) == 1 && f.g.IB(I) != 5;
        const bool lagr = c.LGRN == 1 && c.KSS == 1 && !switched;
        // A switched row takes 1/DELT, here 4, in place of its own DTI, and COLD in place of
        // CSTAR. The two go together: the tracked value belongs with the tracked time, the nodal
        // value with the full step.
        const double m = switched ? fi : (transient ? dti0(I) : 0.0);
        const double u = (c.LGRN <= 0 || c.KSS == 0 || switched) ? 1.0 : 0.0;
        const RArr1& y = switched ? f.COLD : f.CSTAR;
        RArr1 my(f.g.MAXNP);
        for (int L = 1; L <= f.g.NNP; ++L) my(L) = mobile(L) - y(L);
        // A tracked row uses MMTRXT without a factor DTI and has no VMTRX term. Its old-time
        // operator comes from R2 through AMTRX instead of from SMTRX and DMTRX applied to old
        // values.
        double want;
        if (lagr)
          want = f.row(f.g.MMTRXT, I, my) + fi * f.row(f.g.MMTRX, I, old) +
                 w1 * f.row(f.g.SMTRX, I, mobile) + w1 * f.row(f.g.DMTRX, I, f.T) +
                 f.row(f.RM, I, f.T) + w0 * f.row(f.g.AMTRX, I, f.R2);
        else
          want = m * f.row(f.g.MMTRX, I, my) + fi * f.row(f.g.MMTRX, I, old) +
                 w1 * f.row(f.g.SMTRX, I, mobile) + wv1 * u * f.row(f.g.VMTRX, I, mobile) +
                 w0 * f.row(f.g.SMTRX, I, y) + wv0 * u * f.row(f.g.VMTRX, I, y) +
                 w1 * f.row(f.g.DMTRX, I, f.T) + w0 * f.row(f.g.DMTRX, I, f.TP) +
                 f.row(f.RM, I, f.T);
        // Comparing the whole difference leaves open which terms a generator puts in the matrix
        // and which in RVCTR; only the equation they form together is fixed.
        EXPECT_NEAR(f.product(I, f.T) - f.RVCTR(I), want - f.RLD(I), 1e-12) << "row " << I;
      }
    }
}


// The dense matrix a generator stored, in either storage.
std::vector<double> dense(const GeneratorFixture& f) {
  std::vector<double> a;
  for (int I = 1; I <= f.g.NNP; ++I)
    for (int L = 1; L <= f.g.NNP; ++L) a.push_back(f.coefficient(I, L));
  return a;
}

TEST(EQNGEN_F, BandAndNeighbourStorageHoldTheSameSystemAndTheFormsAgree) {
  using Gen = void (*)(const RowSettings&, const RowMatrices&, const TransportColumns&, int, double,
                       double, const IArr1&, RowSystem&);
  for (const RowCase& c : kRowCases)
    for (Gen gen : {Gen(EQNGEN_F), Gen(EQNGEN_P), Gen(EQNGEN_S)}) {
      SCOPED_TRACE(c.name);
      std::vector<double> a[2], r[2];
      for (int ipnts : {0, 1}) {
        GeneratorFixture f;
        f.rs.IPNTS = ipnts;
        f.rs.LGRN = c.LGRN;
        f.rs.ILEBF = c.ILEBF;
        mark_inflow(f, c.inflow);
        f.run(gen, c.KSS, c.W, c.WV);
        a[ipnts] = dense(f);
        for (int I = 1; I <= f.g.NNP; ++I) r[ipnts].push_back(f.RVCTR(I));
      }
      // Equality is exact, so both storages must add the same terms in the same order. An entry
      // left NaN fails as well, since NaN differs from itself.
      EXPECT_EQ(a[0], a[1]);
      EXPECT_EQ(r[0], r[1]);
    }

  // The split form is the coupled one without reaction terms and immobile
  // parts; the non-reactive form is the coupled one wherever every row is
  // Eulerian.
  for (const RowCase& c : kRowCases) {
    SCOPED_TRACE(c.name);
    auto system = [&](auto gen, bool strip) {
      GeneratorFixture f;
      f.rs.IPNTS = 1;
      f.rs.LGRN = c.LGRN;
      f.rs.ILEBF = c.ILEBF;
      mark_inflow(f, c.inflow);
      if (strip) {
        for (int I = 1; I <= f.g.NNP; ++I) {
          f.S(I) = f.P(I) = f.SOLD(I) = f.POLD(I) = 0.0;
          // The coupled rows apply DMTRX to TP at the old time. With the S and P columns at zero,
          // TP has to equal COLD for the two forms to describe the same state.
          f.TP(I) = f.COLD(I);
          for (int k = 1; k <= f.g.NJBD; ++k) f.RM(k, I) = 0.0;
        }
      }
      f.run(gen, c.KSS, c.W, c.WV);
      std::vector<double> out = dense(f);
      for (int I = 1; I <= f.g.NNP; ++I) out.push_back(f.RVCTR(I));
      return out;
    };
    EXPECT_EQ(system(EQNGEN_P, true), system(EQNGEN_F, true));
    // Tracked rows occur only for LGRN 1 with KSS 1, so the steady and negative control cases
    // count as Eulerian. The switched inflow case does not, because its even nodes stay tracked.
    const bool all_eulerian = !(c.LGRN == 1 && c.KSS == 1);
    if (all_eulerian) {
      EXPECT_EQ(system(EQNGEN_S, false), system(EQNGEN_F, false));
    }
  }
}

// The bits of a system as stored in node-neighbour form: CMATRX's rows,
// RVCTR, DTI.
std::vector<std::uint64_t> stored_bits(const GeneratorFixture& f) {
  std::vector<std::uint64_t> b;
  // Comparing bit patterns tells -0 from +0, which == treats as equal, and lets a NaN match an
  // identical NaN, which == would reject.
  const auto put = [&](double x) {
    std::uint64_t u;
    std::memcpy(&u, &x, sizeof u);
    b.push_back(u);
  };
  const ConstNodeRows C = node_rows(f.CMATRX, f.rs.NJBD);
  for (int I = 1; I <= f.g.NNP; ++I) {
    for (int k = 1; k <= f.rs.NJBD; ++k) put(C(I, k));
    put(f.RVCTR(I));
    put(f.DTI(I));
  }
  return b;
}

TEST(EQNGEN_F, RowsFormedInGroupsGiveTheBitsOfTheRowByRowPath) {
  // 15 nodes (groups of 2 and 4 leave a row over); lists with an empty slot
  // between filled ones (0 and -1) and one list with no entry at all, whose
  // load is -0 (an empty slot must leave it -0); infinities and zeros of
  // both signs among the operands; switched inflow rows inside groups.
  using Gen = void (*)(const RowSettings&, const RowMatrices&, const TransportColumns&, int, double,
                       double, const IArr1&, RowSystem&);
  // Steady and negative control have LGRN 0 here, unlike in kRowCases, so that EQNGEN_F can take
  // part. The switched inflow case has LGRN 1 and runs with EQNGEN_S alone.
  const RowCase cases[] = {
      {"eulerian advective", 0, 0, 1, false, 0.6, 0.7},
      {"eulerian conservative", -1, 0, 1, false, 0.5, 1.0},
      {"switched inflow (non-reactive)", 1, 1, 1, true, 0.6, 0.3},
      {"steady", 0, 0, 0, false, 0.6, 0.7},
      {"negative control", 0, 0, -1, false, 0.6, 0.7},
  };
  const auto prepare = [](GeneratorFixture& f) {
    f.rs.IPNTS = 1;
    const int NJBD = f.g.NJBD;
    f.g.LRN(2, 2) = 0;
    f.g.LRN(3, 5) = -1;
    for (int k = 1; k <= NJBD; ++k) f.g.LRN(k, 7) = 0;
    // Adding +0 to -0 gives +0, so even a harmless-looking zero contribution from an empty slot
    // would show in the sign bit of this load.
    f.RLD(7) = -0.0;
    f.g.MMTRX(1, 4) = std::numeric_limits<double>::infinity();
    // An empty slot has to be left out, not multiplied by zero: infinity times 0 is NaN and would
    // spoil row 2.
    f.g.DMTRX(2, 2) = -std::numeric_limits<double>::infinity();  // the empty slot's
    f.g.SMTRX(1, 9) = -0.0;
    f.g.VMTRX(2, 11) = 0.0;
    f.S(6) = -0.0;
    f.P(6) = -0.0;
    f.CSTAR(3) = std::numeric_limits<double>::infinity();
    f.RM(NJBD, 14) = -0.0;
  };
  for (const RowCase& c : cases)
    for (Gen gen : {Gen(EQNGEN_F), Gen(EQNGEN_S)}) {
      SCOPED_TRACE(c.name);
      if (gen == Gen(EQNGEN_F) && c.LGRN == 1) continue;  // tracked rows: no groups
      std::vector<std::uint64_t> bits[3];
      for (int way = 0; way < 3; ++way) {  // row by row, pairs, the widest vectors
        GeneratorFixture f(11, 4, 2);
        ASSERT_EQ(f.g.NNP, 15);
        prepare(f);
        f.rs.LGRN = c.LGRN;
        f.rs.ILEBF = c.ILEBF;
        mark_inflow(f, c.inflow);
        RArr1 work(4 * f.g.MAXNP);
        // Scratch space starts as NaN, so a value read before it is written reaches the compared
        // bits.
        work.fill(std::numeric_limits<double>::quiet_NaN());
        // A null work array selects the row-by-row path. The last member limits a group to 2 rows,
        // and 0 sets no such limit.
        RowSystem out{view(f.DTI), f.CMATRX, f.RVCTR, way == 0 ? nullptr : &work, way == 1 ? 2 : 0};
        gen(f.rs, f.matrices(), f.columns(), c.KSS, c.W, c.WV, f.INFVBC, out);
        bits[way] = stored_bits(f);
        if (way == 0) {  // the fixture shows what it is meant to
          EXPECT_TRUE(std::signbit(f.RVCTR(7)));
          // Row 7 has no neighbours, yet its slots must be cleared, or the NaN from the fixture
          // would remain.
          EXPECT_EQ(node_rows(f.CMATRX, f.rs.NJBD)(7, 1), 0.0);
        }
      }
      EXPECT_EQ(bits[1], bits[0]);
      EXPECT_EQ(bits[2], bits[0]);
    }
}

TEST(EQNGEN_R, BalanceOfKnownValuesIgnoresTheControls) {
  // RVCTR = RLD + MMTRX (c - cp)/DELT + DMTRX (c + cp)/2 + (SMTRX + VMTRX)(a + ap)/2.
  GeneratorFixture f;
  RArr1 CEQ = f.T, CEQP = f.TP, CEQA = f.S, CEQAP = f.SOLD;
  // RVCTR receives the residual itself and no matrix is formed. The call takes neither KSS nor
  // weights: the storage change is divided by DELT and the other terms use the mean of both times.
  EQNGEN_R(f.rs, f.matrices(), view(std::as_const(f.RLD)), CEQ, CEQP, CEQA, CEQAP, f.RVCTR);
  RArr1 d(f.g.MAXNP), s(f.g.MAXNP), a(f.g.MAXNP);
  for (int L = 1; L <= f.g.NNP; ++L) {
    d(L) = CEQ(L) - CEQP(L);
    s(L) = CEQ(L) + CEQP(L);
    a(L) = CEQA(L) + CEQAP(L);
  }
  for (int I = 1; I <= f.g.NNP; ++I)
    EXPECT_NEAR(f.RVCTR(I),
                f.RLD(I) + f.row(f.g.MMTRX, I, d) / f.rs.DELT + 0.5 * f.row(f.g.DMTRX, I, s) +
                    0.5 * (f.row(f.g.SMTRX, I, a) + f.row(f.g.VMTRX, I, a)),
                1e-13);
}

TEST(EQNGENL, OldTimeTermsPerUnitMeasure) {
  GeneratorFixture f;
  RArr1 AUNIT(f.g.MAXNP);
  // The measure differs from node to node, from 0.6 at node 1 to 1.7 at node 12, so dividing by
  // another node's value would show.
  for (int I = 1; I <= f.g.NNP; ++I) AUNIT(I) = 0.5 + 0.1 * I;
  RArr2 R(f.g.MAXNP, 2);
  RArr1 sp(f.g.MAXNP);
  for (int L = 1; L <= f.g.NNP; ++L) sp(L) = f.SOLD(L) + f.POLD(L);
  // The flag false selects the coupled form. The empty AxisRows means that no row is replaced by a
  // plane row.
  EQNGENL(false, f.rs, f.matrices(), f.columns(), view(std::as_const(f.DTI)), AUNIT, table(R),
          AxisRows{});
  // Multiplying by AUNIT undoes the division by the nodal measure. Column 1 holds the mass terms;
  // column 2 holds the operator terms, the column that tracked rows later read through AMTRX.
  for (int I = 1; I <= f.g.NNP; ++I) {
    EXPECT_NEAR(R(I, 1) * AUNIT(I),
                f.row(f.g.MMTRXT, I, f.COLD) + f.row(f.g.MMTRX, I, sp) / f.rs.DELT, 1e-13);
    EXPECT_NEAR(R(I, 2) * AUNIT(I), f.row(f.g.DMTRX, I, f.TP) + f.row(f.g.SMTRX, I, f.COLD), 1e-13);
  }
  // In the split form the mass term is DTI times MMTRX in place of MMTRXT, the SOLD and POLD part
  // drops out, and DMTRX acts on COLD instead of TP.
  EQNGENL(true, f.rs, f.matrices(), f.columns(), view(std::as_const(f.DTI)), AUNIT, table(R),
          AxisRows{});
  for (int I = 1; I <= f.g.NNP; ++I) {
    EXPECT_NEAR(R(I, 1) * AUNIT(I), f.DTI(I) * f.row(f.g.MMTRX, I, f.COLD), 1e-13);
    EXPECT_NEAR(R(I, 2) * AUNIT(I), f.row(f.g.DMTRX, I, f.COLD) + f.row(f.g.SMTRX, I, f.COLD),
                1e-13);
  }
}

}  // namespace
}  // namespace qwm
