#pragma once
// One boundary kind of heat or chemistry: its section (title, count record
// and gate), the profiles and the profile number of every side or node, the
// node list and its node code, and, for the side kinds, the side list matched
// against the mesh's boundary sides.  Heat reads one set of profiles per kind;
// chemistry reads a chemical list and then a set of profiles and profile
// numbers per listed species.
#include <string>
#include <vector>

#include "conditions/condition_support.hpp"

namespace qwm::conditions {

// (index, value) pairs, five to a line under a heading printed once (none
// when empty): (5X,5(2I5,2X)) without the blanks after the last pair of a
// line.
void pair_table(Unit& out, const std::string& heading, const IArr1& values, int count);
void pair_table(Unit& out, const std::string& heading, const IArr2& table, int column, int count);

// The heading of a pair list: its title lines, then five times the column
// cell and five times the dashes, each line after 5 blanks.
std::string pair_heading(const std::string& title_lines, const char* column,
                         const char* dashes = "   -- ----  ");

// The per-species tables of a chemistry kind.
struct ChemicalSlots {
  IArr1& flags;  // 1 for each listed species, 0 for the other species 1..NOSP
  IArr1& IWORK;  // the chemical list
  RArr3& T;      // profile times (point, profile, species)
  RArr3& V;      // profile values
  IArr2& types;  // profile number (side or node, species)
};

// The sides of a side kind.
struct SideKind {
  IArr1& M;
  IArr2& IS;
  RArr2& DCOS;
  const char* count_message;
  const char* side_title;     // of the list as read
  const char* matched_title;  // of the computed list
  bool one_line;              // the side message in one line (variable) or two
  const char* missing;
};

struct BoundaryKind {
  const char* section;        // as messages name it
  std::vector<Count> counts;  // the gate first
  const char* title;          // of the count block, with its indent
  std::vector<const char*> labels;
  const char* tail;           // after the count lines
  std::string profile_title;  // with its indent
  int profile_indent;         // of "PROFILE NO."
  const char* head;           // column name of the profile values
  const char* dashes;
  // heat: one set of profiles and profile numbers
  RArr2* T = nullptr;
  RArr2* V = nullptr;
  IArr1* types = nullptr;
  // chemistry: per species
  ChemicalSlots* chemicals = nullptr;
  const char* type_name;
  std::string type_heading;
  IArr1& nodes;
  const char* node_name;
  int node_extent;
  std::string node_heading;
  IArr1& codes;  // IBT or IB
  int code;
  SideKind* sides = nullptr;  // none for Dirichlet
  char letter = 'D';          // exponent letter of the real echo
  // chemistry: a kind that sets the concentrations of the water entering
  // refuses a chemical list without the water species while the water is
  // mobile and held (its transported total would fall to the missing 0)
  bool lists_water = false;
};

// The sides and texts of the three side kinds.
SideKind variable_sides(IArr1& M, IArr2& IS, RArr2& DCOS);
SideKind cauchy_sides(IArr1& M, IArr2& IS, RArr2& DCOS);
SideKind neumann_sides(IArr1& M, IArr2& IS, RArr2& DCOS);

// The four kinds with their texts (heat and chemistry share them): counts
// in the order of the count record, the node list with its READN name, the
// node codes, the profile-number name and, for the side kinds, the sides.
// what: the incoming quantity of the variable kind ("TEMPERATURE", "FLUID
// CONCENTRATION"); flow_in: the quantity of the flow-in type list
// ("TEMPERATURE", "CONCENTRATION").  The caller adds the profile tables.
BoundaryKind variable_kind(std::vector<Count> counts, const char* what, const char* flow_in,
                           const char* type_name, IArr1& nodes, const char* node_name, IArr1& codes,
                           SideKind& sides);
BoundaryKind cauchy_kind(std::vector<Count> counts, const char* flow_in, const char* type_name,
                         IArr1& nodes, const char* node_name, IArr1& codes, SideKind& sides);
BoundaryKind neumann_kind(std::vector<Count> counts, const char* type_name, IArr1& nodes,
                          const char* node_name, IArr1& codes, SideKind& sides);
BoundaryKind dirichlet_kind(std::vector<Count> counts, const char* type_name, IArr1& nodes,
                            const char* node_name, IArr1& codes);

// Reads one kind from s.  index is used by the side kinds only.
void read_boundary_kind(const Section& s, const BoundaryIndex* index, BoundaryKind& k);


}  // namespace qwm::conditions
