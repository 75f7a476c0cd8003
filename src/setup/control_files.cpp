// Control files "FILID.I" and "FILNAM.I" and the unit table of the decks and
// printouts.
#include <filesystem>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "core/platform.hpp"
#include "core/stop.hpp"
#include "setup/startup.hpp"
#include "setup/utilities.hpp"

namespace qwm {

namespace {

std::string rtrim(std::string s) {
  const auto e = s.find_last_not_of(' ');
  s.erase(e == std::string::npos ? 0 : e + 1);
  return s;
}

std::string ltrim(const std::string& s) {
  const auto b = s.find_first_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b);
}

}  // namespace

void SET_IO_FILEID(Model& m) {
  auto& fid = m.fid;
  fid.IUNIT_MXA = 1010;
  fid.IUNIT_MESH = 1011;
  fid.IUNIT_GEN = fid.IUNIT_FLOW = fid.IUNIT_HEAT = fid.IUNIT_CHEM = 1015;
  fid.IUNIT_GMECH = 1019;
  fid.IUNIT_PRINT = 1095;
  fid.IUNIT_GMPRINT = 1099;
  fid.IUNIT_ERR = 1094;

  auto& con = m.con();
  // The file is optional: a missing one chooses the default and is not
  // created (a run creates nothing in the working directory but Output).
  const std::string path = m.dirs.WRKDIR + "FILID.I";
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    con.list({"Default input file setting"});
    write_separator(con);
    return;
  }
  Unit& u = m.io.units.open_input(kUnitFilid, path, "the control file FILID.I");
  std::string first;
  const bool got = u.next_line(first);
  u.rewind();
  if (!got) {
    con.list({"Default input file setting"});
  } else {
    // The keyword is the first item of the first record that holds one.
    std::string kw;
    ListRead{u}.text(kw, 80, "FILID_KEYWORD");
    fid.FILID_KEYWORD = ltrim(kw);
    DETERMINE_FILEID(m);
  }
  write_separator(con);
  m.io.units.close(kUnitFilid);
}

void DETERMINE_FILEID(Model& m) {
  auto& fid = m.fid;
  auto& con = m.con();
  const std::string kw = rtrim(fid.FILID_KEYWORD);
  if (kw.empty() || kw == "Default") {
    con.list({"Default input file setting chosen"});
  } else if (kw == "Separate" || kw == "Separate ALL") {
    con.list({"Seperate Module Input chosen"});
    fid.IUNIT_FLOW = 1016;
    fid.IUNIT_HEAT = 1017;
    fid.IUNIT_CHEM = 1018;
  } else {
    con.list({"WARNING! Invalid index for seperate file ID"});
    con.warn(list_format({std::string_view("WARNING! \"FILID.I\": the keyword \"" + kw +
                                           "\" is none of Default, Separate, Separate ALL "
                                           "(exact in case); one general deck is used")}));
    con.list({"Please confirm to continue with default file ID (Single Genreral Input)"});
    // Only a user at a terminal can confirm; piped or redirected input
    // goes on at once.
    if (con.terminal()) con.wait_enter();
  }
}

void READ_IO_FILENAME(Model& m) {
  auto& fid = m.fid;
  Unit& u =
      m.io.units.open_input(kUnitFilnam, m.dirs.WRKDIR + "FILNAM.I", "the control file FILNAM.I");
  // A NUL byte would end the name where the system opens the file: another
  // file than the one the record names.
  int record = 0;
  auto name = [&](std::string& v, const char* item) {
    v = rtrim(read_fixed_text(u, 80, item));
    ++record;
    if (v.find('\0') != std::string::npos)
      throw Stop(" ERROR! \"FILNAM.I\" record " + std::to_string(record) + ", " + item +
                     ": the file name \"" + v + "\" holds a NUL byte",
                 kExitReadError);
  };
  name(fid.FNAME_MXA, "FNAME_MXA");
  name(fid.FNAME_MESH, "FNAME_MESH");
  name(fid.FNAME_GEN, "FNAME_GEN");
  if (fid.IUNIT_FLOW != fid.IUNIT_GEN) name(fid.FNAME_FLOW, "FNAME_FLOW");
  if (fid.IUNIT_HEAT != fid.IUNIT_GEN) name(fid.FNAME_HEAT, "FNAME_HEAT");
  if (fid.IUNIT_CHEM != fid.IUNIT_GEN) name(fid.FNAME_CHEM, "FNAME_CHEM");
  if (fid.IUNIT_GMECH != fid.IUNIT_GEN) name(fid.FNAME_GMECH, "FNAME_GMECH");
  name(fid.FNAME_PRINT, "FNAME_PRINT");
  name(fid.FNAME_GMPRINT, "FNAME_GMPRINT");
  name(fid.FNAME_ERR, "FNAME_ERR");
  m.io.units.close(kUnitFilnam);
}

