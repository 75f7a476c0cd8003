#include "setup/readseq.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "core/format.hpp"
#include "core/io.hpp"
#include "core/listread.hpp"
#include "core/stop.hpp"
#include "setup/model.hpp"

namespace qwm {

namespace {

// The caller's name as a 6-character text.
std::string name6(std::string_view name) {
  std::string s(name.substr(0, 6));
  s.resize(6, ' ');
  return s;
}

// a + k*b in 32-bit two's-complement arithmetic (wraps instead of being
// undefined).
int wrap_add_mul(int a, std::int64_t k, int b) {
  return static_cast<int>(static_cast<std::uint32_t>(a) +
                          static_cast<std::uint32_t>(k) * static_cast<std::uint32_t>(b));
}

// The declared shape must fit into the array handed over; anything else is a
// fault of the calling code, not of the input.
void require_size(std::int64_t have, std::int64_t need, std::string_view reader,
                  std::string_view name) {
  if (have < need) {
    throw Stop(std::string(reader) + ": array " + name6(name) + " holds " + std::to_string(have) +
               " entries, fewer than its declared shape (" + std::to_string(need) + ")");
  }
}

// What an upper bound of the entry numbers is, so that the message says
// which count to change: the mesh's nodes or elements, or a maximum of the
// array-size file.
std::string bound_of(const Model& m, int extent) {
  const auto count = [](const char* name, int v, const char* what) {
    return std::string(name) + " = " + std::to_string(v) + what;
  };
  std::string mesh, maximum;
  if (extent == m.gen.NNP) mesh = count("NNP", extent, ", the nodes of the mesh");
  if (extent == m.gen.NEL) mesh = count("NEL", extent, ", the elements of the mesh");
  if (extent == m.maxima.MAXNP) maximum = count("MAXNP", extent, " of the array-size file");
  if (extent == m.maxima.MAXEL) maximum = count("MAXEL", extent, " of the array-size file");
  if (mesh.empty() && maximum.empty()) return {};
  return "\n The bound is " + (mesh.empty()      ? maximum
                               : maximum.empty() ? mesh
                                                 : mesh + " (and " + maximum + ")");
}

// An entry number outside 1..extent stops the run before anything is stored;
// the second line names the record that generated it, a third what the
// bound is.
void check_entry(const Model& m, int j, int extent, const char* array, int dim, int rank,
                 const Unit& u) {
  if (j >= 1 && j <= extent) return;
  std::string msg = "Index " + std::to_string(j);
  if (rank > 1) msg += " of dimension " + std::to_string(dim);
  msg += std::string(" of array ") + array;
  if (j < 1) {
    msg += " below lower bound of 1";
  } else {
    msg += " above upper bound of " + std::to_string(extent);
  }
  throw Stop(msg + "\n The entry comes from the generation record in " +
             source_place(u, u.line_number()) + (j < 1 ? std::string() : bound_of(m, extent)));
}

// The largest power of 2 the step factor of a growing run is scaled by: far
// beyond any double, small enough to keep the sum of exponents in an int.
constexpr int kMaxScale = 1 << 20;

// A run whose entry j is not finite has left the range of reals (the record
// items themselves are finite: the list read refuses Inf and NaN): the run
// stops at that record instead of handing Inf or NaN on.
void check_finite_entry(double v, int j, std::string_view name, const Unit& u) {
  if (std::isfinite(v)) return;
  const std::string shown = std::isnan(v) ? "NaN" : v > 0.0 ? "+Infinity" : "-Infinity";
  throw Stop("Entry " + std::to_string(j) + " of array " + name6(name) + " is " + shown +
             ": the generated values leave the range of reals\n The entry comes from the "
             "generation record in " +
             source_place(u, u.line_number()));
}

// What a block must generate: the array's name, its declared count and
// the count's name (empty: none given), for the messages.
struct Declared {
  std::string_view array;
  int count;
  std::string_view count_name;
};

// The line of the count mismatch that gives the two counts.
std::string counts_line(std::int64_t generated, const Declared& d, bool at_least) {
  const std::string declared = d.count_name.empty()
                                   ? "the declared count is " + std::to_string(d.count)
                                   : std::string(d.count_name) + " = " + std::to_string(d.count);
  return "     The records generate " + std::string(at_least ? "at least " : "") +
         std::to_string(generated) + " entries where " + declared;
}

std::string read_seq_message(std::string_view ARRAY_NM, int unit, const std::string& own) {
  const std::string name = name6(ARRAY_NM);
  return " An ERROR occured during READ_SEQUENCE!\n" +
         fortran_format("(A,A8,A,I4,A)", {" Failure while reading ", std::string_view(name),
                                          " in File No.", unit, " "}) +
         "\n" + own;
}

[[noreturn]] void refuse(Model& m, const std::string& msg) {
  if (m.io.units.is_open(m.fid.IUNIT_ERR)) {
    Unit& err = m.io.units[m.fid.IUNIT_ERR];
    err.write(msg);
    err.flush();
  }
  throw Stop(msg).in_error_file();
}

// Reads records from `unit` with read_record and, for every k of every
// record up to the closing one, hands (k, j) to store after checking j.  A
// record that would take the block past its declared count stops the run
// before it generates anything (a repeat count of 2^31 - 1 is refused at
// once, not after two thousand million entries).
template <class ReadRecord, class Store>
void run_block(Model& m, Unit& u, ReadRecord read_record, int extent, const char* array, int dim,
               int rank, const Declared& d, Store store) {
  VAR_READ_SEQ_LOCAL& s = m.sequence_reader;
  std::int64_t generated = 0;
  read_record(u);
  while (s.I1 != 0) {
    const int i1 = s.I1, nseq = s.NSEQ, iad = s.IAD;
    if (nseq >= 0 && generated + nseq + 1 > d.count) {
      refuse(m, read_seq_message(
                    d.array, u.unit_number(),
                    "     Actual number of data input mismatch declared size of data input\n" +
                        counts_line(generated + nseq + 1, d, true) + "\n     in " +
                        source_place(u, u.line_number()) + ", the record that passes the count"));
    }
    if (nseq >= 0) generated += static_cast<std::int64_t>(nseq) + 1;
    for (std::int64_t k = 0; k <= nseq; ++k) {
      s.NDATA = static_cast<int>(static_cast<std::uint32_t>(s.NDATA) + 1u);
      const int j = wrap_add_mul(i1, k, iad);
      s.IDATA = j;
      check_entry(m, j, extent, array, dim, rank, u);
      store(k, j);
    }
    read_record(u);
  }
}

// Scans entries 1..min(count, extent) with is_unset(j); the first unset one
// sets IMISS and IDATA.
template <class IsUnset>
void scan(VAR_READ_SEQ_LOCAL& s, int extent, int count, IsUnset is_unset) {
  s.IMISS = 0;
  const int last = std::min(count, extent);
  for (int j = 1; j <= last; ++j) {
    if (is_unset(j)) {
      s.IMISS = 1;
      s.IDATA = j;
      return;
    }
  }
}

// The entries a block of `count` entries can define: 1..count, within the
// extent.  Only these are preset and scanned, so that a maximum far above
// the deck's need costs no memory: the pages past them are never touched.
std::int64_t reach(int count, int extent) { return std::clamp(count, 0, std::max(extent, 0)); }

void start(VAR_READ_SEQ_LOCAL& s) {
  s.NDATA = 0;
  s.IDATA = 0;
  s.IMISS = 0;
}

void read_int_record(Model& m, Unit& u) {
  VAR_READ_SEQ_LOCAL& s = m.sequence_reader;
  ListRead r(u);
  r(s.I1, "I1")(s.NSEQ, "NSEQ")(s.IAD, "IAD")(s.IV, "IV")(s.IDV, "IDV");
}

// READN and READN_PT differ only in the preset and the scan.
void read_int_block(Model& m, int unit, IArr1& ININP, int extent, const Declared& d) {
  VAR_READ_SEQ_LOCAL& s = m.sequence_reader;
  Unit& u = m.io.units[unit];
  int* a = ININP.data();
  run_block(
      m, u, [&](Unit& src) { read_int_record(m, src); }, extent, "ININP", 1, 1, d,
      [&](std::int64_t k, int j) { a[j - 1] = wrap_add_mul(s.IV, k, s.IDV); });
}

// A column outside the table is a fault of the calling code.
void check_column(std::int64_t columns, int column, std::string_view reader,
                  std::string_view name) {
  if (column < 1 || column > columns) {
    throw Stop(std::string(reader) + ": column " + std::to_string(column) + " of array " +
               name6(name) + " outside 1.." + std::to_string(columns));
  }
}

// READN on the entries a[0 .. extent-1].
void read_int_entries(Model& m, int unit, std::string_view ARRAY_NM, int* a, int extent, int count,
                      std::string_view count_name) {
  VAR_READ_SEQ_LOCAL& s = m.sequence_reader;
  start(s);
  std::fill_n(a, reach(count, extent), kUnsetInt);
  run_block(
      m, m.io.units[unit], [&](Unit& src) { read_int_record(m, src); }, extent, "ININP", 1, 1,
      {ARRAY_NM, count, count_name},
      [&](std::int64_t k, int j) { a[j - 1] = wrap_add_mul(s.IV, k, s.IDV); });
  scan(s, extent, count, [&](int j) { return a[j - 1] == kUnsetInt; });
  CHKERR_READ_SEQ(m, unit, ARRAY_NM, extent, count, count_name);
}

// READR on the entries a[0 .. extent-1].
void read_real_entries(Model& m, int unit, std::string_view ARRAY_NM, double* a, int extent,
                       int count, std::string_view count_name) {
  VAR_READ_SEQ_LOCAL& s = m.sequence_reader;
  start(s);
  std::fill_n(a, reach(count, extent), kUnsetReal);
  // Step factor (1 + R)^k of the current record, f x 2^e: e stays 0 while
  // f fits a double, so that the steps are DA x f; past that f is kept
  // scaled, so that DA = 0 still gives a zero step (not 0 x Inf = NaN, from
  // k = 1024 on with R = 1) and a small DA a finite one.
  double f = 1.0;
  int e = 0;
  Unit& u = m.io.units[unit];
  run_block(
      m, u,
      [&](Unit& src) {
        ListRead r(src);
        r(s.I1, "I1")(s.NSEQ, "NSEQ")(s.IAD, "IAD")(s.A, "A")(s.DA, "DA")(s.R, "R");
      },
      extent, "RLINP", 1, 1, {ARRAY_NM, count, count_name},
      [&](std::int64_t k, int j) {
        if (s.R == 0.0) {
          a[j - 1] = s.A + static_cast<double>(k) * s.DA;
        } else if (k == 0) {
          f = 1.0;
          e = 0;
          a[j - 1] = s.A;
        } else {
          // The previous entry of this run plus the grown step; that entry
          // was stored (and checked) at k - 1.
          const double g = 1.0 + s.R;
          double next = f * g;
          if (std::isinf(next) && std::isfinite(f) && std::isfinite(g)) {
            int fe = 0, ge = 0;
            next = std::frexp(f, &fe) * std::frexp(g, &ge);
            // Beyond 2^kMaxScale any nonzero step is out of range anyway.
            e = std::min(e + fe + ge, kMaxScale);
          }
          f = next;
          const int prev =
              static_cast<int>(static_cast<std::uint32_t>(j) - static_cast<std::uint32_t>(s.IAD));
          a[j - 1] = a[prev - 1] + (e == 0 ? s.DA * f : std::ldexp(s.DA * f, e));
        }
        check_finite_entry(a[j - 1], j, ARRAY_NM, u);
      });
  scan(s, extent, count, [&](int j) { return a[j - 1] == kUnsetReal; });
  CHKERR_READ_SEQ(m, unit, ARRAY_NM, extent, count, count_name);
}

}  // namespace

void READN(Model& m, int unit, std::string_view ARRAY_NM, IArr1& ININP, int extent, int count,
           std::string_view count_name) {
  require_size(ININP.size(), std::max(extent, 0), "READN", ARRAY_NM);
  read_int_entries(m, unit, ARRAY_NM, ININP.data(), extent, count, count_name);
}

void READN(Model& m, int unit, std::string_view ARRAY_NM, IArr2& table, int column, int count,
           std::string_view count_name) {
  const int rows = static_cast<int>(table.extent(1));
  check_column(table.extent(2), column, "READN", ARRAY_NM);
  read_int_entries(m, unit, ARRAY_NM, table.data() + static_cast<std::int64_t>(column - 1) * rows,
                   rows, count, count_name);
}

void READN_PT(Model& m, int unit, std::string_view ARRAY_NM, IArr1& ININP, int extent, int count,
              std::string_view count_name) {
  VAR_READ_SEQ_LOCAL& s = m.sequence_reader;
  require_size(ININP.size(), std::max(extent, 0), "READN_PT", ARRAY_NM);
  start(s);
  read_int_block(m, unit, ININP, extent, {ARRAY_NM, count, count_name});
  s.IMISS = 0;
  CHKERR_READ_SEQ(m, unit, ARRAY_NM, extent, count, count_name);
}

void READR(Model& m, int unit, std::string_view ARRAY_NM, RArr1& RLINP, int extent, int count,
           std::string_view count_name) {
  require_size(RLINP.size(), std::max(extent, 0), "READR", ARRAY_NM);
  read_real_entries(m, unit, ARRAY_NM, RLINP.data(), extent, count, count_name);
}

void READR(Model& m, int unit, std::string_view ARRAY_NM, RArr2& table, int column, int count,
           std::string_view count_name) {
  const int rows = static_cast<int>(table.extent(1));
  check_column(table.extent(2), column, "READR", ARRAY_NM);
  read_real_entries(m, unit, ARRAY_NM, table.data() + static_cast<std::int64_t>(column - 1) * rows,
                    rows, count, count_name);
}

void READN_RLARR(Model& m, int unit, std::string_view ARRAY_NM, RArr2& RLINP, int M, int N,
                 int count, std::string_view count_name) {
  VAR_READ_SEQ_LOCAL& s = m.sequence_reader;
  const std::int64_t rows = std::max(M, 0), cols = std::max(N, 0);
  require_size(RLINP.size(), rows * cols, "READN_RLARR", ARRAY_NM);
  start(s);
  double* a = RLINP.data();
  std::fill_n(a, rows * reach(count, N), kUnsetReal);
  Unit& u = m.io.units[unit];
  run_block(
      m, u,
      [&](Unit& src) {
        ListRead r(src);
        r(s.I1, "I1")(s.NSEQ, "NSEQ")(s.IAD, "IAD")(s.A, "A")(s.DA, "DA");
      },
      N, "RLINP", 2, 2, {ARRAY_NM, count, count_name},
      [&](std::int64_t k, int j) {
        const double v = s.A + static_cast<double>(k) * s.DA;
        std::fill_n(a + (j - 1) * rows, rows, v);
      });
  // Only the first row is scanned; without rows there is nothing to scan.
  if (rows > 0) {
    scan(s, N, count, [&](int j) { return a[(j - 1) * rows] == kUnsetReal; });
  }
  CHKERR_READ_SEQ(m, unit, ARRAY_NM, N, count, count_name);
}

void READN_REAL_2D(Model& m, int unit, std::string_view ARRAY_NM, RArr2& RLINP, int extent,
                   int count, std::string_view count_name) {
  VAR_READ_SEQ_LOCAL& s = m.sequence_reader;
  const std::int64_t rows = std::max(extent, 0);
  require_size(RLINP.size(), 2 * rows, "READN_REAL_2D", ARRAY_NM);
  start(s);
  double* a = RLINP.data();
  const std::int64_t preset = reach(count, extent);
  std::fill_n(a, preset, kUnsetReal);
  std::fill_n(a + rows, preset, kUnsetReal);
  Unit& u = m.io.units[unit];
  run_block(
      m, u,
      [&](Unit& src) {
        ListRead r(src);
        r(s.I1, "I1")(s.NSEQ, "NSEQ")(s.IAD, "IAD")(s.A1, "A1")(s.A2, "A2")(s.DA1, "DA1")(s.DA2,
                                                                                          "DA2");
      },
      extent, "RLINP", 1, 2, {ARRAY_NM, count, count_name},
      [&](std::int64_t k, int j) {
        const double dk = static_cast<double>(k);
        a[j - 1] = s.A1 + dk * s.DA1;
        a[rows + j - 1] = s.A2 + dk * s.DA2;
      });
  scan(s, extent, count, [&](int j) { return a[j - 1] == kUnsetReal; });
  CHKERR_READ_SEQ(m, unit, ARRAY_NM, extent, count, count_name);
}

void CHKERR_READ_SEQ(Model& m, int unit, std::string_view ARRAY_NM, int extent, int count,
                     std::string_view count_name) {
  const VAR_READ_SEQ_LOCAL& s = m.sequence_reader;
  std::string own;
  if (s.IMISS == 1) {
    own = fortran_format("(A,I8.8,A)", {"     Data No.", s.IDATA, " is missing"});
  } else if (s.NDATA != count) {
    own = "     Actual number of data input mismatch declared size of data input\n" +
          counts_line(static_cast<std::uint32_t>(s.NDATA), {ARRAY_NM, count, count_name}, false);
  } else if (count > extent) {
    own = "     Declared size of data input exceeds array size";
  } else {
    return;
  }
  Unit& u = m.io.units[unit];
  refuse(m, read_seq_message(ARRAY_NM, unit,
                             own + "\n     in " + source_place(u, u.line_number()) +
                                 ", the block ending there"));
}

}  // namespace qwm
