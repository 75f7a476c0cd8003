// The gather of a law's values (species fixed by a mass-action equilibrium
// rebuilt from their components, minerals), the user mass-action residuals,
// and the stops of the user laws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>
#include <limits>
#include <string>

#include "chemistry/rate_laws/law_fixture.hpp"
#include "input/user_law_reads.hpp"

namespace qwm::testing::test_gather_and_mass_action {
namespace {

// Six species: A, B plain; M a mineral; X fixed by mass action row 1 as
// 2.5 A^2 B^-1 M^1.5; N a mineral of its own; Y plain.
enum { A = 1, B, M, X, N, Y };

struct Gather : LawFixture {
  Gather() {
    ISCN(M, 1) = 4;
    ISCN(N, 1) = 4;
    ISCN(X, 4) = 3;
    ISCN(X, 5) = 1;
    EKMQR(1) = 2.5;
    NSPQR(1) = 3;
    const int comp[] = {A, B, M};
    const double expo[] = {2.0, -1.0, 1.5};
    for (int j = 1; j <= 3; ++j) {
      MGSQR(j, 1) = comp[j - 1];
      STCQR(j, 1) = expo[j - 1];
    }
    const double c[] = {0.3, 0.6, 7.0, 0.9, 4.0, 1.1};
    for (int s = 1; s <= 6; ++s) CW(s) = c[s - 1];
    // reaction 1: power law over (X, N, Y), every exponent 1
    KRTYP(1) = 19;
    NSPLAW(1) = 3;
    const int list[] = {X, N, Y};
    for (int i = 1; i <= 3; ++i) IGSLAW(i, 1) = list[i - 1];
    for (int k = 1; k <= 4; ++k) PARLAW(k, 1) = 1.0;
  }
  double both(int flag) {
    const double plain = rate(1, 0.0, flag);
    const double log = rate_log(1, 0.0, flag);
    EXPECT_LE(std::fabs(log - plain), 1e-13 * std::fabs(plain)) << flag;
    return plain;
  }
};

TEST(UserLawGather, FixedSpeciesRebuiltExceptWithEverySpeciesItsOwnUnknown) {
  for (int flag : {0, 2}) {
    Gather g;
    const double R = g.both(flag);
    // X = 2.5 x 0.09 / 0.6 x 1 = 0.375, then x N x Y
    EXPECT_DOUBLE_EQ(R, 0.375 * 4.0 * 1.1) << flag;
    g.CW(X) = 50.0;  // its own value does not reach the rate
    g.CW(M) = 0.01;  // nor the mineral component's
    EXPECT_EQ(g.both(flag), R) << flag;
    g.CW(A) = 0.6;  // a component does
    EXPECT_DOUBLE_EQ(g.both(flag), 4.0 * R) << flag;
    g.CW(A) = 0.3;
    g.CW(N) = 8.0;  // a mineral listed directly counts its concentration
    EXPECT_DOUBLE_EQ(g.both(flag), 2.0 * R) << flag;
  }
  Gather g;
  EXPECT_DOUBLE_EQ(g.both(1), 0.9 * 4.0 * 1.1);
  g.CW(X) = 1.8;
  EXPECT_DOUBLE_EQ(g.both(1), 1.8 * 4.0 * 1.1);
  g.CW(A) = 0.6;
  EXPECT_DOUBLE_EQ(g.both(1), 1.8 * 4.0 * 1.1);
}

// Flags 0 and 1 give the same residual exactly when X's own value is the
// value of its mass action.
TEST(UserLawGather, MassActionFlagsDifferOnlyWhereTheFixedValueDiffers) {
  Gather g;
  g.mass_action(1, {X, Y}, {2.0});
  EXPECT_DOUBLE_EQ(g.residual(1, -4, 0), 2.0 * 0.375 - 1.1);
  EXPECT_DOUBLE_EQ(g.residual(1, -4, 1), 2.0 * 0.9 - 1.1);
  // X at its rebuilt value, as the plain formulation gathers it
  g.KRTYP(2) = 20;
  g.NSPLAW(2) = 1;
  g.IGSLAW(1, 2) = X;
  g.PARLAW(1, 2) = 1.0;
  g.CW(X) = g.rate(2, 0.0, 0);
  EXPECT_EQ(g.residual(1, -4, 0), g.residual(1, -4, 1));
  for (int flag : {0, 1}) {
    const double R = g.residual(1, -4, flag);
    EXPECT_LE(std::fabs(g.residual_log(1, -4, flag) - R), 1e-13 * std::fabs(R));
  }
}

TEST(UserMassAction, ResidualsAgainstHandValues) {
  struct Case {
    int type;
    std::vector<double> c, P;
    double R;
  } cases[] = {
      {-4, {3.0}, {0.5}, 1.5},
      {-4, {3.0, 0.25, 0.5}, {0.5}, 0.75},
      {-5, {3.0, 2.0}, {0.5, 1.0}, 0.5},
      {-5, {4.0, 2.0}, {0.5, 0.5}, 1.0},
      {-5, {0.0, 2.0}, {0.5, 0.5}, 2.0},
      {-6, {3.0, 2.0}, {3.0, 0.4}, 2.0 - 0.6},  // a1 = P1: a2 - P1 P2 / 2
      {-6, {0.0, 2.0}, {3.0, 0.4}, 2.0},
      {-3, {3.0, 2.0}, {3.0, 0.4}, 0.0},
      {-1, {3.0, 2.0}, {3.0, 0.4}, 0.0},
  };
  for (const Case& k : cases) {
    LawFixture f;
    std::vector<int> list;
    for (std::size_t i = 0; i < k.c.size(); ++i) {
      f.CW(static_cast<int>(i) + 1) = k.c[i];
      list.push_back(static_cast<int>(i) + 1);
    }
    f.mass_action(2, list, k.P);
    const double R = f.residual(2, k.type);
    EXPECT_DOUBLE_EQ(R, k.R) << k.type;
    EXPECT_LE(std::fabs(f.residual_log(2, k.type) - R), 1e-13 * std::max(std::fabs(R), 1.0))
        << k.type;
    EXPECT_TRUE(f.out.str().empty()) << k.type;
  }
}

// NSPUS is the count + 1: a law of two species reads MGSUS(1..2) and not a
// third place holding a species whose value would poison the residual.
TEST(UserMassAction, ReadsNspusLessOneSpecies) {
  LawFixture f;
  f.CW(1) = 3.0;
  f.CW(2) = 0.5;
  f.CW(3) = std::numeric_limits<double>::quiet_NaN();
  f.mass_action(1, {1, 2}, {2.0});
  f.MGSUS(3, 1) = 3;
  EXPECT_EQ(f.NSPUS(1), 3);
  EXPECT_EQ(f.residual(1, -4), 5.5);
}

TEST(UserLawStops, UndefinedTypes) {
  {
    // the first number past the library's last law, written I12
    const int undefined = user_laws::kLastRateLaw + 1;
    char code[16];
    std::snprintf(code, sizeof code, "%12d", undefined);
    LawFixture f;
    f.law(1, undefined, {1.0, 2.0}, {1.0, 1.0, 1.0});
    const Stop s = stop_of([&] { f.rate(1, 0.0); });
    const std::string line = std::string(" WARNING: USER RATE LAW IS NOT DEFINED, KRTYP=") + code;
    EXPECT_EQ(f.out.str(), line + "\n");
    EXPECT_EQ(f.printout(), line + "\n");
    EXPECT_EQ(s.code(), kExitStop);
    EXPECT_FALSE(s.for_console());
    EXPECT_EQ(f.RRATE(1), LawFixture::kSentinel);
  }
  for (int type : {3, 1, 0, -2}) {  // only the derivatives send these: no write
    LawFixture f;
    f.law(1, type, {1.0, 2.0}, {1.0, 1.0, 1.0});
    EXPECT_EQ(f.rate(1, 0.0), LawFixture::kSentinel);
    EXPECT_TRUE(f.out.str().empty());
  }
  {
    LawFixture f;
    f.mass_action(1, {1, 2}, {1.0, 1.0});
    const Stop s = stop_of([&] { f.residual(1, -7); });
    const std::string line = " WARNING: THE USER MASS ACTION IS NOT DEFINED,ITYPE=          -7";
    EXPECT_EQ(f.out.str(), line + "\n");
    EXPECT_EQ(f.printout(), line + "\n");
    EXPECT_EQ(s.code(), kExitStop);
  }
}

// A console that notes what the main printout holds when its first line
// arrives.
struct OrderProbe : std::stringbuf {
  std::function<std::string()> printout;
  std::string seen;
  bool first = true;
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (first) seen = printout();
    first = false;
    return std::stringbuf::xsputn(s, n);
  }
};

// The rate law writes its warning to the console first, the mass action to
// the main printout first.
TEST(UserLawStops, WarningOrder) {
  for (bool rate : {true, false}) {
    LawFixture f;
    OrderProbe probe;
    std::ostream console(&probe);
    std::istringstream in;
    Model m(console, in);
    m.fid.IUNIT_PRINT = 1095;
    m.io.units.open(1095, f.dir / "order.out", true);
    probe.printout = [&] {
      m.unit(1095).flush();
      return read_file(f.dir / "order.out");
    };
    f.law(1, 40, {1.0}, {1.0});
    f.mass_action(1, {1}, {1.0});
    double R = 0.0;
    stop_of([&] {
      if (rate)
        RUSRLW(m, {1, f.CW, f.KRTYP, f.NSPLAW, f.IGSLAW, f.PARLAW, 0.0, f.EKMQR, f.ISCN, f.NSPQR,
                   f.MGSQR, f.STCQR, 0, f.RRATE});
      else
        USERMA(m, {1, f.NSPUS, f.MGSUS, f.PARUS, f.CW, -9, f.EKMQR, f.ISCN, f.NSPQR, f.MGSQR,
                   f.STCQR, 0, R});
    });
    EXPECT_EQ(probe.seen.empty(), rate) << probe.seen;
    EXPECT_NE(probe.str().find(rate ? "KRTYP=          40" : "ITYPE=          -9"),
              std::string::npos);
  }
}

// A rate or residual that is not finite never reaches the Newton system: the
// run stops naming the law, its type, its values and its parameters.
TEST(UserLawStops, ResultThatIsNotFinite) {
  struct Case {
    int type;
    std::vector<double> a, P;
    const char* head;
  } cases[] = {
      {19, {0.0}, {2.0, -1.0}, "REACTION     1, KRTYP= 19"},     // 0 to a negative power
      {9, {0.5, 1.0, 1.0}, {1.0, 1.0, -0.5, 1.0}, "KRTYP=  9"},  // P3 + a1 = 0
      {6, {1.0, 1.0, 0.0}, {1.0, 1.0, 1.0, 0.0, 0.0, 0.0, 2.0}, "KRTYP=  6"},  // 0/0
  };
  for (const Case& c : cases) {
    LawFixture f;
    f.law(1, c.type, c.a, c.P);
    const Stop s = stop_of([&] { f.rate(1, 0.0); });
    const std::string con = f.out.str();
    EXPECT_NE(con.find("USER RATE LAW GIVES A RATE THAT IS NOT FINITE"), std::string::npos) << con;
    EXPECT_NE(con.find(c.head), std::string::npos) << con;
    EXPECT_NE(con.find(" VALUES     ="), std::string::npos) << con;
    const std::string p1 = c.P[0] == 2.0 ? "2" : "1";
    EXPECT_NE(con.find(" PARAMETERS =  " + p1 + ".0000000000000000E+00"), std::string::npos) << con;
    EXPECT_EQ(f.printout(), con);
    EXPECT_NE(s.message().find("NOT FINITE"), std::string::npos);
    EXPECT_EQ(f.RRATE(1), LawFixture::kSentinel);
  }
  {
    LawFixture f;
    f.CW(1) = 0.0;
    f.CW(2) = 2.0;
    f.mass_action(1, {1, 2}, {0.5, -1.0});
    stop_of([&] { f.residual(1, -5); });
    const std::string con = f.out.str();
    EXPECT_NE(
        con.find("USER MASS ACTION GIVES A RESIDUAL THAT IS NOT FINITE: LAW     1, ITYPE= -5"),
        std::string::npos)
        << con;
    EXPECT_NE(con.find("-Infinity"), std::string::npos) << con;
  }
}

}  // namespace
}  // namespace qwm::testing::test_gather_and_mass_action