namespace {

std::string filnam_record(int record, const char* item) {
  return "\"FILNAM.I\" record " + std::to_string(record) + ", " + item;
}

void check_output_name(const std::string& name, int record, const char* item,
                       const std::string& folder) {
  auto refuse = [&](const std::string& why) {
    throw Stop(" ERROR! " + filnam_record(record, item) + ": the printout name \"" + name + "\" " +
                   why,
               kExitReadError);
  };
  if (name.find_first_not_of(' ') == std::string::npos)
    refuse("is blank; give the name of a file in Output/Original");
  if (name.front() == '/') refuse("is an absolute path; printouts stay in Output/Original");
  // Every part but the last must be a real folder below Output/Original.
  std::string below = folder;
  std::size_t from = 0;
  while (true) {
    const std::size_t slash = name.find('/', from);
    const std::string part = name.substr(from, slash == std::string::npos ? slash : slash - from);
    if (part == "..") refuse("leaves Output/Original through \"..\"");
    if (slash == std::string::npos) break;
    below += part + "/";
    if (is_link(below)) refuse("passes through the symbolic link " + below);
    from = slash + 1;
  }
}

// The printout names of "FILNAM.I" stay in Output/Original, each its own.
void check_printout_names(Model& m) {
  auto& fid = m.fid;
  // The records of "FILNAM.I": the three separate decks move the later ones
  // down by three.
  const int shift = fid.IUNIT_FLOW != fid.IUNIT_GEN ? 3 : 0;
  const std::string& out = m.dirs.ORIGDIR;
  check_output_name(fid.FNAME_PRINT, 5 + shift, "FNAME_PRINT", out);
  check_output_name(fid.FNAME_GMPRINT, 6 + shift, "FNAME_GMPRINT", out);
  check_output_name(fid.FNAME_ERR, 7 + shift, "FNAME_ERR", out);
  // Each printout is a file of its own: a second one created under the
  // same name would replace the first.
  const struct {
    const std::string* name;
    int record;
    const char* item;
  } printouts[] = {{&fid.FNAME_PRINT, 5 + shift, "FNAME_PRINT"},
                   {&fid.FNAME_GMPRINT, 6 + shift, "FNAME_GMPRINT"},
                   {&fid.FNAME_ERR, 7 + shift, "FNAME_ERR"}};
  for (int a = 0; a < 3; ++a)
    for (int b = a + 1; b < 3; ++b)
      if (*printouts[a].name == *printouts[b].name)
        throw Stop(" ERROR! " + filnam_record(printouts[b].record, printouts[b].item) +
                       ": the printout name \"" + *printouts[b].name + "\" is that of " +
                       filnam_record(printouts[a].record, printouts[a].item) +
                       "; each printout needs a name of its own",
                   kExitReadError);
}

// Decks are only read: each must be there and readable.
void open_decks(Model& m) {
  auto& fid = m.fid;
  auto& units = m.io.units;
  const std::string& in = m.dirs.WRKDIR;
  const int shift = fid.IUNIT_FLOW != fid.IUNIT_GEN ? 3 : 0;
  // Decks are only read.  The geomechanics deck is read only by a run with
  // geomechanics: a missing one stops at its first read.
  units.open_input(fid.IUNIT_MXA, in + fid.FNAME_MXA, filnam_record(1, "FNAME_MXA"));
  units.open_input(fid.IUNIT_MESH, in + fid.FNAME_MESH, filnam_record(2, "FNAME_MESH"));
  units.open_input(fid.IUNIT_GEN, in + fid.FNAME_GEN, filnam_record(3, "FNAME_GEN"));
  if (fid.IUNIT_FLOW != fid.IUNIT_GEN)
    units.open_input(fid.IUNIT_FLOW, in + fid.FNAME_FLOW, filnam_record(4, "FNAME_FLOW"));
  if (fid.IUNIT_HEAT != fid.IUNIT_GEN)
    units.open_input(fid.IUNIT_HEAT, in + fid.FNAME_HEAT, filnam_record(5, "FNAME_HEAT"));
  if (fid.IUNIT_CHEM != fid.IUNIT_GEN)
    units.open_input(fid.IUNIT_CHEM, in + fid.FNAME_CHEM, filnam_record(6, "FNAME_CHEM"));
  if (fid.IUNIT_GMECH != fid.IUNIT_GEN)
    units.open_input(fid.IUNIT_GMECH, in + fid.FNAME_GMECH, filnam_record(4 + shift, "FNAME_GMECH"),
                     true);
}

}  // namespace

