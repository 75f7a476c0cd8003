#include "input/mesh_file.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/format.hpp"
#include "core/io.hpp"
#include "core/listread.hpp"
#include "core/stop.hpp"
#include "input/geometry_processor.hpp"
#include "setup/printout.hpp"
#include "setup/readseq.hpp"
#include "setup/startup.hpp"
#include "setup/utilities.hpp"

namespace qwm {

namespace fs = std::filesystem;

namespace {

// What the mesh-file path keeps for the steps after the geometry processor.
struct MeshFileRead {
  int element_mode = 0;
  int NCM = 0;
  // Line of the mesh file that gave (or generated) each element, from 1.
  std::vector<long long> element_line;
};

std::string str(long long v) { return std::to_string(v); }

// A node number of an element must name a node (0 marks the missing fourth
// node of a triangle; a 0 elsewhere is left to the geometry processor).
// `where` names the file and the record for the message.
template <class Where>
void check_element_nodes(Model& m, int M, Where where) {
  const int nnp = m.gen.NNP;
  for (int j = 1; j <= m.gen.NPEMAX; ++j) {
    const int n = m.geometry.IE(M, j);
    if (n < 0 || n > nnp) {
      stop_mesh_input(m, "ERROR! " + where() + ": node " + str(j) + " of element " + str(M) +
                             " is " + str(n) + ", outside 1 .. NNP = " + str(nnp));
    }
  }
}

// Element `to` from element `from`: every node number plus inc, a missing
// fourth node staying missing; the same material.
void generate_element(Model& m, int to, int from, int inc) {
  auto& geom = m.geometry;
  for (int j = 1; j <= m.gen.NPEMAX; ++j) {
    const int v = geom.IE(from, j);
    geom.IE(to, j) = (j == 4 && v == 0) ? 0 : v + inc;
  }
  geom.MTRL(to) = geom.MTRL(from);
}

void read_nodes(Model& m, Unit& u, const std::string& file) {
  auto& g = m.gen;
  Unit& pr = m.unit(m.fid.IUNIT_PRINT);
  m.setup_values.title = read_fixed_text(u, 80, "title of the mesh file");
  int mode = 0, nnp = 0;
  double FE = 0.0;
  ListRead{u}(mode, "coordinate input mode")(nnp, "NNP")(FE, "FE")(m.tilt.CYLIND, "CYLIND");

  pr.write("  ***** NODAL COORDINATE DATA ***** ");
  pr.fmt("(1X,A,I5)", {"NO. OF NODAL POINTS, NNP . . . . . . . . . . . . . .", nnp});
  pr.fmt("(1X,A,1P,D15.6)", {"ANGLE OF THE COORDINATE WITH HORIZONTAL, FE  . . .", FE});
  pr.fmt("(1X,A,1P,D15.6)", {"CYLINDER COORDINATE INDICATOR, CYLIND  . . . . . .", m.tilt.CYLIND});
  pr.write("");
  if (nnp < 0 || nnp > m.maxima.MAXNP) {
    stop_mesh_input(m, "ERROR! " + file + ", node header: NNP = " + str(nnp) +
                           " is outside 0 .. MAXNP = " + str(m.maxima.MAXNP) +
                           " of the array-size file \"" + m.fid.FNAME_MXA +
                           "\"\n The value comes from " + source_place(u, u.line_number()) +
                           ", item NNP");
  }
  g.NNP = nnp;
  m.geometry.XZ.allocate(nnp, g.NDIM);
  GET_CSFE_SNFE(m.tilt, FE);

  auto& XZ = m.geometry.XZ;
  if (mode == 1) {
    for (int r = 1; r <= nnp; ++r) {
      int N = 0;
      ListRead rd(u);
      rd(N, "node number N");
      if (N < 1 || N > nnp) {
        stop_mesh_input(m, "ERROR! " + file + ", node record " + str(r) + ": node number " +
                               str(N) + " is outside 1 .. NNP = " + str(nnp));
      }
      // Straight into row N: a null value or a slash leaves what the row
      // held, as for any item of a free-format record.
      const std::string item = "XZ of node " + str(N);
      for (int d = 1; d <= g.NDIM; ++d) rd(XZ(N, d), item);
    }
  } else if (mode == 2) {
    RArr1 column(nnp);
    for (int d = 1; d <= g.NDIM; ++d) {
      READR(m, m.fid.IUNIT_MESH, "XZ    ", column, nnp, nnp, "NNP");
      for (int i = 1; i <= nnp; ++i) XZ(i, d) = column(i);
    }
  }
}

// Element cards: listed elements, the gaps before them generated from their
// predecessor (+1), and rows of NK elements generated from the card (+2 at
// the start of a row, +1 within it).
void read_element_cards(Model& m, Unit& u, const std::string& file,
                        std::vector<long long>& element_line) {
  auto& geom = m.geometry;
  const int nel = m.gen.NEL, npe = m.gen.NPEMAX;
  Unit& pr = m.unit(m.fid.IUNIT_PRINT);
  // Items of a card that a null value or a slash leaves unread keep what
  // they held: MI, R1 and R2 the previous card's values, the node numbers
  // and material what row MI holds.  A card naming no element reads them
  // into scratch (and stops below).
  std::vector<int> scratch(static_cast<std::size_t>(std::max(npe, 0)) + 1);
  int MI = 0;
  double R1 = 0.0, R2 = 0.0;
  int M = 0;
  for (int card = 1; M < nel; ++card) {
    ListRead rd(u);
    const std::string of_card = " of element card " + str(card);
    rd(MI, "element number MI" + of_card);
    if (MI >= 1 && MI <= nel) {
      for (int j = 1; j <= npe; ++j) rd(geom.IE(MI, j), "IE" + of_card);
      rd(geom.MTRL(MI), "MTRL" + of_card);
    } else {
      std::fill(scratch.begin(), scratch.end(), 0);
      for (std::size_t j = 0; j < scratch.size(); ++j)
        rd(scratch[j], (j + 1 < scratch.size() ? "IE" : "MTRL") + of_card);
    }
    rd(R1, "R1" + of_card)(R2, "R2" + of_card);
    const auto where = [&] { return file + ", element card " + str(card); };

    if (MI <= M) {
      const std::string text =
          fortran_format("(5X,A,I5,A)", {"ERROR IN READING", MI, " ELEMENT CARD IN RDATIO"});
      pr.write("");
      pr.write(text);
      pr.write("");
      throw Stop::written(text + "\n ERROR! " + where() + " (line " + str(u.line_number()) +
                          "): element " + str(MI) + " is not above element " + str(M) +
                          ", the last one filled");
    }
    if (MI > nel) {
      stop_mesh_input(m, "ERROR! " + where() + ": element number " + str(MI) +
                             " is outside 1 .. NEL = " + str(nel));
    }
    if (M == 0 && MI > 1) {
      stop_mesh_input(m, "ERROR! " + where() + ": the first card is element " + str(MI) +
                             ", so elements 1 .. " + str(MI - 1) +
                             " have no element to be generated from");
    }
    check_element_nodes(m, MI, where);
    const long long line = u.line_number();
    element_line[static_cast<std::size_t>(MI)] = line;

    for (++M; M < MI; ++M) {
      generate_element(m, M, M - 1, 1);
      check_element_nodes(m, M, where);
      element_line[static_cast<std::size_t>(M)] = line;
    }
    if (M == nel || R1 <= 0.0) continue;
    // The counts are truncated to integers: a value the integer range
    // cannot hold (NaN included) is refused before any conversion.
    for (const auto& [value, name] : {std::pair{R1, "R1"}, std::pair{R2, "R2"}}) {
      if (std::isfinite(value) && std::fabs(value) < 2147483648.0) continue;
      std::string shown = fortran_format("(1P,E12.4)", {value});
      shown.erase(0, shown.find_first_not_of(' '));
      stop_mesh_input(m, "ERROR! " + where() + " (line " + str(u.line_number()) + "): " + name +
                             " = " + shown + " is not a count within the integer range");
    }

    const double NK = std::trunc(R1), NR = std::trunc(R2);
    if (NK <= 0.0 || NR <= 0.0) {
      M = MI - 1;  // nothing generated; the next card fills from MI again
      continue;
    }
    if (static_cast<double>(MI) + NK * NR - 1.0 > static_cast<double>(nel)) {
      stop_mesh_input(m, "ERROR! " + where() + ": " + str(static_cast<long long>(NR)) +
                             " rows of " + str(static_cast<long long>(NK)) +
                             " elements from element " + str(MI) + " run past NEL = " + str(nel));
    }
    for (int row = 1; row <= static_cast<int>(NR); ++row) {
      for (int e = 1; e <= static_cast<int>(NK); ++e) {
        if (M != MI) {
          generate_element(m, M, M - 1, e == 1 ? 2 : 1);
          check_element_nodes(m, M, where);
          element_line[static_cast<std::size_t>(M)] = line;
        }
        ++M;
      }
    }
    --M;
  }
}

MeshFileRead read_elements(Model& m, Unit& u, const std::string& file) {
  auto& geom = m.geometry;
  Unit& pr = m.unit(m.fid.IUNIT_PRINT);
  MeshFileRead res;
  m.setup_values.title = read_fixed_text(u, 80, "element title of the mesh file");
  int nel = 0;
  ListRead{u}(res.element_mode, "element input mode")(nel, "NEL")(res.NCM, "NCM");

  pr.fmt("(1X,A)", {" ***** ELEMENT DATA *****"});
  pr.fmt("(5X,A,I10)", {"NO. OF ELEMENTS, NEL . . . . . . . . . . . . . . . .", nel});
  pr.fmt("(1X,A,I5)", {"NO. OF ELEMENTS REQUIRED MATERIAL CORRECTION, NCM. .", res.NCM});
  pr.write("");
  if (nel < 0 || nel > m.maxima.MAXEL) {
    stop_mesh_input(m, "ERROR! " + file + ", element header: NEL = " + str(nel) +
                           " is outside 0 .. MAXEL = " + str(m.maxima.MAXEL) +
                           " of the array-size file \"" + m.fid.FNAME_MXA +
                           "\"\n The value comes from " + source_place(u, u.line_number()) +
                           ", item NEL");
  }
  m.gen.NEL = nel;
  geom.IE.allocate(nel, m.gen.NIEDIM);
  geom.MTRL.allocate(nel);
  res.element_line.assign(static_cast<std::size_t>(nel) + 1, 0);

  if (res.element_mode == 1) {
    std::vector<int> nodes(static_cast<std::size_t>(std::max(m.gen.NPEMAX, 0)));
    for (int M = 1; M <= nel; ++M) {
      ListRead rd(u);
      const std::string of_element = " of element " + str(M);
      for (int& n : nodes) rd(n, "IE" + of_element);
      rd(geom.MTRL(M), "MTRL" + of_element);
      res.element_line[static_cast<std::size_t>(M)] = rd.line();
      for (int j = 1; j <= m.gen.NPEMAX; ++j)
        geom.IE(M, j) = nodes[static_cast<std::size_t>(j - 1)];
      check_element_nodes(m, M, [&] { return file + ", element record " + str(M); });
      std::fill(nodes.begin(), nodes.end(), 0);
    }
  } else if (res.element_mode == 2) {
    read_element_cards(m, u, file, res.element_line);
  }
  return res;
}

// --------------------------------------------------- geometry result file

void to_error_file(Model& m, const std::string& text) {
  if (m.fid.IUNIT_ERR != 0 && m.io.units.is_open(m.fid.IUNIT_ERR))
    m.unit(m.fid.IUNIT_ERR).write(text);
}

void read_geometry_file(Model& m, const fs::path& path, const std::string& shown) {
  auto& g = m.gen;
  const std::int64_t size = static_cast<std::int64_t>(fs::file_size(path));
  if (size < 28) {
    stop_mesh_input(m, "ERROR! Geometry result file " + shown + " holds " + str(size) +
                           " bytes, too few for its header");
  }
  BinaryReader rd(path);
  const int nnp = rd.i32(), ndim = rd.i32(), nel = rd.i32(), niedim = rd.i32(), mxlvp = rd.i32();
  const std::string header = "NNP = " + str(nnp) + ", NDIM = " + str(ndim) + ", NEL = " + str(nel) +
                             ", NIEDIM = " + str(niedim) + ", MXLVP = " + str(mxlvp);
  if (ndim != 2 || niedim != 5 || nnp < 0 || nnp > m.maxima.MAXNP || nel < 0 ||
      nel > m.maxima.MAXEL || mxlvp < 0 || mxlvp > 4) {
    stop_mesh_input(m,
                    "ERROR! Geometry result file " + shown + ": header " + header +
                        " does not fit this run (NDIM = 2, NIEDIM = 5, NNP 0 .. " +
                        str(m.maxima.MAXNP) + ", NEL 0 .. " + str(m.maxima.MAXEL) +
                        ", MXLVP 0 .. 4)",
                    true);
  }
  const std::int64_t need = 28 + 8LL * nnp * ndim + 4LL * nel * niedim;
  if (size != need) {
    stop_mesh_input(m,
                    "ERROR! Geometry result file " + shown + " holds " + str(size) +
                        " bytes, but its header " + header + " gives " + str(need),
                    true);
  }
  g.NNP = nnp;
  g.NDIM = ndim;
  g.NEL = nel;
  g.NIEDIM = niedim;
  g.MXLVP = mxlvp;
  auto& geom = m.geometry;
  geom.XZ.allocate(nnp, ndim);
  geom.IE.allocate(nel, niedim);
  geom.MTRL.allocate(nel);
  rd.f64s(std::span<double>(geom.XZ.data(), static_cast<std::size_t>(geom.XZ.size())));
  rd.i32s(std::span<std::int32_t>(geom.IE.data(), static_cast<std::size_t>(geom.IE.size())));
  for (int M = 1; M <= nel; ++M) {
    check_element_nodes(m, M, [&] { return "geometry result file " + shown; });
    geom.MTRL(M) = geom.IE(M, niedim);
  }
}

// Tries the set-up records "s", "j", "i" of the earlier run; returns the
// file read, as shown in messages.
std::string read_geometry_result(Model& m) {
  auto& con = m.con();
  const std::string& folder = m.dirs.GEONAME;
  for (const char letter : {'s', 'j', 'i'}) {
    const std::string name = result_file_name(m.gen.ITIMEG, letter, m.gen.TIMEG);
    m.geometry.CHEMWOFLOW_FILENAME = name;
    const fs::path path = fs::path(m.dirs.GEODIR + name);
    std::error_code ec;
    const auto st = fs::status(path, ec);
    if (st.type() == fs::file_type::not_found) {
      const std::string msg = name + " file is NOT found in " + folder +
                              (letter == 'i' ? "." : ". Checking another file...");
      con.line("");
      con.line(msg);
      to_error_file(m, "");
      to_error_file(m, msg);
      if (letter == 'i') break;
      continue;
    }
    if (ec || st.type() != fs::file_type::regular || !std::ifstream(path, std::ios::binary)) {
      const std::string msg = " Errors occurred when opening " + name + " in " + folder + ".";
      con.line("");
      con.line(msg);
      to_error_file(m, "");
      to_error_file(m, msg);
      break;
    }
    if (letter == 'i') {
      con.line("");
      con.line(" Reading " + name + " file in " + folder);
    } else {
      con.line(" Reading " + name + " file in " + folder + ".");
    }
    const std::string shown = folder + "/" + name;
    read_geometry_file(m, path, shown);
    return shown;
  }
  stop_mesh_input(m,
                  "ERROR! No geometry result file of step " + str(m.gen.ITIMEG) +
                      " could be read in " + folder + "; the run has no mesh",
                  true);
}

// ------------------------------------------------------------ the tables

void print_node_table(Model& m) {
  Unit& pr = m.unit(m.fid.IUNIT_PRINT);
  const auto& XZ = m.geometry.XZ;
  const int nnp = m.gen.NNP;
  static const FortranFormat row("(2(2X,I5,2D11.3))");
  const std::string head = "   NODE          X          Z";
  const std::string dash = "   ----          -          -";
  int line = 0;
  for (int i = 1; i <= nnp; i += 2, ++line) {
    if (line % 50 == 0) {
      pr.write("1 ");
      pr.write("");
      pr.write(head + head);
      pr.write(dash + dash);
    }
    if (i + 1 <= nnp)
      pr.write(row({i, XZ(i, 1), XZ(i, 2), i + 1, XZ(i + 1, 1), XZ(i + 1, 2)}));
    else
      pr.write(row({i, XZ(i, 1), XZ(i, 2)}));
  }
}

void print_element_table(Model& m) {
  Unit& pr = m.unit(m.fid.IUNIT_PRINT);
  const auto& geom = m.geometry;
  const int nel = m.gen.NEL;
  static const FortranFormat row("(2(5X,6I5))");
  const std::string head = "       ELM NOD1 NOD2 NOD3 NOD4 MTYP";
  const std::string dash = "       --- ---- ---- ---- ---- ----";
  int line = 0;
  for (int M = 1; M <= nel; M += 2, ++line) {
    if (line % 50 == 0) {
      pr.write("1  **** GLOBAL INDICES OF ELEMENT NODES ****");
      pr.write(head + head);
      pr.write(dash + dash);
    }
    std::vector<FmtArg> items;
    for (int E = M; E <= std::min(M + 1, nel); ++E) {
      items.emplace_back(E);
      for (int j = 1; j <= 4; ++j) items.emplace_back(geom.IE(E, j));
      items.emplace_back(geom.MTRL(E));
    }
    pr.write(row(items));
  }
}

}  // namespace

void stop_mesh_input(Model& m, const std::string& message, bool to_error) {
  write_printout(m, message);
  Stop s(message);
  if (to_error) {
    to_error_file(m, message);
    s.in_error_file();
  }
  throw s;
}

double element_double_area(const Model& m, int M) {
  const auto& geom = m.geometry;
  const int n = geom.IELGEO(M);
  // Relative to the first node: in absolute coordinates far from the origin
  // the products cancel and a thin element's area is lost.
  const int o = geom.IE(M, 1);
  double a = 0.0;
  for (int j = 2; j < n; ++j) {
    const int p = geom.IE(M, j), q = geom.IE(M, j + 1);
    a += (geom.XZ(p, 1) - geom.XZ(o, 1)) * (geom.XZ(q, 2) - geom.XZ(o, 2)) -
         (geom.XZ(q, 1) - geom.XZ(o, 1)) * (geom.XZ(p, 2) - geom.XZ(o, 2));
  }
  return a;
}

void check_element_orientation(Model& m, std::string_view source,
                               const std::function<std::string(int)>& where) {
  const auto& geom = m.geometry;
  const auto from = [&](int M) { return where ? "\n The element comes from " + where(M) : ""; };
  for (int M = 1; M <= m.gen.NEL; ++M) {
    const int n = geom.IELGEO(M);
    // Zero is judged against the element's own size, so that a sliver in
    // large coordinates is not taken for a proper element.
    double side2 = 0.0;
    for (int j = 1; j <= n; ++j) {
      const int p = geom.IE(M, j), q = geom.IE(M, j % n + 1);
      const double dx = geom.XZ(q, 1) - geom.XZ(p, 1), dz = geom.XZ(q, 2) - geom.XZ(p, 2);
      side2 = std::max(side2, dx * dx + dz * dz);
    }
    const double a2 = element_double_area(m, M);
    if (a2 > 1.0e-12 * side2) continue;
    const std::string area = fortran_format("(1P,E12.4)", {0.5 * a2});
    const std::string what = a2 < -1.0e-12 * side2 ? "runs clockwise (signed area" + area + ")"
                                                   : "is degenerate (signed area" + area + ")";
    stop_mesh_input(m, "ERROR! Element " + str(M) + " of " + std::string(source) + " " + what +
                           "; the nodes of every element must run counter-clockwise" + from(M));
  }
  // A quadrilateral may have a positive area and still fold over at a
  // corner (a non-convex one): its Jacobian determinant there, a quarter of
  // the cross product of the two sides that meet at the corner, is not
  // positive, and the element matrices would get negative masses.
  for (int M = 1; M <= m.gen.NEL; ++M) {
    if (geom.IELGEO(M) != 4) continue;
    for (int k = 1; k <= 4; ++k) {
      const int p = geom.IE(M, k), next = geom.IE(M, k % 4 + 1), prev = geom.IE(M, (k + 2) % 4 + 1);
      const double ax = geom.XZ(next, 1) - geom.XZ(p, 1), az = geom.XZ(next, 2) - geom.XZ(p, 2);
      const double bx = geom.XZ(prev, 1) - geom.XZ(p, 1), bz = geom.XZ(prev, 2) - geom.XZ(p, 2);
      const double cross = ax * bz - az * bx;
      const double scale = std::max(ax * ax + az * az, bx * bx + bz * bz);
      if (cross > 1.0e-12 * scale) continue;
      stop_mesh_input(m, "ERROR! Element " + str(M) + " of " + std::string(source) +
                             " has a Jacobian determinant of" +
                             fortran_format("(1P,E12.4)", {0.25 * cross}) + " at its corner " +
                             str(k) + " (node " + str(p) +
                             "); every quadrilateral must be convex, its nodes counter-clockwise" +
                             from(M));
    }
  }
}

namespace {

// One side of an element as its nodes run: from node a to node b.
struct ElementSide {
  int lo, hi;  // the nodes, the smaller first
  int element;
  bool forward;  // the element runs from lo to hi
};

std::string element_list(const std::vector<ElementSide>& sides, std::size_t b, std::size_t e) {
  std::string s;
  for (std::size_t k = b; k < e; ++k) {
    s += (k == b ? "" : k + 1 == e ? " and " : ", ") + str(sides[k].element);
  }
  return s;
}

// A boundary side, directed as its element runs: from node a to node b.
struct Directed {
  int a, b, element;
};

// The winding number of the boundary around a point counts the sides a ray
// from the point crosses.  The ray runs along +x (bands of z) or along +z
// (bands of x; the plane turned by a quarter, (x, z) to (z, -x), which keeps
// the turning sense).  Only sides that cross the band coordinate can cross
// the ray; they are kept in the bands they span, each band starting as many
// sides as the next, so that a query meets a share of the sides however the
// boundary lies (strips, graded or nearly flat wavy boundaries).
struct BoundaryBands {
  bool along_z = false;
  std::vector<double> edges;             // the lower ends of bands 1, 2, ...
  std::vector<std::size_t> start, side;  // band k: side[start[k] .. start[k+1])

