// The finite-strain model's section of the geomechanics deck: state set-up,
// parameters, material table and its echo, options, Newton record, refusals.
#include <gtest/gtest.h>

#include <string>

#include "mechanics/mech_fixture.hpp"
#include "mechanics/nonlinear/deck.hpp"
#include "setup/state/mech.hpp"
#include "setup/state/mesh.hpp"

namespace qwm {
namespace {

using testing::MechFixture;
using testing::stop_of;

// Feeds short deck texts to PRE_GMECH for a single unit square and checks what it stores, echoes
// or refuses. Each test builds its own fixture, changes maxima or switches where needed, hands
// over the text and then runs PRE_GMECH with the mesh tables. Results are read back from the model
// state, the printout or the message of the stop. Settings have to be in place before the run,
// since the limits quoted in the refusals are taken from the model.
struct NonlinearFixture : MechFixture {
  NonlinearFixture() {
    m.gen.KMODM = 1;
    m.maxima.MXBW = 18;
    m.maxima.MXJBD = 9;
    m.maxima.MXCNPG = 4;
    m.maxima.MXCESG = 4;
    m.maxima.MXCDPG = 2;
    m.maxima.MXCPRG = 2;
    grid(1, 1);  // one unit square, nodes 1 2 / 3 4 from the bottom
  }
  // The null last entry is the boundary-face table, which only a 3-D mesh needs.
  NonlinearMeshTables tables() const {
    const auto& ms = m.state.mesh;
    return {&ms.MBES, &ms.DCOSLB, &ms.ISB, &ms.NPBB, nullptr};
  }
  std::string message(const std::string& text) {
    deck(text);
    return stop_of([&] { PRE_GMECH(m, tables()); }).message();
  }
};

// Stops after the options text: a Newton record goes into options or is appended, and the six
// boundary blocks are added by a caller that wants a complete section.
std::string head(const std::string& materials, const std::string& options) {
  return "PARAMETERS\n1000.0 0.0\nMATERIALS\n" + materials + "OPTIONS\n" + options;
}

// Six is the smallest property count accepted; the refusals below show 5 being turned down.
const std::string kSix = "6\n1.0E7 0.3E7 2.5 0.4 1e-5 12500\n";

TEST(NonlinearDeck, HeadIsReadStoredAndEchoed) {
  NonlinearFixture f;
  f.m.opt.NMAT = 2;
  // Material 1 spreads its eight values over two lines, six and then two, so the read must go on
  // until NMPPMG values are in.
  const std::string text =
      head("8\n1.0E7 0.3E7 2.5 0.4 1e-5 12500\n 7 8\n-1 -2 -3 -4 -5 -6 -7 -8\n",
           "1 10 1 100 4 1\n1.0 1e-6 1 20\n") +
      "XD\n0 0 0\nZD\n0 0 0\nXC\n0 0 0 0\nZC\n0 0 0 0\nXN\n0 0 0 0\nZN\n0 0 0 0\n";
  f.deck(text);
  PRE_GMECH(f.m, f.tables());
  const auto& nonlinear = f.m.finite_strain;
  EXPECT_EQ(nonlinear.RHOREFG, 1000.0);
  EXPECT_EQ(f.m.addon.mech.NMPPMG, 8);
  EXPECT_EQ(f.m.state.mech.PROPG(1, 8), 8.0);
  EXPECT_EQ(f.m.state.mech.PROPG(2, 8), -8.0);
  EXPECT_EQ(nonlinear.NTSTEP1, 1);
  EXPECT_EQ(nonlinear.NTSTEP, 10);
  EXPECT_EQ(nonlinear.INEWTG, 1);
  EXPECT_EQ(f.m.addon.mech.NPITERG, 100);
  EXPECT_EQ(f.m.addon.mech.IPNTGG, 4);
  EXPECT_EQ(f.m.addon.mech.IGRAV, 1);
  EXPECT_EQ(nonlinear.WGCG, 1.0);
  EXPECT_EQ(nonlinear.TOLNRG, 1e-6);
  EXPECT_EQ(nonlinear.IERNRG, 1);
  EXPECT_EQ(nonlinear.NITERG, 20);
  // The configurations are copies of the mesh.
  EXPECT_EQ(nonlinear.XYZO(4, 1), 1.0);
  EXPECT_EQ(nonlinear.XYZP(4, 2), 1.0);
  // Two equations per node, one for each displacement direction in the plane.
  EXPECT_EQ(nonlinear.CMATRX.extent(1), 2 * f.m.maxima.MAXNP);
  const std::string expected =
      " *** MATERIAL PROPERTIES *** \n"
      "      NUMBER OF DIFFERENT MATERIALS, NMAT. . . . . . . . .    2\n"
      "      NUMBER OF MATERIAL PROPERTIES PER MATERIAL, NMPPMG  .    8\n"
      "\n"
      "   1.0000E+07  3.0000E+06  2.5000E+00  4.0000E-01  1.0000E-05  1.2500E+04  7.0000E+00\n"
      "   8.0000E+00\n"
      "  -1.0000E+00 -2.0000E+00 -3.0000E+00 -4.0000E+00 -5.0000E+00 -6.0000E+00 -7.0000E+00\n"
      "  -8.0000E+00\n";
  const std::string out = f.printout();
  // Only the start is compared, because the echo of the later blocks follows it.
  EXPECT_EQ(out.substr(0, expected.size()), expected);
}

TEST(NonlinearDeck, NoNewtonRecordWithoutNewton) {
  NonlinearFixture f;
  // The line after the options is already the next block's title.
  f.message(head(kSix, "1 5 0 10 1 0\n") + "1.0 1e-6 1 20\n");
  EXPECT_EQ(f.m.finite_strain.INEWTG, 0);
  EXPECT_EQ(f.m.finite_strain.TOLNRG, 0.0);
  // The zeros show that 1e-6 and 20 in the text were not taken as Newton data.
  EXPECT_EQ(f.m.finite_strain.NITERG, 0);
  EXPECT_EQ(f.m.addon.mech.IPNTGG, 1);
}

TEST(NonlinearDeck, BadValuesAreRefusedNamingRecordAndValue) {
  struct Case {
    std::string text;
    std::string expected;  // part of the message
  } cases[] = {
      {head("5\n1 2 3 4 5\n", "1 5 0 10 1 0\n"), "NMPPMG = 5 is outside 6 .. MXMATG = 12"},
      {head("13\n", ""), "NMPPMG = 13 is outside 6 .. MXMATG = 12"},
      {head(kSix, "1 5 2 10 1 0\n"), "OPTION BLOCK, option record: INEWTG = 2 is neither 0 nor 1"},
      {head(kSix, "1 5 0 10 5 0\n"), "option record:  ERROR! IPNTGG=            5  IS INVALID!"},
      {head(kSix, "1 5 0 10 0 0\n"), "option record:  ERROR! IPNTGG=            0  IS INVALID!"},
      {head(kSix, "1 5 1 10 1 0\n1.0 0.0 1 20\n"), "iteration record: TOLNRG = 0 is not above 0"},
      {head(kSix, "1 5 1 10 1 0\n1.0 1e-6 1 0\n"), "iteration record: NITERG = 0 is outside"},
  };
  for (const auto& c : cases) {
    // A new fixture for each case keeps values stored before one refusal out of the next.
    NonlinearFixture f;
    const std::string msg = f.message(c.text);
    EXPECT_NE(msg.find(c.expected), std::string::npos) << msg;
    EXPECT_NE(msg.find("geomechanics deck gm.inp"), std::string::npos) << msg;
  }
  NonlinearFixture f;
  f.m.opt.NMAT = 4;  // above MXMAT = 3
  // The options text is empty here, so the material count must be refused before the option record
  // is reached.
  EXPECT_NE(f.message(head(kSix, "")).find("NMAT = 4 is outside 0 .. MXMAT = 3"),
            std::string::npos);
}

TEST(NonlinearDeck, MechanicsOffReadsNothingAndClears) {
  NonlinearFixture f;
  f.m.gen.KMODM = 0;
  // A stale displacement that the run has to clear although it reads no deck.
  f.m.state.mech.DSPLMT(2, 2) = 5.0;
  f.deck("");
  PRE_GMECH(f.m, f.tables());
  EXPECT_EQ(f.m.state.mech.DSPLMT(2, 2), 0.0);
  // The configuration is still copied from the mesh: node 3 lies at (0, 1).
  EXPECT_EQ(f.m.finite_strain.XYZG(3, 2), 1.0);
  // A neighbour list wider than the system rows stops before anything.
  f.m.maxima.MXBW = 7;
  EXPECT_NE(stop_of([&] { PRE_GMECH(f.m, f.tables()); }).message().find("node 1 needs 8 slots"),
            std::string::npos);
}

}  // namespace
}  // namespace qwm
