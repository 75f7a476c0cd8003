// User rate laws: every type against a hand value, the reductions of the
// inhibited and switched laws to the plain ones, the switching function and
// the inhibition factor, the logarithmic twins, and what a call writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "chemistry/rate_laws/law_terms.hpp"
#include "chemistry/rate_laws/law_fixture.hpp"

namespace qwm::testing {
namespace {

using V = std::vector<double>;

struct HandCase {
  int type;
  V a, P;
  double t, rate;
};

// Values chosen so that each rate is a short sum by hand.
const HandCase kHand[] = {
    {4, {1, 3}, {2, 4, 1}, 0, 0.75},
    {4, {2.5, 3}, {2, 4, 2.5}, 0, 0.75},  // a1 = P3: P1 a2 / (2 P2)
    {4, {0, 3}, {2, 4, 1}, 0, 0.0},
    {5, {1, 3}, {2, 4, 1, 2, 6}, 3, 0.1875},           // U = 1/4
    {5, {1, 3}, {2, 4, 1, 2, 6}, 2, 0.0},              // t = L
    {5, {1, 3}, {2, 4, 1, 2, 6}, 6, 0.75},             // t = H: the full law
    {5, {1, 3}, {2, 4, 1, 2, 6}, 4, 0.375},            // midway: half
    {6, {1, 3, 2}, {2, 4, 1, 2, 6, 2, 1}, 3, 0.375},   // F = 2 on P1
    {6, {1, 3, 2}, {2, 4, 1, 0, 0, 2, -1}, 0, 0.375},  // n = -1, a3 = P6: half
    {7, {1, 3, 2}, {2, 4, 1, 0, 0, 2, 1}, 0, 0.5},     // denominator 2 P3 + a1
    {8, {1, 3, 2, 6}, {2, 4, 1, 0, 0, 2, 1, 3, 2}, 0, 0.3},
    {9, {1, 1, 5}, {2, 4, 1, 3}, 0, 0.3125},
    {9, {1, 0, 5}, {2, 4, 1, 3}, 0, 0.0},
    {10, {1, 1, 5}, {2, 4, 1, 3, 1, 5}, 2, 0.078125},
    {10, {1, 1, 5}, {2, 4, 1, 3, 1, 5}, 1, 0.0},
    {11, {1, 1, 5, 4}, {2, 4, 1, 3, 1, 5, 4, -1}, 2, 0.0390625},
    {12, {1, 1, 5, 4}, {2, 4, 1, 3, 0, 0, 4, 1}, 0, 10.0 / 48.0},
    {13, {1, 1, 5, 4, 2}, {2, 4, 1, 3, 0, 0, 4, -1, 2, 1}, 0, 5.0 / 48.0},
    {14, {1, 2, 3, 8}, {2, 4, 1, 2, 3}, 0, 0.5},  // three half-saturations: P1 a4 / (8 P2)
    {14, {1, 2, 3, 8}, {2, 4, 1, 2, 3}, -50, 0.5},
    {15, {1, 2, 3, 8}, {2, 4, 1, 2, 3, 1, 3}, 2, 0.25},
    {15, {1, 2, 3, 8}, {2, 4, 1, 2, 3, 0, 0}, -3, 0.5},
    {15, {1, 2, 3, 8}, {2, 4, 1, 2, 3, 3, 1}, 2, 0.0},             // reversed: 0 up to L
    {15, {1, 2, 3, 8}, {2, 4, 1, 2, 3, 3, 1}, 3.5, 0.5},           // and the full law above
    {16, {1, 2, 3, 8, 2}, {2, 4, 1, 2, 3, 0, 0, 2, 1}, 0, 1.0},    // twice type 15
    {16, {1, 2, 3, 8, 2}, {2, 4, 1, 2, 3, 0, 0, 2, -1}, 0, 0.25},  // half of it
    {17, {1, 2, 3, 8, 2}, {2, 4, 1, 2, 3, 0, 0, 2, 1}, 0, 1.0 / 3.0},
    {18, {1, 2, 3, 8, 2, 2}, {2, 4, 1, 2, 3, 0, 0, 2, -1, 2, 1}, 0, 1.0 / 6.0},
    {19, {2, 3}, {0.5, 2, -1}, 0, 0.5 * 4.0 / 3.0},
    {19, {}, {0.7}, 0, 0.7},
    {19, {0, 3}, {0.7, 0, 1}, 0, 0.7 * 3.0},  // exponent 0 on a value 0
    {19, {0}, {0.7, 2}, 0, 0.0},
    {20, {3}, {0.25}, 0, 0.75},
    {20, {0}, {0.25}, 0, 0.0},
    {21, {5, 1, 2}, {2, 3}, 0, 1.0},
    {21, {0, 1, 2}, {2, 3}, 0, -9.0},
    {21, {4.5, 1, 2}, {2, 3}, 0, 0.0},
    {22, {1, 3}, {6, 2, 1, 0.5}, 0, 3.0},
    {22, {0, 3}, {6, 2, 1, 0.5}, 0, -1.5},
    {22, {1, 0}, {6, 2, 1, 0.5}, 0, 0.0},
    {23, {1, 3}, {8, 1, 1}, 0, 3.0},
    {24, {1, 3, 2}, {8, 1, 1, 2}, 0, 2.4},
    {25, {1, 3, 2, 4}, {8, 1, 1, 2, 0.5}, 0, 4.8},
    {25, {1, 3, 2, 0}, {8, 1, 1, 2, 0.5}, 0, 0.0},
    {26, {4, 1}, {3, 0.5, 2}, 0, 4.0},
    {26, {0, 1}, {3, 0.5, 2}, 0, -2.0},
    {27, {1, 4}, {3, 2, 0.5}, 0, 1.0},
    {27, {1, 0}, {3, 2, 0.5}, 0, -3.0},
    {28, {1, 2}, {2, 2, 3}, 0, 4.0},
    {28, {3, 2}, {2, 2, 3}, 0, 0.0},  // a1 at the Langmuir value
    {28, {1, 0}, {2, 2, 3}, 0, -2.0},
    {28, {0, 2}, {2, 2, 3}, 0, 6.0},
    {29, {2}, {3, 1, 5}, 1, 0.0},
    {29, {2}, {3, 1, 5}, 2, 1.5},
    {29, {2}, {3, 1, 5}, 5, 6.0},
    {29, {2}, {3, 1, 5}, 7, 6.0},
    {29, {2}, {3, 0, 0}, -1, 6.0},
    {29, {2}, {3, 4, 4}, 4, 0.0},
    {29, {2}, {3, 4, 4}, 4.000001, 6.0},
    {29, {2}, {3, 5, 1}, 3, 0.0},
    {29, {2}, {3, 5, 1}, 5, 0.0},
    {29, {2}, {3, 5, 1}, 5.5, 6.0},
    {30, {1, 1, 5, 2, 2}, {2, 4, 1, 1, 0, 0, 2, 2, 1}, 0, 0.3125},  // G = 3
};

TEST(UserRateLaw, EveryTypeAgainstItsHandValue) {
  for (const HandCase& c : kHand) {
    LawFixture f;
    f.law(1, c.type, c.a, c.P);
    const double R = f.rate(1, c.t);
    EXPECT_DOUBLE_EQ(R, c.rate) << "type " << c.type << " t " << c.t;
    // the logarithmic twin at log10 of the same values (relative to 1 where
    // the rate is a difference that cancels)
    const double L = f.rate_log(1, c.t);
    EXPECT_LE(std::fabs(L - R), 1e-13 * std::max(std::fabs(R), 1.0))
        << "type " << c.type << ": " << L << " vs " << R;
  }
}

// An inhibitor or switch that is absent gives, bit for bit, the law without
// it, because every law forms its products in the written order.
TEST(UserRateLaw, AbsentTermsReduceExactly) {
  using Edit = std::function<void(V&, V&)>;
  const Edit none = [](V&, V&) {};
  struct Case {
    const char* what;
    int ta;
    Edit ea;
    int tb;
    Edit eb;
    double t;
  };
  using Places = std::vector<std::pair<int, double>>;
  auto set = [](Places as, Places ps) {
    return Edit([as, ps](V& a, V& P) {
      for (auto [i, v] : as) a[static_cast<std::size_t>(i - 1)] = v;
      for (auto [k, v] : ps) P[static_cast<std::size_t>(k - 1)] = v;
    });
  };
  // the competitive inhibitor moved into the place of a shorter law's
  auto moved = [](int from, int to, int pfrom, int pto) {
    return Edit([=](V& a, V& P) {
      a[static_cast<std::size_t>(to - 1)] = a[static_cast<std::size_t>(from - 1)];
      P[static_cast<std::size_t>(pto - 1)] = P[static_cast<std::size_t>(pfrom - 1)];
      P[static_cast<std::size_t>(pto)] = P[static_cast<std::size_t>(pfrom)];
    });
  };
  const Case cases[] = {
      {"5 unswitched", 5, set({}, {{4, 0}, {5, 0}}), 4, none, 1.2},
      {"6 a3 = 0", 6, set({{3, 0}}, {}), 5, none, 1.2},
      {"6 P7 = 0", 6, set({}, {{7, 0}}), 5, none, 1.2},
      {"7 a3 = 0", 7, set({{3, 0}}, {}), 5, none, 1.2},
      {"7 P7 = 0", 7, set({}, {{7, 0}}), 5, none, 1.2},
      {"8 a4 = 0", 8, set({{4, 0}}, {}), 6, none, 1.2},
      {"8 a3 = 0", 8, set({{3, 0}}, {}), 7, moved(4, 3, 8, 6), 1.2},
      {"8 a3 = a4 = 0", 8, set({{3, 0}, {4, 0}}, {}), 5, none, 1.2},
      {"10 unswitched", 10, set({}, {{5, 0}, {6, 0}}), 9, none, 1.7},
      {"11 a4 = 0", 11, set({{4, 0}}, {}), 10, none, 1.7},
      {"12 a4 = 0", 12, set({{4, 0}}, {}), 10, none, 1.7},
      {"13 a5 = 0", 13, set({{5, 0}}, {}), 11, none, 1.7},
      {"13 a4 = 0", 13, set({{4, 0}}, {}), 12, moved(5, 4, 9, 7), 1.7},
      {"13 a4 = a5 = 0", 13, set({{4, 0}, {5, 0}}, {}), 10, none, 1.7},
      {"15 unswitched", 15, set({}, {{6, 0}, {7, 0}}), 14, none, 2.2},
      {"16 a5 = 0", 16, set({{5, 0}}, {}), 15, none, 2.2},
      {"17 a5 = 0", 17, set({{5, 0}}, {}), 15, none, 2.2},
      {"18 a6 = 0", 18, set({{6, 0}}, {}), 16, none, 2.2},
      {"18 a5 = 0", 18, set({{5, 0}}, {}), 17, moved(6, 5, 10, 8), 2.2},
      {"18 a5 = a6 = 0", 18, set({{5, 0}, {6, 0}}, {}), 15, none, 2.2},
      {"24 a3 = 0", 24, set({{3, 0}}, {}), 23, none, 0.0},
      {"25 P5 = 0", 25, set({}, {{5, 0}}), 24, none, 0.0},
      {"25 P5 = 0, a4 = 0", 25, set({{4, 0}}, {{5, 0}}), 24, none, 0.0},
      {"30 a4 = a5 = 0", 30, set({{4, 0}, {5, 0}}, {}), 10, none, 1.7},
      {"30 P9 = 0", 30, set({}, {{9, 0}}), 10, none, 1.7},
  };
  // switching times: P4, P5 = 1, 1.5 (types 5 to 8); P5, P6 = 1.5, 2
  // (10 to 13, 30); P6, P7 = 2, 2.5 (15 to 18); each case's t on its ramp
  const V a0 = {0.7, 1.3, 2.1, 0.4, 0.9, 1.7};
  const V P0 = {1.9, 0.6, 0.35, 1.0, 1.5, 2.0, 2.5, 0.8, 1.3, 0.6, 1.7};
  for (const Case& c : cases) {
    V aa = a0, pa = P0, ab = a0, pb = P0;
    c.ea(aa, pa);
    c.ea(ab, pb);
    c.eb(ab, pb);
    LawFixture fa, fb;
    fa.law(1, c.ta, aa, pa);
    fb.law(1, c.tb, ab, pb);
    const double ra = fa.rate(1, c.t), rb = fb.rate(1, c.t);
    EXPECT_EQ(ra, rb) << c.what;
    EXPECT_NE(ra, 0.0) << c.what;
  }
}

TEST(UserRateLaw, SwitchingFunction) {
  using rate_laws::switching;
  struct Case {
    double L, H, t, U;
  } cases[] = {
      {0, 0, -1, 1.0},  {2, 4, 2, 0.0},   {2, 4, 3, 0.5},
      {2, 4, 4, 1.0},   {5, 5, 5, 0.0},   {5, 5, std::nextafter(5.0, 6.0), 1.0},
      {10, 4, 10, 0.0}, {10, 4, 11, 1.0}, {0, 4, 2, 0.5},
      {0, 4, -1, 0.0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(switching(c.L, c.H, c.t), c.U) << c.L << " " << c.H << " " << c.t;
}

TEST(UserRateLaw, InhibitionFactor) {
  using rate_laws::inhibition;
  for (double n : {2.5, -1.0, 0.0, 3.0}) EXPECT_EQ(inhibition(0.0, 0.3, n), 1.0) << n;
  for (double a : {0.0, 0.4, 7.0}) EXPECT_EQ(inhibition(a, 0.3, 0.0), 1.0) << a;
  EXPECT_EQ(inhibition(0.6, 0.3, 1.0), 0.6 / 0.3 + 1.0);
  EXPECT_DOUBLE_EQ(inhibition(0.6, 0.3, 2.0), 9.0);
}

// A reaction's rate depends on its own tables only: evaluating another one
// in between, longer list included, changes no bit; only RRATE(r) is written.
TEST(UserRateLaw, NothingKeptBetweenCallsAndOnlyItsRateWritten) {
  LawFixture f;
  f.law(2, 14, {1.1, 2.2, 3.3, 4.4}, {2, 4, 1, 2, 3});
  // reaction 1: type 9 over species 7, 5, 6
  f.law(1, 9, {}, {1.5, 0.7, 0.2, 0.9});
  f.NSPLAW(1) = 3;
  const int list[] = {7, 5, 6};
  const double values[] = {0.3, 0.8, 1.9};
  for (int i = 1; i <= 3; ++i) {
    f.IGSLAW(i, 1) = list[i - 1];
    f.CW(list[i - 1]) = values[i - 1];
  }
  const double first = f.rate(1, 0.0);
  EXPECT_DOUBLE_EQ(first, 1.5 * 0.3 * 0.8 * 1.9 / (0.7 * 0.5 * 1.7));
  EXPECT_EQ(f.RRATE(2), LawFixture::kSentinel);
  EXPECT_EQ(f.RRATE(3), LawFixture::kSentinel);
  f.rate(2, 0.0);
  EXPECT_EQ(f.RRATE(1), first);
  EXPECT_EQ(f.rate(1, 0.0), first);
  // A short list (type 4 given one species): the missing value reads 0, not
  // the value of the reaction evaluated before.
  f.NSPLAW(2) = 4;
  f.rate(2, 0.0);
  f.KRTYP(3) = 4;
  f.NSPLAW(3) = 1;
  f.IGSLAW(1, 3) = 1;
  f.PARLAW(1, 3) = 1.0;
  f.PARLAW(2, 3) = 1.0;
  f.PARLAW(3, 3) = 1.0;
  EXPECT_EQ(f.rate(3, 0.0), 0.0);
  // CW untouched
  EXPECT_EQ(f.CW(1), 1.1);
  EXPECT_EQ(f.CW(4), 4.4);
}

TEST(UserRateLaw, LogTwinReadsCwlogMinus99AsTenToMinus99) {
  LawFixture f;
  f.law(1, 20, {1.0}, {3.0});
  f.CWLOG(1) = -99.0;
  f.m.chemistry_services.RUSRLW_LOG(f.m, {1, f.CWLOG, f.KRTYP, f.NSPLAW, f.IGSLAW, f.PARLAW, 0.0,
                                          f.EKMQR, f.ISCN, f.NSPQR, f.MGSQR, f.STCQR, 2, f.RRATE});
  EXPECT_TRUE(close_rel(f.RRATE(1), 3e-99, 1e-13)) << f.RRATE(1);
}

}  // namespace
}  // namespace qwm::testing
