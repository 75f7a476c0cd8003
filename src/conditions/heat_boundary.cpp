// Heat boundary conditions: variable, Cauchy, Neumann and Dirichlet sections
// of the heat deck, always all four, in this order.  Each writes its node
// code into IBT; the side kinds match their sides against the boundary-side
// table and take its direction data, but write no side code.
#include <algorithm>
#include <climits>
#include <string>

#include "conditions/condition_support.hpp"
#include "conditions/conditions.hpp"
#include "core/fields.hpp"
#include "core/stop.hpp"
#include "setup/model.hpp"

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

constexpr const char* kDeck = "heat deck";

ProfileEcho heat_profiles(int indent, const char* head, const char* dashes) {
  const std::string six(6, ' ');
  return {" ",
          std::string(static_cast<std::size_t>(indent), ' ') + "PROFILE NO.",
          "\n" + six + times(3, std::string("    TIME      ") + head + "  ") + "\n" + six +
              times(3, std::string("    ----      ") + dashes + "  "),
          "(1P,6D11.3)",
          six,
          six};
}

// Count echo: a blank line, the title, the labelled counts, then `tail`.
void count_block(Unit& out, const char* title, const char* const labels[], const int values[],
                 int n, const char* tail) {
  out.write(" ");
  out.write(title);
  for (int k = 0; k < n; ++k) count_line(out, 5, labels[k], values[k]);
  out.write(tail);
}

// (index, value) pairs, five to a line, under a heading printed once.
void pair_table(Unit& out, const std::string& heading, const IArr1& values, int count) {
  // (5X,5(2I5,2X)); the blanks after the last pair of a line are not written
  Table t(out, heading, false);
  std::string line;
  for (int i = 1; i <= count; i += 5) {
    line.assign(5, ' ');
    for (int k = i; k <= std::min(i + 4, count); ++k) {
      if (k > i) line.append(2, ' ');
      put_int(line, k, 5);
      put_int(line, values(k), 5);
    }
    t.write_line(line);
  }
}

std::string pair_heading(const std::string& title_lines, const char* column) {
  return title_lines + "\n     " + times(5, column) + "\n     " + times(5, "   -- ----  ");
}

struct HeatSideKind {
  const char* section;
  Count counts[4];
  const char* title;
  const char* labels[4];
  const char* tail;
  const char* profile_title;
  RArr2& T;
  RArr2& V;
  IArr1& types;
  const char* type_name;
  int side_extent;
  std::string type_heading;
  IArr1& nodes;
  const char* node_name;
  int node_extent;
  std::string node_heading;
  int code;
  IArr1& M;
  IArr2& IS;
  RArr2& DCOS;
  const char* count_message;
  const char* side_title;
  const char* matched_title;
  // the side message: one line (variable) or two
  bool one_line;
  const char* missing;
};

