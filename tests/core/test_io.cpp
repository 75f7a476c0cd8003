// Units, console and binary stream files.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "core/io.hpp"
#include "core/stop.hpp"
#include "test_support.hpp"

namespace qwm {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

TEST(Units, OpenOrCreateAndSharedPosition) {
  TempDir t;
  write_file(t / "deck", "one\r\ntwo\nthree\n");
  UnitTable u;
  Unit& a = u.open(1015, t / "deck");
  Unit& missing = u.open(1019, t / "absent");
  EXPECT_TRUE(std::filesystem::exists(t / "absent"));
  std::string l;
  EXPECT_FALSE(missing.next_line(l));

  // Readers of one unit number continue where the previous one stopped.
  ASSERT_TRUE(u[1015].next_line(l));
  EXPECT_EQ(l, "one");  // CR removed
  ASSERT_TRUE(a.next_line(l));
  EXPECT_EQ(l, "two");
  a.backspace();
  ASSERT_TRUE(u[1015].next_line(l));
  EXPECT_EQ(l, "two");
  a.rewind();
  ASSERT_TRUE(a.next_line(l));
  EXPECT_EQ(l, "one");
  EXPECT_EQ(a.unit_number(), 1015);
}

TEST(Units, PrintoutsAreReplaced) {
  TempDir t;
  write_file(t / "p.out", "old contents\n");
  UnitTable u;
  u.open(1095, t / "p.out", true);
  EXPECT_EQ(read_file(t / "p.out"), "");
  u[1095].write("first\nsecond");
  u[1095].fmt("(A,I5)", {"N =", 42});
  u.flush_all();
  EXPECT_EQ(read_file(t / "p.out"), "first\nsecond\nN =   42\n");
  u.close_all();
  EXPECT_FALSE(u.is_open(1095));
}

TEST(Units, FolderOrUnknownUnitStops) {
  TempDir t;
  UnitTable u;
  try {
    u.open(1011, t.path());
    FAIL();
  } catch (const Stop& s) {
    EXPECT_EQ(s.code(), kExitReadError);
    EXPECT_NE(s.message().find("1011"), std::string::npos);
    EXPECT_NE(s.message().find(t.path().string()), std::string::npos);
  }
  EXPECT_THROW(u[77], Stop);
}

TEST(Console, WaitForEnterGoesOnAtEndOfInput) {
  std::ostringstream out;
  std::istringstream in("yes\n");
  Console c(out, in);
  c.wait_enter();
  c.wait_enter();  // no more input: returns at once
  c.list({"A", 1});
  EXPECT_EQ(out.str(), " A           1\n");
}

TEST(BinaryFiles, LittleEndianRoundTrip) {
  TempDir t;
  const auto p = t / "r.dat";
  {
    BinaryWriter w(p);
    w.i32(1);
    w.i32(-2);
    w.f64(1.0);
    const double v[] = {0.5, -0.0};
    w.f64s(v);
    w.bytes("ab");
  }
  const std::string raw = read_file(p);
  ASSERT_EQ(raw.size(), 4u + 4 + 8 + 16 + 2);
  EXPECT_EQ(raw.substr(0, 4), std::string("\x01\x00\x00\x00", 4));
  EXPECT_EQ(raw.substr(4, 4), std::string("\xfe\xff\xff\xff", 4));
  EXPECT_EQ(raw.substr(8, 8), std::string("\x00\x00\x00\x00\x00\x00\xf0\x3f", 8));

  BinaryReader r(p);
  EXPECT_EQ(r.i32(), 1);
  EXPECT_EQ(r.i32(), -2);
  EXPECT_EQ(r.f64(), 1.0);
  double v[2];
  r.f64s(v);
  EXPECT_EQ(v[0], 0.5);
  EXPECT_TRUE(std::signbit(v[1]));
  EXPECT_EQ(r.bytes(2), "ab");
  EXPECT_THROW(r.i32(), Stop);  // past the end
}

TEST(CpuClock, Advances) {
  const double t0 = cpu_seconds();
  volatile double x = 0;
  for (int i = 0; i < 20000000; ++i) x = x + 1.0;
  EXPECT_GT(cpu_seconds(), t0);
}

}  // namespace
}  // namespace qwm
