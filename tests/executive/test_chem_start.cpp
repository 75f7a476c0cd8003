// Transport start state: the scales TMIN and TCMAX under both chemistry
// editions (hydrogen-ion magnitude, fixed components, kinetic variables),
// the copies and the element range of the quadrature-point copies.
#include <gtest/gtest.h>

#include "exec_fixture.hpp"
#include "setup/model.hpp"

namespace qwm {
namespace {

TEST(TransportStartState, ScalesAndCopies) {
  struct Case {
    int iopqwm;
    double tmin[3], tcmax[3];
  } cases[] = {
      // component 1 is the hydrogen ion (TMIN of magnitudes), component 2 is
      // fixed (keeps TMIN, TCMAX -1e99), variable 3 kinetic (plain values)
      {0, {1.0, 7.0, -4.0}, {-1.0, -1.0e99, 2.0}},
      // no fixed components or magnitudes; kinetic variables untouched
      {1, {-5.0, 1.0, 11.0}, {-1.0, 4.0, 11.0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.iopqwm);
    testing::ExecFixture f(1);
    Model& m = f.m;
    auto& ch = m.state.chem;
    m.gen.IOPQWM = c.iopqwm;
    m.chem_counts.NOCM = 2;
    m.chem_counts.NOKIV = 1;
    m.chem_counts.LNH = 1;
    m.chem_counts.LNE = 3;
    ch.ISCMI(1) = 1;
    ch.ISCMI(2) = 2;
    ch.ISCN(2, 3) = 3;
    const double tp[3][4] = {{-3, -1, -2, -5}, {1, 2, 3, 4}, {-4, 2, 0, 1}};
    for (int K = 1; K <= 3; ++K) {
      ch.TMIN(K) = K == 3 ? 11.0 : 7.0;
      ch.TCMAX(K) = 11.0;
      for (int N = 1; N <= 4; ++N) ch.TP(N, K) = tp[K - 1][N - 1];
    }
    ch.TRKIV(2, 1) = ch.TRKIVP(3, 1) = 5.0;
    auto& fl = m.state.flow;
    for (int e = 1; e <= 2; ++e)
      for (int p = 1; p <= 4; ++p) {
        fl.TH(p, e) = 0.1 * p + e;
        fl.THPR(p, e) = 0.2 * p + e;
        fl.RHOP(p, e) = 1000.0 + p + e;
        fl.RHO(p, e) = -1.0;
      }
    RArr2 THPRP(4, 2);
    TRANSPORT_START_STATE(m, THPRP);
    for (int K = 1; K <= 3; ++K) {
      EXPECT_EQ(ch.TMIN(K), c.tmin[K - 1]) << K;
      EXPECT_EQ(ch.TCMAX(K), c.tcmax[K - 1]) << K;
      for (int N = 1; N <= 4; ++N) {
        EXPECT_EQ(ch.T(N, K), tp[K - 1][N - 1]);
        EXPECT_EQ(ch.TW(N, K), tp[K - 1][N - 1]);
      }
    }
    EXPECT_EQ(ch.TRKIV(2, 1), 0.0);
    EXPECT_EQ(ch.TRKIVP(3, 1), 0.0);
    for (int p = 1; p <= 4; ++p) {
      EXPECT_EQ(fl.THP(p, 1), fl.TH(p, 1));
      EXPECT_EQ(THPRP(p, 1), fl.THPR(p, 1));
      EXPECT_EQ(fl.RHO(p, 1), fl.RHOP(p, 1));
      EXPECT_EQ(fl.RHO(p, 2), -1.0);  // beyond NEL: untouched
    }
  }
}

}  // namespace
}  // namespace qwm
