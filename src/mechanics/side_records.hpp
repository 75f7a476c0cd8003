#pragma once
// Records that the boundary-condition blocks of both geomechanics models
// share: paged echo tables, profile records, node records with their
// profile numbers, the generation records of element sides and the tie of
// every side to the mesh's boundary side.  The models differ in texts,
// widths and tables; those are parameters.
#include <string>
#include <string_view>
#include <vector>

#include "core/array.hpp"
#include "core/format.hpp"
#include "mechanics/deck_support.hpp"

namespace qwm::mech_deck {

// Lines of a table that prints its header before line 1 and before every
// line whose number is one more than a multiple of 50.
template <class Header, class Line>
void paged_table(int lines, Header header, Line line) {
  for (int l = 1; l <= lines; ++l) {
    if ((l - 1) % 50 == 0) header();
    line(l);
  }
}

// Header of an echo table: a line holding lead, an empty line, the title
// after 10 blanks, an empty line, and the column titles repeated after 5
// blanks.
void table_header(Unit& pr, std::string_view lead, std::string_view title, std::string_view columns,
                  int repeats);

// Values per_line to a line, the first led_lines lines with one blank in
// front; no values give a line holding one blank.
void value_lines(Unit& pr, const FortranFormat& f, const std::vector<FmtArg>& v,
                 std::size_t per_line, int led_lines);

// One profile record: the pairs (T(j, p, c), V(j, p, c)), j = 1..points.
// Times that decrease are refused (a segment that never brackets a time
// gives 0 without a word); equal times are a step.
void read_profile_record(Deck& d, std::string_view sec, int p, int points, RArr3& T, RArr3& V,
                         int c);

// The node record of a block: count global node numbers, each in 1..NNP.
std::vector<int> read_node_record(Deck& d, std::string_view sec, int count,
                                  std::string_view node_name);

// Generation records of the profile numbers of a block (READN; node_count
// names the count of the block's nodes), each in 1..profiles; then node(i, c) = nodes(i) and profile(1..extent, c).  With
// one_profile a node listed twice must keep one profile.
void read_profile_numbers(Deck& d, std::string_view sec, const std::vector<int>& nodes,
                          int profiles, IArr2& node, IArr2& profile, int c,
                          std::string_view profile_name, std::string_view profile_count,
                          std::string_view node_count, int extent, bool one_profile);

// Texts of one kind of side block.
struct SideTexts {
  std::string_view count_name;         // "NNES": sides of the block
  std::string_view position_name;      // "NNNP": nodes of the block
  std::string_view count_error;        // the count mismatch, printout and stop
  bool count_error_on_console;         // the stop's text also on the console
  std::string_view not_boundary;       // "-TH NEUMANN SIDE IS NOT ONE OF THE BOUNDARY SIDES;"
  std::string_view not_boundary_lead;  // first character of its first line ("*", "0")
  int width;                           // width of its integers
  bool not_boundary_on_console;        // its two lines also on the console
};

// The count mismatch of a block's side records: three empty lines, the
// text, two empty lines, and the stop.
[[noreturn]] void side_count_error(Deck& d, const SideTexts& t);

// Two-dimensional side generation records (nine integers, the last closed
// by a first item of 0): side s = s0 + k ds gets element m0 + k dm and node
// positions a0 + k da, b0 + k db, k = 0..n.  Refuses side numbers outside
// 1..count, elements outside 1..NEL, positions outside 1..positions, more
// or fewer sides than count, and a side left out; nothing of a refused
// record is stored.
void read_side_records(Deck& d, std::string_view sec, const SideTexts& t, int c, int count,
                       int positions, IArr2& ELEM, IArr3& IS);

// Boundary sides of each element (at most four), in list order.
struct SideIndex {
  IArr2 side;   // (4, NEL)
  IArr1 count;  // (NEL)
  // element_of(t): the element of boundary side t = 1..NBES.
  template <class ElementOf>
  SideIndex(int NEL, int NBES, ElementOf element_of) : side(4, NEL), count(NEL) {
    for (int t = 1; t <= NBES; ++t) {
      const int e = element_of(t);
      if (e < 1 || e > NEL || count(e) == 4) continue;
      side(++count(e), e) = t;
    }
  }
};

// Ties side s = 1..count to the first boundary side of its element with the
// same two global nodes NP(IS(1, s, c), c), NP(IS(2, s, c), c); a reversed
// side is turned round.  IS(3..4, s, c) take ISB(3..4); DCSL (when given)
// takes DCOSLB(1..3).  No match stops with the not-boundary message and a
// line naming the deck, section sec, the side, its element and nodes.
void match_sides(Deck& d, std::string_view sec, const SideTexts& t, int c, int count,
                 const SideIndex& index, const IArr2& ISB, const IArr2& NP, const IArr2& ELEM,
                 IArr3& IS, const RArr2* DCOSLB, RArr3* DCSL);

}  // namespace qwm::mech_deck
