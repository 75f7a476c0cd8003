// Shared numerical tools: machine precision, angles, small matrices, the
// multi-line integer reader and the scratch-array allocator.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/stop.hpp"
#include "setup/model.hpp"
#include "setup/utilities.hpp"
#include "test_support.hpp"

namespace qwm {
namespace {

RArr2 matrix(int n, std::initializer_list<double> rows) {
  RArr2 a(n, n);
  auto it = rows.begin();
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) a(i, j) = *it++;
  }
  return a;
}

TEST(Utilities, MachinePrecision) {
  struct Case {
    double x, epsm, sqepsm;
  } cases[] = {
      {1.0, 0x1p-53, std::sqrt(0x1p-53)},
      {2.0, 0x1p-52, std::sqrt(0x1p-52)},
      {0.0, 0.0, 0.0},
  };
  std::ostringstream out;
  std::istringstream in;
  Model m(out, in);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    GET_MACHINE_PRECISION(m, c.x);
    EXPECT_EQ(m.precision.EPSM, c.epsm);
    EXPECT_EQ(m.precision.SQEPSM, c.sqepsm);
  }
  GET_MACHINE_PRECISION(m, 1.0);
  EXPECT_EQ(m.precision.EPSM, 1.1102230246251565E-16);
  EXPECT_EQ(m.precision.SQEPSM, 1.0536712127723509E-08);
}

// A restart's earlier printouts and run records are renamed with the step,
// never over a file kept before.
TEST(Utilities, KeepEarlierFile) {
  namespace fs = std::filesystem;
  testing::TempDir t;
  testing::write_file(t / "qwm.out", "first");
  EXPECT_EQ(keep_earlier_file((t / "qwm.out").string(), 12),
            (t / "qwm.restart_00000012.out").string());
  EXPECT_FALSE(fs::exists(t / "qwm.out"));
  EXPECT_EQ(testing::read_file(t / "qwm.restart_00000012.out"), "first");
  testing::write_file(t / "qwm.out", "second");  // a second restart from the same step
  EXPECT_EQ(keep_earlier_file((t / "qwm.out").string(), 12),
            (t / "qwm.restart_00000012_2.out").string());
  EXPECT_EQ(testing::read_file(t / "qwm.restart_00000012.out"), "first");
  EXPECT_EQ(testing::read_file(t / "qwm.restart_00000012_2.out"), "second");
  EXPECT_EQ(keep_earlier_file((t / "missing.out").string(), 12), "");
  fs::create_directory(t / "folder.out");
  EXPECT_EQ(keep_earlier_file((t / "folder.out").string(), 12), "");  // only regular files
  EXPECT_TRUE(fs::is_directory(t / "folder.out"));
  testing::write_file(t / "Iteration_record.dat", "r");
  EXPECT_EQ(keep_earlier_file((t / "Iteration_record.dat").string(), 3),
            (t / "Iteration_record.restart_00000003.dat").string());
}

// When every name is taken the file cannot be kept: a stop naming it, with
// the file and the kept ones left as they were.
TEST(Utilities, KeepEarlierFileStopsWhenEveryNameIsTaken) {
  namespace fs = std::filesystem;
  testing::TempDir t;
  testing::write_file(t / "qwm.out", "latest");
  testing::write_file(t / "qwm.restart_00000007.out", "1");
  for (int n = 2; n <= 999; ++n)
    testing::write_file(t / ("qwm.restart_00000007_" + std::to_string(n) + ".out"),
                        std::to_string(n));
  try {
    keep_earlier_file((t / "qwm.out").string(), 7);
    ADD_FAILURE() << "no stop";
  } catch (const Stop& s) {
    EXPECT_NE(s.message().find("\"" + (t / "qwm.out").string() + "\" could not be kept"),
              std::string::npos)
        << s.message();
    EXPECT_NE(s.message().find("qwm.restart_00000007_999.out are all taken"), std::string::npos)
        << s.message();
  }
  EXPECT_EQ(testing::read_file(t / "qwm.out"), "latest");
  EXPECT_EQ(testing::read_file(t / "qwm.restart_00000007_999.out"), "999");
}

TEST(Utilities, AngleConversionsAreExactAtHalfTurn) {
  EXPECT_EQ(PI(), 3.141592653589793);
  EXPECT_EQ(ANGL_DGRTORAD(180.0), PI());
  EXPECT_EQ(ANGL_RADTODGR(PI()), 180.0);
}

TEST(Utilities, Determinant) {
  struct Case {
    const char* what;
    RArr2 a;
    int n;
    double det;
  } cases[] = {
      {"2x2", matrix(2, {1, 2, 3, 4}), 2, -2},
      {"diagonal", matrix(3, {2, 0, 0, 0, 4, 0, 0, 0, 8}), 3, 64},
      {"full 3x3", matrix(3, {2, -3, 1, 2, 0, -1, 1, 4, 5}), 3, 49},
      {"zero row", matrix(3, {1, 2, 3, 0, 0, 0, 4, 5, 6}), 3, 0},
      {"N below 2", matrix(1, {5}), 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DET_NXN(c.a, c.n), c.det);
  }
}

