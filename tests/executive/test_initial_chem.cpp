// Initial chemical state: the four paths (speciation, no reactions, state
// taken from the input with a negative KSS, the edition without reactions)
// with what each leaves and calls, and the weighting-factor table.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "exec_fixture.hpp"
#include "setup/condition_counts.hpp"
#include "setup/model.hpp"

namespace qwm {
namespace {

// Runs the initial chemical state against fakes of the node-variable and speciation services.
// Arrays are first filled with marker values that differ from one another, so what each holds
// afterwards shows whether it was computed, copied from a neighbour or left alone. The fakes log
// their own names in the same log the call-order check reads, and the speciation fake also checks
// its arguments before writing its results. A second test reads the printed table back from the
// printout. Each case builds its own model, so nothing carries over between cases.
enum class Outcome { speciated, copied, untouched, nonreactive };

TEST(InitialChemicalState, Paths) {
  // The calls are compared as an ordered list, so a service called twice, out of turn or not at
  // all fails the case.
  struct Case {
    const char* name;
    int iopqwm, nrxn, kss, kcwof;
    Outcome outcome;
    std::vector<std::string> calls;
  } cases[] = {
      {"speciation",
       0,
       1,
       1,
       0,
       Outcome::speciated,
       {"NODVA2", "OCSPIT", "MVELT", "MVELT_SP", "SFLOW -1", "CALKD", "PRINTT 0 1 4 -1 -1"}},
      {"no reactions, velocity input",
       0,
       0,
       0,
       -1,
       Outcome::copied,
       {"NODVA2", "AFABTA 2", "MVELT", "MVELT_SP", "SFLOW -1", "CALKD", "PRINTT 0 1 4 -1 -1"}},
      {"state from the input",
       0,
       1,
       -2,
       0,
       Outcome::untouched,
       {"NODVA2", "MVELT", "MVELT_SP", "SFLOW -1", "CALKD", "PRINTT 0 1 4 -1 -1"}},
      {"without reactions",
       1,
       1,
       -1,
       0,
       Outcome::nonreactive,
       {"NODVA2", "MVELT", "MVELT_SP", "SFLOW -1", "PRINTT 0 1 4 -1 -1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ExecFixture f(2);
    Model& m = f.m;
    auto& ch = m.state.chem;
    auto& fl = m.state.flow;
    const int NNP = m.gen.NNP;
    m.chem_counts.NOSP = m.gen.NOSP = 2;
    m.chem_counts.NOCM = m.gen.NOCM = 2;
    m.chem_counts.NOKIV = m.gen.NOKIV = 1;
    m.gen.IOPQWM = c.iopqwm;
    m.gen.NRXN = c.nrxn;
    m.gen.KCWOF = c.kcwof;
    m.gen.IOPCHN = 1;
    m.opt.KSS = c.kss;
    m.opt.KPR0 = 1;
    m.opt.IITR = 3;
    m.opt.ICOND = 2;
    m.chem_condition_counts.NVNPC = 1;
    ch.NSPKV(1, 1) = 3;
    ch.NSPKV(1, 2) = 0;
    for (int N = 1; N <= NNP; ++N) {
      for (int K = 1; K <= 3; ++K) {
        // T differs by node and column (node 1, column 2 gives 21) and TP is its negative, so the
        // sign of a final value tells which of the two arrays was copied over the other.
        ch.T(N, K) = N + 10.0 * K;
        ch.TP(N, K) = -(N + 10.0 * K);
        ch.TW(N, K) = 0.5;
        ch.C(N, K) = 1.0;
        ch.S(N, K) = 2.0;
        ch.P(N, K) = 3.0;
        ch.COLD(N, K) = 9.0;
        ch.SOLD(N, K) = ch.POLD(N, K) = 4.0;
      }
      for (int I = 1; I <= 2; ++I) ch.CP(N, I) = ch.CNUTP(I, N) = 6.0;
      ch.TRKIV(N, 1) = N;
      ch.TRKIVP(N, 1) = -1.0;
      fl.VXZ(N, 1) = 0.1 * N;
      fl.VXZ(N, 2) = -0.2 * N;
    }
    for (int K = 1; K <= 3; ++K)
      for (int r = 1; r <= 2; ++r) {
        fl.FRATE(r, K) = fl.FLOW(r, K) = fl.TFLOW(r, K) = 3.0;
      }
    ch.AKDC(1, 1, 1) = -7.0;

    // The moisture contents exist only once this fake has run, so finding them in THNRO below
    // proves that the copy was taken after the call.
    m.executive_services.NODVA2 = [](Model& mm) {
      mm.seam_log.emplace_back("NODVA2");
      for (int N = 1; N <= mm.gen.NNP; ++N) mm.state.flow.THNR(N) = 0.3 + 0.01 * N;
    };
    // Node step: C = T/2, S = T/4, P = T/8, kinetic totals recomputed.
    m.chemistry_services.OCSPIT = [](Model& mm, const OcspitCall& call) {
      mm.seam_log.emplace_back("OCSPIT");
      auto& h = mm.state.chem;
      EXPECT_EQ(call.ITIME, -1);
      EXPECT_EQ(call.ITER, -1);
      EXPECT_EQ(call.IALT, 0);
      EXPECT_EQ(call.IITR, 3);
      EXPECT_EQ(call.ICOND, 2);
      EXPECT_EQ(call.NQWMI, 1);
      EXPECT_EQ(call.KPRF, 1);
      EXPECT_EQ(call.THN, &mm.state.flow.THNR);
      // A failed ASSERT returns from this lambda only, before any result is written; the test then
      // goes on and the later value checks fail too.
      ASSERT_EQ(call.NSPKV, &h.NSPKVK);
      EXPECT_EQ(h.NSPKVK(1, 1), 3);
      EXPECT_EQ(h.NSPKVK(1, 2), 1);  // 0 raised to 1
      for (int N = 1; N <= mm.gen.NNP; ++N) {
        for (int I = 1; I <= 2; ++I) {
          h.CW(N, I) = 100.0 * N + I;
          h.CNUT(I, N) = 200.0 * N + I;
        }
        // Only column 3 of T is changed here. Columns 1 and 2 keep their input, so the checks
        // cover both a total altered by the node step and one left as it was.
        h.T(N, 3) = 1000.0 + N;
        for (int K = 1; K <= 3; ++K) {
          h.C(N, K) = h.T(N, K) / 2;
          h.S(N, K) = h.T(N, K) / 4;
          h.P(N, K) = h.T(N, K) / 8;
        }
        h.TRKIV(N, 1) = 50.0 + N;
      }
    };
    RArr2 THPRP(4, m.maxima.MAXEL);
    RArr3 FMASS(NNP, 2, 2);
    int ITERT = -1, NTABLE = 4;
    INITIAL_CHEMICAL_STATE(m, THPRP, FMASS, ITERT, NTABLE);

    EXPECT_EQ(f.calls({"NODVA2", "OCSPIT", "AFABTA", "MVELT", "MVELT_SP", "SFLOW", "CALKD",
                       "PRINTT"}),
              c.calls);
    // The sign of KSS serves as a switch and is dropped afterwards: -2 must come back as 2.
    EXPECT_EQ(m.opt.KSS, std::abs(c.kss));
    // The raise from 0 to 1 is made in the working copy NSPKVK; the input array keeps its 0.
    EXPECT_EQ(ch.NSPKV(1, 2), 0);
    for (int N = 1; N <= NNP; ++N) {
      SCOPED_TRACE(N);
      // Exact comparison holds because both sides evaluate the same expression and the value is
      // only copied.
      EXPECT_EQ(fl.THNRO(N), 0.3 + 0.01 * N);
      EXPECT_EQ(fl.VXZP(N, 2), -0.2 * N);
      for (int K = 1; K <= 3; ++K) {
        const double t0 = N + 10.0 * K;
        // The expected total is the one after the node step, so TP and TW must be copied after it
        // and not from the input.
        const double t = (c.outcome == Outcome::speciated && K == 3) ? 1000.0 + N : t0;
        switch (c.outcome) {
          case Outcome::speciated:
          case Outcome::copied: {
            const bool sp = c.outcome == Outcome::speciated;
            // Without reactions nothing is sorbed or precipitated, so the markers 2 and 3 in S and
            // P must not reach the old values.
            const double s = sp ? t / 4 : 0.0, p = sp ? t / 8 : 0.0;
            EXPECT_EQ(ch.T(N, K), t);
            EXPECT_EQ(ch.TP(N, K), t);
            EXPECT_EQ(ch.TW(N, K), t);
            EXPECT_EQ(ch.C(N, K), sp ? t / 2 : t);
            EXPECT_EQ(ch.SOLD(N, K), s);
            EXPECT_EQ(ch.SOLDP(N, K), s);
            EXPECT_EQ(ch.POLD(N, K), p);
            EXPECT_EQ(ch.POLDP(N, K), p);
            // COLD is the total less the sorbed and precipitated parts, not a copy of C. For node
            // 1, column 1: T = 11, S = 2.75, P = 1.375, so COLD = 6.875 while C = 5.5. These
            // fractions are exact in binary, which allows EXPECT_EQ.
            EXPECT_EQ(ch.COLD(N, K), t - (s + p));
            break;
          }
          case Outcome::untouched:
            EXPECT_EQ(ch.T(N, K), t0);
            EXPECT_EQ(ch.TP(N, K), -t0);
            EXPECT_EQ(ch.TW(N, K), 0.5);
            EXPECT_EQ(ch.C(N, K), 1.0);
            EXPECT_EQ(ch.COLD(N, K), 9.0);
            EXPECT_EQ(ch.SOLD(N, K), 4.0);
            break;
          case Outcome::nonreactive:
            // Here the copy runs the other way: T and TW both take the previous level TP, hence
            // the negative value.
            EXPECT_EQ(ch.T(N, K), -t0);
            EXPECT_EQ(ch.TW(N, K), -t0);
            EXPECT_EQ(ch.C(N, K), 1.0);
            EXPECT_EQ(ch.SOLD(N, K), 4.0);
            break;
        }
      }
      const bool sp = c.outcome == Outcome::speciated;
      EXPECT_EQ(ch.CP(N, 2), sp ? 100.0 * N + 2 : 6.0);
      EXPECT_EQ(ch.CNUTP(1, N), sp ? 200.0 * N + 1 : 6.0);
      const bool copies = sp || c.outcome == Outcome::copied;
      // The kinetic totals are copied on both speciation paths: 50 + N as the fake recomputed
      // them, or the input N when it was not called. Otherwise the marker -1 stays.
      EXPECT_EQ(ch.TRKIVP(N, 1), sp ? 50.0 + N : copies ? N : -1.0);
    }
    const bool speciation_path = c.outcome == Outcome::speciated || c.outcome == Outcome::copied;
    EXPECT_EQ(ch.NSPKVK(1, 2), speciation_path ? 1 : 0);
    // The budget shows rates but no amounts, over the used rows and columns.
    EXPECT_EQ(fl.FRATE(1, 1), 3.0);
    EXPECT_EQ(fl.FLOW(1, 2), 0.0);
    EXPECT_EQ(fl.TFLOW(1, 1), 0.0);
    // Row 2 and column 3 lie outside the cleared range, so their marker 3 shows that the clearing
    // stops in time.
    EXPECT_EQ(fl.FLOW(2, 1), 3.0);
    EXPECT_EQ(fl.TFLOW(1, 3), 3.0);
    // Dispersion and its table only with the velocity from the input.
    EXPECT_EQ(ch.AKDC(1, 1, 1) == -7.0, c.kcwof >= 0);
    EXPECT_EQ(f.printout().find("WEIGHTING") != std::string::npos, c.kcwof < 0);
  }
}

// The weighting factors, two elements per output statement: the header
// before statements 1, 51, 101, ... (elements 1, 101, 201, ...), an odd
// last element alone.
TEST(InitialChemicalState, WeightingFactorTable) {
  // Three elements end on a statement with a single one; 250 make 125 statements, enough for three
  // headers.
  for (int nel : {3, 250}) {
    SCOPED_TRACE(nel);
    testing::ExecFixture f(nel);
    Model& m = f.m;
    m.gen.IOPQWM = 1;
    m.gen.KCWOF = -1;
    // Each factor names its place: element 250 starts with 0.5 * 1 * 250 = 125, the 1.2500E+02
    // looked for at the end.
    for (int e = 1; e <= nel; ++e)
      for (int j = 1; j <= 4; ++j) m.state.flow.WETAB(j, e) = 0.5 * j * e;
    RArr2 THPRP(4, m.maxima.MAXEL);
    RArr3 FMASS(m.gen.NNP, 2, 1);
    int ITERT = -1, NTABLE = 0;
    INITIAL_CHEMICAL_STATE(m, THPRP, FMASS, ITERT, NTABLE);
    const std::string text = f.printout();
    const std::string header = " TABLE OF WEIGHTING FACTORS OF EVERY ELEMENTS\n\n\n";
    if (nel == 3) {
      // Comparing the whole printout also shows that nothing else is printed on this path.
      EXPECT_EQ(text, header + "     1  5.0000E-01  1.0000E+00  1.5000E+00  2.0000E+00\n"
                               "     2  1.0000E+00  2.0000E+00  3.0000E+00  4.0000E+00\n"
                               "     3  1.5000E+00  3.0000E+00  4.5000E+00  6.0000E+00\n");
      continue;
    }
    std::vector<int> after;  // the element that follows each header
    // The element number fills the six characters after a header; stoi skips the leading blanks.
    for (std::size_t at = text.find(header); at != std::string::npos;
         at = text.find(header, at + 1))
      after.push_back(std::stoi(text.substr(at + header.size(), 6)));
    EXPECT_EQ(after, (std::vector<int>{1, 101, 201}));
    // The leading newline ties the match to the start of a row.
    EXPECT_NE(text.find("\n   250  1.2500E+02"), std::string::npos);
  }
}

}  // namespace
}  // namespace qwm
