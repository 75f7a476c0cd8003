// Working directory and output folder tree.
#include <string>

#include "core/platform.hpp"
#include "core/stop.hpp"
#include "setup/startup.hpp"

namespace qwm {

namespace {

std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

// The working directory is the trimmed name plus one '/'; it must fit in
// kMaxDirLength characters.  A longer name would be cut and the run would
// work in a folder nobody asked for, so it stops instead.
std::string as_directory(const std::string& name, const char* what) {
  if (name.size() + 1 > kMaxDirLength) {
    const std::string msg = std::string("ERROR! The ") + what + " is longer than 499 characters:";
    throw Stop(list_format({msg}) + "\n" + list_format({name}));
  }
  return name + "/";
}

}  // namespace

void write_separator(Console& con) { con.fmt("(A88,/,/)", {std::string(88, '=')}); }

void FIND_CURRENT_DIRECTORY(Model& m) { m.dirs.CURDIR = current_directory(); }

void GET_WORKING_DIRECTORY(Model& m) {
  auto& con = m.con();
  const std::string arg = m.args.empty() ? std::string() : trim(m.args.front());
  if (arg.empty()) {
    con.list({"Use DEFAULT working directory (.EXE directory)"});
    const std::string cur = trim(m.dirs.CURDIR);
    if (cur.empty()) throw Stop(list_format({"ERROR! The current directory cannot be obtained"}));
    m.dirs.WRKDIR = as_directory(cur, "current directory");
  } else {
    con.list({"Use GIVEN working directory"});
    m.dirs.WRKDIR = as_directory(arg, "working directory");
  }
  con.list({"NOTE: Maximum length for directory name is 500"});
  con.list({});
  con.list({"Working directory name -"});
  con.list({m.dirs.WRKDIR});
  write_separator(con);
}

void SET_INPUT_DIRECTORY(Model& m) { m.dirs.INPDIR = m.dirs.WRKDIR; }

void SET_OUTPUT_DIRECTORY_NAMES(Model& m) {
  auto& d = m.dirs;
  d.OUTPUTNAME = "Output";
  d.ORIGNAME = "Output/Original";
  d.GEONAME = "Output/Geo";
  d.FLOWNAME = "Output/Flow";
  d.HEATNAME = "Output/Heat";
  d.CHEMNAME = "Output/Chem";
  d.MECHNAME = "Output/Mech";
  d.ELEVARNAME = "Output/EleVar";
  d.GEOSBRGNNAME = "Output/Geo_SBRGN";
}

void SET_OUTPUT_DIRECTORIES(Model& m) {
  SET_OUTPUT_DIRECTORY_NAMES(m);
  auto& d = m.dirs;
  CHK_GEN_DIRECTORIES(m, d.WRKDIR, d.OUTPUTDIR, d.OUTPUTNAME);
  CHK_GEN_DIRECTORIES(m, d.WRKDIR, d.ORIGDIR, d.ORIGNAME);
  CHK_GEN_DIRECTORIES(m, d.WRKDIR, d.GEODIR, d.GEONAME);
  CHK_GEN_DIRECTORIES(m, d.WRKDIR, d.FLOWDIR, d.FLOWNAME);
  CHK_GEN_DIRECTORIES(m, d.WRKDIR, d.HEATDIR, d.HEATNAME);
  CHK_GEN_DIRECTORIES(m, d.WRKDIR, d.CHEMDIR, d.CHEMNAME);
  CHK_GEN_DIRECTORIES(m, d.WRKDIR, d.MECHDIR, d.MECHNAME);
  CHK_GEN_DIRECTORIES(m, d.WRKDIR, d.ELEVARDIR, d.ELEVARNAME);
  CHK_GEN_DIRECTORIES(m, d.WRKDIR, d.GEOSBRGNDIR, d.GEOSBRGNNAME);
}

void CHK_GEN_DIRECTORIES(Model& m, const std::string& PARENTDIR, std::string& CHILDDIR,
                         const std::string& CHILDNAME) {
  CHILDDIR = trim(PARENTDIR) + trim(CHILDNAME) + "/";
  if (folder_exists(CHILDDIR)) return;
  auto& con = m.con();
  con.list({"GENERATING NEW DIRECTORY AT: "});
  con.line(CHILDDIR);
  const int status = create_folders(CHILDDIR);
  if (status != 0) {
    throw Stop(list_format({"ISTATUS=", status, " IN CHK_GEN_DIRECTORIES!"}) + "\n" +
               list_format({"CURRENTLY WORKING ON " + CHILDDIR}));
  }
}

}  // namespace qwm