TEST(Utilities, AdjugateAndInverse) {
  // A * adj(A) = det(A) * I, exactly in integers.
  const RArr2 a = matrix(3, {2, -3, 1, 2, 0, -1, 1, 4, 5});
  const RArr2 adj = ADJ_3X3(a);
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j) {
      double s = 0;
      for (int k = 1; k <= 3; ++k) s += a(i, k) * adj(k, j);
      EXPECT_EQ(s, i == j ? 49.0 : 0.0) << i << "," << j;
    }
  }
  EXPECT_EQ(adj(1, 2), -(-3 * 5 - 1 * 4));  // cofactor (2,1), transposed

  const RArr2 inv = AIN_3X3(matrix(3, {2, 0, 0, 0, 4, 0, 0, 0, 8}));
  const double diag[] = {0.5, 0.25, 0.125};
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(inv(i, j), i == j ? diag[i - 1] : 0.0);
  }
}

TEST(Utilities, InverseOfSingularMatrixStops) {
  try {
    AIN_3X3(matrix(3, {1, 2, 3, 0, 0, 0, 4, 5, 6}));
    FAIL() << "no Stop";
  } catch (const Stop& s) {
    EXPECT_EQ(s.message(), " ERROR IN AIN_3X3! DET=0!");
  }
}

// ------------------------------------------------ GET_INTEGER_FROM_MULTIPLE_LINE

TEST(Utilities, IntegersOverSeveralLines) {
  struct Case {
    const char* text;
    const char* end;
    int n0;
    std::vector<int> expect;  // ITEMPORARY(n0 + 1 ...)
    const char* next;         // the line after the end word
  } cases[] = {
      {"1 2 3\n40 -5\nEND\nAFTER\n", "END", 0, {1, 2, 3, 40, -5}, "AFTER"},
      // N goes on from its value at entry
      {"1 2 3\n40 -5\nEND\nAFTER\n", "END", 2, {1, 2, 3, 40, -5}, "AFTER"},
      // commas, blank lines, blanks around the end word
      {"7,8\n\n-9\n  END  rest\nAFTER\n", " END", 0, {7, 8, -9}, "AFTER"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    qwm::testing::TempDir dir;
    qwm::testing::write_file(dir / "in.txt", c.text);
    Unit u(1015, dir / "in.txt");
    IArr1 t(10000);
    int n = c.n0;
    GET_INTEGER_FROM_MULTIPLE_LINE(u, c.end, n, t);
    ASSERT_EQ(n, c.n0 + static_cast<int>(c.expect.size()));
    for (std::size_t k = 0; k < c.expect.size(); ++k) {
      EXPECT_EQ(t(c.n0 + 1 + static_cast<int>(k)), c.expect[k]);
    }
    std::string line;
    ASSERT_TRUE(u.next_line(line));
    EXPECT_EQ(line, c.next);
  }
}

TEST(Utilities, IntegersOverSeveralLinesStops) {
  // end of file before the end word; lines that do not begin with an
  // integer (the first line is data even when it holds the end word)
  for (const char* text : {"1 2\n3\n", "1 2\nabc\nEND\n", "1 2.5\nEND\n", "END\nEND\n"}) {
    SCOPED_TRACE(text);
    qwm::testing::TempDir dir;
    qwm::testing::write_file(dir / "in.txt", text);
    Unit u(1015, dir / "in.txt");
    IArr1 t(10000);
    int n = 0;
    try {
      GET_INTEGER_FROM_MULTIPLE_LINE(u, "END", n, t);
      ADD_FAILURE() << "no Stop";
    } catch (const Stop& s) {
      EXPECT_EQ(s.code(), kExitReadError);
    }
  }
  // more integers than the list holds
  qwm::testing::TempDir dir;
  qwm::testing::write_file(dir / "in.txt", "1 2 3\nEND\n");
  Unit u(1015, dir / "in.txt");
  IArr1 t(10000);
  int n = 9998;
  try {
    GET_INTEGER_FROM_MULTIPLE_LINE(u, "END", n, t);
    ADD_FAILURE() << "no Stop";
  } catch (const Stop& s) {
    EXPECT_EQ(s.message(), "Index 10001 of array ITEMPORARY above upper bound of 10000\n The value "
                           "comes from file \"" +
                               (dir / "in.txt").string() + "\", line 1");
  }
  EXPECT_EQ(n, 10000);
}

// ---------------------------------------------------------------- ALLOC_TEST

TEST(Utilities, AllocTest) {
  TEST t;
  ALLOC_TEST(t, 'I', 2, 3, 4, 5);
  ASSERT_TRUE(t.int2);
  EXPECT_EQ(t.int2->extent(1), 3);
  EXPECT_EQ(t.int2->extent(2), 4);
  ALLOC_TEST(t, 'R', 3, 2, -1, 6);
  ASSERT_TRUE(t.real3);
  EXPECT_EQ(t.real3->extent(2), 0);
  EXPECT_EQ(t.real3->extent(3), 6);
  // other kinds and ranks do nothing
  ALLOC_TEST(t, 'i', 1, 3, 0, 0);
  ALLOC_TEST(t, 'R', 4, 3, 3, 3);
  EXPECT_FALSE(t.int1 || t.int3 || t.real1 || t.real2);
  EXPECT_THROW(ALLOC_TEST(t, 'I', 2, 1, 1, 1), Stop);
}

}  // namespace
}  // namespace qwm