void check_control_files(Model& m) {
  SET_OUTPUT_DIRECTORY_NAMES(m);
  m.dirs.ORIGDIR = ltrim(rtrim(m.dirs.WRKDIR)) + ltrim(rtrim(m.dirs.ORIGNAME)) + "/";
  // The control files are read a second time after the folders are made:
  // this pass writes nothing to the console and waits for no one.
  std::ostream quiet(nullptr);
  std::istream none(nullptr);
  const Console console = m.io.console;
  m.io.console = Console(quiet, none);
  try {
    SET_IO_FILEID(m);
    READ_IO_FILENAME(m);
    check_printout_names(m);
    open_decks(m);
  } catch (...) {
    m.io.console = console;
    throw;
  }
  m.io.console = console;
  const auto& fid = m.fid;
  for (const int unit : {fid.IUNIT_MXA, fid.IUNIT_MESH, fid.IUNIT_GEN, fid.IUNIT_FLOW,
                         fid.IUNIT_HEAT, fid.IUNIT_CHEM, fid.IUNIT_GMECH})
    if (m.io.units.is_open(unit)) m.io.units.close(unit);
}

void OPEN_IO_FILES(Model& m) {
  auto& fid = m.fid;
  auto& units = m.io.units;
  const std::string& out = m.dirs.ORIGDIR;
  check_printout_names(m);
  open_decks(m);
  // A record that leaves numbers unread on its line (values meant for it or
  // for the next record) is said on the console.
  for (const int unit : {fid.IUNIT_MXA, fid.IUNIT_MESH, fid.IUNIT_GEN, fid.IUNIT_FLOW,
                         fid.IUNIT_HEAT, fid.IUNIT_CHEM, fid.IUNIT_GMECH})
    if (units.is_open(unit))
      units[unit].on_unread_values([&m](std::string_view text) { m.con().warn(text); });
  // Printouts start empty.  A restart keeps those of the run it continues
  // under names with the restart step, but only once the set-up has
  // accepted it: until then what it writes to them is held, so that a
  // refused restart leaves every file of the earlier run as it was.
  const std::string* names[3] = {&fid.FNAME_PRINT, &fid.FNAME_GMPRINT, &fid.FNAME_ERR};
  const int numbers[3] = {fid.IUNIT_PRINT, fid.IUNIT_GMPRINT, fid.IUNIT_ERR};
  if (restart_requested(m)) {
    m.io.held_printouts = std::make_unique<OutputLog>();
    for (int k = 0; k < 3; ++k) units.open_log(numbers[k], out + *names[k], *m.io.held_printouts);
    return;
  }
  for (int k = 0; k < 3; ++k) units.open(numbers[k], out + *names[k], true);
}

void release_held_printouts(Model& m) {
  auto& held = m.io.held_printouts;
  if (!held) return;
  const auto& fid = m.fid;
  const std::string& out = m.dirs.ORIGDIR;
  const std::string* names[3] = {&fid.FNAME_PRINT, &fid.FNAME_GMPRINT, &fid.FNAME_ERR};
  const int numbers[3] = {fid.IUNIT_PRINT, fid.IUNIT_GMPRINT, fid.IUNIT_ERR};
  if (m.restart.IRSTRT == 1)
    for (const std::string* name : names)
      keep_earlier_file(out + *name, m.run_records.ISTEP_RESTART);
  for (int k = 0; k < 3; ++k) m.io.units.open(numbers[k], out + *names[k], true);
  held->replay(m.io, 0, held->mark());
  held.reset();
}

}  // namespace qwm
