/*
 * Carries out small independent jobs for the rest of the program: keeping and naming files,
 * wording messages, algebra on small matrices, reading integer lists, finding the machine
 * precision and allocating scratch arrays. Results go back as return values or through the
 * arguments, and no changing state is kept between calls. AIN_3X3 divides the output of ADJ_3X3 by
 * that of DET_NXN, and divergence_hint gets its file name from deck_named.
 */
#include "setup/utilities.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

#include "core/format.hpp"
#include "core/io.hpp"
#include "core/listread.hpp"
#include "core/stop.hpp"
#include "setup/model.hpp"

namespace qwm {

std::string keep_earlier_file(const std::string& path, int step) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(path, ec))) return "";
  const fs::path p(path);
  // Only the last extension is split off: "run.a.out" gives "run.a" and ".out", and a name without
  // a dot gets an empty extension.
  const std::string stem = p.stem().string(), ext = p.extension().string();
  static const FortranFormat digits("(I8.8)");
  const std::string base = stem + ".restart_" + digits({step});
  for (int n = 1; n < 1000; ++n) {
    std::string name = base;
    if (n > 1) name.append("_").append(std::to_string(n));
    name.append(ext);
    const fs::path kept = p.parent_path() / name;
    // The status of the entry itself is tested, not of a link's target, so a dangling link also
    // counts as a taken name.
    if (fs::exists(fs::symlink_status(kept, ec))) continue;
    fs::rename(p, kept, ec);
    // The new run would write over the kept history: stop with it untouched.
    if (ec)
      throw Stop(" ERROR! Restart: the earlier file \"" + path + "\" could not be kept as \"" +
                 kept.string() + "\": " + ec.message());
    return kept.string();
  }
  throw Stop(" ERROR! Restart: the earlier file \"" + path + "\" could not be kept: the names " +
             base + ext + " to " + base + "_999" + ext + " are all taken");
}

std::string deck_named(const Model& m, int unit, std::string_view kind) {
  std::string s(kind);
  if (unit != 0 && m.io.units.is_open(unit)) {
    s += " \"";
    // the table's look-up by number is not const; nothing is changed
    s += const_cast<Model&>(m).unit(unit).path().filename().string();
    s += '"';
  }
  return s;
}

std::string divergence_hint(const Model& m, std::string_view items, std::string_view decks) {
  std::string s = "\n It diverged; what may help: ";
  s += items;
  s += " of the ";
  s += deck_named(m, m.fid.IUNIT_GEN, "general deck");
  s += ", or the values of the ";
  s += decks;
  return s;
}

std::string result_file_name(int step, char letter, double time) {
  static const FortranFormat name_format("(I8.8,A1,ES13.7,A4)");
  const char kind[1] = {letter};
  std::string name = name_format({step, std::string_view(kind, 1), time, ".dat"});
  // A valid name has neither character: step 12, letter '_' and time 1.5 give
  // "00000012_1.5000000E+00.dat". The number fills all 13 places of ES13.7, so a minus sign has no
  // room.
  if (name.find_first_of("* ") != std::string::npos) {
    throw Stop(list_format({"ERROR! RESULT FILE NAME CANNOT HOLD STEP", step, "AND TIME", time}));
  }
  return name;
}

double ANGL_DGRTORAD(double X) { return X * PI() / 180.0; }

double ANGL_RADTODGR(double X) { return X * 180.0 / PI(); }

double DET_NXN(const RArr2& A, int N) {
  if (N < 2) return 0.0;
  // The cyclic sum below cannot serve N = 2: there each forward diagonal equals its backward one
  // and the result would be 0.
  if (N == 2) return A(1, 1) * A(2, 2) - A(1, 2) * A(2, 1);
  // Cyclic Sarrus: N forward and N backward diagonals, columns wrapped into
  // 1..N.
  const auto wrap = [N](int c) { return c > N ? c - N : (c < 1 ? c + N : c); };
  double d = 0.0;
  for (int i = 1; i <= N; ++i) {
    double p = 1.0, q = 1.0;
    for (int r = 1; r <= N; ++r) {
      // For N = 3 and i = 1, p becomes A(1,1)*A(2,2)*A(3,3) and q becomes A(1,1)*A(2,3)*A(3,2),
      // its column running 1, 0, -1 before the wrap.
      p *= A(r, wrap(i + r - 1));
      q *= A(r, wrap(i - r + 1));
    }
    d = (d + p) - q;
  }
  return d;
}

RArr2 ADJ_3X3(const RArr2& A) {
  const auto w = [](int k) { return k > 3 ? k - 3 : k; };
  RArr2 adj(3, 3);
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j) {
      // Cyclic indices make the cofactor sign come out by itself.
      const double c = A(w(i + 1), w(j + 1)) * A(w(i + 2), w(j + 2)) -
                       A(w(i + 1), w(j + 2)) * A(w(i + 2), w(j + 1));
      // The swapped indices do the transposing. For i = 1, j = 2, c is A(2,3)*A(3,1) -
      // A(2,1)*A(3,3), already the signed cofactor, and goes to adj(2,1).
      adj(j, i) = c;
    }
  }
  return adj;
}

