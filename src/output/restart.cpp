#include "output/restart.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/format.hpp"
#include "core/io.hpp"
#include "core/listread.hpp"
#include "core/platform.hpp"
#include "core/stop.hpp"
#include "setup/flow_boundary_maxima.hpp"
#include "setup/iscn.hpp"
#include "setup/state/flow_boundary.hpp"
#include "setup/state/heat.hpp"
#include "setup/step_law.hpp"
#include "setup/utilities.hpp"

namespace qwm {

namespace fs = std::filesystem;

namespace {

constexpr const char* kModuleSetup = "\"QWM_module_setup.dat\"";
constexpr int kLastStepInName = 99999999;

std::string str(long long v) { return std::to_string(v); }

std::string num(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17G", v);
  return buf;
}

template <class A>
std::span<typename A::value_type> whole(A& a) {
  return {a.data(), static_cast<std::size_t>(a.size())};
}

void to_error_file(Model& m, const std::string& text) {
  if (m.fid.IUNIT_ERR != 0 && m.io.units.is_open(m.fid.IUNIT_ERR))
    m.unit(m.fid.IUNIT_ERR).write(text);
}

// ------------------------------------------------------------ result file in

enum class OpenStatus { opened, not_found, failed };

// One result file being read back: its path, the name shown in messages
// (folder name and file name) and its size.
class ResultIn {
 public:
  ResultIn(const std::string& dir, const std::string& folder, const std::string& name)
      : path_(dir + name), shown_(folder + "/" + name) {}

  OpenStatus open() {
    std::error_code ec;
    const auto st = fs::status(path_, ec);
    if (st.type() == fs::file_type::not_found) return OpenStatus::not_found;
    if (ec || st.type() != fs::file_type::regular) return OpenStatus::failed;
    size_ = static_cast<std::int64_t>(fs::file_size(path_, ec));
    if (ec) return OpenStatus::failed;
    in_.emplace(path_);
    return in_->is_open() ? OpenStatus::opened : OpenStatus::failed;
  }

  // Opens a file that must be there.
  void open_or_stop() {
    switch (open()) {
      case OpenStatus::opened: return;
      case OpenStatus::not_found: fail("the file does not exist");
      case OpenStatus::failed: fail("the file cannot be opened");
    }
  }

  [[noreturn]] void fail(const std::string& what) const {
    throw Stop("ERROR! Result file " + shown_ + ": " + what, kExitReadError);
  }
  [[noreturn]] void mismatch(const std::string& item, const std::string& in_file,
                             const std::string& in_run) const {
    fail(item + " = " + in_file + " in the file, but " + in_run + " in this run");
  }
  void same(const std::string& item, long long in_file, long long in_run) const {
    if (in_file != in_run) mismatch(item, str(in_file), str(in_run));
  }
  // The file holds at least need bytes (the fields read before its size is
  // known).
  void at_least(std::int64_t need) const {
    if (size_ < need)
      fail("holds " + str(size_) + " bytes, too few for its first fields (" + str(need) + ")");
  }
  void size_is(std::int64_t need) const {
    if (size_ != need)
      fail("holds " + str(size_) + " bytes, but this run's counts give " + str(need));
  }

  BinaryReader& rd() { return *in_; }
  const std::string& shown() const { return shown_; }

  // Every value of a field read from the file is a finite number (a result
  // file with NaN or Inf would carry it into every later step).
  template <class A>
  void finite(const char* field, const A& a) const {
    const double* v = a.data();
    const std::int64_t n = a.size();
    for (std::int64_t k = 0; k < n; ++k)
      if (!std::isfinite(v[k]))
        fail(field + position(a, k) + " = " + num(v[k]) + " is not a finite number");
  }
  // Every value of a field lies in lo .. hi (what: the range as the
  // message says it).  Beyond kLargest a value is refused whatever its
  // field: its square overflows, and every norm and budget would be Inf.
  template <class A>
  void within(const char* field, const A& a, double lo, double hi, const char* what) const {
    const double* v = a.data();
    const std::int64_t n = a.size();
    for (std::int64_t k = 0; k < n; ++k)
      if (!(v[k] >= lo && v[k] <= hi))
        fail(field + position(a, k) + " = " + num(v[k]) + " is " + what);
  }
  template <class A>
  void bounded(const char* field, const A& a) const {
    within(field, a, -kLargest, kLargest, "too large to compute with (above 1E+150 in size)");
  }
  static constexpr double kLargest = 1.0E150;

