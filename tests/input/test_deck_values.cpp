// Values the run computes with must be finite: NaN and infinities in the
// general deck and the mesh file are refused where they are read, naming the
// file, the line, the item and the value.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "input/test_general_fixture.hpp"
#include "input/test_mesh_fixture.hpp"

namespace qwm {
namespace {

using testing::GeneralDeckFixture;
using testing::MeshFixture;
using testing::stop_of;

TEST(DeckValues, NonFiniteRealsAreRefusedWhereRead) {
  struct Case {
    int kmodf;  // the material section reads the flow tables with flow on
    std::function<void(Model&)> reader;
    std::string deck;
    std::string where;  // after the file name
  };
  const std::string time = "TIME CONTROL\n";
  const std::vector<Case> cases = {
      {0, READGENERAL_02_TIME, time + "10 20 NaN 0 1 100\n", "line 2, item DELT: \"NaN\""},
      {0, READGENERAL_02_TIME, time + "10 20 1 0.1 1 -inf\n", "line 2, item TMAX: \"-inf\""},
      {0, READGENERAL_02_TIME, time + "10 20 1 0 1 100\n0\n0\n2 5.\n Infinity\n",
       "line 6, item TDTCH: \"Infinity\""},
      {1, READGENERAL_04_MATRL, "MATERIALS\n1\n10 0 1 1 1e400 0\n", "line 3, item GRAV: \"1e400\""},
      {1, READGENERAL_04_MATRL, "MATERIALS\n1\n10 0 1 1 9.81 0\n0 0 nan 1 1 0 1 1 0 0.1\n",
       "line 4, item PROPF of material 1: \"nan\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    GeneralDeckFixture f;
    f.m.gen.KMODF = c.kmodf;
    f.deck(c.deck);
    const Stop s = f.stop_of(c.reader);
    EXPECT_EQ(s.code(), kExitReadError);
    EXPECT_EQ(s.message(), "Error reading unit 1015, file \"" + (f.t / "general.inp").string() +
                               "\", " + c.where + " is not a finite real number");
  }
}

TEST(DeckValues, NonFiniteMeshValuesAreRefused) {
  const std::string grid = "t\n 1 4 0. 0.\n 1 0. 0.\n 2 1. 0.\n 3 1. 1.\n 4 0. 1.\n";
  const struct {
    std::string deck;
    const char* where;
  } cases[] = {
      {"t\n 1 4 NaN 0.\n", "line 2, item FE: \"NaN\""},
      {"t\n 1 4 0. -Infinity\n", "line 2, item CYLIND: \"-Infinity\""},
      {"t\n 1 4 0. 0.\n 1 0. inf\n", "line 3, item XZ of node 1: \"inf\""},
      // Element 3 of a card row used to become 3 8 7 0 from NaN; Inf gave
      // "1 rows of -9223372036854775808 elements".
      {grid + "e\n 2 1 0\n 1 1 2 3 4 1 NaN 1.\n", "line 9, item R1 of element card 1: \"NaN\""},
      {grid + "e\n 2 1 0\n 1 1 2 3 4 1 1. Inf\n", "line 9, item R2 of element card 1: \"Inf\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    MeshFixture f;
    f.mesh_file(c.deck);
    const Stop s = stop_of([&] { f.read(); });
    EXPECT_EQ(s.code(), kExitReadError);
    EXPECT_EQ(s.message(), "Error reading unit 1011, file \"" + (f.t / "mesh.dat").string() +
                               "\", " + c.where + " is not a finite real number");
  }
}

}  // namespace
}  // namespace qwm
