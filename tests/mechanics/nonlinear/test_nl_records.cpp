// Records of the finite-strain plot files: zone, element and node records
// of "Solution.dat", "DEFORM.dat" and fort.117 in 2-D and 3-D.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "mechanics/nonlinear/driver.hpp"
#include "setup/model.hpp"
#include "test_support.hpp"

namespace qwm {
namespace {

std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> v;
  std::istringstream s(text);
  for (std::string l; std::getline(s, l);) v.push_back(l);
  return v;
}

TEST(NlRecords, ZoneRecordTakesTwoLinesWhoseFirstLengthFollowsK) {
  struct Case {
    int k, ndim;
    std::size_t first;
    std::string second;
  };
  const std::vector<Case> cases{
      {3, 2, 72, "        1200  F=FEPOINT, ET=QUADRILATERAL"},
      {5, 2, 74, "        1200  F=FEPOINT, ET=QUADRILATERAL"},
      {2, 2, 71, "        1200  F=FEPOINT, ET=QUADRILATERAL"},
      {3, 3, 72, "        1200  F=FEPOINT, ET=BRICK"},
  };
  for (const Case& c : cases) {
    const auto l = split(zone_record(2.5, c.k, 961, 1200, c.ndim));
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0].size(), c.first) << c.k;
    EXPECT_EQ(l[1], c.second);
    EXPECT_EQ(l[0], " ZONE T=\"GMECH , TIME =   2.50000000000000      \",\t" +
                        std::string(c.k, ' ') + "N=         961  E=");
  }
  // A time of zero in the fixed form.
  EXPECT_EQ(split(zone_record(0.0, 3, 1, 1, 2))[0].substr(23, 24), "   0.00000000000000     ");
}

TEST(NlRecords, ElementRecordsRepeatTheLastCornerOfCollapsedElements) {
  IArr2 IE(4, 8);
  const int rows[4][8] = {{12, 13, 1234, 0, 0, 0, 0, 0},
                          {1, 2, 3, 10000, 0, 0, 0, 0},
                          {1, 2, 3, 4, 5, 6, 0, 0},
                          {1, 2, 3, 4, 0, 0, 0, 0}};
  for (int e = 1; e <= 4; ++e)
    for (int j = 1; j <= 8; ++j) IE(e, j) = rows[e - 1][j - 1];
  EXPECT_EQ(element_record(IE, 1, 2), "  12   13 1234 1234");
  EXPECT_EQ(element_record(IE, 2, 2), "   1    2    3 ****");
  EXPECT_EQ(element_record(IE, 3, 3), "   1    2    3    4    5    6    6    6");
  EXPECT_EQ(element_record(IE, 4, 3), "   1    2    3    4    4    4    4    4");
}

// A model of NNP nodes and one element, coordinates given, for the writers.
struct Plot {
  std::ostringstream out;
  std::istringstream in;
  Model m{out, in};
  testing::TempDir t;
  NonlinearSinks sinks;
  RArr2 XYZ, XYZO;
  IArr2 IE{1, 8};
  Plot(int ndim, const std::vector<std::vector<double>>& xo,
       const std::vector<std::vector<double>>& x) {
    m.gen.NDIM = ndim;
    m.gen.NNP = static_cast<int>(x.size());
    m.gen.NEL = 1;
    XYZ.allocate(m.gen.NNP, ndim);
    XYZO.allocate(m.gen.NNP, ndim);
    for (int n = 1; n <= m.gen.NNP; ++n)
      for (int c = 1; c <= ndim; ++c) {
        XYZ(n, c) = x[n - 1][c - 1];
        XYZO(n, c) = xo[n - 1][c - 1];
      }
    for (int j = 1; j <= std::min(8, m.gen.NNP); ++j) IE(1, j) = j;
    sinks.set_folder(t.path());
  }
  std::vector<std::string> file(const std::string& name) {
    return split(testing::read_file(t / name));
  }
};

