// Text sinks and plot-file records of the finite-strain drivers (driver.hpp).
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/format.hpp"
#include "core/free_form.hpp"
#include "core/stop.hpp"
#include "mechanics/nonlinear/driver.hpp"
#include "setup/model.hpp"

namespace qwm {

// Touches no file: it only marks the sink so that the next write starts a new file. On an open
// sink it does nothing, so a file in progress is not restarted.
void TextSink::open() {
  if (open_) return;
  open_ = true;
  fresh_ = true;
}

void TextSink::close() {
  out_.close();
  open_ = false;
  fresh_ = false;
}

// Appends one record and its newline, opening the file on demand. A fresh sink replaces the file
// through a part file; any other continues what exists.
void TextSink::write(std::string_view record) {
  if (!open_) {
    // After a close, an implicit sink starts over with a new file, while the others carry on at
    // the end of the old one.
    if (!implicit_)
      open_ = true;  // a write to a closed plot file appends
    else {
      open_ = true;
      fresh_ = true;
    }
  }
  const std::filesystem::path file = path();
  if (!fresh_ && !out_.is_open()) {
    std::error_code ec;
    // symlink_status does not follow links, so a link whose target is gone still counts as present
    // and goes to the append branch.
    if (std::filesystem::symlink_status(file, ec).type() == std::filesystem::file_type::not_found)
      fresh_ = true;  // nothing to append to
    else
      out_.open(file, OutFile::Mode::append, "PLOT FILE");
  }
  if (fresh_) {
    // The new file takes its name only with its first record complete.
    fresh_ = false;
    const std::string held = OutFile::refusal(file);  // nothing made for a refused name
    if (!held.empty()) throw Stop(" ERROR! " + held, kExitReadError);
    std::filesystem::path part = file;
    part += kPartSuffix;
    out_.open(part, OutFile::Mode::fresh, "PLOT FILE");
    out_.put(record);
    out_.put("\n");
    out_.close();
    // Asked again because the name may have changed while the part file was being written.
    const std::string refused = OutFile::refusal(file);
    if (!refused.empty()) throw Stop(" ERROR! " + refused, kExitReadError);
    // The rename comes after the part file is closed, so the final name never shows a half-written
    // first record.
    if (::rename(part.c_str(), file.c_str()) != 0)
      throw Stop(" ERROR! CANNOT WRITE PLOT FILE: " + file.string() + "\n " + std::strerror(errno));
    // Later records go to the final name, after the record just moved there.
    out_.open(file, OutFile::Mode::append, "PLOT FILE");
    return;
  }
  out_.put(record);
  out_.put("\n");
  // Flushed per record, so finished records do not wait in the buffer for the next write.
  out_.flush();
}

std::string title_record(std::string_view title) {
  const std::string text = "TITLE = \"" + std::string(title) + "\"";
  return free_form({std::string_view(text)});
}

std::string variables_record(std::string_view names) {
  const std::string text = "VARIABLES = " + std::string(names);
  return free_form({std::string_view(text)});
}

std::string zone_record(double time, int k, int NNP, int NEL, int NDIM) {
  // k is the number of blanks before N= and must not be negative, since it is converted to an
  // unsigned length.
  const std::string close = "\",\t" + std::string(static_cast<std::size_t>(k), ' ') + "N=";
  const std::string_view shape =
      NDIM == 3 ? " F=FEPOINT, ET=BRICK" : " F=FEPOINT, ET=QUADRILATERAL";
  return free_form({"ZONE T=\"GMECH , TIME =", time, std::string_view(close), NNP, " E=", NEL,
                    shape});
}

// Node list of one element, always 4 entries in the plane and 8 in space. Elements with fewer
// nodes repeat one, because the zone declares a single shape for all.
std::string element_record(const IArr2& IE, int M, int NDIM) {
  int n[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  int count = 4;
  if (NDIM == 3) {
    count = 8;
    for (int j = 0; j < 8; ++j) n[j] = IE(M, j + 1);
    // A tetrahedron repeats its fourth node: 1 2 3 4 4 4 4 4.
    if (IE(M, 5) == 0)
      for (int j = 4; j < 8; ++j) n[j] = IE(M, 4);
    else if (IE(M, 7) == 0)
      n[6] = n[7] = IE(M, 6);
  } else {
    for (int j = 0; j < 4; ++j) n[j] = IE(M, j + 1);
    // A triangle repeats its third node: 1 2 3 3.
    if (IE(M, 4) == 0) n[3] = IE(M, 3);
  }
  std::string line;
  for (int j = 0; j < count; ++j) {
    if (j > 0) line += ' ';
    line += fortran_format("(I4)", {n[j]});
  }
  return line;
}

namespace {

// Fields in one edit form, one blank between them.
std::string fields(std::string_view form, std::initializer_list<double> values) {
  std::string line;
  bool first = true;
  for (double v : values) {
    if (!first) line += ' ';
    line += fortran_format(form, {v});
    first = false;
  }
  return line;
}

}  // namespace

// Writes one zone to each of two sinks: current coordinates to the solution, and original
// coordinates with scaled displacements to the deformation. Both follow the order title,
// variables, zone, nodes, elements, and the node and element counts in the zone record must match
// the lines after it.
void plot_output(const Model& m, NonlinearSinks& sinks, double TIME, const RArr2& XYZ,
                 const RArr2& XYZO, const IArr2& IE) {
  const int NDIM = m.gen.NDIM, NNP = m.gen.NNP, NEL = m.gen.NEL;
  TextSink& sol = sinks.solution;
  TextSink& def = sinks.deform;
  sol.write(title_record(" Plot Gmech "));
  def.write(title_record(" Plot elevation "));
  // For other dimensions both sinks hold just their titles.
  if (NDIM != 2 && NDIM != 3) return;
  if (NDIM == 2) {
    sol.write(variables_record("\"X \",\"Z\",\"FI\""));
    sol.write(zone_record(TIME, 3, NNP, NEL, 2));
    def.write(variables_record("\"X \",\"Z\",\"ELVX\",\"ELVY\""));
    def.write(zone_record(TIME, 5, NNP, NEL, 2));
  } else {
    sol.write(variables_record("\"X \",\"Y\",\"Z\",\"FI\""));
    sol.write(zone_record(TIME, 3, NNP, NEL, 3));
    def.write(variables_record("\"X \",\"Y\",\"Z\",\"ELVX\",\"ELVY\",         \"ELVZ\""));
    def.write(zone_record(TIME, 3, NNP, NEL, 3));
  }
  for (int I = 1; I <= NNP; ++I) {
    if (NDIM == 2)
      sol.write(fields("(F11.8)", {XYZ(I, 1), XYZ(I, 2), 1.0}));
    else
      sol.write(fields("(F11.8)", {XYZ(I, 1), XYZ(I, 2), XYZ(I, 3), 1.0}));
  }
  double D[3] = {0.0, 0.0, 0.0};
  for (int J = 1; J <= NNP; ++J)
    for (int c = 1; c <= NDIM; ++c) {
      // The largest displacement of each component is needed before the first deformation line,
      // hence a separate pass over all nodes.
      const double e = std::abs(XYZO(J, c) - XYZ(J, c));
      if (e > D[c - 1]) D[c - 1] = e;
    }
  // A component in which nothing moved carries 0.
  auto scaled = [&](int I, int c) {
    // Scaled by the component's own maximum, so values lie between -1 and 1: displacements 0.2 and
    // -0.5 become 0.4 and -1. Lengths of different components are therefore not comparable.
    return D[c - 1] == 0.0 ? 0.0 : (XYZ(I, c) - XYZO(I, c)) / D[c - 1];
  };
  for (int I = 1; I <= NNP; ++I) {
    std::string line;
    for (int c = 1; c <= NDIM; ++c) {
      if (c > 1) line += ' ';
      line += fortran_format("(F12.6)", {XYZO(I, c)});
    }
    for (int c = 1; c <= NDIM; ++c) line += ' ' + fortran_format("(F15.12)", {scaled(I, c)});
    def.write(line);
  }
  for (int M = 1; M <= NEL; ++M) {
    const std::string e = element_record(IE, M, NDIM);
    sol.write(e);
    def.write(e);
  }
}

// Appends one complete zone to a single sink. kind 0 stamps time 0 and uses its own number forms;
// kind 2 differs from the remaining kinds only by one blank less in the zone record. Other
// dimensions write nothing, not even a title.
void step_zone(const Model& m, TextSink& sink, int kind, double TIME, const RArr2& XYZ,
               const IArr2& IE) {
  const int NDIM = m.gen.NDIM, NNP = m.gen.NNP, NEL = m.gen.NEL;
  if (NDIM != 2 && NDIM != 3) return;
  sink.write(title_record(" Plot Gmech "));
  sink.write(variables_record(NDIM == 2 ? "\"X \",\"Z\",\"FI\"" : "\"X \",\"Y\",\"Z\",\"FI\""));
  sink.write(zone_record(kind == 0 ? 0.0 : TIME, kind == 2 ? 2 : 3, NNP, NEL, NDIM));
  for (int I = 1; I <= NNP; ++I) {
    if (kind == 0) {
      if (NDIM == 2)
        sink.write(free_form({XYZ(I, 1), XYZ(I, 2), 1.0}));
      else
        sink.write(fields("(F15.5)", {XYZ(I, 1), XYZ(I, 2), XYZ(I, 3), 1.0}));
    } else if (NDIM == 2) {
      sink.write(fields("(F15.8)", {XYZ(I, 1), XYZ(I, 2)}) + ' ' +
                 fortran_format("(F11.8)", {1.0}));
    } else {
      sink.write(fields("(F15.8)", {XYZ(I, 1), XYZ(I, 2), XYZ(I, 3)}) + ' ' +
                 fortran_format("(F11.8)", {1.0}));
    }
  }
  // Connectivity must follow the node lines, since its entries refer to nodes by their position in
  // that list.
  for (int M = 1; M <= NEL; ++M) sink.write(element_record(IE, M, NDIM));
}

}  // namespace qwm
