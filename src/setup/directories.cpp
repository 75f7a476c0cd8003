// Working directory and output folder tree.
#include <cerrno>
#include <cstring>
#include <filesystem>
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

// The one line that says how qwm is called.
constexpr const char* kUsage = "usage: qwm [working-directory]";

// A folder of the tree that is not there as a real folder: a symbolic link,
// or something else under its name.  Empty when it is a real folder or
// missing.
std::string not_a_real_folder(const std::string& dir) {
  std::error_code ec;
  const std::filesystem::path entry = std::filesystem::path(dir).parent_path();
  const auto st = std::filesystem::symlink_status(entry, ec);
  if (std::filesystem::is_symlink(st))
    return " ERROR! The output folder " + entry.string() +
           " is a symbolic link; qwm writes only into real folders below the working "
           "directory, never through a link";
  if (std::filesystem::exists(st) && !std::filesystem::is_directory(st))
    return " ERROR! " + entry.string() + " is not a folder (a file of that name is in the way)";
  return {};
}

// The two lines of a folder that could not be made, after the reason.
std::string status_lines(int status, const std::string& dir) {
  return list_format({"ISTATUS=", status, " IN CHK_GEN_DIRECTORIES!"}) + "\n" +
         list_format({"CURRENTLY WORKING ON " + dir});
}

}  // namespace

void write_separator(Console& con) { con.fmt("(A88,/,/)", {std::string(88, '=')}); }

void FIND_CURRENT_DIRECTORY(Model& m) { m.dirs.CURDIR = current_directory(); }

void GET_WORKING_DIRECTORY(Model& m) {
  auto& con = m.con();
  // One argument at most, and no options: "--help" or "-h" is no folder name.
  for (const std::string& a : m.args)
    if (!a.empty() && a.front() == '-') throw Stop::written(kUsage, kExitReadError);
  if (m.args.size() > 1) {
    throw Stop::written(" ERROR! One working directory only; the argument \"" + m.args[1] +
                            "\" is one too many\n" + kUsage,
                        kExitReadError);
  }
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

void check_working_directory(const Model& m) {
  const std::string& dir = m.dirs.WRKDIR;
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) {
    throw Stop(" ERROR! The working directory " + dir + " not found (no folder of that name)",
               kExitReadError);
  }
  if (!std::filesystem::exists(dir + "FILNAM.I", ec)) {
    throw Stop(" ERROR! FILNAM.I not found in the working directory " + dir +
                   "; nothing was created",
               kExitReadError);
  }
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
  // Every folder is looked at before any is made: a link or a file in the
  // tree stops the run with nothing created.
  for (const std::string* name : {&d.OUTPUTNAME, &d.ORIGNAME, &d.GEONAME, &d.FLOWNAME, &d.HEATNAME,
                                  &d.CHEMNAME, &d.MECHNAME, &d.ELEVARNAME, &d.GEOSBRGNNAME}) {
    const std::string dir = trim(d.WRKDIR) + trim(*name) + "/";
    const std::string why = not_a_real_folder(dir);
    if (!why.empty()) throw Stop(why);
  }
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
  const std::string why = not_a_real_folder(CHILDDIR);
  if (!why.empty()) throw Stop(why + "\n" + status_lines(EEXIST, CHILDDIR));
  if (folder_exists(CHILDDIR)) return;
  auto& con = m.con();
  con.list({"GENERATING NEW DIRECTORY AT: "});
  con.line(CHILDDIR);
  const int status = create_folders(CHILDDIR);
  if (status != 0) {
    const std::string reason = status > 0 ? std::strerror(status) : "the folder is not there after";
    throw Stop(" ERROR! The folder " + CHILDDIR + " cannot be created: " + reason + "\n" +
               status_lines(status, CHILDDIR));
  }
}

void take_run_lock(Model& m) {
  const std::string path = m.dirs.OUTPUTDIR + kRunLockName;
  std::string holder;
  const std::string why = m.io.lock.acquire(path, holder);
  if (why.empty()) return;
  if (why == "held") {
    throw Stop(" ERROR! Another run is using this working directory: the lock \"" + path +
               "\" is held by " +
               (holder.empty() ? std::string("a running process") : "process " + holder) +
               "; this run stops before it opens, replaces or deletes any file there");
  }
  throw Stop(" ERROR! The lock \"" + path + "\" of the working directory cannot be taken: " + why);
}

}  // namespace qwm