RArr2 AIN_3X3(const RArr2& A) {
  const double d = DET_NXN(A, 3);
  if (d == 0.0) throw Stop(list_format({"ERROR IN AIN_3X3! DET=0!"}));
  RArr2 inv = ADJ_3X3(A);
  for (int j = 1; j <= 3; ++j) {
    for (int i = 1; i <= 3; ++i) inv(i, j) = inv(i, j) / d;
  }
  return inv;
}

namespace {

std::string_view trim_blanks(std::string_view s) {
  const auto b = s.find_first_not_of(' ');
  // Without this return an all-blank text would pass npos to substr, which throws.
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

bool is_blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

constexpr std::size_t kLineLength = 1000;  // the current line and the look-ahead word
constexpr std::size_t kEndLength = 20;     // the end word
constexpr std::int64_t kMaxIntegers = 10000;

}  // namespace

void GET_INTEGER_FROM_MULTIPLE_LINE(Unit& unit, std::string_view ENDMESSAGE, int& N,
                                    IArr1& ITEMPORARY) {
  // Only the first kEndLength characters of ENDMESSAGE take part in the comparison, cut before the
  // blanks are trimmed.
  const std::string_view end_word = trim_blanks(ENDMESSAGE.substr(0, kEndLength));
  const std::int64_t limit = std::min(kMaxIntegers, ITEMPORARY.size());
  std::string word = "EMPTY";
  int value = 0;
  while (trim_blanks(word) != end_word) {
    std::string line;
    if (!unit.next_line(line)) read_error(unit, "READLINE", "end of file");
    // Characters past kLineLength are dropped without a message.
    if (line.size() > kLineLength) line.resize(kLineLength);
    while (!is_blank(line)) {
      {
        // Each pass reads from the front of the line again, so blanking the integer just taken is
        // what moves the loop on.
        TextLine text(line, unit);
        ListRead r(text);
        r(value, "ITEMPORARY");
      }
      const std::string digits = std::to_string(value);
      const std::size_t at = line.find(digits);
      if (at == std::string::npos) {
        read_error(unit, "ITEMPORARY", "the line does not begin with an integer");
      }
      // From "12 7" the first pass blanks three characters and leaves the 7; the second finds one
      // character left, and the minimum keeps the replacement inside the line.
      line.replace(at, std::min(digits.size() + 1, line.size() - at),
                   std::min(digits.size() + 1, line.size() - at), ' ');
      // N may enter above 0, so integers from earlier calls count towards the limit. Testing
      // before the increment keeps N at the number stored when the run stops.
      if (N >= limit) {
        throw Stop("Index " + std::to_string(static_cast<std::int64_t>(N) + 1) +
                   " of array ITEMPORARY above upper bound of " + std::to_string(limit) +
                   "\n The value comes from " + source_place(unit, unit.line_number()));
      }
      ++N;
      ITEMPORARY(N) = value;
    }
    // Look at the first word of the next line, then step back onto it.
    {
      ListRead r(unit);
      r.text(word, kLineLength, "ENDMESSAGE");
    }
    // The look-ahead has consumed a line that next_line must deliver whole, either as data or to
    // the final skip.
    unit.backspace();
  }
  // Skip the line that holds the end word.
  std::string skipped;
  unit.next_line(skipped);
}

void GET_MACHINE_PRECISION(Model& m, double X) {
  double eps = X;
  for (;;) {
    // Stored to memory, so the sum is rounded to double before the test.
    volatile double sum = X + eps;
    // For X = 1 the loop ends at 2^-53, where the sum is a tie that rounds to the even neighbour
    // 1. For X = 0 the first test already ends it, with eps 0.
    if (!(sum > X)) break;
    eps = 0.5 * eps;
  }
  m.precision.EPSM = eps;
  m.precision.SQEPSM = std::sqrt(eps);
}

namespace {

template <class Arr, class... Ext>
void allocate_once(std::optional<Arr>& slot, Ext... n) {
  // The filled slot marks the allocation, so an array with an extent of 0 counts as allocated too.
  if (slot) throw Stop("Attempting to allocate already allocated array of TEST");
  slot.emplace(n...);
}

}  // namespace

void ALLOC_TEST(TEST& t, char IR, int rank, int N1, int N2, int N3) {
  if (IR == 'I') {
    switch (rank) {
      case 1: allocate_once(t.int1, N1); break;
      case 2: allocate_once(t.int2, N1, N2); break;
      case 3: allocate_once(t.int3, N1, N2, N3); break;
      default: break;
    }
  } else if (IR == 'R') {
    switch (rank) {
      case 1: allocate_once(t.real1, N1); break;
      case 2: allocate_once(t.real2, N1, N2); break;
      case 3: allocate_once(t.real3, N1, N2, N3); break;
      default: break;
    }
  }
}

}  // namespace qwm
