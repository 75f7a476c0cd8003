#pragma once
// The pieces every condition reader is made of: the section it reads (for
// messages), count records with their checks, time profiles, node lists and
// profile numbers, side-generation records, the match of sides against the
// boundary-side table, and echo tables whose heading repeats every 50 lines.
#include <climits>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/array.hpp"
#include "core/format.hpp"
#include "core/io.hpp"

namespace qwm {
struct Model;
}

namespace qwm::conditions {

// One deck section being read: the deck, the main printout and the names
// that messages use.
class Section {
 public:
  // deck_kind: "flow deck" or "heat deck"; name: the section as messages
  // name it.
  Section(Model& m, int unit, std::string_view deck_kind, std::string_view name);

  Model& m;
  Unit& deck;
  Unit& out;

  // Writes " ERROR! <deck>, <section>, <record>: <what>  STOP" into the main
  // printout and stops the run with the same text.
  [[noreturn]] void refuse(std::string_view record, const std::string& what) const;
  // The same with a second line naming where in the deck the value was read:
  // the line (or the lines first .. last of a block of records) and the item.
  [[noreturn]] void refuse_at(std::string_view record, const std::string& what, long long first,
                              long long last, std::string_view item) const;
  // The item name of a read in this section (read errors name it).
  std::string item(std::string_view what) const;
  // Reads and drops the title line.
  void title() const;

 private:
  std::string where_;
};

// The most ramp sub-steps a ramp count may ask for: every sub-step is a
// whole Picard solve, so a larger count only makes a run that never ends.
inline constexpr int kMaxRampSteps = 1000;

// One count of a count record: where it is stored, its maximum (a ramp count
// has no maximum in the array-size file but kMaxRampSteps) and whether it is
// the section's gate (which may be 0 or less).
struct Count {
  const char* name;
  int* value;
  const char* max_name = nullptr;
  int max = INT_MAX;
  bool gate = false;
};

// One free-format read of the counts, then their checks, before anything
// else is stored: a count above its maximum, or a negative count other than
// the gate, stops the run.
void read_counts(const Section& s, std::span<const Count> counts);
inline void read_counts(const Section& s, std::initializer_list<Count> counts) {
  read_counts(s, std::span<const Count>(counts.begin(), counts.size()));
}

// Prints "<indent blanks><label><value as I5>".
void count_line(Unit& out, int indent, std::string_view label, int value);

// How the profiles of one kind are echoed: the lines before the number line,
// the text in front of the number (the number is I2), the column-head lines
// after it, the descriptor of the values (six to a line) and the texts in
// front of the first and of the further value lines.
struct ProfileEcho {
  std::optional<std::string> before;  // none: no line
  std::string number;
  std::string heads;
  std::string values;  // e.g. "(1P,6D11.3)"
  std::string first;
  std::string further;
};

// Reads profiles 1 .. nprof of npts pairs (time, value) into T(k, i), V(k, i)
// with their echo.  Each profile is one read (0 points consume one line);
// times that decrease stop the run, naming the profile and the point.
void read_profiles(const Section& s, const ProfileEcho& echo, RArr2& T, RArr2& V, int nprof,
                   int npts);
// The same into T(k, i, slot), V(k, i, slot).
void read_profiles(const Section& s, const ProfileEcho& echo, RArr3& T, RArr3& V, int slot,
                   int nprof, int npts);

// Echo heading "PROFILE NO." with the number, as I2 (100 and above: "**").
std::string profile_number(std::string_view prefix, int i);

// READN of a node list, then every entry 1 .. count in 1 .. NNP; count_name
// names the count in the reader's messages.
void read_node_list(const Section& s, std::string_view name, IArr1& list, int extent, int count,
                    std::string_view count_name = {});
// A read node list (not through READN) checked the same way; first .. last,
// when known, are the lines the list was read from.
void check_node_list(const Section& s, std::string_view record, const IArr1& list, int count,
                     long long first = 0, long long last = 0);
// READN of profile numbers, then every entry 1 .. count in lo .. hi.
void read_profile_numbers(const Section& s, std::string_view name, IArr1& list, int extent,
                          int count, int lo, int hi, std::string_view count_name = {});
// The same into column `column` of a table (extent: its first extent).
void read_profile_numbers(const Section& s, std::string_view name, IArr2& table, int column,
                          int count, int lo, int hi, std::string_view count_name = {});
// A chemical list record: a count n in 0 .. nosp, then n species numbers,
// each in 1 .. nosp, checked before any is stored into list(1 .. n).
// Returns n.
int read_chemical_list(const Section& s, IArr1& list, int nosp);
// Refuses a chemical list of `listed` species (flags(sp) 1 for a listed
// species) that sets entering concentrations but leaves out a mobile water
// held at its value (status 1 or 3): the water would enter at 0, its
// transported total fall at the nodes and the held water follow it until the
// node's Newton system is singular.
void refuse_list_without_held_water(const Section& s, const IArr1& flags, int listed);

// The sides of one kind: element of each side, side table (rows 1-2 the node
// positions), the kind's node list and node count.
struct SideTables {
  IArr1& M;
  IArr2& IS;
  const IArr1& nodes;
  int node_count;
};

// Side-generation records until one whose first value is 0.  The tables are
// cleared first; a side number outside 1 .. count or an element outside
// 1 .. NEL stops the run.  Returns the number of generated sides; once it
// passes count, a record's further entries are counted without being written.
std::int64_t generate_sides(const Section& s, SideTables& t, int count);
// After the kind's count check: a side 1 .. count that no record set stops
// the run.
void check_sides_set(const Section& s, const SideTables& t, int count);

// The boundary sides of every element, in table order, for the match.
class BoundaryIndex {
 public:
  explicit BoundaryIndex(Model& m);
  // The first boundary side of element M whose nodes are (NJ, NI) or
  // (NI, NJ), the reversed pair tested first; 0 when none.  reversed tells
  // which pair matched.
  int find(int M, int NI, int NJ, bool& reversed) const;