TEST(NlRecords, PlotOutputOfTheNewtonDriverIn2D) {
  // Node 2 moves most in x (+0.5), node 3 most in z (-0.25); nothing of the
  // triangle's third corner moves in x.
  Plot p(2, {{0, 0}, {1, 0}, {0, 1}}, {{0.1, 0}, {1.5, 0.1}, {0, 0.75}});
  p.IE(1, 4) = 0;
  p.sinks.solution.open();
  p.sinks.deform.open();
  plot_output(p.m, p.sinks, 3.0, p.XYZ, p.XYZO, p.IE);
  const auto sol = p.file("Solution.dat");
  const auto def = p.file("DEFORM.dat");
  ASSERT_EQ(sol.size(), 8u);
  EXPECT_EQ(sol[0], " TITLE = \" Plot Gmech \"");
  EXPECT_EQ(sol[1], " VARIABLES = \"X \",\"Z\",\"FI\"");
  EXPECT_EQ(sol[2].size(), 72u);
  EXPECT_EQ(sol[4], " 0.10000000  0.00000000  1.00000000");
  EXPECT_EQ(sol[7], "   1    2    3    3");
  ASSERT_EQ(def.size(), 8u);
  EXPECT_EQ(def[0], " TITLE = \" Plot elevation \"");
  EXPECT_EQ(def[1], " VARIABLES = \"X \",\"Z\",\"ELVX\",\"ELVY\"");
  EXPECT_EQ(def[2].size(), 74u);
  EXPECT_EQ(def[5], "    1.000000     0.000000  1.000000000000  0.400000000000");
  EXPECT_EQ(def[6], "    0.000000     1.000000  0.000000000000 -1.000000000000");
  EXPECT_EQ(def[7], "   1    2    3    3");
  // A component in which nothing moved carries 0.
  Plot q(2, {{0, 0}, {1, 0}, {0, 1}}, {{0, 0}, {1, 0.5}, {0, 1}});
  plot_output(q.m, q.sinks, 1.0, q.XYZ, q.XYZO, q.IE);
  EXPECT_EQ(q.file("DEFORM.dat")[5], "    1.000000     0.000000  0.000000000000  1.000000000000");
  // Coordinates of 100 or more fill F11.8 with asterisks.
  Plot r(2, {{0, 0}, {1, 0}, {0, 1}}, {{100, 0}, {1, 0}, {0, 1}});
  plot_output(r.m, r.sinks, 1.0, r.XYZ, r.XYZO, r.IE);
  EXPECT_EQ(r.file("Solution.dat")[4], "***********  0.00000000  1.00000000");
}

