#pragma once
// The mesh of the run: from the mesh file, or, in a chemistry-only run that
// takes its flow field from an earlier run, from that run's geometry result
// file.  Either way the geometry processor runs on it, the node and element
// tables are printed and the materials go into column 5 of the element table.
#include <functional>
#include <string>
#include <string_view>

#include "setup/model.hpp"

namespace qwm {

// IGEOM: geometry print option (odd prints the node table).  IELTYP receives
// the element kind of the whole mesh (3, 4, or 0 when mixed).
void READ_MESH_FILE(Model& m, int IGEOM, int& IELTYP);

// Every element matrix assumes counter-clockwise nodes: an element that runs
// clockwise or has (next to) zero area stops the run with a message naming
// the element and `source`, the file the mesh came from.
// where(M), when given, names the file, line and item element M came from.
void check_element_orientation(Model& m, std::string_view source,
                               const std::function<std::string(int)>& where = {});

// Every side joins at most two elements, two elements on either side of one
// run along it in opposite directions, and the element areas add up to the
// area the boundary encloses: elements over elements (two on the same
// nodes, one inside another) stop the run naming them.
void check_mesh_topology(Model& m, std::string_view source,
                         const std::function<std::string(int)>& where = {});

// Twice the signed area of element M (positive when counter-clockwise).
double element_double_area(const Model& m, int M);

// An input fault of the mesh: the message goes to the main printout (when
// open), with to_error also to the error file, and to the console; the run
// stops.
[[noreturn]] void stop_mesh_input(Model& m, const std::string& message, bool to_error = false);

}  // namespace qwm
