// Input that would be stored out of range, or that no reader of the tables
// could use, stops the run before it is stored, naming deck, section, record
// and value.
#include <gtest/gtest.h>

#include "conditions_fixture.hpp"
#include "setup/state/flow_boundary.hpp"

namespace qwm {
namespace {

using testing::ConditionsFixture;
using testing::FlowBoundaryDeck;
using testing::ChemBoundaryDeck;
using testing::HeatBoundaryDeck;
using testing::stop_of;

// Picks the reading routine in the switch of StopBeforeStoring. kSources stands for the flow
// sources and wells, kChemSources for those of the chemistry deck; a new value needs a case there
// too, or its rows run no reader.
enum class Reader { kFlow, kHeat, kSources, kChemBoundary, kChemSources };

// One refused deck. A row has to pass every check that comes before the one it tests: the heat
// node -3 is reached only because the profile number record ahead of it, 1 0 1 1 0, is valid.
struct Case {
  // Shown only when an expectation fails, to tell which row it was.
  const char* what;
  Reader reader;
  // Text of the whole deck: built by flow, heat or chem for the boundary readers, written out as a
  // literal for the two source readers.
  std::string deck;
  const char* message;  // a part of the stop message
};

// Replaces one section of a default deck, chosen by a pointer to member, and leaves the other
// sections as constructed. The text must bring its own title line and line ends, since it is
// assigned as given.
std::string flow(std::string FlowBoundaryDeck::*section, const std::string& text) {
  FlowBoundaryDeck d;
  d.*section = text;
  return d.text();
}
std::string heat(std::string HeatBoundaryDeck::*section, const std::string& text) {
  HeatBoundaryDeck d;
  d.*section = text;
  return d.text();
}

std::string chem(std::string ChemBoundaryDeck::*section, const std::string& text) {
  ChemBoundaryDeck d;
  d.*section = text;
  return d.text();
}

// The rainfall-seepage records between the profile and the side records, each list closed by a
// line of zeros. They fit the counts 0 2 3 1 1: 1 2 1 1 1 makes entries 1 to 3 with nodes 1, 2, 3,
// and 1 1 1 1 0 gives both sides profile 1. Rows append side records to it, so a change of NVES or
// NVNP in such a row needs a change here.
const std::string kRsTail =
    "1 2 1 1 1\n0 0 0 0 0\n1 1 1 1 0\n0 0 0 0 0\n1 2 1 0.0 0.0 0.0\n0 0 0 0 0 0\n"
    "1 2 1 0.0 0.0 0.0\n0 0 0 0 0 0\n";

// Runs each row on the same small mesh and checks the exit code, the message and the printout. The
// limits quoted in the messages belong to the fixture: 9 nodes, 4 elements, 1 material, 8 species
// and maxima of 6, so changing the fixture changes the expected texts.
TEST(Refusals, StopBeforeStoring) {
  using F = FlowBoundaryDeck;
  using H = HeatBoundaryDeck;
  // Generation records give a first number, a count of further entries, then start values and
  // steps. So 1 1 4 2 1 1 1 1 1 puts side 1 on element 4 and side 2 on element 5, and the message
  // names side 2 although the record starts inside the mesh. In the row with a side given twice,
  // two records make up the count of 2 but both name side 1, so only a check of each side finds
  // that side 2 has no data.
  const Case cases[] = {
      {"count above its maximum, gate closed", Reader::kFlow, flow(&F::rs, "RS\n0 0 7 1 1\n"),
       "flow deck deck.inp (unit 1015), RAINFALL-SEEPAGE BOUNDARY CONDITIONS, count record: "
       "NVNP = 7 above its maximum MXVNPF = 6  STOP"},
      {"gate above its maximum", Reader::kFlow, flow(&F::dirichlet, "D\n7 1 1\n"),
       "NDNP = 7 above its maximum MXDNPF = 6"},
      {"negative count", Reader::kFlow, flow(&F::neumann, "N\n1 -1 1 1\n"),
       "NNNP = -1 is negative"},
      {"negative ramp", Reader::kFlow, flow(&F::rs, "RS\n-1 0 0 0 0\n"), "NSTSV = -1 is negative"},
      {"negative Cauchy ramp", Reader::kFlow, flow(&F::cauchy, "C\n-2 0 0 0 0\n"),
       "NSTSC = -2 is negative"},
      // Every ramp sub-step is a whole Picard solve: a count beyond the most
      // a run takes would never end (2147483647 ran the sub-step counter
      // past its largest value).
      {"ramp beyond the most sub-steps", Reader::kFlow, flow(&F::rs, "RS\n2147483647 0 0 0 0\n"),
       "RAINFALL-SEEPAGE BOUNDARY CONDITIONS, count record: NSTSV = 2147483647 above the most "
       "ramp sub-steps a run takes, 1000  STOP"},
      {"Cauchy ramp beyond the most sub-steps, gate closed", Reader::kFlow,
       flow(&F::cauchy, "C\n1001 0 0 0 0\n"),
       "NSTSC = 1001 above the most ramp sub-steps a run takes, 1000"},
      {"river counts before its nodes", Reader::kFlow, flow(&F::river, "R\n1 1 1 0 7 1\n"),
       "NRES = 7 above its maximum MXRESF = 6"},
      {"heat count above its maximum", Reader::kHeat, heat(&H::cauchy, "C\n0 1 9 1\n"),
       "heat deck deck.inp (unit 1015), CAUCHY BOUNDARY CONDITIONS, count record: NCPRT = 9 "
       "above its maximum MXCPRT = 6"},
      {"node outside the mesh", Reader::kFlow,
       flow(&F::dirichlet, "D\n1 1 1\n0.0 1.0\n1 0 1 10 0\n0 0 0 0 0\n1 0 1 1 0\n0 0 0 0 0\n"),
       "DIRICHLET BOUNDARY CONDITIONS, node list NPDBF: entry 1 is node 10, outside 1..9 (NNP of the mesh)  STOP\n The value comes from file"},
      {"river node outside the mesh", Reader::kFlow,
       flow(&F::river, "R\n1 1 1 0 0 1\n0.0 1.0\n0\n"),
       "node record NPRB: entry 1 is node 0, outside 1..9"},
      {"heat node outside the mesh", Reader::kHeat,
       heat(&H::dirichlet, "D\n1 1 1\n0.0 1.0\n1 0 1 1 0\n0 0 0 0 0\n1 0 1 -3 0\n0 0 0 0 0\n"),
       "node list NPDBT: entry 1 is node -3, outside 1..9 (NNP of the mesh)  STOP\n The value "
       "comes from file"},
      // The second line names the lines of the list's generation records.
      {"heat node outside the mesh: its lines", Reader::kHeat,
       heat(&H::dirichlet, "D\n1 1 1\n0.0 1.0\n1 0 1 1 0\n0 0 0 0 0\n1 0 1 -3 0\n0 0 0 0 0\n"),
       "deck.inp\", lines 12 .. 13, item node list NPDBT"},
      {"flow profile number 0", Reader::kFlow,
       flow(&F::dirichlet, "D\n1 1 1\n0.0 1.0\n1 0 1 1 0\n0 0 0 0 0\n1 0 1 0 0\n0 0 0 0 0\n"),
       "profile numbers IDTYPF: entry 1 is profile 0, not 1..1"},
      {"rainfall profile past the profiles", Reader::kFlow,
       flow(&F::rs, "RS\n0 2 3 1 1\n0.0 1.0\n1 2 1 1 1\n0 0 0 0 0\n1 1 1 2 0\n0 0 0 0 0\n"),
       "profile numbers IVTYPF: entry 1 is profile 2, not at most 1"},
      {"heat profile past the profiles", Reader::kHeat,
       heat(&H::dirichlet, "D\n1 1 1\n0.0 1.0\n1 0 1 2 0\n0 0 0 0 0\n"),
       "profile numbers IDTYPT: entry 1 is profile 2, not 0..1"},
      {"decreasing profile times", Reader::kFlow,
       flow(&F::dirichlet, "D\n1 2 3\n0.0 1.0 1.0 1.0 2.0 1.0\n0.0 1.0 2.0 1.0 1.5 1.0\n"),
       "DIRICHLET BOUNDARY CONDITIONS, profile 2: time of point 3 (  1.50000E+00) decreases "
       "from point 2 (  2.00000E+00)"},
      {"side number past the side count", Reader::kFlow,
       flow(&F::rs,
            "RS\n0 2 3 1 1\n0.0 1.0\n" + kRsTail + "1 0 1 2 1 0 0 0 0\n3 0 2 3 2 0 0 0 0\n"),
       "side-generation record 2: side number 3 outside 1..2"},
      {"element outside the mesh", Reader::kFlow,
       flow(&F::rs, "RS\n0 2 3 1 1\n0.0 1.0\n" + kRsTail + "1 1 4 2 1 1 1 1 1\n"),
       "side-generation record 1: element 5 of side 2 outside 1..4"},
      {"a side given twice, another left unset", Reader::kFlow,
       flow(&F::rs, "RS\n0 2 3 1 1\n0.0 1.0\n" + kRsTail +
                        "1 0 1 2 1 0 0 0 0\n1 0 1 2 1 0 0 0 0\n0 0 0 0 0 0 0 0 0\n"),
       "side-generation records: side 2 is not given"},
      {"river material past the materials", Reader::kFlow,
       flow(&F::river, "R\n2 1 1 0 1 1\n0.0 1.0\n3 6\n1 1 1 1 0\n0 0 0 0 0\n"
                       "1 0 2 1 2 0 0 0 0\n0 0 0 0 0 0 0 0 0\n1.0 1.0\n2\n"),
       "side materials: side 1 has material 2, outside 1..1"},
      {"river bed of no thickness", Reader::kFlow,
       flow(&F::river, "R\n2 1 1 0 1 1\n0.0 1.0\n3 6\n1 1 1 1 0\n0 0 0 0 0\n"
                       "1 0 2 1 2 0 0 0 0\n0 0 0 0 0 0 0 0 0\n1.0 0.0\n1\n"),
       "river materials: river material 1 of side 1 has bed thickness RIVERB =  0.0000E+00, "
       "not above 0"},
      {"source element outside the mesh", Reader::kSources, "S\n1 1 1\n0.0 1.0\n5 1\nW\n0 0 0\n",
       "ELEMENT SOURCE/SINK, list: entry 1: element 5 outside 1..4"},
      {"source profile past the profiles", Reader::kSources, "S\n1 1 1\n0.0 1.0\n4 2\nW\n0 0 0\n",
       "entry 1: profile 2 outside 1..1"},
      {"well node outside the mesh", Reader::kSources, "S\n0 0 0\nW\n1 1 1\n0.0 1.0\n10 1\n",
       "WELL SOURCE/SINK, list: entry 1: node 10 outside 1..9"},
      {"chemistry: negative gate", Reader::kChemBoundary,
       chem(&ChemBoundaryDeck::dirichlet, "D\n-1 0 0\n"),
       "chemistry deck deck.inp (unit 1015), DIRICHLET BOUNDARY CONDITIONS, count record: NDNPC "
       "= -1 is negative"},
      {"chemistry: count above its maximum", Reader::kChemBoundary,
       chem(&ChemBoundaryDeck::variable, "V\n1 1 7 1\n"), "NVPRC = 7 above its maximum MXVPRC = 6"},
      {"chemistry: species outside 1..NOSP", Reader::kChemBoundary,
       chem(&ChemBoundaryDeck::cauchy, "C\n1 2 1 1\n2 1 9\n"),
       "CAUCHY BOUNDARY CONDITIONS, chemical list: entry 2 is species 9, outside 1..8"},
      {"chemistry: list longer than NOSP", Reader::kChemBoundary,
       chem(&ChemBoundaryDeck::neumann, "N\n1 2 1 1\n9 1 2 3 4 5 6 7 8 1\n"),
       "chemical list: count 9 outside 0..NOSP = 8"},
      {"chemistry: profile number past the profiles", Reader::kChemBoundary,
       chem(&ChemBoundaryDeck::dirichlet, "D\n1 1 1\n1 2\n0.0 1.0\n1 0 1 2 0\n0 0 0 0 0\n"),
       "profile numbers IDTYP: entry 1 is profile 2, not 0..1"},
      {"chemistry: node outside the mesh", Reader::kChemBoundary,
       chem(&ChemBoundaryDeck::dirichlet,
            "D\n1 1 1\n1 2\n0.0 1.0\n1 0 1 1 0\n0 0 0 0 0\n1 0 1 10 0\n0 0 0 0 0\n"),
       "node list NPDB: entry 1 is node 10, outside 1..9"},
      {"chemistry: side element outside the mesh", Reader::kChemBoundary,
       chem(&ChemBoundaryDeck::variable, "V\n1 2 1 1\n0\n1 1 1 1 1\n0 0 0 0 0\n"
                                         "1 0 5 1 2 0 0 0 0\n"),
       "side-generation record 1: element 5 of side 1 outside 1..4"},
      {"chemistry: negative source count", Reader::kChemSources, "S\n0 -1 0\n",
       "chemistry deck deck.inp (unit 1015), ELEMENT SOURCE/SINK, count record: NSPRC = -1 is "
       "negative"},
      {"chemistry: wells above their maximum", Reader::kChemSources, "S\n0 0 0\nW\n7 1 1\n",
       "NWNPC = 7 above its maximum MXWNP = 6"},
      {"chemistry: source element outside the mesh", Reader::kChemSources, "S\n1 1 1\n0\n",
       "ELEMENT SOURCE/SINK, list: entry 1: element 0 outside 1..4"},
      {"chemistry: source species outside 1..NOSP", Reader::kChemSources, "S\n1 1 1\n1\n1 0\n",
       "chemical list: entry 1 is species 0, outside 1..8"},
      {"chemistry: source profile past the profiles", Reader::kChemSources,
       "S\n1 1 1\n1\n0\n0.0 1.0\n1 0 1 3 0\n0 0 0 0 0\n",
       "profile numbers ISTYP: entry 1 is profile 3, not 0..1"},
  };
  for (const Case& c : cases) {
    // A new fixture for each row, because a stopped read leaves the counts and lists it had
    // already taken in the model.
    ConditionsFixture f;
    f.squares();
    f.deck(c.deck);
    // stop_of hands back the Stop that ended the reader, so the loop goes on to the next row.
    const Stop s = stop_of([&] {
      switch (c.reader) {
        case Reader::kFlow: FBCDAT(f.m); break;
        case Reader::kHeat: TBCDAT(f.m); break;
        case Reader::kSources: FSSDAT(f.m); break;
        case Reader::kChemBoundary: BCDAT(f.m); break;
        case Reader::kChemSources: SSDAT(f.m); break;
      }
    });
    // Refused values end with kExitStop; a deck that runs out of lines ends with kExitReadError,
    // as the last test of this group shows.
    EXPECT_EQ(s.code(), kExitStop) << c.what;
    // Only a part is compared, since the full message may go on to a second line with the file and
    // its line numbers. Two rows use the same deck with node -3 to check each of these parts.
    EXPECT_NE(s.message().find(c.message), std::string::npos) << c.what << "\n" << s.message();
    // The same text has to close the printout, followed by one line end and nothing more.
    EXPECT_TRUE(f.printout().ends_with(s.message() + "\n")) << c.what;
  }
}

// A repeat count of 2147483647 over one side is counted past the side
// count, not run through (it ran 2^31 entries, seconds of a run, and the
// count wrapped to -2147483648): the side-count stop with the true number.
TEST(Refusals, SideRepeatedPastTheSideCountIsCountedNotRunThrough) {
  ConditionsFixture f;
  f.squares();
  // The four steps at the end of the record are 0, so every repeat names side 1 again and the
  // check of side numbers against 1..2 has nothing to refuse. The total is 1 + 2147483647 =
  // 2147483648, one more than a 32-bit int holds, so the sum needs a wider type.
  f.deck(flow(&FlowBoundaryDeck::rs, "RS\n0 2 3 1 1\n0.0 1.0\n" + kRsTail +
                                         "1 2147483647 1 2 1 0 0 0 0\n0 0 0 0 0 0 0 0 0\n"));
  const Stop s = stop_of([&] { FBCDAT(f.m); });
  EXPECT_NE(s.message().find("RAINFALL-SEEPAGE BOUNDARY CONDITIONS, side records: they give "
                             "2147483648 sides, but the count record gives NVES = 2"),
            std::string::npos)
      << s.message();
  // Here the printout closes with a shorter line than the stop message; the totals are looked for
  // in the message alone, unlike in the table above.
  EXPECT_TRUE(f.printout().ends_with("ERROR IN READING RAINFALL-SEEPAGE ELEMENT SIDE: STOP ***\n"))
      << f.printout();
}

TEST(Refusals, EqualTimesAreAStep) {
  ConditionsFixture f;
  f.squares();
  // Three points as time and value pairs: (0, 1), (5, 1), (5, 2). The value jumps from 1 to 2 at
  // time 5.
  f.deck(flow(&FlowBoundaryDeck::dirichlet,
              "D\n1 1 3\n0.0 1.0 5.0 1.0 5.0 2.0\n1 0 1 1 0\n0 0 0 0 0\n1 0 1 1 0\n0 0 0 0 0\n"));
  FBCDAT(f.m);
  // Point 3 of profile 1 keeps its own value, so the second point at time 5 is neither dropped nor
  // merged with the first.
  EXPECT_EQ(f.m.state.flow.boundary.HDBF(3, 1), 2.0);
}

// The count record asks for one profile of 2 points, but the text ends after the first, 0.0 1.0.
TEST(Refusals, DeckEndingInsideASectionIsAReadError) {
  ConditionsFixture f;
  f.squares();
  // Given directly and not through flow, so that no further section follows whose lines could be
  // taken for the second point.
  f.deck("RS\n0 2 3 1 2\n0.0 1.0\n");
  const Stop s = stop_of([&] { FBCDAT(f.m); });
  EXPECT_EQ(s.code(), kExitReadError);
  // The message has to name the section and the profile being read when the lines ran out.
  EXPECT_NE(s.message().find("RAINFALL-SEEPAGE BOUNDARY CONDITIONS, profile 1"), std::string::npos)
      << s.message();
}

}  // namespace
}  // namespace qwm