  // (the ray coordinate, the band coordinate) of node n
  std::array<double, 2> at(const Model& m, int n) const {
    const double x = m.geometry.XZ(n, 1), z = m.geometry.XZ(n, 2);
    return along_z ? std::array<double, 2>{z, -x} : std::array<double, 2>{x, z};
  }
  std::size_t band(double v) const {
    return static_cast<std::size_t>(std::upper_bound(edges.begin(), edges.end(), v) -
                                    edges.begin());
  }
  int winding(const Model& m, const std::vector<Directed>& boundary, double px, double pz) const {
    const auto [pr, pv] = along_z ? std::array<double, 2>{pz, -px} : std::array<double, 2>{px, pz};
    int w = 0;
    const std::size_t k = band(pv);
    for (std::size_t j = start[k]; j < start[k + 1]; ++j) {
      const Directed& t = boundary[side[j]];
      const auto [ar, av] = at(m, t.a);
      const auto [br, bv] = at(m, t.b);
      const double left = (br - ar) * (pv - av) - (pr - ar) * (bv - av);
      if (av <= pv && bv > pv && left > 0.0) ++w;
      if (bv <= pv && av > pv && left < 0.0) --w;
    }
    return w;
  }
};

// The bands for rays along x or along z, and the work of the queries from
// the probe points with them (the entries stored plus the entries scanned).
std::pair<BoundaryBands, double> bands_along(const Model& m, const std::vector<Directed>& boundary,
                                             const std::vector<std::array<double, 2>>& probe,
                                             bool along_z) {
  BoundaryBands b;
  b.along_z = along_z;
  std::vector<std::size_t> crossing;
  std::vector<double> lower;
  for (std::size_t i = 0; i < boundary.size(); ++i) {
    const double va = b.at(m, boundary[i].a)[1], vb = b.at(m, boundary[i].b)[1];
    if (va == vb) continue;
    crossing.push_back(i);
    lower.push_back(std::min(va, vb));
  }
  std::sort(lower.begin(), lower.end());
  const std::size_t n = crossing.size();
  const std::size_t count =
      std::max<std::size_t>(1, std::min<std::size_t>(n, std::size_t{1} << 20));
  for (std::size_t k = 1; k < count; ++k) b.edges.push_back(lower[k * n / count]);
  const auto span = [&](std::size_t i) {
    const double va = b.at(m, boundary[i].a)[1], vb = b.at(m, boundary[i].b)[1];
    return std::pair<std::size_t, std::size_t>{b.band(std::min(va, vb)), b.band(std::max(va, vb))};
  };
  // The number of sides per band from the differences between bands, then
  // the offsets of the bands.
  std::vector<std::ptrdiff_t> change(count + 1, 0);
  for (const std::size_t i : crossing) {
    const auto [lo, hi] = span(i);
    ++change[lo];
    --change[hi + 1];
  }
  b.start.assign(count + 1, 0);
  std::ptrdiff_t size = 0;
  for (std::size_t k = 0; k < count; ++k) {
    size += change[k];
    b.start[k + 1] = b.start[k] + static_cast<std::size_t>(size);
  }
  double work = static_cast<double>(b.start[count]);
  for (const auto& p : probe) {
    const std::size_t k = b.band(along_z ? -p[0] : p[1]);
    work += static_cast<double>(b.start[k + 1] - b.start[k]);
  }
  return {std::move(b), work};
}

BoundaryBands cheaper_bands(const Model& m, const std::vector<Directed>& boundary,
                            const std::vector<std::array<double, 2>>& probe) {
  auto [bx, wx] = bands_along(m, boundary, probe, false);
  auto [bz, wz] = bands_along(m, boundary, probe, true);
  BoundaryBands b = wz < wx ? std::move(bz) : std::move(bx);
  const std::size_t count = b.start.size() - 1;
  b.side.resize(b.start[count]);
  std::vector<std::size_t> fill(b.start.begin(), b.start.end() - 1);
  for (std::size_t i = 0; i < boundary.size(); ++i) {
    const double va = b.at(m, boundary[i].a)[1], vb = b.at(m, boundary[i].b)[1];
    if (va == vb) continue;
    const std::size_t lo = b.band(std::min(va, vb)), hi = b.band(std::max(va, vb));
    for (std::size_t k = lo; k <= hi; ++k) b.side[fill[k]++] = i;
  }
  return b;
}

}  // namespace

void check_mesh_topology(Model& m, std::string_view source,
                         const std::function<std::string(int)>& where) {
  const auto& geom = m.geometry;
  const int nel = m.gen.NEL;
  const auto from = [&](int M) {
    return where ? "\n Element " + str(M) + " comes from " + where(M) : "";
  };
  std::vector<ElementSide> sides;
  sides.reserve(static_cast<std::size_t>(nel) * 4);
  for (int M = 1; M <= nel; ++M) {
    const int n = geom.IELGEO(M);
    for (int j = 1; j <= n; ++j) {
      const int p = geom.IE(M, j), q = geom.IE(M, j % n + 1);
      sides.push_back({std::min(p, q), std::max(p, q), M, p < q});
    }
  }
  std::sort(sides.begin(), sides.end(), [](const ElementSide& a, const ElementSide& b) {
    return a.lo != b.lo ? a.lo < b.lo : a.hi != b.hi ? a.hi < b.hi : a.element < b.element;
  });

  // A side joins at most two elements, and two counter-clockwise elements
  // on either side of it run along it in opposite directions; anything else
  // puts two elements over the same ground.  The sides of one element are
  // the boundary, directed as their element runs.
  std::vector<Directed> boundary;
  for (std::size_t b = 0; b < sides.size();) {
    std::size_t e = b + 1;
    while (e < sides.size() && sides[e].lo == sides[b].lo && sides[e].hi == sides[b].hi) ++e;
    const ElementSide& s = sides[b];
    if (e - b > 2)
      stop_mesh_input(m, "ERROR! The side of nodes " + str(s.lo) + " and " + str(s.hi) + " of " +
                             std::string(source) + " belongs to elements " +
                             element_list(sides, b, e) +
                             "; a side joins at most two elements (elements on the same ground "
                             "overlap)" +
                             from(sides[b + 2].element));
    if (e - b == 2 && sides[b].forward == sides[b + 1].forward) {
      const int p = s.forward ? s.lo : s.hi, q = s.forward ? s.hi : s.lo;
      stop_mesh_input(m, "ERROR! Elements " + str(sides[b].element) + " and " +
                             str(sides[b + 1].element) + " of " + std::string(source) +
                             " both run from node " + str(p) + " to node " + str(q) +
                             " along their common side, so they overlap (elements on either "
                             "side of a side run along it in opposite directions)" +
                             from(sides[b + 1].element));
    }
    if (e - b == 1)
      boundary.push_back({s.forward ? s.lo : s.hi, s.forward ? s.hi : s.lo, s.element});
    b = e;
  }

  // Every element lies on the left of its sides (counter-clockwise), so
  // just inside a boundary side lies its element and nothing else: the
  // boundary winds exactly once around such a point, however many pieces
  // and holes the mesh has.  A point covered twice is elements over
  // elements, and the element areas then add up to more than the area the
  // boundary encloses.  The point is a small step from the side's middle
  // towards its element's centroid, inside the element (convex by now)
  // whatever its shape or size.
  const std::size_t nb = boundary.size();
  if (nb == 0) return;
  const auto x = [&](int n) { return geom.XZ(n, 1); };
  const auto z = [&](int n) { return geom.XZ(n, 2); };
  std::vector<std::array<double, 2>> probe(nb);
  for (std::size_t i = 0; i < nb; ++i) {
    const Directed& s = boundary[i];
    const int n = geom.IELGEO(s.element);
    double cx = 0.0, cz = 0.0;
    for (int j = 1; j <= n; ++j) cx += x(geom.IE(s.element, j)), cz += z(geom.IE(s.element, j));
    const double mx = 0.5 * (x(s.a) + x(s.b)), mz = 0.5 * (z(s.a) + z(s.b));
    constexpr double t = 1.0e-3;
    probe[i] = {mx + t * (cx / n - mx), mz + t * (cz / n - mz)};
  }
  const BoundaryBands bands = cheaper_bands(m, boundary, probe);
  for (std::size_t i = 0; i < nb; ++i) {
    const Directed& s = boundary[i];
    const double px = probe[i][0], pz = probe[i][1];
    const int w = bands.winding(m, boundary, px, pz);
    if (w == 1) continue;
    // The element under that point besides the side's own, for the message.
    int under = 0;
    for (int M = 1; M <= nel && under == 0; ++M) {
      if (M == s.element) continue;
      const int n = geom.IELGEO(M);
      bool inside = true;
      for (int j = 1; j <= n && inside; ++j) {
        const int p = geom.IE(M, j), q = geom.IE(M, j % n + 1);
        inside = (x(q) - x(p)) * (pz - z(p)) - (px - x(p)) * (z(q) - z(p)) > 0.0;
      }
      if (inside) under = M;
    }
    stop_mesh_input(
        m, "ERROR! The boundary of " + std::string(source) + " along element " + str(s.element) +
               " (its side from node " + str(s.a) + " to node " + str(s.b) + ") lies " +
               (w > 1 ? "inside further elements" : "outside the elements it bounds") +
               (under != 0 ? " (inside element " + str(under) + ")" : "") +
               ": the element areas do not add up to the area the boundary encloses (elements "
               "overlap)" +
               from(s.element));
  }
}

void READ_MESH_FILE(Model& m, int IGEOM, int& IELTYP) {
  auto& con = m.con();
  auto& geom = m.geometry;
  con.line("");
  con.line(" Reading Geometry Data...");

  const bool from_result = m.gen.KMODF == 0 && m.gen.KMODC == 1 && m.gen.KCWOF >= 1;
  MeshFileRead mesh_file;
  std::string source;
  if (from_result) {
    source = read_geometry_result(m);
  } else {
    source = "mesh file " + m.fid.FNAME_MESH;
    Unit& u = m.unit(m.fid.IUNIT_MESH);
    read_nodes(m, u, source);
    mesh_file = read_elements(m, u, source);
  }

  con.line(" Determining nodes and elements realtions...");
  PROCESS_GEOMETRY(m);
  // Where an element came from: its record (or the card that generated it)
  // in the mesh file.
  std::function<std::string(int)> where;
  if (!from_result) {
    const Unit& u = m.unit(m.fid.IUNIT_MESH);
    where = [&u, &mesh_file](int M) {
      const long long line = mesh_file.element_line[static_cast<std::size_t>(M)];
      return source_place(u, line) + (mesh_file.element_mode == 2
                                          ? ", the element card there"
                                          : ", item IE of element " + str(M));
    };
  }
  check_element_orientation(m, source, where);
  check_mesh_topology(m, source, where);

  if (!from_result && mesh_file.element_mode == 2 && mesh_file.NCM >= 1) {
    Unit& u = m.unit(m.fid.IUNIT_MESH);
    m.setup_values.title = read_fixed_text(u, 80, "title of the material corrections");
    READN_PT(m, m.fid.IUNIT_MESH, "MTRL  ", geom.MTRL, m.gen.NEL, mesh_file.NCM, "NCM");
  }
  if (IGEOM % 2 != 0) print_node_table(m);
  print_element_table(m);

  IELTYP = (geom.IMIXELE != 0 || m.gen.NEL < 1) ? 0 : geom.IELGEO(1);
  for (int M = 1; M <= m.gen.NEL; ++M) geom.IE(M, m.gen.NIEDIM) = geom.MTRL(M);

  con.line(" End preparation for geometry!");
  write_separator(con);
}

}  // namespace qwm