TEST(NlRecords, PlotOutputIn3DAndOtherDimensions) {
  std::vector<std::vector<double>> xo{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                      {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  auto x = xo;
  x[6] = {1.5, 1.25, 1.125};
  Plot p(3, xo, x);
  plot_output(p.m, p.sinks, 1.0, p.XYZ, p.XYZO, p.IE);
  const auto sol = p.file("Solution.dat");
  const auto def = p.file("DEFORM.dat");
  EXPECT_EQ(sol[1], " VARIABLES = \"X \",\"Y\",\"Z\",\"FI\"");
  EXPECT_EQ(def[1], " VARIABLES = \"X \",\"Y\",\"Z\",\"ELVX\",\"ELVY\",         \"ELVZ\"");
  EXPECT_EQ(sol[2].size(), 72u);
  EXPECT_EQ(def[2].size(), 72u);
  EXPECT_EQ(def[3], "           1  F=FEPOINT, ET=BRICK");
  EXPECT_EQ(sol[4].size(), 47u);
  EXPECT_EQ(def[4].size(), 86u);
  EXPECT_EQ(def[10].substr(38), "  1.000000000000  1.000000000000  1.000000000000");
  EXPECT_EQ(sol.back(), "   1    2    3    4    5    6    7    8");
  // Any other dimension: the two title records and nothing else.
  Plot o(2, {{0, 0}}, {{0, 0}});
  o.m.gen.NDIM = 4;
  plot_output(o.m, o.sinks, 1.0, o.XYZ, o.XYZO, o.IE);
  EXPECT_EQ(o.file("Solution.dat").size(), 1u);
  EXPECT_EQ(o.file("DEFORM.dat").size(), 1u);
  step_zone(o.m, o.sinks.plot, 0, 1.0, o.XYZ, o.IE);
  EXPECT_FALSE(std::filesystem::exists(o.t / "fort.117"));
}

TEST(NlRecords, StepZonesOfTheStepDriver) {
  Plot p(2, {{600, 105}, {0, 0}, {1, 1}}, {{600, 105}, {0, 0}, {1, 1}});
  step_zone(p.m, p.sinks.plot, 0, 9.0, p.XYZ, p.IE);
  step_zone(p.m, p.sinks.plot, 1, 9.0, p.XYZ, p.IE);
  step_zone(p.m, p.sinks.plot, 2, 9.0, p.XYZ, p.IE);
  const auto f = p.file("fort.117");
  ASSERT_EQ(f.size(), 3u * 8u);
  EXPECT_EQ(f[0], " TITLE = \" Plot Gmech \"");
  EXPECT_EQ(f[2], zone_record(0.0, 3, 3, 1, 2).substr(0, 72));
  EXPECT_EQ(f[4], "   600.000000000000        105.000000000000        1.00000000000000     ");
  EXPECT_EQ(f[10], zone_record(9.0, 3, 3, 1, 2).substr(0, 72));
  EXPECT_EQ(f[12], "   600.00000000    105.00000000  1.00000000");
  EXPECT_EQ(f[18].size(), 71u);
  EXPECT_EQ(f[23], "   1    2    3    3");
  // 3-D: F15.5 in the initial zone, eight decimals later.
  Plot s(3, {{600, 50, 105}}, {{600, 50, 105}});
  step_zone(s.m, s.sinks.plot, 0, 1.0, s.XYZ, s.IE);
  step_zone(s.m, s.sinks.plot, 1, 1.0, s.XYZ, s.IE);
  const auto g = s.file("fort.117");
  EXPECT_EQ(g[4], "      600.00000        50.00000       105.00000         1.00000");
  EXPECT_EQ(g[10 + 0].size(), 59u);
}

TEST(NlRecords, SinksFollowTheirOpenAndCloseRules) {
  testing::TempDir t;
  testing::write_file(t / "Solution.dat", "old\n");
  TextSink s("Solution.dat", false);
  s.set_folder(t.path());
  s.open();
  s.close();
  EXPECT_EQ(testing::read_file(t / "Solution.dat"), "old\n");  // no write: kept
  s.open();
  s.write("a");
  s.open();  // still open: appends
  s.write("b");
  s.close();
  EXPECT_EQ(testing::read_file(t / "Solution.dat"), "a\nb\n");
  s.open();
  s.write("c");
  EXPECT_EQ(testing::read_file(t / "Solution.dat"), "c\n");
  // An implicit sink replaces at its first write and appends after.
  testing::write_file(t / "fort.116", "older run\n");
  TextSink log("fort.116", true);
  log.set_folder(t.path());
  log.write("x");
  log.write("y");
  EXPECT_EQ(testing::read_file(t / "fort.116"), "x\ny\n");
  // A folder that cannot hold the file stops naming it.
  TextSink bad("fort.117", true);
  bad.set_folder(t / "missing");
  const std::string msg = testing::stop_of([&] { bad.write("z"); }).message();
  EXPECT_NE(msg.find("fort.117"), std::string::npos) << msg;
}

// The plot files are written as the result files: a name held by a link, a
// FIFO or a folder is refused before anything is made, and the file the
// link points at stays as it was.
TEST(NlRecords, SinksNeverWriteThroughALinkOrIntoANonPlainFile) {
  const struct {
    const char* what;
    bool implicit;
    void (*place)(const std::filesystem::path& name, const std::filesystem::path& outside);
  } cases[] = {
      {"link to a file outside, explicit sink", false,
       [](const std::filesystem::path& n, const std::filesystem::path& o) {
         std::filesystem::create_symlink(o, n);
       }},
      {"link to a file outside, implicit sink", true,
       [](const std::filesystem::path& n, const std::filesystem::path& o) {
         std::filesystem::create_symlink(o, n);
       }},
      {"FIFO", true,
       [](const std::filesystem::path& n, const std::filesystem::path&) {
         ASSERT_EQ(::mkfifo(n.c_str(), 0600), 0);
       }},
      {"folder", false,
       [](const std::filesystem::path& n, const std::filesystem::path&) {
         std::filesystem::create_directory(n);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir t;
    std::filesystem::create_directory(t / "run");
    testing::write_file(t / "outside.dat", "outside\n");
    c.place(t / "run/Solution.dat", t / "outside.dat");
    TextSink s("Solution.dat", c.implicit);
    s.set_folder(t / "run");
    s.open();
    const std::string msg = testing::stop_of([&] { s.write("a"); }).message();
    EXPECT_NE(msg.find("Solution.dat"), std::string::npos) << msg;
    EXPECT_EQ(testing::read_file(t / "outside.dat"), "outside\n");
    std::size_t made = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(t / "run")) ++made;
    EXPECT_EQ(made, 1u);  // the occupant only: no part file
  }
  // A link placed after the first write is not followed by an append either.
  testing::TempDir t;
  testing::write_file(t / "outside.dat", "outside\n");
  TextSink s("fort.117", false);
  s.set_folder(t.path());
  s.open();
  s.write("a");
  s.close();
  std::filesystem::remove(t / "fort.117");
  std::filesystem::create_symlink(t / "outside.dat", t / "fort.117");
  s.open();
  EXPECT_NE(testing::stop_of([&] { s.write("b"); }).message().find("fort.117"), std::string::npos);
  EXPECT_EQ(testing::read_file(t / "outside.dat"), "outside\n");
}

// A run killed while a replaced plot file gets its first record leaves the
// old file whole under the name (the new one is only a part file).
TEST(NlRecords, AKillAtTheFirstWriteLeavesTheOldFileWhole) {
  testing::TempDir t;
  testing::write_file(t / "DEFORM.dat", "old run\n");
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_DFL);
    rlimit r{};
    ::getrlimit(RLIMIT_FSIZE, &r);
    r.rlim_cur = 100;
    ::setrlimit(RLIMIT_FSIZE, &r);
    TextSink s("DEFORM.dat", true);
    s.set_folder(t.path());
    s.write(std::string(1000, 'x'));  // killed at the write past 100 bytes
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
  EXPECT_EQ(testing::read_file(t / "DEFORM.dat"), "old run\n");
  EXPECT_TRUE(std::filesystem::exists(t / "DEFORM.dat.part"));
}

}  // namespace
}  // namespace qwm
