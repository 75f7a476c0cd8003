// The boundary-condition blocks of the finite-strain model's deck section:
// per displacement component the prescribed displacements, the Cauchy and
// the Neumann conditions, with their echo, and the tie of every side or
// face to the mesh's boundary.
#include <algorithm>
#include <cassert>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/format.hpp"
#include "core/listread.hpp"
#include "core/stop.hpp"
#include "mechanics/deck_support.hpp"
#include "mechanics/nonlinear/deck.hpp"
#include "mechanics/side_records.hpp"
#include "setup/model.hpp"

namespace qwm {

namespace {

using mech_deck::Deck;
using mech_deck::paged_table;
using mech_deck::SideIndex;
using mech_deck::SideTexts;
using mech_deck::str;

const char* const kDirection[3] = {"X", "Y", "Z"};

// Name of component c's block: X, Z in 2-D; X, Y, Z in 3-D.
std::string block_name(const Model& m, int c, std::string_view kind) {
  // In 2-D the second component is labelled Z, so c = 2 cannot take its letter from kDirection; in
  // 3-D the same c gives Y.
  const char* letter = m.gen.NDIM == 2 && c == 2 ? "Z" : kDirection[c - 1];
  return std::string(letter) + "-" + std::string(kind) + " BLOCK";
}

// The side texts of the two side-carrying blocks.
constexpr SideTexts kCauchySides = {"NCES",
                                    "NCNP",
                                    " ERROR IN READING CAUCHY  ELEMENT SIDE: STOP",
                                    false,
                                    "-TH  CAUCHY SIDE IS NOT ONE OF THE BOUNDARY SIDES;",
                                    "0",
                                    5,
                                    false};
constexpr SideTexts kNeumannSides = {"NNES",
                                     "NNNP",
                                     "ERROR IN READING NEUMANN ELEMENT SIDE",
                                     false,
                                     "-TH NEUMANN SIDE IS NOT ONE OF THE BOUNDARY SIDES;",
                                     "0",
                                     5,
                                     true};

// One count of a block's count record with its echo label and its maximum.
struct Count {
  const char* name;
  const char* label;
  // Refers to the count in the model itself, so block_head can check all counts first and then
  // store them through this member.
  int& value;
  const char* max_name;
  int max;
};

// Title line, count record and count echo of a block.  Every count must lie
// in 0..its maximum (later steps loop over them, whether or not the block
// goes on); the counts are stored only once all of them passed.  True when
// the block goes on (its first count is positive).
bool block_head(Deck& d, const std::string& sec, std::string_view heading,
                std::span<const Count> counts) {
  constexpr std::string_view rec = "count record";
  d.title(sec);
  int read[4] = {0, 0, 0, 0};
  assert(counts.size() <= 4);
  {
    ListRead r(d.in);
    for (std::size_t i = 0; i < counts.size(); ++i)
      r(read[i], Deck::item(counts[i].name, sec, rec));
  }
  // The echo is printed before the range checks, so the listing shows the offending counts when
  // the run is refused.
  d.pr.write("1");
  d.pr.write(std::string(5, ' ') + std::string(heading));
  for (std::size_t i = 0; i < counts.size(); ++i) d.pr.fmt("(5X,A,I5)", {counts[i].label, read[i]});
  d.pr.write("");
  d.pr.write("");
  for (std::size_t i = 0; i < counts.size(); ++i)
    d.check(sec, rec, counts[i].name, read[i], 0, counts[i].max,
            "0 .. " + std::string(counts[i].max_name) + " = " + str(counts[i].max));
  // The counts are stored even when the block ends here: a record with 0 sides and 5 nodes leaves
  // the 5 in the model, while the first count sends the caller back.
  for (std::size_t i = 0; i < counts.size(); ++i) counts[i].value = read[i];
  return read[0] > 0;
}

// Profiles p = 1..profiles of component c, each echoed when read under the
// value column title.
void profiles(Deck& d, const std::string& sec, int count, int points, RArr3& T, RArr3& V, int c,
              std::string_view value_title) {
  static const FortranFormat values("(1P,6E11.3)");
  std::vector<FmtArg> v;
  for (int p = 1; p <= count; ++p) {
    mech_deck::read_profile_record(d, sec, p, points, T, V, c);
    d.pr.write("0");
    d.pr.fmt("(5X,A,I2)", {"PROFILE NO.", p});
    d.pr.fmt("(3(4X,A,6X,A,2X))", {"TIME", value_title, "TIME", value_title, "TIME", value_title});
    d.pr.fmt("(3(4X,A,6X,A,2X))", {"----", " ---- ", "----", " ---- ", "----", " ---- "});
    v.clear();
    // Time and value alternate in one flat list, so six numbers to a line make three pairs under
    // the three headings: 4 points give 8 numbers, a line of 6 and a line of 2.
    for (int j = 1; j <= points; ++j) {
      v.emplace_back(T(j, p, c));
      v.emplace_back(V(j, p, c));
    }
    mech_deck::value_lines(d.pr, values, v, 6, 1);
  }
}

// Entries i, node(i, c), profile(i, c), three to a line.
void node_echo(Unit& pr, int count, const IArr2& node, const IArr2& profile, int c,
               std::string_view columns) {
  paged_table((count + 2) / 3,
              [&] {
                mech_deck::table_header(pr, "0", "GLOBAL NODAL NUMBER AND PROFILE TYPES", columns,
                                        3);
              },
              [&](int l) {
                std::vector<FmtArg> v;
                for (int i = 3 * l - 2; i <= std::min(3 * l, count); ++i) {
                  v.emplace_back(i);
                  v.emplace_back(node(i, c));
                  v.emplace_back(profile(i, c));
                }
                pr.fmt("(1X,4X,3(3I5,5X))", v);
              });
}

// The side or face records of a block as read, three to a group.
void side_echo(Unit& pr, int NDIM, int count, const IArr2& ELEM, const IArr3& IS, int c,
               std::string_view title) {
  paged_table((count + 2) / 3,
              [&] { mech_deck::table_header(pr, "0", title, "   MP    M CNP1 CNP2  ", 3); },
              [&](int l) {
                std::vector<FmtArg> v;
                for (int s = 3 * l - 2; s <= std::min(3 * l, count); ++s) {
                  v.emplace_back(s);
                  // A 2-D side is shown as its element and two entries of IS; a 3-D face has four
                  // corner nodes and no element yet, so ELEM is not read there.
                  if (NDIM == 2) {
                    v.emplace_back(ELEM(s, c));
                    v.emplace_back(IS(1, s, c));
                    v.emplace_back(IS(2, s, c));
                  } else {
                    for (int r = 1; r <= 4; ++r) v.emplace_back(IS(r, s, c));
                  }
                }
                // A 3-D line fits two faces, so the third of each group passes to a further line
                // when the format is reused.
                pr.fmt(NDIM == 2 ? "(1X,4X,3(4I5,2X))" : "(1X,4X,2(5I5,5X))", v);
              });
}

// Three-dimensional face records (eleven integers, closed by a first item
// of 0): face s = s0 + k ds gets corners item(3 + r) + k item(7 + r),
// r = 1..4.  Refuses face numbers outside 1..count, faces left out or given
// twice, a count mismatch, and a corner (the fourth may be 0) that is not
// in the block's node list NP(1..positions, c).
void read_face_records(Deck& d, const std::string& sec, const SideTexts& t, int c, int count,
                       int positions, const IArr2& NP, IArr3& IS) {
  // The value -1 marks a face not yet given. No accepted corner can be -1, since corners are
  // 1..NNP or, for the fourth, 0.
  for (int s = 1; s <= count; ++s)
    for (int r = 1; r <= 4; ++r) IS(r, s, c) = -1;
  // One record holds the first face, the number n of further faces, the face step, four corners
  // and four corner steps. With 2 1 3 at its head it gives faces 2 and 5.
  int v[11] = {};
  std::int64_t generated = 0;
  const auto count_error = [&] { mech_deck::side_count_error(d, t); };
  // Corners must be nodes of this component's list, because face() in GBC looks up their
  // coefficients and profiles by their place in it.
  const auto listed = [&](int node) {
    for (int i = 1; i <= positions; ++i)
      if (NP(i, c) == node) return true;
    return false;
  };
  const std::string it = Deck::item("face generation value", sec, "face records");
  for (int record = 1;; ++record) {
    {
      ListRead r(d.in);
      // All eleven items are asked for before the first is tested, so the closing record goes
      // through the same read.
      for (int& x : v) r(x, it);
    }
    if (v[0] == 0) break;
    const int n = v[1];
    // A negative n generates no faces; the record is passed over but still counts in the record
    // number used by the messages.
    if (n < 0) continue;
    if (generated + n + 1 > count) count_error();
    const std::string rec = "face record " + str(record);
    // A first pass checks every face and corner of the record and a second one writes, so a
    // refused record has stored nothing in IS.
    for (int k = 0; k <= n; ++k) {
      // The step times k is formed in 64 bits because a step from the deck can carry it out of the
      // range of int; the writing pass uses plain int, as the results are then known to fit.
      const std::int64_t s = v[0] + static_cast<std::int64_t>(k) * v[2];
      if (s < 1 || s > count)
        d.refuse(sec, rec,
                 "face number " + str(s) + " (k = " + str(k) + ") is outside 1 .. " +
                     std::string(t.count_name) + " = " + str(count));
      for (int r = 1; r <= 4; ++r) {
        const std::int64_t node = v[2 + r] + static_cast<std::int64_t>(k) * v[6 + r];
        // A fourth corner of 0 makes the face a triangle; match_faces later reads the corner count
        // from it.
        if (r == 4 && node == 0) continue;
        // The range test comes first, so the narrowing to int for the list search only sees node
        // numbers in 1..NNP.
        if (node < 1 || node > d.m.gen.NNP || !listed(static_cast<int>(node)))
          d.refuse(sec, rec,
                   "corner " + str(r) + " of face " + str(s) + ", node " + str(node) +
                       ", is not in the block's node list");
      }
    }
    for (int k = 0; k <= n; ++k) {
      const int s = v[0] + k * v[2];
      for (int r = 1; r <= 4; ++r) IS(r, s, c) = v[2 + r] + k * v[6 + r];
    }
    generated += n + 1;
  }
  if (generated != count) count_error();
  // With the total equal to count, a face given twice must leave another one at -1. For a count of
  // 4, faces 1, 2, 3, 3 pass the total but face 4 is still unset.
  for (int s = 1; s <= count; ++s)
    if (IS(1, s, c) == -1)
      d.refuse(sec, "face records",
               "face " + str(s) + " is not generated (another face was generated twice)");
}

// Ties face s to the first boundary face with the same corners (any order,
// the same number): IS(5, s, c) = that face.
void match_faces(Deck& d, std::string_view kind, int c, int count, int NBES, const IArr2& ISB,
                 const IArr1& NPBB, IArr3& IS) {
  for (int s = 1; s <= count; ++s) {
    const int NV = IS(4, s, c) == 0 ? 3 : 4;
    int found = 0;
    for (int K = 1; K <= NBES && found == 0; ++K) {
      const int NB = ISB(4, K) == 0 ? 3 : 4;
      if (NB != NV) continue;
      int NJMJ[4] = {0, 0, 0, 0};
      // Rows 1..4 of ISB index the boundary node table, and NPBB turns them into global node
      // numbers, the numbering that the corners in IS use.
      for (int z = 1; z <= NB; ++z) NJMJ[z - 1] = NPBB(ISB(z, K));
      int hits = 0;
      // The test runs one way, from IS to the boundary face. With equal corner counts and distinct
      // corners, NV hits mean the same set: 12, 15, 18, 11 matches 11, 12, 15, 18.
      for (int w = 1; w <= NV; ++w) {
        bool in = false;
        for (int z = 0; z < NB; ++z) in = in || NJMJ[z] == IS(w, s, c);
        if (!in) break;
        ++hits;
      }
      if (hits == NV) found = K;
    }
    if (found == 0) {
      const std::string msg =
          "1\n" + fortran_format("(5X,A,I3,A)", {" CANNOT FIND A BOUNDARY SIDE COINCIDING WITH", s,
                                                 "-TH " + std::string(kind) + " SIDE-" +
                                                     kDirection[c - 1] + " DIR: STOP ***"});
      d.pr.write(msg);
      throw Stop::written(msg);
    }
    // GBC reads this row to find the element and its local face, so every face needs an entry
    // before the conditions are applied.
    IS(5, s, c) = found;
  }
}

// Sides (2-D) or faces (3-D) of a block: records, their echo, the tie to
// the boundary and, in 2-D, the computed echo (written by the caller).
struct SideBlock {
  const SideTexts& texts;
  std::string_view kind;        // "CAUCHY" or "NEUMANN"
  std::string_view data_title;  // echo title of the sides as read
};

void sides(Deck& d, const std::string& sec, const SideBlock& b, int c, int count, int positions,
           int NBES, const SideIndex& index, const IArr2& ISB, const IArr1& NPBB, const IArr2& NP,
           IArr2& ELEM, IArr3& IS, const RArr2* DLCSB, RArr3* DCSL) {
  const int NDIM = d.m.gen.NDIM;
  if (NDIM == 2) {
    mech_deck::read_side_records(d, sec, b.texts, c, count, positions, ELEM, IS);
    // The echo stands between the reading and the tie, so a side that finds no boundary partner
    // still appears in the listing as read.
    side_echo(d.pr, NDIM, count, ELEM, IS, c, b.data_title);
    mech_deck::match_sides(d, sec, b.texts, c, count, index, ISB, NP, ELEM, IS, DLCSB, DCSL);
  } else {
    // The 3-D branch leaves ELEM, DLCSB and DCSL alone: the element follows from the boundary face
    // stored in IS(5, s, c), and the side index is not needed.
    read_face_records(d, sec, b.texts, c, count, positions, NP, IS);
    side_echo(d.pr, NDIM, count, ELEM, IS, c, b.data_title);
    match_faces(d, b.kind, c, count, NBES, ISB, NPBB, IS);
  }
}

// The mesh tables the sides are matched against.
struct Boundary {
  int NBES;
  const RArr2& DLCSB;
  const IArr2& ISB;
  const IArr1& NPBB;
  const SideIndex& index;
};

void dirichlet(Deck& d, int c, RArr3& HDBFG, RArr3& THDBFG, IArr2& NPDBG, IArr2& IDTYPG) {
  Model& m = d.m;
  auto& mc = m.addon.mech;
  const auto& x = m.maxima;
  const int k = c - 1;
  const std::string sec = block_name(m, c, "DIRICHLET");
  // Cleared before the count record is read and set only at the end, so the flag stays 0 for a
  // block that ends at its counts.
  mc.dirichlet_read[k] = 0;
  // The node count comes first because block_head decides on the first count; the Cauchy and
  // Neumann blocks put their side count there instead.
  const Count counts[] = {{"NDNPG", "NO. OF DIRICHLET NODES, NDNP . . . . . . . . . . . ",
                           mc.NDNPG[k], "MXDNPG", x.MXDNPG},
                          {"NDPRG", "NO. OF DIRICHLET PROFILES, NDPR  . . . . . . . . . ",
                           mc.NDPRG[k], "MXDPRG", x.MXDPRG},
                          {"NDDPG", "NO. OF DATA POINTS ON DIRICHLET PROFILES, NDDP . . ",
                           mc.NDDPG[k], "MXDDPG", x.MXDDPG}};
  if (!block_head(d, sec, "**** DIRICHLET BOUNDARY CONDITIONS ****", counts)) return;
  profiles(d, sec, mc.NDPRG[k], mc.NDDPG[k], THDBFG, HDBFG, c, " HEAD ");
  const std::vector<int> nodes = mech_deck::read_node_record(d, sec, mc.NDNPG[k], "NPDBG");
  mech_deck::read_profile_numbers(d, sec, nodes, mc.NDPRG[k], NPDBG, IDTYPG, c, "IDTYPG", "NDPRG",
                                  "NDNPG", x.MXDNPG, false);
  // Echoes from the tables NPDBG and IDTYPG, so it has to follow read_profile_numbers, which
  // receives both.
  node_echo(d.pr, mc.NDNPG[k], NPDBG, IDTYPG, c, "   I NPDB DTYP     ");
  mc.dirichlet_read[k] = 1;
}

// The records are taken in deck order: counts, profiles, nodes, COED, COEN, profile numbers,
// sides. Moving a read changes which record feeds which table.
void cauchy(Deck& d, int c, const Boundary& bd, RArr2& COED, RArr2& COEN, RArr3& QCBFG,
            RArr3& TQCBFG, IArr2& NPCBG, IArr2& ICTYPG, IArr3& ISCG, IArr2& MCESG) {
  Model& m = d.m;
  NONLINEAR_GMECH& nonlinear = m.finite_strain;
  const auto& x = m.maxima;
  const int k = c - 1;
  const std::string sec = block_name(m, c, "CAUCHY");
  const Count counts[] = {{"NCESG", "NO. OF CAUCHY ELEMENT SIDES, NCES  . . . . . . . . ",
                           nonlinear.NCESG[k], "MXCESG", x.MXCESG},
                          {"NCNPG", "NO. OF CAUCHY NODAL POINTS, NCNP . . . . . . . . . ",
                           nonlinear.NCNPG[k], "MXCNPG", x.MXCNPG},
                          {"NCPRG", "NO. OF CAUCHY FLUX PROFILES, NCPR  . . . . . . . . ",
                           nonlinear.NCPRG[k], "MXCPRG", x.MXCPRG},
                          {"NCDPG", "NO. OF DATA POINTS ON CAUCHY FLUX PROFILES, NCDP . ",
                           nonlinear.NCDPG[k], "MXCDPG", x.MXCDPG}};
  if (!block_head(d, sec, "**** CAUCHY BOUNDARY CONDITIONS ****", counts)) return;
  const int NCNP = nonlinear.NCNPG[k];
  profiles(d, sec, nonlinear.NCPRG[k], nonlinear.NCDPG[k], TQCBFG, QCBFG, c, " FLUX ");
  const std::vector<int> nodes = mech_deck::read_node_record(d, sec, NCNP, "NPCBG");
  // Both records are read into local vectors of NCNP values, and the tables are written only after
  // COEN has passed its test for 0.
  std::vector<double> coed(static_cast<std::size_t>(NCNP)), coen(coed.size());
  {
    ListRead r(d.in);
    const std::string it = Deck::item("COED", sec, "COED record");
    for (double& v : coed) r(v, it);
  }
  {
    ListRead r(d.in);
    const std::string it = Deck::item("COEN", sec, "COEN record");
    for (double& v : coen) r(v, it);
  }
  // GBC divides every contribution of a Cauchy node by its COEN.
  for (int i = 1; i <= NCNP; ++i)
    if (coen[i - 1] == 0.0) d.refuse(sec, "COEN record", "COEN(" + str(i) + ") = 0");
  for (int i = 1; i <= NCNP; ++i) {
    COED(i, c) = coed[i - 1];
    COEN(i, c) = coen[i - 1];
  }
  mech_deck::read_profile_numbers(d, sec, nodes, nonlinear.NCPRG[k], NPCBG, ICTYPG, c, "ICTYPG",
                                  "NCPRG", "NCNPG", x.MXCNPG, false);
  node_echo(d.pr, NCNP, NPCBG, ICTYPG, c, "    I NPCB CTYP     ");
  const SideBlock b{kCauchySides, "CAUCHY", "CAUCHY ELEMENT SIDE DATA"};
  // No direction or length tables are passed for Cauchy sides, as GBC works out their length from
  // the node coordinates.
  sides(d, sec, b, c, nonlinear.NCESG[k], NCNP, bd.NBES, bd.index, bd.ISB, bd.NPBB, NPCBG, MCESG,
        ISCG, nullptr, nullptr);
  // The echo below lists the sides as they stand after the 2-D tie; for 3-D faces the echo of the
  // records as read is the only one.
  if (m.gen.NDIM != 2) return;
  const int NCES = nonlinear.NCESG[k];
  paged_table((NCES + 1) / 2,
              [&] {
                mech_deck::table_header(d.pr, "1", "*** COMPUTED CAUCHY ELEMENT SIDES ***",
                                        "   MP    M CNP1 CNP2   L1   L2 ", 2);
              },
              [&](int l) {
                std::vector<FmtArg> v;
                for (int s = 2 * l - 1; s <= std::min(2 * l, NCES); ++s) {
                  v.emplace_back(s);
                  v.emplace_back(MCESG(s, c));
                  for (int r = 1; r <= 4; ++r) v.emplace_back(ISCG(r, s, c));
                }
                d.pr.fmt("(1X,4X,2(6I5,1X))", v);
              });
}

void neumann(Deck& d, int c, const Boundary& bd, RArr3& QNBFG, RArr3& TQNBFG, IArr2& NPNBG,
             IArr2& INTYPG, IArr3& ISNG, IArr2& MNESG, RArr3& DCSLNG) {
  Model& m = d.m;
  auto& mc = m.addon.mech;
  const auto& x = m.maxima;
  const int k = c - 1;
  const std::string sec = block_name(m, c, "NEUMANN");
  mc.neumann_read[k] = 0;
  const Count counts[] = {{"NNESG", "NO. OF NEUMANN ELEMENT SIDES, NNES . . . . . . . . ",
                           mc.NNESG[k], "MXNESG", x.MXNESG},
                          {"NNNPG", "NO. OF NEUMANN NODAL POINTS, NNNP  . . . . . . . . ",
                           mc.NNNPG[k], "MXNNPG", x.MXNNPG},
                          {"NNPRG", "NO. OF NEUMANN FLUX PROFILES, NNPR . . . . . . . . ",
                           mc.NNPRG[k], "MXNPRG", x.MXNPRG},
                          {"NNDPG", "NO. OF DATA POINTS ON NEUMANN FLUX PROFILES, NNDP. ",
                           mc.NNDPG[k], "MXNDPG", x.MXNDPG}};
  if (!block_head(d, sec, "**** NEUMANN BOUNDARY CONDITIONS ****", counts)) return;
  const int NNNP = mc.NNNPG[k];
  profiles(d, sec, mc.NNPRG[k], mc.NNDPG[k], TQNBFG, QNBFG, c, " FLUX ");
  const std::vector<int> nodes = mech_deck::read_node_record(d, sec, NNNP, "NPNBG");
  mech_deck::read_profile_numbers(d, sec, nodes, mc.NNPRG[k], NPNBG, INTYPG, c, "INTYPG", "NNPRG",
                                  "NNNPG", x.MXNNPG, false);
  node_echo(d.pr, NNNP, NPNBG, INTYPG, c, "    I NPNB NTYP     ");
  const SideBlock b{kNeumannSides, "NEUMANN", "NEUMANN ELEMENT SIDE DATA"};
  // Unlike the Cauchy call, this one hands over DCSLNG, since GBC takes the length of a 2-D
  // Neumann side from its row 3.
  sides(d, sec, b, c, mc.NNESG[k], NNNP, bd.NBES, bd.index, bd.ISB, bd.NPBB, NPNBG, MNESG, ISNG,
        &bd.DLCSB, &DCSLNG);
  // Set before the 2-D test below, so a 3-D block is marked as read as well.
  mc.neumann_read[k] = 1;
  if (m.gen.NDIM != 2) return;
  paged_table(
      mc.NNESG[k],
      [&] {
        d.pr.write("1");
        d.pr.write("");
        d.pr.write(std::string(10, ' ') + "*** COMPUTED NEUMANN ELEMENT SIDES ***");
        d.pr.write("");
        d.pr.fmt("(5X,A,A,1X)",
                 {"   MP    M CNP1 CNP2 L1 L2   DL(MP)    ", " DCOSXN(MP) DCOSZM(MP)"});
      },
      [&](int s) {
        // DCSLNG keeps the length in row 3 but the heading puts DL first, hence the order 3, 1, 2.
        d.pr.fmt("(1X,4X,4I5,2I3,3E11.3,1X)",
                 {s, MNESG(s, c), ISNG(1, s, c), ISNG(2, s, c), ISNG(3, s, c), ISNG(4, s, c),
                  DCSLNG(3, s, c), DCSLNG(1, s, c), DCSLNG(2, s, c)});
      });
}

}  // namespace

void GBCDAT(Model& m, int NBES, const RArr2& DLCSB, const IArr2& ISB, const IArr1& NPBB,
            RArr2& COED, RArr2& COEN, RArr3& HDBFG, RArr3& THDBFG, IArr2& NPDBG, IArr2& IDTYPG,
            RArr3& QCBFG, RArr3& TQCBFG, IArr2& NPCBG, IArr2& ICTYPG, IArr3& ISCG, IArr2& MCESG,
            RArr3& QNBFG, RArr3& TQNBFG, IArr2& NPNBG, IArr2& INTYPG, IArr3& ISNG, IArr2& MNESG,
            RArr3& DCSLNG) {
  Deck d(m);
  const int NDIM = m.gen.NDIM;
  // The index is filled for 2-D only. In 3-D, row 5 of ISB is the face number within the element
  // and could not serve as the same key, and match_faces searches the boundary faces directly, so
  // both sizes are 0.
  const SideIndex index(NDIM == 2 ? m.gen.NEL : 0, NDIM == 2 ? NBES : 0,
                        [&](int t) { return ISB(5, t); });
  const Boundary bd{NBES, DLCSB, ISB, NPBB, index};
  // The deck holds all components of one kind before the next kind: in 2-D, X and Z Dirichlet, X
  // and Z Cauchy, then X and Z Neumann. GBC applies them in a different order.
  for (int c = 1; c <= NDIM; ++c) dirichlet(d, c, HDBFG, THDBFG, NPDBG, IDTYPG);
  for (int c = 1; c <= NDIM; ++c)
    cauchy(d, c, bd, COED, COEN, QCBFG, TQCBFG, NPCBG, ICTYPG, ISCG, MCESG);
  for (int c = 1; c <= NDIM; ++c)
    neumann(d, c, bd, QNBFG, TQNBFG, NPNBG, INTYPG, ISNG, MNESG, DCSLNG);
}

}  // namespace qwm