  // Node entries lie in 0 (none) .. nnp.
  template <class A>
  void nodes(const char* field, const A& a, std::int64_t count, int nnp) const {
    const auto* v = a.data();
    for (std::int64_t k = 0; k < count; ++k)
      if (v[k] < 0 || v[k] > nnp)
        fail(field + position(a, k) + " = " + str(v[k]) + " is no node of this mesh (0 .. " +
             str(nnp) + ")");
  }

 private:
  // "(i)" or "(i, j)" of the k-th value (0-based, column order).
  template <class A>
  static std::string position(const A& a, std::int64_t k) {
    const std::int64_t rows = std::max<std::int64_t>(1, a.extent(1));
    // appended, not "(" + ..., which GCC 12 warns on (-Wrestrict)
    std::string p(1, '(');
    if (rows >= a.size()) {
      p += str(k + 1);
    } else {
      p += str(k % rows + 1);
      p += ", ";
      p += str(k / rows + 1);
    }
    p += ')';
    return p;
  }
 public:

 private:
  std::string path_, shown_;
  std::int64_t size_ = 0;
  std::optional<BinaryReader> in_;
};

// A fraction of the volume as a run computes it: 1 and some rounding.
constexpr double kFractionTop = 1.0 + 1.0E-9;

// Number of values of fields 1 to 6 of a Flow file.
std::int64_t flow_node_values(const GENERAL_VARIABLES& g) {
  return static_cast<std::int64_t>(g.NNP) * (5 + g.NDIM);
}

// Fields 1 to 6 of a Flow file into the flow groups; with states also the
// rainfall-seepage count, which must equal this run's, and RFTYPE_NP.  The
// size is checked with the count the file carries.
void read_flow_file(Model& m, ResultIn& f, bool states) {
  const auto& g = m.gen;
  auto& fv = m.output_copies.flow;
  auto& sf = m.output_copies.subflow;
  const std::int64_t nodes = 8 * flow_node_values(g);
  f.at_least(nodes + 4);
  auto& rd = f.rd();
  rd.f64s(whole(fv.DNSTY_F));
  rd.f64s(whole(fv.VELC_F));
  rd.f64s(whole(fv.PRESSURE));
  rd.f64s(whole(fv.TOTALHEAD));
  rd.f64s(whole(sf.SATURATION));
  rd.f64s(whole(sf.POROSITY));
  const int nvnpf = rd.i32();
  if (states) f.same("NVNPF", nvnpf, g.NVNPF);
  if (nvnpf < 0) f.fail("NVNPF = " + str(nvnpf) + " is negative");
  f.size_is(nodes + 4 + 12LL * nvnpf + 8);
  if (states && nvnpf != 0) rd.i32s(whole(fv.RFTYPE_NP));
  f.finite("DNSTY_F", fv.DNSTY_F);
  f.finite("VELC_F", fv.VELC_F);
  f.finite("PRESSURE", fv.PRESSURE);
  f.finite("TOTALHEAD", fv.TOTALHEAD);
  f.finite("SATURATION", sf.SATURATION);
  f.finite("POROSITY", sf.POROSITY);
  f.bounded("DNSTY_F", fv.DNSTY_F);
  f.bounded("VELC_F", fv.VELC_F);
  f.bounded("PRESSURE", fv.PRESSURE);
  f.bounded("TOTALHEAD", fv.TOTALHEAD);
  f.bounded("SATURATION", sf.SATURATION);
  f.bounded("POROSITY", sf.POROSITY);
  if (states) {
    f.nodes("RFTYPE_NP", fv.RFTYPE_NP, fv.RFTYPE_NP.size(), g.NNP);
    // A rainfall-seepage row holds its own node in the column of its state
    // and 0 in the others.
    const auto& NPVBF = m.state.flow.boundary.NPVBF;
    for (int k = 1; k <= nvnpf; ++k) {
      int held = 0;
      for (int c = 1; c <= 3; ++c) {
        const int v = fv.RFTYPE_NP(k, c);
        if (v == 0) continue;
        ++held;
        if (v != NPVBF(k) || held > 1)
          f.fail("RFTYPE_NP(" + str(k) + ", " + str(c) + ") = " + str(v) +
                 (v != NPVBF(k) ? " is not the node of rainfall-seepage row " + str(k) + " (" +
                                      str(NPVBF(k)) + ")"
                                : " holds row " + str(k) + "'s node a second time"));
      }
    }
  }
}

// The EleVar file: the element densities and effective moisture contents,
// with all also the total moisture contents.
void read_elevar_file(Model& m, ResultIn& f, bool all) {
  const auto& g = m.gen;
  f.size_is(24LL * g.NEL * g.MXLVP);
  auto& rd = f.rd();
  rd.f64s(whole(m.output_copies.flow.DNSTY_F_ELE));
  rd.f64s(whole(m.output_copies.subflow.MOISTURECONTENT_EFF));
  if (all) rd.f64s(whole(m.output_copies.subflow.MOISTURECONTENT_EL));
  f.finite("DNSTY_F_ELE", m.output_copies.flow.DNSTY_F_ELE);
  f.finite("MOISTURECONTENT_EFF", m.output_copies.subflow.MOISTURECONTENT_EFF);
  if (all) f.finite("MOISTURECONTENT_EL", m.output_copies.subflow.MOISTURECONTENT_EL);
  // Moisture contents are fractions of the volume, as the general deck holds
  // porosities and residual moisture contents to (1 up to rounding).
  f.bounded("DNSTY_F_ELE", m.output_copies.flow.DNSTY_F_ELE);
  f.within("MOISTURECONTENT_EFF", m.output_copies.subflow.MOISTURECONTENT_EFF, 0.0, kFractionTop,
           "outside 0 .. 1");
  if (all)
    f.within("MOISTURECONTENT_EL", m.output_copies.subflow.MOISTURECONTENT_EL, 0.0, kFractionTop,
             "outside 0 .. 1");
}

void read_heat_file(Model& m, ResultIn& f) {
  f.size_is(8LL * m.gen.NNP);
  f.rd().f64s(whole(m.output_copies.thermal.TEMPERATURE));
  f.finite("TEMPERATURE", m.output_copies.thermal.TEMPERATURE);
  f.bounded("TEMPERATURE", m.output_copies.thermal.TEMPERATURE);
  // With chemistry the temperatures correct its constants as absolute
  // temperatures, which the chemistry deck holds above absolute zero.
  if (m.gen.KMODC == 1)
    f.within("TEMPERATURE", m.output_copies.thermal.TEMPERATURE, 0x1p-1022, ResultIn::kLargest,
             "not an absolute temperature above 0 K (the chemistry corrects its constants by it) "
             "or too large");
}

bool full_network(const GENERAL_VARIABLES& g) { return g.IOPQWM == 0 && g.NRXN != 0; }
bool components_only(const GENERAL_VARIABLES& g) {
  return g.IOPQWM == 1 || (g.IOPQWM == 0 && g.NRXN == 0);
}
// Columns of the component totals that such a file holds: the writer stores
// them in the species array, so never more columns than there are species.
int component_columns(const GENERAL_VARIABLES& g) { return std::max(0, std::min(g.NOCM, g.NOSP)); }

// The Chem file up to its concentration block.  Its ten counts, species
// types and names must be this run's; the component and kinetic species
// lists are read past.
void read_chem_file(Model& m, ResultIn& f) {
  const auto& g = m.gen;
  auto& cv = m.output_copies.chem;
  f.at_least(40);
  auto& rd = f.rd();
  const char* names[10] = {"NOCM", "NOKIV", "NOSP", "NOEQR",  "NOKIR",
                           "NRXN", "LNH",   "LNE",  "IOPQWM", "IOPCHN"};
  const int run[10] = {g.NOCM, g.NOKIV, g.NOSP, g.NOEQR,  g.NOKIR,
                       g.NRXN, g.LNH,   g.LNE,  g.IOPQWM, g.IOPCHN};
  for (int k = 0; k < 10; ++k) f.same(names[k], rd.i32(), run[k]);
  const std::int64_t nnp = g.NNP, nocm = g.NOCM, nokiv = g.NOKIV, nosp = g.NOSP;
  std::int64_t need = 40 + 4 * (nocm + nokiv + nosp) + 30 * nosp;
  if (full_network(g))
    need += 8 * nnp * (4 * nocm + nokiv + nosp);
  else if (components_only(g))
    need += 8 * nnp * component_columns(g);
  if (g.IOPCHN == 1) need += 8 * nnp * g.NDIM * nosp;
  f.size_is(need);
  std::vector<std::int32_t> lists(static_cast<std::size_t>(nocm + nokiv + nosp));
  rd.i32s(lists);
  for (int k = 1; k <= g.NOSP; ++k) {
    const int type = lists[static_cast<std::size_t>(nocm + nokiv + k - 1)];
    if (type != cv.IPHASE(k)) f.mismatch("IPHASE(" + str(k) + ")", str(type), str(cv.IPHASE(k)));
  }
  for (int k = 1; k <= g.NOSP; ++k) {
    const std::string name = rd.bytes(30);
    std::string own = cv.SPECNAME(k).substr(0, 30);
    own.resize(30, ' ');
    if (name != own) f.mismatch("SPECNAME(" + str(k) + ")", "\"" + name + "\"", "\"" + own + "\"");
  }
  if (full_network(g)) {
    rd.f64s(whole(cv.CONCEN_TOTAL));
    rd.f64s(whole(cv.CONCEN_DISLV));
    rd.f64s(whole(cv.CONCEN_ADSRB));
    rd.f64s(whole(cv.CONCEN_PRCIP));
    rd.f64s(whole(cv.CONCEN_SPCIE));
    f.finite("CONCEN_TOTAL", cv.CONCEN_TOTAL);
    f.finite("CONCEN_DISLV", cv.CONCEN_DISLV);
    f.finite("CONCEN_ADSRB", cv.CONCEN_ADSRB);
    f.finite("CONCEN_PRCIP", cv.CONCEN_PRCIP);
    f.finite("CONCEN_SPCIE", cv.CONCEN_SPCIE);
    // Component totals and their phase parts may be negative (H+, e-); the
    // species concentrations are amounts, never negative, as the chemistry
    // deck holds the initial species to.
    f.bounded("CONCEN_TOTAL", cv.CONCEN_TOTAL);
    f.bounded("CONCEN_DISLV", cv.CONCEN_DISLV);
    f.bounded("CONCEN_ADSRB", cv.CONCEN_ADSRB);
    f.bounded("CONCEN_PRCIP", cv.CONCEN_PRCIP);
    f.within("CONCEN_SPCIE", cv.CONCEN_SPCIE, 0.0, ResultIn::kLargest, "negative or too large");
  } else if (components_only(g)) {
    rd.f64s(whole(cv.CONCEN_SPCIE).first(static_cast<std::size_t>(nnp * component_columns(g))));
    f.finite("CONCEN_SPCIE", cv.CONCEN_SPCIE);
    f.bounded("CONCEN_SPCIE", cv.CONCEN_SPCIE);
  }
}

// The Geo file of the restart step holds this run's mesh: counts, node
// coordinates and the node numbers of every element (materials may differ).
void check_geometry_file(Model& m, const std::string& name) {
  const auto& g = m.gen;
  const auto& geom = m.geometry;
  ResultIn f(m.dirs.GEODIR, m.dirs.GEONAME, name);
  f.open_or_stop();
  f.at_least(20);
  auto& rd = f.rd();
  const char* names[5] = {"NNP", "NDIM", "NEL", "NIEDIM", "MXLVP"};
  const int run[5] = {g.NNP, g.NDIM, g.NEL, g.NIEDIM, g.MXLVP};
  for (int k = 0; k < 5; ++k) f.same(names[k], rd.i32(), run[k]);
  f.size_is(28 + 8LL * g.NNP * g.NDIM + 4LL * g.NEL * g.NIEDIM);
  std::vector<double> xz(static_cast<std::size_t>(g.NNP) * g.NDIM);
  rd.f64s(xz);
  for (int d = 1; d <= g.NDIM; ++d) {
    for (int i = 1; i <= g.NNP; ++i) {
      const double v = xz[static_cast<std::size_t>(d - 1) * g.NNP + (i - 1)];
      if (v != geom.XZ(i, d))
        f.mismatch("XZ(" + str(i) + ", " + str(d) + ")", num(v), num(geom.XZ(i, d)));
    }
  }
  std::vector<std::int32_t> ie(static_cast<std::size_t>(g.NEL) * g.NIEDIM);
  rd.i32s(ie);
  for (int j = 1; j <= std::min(4, g.NIEDIM); ++j) {
    for (int e = 1; e <= g.NEL; ++e) {
      const int v = ie[static_cast<std::size_t>(j - 1) * g.NEL + (e - 1)];
      if (v != geom.IE(e, j))
        f.mismatch("IE(" + str(e) + ", " + str(j) + ")", str(v), str(geom.IE(e, j)));
    }
  }
}

// The counts the copies run over must fit the arrays handed in.
void check_extent(const char* what, long long need, long long have) {
  if (need > have) {
    throw Stop("ERROR! Restart: " + std::string(what) + " = " + str(need) +
               " exceeds the allocated extent " + str(have));
  }
}

template <class A>
void copy_whole(A& to, const A& from) {
  std::copy(from.begin(), from.end(), to.begin());
}

// An active process whose switch is off would start again from its initial
// state while the time goes on.  Heat is solved with chemistry only; the
// geomechanics switch restores nothing (its state is not in the files).
void refuse_partial_restart(const Model& m) {
  const auto& g = m.gen;
  const bool active[3] = {g.KMODF == 1, g.KMODT == 1 && g.KMODC == 1, g.KMODC == 1};
  const char* names[3] = {"FLOW", "HEAT", "CHEMISTRY"};
  for (int k = 0; k < 3; ++k) {
    if (!active[k] || m.run_records.K_BINARY_INPUT[k] == 1) continue;
    throw Stop("ERROR! " + std::string(kModuleSetup) + ", record 1: K_BINARY_INPUT(" + str(k + 1) +
               ") = " + str(m.run_records.K_BINARY_INPUT[k]) + ", but " + names[k] +
               " is active; a restart takes the state of every active process from the result"
               " files (set K_BINARY_INPUT(" +
               str(k + 1) + ") to 1)");
  }
}

}  // namespace

// --------------------------------------------------------------- the plan

void RESTART_SETUP(Model& m, int NSTR, int NSTRF) {
  auto& g = m.gen;
  auto& r = m.run_records;
  auto& rst = m.restart;
  auto& con = m.con();
  rst.IRSTRT = 0;
  rst.EMPTY_OUTPUT = false;
  bool switched = false;
  for (int k : r.K_BINARY_INPUT) switched = switched || k == 1;
  if (NSTR > 0 || NSTRF > 0) {
    // A fresh run would delete the results the user asked to restart from.
    if (switched) {
      throw Stop(list_format({"ERROR! The general deck asks for the disabled restart (NSTR =", NSTR,
                              ", NSTRF =", NSTRF, ") and", std::string_view(kModuleSetup),
                              "record 1 for input by result file (K_BINARY_INPUT =",
                              r.K_BINARY_INPUT[0], r.K_BINARY_INPUT[1], r.K_BINARY_INPUT[2],
                              r.K_BINARY_INPUT[3], "); set NSTR and NSTRF to 0 to restart"}));
    }
    con.list({"Original restart has been disabled! Please use new restart/input by file"});
  } else if (switched) {
    rst.IRSTRT = 1;
  }
  g.ITIMEG = 0;
  g.TIMEG = 0.0;
  if (rst.IRSTRT == 1) {
    if (r.ISTEP_RESTART < 1 || r.ISTEP_RESTART > kLastStepInName) {
      std::string msg = list_format({std::string_view("ERROR! " + std::string(kModuleSetup) +
                                                      ", record 2: ISTEP_RESTART ="),
                                     r.ISTEP_RESTART, "is outside 1 ..", kLastStepInName});
      if (!r.ISTEP_RESTART_PLACE.empty())
        msg += "\n The value comes from " + r.ISTEP_RESTART_PLACE + ", item ISTEP_RESTART";
      throw Stop(msg, kExitReadError);
    }
    // Such a run would look up its mesh and flow field under the restart
    // step instead of step 0.
    if (g.KMODF == 0 && g.KMODC == 1 && g.KCWOF >= 1) {
      throw Stop(list_format({"ERROR! A restart (K_BINARY_INPUT in", std::string_view(kModuleSetup),
                              ") cannot take the flow field from result files: KCWOF =", g.KCWOF}));
    }
    refuse_partial_restart(m);
  } else {
    if (g.KMODF == 0 && g.KMODC == 1) {
      if (g.KCWOF == 1 || g.KCWOF == 2) return;  // the earlier run's results are input
      if (g.KCWOF != -1) throw Stop(list_format({"INVALID KCWOF! KCWOF=", g.KCWOF}));
    }
    if (is_link(m.dirs.OUTPUTDIR)) {
      throw Stop(list_format({std::string_view("ERROR! The output folder " + m.dirs.WRKDIR +
                                               m.dirs.OUTPUTNAME +
                                               " is a symbolic link; a fresh run empties "
                                               "it and deletes nothing through a link")}));
    }
    // Emptied only when the set-up has read every deck: a refused deck
    // leaves the earlier run's results as they are.
    rst.EMPTY_OUTPUT = true;
    return;
  }
  const char* lines[4] = {
      "Using input by binary file for FLOW...", "Using input by binary file for HEAT...",
      "Using input by binary file for CHEM...", "Using input by binary file for MECH..."};
  for (int k = 0; k < 4; ++k)
    if (r.K_BINARY_INPUT[k] == 1) con.list({lines[k]});
  // A step without files is refused by CHECK_RESTART, after a step beyond
  // the run (which the time control, read later, tells).
  find_timestep_file(m);
}

namespace {

std::string step_prefix(int step) {
  static const FortranFormat step_format("(I8.8,A1)");
  return step_format({step, "_"});
}

}  // namespace

void GET_TIMESTEP_FILENAME(Model& m) {
  if (find_timestep_file(m)) return;
  const int step = m.run_records.ISTEP_RESTART;
  throw Stop(" ERROR! No result file of step " + str(step) + " (" + step_prefix(step) +
                 "*.dat) in " + m.dirs.GEONAME + "; the restart has nothing to read",
             kExitReadError);
}

bool find_timestep_file(Model& m) {
  const int step = m.run_records.ISTEP_RESTART;
  const std::string prefix = step_prefix(step);
  const std::string& folder = m.dirs.GEONAME;
  std::string best;
  std::error_code ec;
  for (auto it = fs::directory_iterator(m.dirs.GEODIR, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    // The name as a view into the entry's path: no copy per entry.
    const std::string_view full = it->path().native();
    const std::string_view name = full.substr(full.rfind('/') + 1);
    if (name.size() != 26 || name.substr(0, prefix.size()) != prefix || name.substr(22) != ".dat")
      continue;
    if (!best.empty() && !(name < std::string_view(best))) continue;
    std::error_code tc;
    if (!it->is_regular_file(tc)) continue;
    best = name;
  }
  if (best.empty()) return false;
  double time = 0.0;
  TextLine text(best.substr(9, 13), kUnitResultRead, folder + "/" + best);
  ListRead{text}(time, "TIME_RESTART");
  auto& rst = m.restart;
  rst.RESTART_FILENAME = best;
  rst.TIME_RESTART = time;
  m.gen.ITIMEG = step;
  m.gen.TIMEG = time;
  return true;
}

// --------------------------------------------------------------- read-back

namespace {

// Every file of the restart step the switches select, read into the
// output-copy groups and checked against this run.
void read_restart_files(Model& m, int MAXNP, int MAXEL, int MXVNPF, int MXCKV, int MXSPC) {
  const auto& g = m.gen;
  const std::string& name = m.restart.RESTART_FILENAME;
  const bool flow = m.run_records.K_BINARY_INPUT[0] == 1;
  const bool heat = m.run_records.K_BINARY_INPUT[1] == 1;
  const bool chem = m.run_records.K_BINARY_INPUT[2] == 1;
  if (!flow && !heat && !chem) return;
  check_extent("NNP", g.NNP, MAXNP);
  check_extent("NEL", g.NEL, MAXEL);
  check_extent("NVNPF", g.NVNPF, MXVNPF);
  check_extent("NOCM + NOKIV", static_cast<long long>(g.NOCM) + g.NOKIV, MXCKV);
  check_extent("NOSP", g.NOSP, MXSPC);
  check_extent("MXLVP", g.MXLVP, g.NPEMAX);

  check_geometry_file(m, name);
  const auto& d = m.dirs;
  if (flow) {
    ResultIn f(d.FLOWDIR, d.FLOWNAME, name);
    f.open_or_stop();
    read_flow_file(m, f, true);
    ResultIn e(d.ELEVARDIR, d.ELEVARNAME, name);
    e.open_or_stop();
    read_elevar_file(m, e, true);
  }
  if (heat) {
    ResultIn f(d.HEATDIR, d.HEATNAME, name);
    f.open_or_stop();
    read_heat_file(m, f);
  }
  if (chem) {
    ResultIn f(d.CHEMDIR, d.CHEMNAME, name);
    f.open_or_stop();
    read_chem_file(m, f);
  }
}

}  // namespace

void CHECK_RESTART(Model& m) {
  if (m.restart.IRSTRT != 1) return;
  auto& g = m.gen;
  refuse_step_beyond_run(m, m.run_records.ISTEP_RESTART);
  if (m.restart.RESTART_FILENAME.empty()) GET_TIMESTEP_FILENAME(m);
  // The replay of the executive, on copies, for the file of the deck's time
  // at the step and for the time limit.
  const double timeg = g.TIMEG;
  double TIME = m.setup_values.DELT0, DELT = TIME;
  int KDTCH = 0;
  RESTART_TIME(m, TIME, DELT, KDTCH);
  const bool at_time_limit = g.TIMEG >= m.opt.TMAX;
  g.TIMEG = timeg;
  // A run that ended there by its time limit reads nothing back.
  if (at_time_limit) return;
  const auto& x = m.maxima;
  read_restart_files(m, x.MAXNP, x.MAXEL, x.flow_boundary.MXVNPF, x.MXCKV, x.MXSPC);
}

void EXECUTE_RESTART(Model& m, int MAXNP, int MAXEL, int MXVNPF, int MXCKV, int MXSPC, RArr1& H,
                     RArr1& HW, RArr1& HT, RArr2& VXZ, RArr2& TH, RArr2& THPR, IArr2& INDRS,
                     RArr1& TR, RArr1& TRP, const IArr2& ISCN, RArr2& T, RArr2& TP, RArr2& TW,
                     RArr2& COLD, RArr2& SOLD, RArr2& POLD, RArr2& C, RArr2& S, RArr2& P, RArr2& CW,
                     RArr2& CMINER, RArr2& CP, RArr2& CNUTP) {
  if (m.restart.IRSTRT != 1) return;
  const auto& g = m.gen;
  auto& con = m.con();
  con.line("");
  con.line("  Restart using: " + m.restart.RESTART_FILENAME);
  con.line("");
  const bool flow = m.run_records.K_BINARY_INPUT[0] == 1;
  const bool heat = m.run_records.K_BINARY_INPUT[1] == 1;
  const bool chem = m.run_records.K_BINARY_INPUT[2] == 1;
  if (!flow && !heat && !chem) return;

  const int nnp = g.NNP, nel = g.NEL;
  // Every file is read and checked before any state changes.
  read_restart_files(m, MAXNP, MAXEL, MXVNPF, MXCKV, MXSPC);

  if (flow) {
    const auto& fv = m.output_copies.flow;
    const auto& sf = m.output_copies.subflow;
    for (int i = 1; i <= nnp; ++i) {
      H(i) = fv.PRESSURE(i);
      HT(i) = fv.TOTALHEAD(i);
    }
    for (int j = 1; j <= g.NDIM; ++j)
      for (int i = 1; i <= nnp; ++i) VXZ(i, j) = fv.VELC_F(i, j);
    for (int j = 1; j <= 3; ++j)
      for (int k = 1; k <= g.NVNPF; ++k) INDRS(k, j) = fv.RFTYPE_NP(k, j);
    for (int i = 1; i <= nnp; ++i) HW(i) = H(i);
    // The files keep one point of every element together, the state one
    // element's points.
    for (int e = 1; e <= nel; ++e) {
      for (int k = 1; k <= g.MXLVP; ++k) {
        TH(k, e) = sf.MOISTURECONTENT_EFF(e, k);
        THPR(k, e) = sf.MOISTURECONTENT_EL(e, k);
      }
    }
  }
  if (heat) {
    const auto& tv = m.output_copies.thermal;
    for (int i = 1; i <= nnp; ++i) TR(i) = tv.TEMPERATURE(i);
    for (int i = 1; i <= nnp; ++i) TRP(i) = TR(i);
  }
  if (!chem) return;
  const auto& cv = m.output_copies.chem;
  if (full_network(g)) {
    for (int j = 1; j <= g.NOCM + g.NOKIV; ++j)
      for (int i = 1; i <= nnp; ++i) T(i, j) = cv.CONCEN_TOTAL(i, j);
    for (int j = 1; j <= g.NOCM; ++j) {
      for (int i = 1; i <= nnp; ++i) {
        C(i, j) = cv.CONCEN_DISLV(i, j);
        S(i, j) = cv.CONCEN_ADSRB(i, j);
        P(i, j) = cv.CONCEN_PRCIP(i, j);
      }
    }
    for (int j = 1; j <= g.NOSP; ++j)
      for (int i = 1; i <= nnp; ++i) CW(i, j) = cv.CONCEN_SPCIE(i, j);
    copy_whole(TP, T);
    copy_whole(TW, T);
    copy_whole(COLD, C);
    copy_whole(SOLD, S);
    copy_whole(POLD, P);
    // The old level of every transported variable, the kinetic ones too (the
    // files hold no mobile part of those), as the end of a step leaves it.
    for (int j = 1; j <= g.NOCM + g.NOKIV; ++j)
      for (int i = 1; i <= nnp; ++i) COLD(i, j) = T(i, j) - (S(i, j) + P(i, j));
  } else if (components_only(g)) {
    for (int j = 1; j <= component_columns(g); ++j)
      for (int i = 1; i <= nnp; ++i) T(i, j) = cv.CONCEN_SPCIE(i, j);
    copy_whole(TW, T);
    copy_whole(TP, T);
    // Without reactions the totals are all mobile; the special edition never
    // changes C after the initial state, which this run has formed already.
    if (g.IOPQWM == 0) copy_whole(C, T);
    copy_whole(COLD, T);
    // The mobile part of the old level, over the variables the end of a step
    // forms it for.
    const int moving = g.IOPQWM == 1 ? g.NOCM : g.NOCM + g.NOKIV;
    for (int j = 1; j <= moving; ++j)
      for (int i = 1; i <= nnp; ++i) COLD(i, j) = T(i, j) - (SOLD(i, j) + POLD(i, j));
  }
  for (int s = 1; s <= g.NOSP; ++s) {
    if (species::is_solid(ISCN, s))
      for (int i = 1; i <= nnp; ++i) CMINER(i, s) = CW(i, s);
    for (int i = 1; i <= nnp; ++i) {
      CP(i, s) = CW(i, s);
      CNUTP(s, i) = CP(i, s);
    }
  }
}

void EXECUTE_RESTART(Model& m) {
  auto& fl = m.state.flow;
  auto& ch = m.state.chem;
  const auto& x = m.maxima;
  EXECUTE_RESTART(m, x.MAXNP, x.MAXEL, x.flow_boundary.MXVNPF, x.MXCKV, x.MXSPC, fl.H, fl.HW, fl.HT,
                  fl.VXZ, fl.TH, fl.THPR, fl.boundary.INDRS, m.state.heat.TR, m.state.heat.TRP,
                  ch.ISCN, ch.T, ch.TP, ch.TW, ch.COLD, ch.SOLD, ch.POLD, ch.C, ch.S, ch.P, ch.CW,
                  ch.CMINER, ch.CP, ch.CNUTP);
}

// ------------------------------------------------- chemistry without flow

namespace {

// Opens one file of the flow field and reports the outcome; a file that
// cannot be read ends the run, since there would be no flow field.
void open_flow_field_file(Model& m, ResultIn& f, const std::string& name,
                          const std::string& folder) {
  auto& con = m.con();
  const OpenStatus st = f.open();
  if (st == OpenStatus::opened) {
    con.line(" Reading " + name + " file in " + folder);
    return;
  }
  const std::string msg = st == OpenStatus::not_found
                              ? name + " file is NOT found in " + folder + "."
                              : " Errors occurred when opening " + name + " in " + folder + ".";
  con.line("");
  con.line(msg);
  to_error_file(m, "");
  to_error_file(m, msg);
  throw Stop("", kExitReadError);
}

}  // namespace

void INPUT_CHEMWOFLOW(Model& m, int MAXNP, int MAXEL, RArr2& RHO, RArr2& VXZ, RArr2& TH, RArr1& H) {
  const auto& g = m.gen;
  std::string& name = m.geometry.CHEMWOFLOW_FILENAME;
  if (g.ITIMEG >= 1) name = result_file_name(g.ITIMEG, '_', g.TIMEG);
  if (!m.output_copies.flow.allocated || !m.output_copies.subflow.allocated) {
    const OutputGroupSizes n = output_group_sizes(g);
    if (!m.output_copies.flow.allocated) ALLOC_FLOW_VAR_MAIN(m.output_copies.flow, n);
    if (!m.output_copies.subflow.allocated) ALLOC_SUBFLOW_VAR_MAIN(m.output_copies.subflow, n);
  }
  check_extent("NNP", g.NNP, MAXNP);
  check_extent("NEL", g.NEL, MAXEL);
  check_extent("MXLVP", g.MXLVP, g.NPEMAX);

  const auto& d = m.dirs;
  ResultIn f(d.FLOWDIR, d.FLOWNAME, name);
  open_flow_field_file(m, f, name, d.FLOWNAME);
  read_flow_file(m, f, false);
  ResultIn e(d.ELEVARDIR, d.ELEVARNAME, name);
  open_flow_field_file(m, e, name, d.ELEVARNAME);
  read_elevar_file(m, e, false);

  const auto& fv = m.output_copies.flow;
  const auto& sf = m.output_copies.subflow;
  for (int j = 1; j <= g.NDIM; ++j)
    for (int i = 1; i <= g.NNP; ++i) VXZ(i, j) = fv.VELC_F(i, j);
  for (int i = 1; i <= g.NNP; ++i) H(i) = fv.PRESSURE(i);
  for (int e2 = 1; e2 <= g.NEL; ++e2) {
    for (int k = 1; k <= g.MXLVP; ++k) {
      RHO(k, e2) = fv.DNSTY_F_ELE(e2, k);
      TH(k, e2) = sf.MOISTURECONTENT_EFF(e2, k);
    }
  }
}

void INPUT_CHEMWOFLOW(Model& m) {
  auto& fl = m.state.flow;
  INPUT_CHEMWOFLOW(m, m.maxima.MAXNP, m.maxima.MAXEL, fl.RHO, fl.VXZ, fl.TH, fl.H);
}

}  // namespace qwm
