// Start of a run: working directory, output tree, control files, array sizes,
// run-record settings and the binary-output plan.
#include <gtest/gtest.h>

#include <fstream>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/stop.hpp"
#include "setup/flow_boundary_maxima.hpp"
#include "setup/startup.hpp"
#include "test_support.hpp"

namespace qwm {
namespace {

using testing::read_file;
using testing::stop_of;
using testing::TempDir;
using testing::write_file;

// Bundles a Model with the two streams it talks to, so each test gets its own transcript and its
// own input. out and in must stay declared before m: members are initialised in declaration order,
// and m is built from both. With the default text, the first read from in meets end of input at
// once, which lets a wait for ENTER return without a terminal.
struct Session {
  std::ostringstream out;
  std::istringstream in;
  Model m{out, in};
  explicit Session(const std::string& stdin_text = "") : in(stdin_text) {}
};

// The separator that ends a console block: 88 equals signs, the end of that line and two blank
// lines. Whole transcripts are compared against it, so its length and line ends matter.
const std::string kRule = std::string(88, '=') + "\n\n\n";

// ---------------------------------------------------------------- directories

TEST(WorkingDirectory, ArgumentAndDefault) {
  // A slash is appended whatever the name ends in, so "rel/dir/" becomes "rel/dir//" and the root
  // "/" becomes "//". Blanks around an argument are trimmed, and an argument of blanks only counts
  // as none, which selects the current directory.
  struct Case {
    std::vector<std::string> args;
    std::string curdir, wrkdir, choice;
  } cases[] = {
      {{}, "/run", "/run/", " Use DEFAULT working directory (.EXE directory)"},
      {{"   "}, "/run", "/run/", " Use DEFAULT working directory (.EXE directory)"},
      {{"  /data/case1  "}, "/run", "/data/case1/", " Use GIVEN working directory"},
      {{"rel/dir/"}, "/run", "rel/dir//", " Use GIVEN working directory"},
      {{}, "/", "//", " Use DEFAULT working directory (.EXE directory)"},
  };
  for (const auto& c : cases) {
    Session r;
    r.m.args = c.args;
    r.m.dirs.CURDIR = c.curdir;
    GET_WORKING_DIRECTORY(r.m);
    EXPECT_EQ(r.m.dirs.WRKDIR, c.wrkdir);
    // The full transcript is compared rather than searched, so an added, missing or reordered line
    // fails the test.
    EXPECT_EQ(r.out.str(), c.choice + "\n NOTE: Maximum length for directory name is 500\n\n" +
                               " Working directory name -\n " + c.wrkdir + "\n" + kRule);
  }
}

TEST(WorkingDirectory, OptionsAndASecondArgumentAreRefused) {
  // A word starting with a dash is refused in first or second place, with the usage line alone. A
  // second plain word gets an extra line that quotes it, so a mistyped path containing a blank can
  // be recognised.
  struct Case {
    std::vector<std::string> args;
    std::string said;
  } cases[] = {
      {{"--help"}, "usage: qwm [working-directory]"},
      {{"-h"}, "usage: qwm [working-directory]"},
      {{"--version"}, "usage: qwm [working-directory]"},
      {{"/run", "-x"}, "usage: qwm [working-directory]"},
      {{"/run", "/other"},
       " ERROR! One working directory only; the argument \"/other\" is one too many\n"
       "usage: qwm [working-directory]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    Session r;
    r.m.args = c.args;
    // A usable current directory is set so that the arguments are the only possible cause of the
    // refusal.
    r.m.dirs.CURDIR = "/run";
    const Stop s = stop_of([&] { GET_WORKING_DIRECTORY(r.m); });
    EXPECT_EQ(s.code(), 2);
    EXPECT_EQ(s.message(), c.said);
    EXPECT_FALSE(s.for_console());  // standard error only: one line, not two
    // The refusal comes before the choice of directory is announced, so the console transcript
    // stays empty.
    EXPECT_EQ(r.out.str(), "");
  }
}

TEST(WorkingDirectory, MustBeAFolderHoldingFilnam) {
  TempDir t;
  std::filesystem::create_directory(t / "empty");
  // Only the folder "empty" is made explicitly; the accepted case relies on write_file to create
  // "case" along with the file in it.
  write_file(t / "case/FILNAM.I", "a\n");
  // The third case puts a slash after the name of an existing plain file. It must be reported as a
  // directory that is not found, the same way as a path that does not exist at all.
  struct Case {
    std::string dir;
    std::string said;  // empty: accepted
  } cases[] = {
      {t.dir() + "missing/", " ERROR! The working directory " + t.dir() + "missing/ not found"},
      {t.dir() + "empty/",
       " ERROR! FILNAM.I not found in the working directory " + t.dir() + "empty/"},
      {t.dir() + "case/FILNAM.I/",
       " ERROR! The working directory " + t.dir() + "case/FILNAM.I/ not found"},
      {t.dir() + "case/", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir);
    Session r;
    r.m.dirs.WRKDIR = c.dir;
    // For an accepted folder the call only has to return; a Stop escaping from it would fail the
    // test.
    if (c.said.empty()) {
      check_working_directory(r.m);
      continue;
    }
    const Stop s = stop_of([&] { check_working_directory(r.m); });
    EXPECT_EQ(s.code(), kExitReadError);
    // rfind with start position 0 can match only at the beginning, so this is a prefix test. The
    // message may carry further lines after the expected text.
    EXPECT_EQ(s.message().rfind(c.said, 0), 0u) << s.message();
  }
  // Nothing was created on the way.
  EXPECT_FALSE(std::filesystem::exists(t / "missing"));
  // Shows that the check only looks: the refused folder did not get a FILNAM.I or an output tree.
  EXPECT_TRUE(std::filesystem::is_empty(t / "empty"));
}

// The limit of 500 includes the appended slash, so 499 characters are the longest name accepted:
// 499 + 1 = 500. One character more is refused, whether the name comes from the argument or from
// the current directory.
TEST(WorkingDirectory, LengthLimit) {
  Session ok;
  ok.m.args = {std::string(499, 'a')};
  GET_WORKING_DIRECTORY(ok.m);
  EXPECT_EQ(ok.m.dirs.WRKDIR.size(), 500u);

  for (bool from_arg : {true, false}) {
    Session r;
    if (from_arg)
      r.m.args = {std::string(500, 'a')};
    else
      r.m.dirs.CURDIR = "/" + std::string(499, 'b');
    Stop s = stop_of([&] { GET_WORKING_DIRECTORY(r.m); });
    EXPECT_EQ(s.code(), kExitStop);
    EXPECT_NE(s.message().find("longer than 499 characters"), std::string::npos);
  }
  Session none;  // the current directory could not be obtained
  EXPECT_EQ(stop_of([&] { GET_WORKING_DIRECTORY(none.m); }).code(), kExitStop);
}

TEST(OutputTree, CreatesMissingFoldersOnly) {
  TempDir t;
  // Listed in the order of creation, since the expected transcript is built by walking this list.
  // "Output" has to come first because the other eight folders lie inside it.
  const std::vector<std::string> names = {"Output",      "Output/Original", "Output/Geo",
                                          "Output/Flow", "Output/Heat",     "Output/Chem",
                                          "Output/Mech", "Output/EleVar",   "Output/Geo_SBRGN"};
  {
    Session r;
    r.m.dirs.WRKDIR = t.dir() + "new/";  // a missing working directory is created too
    SET_OUTPUT_DIRECTORIES(r.m);
    std::string expect;
    for (const auto& n : names)
      expect += " GENERATING NEW DIRECTORY AT: \n" + t.dir() + "new/" + n + "/\n";
    EXPECT_EQ(r.out.str(), expect);
    EXPECT_EQ(r.m.dirs.GEODIR, t.dir() + "new/Output/Geo/");
    EXPECT_EQ(r.m.dirs.OUTPUTDIR, t.dir() + "new/Output/");
    EXPECT_EQ(r.m.dirs.GEOSBRGNNAME, "Output/Geo_SBRGN");
  }
  {
    // A second run on the finished tree must stay silent: a folder is reported only when it is
    // made, not when it is found.
    Session again;
    again.m.dirs.WRKDIR = t.dir() + "new/";
    SET_OUTPUT_DIRECTORIES(again.m);
    EXPECT_EQ(again.out.str(), "");
  }
  // remove deletes a folder only while it is empty, which holds here because nothing has been
  // written into the tree. The next run must then restore and report this one folder alone.
  std::filesystem::remove(t / "new/Output/Mech");
  Session mech;
  mech.m.dirs.WRKDIR = t.dir() + "new/";
  SET_OUTPUT_DIRECTORIES(mech.m);
  EXPECT_EQ(mech.out.str(), " GENERATING NEW DIRECTORY AT: \n" + t.dir() + "new/Output/Mech/\n");
}

TEST(OutputTree, AnythingButARealFolderStopsBeforeAnythingIsMade) {
  namespace fs = std::filesystem;
  // Each case puts an obstacle at the top of the tree or one level down. A link is refused even
  // though it points to a real folder, because output would then land outside the working
  // directory.
  struct Case {
    const char* name;
    std::function<void(const TempDir&, const TempDir&)> put;
    std::string said;  // after the working directory
  } cases[] = {
      {"Output a file", [](const TempDir& t, const TempDir&) { write_file(t / "Output", "x"); },
       "Output is not a folder (a file of that name is in the way)"},
      {"Output/Flow a file",
       [](const TempDir& t, const TempDir&) { write_file(t / "Output/Flow", "x"); },
       "Output/Flow is not a folder (a file of that name is in the way)"},
      {"Output a link",
       [](const TempDir& t, const TempDir& o) { fs::create_symlink(o.path(), t / "Output"); },
       "Output is a symbolic link"},
      {"Output/Flow a link",
       [](const TempDir& t, const TempDir& o) {
         fs::create_directory(t / "Output");
         fs::create_symlink(o.path(), t / "Output/Flow");
       },
       "Output/Flow is a symbolic link"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir t, elsewhere;
    c.put(t, elsewhere);
    Session r;
    r.m.dirs.WRKDIR = t.dir();
    const Stop s = stop_of([&] { SET_OUTPUT_DIRECTORIES(r.m); });
    EXPECT_EQ(s.code(), kExitStop);
    EXPECT_EQ(s.message().rfind(" ERROR! ", 0), 0u) << s.message();
    EXPECT_NE(s.message().find(t.dir() + c.said), std::string::npos) << s.message();
    EXPECT_EQ(r.out.str(), "");
    // Output/Original comes before Output/Flow in the order of creation. Its absence when only
    // Output/Flow is obstructed shows that the whole tree is checked before the first folder is
    // made.
    EXPECT_FALSE(fs::exists(t / "Output/Original"));
    // The target of the link must stay empty too, so nothing was created through the link before
    // the stop.
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
  }
  // Met by the single-folder check itself (the two status lines follow).
  TempDir t;
  write_file(t / "Output", "x");
  Session r;
  std::string child;
  // Calls the single-folder step directly, without the check of the whole tree that
  // SET_OUTPUT_DIRECTORIES makes first, so its own refusal and the two lines naming the routine
  // and the folder are exercised.
  const Stop s = stop_of([&] { CHK_GEN_DIRECTORIES(r.m, t.dir(), child, "Output"); });
  EXPECT_NE(s.message().find("Output is not a folder"), std::string::npos) << s.message();
  EXPECT_NE(s.message().find(" IN CHK_GEN_DIRECTORIES!\n CURRENTLY WORKING ON " + t.dir() +
                             "Output/"),
            std::string::npos)
      << s.message();
}

TEST(OutputTree, AFolderThatCannotBeMadeSaysWhy) {
  // The superuser may write into a folder without write permission, so the creation would succeed
  // and no Stop would come.
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  TempDir t;
  std::filesystem::create_directory(t / "ro");
  // Read and execute permission let the folder be found and searched, while the lack of write
  // permission makes creating an entry in it fail with EACCES.
  std::filesystem::permissions(t / "ro", std::filesystem::perms::owner_read |
                                             std::filesystem::perms::owner_exec);
  Session r;
  r.m.dirs.WRKDIR = t.dir() + "ro/";
  const Stop s = stop_of([&] { SET_OUTPUT_DIRECTORIES(r.m); });
  // Write permission is given back before the expectation is evaluated, so the folder does not
  // stay read-only whatever the outcome.
  std::filesystem::permissions(t / "ro", std::filesystem::perms::owner_all);
  EXPECT_EQ(s.message().rfind(" ERROR! The folder " + t.dir() +
                                  "ro/Output/ cannot be created: " + std::strerror(EACCES),
                              0),
            0u)
      << s.message();
}

// The same refusal where permissions do not matter: the working directory
// given lies below a plain file.
TEST(OutputTree, AFolderBelowAFileCannotBeMadeAndSaysWhy) {
  // Unlike the permission test, this one also runs for the superuser: a path that passes through a
  // plain file fails with ENOTDIR for every user.
  TempDir t;
  { std::ofstream(t / "plain") << "x\n"; }
  Session r;
  r.m.dirs.WRKDIR = t.dir() + "plain/";
  const Stop s = stop_of([&] { SET_OUTPUT_DIRECTORIES(r.m); });
  EXPECT_EQ(s.message().rfind(" ERROR! The folder " + t.dir() +
                                  "plain/Output/ cannot be created: " + std::strerror(ENOTDIR),
                              0),
            0u)
      << s.message();
}

// ---------------------------------------------------------------- FILID.I / FILNAM.I

struct FilidCase {
  const char* name;
  // Separates a missing FILID.I from an empty one. Both give the default setting, but the file
  // must still be missing, or still be there, afterwards.
  bool present;
  std::string text;
  std::string console;  // before the rule line
  // Unit of the flow deck, from which the test derives the others: 1015 means that one general
  // deck serves flow, heat and chemistry, 1016 that they have units 1016, 1017 and 1018 of their
  // own.
  int flow_unit;
};

TEST(ControlFiles, FilidKeyword) {
  // Builds the console text for an unknown keyword. The keyword is quoted as read, and the last
  // line is the prompt before the wait for ENTER. The misspellings are part of the expected output
  // and must match it exactly.
  auto warn = [](const std::string& kw) {
    return " WARNING! Invalid index for seperate file ID\n"
           " WARNING! \"FILID.I\": the keyword \"" +
           kw +
           "\" is none of Default, Separate, Separate ALL (exact in case); one general deck is "
           "used\n"
           " Please confirm to continue with default file ID (Single Genreral Input)\n";
  };
  // The keyword is read as a list-directed item: leading blank lines are skipped, a comma or blank
  // ends an unquoted word, quotes are removed, and a slash ends the record without a value,
  // leaving the default. That last case prints "chosen", while a missing or empty file does not. A
  // carriage return before the line end is not part of the keyword, and case must match exactly.
  const FilidCase cases[] = {
      {"missing", false, "", " Default input file setting\n", 1015},
      {"empty", true, "", " Default input file setting\n", 1015},
      {"Default", true, "Default\n", " Default input file setting chosen\n", 1015},
      {"Separate", true, "Separate\n", " Seperate Module Input chosen\n", 1016},
      {"quoted ALL", true, "'Separate ALL'\n", " Seperate Module Input chosen\n", 1016},
      {"unquoted ALL", true, "Separate ALL\n", " Seperate Module Input chosen\n", 1016},
      {"blank first", true, "   \nSeparate, more\n", " Seperate Module Input chosen\n", 1016},
      {"slash only", true, "/\n", " Default input file setting chosen\n", 1015},
      {"lower case", true, "separate\n", warn("separate"), 1015},
      {"upper case", true, "DEFAULT\n", warn("DEFAULT"), 1015},
      {"CR line end", true, "Separate\r\n", " Seperate Module Input chosen\n", 1016},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir t;
    if (c.present) write_file(t / "FILID.I", c.text);
    Session r;  // no terminal: the wait for ENTER meets end of input and goes on
    r.m.dirs.WRKDIR = t.dir();
    SET_IO_FILEID(r.m);
    EXPECT_EQ(r.out.str(), c.console + kRule);
    EXPECT_EQ(r.m.fid.IUNIT_FLOW, c.flow_unit);
    // Heat and chemistry follow the choice made for flow; the general deck and the error file keep
    // their units in both modes.
    EXPECT_EQ(r.m.fid.IUNIT_HEAT, c.flow_unit == 1016 ? 1017 : 1015);
    EXPECT_EQ(r.m.fid.IUNIT_CHEM, c.flow_unit == 1016 ? 1018 : 1015);
    EXPECT_EQ(r.m.fid.IUNIT_GEN, 1015);
    EXPECT_EQ(r.m.fid.IUNIT_ERR, 1094);
    EXPECT_EQ(std::filesystem::exists(t / "FILID.I"), c.present);  // never created
    // The control file is read once and its unit must be released, also on the paths that warn or
    // find no file.
    EXPECT_FALSE(r.m.io.units.is_open(kUnitFilid));
  }
}

TEST(ControlFiles, InvalidFilidKeywordWarnsOnStandardErrorAndWaitsOnlyAtATerminal) {
  for (bool terminal : {false, true}) {
    SCOPED_TRACE(terminal ? "terminal" : "pipe");
    TempDir t;
    write_file(t / "FILID.I", "Seperate\n");
    // Exactly one line is supplied, so whether it is left over afterwards tells whether the wait
    // consumed it.
    Session r("next line\n");
    std::ostringstream err;
    r.m.io.console.attach(&err, terminal);
    r.m.dirs.WRKDIR = t.dir();
    SET_IO_FILEID(r.m);
    EXPECT_EQ(err.str(),
              " WARNING! \"FILID.I\": the keyword \"Seperate\" is none of Default, Separate, "
              "Separate ALL (exact in case); one general deck is used\n");
    EXPECT_NE(r.out.str().find(" WARNING! Invalid index for seperate file ID\n"),
              std::string::npos);
    EXPECT_EQ(r.m.fid.IUNIT_FLOW, 1015);
    // The wait reads a line only at a terminal.
    std::string rest;
    // In a pipe the line must still be there, since it may belong to later input; at a terminal
    // the wait has taken it, so getline fails.
    EXPECT_EQ(static_cast<bool>(std::getline(r.in, rest)), !terminal);
  }
}

TEST(ControlFiles, AllBlankFilidIsAReadError) {
  TempDir t;
  // Blank lines differ from an empty file: the file has records, so a keyword is looked for, and
  // the search runs into the end of the file. That is a read error instead of the default setting.
  write_file(t / "FILID.I", "  \n\n");
  Session r;
  r.m.dirs.WRKDIR = t.dir();
  Stop s = stop_of([&] { SET_IO_FILEID(r.m); });
  EXPECT_EQ(s.code(), kExitReadError);
  EXPECT_NE(s.message().find("102"), std::string::npos);
  EXPECT_NE(s.message().find("FILID.I"), std::string::npos);
}

// Runs the three control-file steps on a prepared folder.
void control_files(Session& r, const TempDir& t) {
  r.m.dirs.WRKDIR = t.dir();
  r.m.dirs.ORIGDIR = t.dir() + "Output/Original/";
  // The step that makes the output tree is not run here, so ORIGDIR and its folder are set up by
  // hand; the printouts are opened there.
  std::filesystem::create_directories(t / "Output/Original");
  // The order matters: the keyword of FILID.I decides whether seven or ten names are read from
  // FILNAM.I, and the files can be opened only once their names and units are known.
  SET_IO_FILEID(r.m);
  READ_IO_FILENAME(r.m);
  OPEN_IO_FILES(r.m);
}

TEST(ControlFiles, OneDeckTakesSevenNames) {
  TempDir t;
  // Records 8 to 10 are never read; a leading blank stays part of the name.
  write_file(t / "FILNAM.I",
             "a.mxa\nmesh.dat   \ngen.inp\n g.inp\np.out\ngp.out\ne.out\nx\ny\nz\n");
  write_file(t / "gen.inp", "deck\n");
  write_file(t / "a.mxa", "x\n");
  write_file(t / "mesh.dat", "x\n");
  write_file(t / "Output/Original/p.out", "old printout\n");
  Session r;
  control_files(r, t);
  const auto& fid = r.m.fid;
  // Trailing blanks are dropped, so "mesh.dat   " becomes "mesh.dat", while the leading blank of "
  // g.inp" below is kept.
  EXPECT_EQ(fid.FNAME_MESH, "mesh.dat");
  EXPECT_EQ(fid.FNAME_GMECH, " g.inp");
  EXPECT_EQ(fid.FNAME_PRINT, "p.out");
  EXPECT_EQ(fid.FNAME_ERR, "e.out");
  EXPECT_EQ(fid.FNAME_FLOW, "");
  // Unit 1019 counts as open although " g.inp" does not exist. The missing geomechanics deck is
  // reported only by the first read from it, as checked below; other missing decks stop the
  // opening step itself.
  for (int u : {1010, 1011, 1015, 1019, 1095, 1099, 1094})
    EXPECT_TRUE(r.m.io.units.is_open(u)) << u;
  // With one deck, units 1016 to 1018 are not used, and the control files on 102 and 103 are
  // closed once read.
  for (int u : {1016, 1017, 1018, 102, 103}) EXPECT_FALSE(r.m.io.units.is_open(u)) << u;
  // A missing geomechanics deck is not created: only a run with
  // geomechanics reads it, and stops there saying it is not found.
  EXPECT_FALSE(std::filesystem::exists(t / " g.inp"));
  std::string gm;
  const Stop s = stop_of([&] { r.m.unit(fid.IUNIT_GMECH).next_line(gm); });
  EXPECT_NE(s.message().find("(\"FILNAM.I\" record 4, FNAME_GMECH) not found"), std::string::npos)
      << s.message();
  EXPECT_EQ(read_file(t / "Output/Original/p.out"), "");  // an old printout is replaced
  std::string line;
  ASSERT_TRUE(
      r.m.unit(fid.IUNIT_FLOW).next_line(line));  // flow sections come from the general deck
  EXPECT_EQ(line, "deck");
}

TEST(ControlFiles, SeparateDecksTakeTenNames) {
  TempDir t;
  write_file(t / "FILID.I", "Separate\n");
  // The flow, heat and chemistry names come after the general deck, so the geomechanics deck moves
  // from record 4 to record 7 and the printouts from records 5 to 7 to records 8 to 10.
  write_file(t / "FILNAM.I", "a.mxa\nm\ng\nflow\nheat\nchem\ngm\np\ngp\ne\n");
  for (const char* deck : {"a.mxa", "m", "g", "flow", "heat", "chem", "gm"})
    write_file(t / deck, "x\n");
  Session r;
  control_files(r, t);
  EXPECT_EQ(r.m.fid.FNAME_FLOW, "flow");
  EXPECT_EQ(r.m.fid.FNAME_CHEM, "chem");
  EXPECT_EQ(r.m.fid.FNAME_GMECH, "gm");
  EXPECT_EQ(r.m.fid.FNAME_ERR, "e");
  for (int u : {1016, 1017, 1018}) EXPECT_TRUE(r.m.io.units.is_open(u)) << u;
  EXPECT_EQ(r.m.unit(1016).path(), t / "flow");
}

TEST(ControlFiles, BadFilnam) {
  // Messages give the record number within FILNAM.I, which depends on the mode: the error file is
  // record 7 with one deck and record 10 with separate decks. A printout name is judged by where
  // it leads, so "sub/../../e" is refused: it enters sub, returns, then climbs above
  // Output/Original. The two cases with a NUL byte pass the length 22 explicitly, because a string
  // built from the literal alone would end at that byte.
  struct Case {
    const char* name;
    std::string filid, filnam;
    std::string needle;  // in the stop message
  } cases[] = {
      {"missing", "", "", "(the control file FILNAM.I) not found"},
      {"too few for one deck", "", "a\nb\nc\nd\ne\nf\n", "FNAME_ERR"},
      {"too few for separate decks", "Separate\n", "a\nb\nc\nd\ne\nf\ng\n", "103"},
      {"blank deck name", "", "a.mxa\n\nc\nd\ne\nf\ng\n", "record 2, FNAME_MESH"},
      {"missing deck", "", "a.mxa\nnone.dat\nc\nd\ne\nf\ng\n",
       "none.dat\" (\"FILNAM.I\" record 2, FNAME_MESH) not found"},
      {"missing deck of separate decks", "Separate\n",
       "a.mxa\nm\ng\nflow\nnone\nchem\ngm\np\ngp\ne\n",
       "none\" (\"FILNAM.I\" record 5, FNAME_HEAT) not found"},
      {"printout above Output/Original", "", "a.mxa\nm\ng\ngm\n../../g\ngp\ne\n",
       "\"FILNAM.I\" record 5, FNAME_PRINT: the printout name \"../../g\" leaves Output/Original"},
      {"printout name absolute", "", "a.mxa\nm\ng\ngm\np\n/tmp/gp\ne\n",
       "\"FILNAM.I\" record 6, FNAME_GMPRINT: the printout name \"/tmp/gp\" is an absolute path"},
      {"error file through ..", "Separate\n",
       "a.mxa\nm\ng\nflow\nheat\nchem\ngm\np\ngp\nsub/../../e\n",
       "\"FILNAM.I\" record 10, FNAME_ERR: the printout name \"sub/../../e\" leaves"},
      {"one name for two printouts", "", "a.mxa\nm\ng\ngm\np\ngp\np\n",
       "\"FILNAM.I\" record 7, FNAME_ERR: the printout name \"p\" is that of \"FILNAM.I\" record 5"},
      {"blank printout", "", "a.mxa\nm\ng\ngm\n   \ngp\ne\n",
       "\"FILNAM.I\" record 5, FNAME_PRINT: the printout name \"\" is blank"},
      // A NUL byte would cut the name where the file is opened (another
      // file than the one named) and the message where it is written: both
      // are refused, the byte shown escaped.
      {"NUL in a deck name", "", std::string("a.mxa\nm\0x\ng\ngm\np\ngp\ne\n", 22),
       "\"FILNAM.I\" record 2, FNAME_MESH: the file name \"m\\0x\" holds a NUL byte"},
      {"NUL in a printout name", "", std::string("a.mxa\nm\ng\ngm\np\0q\ngp\ne\n", 22),
       "\"FILNAM.I\" record 5, FNAME_PRINT: the file name \"p\\0q\" holds a NUL byte"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir t;
    // An empty text means that the file is not written at all, which is how the case of a missing
    // FILNAM.I is made.
    if (!c.filid.empty()) write_file(t / "FILID.I", c.filid);
    if (!c.filnam.empty()) write_file(t / "FILNAM.I", c.filnam);
    // Every deck but the one a case leaves out is there.
    for (const char* deck : {"a.mxa", "m", "g", "flow", "heat", "chem", "gm", "c", "d"})
      write_file(t / deck, "x\n");
    Session r;
    Stop s = stop_of([&] { control_files(r, t); });
    EXPECT_EQ(s.code(), kExitReadError);
    EXPECT_NE(s.message().find(c.needle), std::string::npos) << s.message();
    // what() is read as a C string, which ends at the first NUL byte. Equal lengths therefore
    // prove that the message holds none and is shown whole, also when the refused name contained
    // one.
    EXPECT_EQ(std::string(s.what()).size(), s.message().size());
    // No deck was created, and no printout outside Output/Original.
    EXPECT_FALSE(std::filesystem::exists(t / "none.dat"));
    EXPECT_FALSE(std::filesystem::exists(t.path().parent_path() / "g"));
  }
}

// ---------------------------------------------------------------- array-size file

std::string mxa_file(const std::vector<std::string>& values) {
  // Each record is a comment line followed by a value line. The comment starts with a word and
  // also holds numbers, so a reader that falls out of step meets text where it expects an integer.
  std::string s;
  for (std::size_t i = 0; i < values.size(); ++i)
    s += "record " + std::to_string(i + 1) + " 12 34 comment\n" + values[i] + "\n";
  return s;
}

// Value lines of the 32 records, each item a distinct number.
std::vector<std::string> numbered_records() {
  // Number of items in each record, reserved ones included. Numbering runs on across records, 1 to
  // 4 in the first, 5 to 8 in the second, up to 109 in the last, so a value found in a wrong field
  // tells which item was read in its place.
  const int counts[32] = {4, 4, 2, 5, 2, 2, 2, 4, 4, 3, 4, 4, 5, 4, 3, 4,
                          4, 4, 5, 3, 1, 4, 4, 4, 4, 4, 3, 3, 4, 4, 1, 1};
  std::vector<std::string> v;
  int n = 1;
  for (int c : counts) {
    std::string line;
    for (int i = 0; i < c; ++i) line += std::to_string(n++) + (i + 1 < c ? ", " : "");
    v.push_back(line);
  }
  return v;
}

void read_sizes(Session& r, const TempDir& t, const std::string& text) {
  write_file(t / "a.mxa", text);
  // The control-file steps are skipped, so the unit is assigned and opened here. Both reading
  // routines then work on this one open file, in this order.
  r.m.fid.IUNIT_MXA = 1010;
  r.m.io.units.open(1010, t / "a.mxa");
  READMXA90_1(r.m);
  READMXA90_M(r.m);
}

TEST(ArraySizes, ItemOrderAndDerivedMaxima) {
  TempDir t;
  Session r;
  read_sizes(r, t, mxa_file(numbered_records()));
  const auto& x = r.m.maxima;
  EXPECT_EQ(x.MAXEL, 1);
  EXPECT_EQ(x.MXBNP, 4);
  EXPECT_EQ(x.MXBW, 5);  // the reserved item 6 is skipped
  EXPECT_EQ(x.MXJBD, 7);
  EXPECT_EQ(x.MXKBD, 8);
  EXPECT_EQ(x.MXPRPT, 15);
  EXPECT_EQ(x.MXSPR, 22);  // record 7's two reserved items are 20, 21
  EXPECT_EQ(x.flow_boundary.MXRESF, 45);
  EXPECT_EQ(x.MXVESC, 53);
  EXPECT_EQ(x.MXVNP, 54);
  // record 19: MXCMP..MXKIV = 65..69; record 20: MXSITE, MXZI, MXSPS = 70..72; MXKIR = 73
  EXPECT_EQ(x.MXCMP, 65);
  EXPECT_EQ(x.MXSPS, 72);
  // The expected values are written as sums of item numbers to show which maxima enter: MXEQS is
  // 66 + 67 + 68 + 72 = 273, MXSPC is 407 and hence MXSPC2 is 409. MXRXN builds on MXEQS: 73 + 273
  // = 346.
  EXPECT_EQ(x.MXEQS, 66 + 67 + 68 + 72);
  EXPECT_EQ(x.MXSPC, 65 + 66 + 67 + 68 + 69 + 72);
  EXPECT_EQ(x.MXSPC2, x.MXSPC + 2);
  EXPECT_EQ(x.MXNRU, 65 + 67 + 68 + 69 + 72);
  EXPECT_EQ(x.MXCKV, 65 + 69);
  EXPECT_EQ(x.MXRXN, 73 + x.MXEQS);
  EXPECT_EQ(x.MXDDPT, 96);
  EXPECT_EQ(x.MXDDPG, 97);  // records 28-30 run backwards
  EXPECT_EQ(x.MXDNPG, 99);
  EXPECT_EQ(x.MXNESG, 107);
  EXPECT_EQ(x.MXMATG, 108);
  EXPECT_EQ(x.NMAXGM, 109);
  // The numbers 4, 5 and 1 already belong to MXBNP, MXBW and MAXEL, so these four maxima are not
  // items of their own in the file.
  EXPECT_EQ(x.NQPTG, 4);
  EXPECT_EQ(x.NRSIDG, 5);
  EXPECT_EQ(x.NIEDIMG, 5);
  EXPECT_EQ(x.IAKMTG, 1);
  EXPECT_EQ(r.m.tilt.CYLIND, 0.0);
}

TEST(ArraySizes, FreeFormatVariants) {
  {  // all zeros
    TempDir t;
    Session r;
    // Five zeros are enough for each of the 32 records, since the longest has five items. MXSPC2
    // is still 2 because it adds 2 to MXSPC.
    read_sizes(r, t, mxa_file(std::vector<std::string>(32, "0 0 0 0 0")));
    EXPECT_EQ(r.m.maxima.MXSPC, 0);
    EXPECT_EQ(r.m.maxima.MXSPC2, 2);
  }
  {  // surplus values ignored; a slash leaves the rest at 0; a repeat count
    auto v = numbered_records();
    // The record needs four values, so 99 and 98 are dropped, and the next record must still start
    // at its own line, giving MXBW = 5. In the lines below, the slash leaves the last three items
    // of record 4 at 0, and "2*7" stands for two values of 7.
    v[0] = "1 2 3 4 99 98";
    v[3] = "9, 10 /";
    v[4] = "2*7";
    TempDir t;
    Session r;
    read_sizes(r, t, mxa_file(v));
    EXPECT_EQ(r.m.maxima.MXBNP, 4);
    EXPECT_EQ(r.m.maxima.MXBW, 5);
    EXPECT_EQ(r.m.maxima.MXMAT, 9);
    EXPECT_EQ(r.m.maxima.MXSPP, 10);
    EXPECT_EQ(r.m.maxima.MXPRPF, 0);
    EXPECT_EQ(r.m.maxima.MXPRPT, 0);
    EXPECT_EQ(r.m.maxima.MXSEL, 7);
    EXPECT_EQ(r.m.maxima.MXWNP, 7);
  }
}

TEST(ArraySizes, ShortFileIsAReadErrorOnUnit1010) {
  auto v = numbered_records();
  // Removes the last record with its comment line, so the first 31 are read normally and the file
  // ends where the 32nd is due.
  v.pop_back();
  TempDir t;
  Session r;
  Stop s = stop_of([&] { read_sizes(r, t, mxa_file(v)); });
  EXPECT_EQ(s.code(), kExitReadError);
  EXPECT_NE(s.message().find("1010"), std::string::npos) << s.message();
  EXPECT_NE(s.message().find("a.mxa"), std::string::npos) << s.message();
}

TEST(ArraySizes, ShortValueLineRunsOutOfStep) {
  auto v = numbered_records();
  // The three values go to MXBW, the reserved item and MXJBD. The fourth is then sought on the
  // next line, "record 3 12 34 comment", whose first word is no integer, so the error names MXKBD.
  v[1] = "5 6 7";  // record 2 lacks a value: the next comment line is parsed as integers
  TempDir t;
  Session r;
  Stop s = stop_of([&] { read_sizes(r, t, mxa_file(v)); });
  EXPECT_EQ(s.code(), kExitReadError);
  EXPECT_NE(s.message().find("MXKBD"), std::string::npos) << s.message();
}

// A derived maximum whose sum leaves the integer range would wrap to a wrong
// extent: refused naming the file, the sum and the maxima it adds.
TEST(ArraySizes, DerivedMaximumBeyondTheIntegerRangeNamesTheFileAndItsTerms) {
  // The sums show one maximum leaving the range at a time: 3 + 5 + 1 + 2 + 2147483647 + 1 =
  // 2147483659 for MXSPC. In the second case MXSPC would overflow as well, but MXEQS is reported,
  // so it is checked first. In the third, MXSPC = 2147483646 still fits and only the added 2
  // exceeds the limit of 2147483647.
  struct Case {
    int record;
    const char* line;
    const char* said;
  } cases[] = {
      {19, "3 5 1 2 2147483647",
       "Array-size file \"a.mxa\": the derived maximum MXSPC = MXCMP (3) + MXSPV (5) + MXSPX (1) "
       "+ MXSPM (2) + MXKIV (2147483647) + MXSPS (1) = 2147483659 exceeds the integer range"},
      {20, "1 1 2147483647",
       "the derived maximum MXEQS = MXSPV (5) + MXSPX (1) + MXSPM (2) + MXSPS (2147483647) = "
       "2147483655 exceeds the integer range; lower these maxima"},
      {19, "2147483645 0 0 0 0", "MXSPC2 = MXSPC (2147483646) + 2 = 2147483648 exceeds"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<std::string> v(32, "1 1 1 1 1");
    // Record 19 gets small distinct terms so the message shows which is which. The line of the
    // case is stored after this one, because it may replace the same record.
    v[18] = "3 5 1 2 1";
    v[c.record - 1] = c.line;
    TempDir t;
    Session r;
    // The message quotes the name from FILNAM.I, which is not read here, so it is set by hand.
    r.m.fid.FNAME_MXA = "a.mxa";
    const Stop s = stop_of([&] { read_sizes(r, t, mxa_file(v)); });
    EXPECT_NE(s.message().find(c.said), std::string::npos) << s.message();
  }
}

// ---------------------------------------------------------------- QWM_module_setup.dat

const char* kGoodSetup = "1 0 1 0\n5\n1\n2\n2\n10 20 30\n1 0 1 1\n4 3 2 1\n25\nextra line\n";

TEST(ModuleSetup, ReadsNineRecords) {
  TempDir t;
  write_file(t / "QWM_module_setup.dat", kGoodSetup);
  Session r;
  r.m.dirs.WRKDIR = t.dir();
  INPUT_MODULARIZED(r.m);
  const auto& s = r.m.run_records;
  // The arrays are indexed from 0 here, while the messages count from 1: this element is
  // K_BINARY_INPUT(3) in a report.
  EXPECT_EQ(s.K_BINARY_INPUT[2], 1);
  EXPECT_EQ(s.ISTEP_RESTART, 5);
  EXPECT_EQ(s.K_PAUSE_SETUP, 1);
  EXPECT_EQ(s.K_CPUTIME_RECORD, 2);
  EXPECT_EQ(s.K_MOD_ITER_COUNTER, 2);
  EXPECT_EQ(s.N_ITER_PRINT[2], 30);
  EXPECT_EQ(s.K_MTX_ITER_COUNTER[1], 0);
  EXPECT_EQ(s.N_MTX_ITER_PRINT[0], 4);
  EXPECT_EQ(s.N_AUTO_BINOUT, 25);
  EXPECT_FALSE(r.m.io.units.is_open(kUnitModuleSetup));
  // A valid file is read without console output, and the text after the ninth record is ignored.
  EXPECT_EQ(r.out.str(), "");
}

TEST(ModuleSetup, LevelChecksAndReadErrors) {
  // Some texts stop early on purpose. "iter level 3" ends after record 6 and "restart switch -1"
  // after record 2, yet the bad value is reported and not the end of the file, so these values are
  // checked before the remaining records are read. In "matrix switch" the values are 0 1 2 5: the
  // third is the first outside 0 and 1, so it is named and the 5 is not.
  struct Case {
    const char* name;
    const char* text;  // nullptr: no file
    int code;
    std::string message;  // exact, or a part of a read-error report
  } cases[] = {
      {"iter level 3", "0 0 0 0\n0\n0\n1\n3\n1 1 1\n", kExitStop,
       " ERROR! K_MOD_ITER_COUNTER=           3"},
      {"iter level -1", "0 0 0 0\n0\n0\n1\n-1\n1 1 1\n0 0 0 0\n", kExitStop,
       " ERROR! K_MOD_ITER_COUNTER=          -1"},
      {"matrix switch", "0 0 0 0\n0\n0\n1\n1\n1 1 1\n0 1 2 5\n1 1 1 1\n", kExitStop,
       " ERROR! K_MTX_ITER_COUNTER(           3 )=           2"},
      {"missing file", nullptr, kExitReadError, "104"},
      {"too short", "0 0 0 0\n0\n0\n1\n1\n1 1 1\n0 0 0 0\n1 1 1 1\n", kExitReadError,
       "N_AUTO_BINOUT"},
      {"not an integer", "0 0 0 0\n0\nyes\n", kExitReadError, "K_PAUSE_SETUP"},
      // Taken as a fresh run, it would empty Output and the results a
      // restart was meant to read.
      {"restart switch 2", "0 2 0 0\n5\n0\n1\n1\n1 1 1\n0 0 0 0\n1 1 1 1\n0\n", kExitReadError,
       "K_BINARY_INPUT(2) =           2 is neither 0 (fresh) nor 1 (from result files)\n"
       " The value comes from file"},
      {"restart switch -1", "-1 0 0 0\n5\n", kExitReadError, "K_BINARY_INPUT(1) =          -1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir t;
    if (c.text) write_file(t / "QWM_module_setup.dat", c.text);
    Session r;
    r.m.dirs.WRKDIR = t.dir();
    Stop s = stop_of([&] { INPUT_MODULARIZED(r.m); });
    EXPECT_EQ(s.code(), c.code);
    if (c.code == kExitStop) {
      // The stop's own line, then where the file gave the value.
      EXPECT_EQ(s.message().substr(0, s.message().find('\n')), c.message);
      EXPECT_NE(s.message().find("\n The value comes from file \"" + t.dir() +
                                 "QWM_module_setup.dat\", line " +
                                 (c.message.find("MTX") != std::string::npos ? "7" : "5")),
                std::string::npos)
          << s.message();
    } else
      EXPECT_NE(s.message().find(c.message), std::string::npos) << s.message();
    EXPECT_EQ(std::filesystem::exists(t / "QWM_module_setup.dat"),
              c.text != nullptr);  // never created
  }
}

TEST(OutputPlan, ListsFlaggedSteps) {
  // The steps examined run to max(ntif, nti). In the last case that is 5 while only 2 flags exist,
  // so steps 3 to 5 must count as unflagged without being looked up. With nothing selected the
  // list still has one entry, 0, so NOUTSTEP_GIVEN and not the list size tells how many steps are
  // planned.
  struct Case {
    std::vector<int> flags;
    int extent, ntif, nti;
    int count;
    std::vector<int> steps;
  } cases[] = {
      {{0, 1, 0, 0, 0, 0, 1, 0, 0, 0}, 10, 4, 10, 2, {2, 7}},  // max(NTIF, NTI) steps examined
      {{2, -1, 1, 0}, 4, 4, 0, 1, {3}},                        // only the value 1 selects
      {{0, 0, 0}, 3, 3, 3, 0, {0}},                            // none: the single entry 0
      {{}, 0, 0, 0, 0, {0}},                                   // no steps at all
      {{1, 1}, 2, 5, 1, 2, {1, 2}},  // steps beyond the flag list count as unflagged
  };
  for (const auto& c : cases) {
    Session r;
    IArr1 kdsk(static_cast<int>(c.flags.size()));
    // The flag array counts from 1, so the index is the step number itself, while the vector
    // counts from 0.
    for (std::size_t i = 0; i < c.flags.size(); ++i) kdsk(i + 1) = c.flags[i];
    GET_KOUTSTEP_GIVEN(r.m, kdsk, c.extent, c.ntif, c.nti);
    const auto& p = r.m.run_records;
    EXPECT_EQ(p.NKOUTSTEP, std::max(c.ntif, c.nti));
    EXPECT_EQ(p.NOUTSTEP_GIVEN, c.count);
    // An ASSERT, because the loop below indexes the list by the expected size and must not run
    // past a shorter one.
    ASSERT_EQ(p.IOUTSTEP_GIVEN.size(), static_cast<std::int64_t>(c.steps.size()));
    for (std::size_t i = 0; i < c.steps.size(); ++i) EXPECT_EQ(p.IOUTSTEP_GIVEN(i + 1), c.steps[i]);
    // The cursor starts at the first entry even when that entry is the 0 of an empty plan.
    EXPECT_EQ(p.IOUTSTEP_CURSOR, 1);
  }
}

}  // namespace
}  // namespace qwm
