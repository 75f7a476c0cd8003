// Records shared by the boundary-condition blocks of both geomechanics
// models.
#include "mechanics/side_records.hpp"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "core/listread.hpp"
#include "core/stop.hpp"
#include "setup/model.hpp"
#include "setup/readseq.hpp"

namespace qwm::mech_deck {

namespace {

// Formats to 14 columns and strips the leading blanks, so 12.5 reads 1.250000E+01 inside a
// message.
std::string real_text(double v) {
  std::string t = fortran_format("(1P,E14.6)", {v});
  return t.erase(0, t.find_first_not_of(' '));
}

}  // namespace

void table_header(Unit& pr, std::string_view lead, std::string_view title, std::string_view columns,
                  int repeats) {
  pr.write(lead);
  pr.write("");
  pr.write(std::string(10, ' ') + std::string(title));
  pr.write("");
  std::string h(5, ' ');
  // The titles are appended repeats times on one line, so columns must carry its own spacing to
  // line up with the values below.
  for (int k = 0; k < repeats; ++k) h += columns;
  pr.write(h);
}

// The printout gets only the bare text of the block; the line with the deck, the reading position
// and the count goes into the stop alone.
void side_count_error(Deck& d, const SideTexts& t) {
  for (int k = 0; k < 3; ++k) d.pr.write("");
  d.pr.write(t.count_error);
  d.pr.write("");
  d.pr.write("");
  // The second line names the deck, where its reading stopped and the count.
  const std::string where = "\n The side records of geomechanics deck " + d.m.fid.FNAME_GMECH +
                            " (read up to line " + std::to_string(d.in.line_number()) +
                            ") do not give the " + std::string(t.count_name) +
                            " sides of their count record";
  // The flag picks the kind of stop: a plain Stop still has its text to show on the console, while
  // Stop::written does not.
  if (t.count_error_on_console) throw Stop(list_format({t.count_error}) + where);
  throw Stop::written(std::string(t.count_error) + where);
}

void value_lines(Unit& pr, const FortranFormat& f, const std::vector<FmtArg>& v,
                 std::size_t per_line, int led_lines) {
  if (v.empty()) {
    pr.write(" ");
    return;
  }
  int l = 0;
  // Seven values with per_line 3 and led_lines 1 give lines of 3, 3 and 1 values, the first with a
  // blank in front. per_line must be positive, or k would never advance.
  for (std::size_t k = 0; k < v.size(); k += per_line, ++l) {
    const std::size_t n = std::min(per_line, v.size() - k);
    const std::string text = f(std::span<const FmtArg>(v.data() + k, n));
    pr.write(l < led_lines ? " " + text : text);
  }
}

void read_profile_record(Deck& d, std::string_view sec, int p, int points, RArr3& T, RArr3& V,
                         int c) {
  const std::string record = "profile record " + str(p);
  // Read and checked whole before any point is stored.
  std::vector<double> t(static_cast<std::size_t>(std::max(points, 0)) + 1),
      v(static_cast<std::size_t>(std::max(points, 0)) + 1);
  {
    ListRead r(d.in);
    const std::string it_t = Deck::item("time", sec, record);
    const std::string it_v = Deck::item("value", sec, record);
    // One reader takes time and value alternately: t(1), v(1), t(2), v(2) and so on.
    for (int j = 1; j <= points; ++j) r(t[j], it_t)(v[j], it_v);
  }
  // Comparing neighbours is enough to prove the whole record ordered. Times 0, 5, 5 pass, while 0,
  // 5, 3 is refused at point 3.
  for (int j = 2; j <= points; ++j) {
    if (t[j] < t[j - 1])
      d.refuse(sec, record,
               "time " + real_text(t[j]) + " of point " + str(j) + " is before that of point " +
                   str(j - 1));
  }
  for (int j = 1; j <= points; ++j) {
    T(j, p, c) = t[j];
    V(j, p, c) = v[j];
  }
}

std::vector<int> read_node_record(Deck& d, std::string_view sec, int count,
                                  std::string_view node_name) {
  const int NNP = d.m.gen.NNP;
  std::vector<int> nodes(static_cast<std::size_t>(std::max(count, 0)));
  {
    ListRead r(d.in);
    const std::string it = Deck::item("node number", sec, "node record");
    for (int& n : nodes) r(n, it);
  }
  // The range is tested here first so that the message texts are built only for a bad node.
  // read_profile_numbers later uses these numbers as indexes, so it relies on this check.
  for (int i = 1; i <= count; ++i)
    if (nodes[i - 1] < 1 || nodes[i - 1] > NNP)
      d.check(sec, "node record", std::string(node_name) + "(" + str(i) + ")", nodes[i - 1], 1, NNP,
              "1 .. NNP = " + str(NNP));
  return nodes;
}

// Works on a local copy of the profile numbers and fills node and profile only after the range and
// duplicate checks, so refused input leaves both tables as they were. extent must be at least
// count, because work is read up to count.
void read_profile_numbers(Deck& d, std::string_view sec, const std::vector<int>& nodes,
                          int profiles, IArr2& node, IArr2& profile, int c,
                          std::string_view profile_name, std::string_view profile_count,
                          std::string_view node_count, int extent, bool one_profile) {
  Model& m = d.m;
  const int count = static_cast<int>(nodes.size()), NNP = m.gen.NNP;
  IArr1 work(extent);
  READN(m, m.fid.IUNIT_GMECH, profile_name, work, extent, count, node_count);
  for (int i = 1; i <= count; ++i)
    if (work(i) < 1 || work(i) > profiles)
      d.check(sec, std::string(profile_name) + " records",
              std::string(profile_name) + "(" + str(i) + ")", work(i), 1, profiles,
              "1 .. " + std::string(profile_count) + " = " + str(profiles));

  // First position of every node, to find a node listed twice.
  std::vector<int> first(one_profile ? static_cast<std::size_t>(NNP) + 1 : 0, 0);
  // first holds the entry number at which a node was met, with 0 for not yet. Nodes 7, 9, 7 with
  // profiles 2, 1, 2 pass, since entry 3 finds entry 1 with the same profile; profiles 2, 1, 3 are
  // refused. Without one_profile the vector is empty and must not be indexed, hence the second
  // loop condition.
  for (int i = 1; i <= count && one_profile; ++i) {
    int& f = first[static_cast<std::size_t>(nodes[i - 1])];
    if (f == 0) {
      f = i;
    } else if (work(f) != work(i)) {
      d.refuse(sec, std::string(profile_name) + " records",
               "node " + str(nodes[i - 1]) + " is listed as entry " + str(f) + " with profile " +
                   str(work(f)) + " and as entry " + str(i) + " with profile " + str(work(i)));
    }
  }
  for (int i = 1; i <= count; ++i) node(i, c) = nodes[i - 1];
  // The full extent is copied, so entries after count take whatever work holds once READN is done.
  for (int i = 1; i <= extent; ++i) profile(i, c) = work(i);
}

void read_side_records(Deck& d, std::string_view sec, const SideTexts& t, int c, int count,
                       int positions, IArr2& ELEM, IArr3& IS) {
  Model& m = d.m;
  const int NEL = m.gen.NEL;
  for (int s = 1; s <= count; ++s) {
    // An element number of 0 marks a side as not generated. No accepted record can store 0,
    // because element numbers are checked to be at least 1, and the last loop relies on that.
    ELEM(s, c) = 0;
    IS(1, s, c) = 0;
    IS(2, s, c) = 0;
  }

  // The nine items keep their values from one record to the next, so a
  // slash repeats what the previous record gave.
  int s0 = 0, n = 0, m0 = 0, a0 = 0, b0 = 0, ds = 0, dm = 0, da = 0, db = 0;
  // The sum is 64 bits wide so that adding a very large n cannot overflow before it is compared
  // with count.
  std::int64_t generated = 0;
  const auto count_error = [&] { side_count_error(d, t); };
  // Texts of messages are made only when a record fails, which keeps a
  // long run of side records as cheap as reading them.
  const std::string it = Deck::item("side generation value", sec, "side records");
  for (int record = 1;; ++record) {
    {
      ListRead r(d.in);
      r(s0, it)(n, it)(m0, it)(a0, it)(b0, it)(ds, it)(dm, it)(da, it)(db, it);
    }
    // A zero side number closes the records before any other item of that line is looked at.
    if (s0 == 0) break;
    // A negative repeat count generates nothing, yet the values of that record still serve as
    // defaults for the next one.
    if (n < 0) continue;
    // More sides than the count: the same stop as a count that differs at
    // the end, before a record of many repeats is run through.
    if (generated + n + 1 > count) count_error();
    // The values run linearly in k, so both ends in range means all are.
    const std::int64_t last = n;
    const auto check_run = [&](const char* name, std::int64_t first, std::int64_t step,
                               std::int64_t upper, std::string_view upper_name) {
      // With m0 = 10, dm = 5 and n = 3 the values 10 and 25 are tested, and 15 and 20 lie between
      // them. The 64-bit product keeps an extreme step from wrapping into the valid range.
      for (const std::int64_t k : {std::int64_t{0}, last}) {
        const std::int64_t v = first + k * step;
        if (v < 1 || v > upper)
          d.refuse(sec, "side record " + str(record),
                   std::string(name) + " " + str(v) + " (k = " + str(k) + ") is outside 1 .. " +
                       std::string(upper_name) + " = " + str(upper));
      }
    };
    // All four runs are checked before the storing loop, which can then use plain int arithmetic
    // and index ELEM and IS without further tests.
    check_run("side number", s0, ds, count, t.count_name);
    check_run("element number", m0, dm, NEL, "NEL");
    check_run("first node position", a0, da, positions, t.position_name);
    check_run("second node position", b0, db, positions, t.position_name);
    // s0 = 1, n = 2, m0 = 5, a0 = 1, b0 = 2 and steps of 1 give sides 1, 2, 3 on elements 5, 6, 7
    // with positions (1,2), (2,3), (3,4).
    for (int k = 0; k <= n; ++k) {
      const int s = s0 + k * ds;
      ELEM(s, c) = m0 + k * dm;
      IS(1, s, c) = a0 + k * da;
      IS(2, s, c) = b0 + k * db;
    }
    generated += n + 1;
  }
  // An excess has already stopped inside the loop, so this catches records that end too early.
  if (generated != count) count_error();
  // The total alone does not prove that each side was given. With count 3, sides 1, 2, 2 also add
  // up to 3 but leave side 3 at element 0.
  for (int s = 1; s <= count; ++s) {
    if (ELEM(s, c) == 0)
      d.refuse(sec, "side records",
               "side " + str(s) + " is not generated (another side was generated twice)");
  }
}

// Expects the output of read_side_records: ELEM must hold valid element numbers and IS(1..2) valid
// positions in NP. If DCSL is given, DCOSLB must be given too, since it is read without a test.
void match_sides(Deck& d, std::string_view sec, const SideTexts& t, int c, int count,
                 const SideIndex& index, const IArr2& ISB, const IArr2& NP, const IArr2& ELEM,
                 IArr3& IS, const RArr2* DCOSLB, RArr3* DCSL) {
  for (int s = 1; s <= count; ++s) {
    const int e = ELEM(s, c), I = IS(1, s, c), J = IS(2, s, c);
    // IS holds positions within the block's node list; NP turns them into the global node numbers
    // that ISB uses.
    const int NI = NP(I, c), NJ = NP(J, c);
    int found = 0;
    // Only the boundary sides of element e are searched, and the loop ends at the first match.
    // Boundary sides count from 1, so 0 can stand for no match.
    for (int k = 1; k <= index.count(e) && found == 0; ++k) {
      const int b = index.side(k, e);
      if (ISB(1, b) == NI && ISB(2, b) == NJ) {
        found = b;
      } else if (ISB(1, b) == NJ && ISB(2, b) == NI) {
        found = b;
        // The positions are swapped so that the side runs the same way as the boundary side whose
        // IS(3..4) and direction cosines it takes over below. For nodes 8, 5 against a boundary
        // side 5, 8, the position of node 5 comes first afterwards.
        IS(1, s, c) = J;
        IS(2, s, c) = I;
      }
    }
    if (found == 0) {
      const std::string w = str(t.width);
      // The integer width is pasted into the format, so width 8 makes the second line
      // (1X,A,5I8,A). The five integers must match that repeat count.
      const std::string msg =
          fortran_format("(A,I" + w + ",A)", {t.not_boundary_lead, s, t.not_boundary}) + "\n" +
          fortran_format("(1X,A," + std::string("5I") + w + ",A)",
                         {"I,J,NI,NJ,MI =", I, J, NI, NJ, e, "  STOP ****"});
      d.pr.write(msg);
      // The last line names the deck, the side, its element and nodes.
      const std::string where = "\n geomechanics deck " + d.m.fid.FNAME_GMECH + ", " +
                                std::string(sec) + ", side records: side " + str(s) + " (element " +
                                str(e) + ", nodes " + str(NI) + " and " + str(NJ) +
                                ") is no boundary side of the mesh";
      if (t.not_boundary_on_console) throw Stop(msg + where);
      throw Stop::written(msg + where);
    }
    IS(3, s, c) = ISB(3, found);
    IS(4, s, c) = ISB(4, found);
    if (DCSL != nullptr)
      for (int r = 1; r <= 3; ++r) (*DCSL)(r, s, c) = (*DCOSLB)(r, found);
  }
}

}  // namespace qwm::mech_deck