 private:
  const IArr2& ISB_;
  std::vector<int> start_, sides_;
};

// The match of sides 1 .. count: each side is turned to follow its boundary
// side, takes L1 and L2 from it, and then on_match(j, l) runs.  A side that
// matches nothing calls on_miss(j, I, J, NI, NJ, M), which must stop the run;
// a node position outside 1 .. node count gives node 0 and matches nothing.
template <class OnMatch, class OnMiss>
void match_sides(const BoundaryIndex& index, const IArr2& ISB, SideTables& t, int count,
                 OnMatch on_match, OnMiss on_miss) {
  for (int j = 1; j <= count; ++j) {
    const int M = t.M(j), I = t.IS(1, j), J = t.IS(2, j);
    const int NI = I >= 1 && I <= t.node_count ? t.nodes(I) : 0;
    const int NJ = J >= 1 && J <= t.node_count ? t.nodes(J) : 0;
    bool reversed = false;
    const int l = NI > 0 && NJ > 0 ? index.find(M, NI, NJ, reversed) : 0;
    if (l == 0) on_miss(j, I, J, NI, NJ, M);
    if (reversed) {
      t.IS(1, j) = J;
      t.IS(2, j) = I;
    }
    t.IS(3, j) = ISB(3, l);
    t.IS(4, j) = ISB(4, l);
    on_match(j, l);
  }
}

// Writes the node codes of a kind: code(list(i)) := value, i = 1 .. count.
void mark_nodes(IArr1& code, const IArr1& list, int count, int value);

// Lines of an echo table, laid out by one format, `per_line` entries of
// `items_per_entry` items to a line.  The heading comes before lines 1, 51,
// 101, ... (repeat) or once before everything (printed even with no lines).
class Table {
 public:
  Table(Unit& out, std::string heading, std::string_view format, int per_line, int items_per_entry,
        bool repeat = true);
  // A table whose lines the caller builds (with the fast field writers).
  Table(Unit& out, std::string heading, bool repeat = true);
  void add(std::initializer_list<FmtArg> entry);
  void finish();  // writes a partial last line
  // Writes one built line, with the heading where it falls due.
  void write_line(std::string_view text);

 private:
  void line();
  Unit& out_;
  std::string heading_;
  std::optional<FortranFormat> format_;
  int per_line_, items_per_entry_;
  bool repeat_;
  int lines_ = 0;
  std::vector<FmtArg> items_;
};

// Repeats text n times.
std::string times(int n, std::string_view text);

}  // namespace qwm::conditions
