/*
 * Reads one transport boundary section and echoes it to the output in fixed-width tables. A caller
 * builds a SideKind (for kinds with sides) and then a BoundaryKind with the kind functions, adds
 * its profile tables, and hands the result to read_boundary_kind. That function reads the counts,
 * stops early when the first is not positive, then reads profiles, profile numbers and the node
 * list, and marks the nodes with the kind's code. Kinds with sides end in side_list, which
 * generates the sides from their records and matches them against the mesh. The descriptors hold
 * references and pointers to the caller's arrays, so those must outlive them.
 */
#include "conditions/transport_boundary.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "core/fields.hpp"
#include "core/stop.hpp"
#include "setup/iscn.hpp"
#include "setup/model.hpp"
#include "setup/state/mesh.hpp"

namespace qwm::conditions {

namespace {

// Writes exactly n spaces and returns the position after them, with no terminator and no bounds
// check. Callers size their buffer for the longest line and take the line's length from the final
// pointer.
char* blanks(char* p, int n) {
  std::memset(p, ' ', static_cast<std::size_t>(n));
  return p + n;
}

// at(k) is asked for the value of each 1-based index k. A count of 0 still prints a non-empty
// heading, but no lines.
template <class At>
void pairs(Unit& out, const std::string& heading, At at, int count) {
  if (!heading.empty()) out.write(heading);
  char line[128];  // 5 + 5 * 10 + 4 * 2 characters
  // i is the first index of a line. With count 7 the first line holds pairs 1 to 5 (63 characters)
  // and the second pairs 6 and 7 (5 + 10 + 2 + 10 = 27).
  for (int i = 1; i <= count; i += 5) {
    char* p = blanks(line, 5);
    for (int k = i; k <= std::min(i + 4, count); ++k) {
      // The separator goes before every pair but the first, which is what keeps blanks off the end
      // of a line.
      if (k > i) p = blanks(p, 2);
      p = put_int(p, k, 5);
      p = put_int(p, at(k), 5);
    }
    out.write(std::string_view(line, static_cast<std::size_t>(p - line)));
  }
}

// 1P,D11.3 or 1P,E11.3.
char* put_real(char* p, double v, char letter) {
  // Any letter other than 'E' gives the D form.
  return letter == 'E' ? put_1p_e11_3(p, v) : put_1p_d11_3(p, v);
}

// Needs k.nodes already read, because the node list goes into the side tables, and the mesh's
// boundary sides (ISB, DCOSLB) already set. The sides are echoed before they are matched, so when
// a side is not found the output already shows the list it came from.
void side_list(const Section& s, const BoundaryIndex& index, BoundaryKind& k, int count,
               int node_count) {
  SideKind& sk = *k.sides;
  Unit& out = s.out;
  auto& ms = s.m.state.mesh;
  SideTables st{sk.M, sk.IS, k.nodes, node_count};
  const std::int64_t generated = generate_sides(s, st, count);
  // Too few and too many sides both stop the run: with a count of 12, records giving 10 or 14 end
  // here. The loops below run to count and rely on this equality.
  if (generated != count) {
    out.write(sk.count_message);
    // The second line names the deck, the section and both numbers (the
    // side count is the gate, the first count).
    throw Stop::written(std::string(sk.count_message) + "\n " + s.item("side records") +
                        ": they give " + std::to_string(generated) +
                        " sides, but the count record gives " + k.counts.front().name + " = " +
                        std::to_string(count));
  }
  check_sides_set(s, st, count);
  {
    // (1X,2(I5,5X,I5,3X,I5,3X,I5,5X)); the blanks after the last side of a
    // line are not written
    Table t(out,
            std::string(" \n\n\n      ") + sk.side_title + "\n\n " +
                times(2, " SIDE   ELEMENT   NODE1   NODE2     "),
            false);
    char line[128];  // 1 + 2 * 36 + 5 characters
    // Two sides to a line: count 3 gives sides 1 and 2, then side 3 alone. A full line takes 1 +
    // 31 + 5 + 31 = 68 characters, within the buffer.
    for (int j = 1; j <= count; j += 2) {
      char* p = blanks(line, 1);
      for (int i = j; i <= std::min(j + 1, count); ++i) {
        if (i > j) p = blanks(p, 5);
        p = put_int(p, i, 5);
        p = blanks(p, 5);
        p = put_int(p, sk.M(i), 5);
        p = blanks(p, 3);
        p = put_int(p, sk.IS(1, i), 5);
        p = blanks(p, 3);
        p = put_int(p, sk.IS(2, i), 5);
      }
      t.write_line(std::string_view(line, static_cast<std::size_t>(p - line)));
    }
  }
  // The first callback gets a side j of this kind and the boundary side l it was matched to; the
  // second gets a side without a match and throws, so the table of computed sides is not printed
  // in that case.
  match_sides(
      index, ms.ISB, st, count,
      [&](int j, int l) {
        // Column l of the mesh table becomes column j here, so later use needs only the side's own
        // number in this kind.
        for (int r = 1; r <= 3; ++r) sk.DCOS(r, j) = ms.DCOSLB(r, l);
      },
      [&](int j, int I, int J, int NI, int NJ, int M) {
        // The + operators bind tighter than the conditional, so the newline and the second format
        // belong to the two-line form only.
        const std::string text =
            sk.one_line ? fortran_format("(6X,I5,2A,5I5,A)",
                                         {j, std::string_view(sk.missing), " I,J,NI,NJ,MI =", I, J,
                                          NI, NJ, M, " STOP ***"})
                        : fortran_format("(1X,I5,A)", {j, std::string_view(sk.missing)}) + "\n" +
                              fortran_format("(1X,A,5I5,A)",
                                             {"I,J,NI,NJ,MI =", I, J, NI, NJ, M, "  STOP ****"});
        out.write(text);
        // The last line names the deck and section, the side, its element
        // and nodes.
        throw Stop::written(text + "\n " + s.item("side records") + ": side " + std::to_string(j) +
                            " (element " + std::to_string(M) + ", nodes " + std::to_string(NI) +
                            " and " + std::to_string(NJ) + ") is no boundary side of the mesh");
      });
  Table t(out,
          std::string(" \n\n  ") + sk.matched_title +
              "\n\n        MP    M  NP1  NP2 L1 L2   DL(MP)  DCOSX(MP)  DCOSZ(MP)  ",
          true);
  // (5X,4I5,2I3,1P,3D11.3) or 3E11.3
  char line[256];  // 5 + 4 * 5 + 2 * 3 + 3 fields of at most 64 characters (223)
  for (int j = 1; j <= count; ++j) {
    char* p = blanks(line, 5);
    p = put_int(p, j, 5);
    p = put_int(p, sk.M(j), 5);
    p = put_int(p, sk.IS(1, j), 5);
    p = put_int(p, sk.IS(2, j), 5);
    p = put_int(p, sk.IS(3, j), 3);
    p = put_int(p, sk.IS(4, j), 3);
    // Row 3 is printed first because the heading puts DL before the two direction cosines, which
    // are rows 1 and 2.
    p = put_real(p, sk.DCOS(3, j), k.letter);
    p = put_real(p, sk.DCOS(1, j), k.letter);
    p = put_real(p, sk.DCOS(2, j), k.letter);
    t.write_line(std::string_view(line, static_cast<std::size_t>(p - line)));
  }
}

}  // namespace

void pair_table(Unit& out, const std::string& heading, const IArr1& values, int count) {
  pairs(
      out, heading, [&values](int i) { return values(i); }, count);
}

// Fixes the second subscript and lists the first; the chemistry branch passes the species number
// as the column.
void pair_table(Unit& out, const std::string& heading, const IArr2& table, int column, int count) {
  pairs(
      out, heading, [&table, column](int i) { return table(i, column); }, count);
}

// A column cell must be 12 characters wide, such as "   NP NPVB  ", to stand over one pair of two
// 5-character numbers and its 2 blanks. The default dashes have the same width.
std::string pair_heading(const std::string& title_lines, const char* column, const char* dashes) {
  return title_lines + "\n     " + times(5, column) + "\n     " + times(5, dashes);
}

namespace {

// The newline ending the title adds to the one pair_heading puts before the columns, which leaves
// one blank line between them.
std::string flow_in_type_heading(const char* what) {
  return pair_heading(std::string(" \n\n      --- TYPE OF FLOW-IN ") + what + " ---\n",
                      "   MP CTYP  ");
}

std::string neumann_type_heading() {
  return " \n\n          GLOBAL NODAL NUMBER AND PROFILE TYPES\n\n     " +
         times(3, "    I NPNB CTYP     ") + "\n";
}

std::string node_heading(const char* title, const char* column) {
  return pair_heading(std::string(" \n           ") + title + "\n", column);
}

std::string dirichlet_type_heading() {
  return pair_heading(" \n\n      --- CONCENTRATION TYPE OF DIRICHLET NODES\n", "   NP CTYP  ");
}

std::string dirichlet_node_heading() {
  return pair_heading(" \n\n      --- NODE NUMBER OF DIRICHLET NODES\n", "   NP NPDB  ");
}

// Labels are paired with the counts by position, so each list needs at least as many entries as
// its kind has counts, in the same order: four for kinds with sides, three for Dirichlet.
const std::vector<const char*> kVariableLabels = {
    "NO. OF VARIABLE BOUNDARY ELEMENT-SIDES . . . . . . ",
    "NO. OF VARIABLE BOUNDARY NODE POINTS . . . . . . . ",
    "NO. OF INCOMING CON. PROF. FOR VARIABLE BOUNDARY . ",
    "NO. OF DATA POINTS ON EACH NVPR PROFILES . . . . . "};
const std::vector<const char*> kCauchyLabels = {
    "NO. OF CAUCHY ELEMENT SIDES, NCES  . . . . . . . . ",
    "NO. OF CAUCHY NODAL POINTS, NCNP . . . . . . . . . ",
    "NO. OF CAUCHY FLUX PROFILES, NCPR  . . . . . . . . ",
    "NO. OF DATA POINTS ON CAUCHY FLUX PROFILES, NCDP . "};
const std::vector<const char*> kNeumannLabels = {
    "NO. OF NEUMANN ELEMENT SIDES, NNES . . . . . . . . ",
    "NO. OF NEUMANN NODAL POINTS, NNNP  . . . . . . . . ",
    "NO. OF NEUMANN FLUX PROFILES, NNPR . . . . . . . . ",
    "NO. OF DATA POINTS ON NEUMANN FLUX PROFILES, NNDP. "};
const std::vector<const char*> kDirichletLabels = {
    "NO. OF DIRICHLET NODAL POINTS  . . . . . . . . . . ",
    "NO. OF DIRICHLET BOUNDARY CONDIITION PROFILES  . . ",
    "NO. OF DIRICHLET DATA POINTS IN EACH PROFILE . . . "};

}  // namespace

// The initializer is positional and must follow the member order of BoundaryKind. The four null
// pointers are T, V, types and chemicals: the caller must set either the first three or chemicals
// before reading. The extent of nodes is taken here, so the array must already have its final
// size. The node code is 2.
BoundaryKind variable_kind(std::vector<Count> counts, const char* what, const char* flow_in,
                           const char* type_name, IArr1& nodes, const char* node_name, IArr1& codes,
                           SideKind& sides) {
  return {"VARIABLE BOUNDARY CONDITIONS",
          std::move(counts),
          "  **** VARIABLE BOUNDARY CONDITIONS ****",
          kVariableLabels,
          "",
          std::string(" \n\n      --- INCOMING ") + what + " PROFILE ---",
          6,
          "  CIN ",
          "  --- ",
          nullptr,
          nullptr,
          nullptr,
          nullptr,
          type_name,
          flow_in_type_heading(flow_in),
          nodes,
          node_name,
          static_cast<int>(nodes.extent(1)),
          node_heading("--- LIST OF VB-NODAL POINTS ---", "   NP NPVB  "),
          codes,
          2,
          &sides};
}

// Filled in like variable_kind, with node code 3 and an extra line break after the count lines.
BoundaryKind cauchy_kind(std::vector<Count> counts, const char* flow_in, const char* type_name,
                         IArr1& nodes, const char* node_name, IArr1& codes, SideKind& sides) {
  return {"CAUCHY BOUNDARY CONDITIONS",
          std::move(counts),
          "     **** CAUCHY BOUNDARY CONDITIONS ****",
          kCauchyLabels,
          "\n",
          " \n\n      --- CONCENTRATION PROFILE ---",
          6,
          "  CIN ",
          "  --- ",
          nullptr,
          nullptr,
          nullptr,
          nullptr,
          type_name,
          flow_in_type_heading(flow_in),
          nodes,
          node_name,
          static_cast<int>(nodes.extent(1)),
          node_heading("--- LIST OF C.B-NODAL POINTS ---", "   NP NPCB  "),
          codes,
          3,
          &sides};
}

// Takes no flow-in text because its type heading is fixed; the node code is 4.
BoundaryKind neumann_kind(std::vector<Count> counts, const char* type_name, IArr1& nodes,
                          const char* node_name, IArr1& codes, SideKind& sides) {
  return {"NEUMANN BOUNDARY CONDITIONS",
          std::move(counts),
          "     **** NEUMANN BOUNDARY CONDITIONS ****",
          kNeumannLabels,
          "\n",
          " \n\n      --- CONCENTRATION PROFILE ---",
          6,
          "  CIN ",
          "  --- ",
          nullptr,
          nullptr,
          nullptr,
          nullptr,
          type_name,
          neumann_type_heading(),
          nodes,
          node_name,
          static_cast<int>(nodes.extent(1)),
          node_heading("--- LIST OF N.B-NODAL POINTS ---", "   NP NPNB  "),
          codes,
          4,
          &sides};
}

// Leaves sides at its null default, which makes read_boundary_kind take the first count as the
// number of nodes too. Only three counts are expected, and the node code is 1.
BoundaryKind dirichlet_kind(std::vector<Count> counts, const char* type_name, IArr1& nodes,
                            const char* node_name, IArr1& codes) {
  return {"DIRICHLET BOUNDARY CONDITIONS",
          std::move(counts),
          "  **** DIRICHLET BOUNDARY CONDITIONS ****",
          kDirichletLabels,
          "",
          " \n\n      --- DIRICHLET CONCENTRATION PROFILES ---",
          11,
          " DCON ",
          " ---- ",
          nullptr,
          nullptr,
          nullptr,
          nullptr,
          type_name,
          dirichlet_type_heading(),
          nodes,
          node_name,
          static_cast<int>(nodes.extent(1)),
          dirichlet_node_heading(),
          codes,
          1};
}

// The only one of the three side kinds whose message for an unmatched side is written on one line.
SideKind variable_sides(IArr1& M, IArr2& IS, RArr2& DCOS) {
  return {M,
          IS,
          DCOS,
          " \n     ERROR IN READING TRANSPORT VARIABLE ELEMENT SIDES",
          "--- V.B ELEMENT-SIDES INFORMATION ---",
          "*** COMPUTED VARIABLE ELEMENT SIDE INFORMATION ***",
          true,
          "-TH TRANSPORT VARIABLE SIDE IS NOT ONE OF THE BOUNDARY SIDES;"};
}

SideKind cauchy_sides(IArr1& M, IArr2& IS, RArr2& DCOS) {
  return {M,
          IS,
          DCOS,
          "\n\n\n ERROR IN READING CAUCHY  ELEMENT SIDE: STOP\n\n",
          "--- C.B ELEMENT-SIDES INFORMATION ---",
          "*** COMPUTED CAUCHY ELEMENT SIDE INFORMATION ***",
          false,
          "-TH  CAUCHY SIDE IS NOT ONE OF THE BOUNDARY SIDES;"};
}

SideKind neumann_sides(IArr1& M, IArr2& IS, RArr2& DCOS) {
  return {M,
          IS,
          DCOS,
          "\n\n\n ERROR IN READING NEUMANN  ELEMENT SIDE: STOP\n\n",
          "--- N.B ELEMENT-SIDES INFORMATION ---",
          "*** COMPUTED NEUMANN ELEMENT SIDE INFORMATION ***",
          false,
          "-TH NEUMANN SIDE IS NOT ONE OF THE BOUNDARY SIDES;"};
}

// The order of the reads is the order of the records in the section, so a step cannot be moved
// without changing the input format.
void read_boundary_kind(const Section& s, const BoundaryIndex* index, BoundaryKind& k) {
  s.title();
  read_counts(s, k.counts);
  const int n = static_cast<int>(k.counts.size());
  // sides (side kinds), nodes, profiles, points
  const int gate = *k.counts[0].value;
  const int nodes = k.sides ? *k.counts[1].value : gate;
  // Profiles and points are the last two counts, whatever the kind. With four counts they are
  // entries 2 and 3, after sides and nodes; with three they are entries 1 and 2, after the nodes.
  const int npr = *k.counts[n - 2].value, ndp = *k.counts[n - 1].value;
  const int entries = gate;  // sides, or Dirichlet nodes
  // With a zero or negative first count only the title and count record have been read; nothing is
  // echoed here, and no node is marked.
  if (gate <= 0) return;
  Unit& out = s.out;
  out.write(" ");
  out.write(k.title);
  for (int i = 0; i < n; ++i)
    count_line(out, 5, k.labels[static_cast<std::size_t>(i)],
               *k.counts[static_cast<std::size_t>(i)].value);
  out.write(k.tail);

  const std::string six(6, ' ');
  // Each heading cell is 14 + 6 + 2 = 22 characters, the width of one time and one value at 11
  // each. Three cells therefore cover the six numbers of a line, and head and dashes must stay 6
  // characters long.
  const ProfileEcho echo{
      " ",
      std::string(static_cast<std::size_t>(k.profile_indent), ' ') + "PROFILE NO.",
      "\n" + six + times(3, std::string("    TIME      ") + k.head + "  ") + "\n" + six +
          times(3, std::string("    ----      ") + k.dashes + "  "),
      std::string("(1P,6") + k.letter + "11.3)",
      six,
      six};
  // Without chemicals the pointers T, V and types are dereferenced, so all three must be set.
  if (k.chemicals == nullptr) {
    out.write(k.profile_title);
    read_profiles(s, echo, *k.T, *k.V, npr, ndp);
    // A profile number 0 means no condition.
    read_profile_numbers(s, k.type_name, *k.types, static_cast<int>(k.types->extent(1)), entries, 0,
                         npr, k.counts[0].name);
    pair_table(out, k.type_heading, *k.types, entries);
  } else {
    ChemicalSlots& c = *k.chemicals;
    const int nosp = s.m.chem_counts.NOSP;
    // Cleared first so that a species flagged before does not stay flagged when the new list omits
    // it.
    for (int i = 1; i <= nosp; ++i) c.flags(i) = c.IWORK(i) = 0;
    const int listed = read_chemical_list(s, c.IWORK, nosp);
    // IWORK is indexed by list position, flags by species number: a list of 3, 1 with four species
    // gives flags 1, 0, 1, 0.
    for (int i = 1; i <= listed; ++i) c.flags(c.IWORK(i)) = 1;
    if (k.lists_water) refuse_list_without_held_water(s, c.flags, listed);
    // Species that are not listed keep profile number 0 for every side or node, which means no
    // condition.
    c.types.fill(0);
    // Records are read in list order but stored under the species number: with the list 3, 1 the
    // first pass fills species 3.
    for (int i = 1; i <= listed; ++i) {
      const int sp = c.IWORK(i);
      out.write(" \n\n  $$$ FOR CHEMICAL NO." + fortran_format("(I2)", {sp}) + " $$$");
      out.write(k.profile_title);
      read_profiles(s, echo, c.T, c.V, sp, npr, ndp);
      read_profile_numbers(s, k.type_name, c.types, sp, entries, 0, npr, k.counts[0].name);
      pair_table(out, k.type_heading, c.types, sp, entries);
    }
  }
  read_node_list(s, k.node_name, k.nodes, k.node_extent, nodes,
                 k.sides ? k.counts[1].name : k.counts[0].name);
  pair_table(out, k.node_heading, k.nodes, nodes);
  mark_nodes(k.codes, k.nodes, nodes, k.code);
  // Comes last because the sides need the node list. index is dereferenced only here, so it may be
  // null for a kind without sides but not for the others.
  if (k.sides) side_list(s, *index, k, entries, nodes);
}

}  // namespace qwm::conditions