void side_kind(Model& m, const BoundaryIndex& index, HeatSideKind& k) {
  auto& ms = m.st.mesh;
  const Section s(m, m.fid.IUNIT_HEAT, kDeck, k.section);
  s.title();
  conditions::read_counts(s, {k.counts[0], k.counts[1], k.counts[2], k.counts[3]});
  const int nes = *k.counts[0].value, nnp = *k.counts[1].value, npr = *k.counts[2].value,
            ndp = *k.counts[3].value;
  if (nes <= 0) return;
  Unit& out = s.out;
  const int values[4] = {nes, nnp, npr, ndp};
  count_block(out, k.title, k.labels, values, 4, k.tail);
  out.write(" \n\n      " + std::string(k.profile_title));
  conditions::read_profiles(s, heat_profiles(6, "  CIN ", "  --- "), k.T, k.V, npr, ndp);
  // A profile number 0 means no condition on the side.
  conditions::read_profile_numbers(s, k.type_name, k.types, k.side_extent, nes, 0, npr);
  pair_table(out, k.type_heading, k.types, nes);
  conditions::read_node_list(s, k.node_name, k.nodes, k.node_extent, nnp);
  pair_table(out, k.node_heading, k.nodes, nnp);
  conditions::mark_nodes(ms.IBT, k.nodes, nnp, k.code);

  SideTables st{k.M, k.IS, k.nodes, nnp};
  const int generated = conditions::generate_sides(s, st, nes);
  if (generated != nes) {
    out.write(k.count_message);
    throw Stop::written(k.count_message);
  }
  conditions::check_sides_set(s, st, nes);
  {
    // (1X,2(I5,5X,I5,3X,I5,3X,I5,5X)); the blanks after the last side of a
    // line are not written
    Table t(out,
            std::string(" \n\n\n      ") + k.side_title + "\n\n " +
                times(2, " SIDE   ELEMENT   NODE1   NODE2     "),
            false);
    std::string line;
    for (int j = 1; j <= nes; j += 2) {
      line.assign(1, ' ');
      for (int i = j; i <= std::min(j + 1, nes); ++i) {
        if (i > j) line.append(5, ' ');
        put_int(line, i, 5);
        line.append(5, ' ');
        put_int(line, k.M(i), 5);
        line.append(3, ' ');
        put_int(line, k.IS(1, i), 5);
        line.append(3, ' ');
        put_int(line, k.IS(2, i), 5);
      }
      t.write_line(line);
    }
  }
  conditions::match_sides(
      index, ms.ISB, st, nes,
      [&](int j, int l) {
        for (int r = 1; r <= 3; ++r) k.DCOS(r, j) = ms.DCOSLB(r, l);
      },
      [&](int j, int I, int J, int NI, int NJ, int M) {
        const std::string text =
            k.one_line
                ? fortran_format("(6X,I5,2A,5I5,A)", {j, std::string_view(k.missing),
                                                      " I,J,NI,NJ,MI =", I, J, NI, NJ, M,
                                                      " STOP ***"})
                : fortran_format("(1X,I5,A)", {j, std::string_view(k.missing)}) + "\n" +
                      fortran_format("(1X,A,5I5,A)",
                                     {"I,J,NI,NJ,MI =", I, J, NI, NJ, M, "  STOP ****"});
        out.write(text);
        throw Stop::written(text);
      });
  Table t(out,
          std::string(" \n\n  ") + k.matched_title +
              "\n\n        MP    M  NP1  NP2 L1 L2   DL(MP)  DCOSX(MP)  DCOSZ(MP)  ",
          true);
  // (5X,4I5,2I3,1P,3D11.3)
  std::string line;
  for (int j = 1; j <= nes; ++j) {
    line.assign(5, ' ');
    put_int(line, j, 5);
    put_int(line, k.M(j), 5);
    put_int(line, k.IS(1, j), 5);
    put_int(line, k.IS(2, j), 5);
    put_int(line, k.IS(3, j), 3);
    put_int(line, k.IS(4, j), 3);
    put_1p_d11_3(line, k.DCOS(3, j));
    put_1p_d11_3(line, k.DCOS(1, j));
    put_1p_d11_3(line, k.DCOS(2, j));
    t.write_line(line);
  }
}

const std::string kFlowInType =
    pair_heading(" \n\n      --- TYPE OF FLOW-IN TEMPERATURE ---\n", "   MP CTYP  ");

std::string node_heading(const char* title, const char* column) {
  return pair_heading(std::string(" \n           ") + title + "\n", column);
}

