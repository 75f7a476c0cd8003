/*
 * Reads, checks and echoes the records that the condition sections share: counts, time profiles,
 * node lists, profile numbers, chemical lists and side-generation records. A Section carries the
 * model, the deck unit and the print unit through the free functions, and a value that fails its
 * check goes to refuse or refuse_at, which print the message and throw Stop. Counts come first,
 * since they size the reads and bound the numbers that follow. BoundaryIndex then finds the
 * boundary side of an element and node pair, and Table groups printed items into lines under a
 * heading.
 */
#include "conditions/condition_support.hpp"

#include <algorithm>
#include <cstdint>

#include "core/fields.hpp"
#include "core/listread.hpp"
#include "core/stop.hpp"
#include "setup/iscn.hpp"
#include "setup/model.hpp"
#include "setup/readseq.hpp"
#include "setup/state/mesh.hpp"

namespace qwm::conditions {

// The place text is built once, because every refusal and every item label starts with it.
Section::Section(Model& model, int unit, std::string_view deck_kind, std::string_view name)
    : m(model), deck(model.unit(unit)), out(model.unit(model.fid.IUNIT_PRINT)) {
  where_ = std::string(deck_kind) + " " + deck.path().filename().string() + " (unit " +
           std::to_string(unit) + "), " + std::string(name);
}

// Does not return: callers go on to use the checked value as an index or a size without a further
// test. The text goes to the print unit before the throw, so the printout holds the reason however
// the exception is handled.
void Section::refuse(std::string_view record, const std::string& what) const {
  const std::string text =
      " ERROR! " + where_ + ", " + std::string(record) + ": " + what + "  STOP";
  out.write(text);
  throw Stop(text);
}

void Section::refuse_at(std::string_view record, const std::string& what, long long first,
                        long long last, std::string_view item) const {
  std::string place = "file \"" + deck.file_name() + "\", line";
  place += first >= last ? " " + std::to_string(last)
                         : "s " + std::to_string(first) + " .. " + std::to_string(last);
  const std::string text = " ERROR! " + where_ + ", " + std::string(record) + ": " + what +
                           "  STOP\n The value comes from " + place + ", item " + std::string(item);
  out.write(text);
  throw Stop(text);
}

std::string Section::item(std::string_view what) const { return where_ + ", " + std::string(what); }

// The text is not kept; the call moves the deck on to the record after the title.
void Section::title() const { read_fixed_text(deck, 80, item("title line")); }

// Stores the whole record through the value pointers, then checks it, so a refused count is
// already in its variable when Stop is thrown.
void read_counts(const Section& s, std::span<const Count> counts) {
  {
    // The count's present value is handed to the reader, so an item it leaves unset keeps that
    // value.
    ListRead r(s.deck);
    for (const Count& c : counts) r(*c.value, s.item(std::string("count record, ") + c.name));
  }
  for (const Count& c : counts) {
    const int v = *c.value;
    // A count equal to its maximum passes. A null max_name marks the one bound that is a number of
    // ramp sub-steps and not a named array maximum, hence the separate message below.
    if (c.max_name != nullptr && v > c.max) {
      s.refuse("count record", std::string(c.name) + " = " + std::to_string(v) +
                                   " above its maximum " + c.max_name + " = " +
                                   std::to_string(c.max));
    }
    if (c.max_name == nullptr && v > c.max) {
      s.refuse("count record", std::string(c.name) + " = " + std::to_string(v) +
                                   " above the most ramp sub-steps a run takes, " +
                                   std::to_string(c.max));
    }
    // A gate count may be negative here; the caller decides what that means.
    if (!c.gate && v < 0)
      s.refuse("count record", std::string(c.name) + " = " + std::to_string(v) + " is negative");
  }
}

void count_line(Unit& out, int indent, std::string_view label, int value) {
  std::string line(static_cast<std::size_t>(indent), ' ');
  line += label;
  put_int(line, value, 5);
  out.write(line);
}

std::string profile_number(std::string_view prefix, int i) {
  std::string text(prefix);
  put_int(text, i, 2);
  return text;
}

// Profile echoes hold three time and value pairs to a line, so a column heading is written for one
// pair and repeated with n = 3.
std::string times(int n, std::string_view text) {
  std::string s;
  for (int k = 0; k < n; ++k) s += text;
  return s;
}

namespace {

// read_profiles on the tables that T(k, i) and V(k, i) address.
// The fast field writer of a profile value descriptor, none for others.
using FieldWriter = void (*)(std::string&, double);
// The descriptor is matched by its exact text. Any other spelling returns null, and
// read_profiles_at then formats the rows through FortranFormat.
FieldWriter profile_field(std::string_view values) {
  if (values == "(6D11.3)") return put_d11_3;
  if (values == "(1P,6D11.3)") return put_1p_d11_3;
  if (values == "(1P,6E11.3)") return put_1p_e11_3;
  return nullptr;
}

// Shared by the two-index tables and by one slot of the three-index tables: T and V are callables
// returning a reference, used both to read the present value and to store the new one. Each
// profile goes through heading, record, order check, store and echo before the next is read, so
// profiles ahead of a refused one are already stored.
template <class TAt, class VAt>
void read_profiles_at(const Section& s, const ProfileEcho& echo, TAt T, VAt V, int nprof,
                      int npts) {
  // Without profiles nothing is read from the deck and no heading is printed.
  if (nprof <= 0) return;
  const FieldWriter field = profile_field(echo.values);
  std::optional<FortranFormat> values;
  if (field == nullptr) values.emplace(echo.values);
  // A negative npts is cut to 0 first, since its conversion to size_t would ask for a huge vector.
  std::vector<double> t(static_cast<std::size_t>(std::max(npts, 0)));
  std::vector<double> v(t.size());
  std::vector<FmtArg> row;
  std::string line;
  for (int i = 1; i <= nprof; ++i) {
    if (echo.before) s.out.write(*echo.before);
    s.out.write(profile_number(echo.number, i));
    s.out.write(echo.heads);
    const std::string record = "profile " + std::to_string(i);
    if (npts <= 0) {
      // A profile without points still takes one record of the deck; skipping this read would
      // shift every later record.
      read_fixed_text(s.deck, 0, s.item(record));
    } else {
      ListRead r(s.deck);
      const std::string item = s.item(record);
      std::vector<long long> time_line(t.size());
      for (int k = 1; k <= npts; ++k) {
        // The buffers start from the table's values, so an item the reader leaves unset keeps what
        // the table had.
        t[k - 1] = T(k, i);
        v[k - 1] = V(k, i);
        r(t[k - 1], item);
        // A record may run over several lines, so the line of each time is kept for the message of
        // the order check.
        time_line[k - 1] = r.line();
        r(v[k - 1], item);
      }
      // Equal neighbours pass, which allows a jump: times 0, 10, 10, 20 are taken, while 0, 10, 5
      // is refused at point 3.
      for (int k = 2; k <= npts; ++k) {
        if (t[k - 1] < t[k - 2]) {
          s.refuse_at(record,
                      fortran_format("(A,I0,A,1P,E13.5,A,I0,A,E13.5)",
                                     {"time of point ", k, " (", t[k - 1],
                                      ") decreases from point ", k - 1, " (", t[k - 2]}) +
                          ") (times may not decrease)",
                      time_line[k - 1], time_line[k - 1],
                      "time of point " + std::to_string(k) + " of " + record);
        }
      }
      // Stored only after the order check, so a refused profile leaves its table entries as they
      // were.
      for (int k = 1; k <= npts; ++k) {
        T(k, i) = t[k - 1];
        V(k, i) = v[k - 1];
      }
    }
    // Six numbers to a line.
    const std::string* first = &echo.first;
    // The loop tests at its end, so a profile without points still prints one line, holding only
    // the prefix. With npts = 7 the lines hold 3, 3 and 1 pairs, and k stands at 4, 7 and 8 after
    // them.
    int k = 1;
    do {
      line = *first;
      if (field != nullptr) {
        for (int n = 0; n < 3 && k <= npts; ++n, ++k) {
          field(line, T(k, i));
          field(line, V(k, i));
        }
      } else {
        row.clear();
        for (int n = 0; n < 3 && k <= npts; ++n, ++k) {
          row.emplace_back(T(k, i));
          row.emplace_back(V(k, i));
        }
        line += (*values)(row);
      }
      s.out.write(line);
      // Only the first line of a profile takes the prefix first; the others take further.
      first = &echo.further;
    } while (k <= npts);
  }
}

// The entries 1 .. count of a read profile-number list in lo .. hi.
// first .. last: the lines of the generation records that gave them.
template <class At>
void check_profile_numbers(const Section& s, std::string_view name, At at, int count, int lo,
                           int hi, long long first, long long last) {
  // A lo of INT_MIN means no lower bound, and the message then says "at most". A lo of 0 lets an
  // entry name no profile, as the source sections do.
  for (int i = 1; i <= count; ++i) {
    const int p = at(i);
    if (p < lo || p > hi) {
      std::string range = lo == INT_MIN ? "at most " + std::to_string(hi)
                                        : std::to_string(lo) + ".." + std::to_string(hi);
      // Names come padded with blanks, as "ISTYP ", and are trimmed for the message. For a name of
      // blanks only, npos + 1 wraps to 0 and the result is empty.
      name = name.substr(0, name.find_last_not_of(' ') + 1);
      s.refuse_at(std::string("profile numbers ") + std::string(name),
                  "entry " + std::to_string(i) + " is profile " + std::to_string(p) + ", not " +
                      range + " (the profiles the section's count record gives)",
                  first, last, "profile numbers " + std::string(name) + " (generation records)");
    }
  }
}

}  // namespace

void read_profiles(const Section& s, const ProfileEcho& echo, RArr2& T, RArr2& V, int nprof,
                   int npts) {
  read_profiles_at(
      s, echo, [&T](int k, int i) -> double& { return T(k, i); },
      [&V](int k, int i) -> double& { return V(k, i); }, nprof, npts);
}

void read_profiles(const Section& s, const ProfileEcho& echo, RArr3& T, RArr3& V, int slot,
                   int nprof, int npts) {
  // The slot is fixed in the callables, so only that slot's profiles are read and written.
  read_profiles_at(
      s, echo, [&T, slot](int k, int i) -> double& { return T(k, i, slot); },
      [&V, slot](int k, int i) -> double& { return V(k, i, slot); }, nprof, npts);
}

void read_node_list(const Section& s, std::string_view name, IArr1& list, int extent, int count,
                    std::string_view count_name) {
  // READN may take several records, so a refusal names the range from the line after the present
  // one to the line the deck stands on afterwards.
  const long long first = s.deck.line_number() + 1;
  READN(s.m, s.deck.unit_number(), name, list, extent, count, count_name);
  name = name.substr(0, name.find_last_not_of(' ') + 1);
  check_node_list(s, std::string("node list ") + std::string(name), list, count, first,
                  s.deck.line_number());
}

// A last of 0 means the caller has no deck lines to name, and the plain refusal is used. The list
// already holds the values; passing this check is what makes them usable as node indices, as in
// mark_nodes.
void check_node_list(const Section& s, std::string_view record, const IArr1& list, int count,
                     long long first, long long last) {
  const int nnp = s.m.gen.NNP;
  for (int i = 1; i <= count; ++i) {
    const int n = list(i);
    if (n < 1 || n > nnp) {
      const std::string what = "entry " + std::to_string(i) + " is node " + std::to_string(n) +
                               ", outside 1.." + std::to_string(nnp) + " (NNP of the mesh)";
      if (last > 0) s.refuse_at(record, what, first, last, std::string(record));
      s.refuse(record, what);
    }
  }
}

void read_profile_numbers(const Section& s, std::string_view name, IArr1& list, int extent,
                          int count, int lo, int hi, std::string_view count_name) {
  const long long first = s.deck.line_number() + 1;
  READN(s.m, s.deck.unit_number(), name, list, extent, count, count_name);
  check_profile_numbers(
      s, name, [&list](int i) { return list(i); }, count, lo, hi, first, s.deck.line_number());
}

// The same for one column of a table, such as the column of one chemical slot; the other columns
// are not checked.
void read_profile_numbers(const Section& s, std::string_view name, IArr2& table, int column,
                          int count, int lo, int hi, std::string_view count_name) {
  const long long first = s.deck.line_number() + 1;
  READN(s.m, s.deck.unit_number(), name, table, column, count, count_name);
  check_profile_numbers(
      s, name, [&table, column](int i) { return table(i, column); }, count, lo, hi, first,
      s.deck.line_number());
}

// Count and species belong to one list-directed read. With NOSP = 8, the items 2, 3, 7 give
// list(1) = 3, list(2) = 7 and the return value 2. Entries past the count keep their old values,
// so callers must go by the returned number.
int read_chemical_list(const Section& s, IArr1& list, int nosp) {
  ListRead r(s.deck);
  const std::string item = s.item("chemical list");
  int n = 0;
  r(n, item);
  // Tested before the vector is sized and before the list is indexed; the extent guards a list
  // array shorter than NOSP.
  if (n < 0 || n > nosp || n > list.extent(1)) {
    s.refuse("chemical list",
             "count " + std::to_string(n) + " outside 0..NOSP = " + std::to_string(nosp));
  }
  std::vector<int> species(static_cast<std::size_t>(n));
  for (int i = 1; i <= n; ++i) {
    species[i - 1] = list(i);
    r(species[i - 1], item);
  }
  for (int i = 1; i <= n; ++i) {
    const int sp = species[i - 1];
    if (sp < 1 || sp > nosp) {
      s.refuse("chemical list", "entry " + std::to_string(i) + " is species " + std::to_string(sp) +
                                    ", outside 1.." + std::to_string(nosp));
    }
  }
  for (int i = 1; i <= n; ++i) list(i) = species[i - 1];
  return n;
}

// The flags must be set from the list before this call. An empty list, a water species number
// outside 1..NOSP and a listed water species all pass.
void refuse_list_without_held_water(const Section& s, const IArr1& flags, int listed) {
  const auto& c = s.m.state.chem;
  const int w = s.m.chem_counts.water_species;
  if (listed <= 0 || w < 1 || w > s.m.chem_counts.NOSP || flags(w) != 0) return;
  // Only a water species that is both mobile and held has to be listed.
  if (c.ISCN(w, species::kMobility) != species::kMobile || !species::is_held(c.ISCN, w)) return;
  std::string name(c.SPECN(w));
  name.erase(name.find_last_not_of(' ') + 1);
  s.refuse("chemical list",
           "the water species " + std::to_string(w) + " (" + name +
               ") is mobile and held but not listed; list it with its concentration");
}

namespace {

// Sets a table to 0: its first `used` entries, written next, directly (their
// pages stay committed); the rest is handed back through zero_bytes.
template <class A>
void clear_table(A& a, std::int64_t used) {
  const std::int64_t n = a.size();
  // The caller's figure comes from a deck count, so it is held within the table before it serves
  // as a pointer offset.
  used = std::clamp<std::int64_t>(used, 0, n);
  if (n == 0) return;
  auto* p = a.data();
  std::fill(p, p + used, 0);
  zero_bytes(p + used, static_cast<std::size_t>(n - used) * sizeof(*p));
}

}  // namespace

// A record gives the first side, the number of further sides, the element, two IS values, and then
// the steps of side, element and both IS values. The record 1 2 10 1 2 1 5 0 0 sets sides 1, 2, 3
// on elements 10, 15, 20, each with IS 1 and 2. A first item of 0 ends the input. The result
// counts generated entries, repeats of a side included, so it can exceed the number of distinct
// sides set.
std::int64_t generate_sides(const Section& s, SideTables& t, int count) {
  // Entries 1 .. count are the ones the records write.
  clear_table(t.M, count);
  clear_table(t.IS, static_cast<std::int64_t>(count) * t.IS.extent(1));
  const int nel = s.m.gen.NEL;
  // Declared outside the record loop, so an item the reader leaves unset keeps the value of the
  // preceding record.
  int v[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  std::int64_t generated = 0;
  const std::string item = s.item("side-generation records");
  for (int rec = 1;; ++rec) {
    {
      ListRead r(s.deck);
      for (int& x : v) r(x, item);
    }
    if (v[0] == 0) break;
    const auto record = [rec] { return "side-generation record " + std::to_string(rec); };
    // The count is of further sides, so 0 still gives one and a negative one gives none. The
    // 64-bit k keeps the products with the steps from overflowing int before the range checks.
    for (std::int64_t k = 0; k <= v[1]; ++k) {
      const std::int64_t mp = v[0] + k * v[5], el = v[2] + k * v[6];
      if (mp < 1 || mp > count) {
        s.refuse(record(),
                 "side number " + std::to_string(mp) + " outside 1.." + std::to_string(count));
      }
      if (el < 1 || el > nel) {
        s.refuse(record(), "element " + std::to_string(el) + " of side " + std::to_string(mp) +
                               " outside 1.." + std::to_string(nel));
      }
      const int j = static_cast<int>(mp);
      t.M(j) = static_cast<int>(el);
      t.IS(1, j) = static_cast<int>(v[3] + k * v[7]);
      t.IS(2, j) = static_cast<int>(v[4] + k * v[8]);
      ++generated;
      // Past the side count the records cannot end well; the rest of this
      // record's entries are counted, not written (a repeat count of
      // 2147483647 ran 2^31 entries over one side).
      if (generated > count) {
        // Brings the total to what the full record would have given. With count = 4, a side step
        // of 0 and 9 further sides, the loop stops at k = 4 with generated = 5, and adding 9 - 4
        // gives 10.
        generated += v[1] - k;
        break;
      }
    }
  }
  return generated;
}

// Relies on generate_sides having set M to 0 first: element numbers start at 1, so a 0 left over
// marks a side that no record gave.
void check_sides_set(const Section& s, const SideTables& t, int count) {
  for (int j = 1; j <= count; ++j) {
    if (t.M(j) == 0)
      s.refuse("side-generation records", "side " + std::to_string(j) + " is not given");
  }
}

// Groups the boundary sides by element with a counting sort, so find looks only at the sides of
// one element. The sides of M end up in sides_ from start_[M] up to, not including, start_[M + 1].
// For 3 elements and MBES = 2, 1, 2, start_ becomes 0, 0, 1, 3, 3 and sides_ becomes 2, 1, 3.
// Table entries with an element outside 1..NEL are left out.
BoundaryIndex::BoundaryIndex(Model& m) : ISB_(m.state.mesh.ISB) {
  const int nel = m.gen.NEL, nbes = m.setup_values.NBES;
  const IArr1& MBES = m.state.mesh.MBES;
  start_.assign(static_cast<std::size_t>(nel) + 2, 0);
  for (int l = 1; l <= nbes; ++l) {
    const int M = MBES(l);
    // Counted one place up, so that the running sum below turns the counts into start positions.
    if (M >= 1 && M <= nel) ++start_[static_cast<std::size_t>(M) + 1];
  }
  for (std::size_t k = 1; k < start_.size(); ++k) start_[k] += start_[k - 1];
  sides_.assign(static_cast<std::size_t>(start_.back()), 0);
  // A separate copy serves as the write positions, because start_ must keep the starts for find.
  std::vector<int> fill(start_.begin(), start_.end() - 1);
  for (int l = 1; l <= nbes; ++l) {
    const int M = MBES(l);
    if (M >= 1 && M <= nel) sides_[static_cast<std::size_t>(fill[M]++)] = l;
  }
}

// Returns the side's number in the boundary table, or 0 when the element is out of range or has no
// side with these nodes; reversed is set only on a match. For a side stored as nodes 4, 9, the
// query 9, 4 gives reversed = true and 4, 9 gives false.
int BoundaryIndex::find(int M, int NI, int NJ, bool& reversed) const {
  if (M < 1 || static_cast<std::size_t>(M) + 1 >= start_.size()) return 0;
  for (int k = start_[M]; k < start_[M + 1]; ++k) {
    const int l = sides_[static_cast<std::size_t>(k)];
    const int a = ISB_(1, l), b = ISB_(2, l);
    if (a == NJ && b == NI) {
      reversed = true;
      return l;
    }
    if (a == NI && b == NJ) {
      reversed = false;
      return l;
    }
  }
  return 0;
}

// Overwrites whatever code a node had, so where lists share a node the order of the calls decides.
// The list is used as an index unchecked and must have passed check_node_list or an equal test.
void mark_nodes(IArr1& code, const IArr1& list, int count, int value) {
  for (int i = 1; i <= count; ++i) code(list(i)) = value;
}

Table::Table(Unit& out, std::string heading, std::string_view format, int per_line,
             int items_per_entry, bool repeat)
    : out_(out), heading_(std::move(heading)), format_(format), per_line_(per_line),
      items_per_entry_(items_per_entry), repeat_(repeat) {
  // A heading that does not repeat is printed at once, even if no line follows; a repeating one
  // waits for write_line, so an empty table prints nothing.
  if (!repeat_) out_.write(heading_);
}

// For tables whose lines are made by the caller and passed to write_line: no format is set, and
// line, which add and finish lead to, needs one.
Table::Table(Unit& out, std::string heading, bool repeat)
    : out_(out), heading_(std::move(heading)), per_line_(0), items_per_entry_(0), repeat_(repeat) {
  if (!repeat_) out_.write(heading_);
}

void Table::add(std::initializer_list<FmtArg> entry) {
  items_.insert(items_.end(), entry.begin(), entry.end());
  // The test is for equality, so each entry must bring exactly items_per_entry_ items; a total
  // that stepped past the mark would not start a new line.
  if (static_cast<int>(items_.size()) == per_line_ * items_per_entry_) line();
}

// Prints the last, partly filled line, which add leaves pending; without this call those entries
// would not appear.
void Table::finish() {
  if (!items_.empty()) line();
}

void Table::line() {
  write_line((*format_)(items_));
  items_.clear();
}

void Table::write_line(std::string_view text) {
  if (repeat_ && lines_ % 50 == 0) out_.write(heading_);
  ++lines_;
  out_.write(text);
}

}  // namespace qwm::conditions
