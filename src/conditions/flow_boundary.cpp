// Flow boundary conditions: rainfall-seepage, Dirichlet, Cauchy, Neumann and
// river sections of the flow deck, always all five, in this order.  Each
// writes its node code into IBF; the side kinds match their sides against
// the boundary-side table and write their side code into row 5 of ISB.
#include <algorithm>
#include <climits>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "conditions/condition_support.hpp"
#include "conditions/conditions.hpp"
#include "core/fields.hpp"
#include "core/listread.hpp"
#include "core/stop.hpp"
#include "setup/condition_counts.hpp"
#include "setup/flow_boundary_maxima.hpp"
#include "setup/flow_codes.hpp"
#include "setup/model.hpp"
#include "setup/readseq.hpp"
#include "setup/state/flow_boundary.hpp"
#include "setup/state/mesh.hpp"

namespace qwm {

namespace {

using conditions::BoundaryIndex;
using conditions::Count;
using conditions::count_line;
using conditions::ProfileEcho;
using conditions::Section;
using conditions::SideTables;
using conditions::Table;
using conditions::times;

constexpr const char* kDeck = "flow deck";

// The lines of an echo table, per_line entries to a line: `first` blanks
// before the first entry of a line and `between` blanks between entries (the
// X editing around the entries; blanks after the last entry are not written).
// entry(p, j) writes the fields of entry j at p and returns their end.
template <class Entry>
void rows(Table& t, int count, int per_line, int first, int between, Entry entry) {
  // Nothing checks the fields against this buffer, so a new layout must keep its leading blanks,
  // entries and gaps within 512 characters. The node list, with 14 entries of width 5 after 10
  // blanks, takes 10 + 14 * 5 = 80.
  char line[512];  // the widest table line has 82 characters
  // j is the first entry of each line. With count = 7 and per_line = 3 the lines start at 1, 4 and
  // 7, and the last one holds a single entry because last is cut to count. A count of 0 writes no
  // line.
  for (int j = 1; j <= count; j += per_line) {
    char* p = line;
    std::memset(p, ' ', static_cast<std::size_t>(first));
    p += first;
    const int last = std::min(j + per_line - 1, count);
    for (int i = j; i <= last; ++i) {
      // The gap goes in front of an entry rather than after it, so a short last line ends with its
      // last field.
      if (i > j) {
        std::memset(p, ' ', static_cast<std::size_t>(between));
        p += between;
      }
      p = entry(p, i);
    }
    t.write_line(std::string_view(line, static_cast<std::size_t>(p - line)));
  }
}

// Integer fields of width w.
char* ints(char* p, int w, std::initializer_list<int> values) {
  for (const int v : values) p = put_int(p, v, w);
  return p;
}

// The side tables as read: (5X,3(4I5,2X)).
void side_rows(Table& t, int count, const IArr1& M, const IArr2& IS) {
  rows(t, count, 3, 5, 2, [&](char* p, int j) {
    return ints(p, 5, {j, M(j), IS(1, j), IS(2, j)});
  });
}

// The matched sides with their direction: (5X,4I5,2I3,3D11.3).
void matched_rows(Table& t, int count, const IArr1& M, const IArr2& IS, const RArr2& DCOS) {
  rows(t, count, 1, 5, 0, [&](char* p, int j) {
    p = ints(p, 5, {j, M(j), IS(1, j), IS(2, j)});
    p = ints(p, 3, {IS(3, j), IS(4, j)});
    // The heading puts DL first and the two cosines after it, while DCOS holds the cosines in rows
    // 1 and 2 and DL in row 3; hence the order 3, 1, 2.
    p = put_d11_3(p, DCOS(3, j));
    p = put_d11_3(p, DCOS(1, j));
    p = put_d11_3(p, DCOS(2, j));
    return p;
  });
}

// The matched sides without direction: (5X,2(6I5,1X)).
void matched_rows(Table& t, int count, const IArr1& M, const IArr2& IS) {
  rows(t, count, 2, 5, 1, [&](char* p, int j) {
    p = ints(p, 5, {j, M(j), IS(1, j), IS(2, j), IS(3, j), IS(4, j)});
    return p;
  });
}

// Entry number, a node or element and its profile number: (5X,3(3I5,5X)).
void type_rows(Table& t, int count, const IArr1& at, const IArr1& types) {
  rows(t, count, 3, 5, 5, [&](char* p, int i) { return ints(p, 5, {i, at(i), types(i)}); });
}

// Profile heads of the kinds that follow the common layout.
ProfileEcho flow_profiles(const char* head, const char* dashes) {
  // The empty first text still prints a blank line; only an unset one prints nothing. head and
  // dashes must be six characters long: 14 + 6 + 2 = 22 columns per pair, the width of two D11.3
  // values, so three pairs stand over the six values of a line.
  return {"",
          "     PROFILE NO.",
          times(3, std::string("    TIME      ") + head + "  ") + "\n" +
              times(3, std::string("    ----      ") + dashes + "  "),
          "(1P,6D11.3)",
          " ",
          ""};
}

// The side message of a kind, then the stop.
[[noreturn]] void side_not_found(const Section& s, const std::string& first, int j, int I, int J,
                                 int NI, int NJ, int M, const char* stop) {
  const std::string text =
      fortran_format("(I5,A)", {j, std::string_view(first)}) + "\n" +
      fortran_format("(1X,A,5I5,A)", {"I,J,NI,NJ,MI =", I, J, NI, NJ, M, std::string_view(stop)});
  // The printout gets the two-line message only; the thrown text carries the third line as well.
  // The function must not return, because match_sides would go on to read ISB(3, l) with l = 0.
  s.out.write(text);
  // The last line names the deck and section, the side, its element and nodes.
  throw Stop::written(text + "\n " + s.item("side records") + ": side " + std::to_string(j) +
                      " (element " + std::to_string(M) + ", nodes " + std::to_string(NI) + " and " +
                      std::to_string(NJ) + ") is no boundary side of the mesh");
}

// The count of generated sides against the kind's side count.
void check_side_count(const Section& s, SideTables& t, std::int64_t generated, int count,
                      const char* count_name, const char* message) {
  // generated may be larger than count, since the generator goes on counting entries it no longer
  // writes. With count = 10 and records for 12 sides, the message can therefore give the true 12
  // while nothing was stored past side 10.
  if (generated != count) {
    s.out.write(message);
    // The second line names the deck, the section and both numbers.
    throw Stop::written(std::string(message) + "\n " + s.item("side records") + ": they give " +
                        std::to_string(generated) + " sides, but the count record gives " +
                        count_name + " = " + std::to_string(count));
  }
  // Equal totals do not prove that every side was given: records that set side 3 twice and side 4
  // not at all still add up. This second check finds the side that was left unset.
  conditions::check_sides_set(s, t, count);
}

// Reads the section in deck order: counts, profiles, nodes, profile number of each side, two
// values per node, side records. The match comes last because it needs the checked node list and
// the complete side table.
void rainfall_seepage(Model& m, const BoundaryIndex& index) {
  auto& f = m.state.flow;
  auto& ms = m.state.mesh;
  auto& flow_counts = m.flow_condition_counts;
  const auto& x = m.maxima.flow_boundary;
  const Section s(m, m.fid.IUNIT_FLOW, kDeck, "RAINFALL-SEEPAGE BOUNDARY CONDITIONS");
  s.title();
  // NVES is the gate although it stands second, so 0 or less passes here and ends the section at
  // the return below. The other counts are still checked in that case: a negative NVNP stops the
  // run even when there are no sides.
  conditions::read_counts(s, {{"NSTSV", &flow_counts.NSTSV, nullptr, conditions::kMaxRampSteps},
                              {"NVES", &flow_counts.NVES, "MXVESF", x.MXVESF, true},
                              {"NVNP", &m.setup_values.NVNP, "MXVNPF", x.MXVNPF},
                              {"NVPR", &flow_counts.NVPR, "MXVPRF", x.MXVPRF},
                              {"NVDP", &flow_counts.NVDP, "MXVDPF", x.MXVDPF}});
  // Both lists are cleared before the gate is tested, so a run without rainfall-seepage sides
  // leaves them at 0 instead of whatever they held.
  f.boundary.NPVBF.fill(0);
  f.boundary.IVTYP.fill(0);
  if (flow_counts.NVES <= 0) return;
  const int nvnp = m.setup_values.NVNP;
  Unit& out = s.out;
  out.write("  **** RAINFALL-SEEPAGE BOUNDARY CONDITIONS ****");
  out.write("");
  count_line(out, 5, "NO. OF STEPS OF SUCCESSIVE LINERIZATION, NSTSV . . ", flow_counts.NSTSV);
  count_line(out, 5, "NO. OF RAINFALL-SEEPAGE ELEMENT SIDES, NVES  . . . ", flow_counts.NVES);
  count_line(out, 5, "NO. OF RAINFALL-SEEPAGE NODAL POINTS, NVNP . . . . ", nvnp);
  count_line(out, 5, "NO. OF RAINFALL PROFILES, NVPR   . . . . . . . . . ", flow_counts.NVPR);
  count_line(out, 5, "NO. OF DATA POINTS ON RAINFALL PROFILES, NVDP  . . ", flow_counts.NVDP);
  out.write("\n");
  // All four columns are cleared for the nodes in use, but the deck fills only columns 1 and 2
  // further down. Columns 3 and 4 therefore leave this reader as 0.
  for (int i = 1; i <= nvnp; ++i)
    for (int col = 1; col <= 4; ++col) f.boundary.RSVAB(i, col) = 0.0;
  if (flow_counts.NVPR > 0) out.write("\n\n\n           --- RAINFALL PROFILE ---");
  conditions::read_profiles(s, flow_profiles(" RAINS", "------"), f.boundary.TRFLF, f.boundary.RFLF,
                            flow_counts.NVPR, flow_counts.NVDP);

  // The order of this list matters, because the side records name a node by its position here and
  // not by its mesh number. If NPVBF(3) is 57, a side with position 3 in ISV touches mesh node 57.
  // The range check also has to precede mark_nodes, which uses the entries as subscripts of IBF.
  conditions::read_node_list(s, "NPVBF ", f.boundary.NPVBF, x.MXVNPF, nvnp, "NVNP");
  {
    Table t(out, "\n           --- LIST OF RS-NODAL POINTS ---\n", false);
    rows(t, nvnp, 14, 10, 0, [&](char* p, int i) { return put_int(p, f.boundary.NPVBF(i), 5); });
  }
  // Rainfall profiles 0 or less mean no rainfall.
  conditions::read_profile_numbers(s, "IVTYPF", f.boundary.IVTYP, x.MXVESF, flow_counts.NVES,
                                   INT_MIN, flow_counts.NVPR, "NVES");
  // The values come as two separate reads, first column 1 for all nodes (printed as HCON), then
  // column 2 for all nodes (printed as HMIN).
  READR(m, s.deck.unit_number(), "RSVAB ", f.boundary.RSVAB, 1, nvnp, "NVNP");
  READR(m, s.deck.unit_number(), "RSVAB ", f.boundary.RSVAB, 2, nvnp, "NVNP");
  conditions::mark_nodes(ms.IBF, f.boundary.NPVBF, nvnp,
                         code_value(FlowBoundaryCode::rainfall_seepage));

  SideTables st{f.boundary.MVES, f.boundary.ISV, f.boundary.NPVBF, nvnp};
  const std::int64_t generated = conditions::generate_sides(s, st, flow_counts.NVES);
  check_side_count(s, st, generated, flow_counts.NVES, "NVES",
                   " *** ERROR IN READING RAINFALL-SEEPAGE ELEMENT SIDE: STOP ***");
  {
    // The ponding values are those of rainfall-seepage node I; an entry past
    // the node table prints 0.
    Table t(out, "\n           --- RAINFALL TYPE AND PONDING DEPTH ---\n\n  " +
                     times(2, "    I MPVB RTYP   HCON(I)    HMIN(I)   ") + "\n");
    // (2(2X,3I5,2D11.3,2X))
    rows(t, flow_counts.NVES, 2, 2, 4, [&](char* p, int I) {
      const bool in = I <= x.MXVNPF;
      p = ints(p, 5, {I, f.boundary.MVES(I), f.boundary.IVTYP(I)});
      p = put_d11_3(p, in ? f.boundary.RSVAB(I, 1) : 0.0);
      p = put_d11_3(p, in ? f.boundary.RSVAB(I, 2) : 0.0);
      return p;
    });
  }
  {
    Table t(out, "\n\n           --- RAINFALL-SEEPAGE ELEMENT SIDE DATA ---\n\n     " +
                     times(3, "   MP    M CNP1 CNP2  "));
    // This echo has to come before the match, which may swap rows 1 and 2 of a side; here the
    // nodes still stand in the order the deck gave.
    side_rows(t, flow_counts.NVES, f.boundary.MVES, f.boundary.ISV);
  }
  conditions::match_sides(
      index, ms.ISB, st, flow_counts.NVES,
      [&](int j, int l) {
        ms.ISB(5, l) = code_value(FlowBoundaryCode::rainfall_seepage);
        // The values can be copied without a change of sign because match_sides has by now turned
        // side j to run the same way as boundary side l. The copy is stored under the section's
        // own side number j.
        for (int r = 1; r <= 3; ++r) f.boundary.DCOSLV(r, j) = ms.DCOSLB(r, l);
      },
      [&](int j, int I, int J, int NI, int NJ, int M) {
        side_not_found(s, "-TH RS SIDE IS NOT ONE OF THE BOUNDARY SIDES;", j, I, J, NI, NJ, M,
                       "  STOP  ****");
      });
  Table t(out, "\n\n          *** COMPUTED RAINFALL SEEPAGE ELEMENT SIDE INFORMATION ***\n\n"
               "        MP    M CNP1 CNP2 L1 L2   DL(MP)   DCOSX(MP)  DCOSZ(MP) ");
  // Printed after the match, since rows 3 and 4 of ISV and the whole of DCOSLV are filled there.
  matched_rows(t, flow_counts.NVES, f.boundary.MVES, f.boundary.ISV, f.boundary.DCOSLV);
}

// This kind has nodes only and no sides, so it needs neither the boundary index nor a match. Its
// gate is the node count NDNP.
void dirichlet(Model& m) {
  auto& f = m.state.flow;
  auto& flow_counts = m.flow_condition_counts;
  const auto& x = m.maxima.flow_boundary;
  const Section s(m, m.fid.IUNIT_FLOW, kDeck, "DIRICHLET BOUNDARY CONDITIONS");
  s.title();
  conditions::read_counts(s, {{"NDNP", &flow_counts.NDNP, "MXDNPF", x.MXDNPF, true},
                              {"NDPR", &flow_counts.NDPR, "MXDPRF", x.MXDPRF},
                              {"NDDP", &flow_counts.NDDP, "MXDDPF", x.MXDDPF}});
  if (flow_counts.NDNP <= 0) return;
  Unit& out = s.out;
  out.write("");
  out.write("     **** DIRICHLET BOUNDARY CONDITIONS ****");
  count_line(out, 5, "NO. OF DIRICHLET NODES, NDNP . . . . . . . . . . . ", flow_counts.NDNP);
  count_line(out, 5, "NO. OF DIRICHLET PROFILES, NDPR  . . . . . . . . . ", flow_counts.NDPR);
  count_line(out, 5, "NO. OF DATA POINTS ON DIRICHLET PROFILES, NDDP . . ", flow_counts.NDDP);
  out.write("\n");
  conditions::read_profiles(s, flow_profiles(" HEAD ", " ---- "), f.boundary.THDBF, f.boundary.HDBF,
                            flow_counts.NDPR, flow_counts.NDDP);
  conditions::read_node_list(s, "NPDBF ", f.boundary.NPDBF, x.MXDNPF, flow_counts.NDNP, "NDNP");
  // The lower limit is 1, so a Dirichlet node must have a profile, whereas a rainfall side may
  // carry 0 or less. With NDNP above 0 and NDPR = 0 the range 1 .. 0 is empty and the first node
  // already stops the run.
  conditions::read_profile_numbers(s, "IDTYPF", f.boundary.IDTYPF, x.MXDNPF, flow_counts.NDNP, 1,
                                   flow_counts.NDPR, "NDNP");
  conditions::mark_nodes(m.state.mesh.IBF, f.boundary.NPDBF, flow_counts.NDNP,
                         code_value(FlowBoundaryCode::dirichlet));
  Table t(out, "\n\n          GLOBAL NODAL NUMBER AND PROFILE TYPES\n\n     " +
                   times(3, "   I NPDB DTYP     "));
  type_rows(t, flow_counts.NDNP, f.boundary.NPDBF, f.boundary.IDTYPF);
}

// The Cauchy and Neumann sections differ in their texts, tables and what
// the match copies.
struct FluxKind {
  const char* section;
  // Only the first count_size entries are filled. The rest keep their defaults, with a null value
  // pointer, and must not be passed to read_counts.
  Count counts[5];
  int count_size;
  const char* title;
  const char* labels[4];
  // The array members are references into the model state, so whatever flux_kind reads through
  // them lands directly in the Cauchy or Neumann tables.
  RArr2& T;
  RArr2& V;
  IArr1& nodes;
  const char* node_name;
  // This and side_extent are the array maxima of the node and side lists; the numbers of entries
  // really read come from the count record.
  int node_extent;
  IArr1& types;
  const char* type_name;
  int side_extent;
  IArr1& M;
  IArr2& IS;
  const char* count_message;
  const char* type_title;
  const char* type_columns;
  const char* type_tail;
  FlowBoundaryCode code;
  const char* side_title;
  const char* missing;
};

// The four counts must be references to the same variables that k.counts points to. The callers
// bind them before the count record is read, and only through the reference does the body see the
// new values. with_direction selects what the match stores: true copies direction values into
// DCOSLN (Neumann), false keeps the boundary side number in ML2GSC (Cauchy).
void flux_kind(Model& m, const BoundaryIndex& index, FluxKind& k, int& nes, int& nnp, int& npr,
               int& ndp, bool with_direction) {
  auto& ms = m.state.mesh;
  const Section s(m, m.fid.IUNIT_FLOW, kDeck, k.section);
  s.title();
  if (k.count_size == 5) {
    conditions::read_counts(s, {k.counts[0], k.counts[1], k.counts[2], k.counts[3], k.counts[4]});
  } else {
    conditions::read_counts(s, {k.counts[0], k.counts[1], k.counts[2], k.counts[3]});
  }
  // When the section is off, only its title and count record have been taken from the deck, so the
  // next section's title must follow directly.
  if (nes <= 0) return;
  Unit& out = s.out;
  out.write("");
  out.write(k.title);
  count_line(out, 5, k.labels[0], nes);
  count_line(out, 5, k.labels[1], nnp);
  count_line(out, 5, k.labels[2], npr);
  count_line(out, 5, k.labels[3], ndp);
  out.write("\n");
  conditions::read_profiles(s, flow_profiles(" FLUX ", " ---- "), k.T, k.V, npr, ndp);
  // The counts read above, by their names: nodes, sides.
  const auto name_of = [&k](const int* v) -> std::string_view {
    // The search compares addresses and not values, because two counts may well be equal: with 12
    // sides and 12 nodes a search by value would give both the same name. A variable that is not
    // in the record gives an empty name.
    for (int i = 0; i < k.count_size; ++i)
      if (k.counts[i].value == v) return k.counts[i].name;
    return {};
  };
  conditions::read_node_list(s, k.node_name, k.nodes, k.node_extent, nnp, name_of(&nnp));
  conditions::read_profile_numbers(s, k.type_name, k.types, k.side_extent, nes, 1, npr,
                                   name_of(&nes));
  SideTables st{k.M, k.IS, k.nodes, nnp};
  const std::int64_t generated = conditions::generate_sides(s, st, nes);
  const char* gate = k.counts[0].name;  // the side count, the section's gate
  // The gate flag decides and not the position: the Cauchy record begins with the ramp count
  // NSTSC, so the loop moves on to NCES, while for Neumann the first entry NNES is already the
  // gate.
  for (int i = 0; i < k.count_size; ++i)
    if (k.counts[i].gate) gate = k.counts[i].name;
  check_side_count(s, st, generated, nes, gate, k.count_message);
  {
    Table t(out, std::string("\n\n          ") + k.type_title + "\n\n     " +
                     times(3, k.type_columns) + k.type_tail);
    // The profile numbers were read before the side records, but this table also prints the
    // element of each side, which generate_sides has only just filled.
    type_rows(t, nes, k.M, k.types);
  }
  conditions::mark_nodes(ms.IBF, k.nodes, nnp, code_value(k.code));
  {
    Table t(out, std::string("\n\n          ") + k.side_title + "\n\n     " +
                     times(3, "   MP    M CNP1 CNP2  "));
    side_rows(t, nes, k.M, k.IS);
  }
  auto& f = m.state.flow;
  conditions::match_sides(
      index, ms.ISB, st, nes,
      [&](int j, int l) {
        ms.ISB(5, l) = code_value(k.code);
        if (with_direction) {
          for (int r = 1; r <= 3; ++r) f.boundary.DCOSLN(r, j) = ms.DCOSLB(r, l);
        } else {
          // Keeps the link from Cauchy side j to its boundary side l; the direction values stay in
          // the boundary-side table and can be reached through it.
          ms.ML2GSC(j) = l;
        }
      },
      [&](int j, int I, int J, int NI, int NJ, int M) {
        side_not_found(s, k.missing, j, I, J, NI, NJ, M, "  STOP ****");
      });
  if (with_direction) {
    Table t(out, "\n\n          *** COMPUTED NEUMANN ELEMENT SIDES ***\n\n"
                 "        MP    M CNP1 CNP2 L1 L2   DL(MP)     DCOSXN(MP) DCOSZM(MP) ");
    matched_rows(t, nes, k.M, k.IS, f.boundary.DCOSLN);
  } else {
    Table t(out, "\n\n          *** COMPUTED CAUCHY ELEMENT SIDES ***\n\n     " +
                     times(2, "   MP    M CNP1 CNP2   L1   L2") + " ");
    matched_rows(t, nes, k.M, k.IS);
  }
}

void cauchy(Model& m, const BoundaryIndex& index) {
  auto& f = m.state.flow;
  auto& flow_counts = m.flow_condition_counts;
  const auto& x = m.maxima.flow_boundary;
  // The members are set by position, so this list must follow the declaration order of FluxKind
  // exactly. Neighbours of the same type, such as the time and flux tables or the two extents, can
  // be exchanged without any complaint from the compiler.
  FluxKind k{"CAUCHY BOUNDARY CONDITIONS",
             {{"NSTSC", &flow_counts.NSTSC, nullptr, conditions::kMaxRampSteps},
              {"NCES", &flow_counts.NCES, "MXCESF", x.MXCESF, true},
              {"NCNP", &flow_counts.NCNP, "MXCNPF", x.MXCNPF},
              {"NCPR", &flow_counts.NCPR, "MXCPRF", x.MXCPRF},
              {"NCDP", &flow_counts.NCDP, "MXCDPF", x.MXCDPF}},
             5,
             "     **** CAUCHY BOUNDARY CONDITIONS ****",
             {"NO. OF CAUCHY ELEMENT SIDES, NCES  . . . . . . . . ",
              "NO. OF CAUCHY NODAL POINTS, NCNP . . . . . . . . . ",
              "NO. OF CAUCHY FLUX PROFILES, NCPR  . . . . . . . . ",
              "NO. OF DATA POINTS ON CAUCHY FLUX PROFILES, NCDP . "},
             f.boundary.TQCBF,
             f.boundary.QCBF,
             f.boundary.NPCB,
             "NPCBF ",
             x.MXCNPF,
             f.boundary.ICTYP,
             "ICTYPF",
             x.MXCESF,
             f.boundary.MCES,
             f.boundary.ISC,
             "\n\n\n ERROR IN READING CAUCHY  ELEMENT SIDE: STOP\n\n",
             "GLOBAL ELEMENT NUMBER AND PROFILE TYPES",
             "    I MPCB CTYP     ",
             "\n",
             FlowBoundaryCode::cauchy,
             "CAUCHY ELEMENT SIDE DATA",
             "-TH  CAUCHY SIDE IS NOT ONE OF THE BOUNDARY SIDES;"};
  flux_kind(m, index, k, flow_counts.NCES, flow_counts.NCNP, flow_counts.NCPR, flow_counts.NCDP,
            false);
}

void neumann(Model& m, const BoundaryIndex& index) {
  auto& f = m.state.flow;
  auto& flow_counts = m.flow_condition_counts;
  const auto& x = m.maxima.flow_boundary;
  // There is no ramp count here, so the record has four counts and the fifth slot stays empty;
  // count_size = 4 makes flux_kind pass over it.
  FluxKind k{"NEUMANN BOUNDARY CONDITIONS",
             {{"NNES", &flow_counts.NNES, "MXNESF", x.MXNESF, true},
              {"NNNP", &flow_counts.NNNP, "MXNNPF", x.MXNNPF},
              {"NNPR", &flow_counts.NNPR, "MXNPRF", x.MXNPRF},
              {"NNDP", &flow_counts.NNDP, "MXNDPF", x.MXNDPF}},
             4,
             "     **** NEUMANN BOUNDARY CONDITIONS ****",
             {"NO. OF NEUMANN ELEMENT SIDES, NNES . . . . . . . . ",
              "NO. OF NEUMANN NODAL POINTS, NNNP  . . . . . . . . ",
              "NO. OF NEUMANN FLUX PROFILES, NNPR . . . . . . . . ",
              "NO. OF DATA POINTS ON NEUMANN FLUX PROFILES, NNDP. "},
             f.boundary.TQNBF,
             f.boundary.QNBF,
             f.boundary.NPNB,
             "NPNBF ",
             x.MXNNPF,
             f.boundary.INTYP,
             "INTYPF",
             x.MXNESF,
             f.boundary.MNES,
             f.boundary.ISN,
             "\n\n\nERROR IN READING NEUMANN ELEMENT SIDE\n\n",
             "GLOBAL NODAL NUMBER AND PROFILE TYPES",
             "    I MPNB NTYP     ",
             "",
             FlowBoundaryCode::neumann,
             "NEUMANN ELEMENT SIDE DATA",
             "-TH NEUMANN SIDE IS NOT ONE OF THE BOUNDARY SIDES;"};
  flux_kind(m, index, k, flow_counts.NNES, flow_counts.NNNP, flow_counts.NNPR, flow_counts.NNDP,
            true);
}

// The node count NRNP is the gate here, not the side count. A section with nodes but NRES = 0 is
// therefore read to its end, and the material reads below have to cope with no sides and no
// materials.
void river(Model& m, const BoundaryIndex& index) {
  auto& f = m.state.flow;
  auto& ms = m.state.mesh;
  auto& flow_counts = m.flow_condition_counts;
  const auto& x = m.maxima.flow_boundary;
  const Section s(m, m.fid.IUNIT_FLOW, kDeck, "RIVER BOUNDARY CONDITIONS");
  s.title();
  // IRVBC is a control value and not a table size. It carries the gate flag only so that a
  // negative value is let through; the return below tests NRNP alone.
  conditions::read_counts(s, {{"NRNP", &flow_counts.NRNP, "MXRNPF", x.MXRNPF, true},
                              {"NRPR", &flow_counts.NRPR, "MXRPRF", x.MXRPRF},
                              {"NRDP", &flow_counts.NRDP, "MXRDPF", x.MXRDPF},
                              {"IRVBC", &flow_counts.IRVBC, nullptr, INT_MAX, true},
                              {"NRES", &flow_counts.NRES, "MXRESF", x.MXRESF},
                              {"NRMA", &flow_counts.NRMA, "MXRMTF", x.MXRMTF}});
  if (flow_counts.NRNP <= 0) return;
  Unit& out = s.out;
  out.write("");
  out.write("      **** RIVER BOUNDARY CONDITIONS ****");
  count_line(out, 5, "NO. OF RIVER NODES, NRNP . . . . . . . . . . . . . ", flow_counts.NRNP);
  count_line(out, 5, "NO. OF RIVER PROFILES, NRPR  > > . . . . . . . . . ", flow_counts.NRPR);
  count_line(out, 5, "NO. OF DATA POINTS ON RIVER PROFILES, NRDP > > . . ", flow_counts.NRDP);
  count_line(out, 5, "ANALYTICAL RIVER BV INPUT CONTROL  . . . . . . . . ", flow_counts.IRVBC);
  count_line(out, 5, "NO. OF RIVER BOUNDARY ELEMENT SIDES, NRES  . . . . ", flow_counts.NRES);
  count_line(out, 5, "NO> OF RIVER MATERIAL TYPES NRMA . . . . . . . . . ", flow_counts.NRMA);
  const ProfileEcho echo{"",
                         "      PROFILE NO.",
                         std::string(" ") + times(3, "    TIME       HEAD   ") + "\n " +
                             times(3, "    ----      ------  "),
                         "(1P,6D11.3)",
                         " ",
                         ""};
  conditions::read_profiles(s, echo, f.boundary.THRBF, f.boundary.HRBF, flow_counts.NRPR,
                            flow_counts.NRDP);
  long long nprb_first = 0, nprb_last = 0;
  {
    ListRead r(s.deck);
    const std::string item = s.item("node record NPRB");
    nprb_first = s.deck.line_number();
    for (int i = 1; i <= flow_counts.NRNP; ++i) r(f.boundary.NPRB(i), item);
    // If the reader reports no line, the first line number is used, so the range named in an error
    // message never ends at 0.
    nprb_last = r.line() > 0 ? r.line() : nprb_first;
  }
  // This list does not come through READN, so its range check is made here. It has to precede
  // mark_nodes, which uses every entry as a subscript of IBF.
  conditions::check_node_list(s, "node record NPRB", f.boundary.NPRB, flow_counts.NRNP, nprb_first,
                              nprb_last);
  conditions::read_profile_numbers(s, "IRTYPF", f.boundary.IRTYP, x.MXRNPF, flow_counts.NRNP, 1,
                                   flow_counts.NRPR, "NRNP");
  {
    Table t(out, "\n\n          GLOBAL NODAL NUMBER AND PROFILE TYPE OF RIVER BOUNDARY NODES\n " +
                     times(4, "    I NPRB TYPE    ") + "\n " + times(4, "    - ---- ----    "));
    rows(t, flow_counts.NRNP, 4, 1, 4, [&](char* p, int i) {
      return ints(p, 5, {i, f.boundary.NPRB(i), f.boundary.IRTYP(i)});
    });
  }
  conditions::mark_nodes(ms.IBF, f.boundary.NPRB, flow_counts.NRNP,
                         code_value(FlowBoundaryCode::river));
  SideTables st{f.boundary.MRES, f.boundary.ISR, f.boundary.NPRB, flow_counts.NRNP};
  const std::int64_t generated = conditions::generate_sides(s, st, flow_counts.NRES);
  check_side_count(s, st, generated, flow_counts.NRES, "NRES",
                   "           *** ERROR READING RIVER BOUNDARY ELEMENT SIDE: STOP ***");
  // River materials, then the material of each side (checked before it is
  // stored); each read takes one line at least.
  if (flow_counts.NRMA <= 0) {
    read_fixed_text(s.deck, 0, s.item("river materials"));
  } else {
    ListRead r(s.deck);
    const std::string item = s.item("river materials");
    // Each material is a pair: PROR(1, k) is printed below as RIVERK and PROR(2, k) as RIVERB, the
    // bed thickness.
    for (int k = 1; k <= flow_counts.NRMA; ++k) r(f.PROR(1, k), item)(f.PROR(2, k), item);
  }
  {
    // The materials are collected here first, so row 5 of ISR changes only after all of them have
    // passed the range check.
    std::vector<int> mat(static_cast<std::size_t>(flow_counts.NRES));
    if (flow_counts.NRES <= 0) {
      read_fixed_text(s.deck, 0, s.item("side materials"));
    } else {
      ListRead r(s.deck);
      const std::string item = s.item("side materials");
      for (int j = 1; j <= flow_counts.NRES; ++j) {
        // Starting from the value in the table means that an item the read leaves untouched, as a
        // null value does in Fortran list input, keeps that value instead of the vector's 0.
        mat[j - 1] = f.boundary.ISR(5, j);
        r(mat[j - 1], item);
      }
    }
    for (int j = 1; j <= flow_counts.NRES; ++j) {
      // With NRMA = 0 the range 1 .. 0 is empty, so a single river side is enough to stop the run.
      // Later code relies on this test when it uses the number as a subscript of PROR.
      if (mat[j - 1] < 1 || mat[j - 1] > flow_counts.NRMA) {
        s.refuse("side materials", "side " + std::to_string(j) + " has material " +
                                       std::to_string(mat[j - 1]) + ", outside 1.." +
                                       std::to_string(flow_counts.NRMA));
      }
    }
    for (int j = 1; j <= flow_counts.NRES; ++j) f.boundary.ISR(5, j) = mat[j - 1];
    // The bed leakance RIVERK / RIVERB of every material in use must exist.
    for (int j = 1; j <= flow_counts.NRES; ++j) {
      const int mt = mat[j - 1];
      // The loop runs over sides, so a material that no side uses may have a thickness of 0
      // without stopping the run.
      if (f.PROR(2, mt) <= 0.0)
        s.refuse("river materials",
                 "river material " + std::to_string(mt) + " of side " + std::to_string(j) +
                     " has bed thickness RIVERB =" + fortran_format("(1P,E12.4)", {f.PROR(2, mt)}) +
                     ", not above 0");
    }
  }
  {
    Table t(out, "\n           --- INPUTTED RIVER SIDE DATA ---\n\n"
                 "        MP  CN1  CN2   MTYP        RIVERK      RIVERB\n"
                 "        --  ---  ---   ----        ------      ------");
    // (5X,4I5,5X,1P,2D12.3): D12.3 is D11.3 one column wider
    rows(t, flow_counts.NRES, 1, 5, 0, [&](char* p, int j) {
      const int mt = f.boundary.ISR(5, j);
      p = ints(p, 5, {j, f.boundary.ISR(1, j), f.boundary.ISR(2, j), mt});
      // Five of these blanks are the 5X of the format and the sixth is the extra column of the
      // first D12.3; the single blank further down does the same for the second.
      std::memset(p, ' ', 6);
      p += 6;
      p = put_1p_d11_3(p, f.PROR(1, mt));
      *p++ = ' ';
      p = put_1p_d11_3(p, f.PROR(2, mt));
      return p;
    });
  }
  // The match swaps rows 1 and 2 and writes rows 3 and 4 only, so the material number in row 5 of
  // ISR survives it. Row 5 of ISB, written below, belongs to the other table and holds the side
  // code.
  conditions::match_sides(
      index, ms.ISB, st, flow_counts.NRES,
      [&](int j, int l) {
        ms.ISB(5, l) = code_value(FlowBoundaryCode::river);
        ms.ML2GSR(j) = l;
      },
      [&](int j, int I, int J, int NI, int NJ, int M) {
        side_not_found(s, "-TH  RIVER SIDE IS NOT ONE OF THE BOUNDARY SIDES;", j, I, J, NI, NJ, M,
                       "  STOP ****");
      });
  Table t(out, "\n\n          *** COMPUTED RIVER ELEMENT SIDES ***\n\n     " +
                   times(2, "   MP    M CNP1 CNP2   L1   L2") + " ");
  matched_rows(t, flow_counts.NRES, f.boundary.MRES, f.boundary.ISR);
}

}  // namespace

// One index over the boundary sides serves all four side kinds; it can be shared because the
// sections change only row 5 of ISB. The order of the calls is the order of the deck and also
// decides conflicts, as a later code overwrites an earlier one: a node listed under both
// rainfall-seepage and Dirichlet ends with the Dirichlet code in IBF, and a boundary side matched
// by both Cauchy and river keeps the river code. A section that is switched off still reads its
// title and counts, so no call may be skipped.
void FBCDAT(Model& m) {
  const BoundaryIndex index(m);
  rainfall_seepage(m, index);
  dirichlet(m);
  cauchy(m, index);
  neumann(m, index);
  river(m, index);
}

}  // namespace qwm