void variable(Model& m, const BoundaryIndex& index) {
  auto& h = m.st.heat;
  auto& c = m.tbc;
  const auto& x = m.mx;
  HeatSideKind k{"VARIABLE BOUNDARY CONDITIONS",
                 {{"NVEST", &c.NVEST, "MXVEST", x.MXVEST, true},
                  {"NVNPT", &c.NVNPT, "MXVNPT", x.MXVNPT},
                  {"NVPRT", &c.NVPRT, "MXVPRT", x.MXVPRT},
                  {"NVDPT", &c.NVDPT, "MXVDPT", x.MXVDPT}},
                 "  **** VARIABLE BOUNDARY CONDITIONS ****",
                 {"NO. OF VARIABLE BOUNDARY ELEMENT-SIDES . . . . . . ",
                  "NO. OF VARIABLE BOUNDARY NODE POINTS . . . . . . . ",
                  "NO. OF INCOMING CON. PROF. FOR VARIABLE BOUNDARY . ",
                  "NO. OF DATA POINTS ON EACH NVPR PROFILES . . . . . "},
                 "",
                 "--- INCOMING TEMPERATURE PROFILE ---",
                 h.TTVBF,
                 h.TVBF,
                 h.IVTYPT,
                 "IVTYPT",
                 x.MXVEST,
                 kFlowInType,
                 h.NPVBT,
                 "NPVBT ",
                 x.MXVNPT,
                 node_heading("--- LIST OF VB-NODAL POINTS ---", "   NP NPVB  "),
                 2,
                 h.MVEST,
                 h.ISVT,
                 h.DCOSLVT,
                 " \n     ERROR IN READING TRANSPORT VARIABLE ELEMENT SIDES",
                 "--- V.B ELEMENT-SIDES INFORMATION ---",
                 "*** COMPUTED VARIABLE ELEMENT SIDE INFORMATION ***",
                 true,
                 "-TH TRANSPORT VARIABLE SIDE IS NOT ONE OF THE BOUNDARY SIDES;"};
  side_kind(m, index, k);
}

void cauchy(Model& m, const BoundaryIndex& index) {
  auto& h = m.st.heat;
  auto& c = m.tbc;
  const auto& x = m.mx;
  HeatSideKind k{"CAUCHY BOUNDARY CONDITIONS",
                 {{"NCEST", &c.NCEST, "MXCEST", x.MXCEST, true},
                  {"NCNPT", &c.NCNPT, "MXCNPT", x.MXCNPT},
                  {"NCPRT", &c.NCPRT, "MXCPRT", x.MXCPRT},
                  {"NCDPT", &c.NCDPT, "MXCDPT", x.MXCDPT}},
                 "     **** CAUCHY BOUNDARY CONDITIONS ****",
                 {"NO. OF CAUCHY ELEMENT SIDES, NCES  . . . . . . . . ",
                  "NO. OF CAUCHY NODAL POINTS, NCNP . . . . . . . . . ",
                  "NO. OF CAUCHY FLUX PROFILES, NCPR  . . . . . . . . ",
                  "NO. OF DATA POINTS ON CAUCHY FLUX PROFILES, NCDP . "},
                 "\n",
                 "--- CONCENTRATION PROFILE ---",
                 h.TTCBF,
                 h.TCBF,
                 h.ICTYPT,
                 "ICTYPT",
                 x.MXCEST,
                 kFlowInType,
                 h.NPCBT,
                 "NPCBT ",
                 x.MXCNPT,
                 node_heading("--- LIST OF C.B-NODAL POINTS ---", "   NP NPCB  "),
                 3,
                 h.MCEST,
                 h.ISCT,
                 h.DCOSLCT,
                 "\n\n\n ERROR IN READING CAUCHY  ELEMENT SIDE: STOP\n\n",
                 "--- C.B ELEMENT-SIDES INFORMATION ---",
                 "*** COMPUTED CAUCHY ELEMENT SIDE INFORMATION ***",
                 false,
                 "-TH  CAUCHY SIDE IS NOT ONE OF THE BOUNDARY SIDES;"};
  side_kind(m, index, k);
}

