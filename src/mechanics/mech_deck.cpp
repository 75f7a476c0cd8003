// The geomechanics deck after its header: gravity, material table, options
// and the four boundary-condition sections, with their echo.
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/fields.hpp"
#include "core/format.hpp"
#include "core/listread.hpp"
#include "core/stop.hpp"
#include "mechanics/deck_support.hpp"
#include "mechanics/mech_input.hpp"
#include "mechanics/side_records.hpp"
#include "setup/model.hpp"
#include "setup/readseq.hpp"

namespace qwm {

namespace {

using mech_deck::Deck;
using mech_deck::paged_table;
using mech_deck::SideIndex;
using mech_deck::str;
using mech_deck::value_lines;

// The Neumann sides of the linear model: messages in I8, on the console too.
constexpr mech_deck::SideTexts kNeumannSides = {
    "NNES",
    "NNNP",
    "ERROR IN READING NEUMANN ELEMENT SIDE",
    true,
    "-TH NEUMANN SIDE IS NOT ONE OF THE BOUNDARY SIDES;",
    "*",
    8,
    true};

// Lower bound of NMPPMG in read_materials; it also guarantees that columns 1, 2, 4 and 5, which
// are checked there after the read, came from the deck.
constexpr int kMinProperties = 9;  // columns of PROPG that the mechanics reads

// -------------------------------------------------------------- echo blocks

void profile_block(Unit& pr, int p, const RArr3& T, const RArr3& V, int points, int c,
                   std::string_view kind) {
  // Prints the time and value of each point as a pair, three pairs to a line, which is why the
  // heading is built three times. With the kind " HEAD " one group is 4 + 4 + 6 + 6 + 2 = 22
  // characters wide, the width of two D11.3 fields.
  pr.write("*");
  pr.fmt("(5X,A,I2)", {"PROFILE NO.", p});
  std::string head, rule;
  for (int k = 0; k < 3; ++k) {
    head += std::string(4, ' ') + "TIME" + std::string(6, ' ') + std::string(kind) + "  ";
    rule += std::string(4, ' ') + "----" + std::string(6, ' ') + " ---- " + "  ";
  }
  pr.write(head);
  pr.write(rule);
  std::vector<FmtArg> v;
  v.reserve(static_cast<std::size_t>(2 * std::max(points, 0)));
  for (int j = 1; j <= points; ++j) {
    v.emplace_back(T(j, p, c));
    v.emplace_back(V(j, p, c));
  }
  static const FortranFormat f("(1P,6D11.3)");
  value_lines(pr, f, v, 6, 1);
}

// Node number and profile number of every node of a section, three to a line.
void node_table(Unit& pr, std::string_view title, int count, const IArr2& node,
                const IArr2& profile, int c) {
  // Rounds up to whole lines: count = 7 gives 3 lines, and the third runs from i = 7 to min(9, 7)
  // = 7. The 8-character fields and the 5 blanks between groups follow the heading text, so both
  // have to change together.
  const int lines = (count + 2) / 3;
  std::string text;
  paged_table(
      lines, [&] { mech_deck::table_header(pr, "*", title, "       I    NPDB    DTYP     ", 3); },
      [&](int l) {
        text.assign(5, ' ');
        for (int i = 3 * l - 2; i <= std::min(3 * l, count); ++i) {
          if (i > 3 * l - 2) text.append(5, ' ');
          put_int(text, i, 8);
          put_int(text, node(i, c), 8);
          put_int(text, profile(i, c), 8);
        }
        pr.write(text);
      });
}

// --------------------------------------------------------------- materials

void read_materials(Deck& d, RArr2& PROPG) {
  Model& m = d.m;
  auto& mc = m.addon.mech;
  const int NMAT = m.opt.NMAT;
  constexpr std::string_view sec = "MATERIAL SECTION";

  d.title(sec);
  ListRead{d.in}(mc.NMPPMG, Deck::item("NMPPMG", sec, "NMPPMG record"));
  d.pr.write(" *** MATERIAL PROPERTIES *** ");
  d.pr.fmt("(5X,A,I5)", {"NUMBER OF DIFFERENT MATERIALS, NMAT. . . . . . . ..", NMAT});
  d.pr.fmt("(5X,A,I5)", {"NUMBER OF MATERIAL PROPERTIES PER MATERIAL, NMPPMG.", mc.NMPPMG});
  d.pr.write("");
  d.check(sec, "NMPPMG record", "NMPPMG", mc.NMPPMG, kMinProperties, m.maxima.MXMATG,
          "9 .. MXMATG = " + str(m.maxima.MXMATG) + " (columns of PROPG)");
  // NMAT is not read in this section, but it limits the rows of PROPG written below, so it is
  // bounded here; 0 passes and leaves no material record to read.
  d.check(sec, "NMPPMG record", "NMAT", NMAT, 0, m.maxima.MXMAT,
          "0 .. MXMAT = " + str(m.maxima.MXMAT) + " (rows of PROPG)");

  static const FortranFormat f("(1P,5D12.4)");
  std::vector<FmtArg> echo;
  echo.reserve(static_cast<std::size_t>(mc.NMPPMG));
  for (int mt = 1; mt <= NMAT; ++mt) {
    const std::string record = "material record " + str(mt);
    {
      // One reader takes the NMPPMG values of the material in column order; the block ends it
      // before the echo and before the next material opens its own.
      ListRead r(d.in);
      const std::string it = Deck::item("PROPG", sec, record);
      for (int j = 1; j <= mc.NMPPMG; ++j) {
        r(PROPG(mt, j), it);
      }
    }
    // The echo goes out before the checks, so the printout also shows the values of a material
    // that is then refused.
    echo.clear();
    for (int j = 1; j <= mc.NMPPMG; ++j) echo.emplace_back(PROPG(mt, j));
    value_lines(d.pr, f, echo, 5, 2);
    // Young's modulus divides no stress but a zero or negative one leaves the
    // stiffness singular or indefinite; porosity is a fraction of the volume
    // and the solid density a mass per volume.
    const std::string_view names[] = {"Young's modulus E (column 1)", "", "", "porosity (column 4)",
                                      "solid density (column 5)"};
    // The name table is indexed by col - 1 and is blank for columns 2 and 3, so this serves
    // columns 1, 4 and 5; the Poisson ratio has its own message below.
    const auto value = [&](int col) {
      return std::string(names[col - 1]) + " =" + fortran_format("(1PE13.5)", {PROPG(mt, col)});
    };
    // This test and the next two are negated so that a NaN, for which the comparisons are false,
    // is refused as well. A porosity of exactly 0 or 1 and a density of 0 pass.
    if (!(PROPG(mt, 1) > 0.0)) d.refuse(sec, record, value(1) + " is not positive");
    if (!(PROPG(mt, 4) >= 0.0 && PROPG(mt, 4) <= 1.0))
      d.refuse(sec, record, value(4) + " is outside 0 .. 1");
    if (!(PROPG(mt, 5) >= 0.0)) d.refuse(sec, record, value(5) + " is negative");
    // AK_LINR divides by nu + 1 and by 1 - 2 nu, so -1 and 0.5 themselves must be excluded: at 0.5
    // the second divisor is 1 - 1 = 0.
    const double r = PROPG(mt, 2);
    // Written so that a NaN is refused too.
    if (!(r > -1.0 && r < 0.5)) {
      d.pr.write(" ");
      d.pr.fmt("(1X,A)",
               {"ERROR:POISSON'S RATIO for isotropic materials should be < 0.5 and > -1: STOP"});
      d.pr.write("");
      throw Stop(
          list_format({"ERROR: POISSON'S RATIO for isotropic materials should be < 0.5 and > -1"}) +
          "\n Poisson's ratio (column 2) =" + fortran_format("(1PE13.5)", {r}) + ", " +
          Deck::item("PROPG", sec, record) + " of geomechanics deck " + d.m.fid.FNAME_GMECH);
    }
  }
}

void read_options(Deck& d) {
  auto& mc = d.m.addon.mech;
  constexpr std::string_view sec = "OPTIONS SECTION", rec = "options record";
  d.title(sec);
  // The calls are chained on one reader, so the four values belong to one list read, in the order
  // IQUARG, NPITERG, IPNTGG, IGRAV.
  ListRead{d.in}(mc.IQUARG, Deck::item("IQUARG", sec, rec))(mc.NPITERG,
                                                            Deck::item("NPITERG", sec, rec))(
      mc.IPNTGG, Deck::item("IPNTGG", sec, rec))(mc.IGRAV, Deck::item("IGRAV", sec, rec));
  d.pr.write(" ");
  d.pr.fmt("(1X,A,I5)", {"INTEGRATION QUADRATURE INDICATOR, IQUARG . . ..........", mc.IQUARG});
  d.pr.fmt("(1X,A,I5)", {"NO. OF ITERATIONS FOR SOLVING MATRIX EQ, NPITERG. . . .", mc.NPITERG});
  d.pr.fmt("(1X,A,I5)", {"MATRIX SOLVER INDICATOR FOR GMECH_LINR, IPNTGG. . . . .", mc.IPNTGG});
  d.pr.fmt("(1X,A,I5)", {"GRAVITY TERM CONTROL, IGRAV . . . . . . . . . . . . . .", mc.IGRAV});
  d.pr.write("");
  // Q2GB takes any code other than 21 and 22 as integration at the ends, so a mistyped code would
  // silently change the loads if it passed here.
  const int q = mc.IQUARG;
  if (q != 11 && q != 12 && q != 21 && q != 22)
    d.refuse(sec, rec, "IQUARG = " + str(q) + " is none of 11, 12, 21, 22");
  // The iterative solvers would return the load, the start vector or one
  // iteration as the displacements.
  if (mc.IPNTGG >= 2 && mc.IPNTGG <= 4 && mc.NPITERG < 1)
    d.refuse(sec, rec,
             "NPITERG = " + str(mc.NPITERG) +
                 " is below 1 for the iterative solver IPNTGG = " + str(mc.IPNTGG));
}

// ---------------------------------------------------------- boundary sections

const char* component_letter(int c) { return c == 1 ? "X" : "Z"; }

// One profile record per profile, each echoed when read.
void read_profiles(Deck& d, std::string_view sec, int profiles, int points, RArr3& T, RArr3& V,
                   int c, std::string_view kind) {
  // Echoing inside the loop means that when record p stops the run, the printout already holds
  // profiles 1 to p - 1.
  for (int p = 1; p <= profiles; ++p) {
    mech_deck::read_profile_record(d, sec, p, points, T, V, c);
    profile_block(d.pr, p, T, V, points, c, kind);
  }
}

// The node record (nodes of the mesh) and the profile numbers of a section
// (generation records, profiles 1..profiles).  A prescribed node listed twice
// must keep one profile (its equation and its neighbours' right sides would
// disagree); a Neumann node may be listed twice, each listing giving the
// traction of the sides that use its position.
void read_nodes(Deck& d, std::string_view sec, int count, int profiles, IArr2& node, IArr2& profile,
                int c, std::string_view node_name, std::string_view profile_name,
                std::string_view profile_count, std::string_view node_count, int extent,
                bool one_profile) {
  // The node numbers stay in a local list until the profile numbers are read; the second call
  // receives that list and is the one given the node and profile tables. Dirichlet sections pass
  // one_profile = true, Neumann sections false.
  const std::vector<int> nodes = mech_deck::read_node_record(d, sec, count, node_name);
  mech_deck::read_profile_numbers(d, sec, nodes, profiles, node, profile, c, profile_name,
                                  profile_count, node_count, extent, one_profile);
}

// One count of a section's count record: its name, echo label, value and
// the table extent that bounds it.
struct Count {
  const char* name;
  const char* label;
  // Bound to an entry of m.addon.mech, so the read in read_counts stores straight into the model
  // and the checks see the new value.
  int& value;
  const char* max_name;
  int max;
};

// Title line, count record and count block of a section; true when the
// section goes on (its first count is positive), after every count has been
// checked against its table (the first from 1, the others from 0).
bool read_counts(Deck& d, const std::string& sec, const std::string& heading,
                 std::span<const Count> counts) {
  constexpr std::string_view rec = "count record";
  d.title(sec);
  {
    ListRead r(d.in);
    for (const Count& c : counts) r(c.value, Deck::item(c.name, sec, rec));
  }
  d.pr.write("*");
  d.pr.write(std::string(5, ' ') + heading);
  for (const Count& c : counts) d.pr.fmt("(5X,A,I8)", {c.label, c.value});
  d.pr.write("");
  d.pr.write("");
  // A first count of 0 or less is a normal end of the section: the other counts stay unchecked and
  // the caller returns without reading further, so the deck holds just the title and the count
  // record for it.
  if (counts[0].value <= 0) return false;
  for (const Count& c : counts) {
    // The first count is recognised by its address, since c refers into the span.
    const int lower = &c == &counts[0] ? 1 : 0;
    d.check(sec, rec, c.name, c.value, lower, c.max,
            str(lower) + " .. " + c.max_name + " = " + str(c.max));
  }
  return true;
}

void read_dirichlet(Deck& d, int c, RArr3& THDBG, RArr3& HDBGG, IArr2& NPDBG, IArr2& IDTYPG) {
  Model& m = d.m;
  auto& mc = m.addon.mech;
  const int k = c - 1;
  const std::string sec = std::string(component_letter(c)) + "-DIRICHLET SECTION";
  const auto& x = m.maxima;
  // Cleared first and set to 1 on the last line, so a section that ends early or stops the run
  // leaves it 0; GBC_LINR skips a component whose flag is 0.
  mc.dirichlet_read[k] = 0;
  const Count counts[] = {{"NDNPG", "NO. OF DIRICHLET NODES, NDNP . . . . . . . . . . . ",
                           mc.NDNPG[k], "MXDNPG", x.MXDNPG},
                          {"NDPRG", "NO. OF DIRICHLET PROFILES, NDPR  . . . . . . . . . ",
                           mc.NDPRG[k], "MXDPRG", x.MXDPRG},
                          {"NDDPG", "NO. OF DATA POINTS ON DIRICHLET PROFILES, NDDP . . ",
                           mc.NDDPG[k], "MXDDPG", x.MXDDPG}};
  if (!read_counts(d, sec,
                   std::string("**** DIRICHLET BOUNDARY CONDITIONS OF U") + component_letter(c) +
                       "****",
                   counts))
    return;

  read_profiles(d, sec, mc.NDPRG[k], mc.NDDPG[k], THDBG, HDBGG, c, " HEAD ");
  read_nodes(d, sec, mc.NDNPG[k], mc.NDPRG[k], NPDBG, IDTYPG, c, "NPDBG", "IDTYPG", "NDPRG",
             "NDNPG", x.MXDNPG, true);
  node_table(d.pr, "***DIRICHLET GLOBAL NODAL NUMBER AND PROFILE TYPES***", mc.NDNPG[k], NPDBG,
             IDTYPG, c);
  mc.dirichlet_read[k] = 1;
}

// Lists the sides as read_side_records left them, before match_sides runs. The last line is cut at
// NNES: with 4 sides the second line holds side 4 alone.
void side_table(Unit& pr, int NNES, const IArr2& MNESG, const IArr3& ISNG, int c) {
  std::string text;
  paged_table((NNES + 2) / 3,
              [&] {
                mech_deck::table_header(pr, "*", "***NEUMANN ELEMENT SIDE DATA***",
                                        "       MP     M      CNP1     CNP2", 3);
              },
              [&](int l) {
                text.assign(5, ' ');
                for (int s = 3 * l - 2; s <= std::min(3 * l, NNES); ++s) {
                  if (s > 3 * l - 2) text.append(2, ' ');
                  put_int(text, s, 8);
                  put_int(text, MNESG(s, c), 8);
                  put_int(text, ISNG(1, s, c), 8);
                  put_int(text, ISNG(2, s, c), 8);
                }
                pr.write(text);
              });
}

// Lists the sides after match_sides, one to a line, with rows 3 and 4 of ISNG and the DCSLNG
// values. The integer widths 8, 8, 8, 8, 3, 3 add up to the 38 characters of the heading up to L2.
void computed_side_table(Unit& pr, int NNES, const IArr2& MNESG, const IArr3& ISNG,
                         const RArr3& DCSLNG, int c) {
  std::string text;
  paged_table(
      NNES,
      [&] {
        pr.write("*");
        pr.write("");
        pr.write(std::string(10, ' ') + "*** COMPUTED NEUMANN ELEMENT SIDES ***");
        pr.write("");
        pr.write(std::string(5, ' ') +
                 "      MP       M    CNP1    CNP2 L1 L2    DL(MP)   DCOSXN(MP) DCOSZM(MP)");
      },
      [&](int s) {
        text.assign(5, ' ');
        put_int(text, s, 8);
        put_int(text, MNESG(s, c), 8);
        put_int(text, ISNG(1, s, c), 8);
        put_int(text, ISNG(2, s, c), 8);
        put_int(text, ISNG(3, s, c), 3);
        put_int(text, ISNG(4, s, c), 3);
        // The length is row 3 of DCSLNG but is printed ahead of the two cosines; GBC_LINR takes
        // its side length from the same row.
        put_d11_3(text, DCSLNG(3, s, c));
        put_d11_3(text, DCSLNG(1, s, c));
        put_d11_3(text, DCSLNG(2, s, c));
        pr.write(text);
      });
}

// Reads one component's tractions in a fixed order: the node list must stand before the sides,
// whose ends are positions in it, and match_sides needs both, together with the mesh's boundary
// sides, before DCSLNG can be printed.
void read_neumann(Deck& d, int c, const SideIndex& index, const IArr2& ISB, const RArr2& DCOSLB,
                  RArr3& TQNBG, RArr3& QNBGG, IArr2& NPNBG, IArr2& INTYPG, IArr3& ISNG,
                  IArr2& MNESG, RArr3& DCSLNG) {
  Model& m = d.m;
  auto& mc = m.addon.mech;
  const int k = c - 1;
  const std::string sec = std::string(component_letter(c)) + "-NEUMANN SECTION";
  const auto& x = m.maxima;
  mc.neumann_read[k] = 0;
  const Count counts[] = {{"NNESG", "NO. OF NEUMANN ELEMENT SIDES, NNES . . . . . . . . ",
                           mc.NNESG[k], "MXNESG", x.MXNESG},
                          {"NNNPG", "NO. OF NEUMANN NODAL POINTS, NNNP  . . . . . . . . ",
                           mc.NNNPG[k], "MXNNPG", x.MXNNPG},
                          {"NNPRG", "NO. OF NEUMANN FORCE PROFILES, NNPR . . . . . . . . ",
                           mc.NNPRG[k], "MXNPRG", x.MXNPRG},
                          {"NNDPG", "NO. OF DATA POINTS ON NEUMANN FORCE PROFILES, NNDP. ",
                           mc.NNDPG[k], "MXNDPG", x.MXNDPG}};
  if (!read_counts(d, sec,
                   std::string("**** ") + component_letter(c) + "-NEUMANN BOUNDARY CONDITIONS ****",
                   counts))
    return;

  read_profiles(d, sec, mc.NNPRG[k], mc.NNDPG[k], TQNBG, QNBGG, c, " FORCE ");
  read_nodes(d, sec, mc.NNNPG[k], mc.NNPRG[k], NPNBG, INTYPG, c, "NPNBG", "INTYPG", "NNPRG",
             "NNNPG", x.MXNNPG, false);
  node_table(d.pr, "***NEUMANN GLOBAL NODAL NUMBER AND PROFILE TYPES***", mc.NNNPG[k], NPNBG,
             INTYPG, c);
  mech_deck::read_side_records(d, sec, kNeumannSides, c, mc.NNESG[k], mc.NNNPG[k], MNESG, ISNG);
  side_table(d.pr, mc.NNESG[k], MNESG, ISNG, c);
  mech_deck::match_sides(d, sec, kNeumannSides, c, mc.NNESG[k], index, ISB, NPNBG, MNESG, ISNG,
                         &DCOSLB, &DCSLNG);
  computed_side_table(d.pr, mc.NNESG[k], MNESG, ISNG, DCSLNG, c);
  // Set last, because GBC_LINR reads INTYPG, ISNG and DCSLNG of a component as soon as its flag is
  // 1 and NNNPG is not 0.
  mc.neumann_read[k] = 1;
}

}  // namespace

void GBCDAT_LINR(Model& m, const IArr1& MBES, const RArr2& DCOSLB, const IArr2& ISB, RArr3& THDBG,
                 RArr3& HDBGG, IArr2& NPDBG, IArr2& IDTYPG, RArr3& TQNBG, RArr3& QNBGG,
                 IArr2& NPNBG, IArr2& INTYPG, IArr3& ISNG, IArr2& MNESG, RArr3& DCSLNG) {
  // A second Deck on the same units: it holds references, so reading goes on where the caller's
  // Deck stopped.
  Deck d(m);
  for (int c = 1; c <= 2; ++c) read_dirichlet(d, c, THDBG, HDBGG, NPDBG, IDTYPG);
  const SideIndex index(m.gen.NEL, m.setup_values.NBES, [&](int t) { return MBES(t); });
  for (int c = 1; c <= 2; ++c)
    read_neumann(d, c, index, ISB, DCOSLB, TQNBG, QNBGG, NPNBG, INTYPG, ISNG, MNESG, DCSLNG);
}

void PRE_GMECH_LINR(Model& m, const IArr1& MBES, const RArr2& DCOSLB, const IArr2& ISB,
                    RArr2& PROPG, RArr3& THDBG, RArr3& HDBGG, IArr2& NPDBG, IArr2& IDTYPG,
                    RArr3& TQNBG, RArr3& QNBGG, IArr2& NPNBG, IArr2& INTYPG, IArr3& ISNG,
                    IArr2& MNESG, RArr3& DCSLNG, RArr2& DSPLMT) {
  Deck d(m);
  // The elements of the mechanics add no hoop strain, so every axisymmetric
  // result would be wrong.
  if (m.tilt.CYLIND != 0.0) {
    // Raised before the first deck record is read, and it names the mesh file instead of the deck.
    const std::string msg =
        list_format({"ERROR! LINEAR ELASTIC GMECH NEEDS A PLANE SECTION, CYLIND=", m.tilt.CYLIND}) +
        "\n MESH FILE " + m.fid.FNAME_MESH;
    d.pr.write(msg);
    throw Stop(msg);
  }

  constexpr std::string_view sec = "GRAVITY SECTION";
  d.title(sec);
  // A reference into the model, so the read stores gravity where the nonlinear assembly's gather
  // also takes it from.
  double& GRAV = m.addon.grav.GRAV;
  ListRead{d.in}(GRAV, Deck::item("GRAV", sec, "gravity record"));
  d.pr.list({"GRAVITY CONSTANT = ", GRAV});

  // The calls follow the order of the deck: materials, options, boundary sections. Swapping them
  // would read one section's records as another's.
  read_materials(d, PROPG);
  read_options(d);
  GBCDAT_LINR(m, MBES, DCOSLB, ISB, THDBG, HDBGG, NPDBG, IDTYPG, TQNBG, QNBGG, NPNBG, INTYPG, ISNG,
              MNESG, DCSLNG);
  // Reached once the deck has been accepted, so a Stop above leaves DSPLMT as it was.
  DSPLMT.fill(0.0);
}

}  // namespace qwm