void neumann(Model& m, const BoundaryIndex& index) {
  auto& h = m.st.heat;
  auto& c = m.tbc;
  const auto& x = m.mx;
  HeatSideKind k{"NEUMANN BOUNDARY CONDITIONS",
                 {{"NNEST", &c.NNEST, "MXNEST", x.MXNEST, true},
                  {"NNNPT", &c.NNNPT, "MXNNPT", x.MXNNPT},
                  {"NNPRT", &c.NNPRT, "MXNPRT", x.MXNPRT},
                  {"NNDPT", &c.NNDPT, "MXNDPT", x.MXNDPT}},
                 "     **** NEUMANN BOUNDARY CONDITIONS ****",
                 {"NO. OF NEUMANN ELEMENT SIDES, NNES . . . . . . . . ",
                  "NO. OF NEUMANN NODAL POINTS, NNNP  . . . . . . . . ",
                  "NO. OF NEUMANN FLUX PROFILES, NNPR . . . . . . . . ",
                  "NO. OF DATA POINTS ON NEUMANN FLUX PROFILES, NNDP. "},
                 "\n",
                 "--- CONCENTRATION PROFILE ---",
                 h.TTNBF,
                 h.TNBF,
                 h.INTYPT,
                 "INTYPT",
                 x.MXNEST,
                 " \n\n          GLOBAL NODAL NUMBER AND PROFILE TYPES\n\n     " +
                     times(3, "    I NPNB CTYP     ") + "\n",
                 h.NPNBT,
                 "NPNBT ",
                 x.MXNNPT,
                 node_heading("--- LIST OF N.B-NODAL POINTS ---", "   NP NPNB  "),
                 4,
                 h.MNEST,
                 h.ISNT,
                 h.DCOSLNT,
                 "\n\n\n ERROR IN READING NEUMANN  ELEMENT SIDE: STOP\n\n",
                 "--- N.B ELEMENT-SIDES INFORMATION ---",
                 "*** COMPUTED NEUMANN ELEMENT SIDE INFORMATION ***",
                 false,
                 "-TH NEUMANN SIDE IS NOT ONE OF THE BOUNDARY SIDES;"};
  side_kind(m, index, k);
}

void dirichlet(Model& m) {
  auto& h = m.st.heat;
  auto& c = m.tbc;
  const auto& x = m.mx;
  const Section s(m, m.fid.IUNIT_HEAT, kDeck, "DIRICHLET BOUNDARY CONDITIONS");
  s.title();
  conditions::read_counts(s, {{"NDNPT", &c.NDNPT, "MXDNPT", x.MXDNPT, true},
                              {"NDPRT", &c.NDPRT, "MXDPRT", x.MXDPRT},
                              {"NDDPT", &c.NDDPT, "MXDDPT", x.MXDDPT}});
  if (c.NDNPT <= 0) return;
  Unit& out = s.out;
  const char* const labels[3] = {"NO. OF DIRICHLET NODAL POINTS  . . . . . . . . . . ",
                                 "NO. OF DIRICHLET BOUNDARY CONDIITION PROFILES  . . ",
                                 "NO. OF DIRICHLET DATA POINTS IN EACH PROFILE . . . "};
  const int values[3] = {c.NDNPT, c.NDPRT, c.NDDPT};
  count_block(out, "  **** DIRICHLET BOUNDARY CONDITIONS ****", labels, values, 3, "");
  out.write(" \n\n      --- DIRICHLET CONCENTRATION PROFILES ---");
  conditions::read_profiles(s, heat_profiles(11, " DCON ", " ---- "), h.TTDBF, h.TDBF, c.NDPRT,
                            c.NDDPT);
  conditions::read_profile_numbers(s, "IDTYPT", h.IDTYPT, x.MXDNPT, c.NDNPT, 0, c.NDPRT);
  pair_table(out,
             pair_heading(" \n\n      --- CONCENTRATION TYPE OF DIRICHLET NODES\n", "   NP CTYP  "),
             h.IDTYPT, c.NDNPT);
  conditions::read_node_list(s, "NPDBT ", h.NPDBT, x.MXDNPT, c.NDNPT);
  pair_table(out, pair_heading(" \n\n      --- NODE NUMBER OF DIRICHLET NODES\n", "   NP NPDB  "),
             h.NPDBT, c.NDNPT);
  conditions::mark_nodes(m.st.mesh.IBT, h.NPDBT, c.NDNPT, 1);
}

}  // namespace

void TBCDAT(Model& m) {
  const BoundaryIndex index(m);
  variable(m, index);
  cauchy(m, index);
  neumann(m, index);
  dirichlet(m);
}

}  // namespace qwm
