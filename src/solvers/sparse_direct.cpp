// Sparse direct solver: preparation, factorisation, substitution, driver.
#include "solvers/sparse_direct.hpp"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "core/column_view.hpp"

namespace qwm {
namespace {

// Elements i .. i + len - 1 (len >= 1) of v, checked at both ends.
template <class T>
T* elements(const View1<T>& v, std::int64_t i, std::int64_t len) {
  v(i + len - 1);
  return &v(i);
}

bool is_nan(double x) { return std::isnan(x); }

// Asks for the cache line of x ahead of its use.
template <class T>
inline void ahead(const T& x) {
  __builtin_prefetch(&x);
}

// Moves len elements from `from` to `to` (the ranges may overlap).
template <class T>
void move_block(const View1<T>& v, std::int64_t from, std::int64_t to, std::int64_t len) {
  if (len <= 0) return;
  std::memmove(elements(v, to, len), elements(v, from, len),
               static_cast<std::size_t>(len) * sizeof(T));
}


// Checked builds test that the position bookkeeping names the element or
// list entry that a search would have found.
inline void bookkeeping(bool ok) {
#if defined(QWM_BOUNDS_CHECK) && QWM_BOUNDS_CHECK
  if (!ok) {
    std::fputs("sparse direct factorisation: position bookkeeping out of step\n", stderr);
    std::abort();
  }
#else
  (void)ok;
#endif
}

// ---------------------------------------------------------------------------
// Factorisation state of one call.  z_ is the running count of values held
// in A/SNR; the caller's Z never changes.
//
// Position bookkeeping: every element of a row that also stands in a column
// list (the active elements and the rows of U in columns not yet eliminated)
// knows the position of its list entry, and every such entry knows the
// element's position.  Positions are held relative to a base per column and
// per row: CP(q) + CB(SNR(q)) is the list position of the element at q, and
// RP(p) + RB(RNR(p)) the slot of the element of the entry at p.  A row or
// list that moves as a whole (a garbage collection, a move to the end of the
// storage) only shifts its base, so it moves as a block without touching its
// partners; every other move of an element or entry carries its partner's
// position along.  Elements and entries without a partner (stored
// multipliers, U elements of eliminated columns, the entries of eliminated
// rows) hold kNone.  Interchanges swap the bases with the pointers of the
// two rows or columns.  Lookups find exactly what the searches found (each
// row holds a column once, each list a row once), so pivots, factors and
// lists are unchanged.
constexpr int kNone = INT_MIN;

class Factorisation {
 public:
  Factorisation(int N, int Z, std::span<double> A, std::span<int> SNR, int NN, std::span<int> RNR,
                int NN1, std::span<double> PIVOT, std::span<double> B, std::span<int> HA, int IHA,
                std::span<double, 8> AFLAG, std::span<int, 10> IFLAG)
      : N_(N), NN_(NN), NN1_(NN1), Z0_(Z), z_(Z), A(A.data(), NN), SNR(SNR.data(), NN),
        RNR(RNR.data(), NN1), PIV(PIVOT.data(), N), B(B.data(), N), HA(HA.data(), IHA, 11),
        AF(AFLAG.data(), 8), IF(IFLAG.data(), 10),
        work_(new int[static_cast<std::size_t>(NN) + NN1 + 3 * static_cast<std::size_t>(N)]),
        CP(work_.get(), NN), RP(work_.get() + NN, NN1), RB(work_.get() + NN + NN1, N),
        CB(work_.get() + NN + NN1 + N, N), counter_(work_.get() + NN + NN1 + 2 * N, N),
        at_(new std::uint64_t[N]()), drop_at_(new int[N]), fill_at_(new int[N]),
        drop_old_(new double[N]) {}

  int run();

 private:
  int row_count(int i) const { return HA(i, 3) - HA(i, 2) + 1; }
  int col_count(int i) const { return HA(i, 6) - HA(i, 5) + 1; }

  // The list position of the element at q and the slot of the element of
  // the entry at p (both must have a partner).
  int entry_of(int q) const { return CB(SNR(q)) + CP(q); }
  int element_of(int p) const { return RB(RNR(p)) + RP(p); }

  // Element moves within row v and list-entry moves within column c that
  // keep the partner positions.
  void move_element(int from, int to, int v) {
    if (from == to) return;
    A(to) = A(from);
    SNR(to) = SNR(from);
    const int p = CP(from);
    CP(to) = p;
    if (p != kNone) RP(CB(SNR(to)) + p) = to - RB(v);
  }
  void swap_elements(int a, int b, int v) {
    if (a == b) return;
    std::swap(A(a), A(b));
    std::swap(SNR(a), SNR(b));
    std::swap(CP(a), CP(b));
    if (CP(a) != kNone) RP(entry_of(a)) = a - RB(v);
    if (CP(b) != kNone) RP(entry_of(b)) = b - RB(v);
  }
  void move_entry(int from, int to, int c) {
    if (from == to) return;
    RNR(to) = RNR(from);
    const int q = RP(from);
    RP(to) = q;
    if (q != kNone) CP(RB(RNR(to)) + q) = to - CB(c);
  }
  void swap_entries(int a, int b, int c) {
    if (a == b) return;
    std::swap(RNR(a), RNR(b));
    std::swap(RP(a), RP(b));
    if (RP(a) != kNone) CP(element_of(a)) = a - CB(c);
    if (RP(b) != kNone) CP(element_of(b)) = b - CB(c);
  }
  // Element q of row v and entry p of column c are partners.
  void link(int q, int p, int v, int c) {
    CP(q) = p - CB(c);
    RP(p) = q - RB(v);
  }
  void link_all();

  int spread_storage();
  int choose_pivot(int j, int& r, int& c, int& p);
  void take_out_of_order_list(int r, int p, int j);
  int interchange_rows(int j, int r);
  int interchange_columns(int j, int c);
  int eliminate(int j);
  int update_row(int j, int v, double mu);
  void drop_element(int v, int q, int col);
  int insert_into_row(int v, int col, double value, int& slot);
  int insert_into_column(int col, int v, int& slot);
  template <class Move>
  int compact(View1<int>& key, int end, int from, int k, View1<int>& base, Move move);
  void collect_rows();
  void collect_columns(int jfirst);
  void move_in_order_list(int v, int c_old, int c_new, int j);
  void swap_positions(int p1, int p2);
  int end_stage(int j);
  int complete();

  int N_, NN_, NN1_, Z0_, z_;
  View1<double> A;
  View1<int> SNR;
  View1<int> RNR;
  View1<double> PIV;
  View1<double> B;
  View2<int> HA;
  View1<double> AF;
  View1<int> IF;
  std::unique_ptr<int[]> work_;
  View1<int> CP;        // element slot -> list position - CB(column), NN
  View1<int> RP;        // list position -> element slot - RB(row), NN1
  View1<int> RB;        // row bases, N
  View1<int> CB;        // column bases, N
  View1<int> counter_;  // N, for the first linking
  // Row update: the tagged position of each column of the row, and the
  // drops and fill-ins it collects.
  std::unique_ptr<std::uint64_t[]> at_;
  std::unique_ptr<int[]> drop_at_, fill_at_;
  std::unique_ptr<double[]> drop_old_;
  std::uint32_t tag_ = 0;

  double u_ = 0.0, t_ = 0.0;
  int mode_ = 0, strategy_ = 0, rows_searched_ = 0;
  bool keep_multipliers_ = false;
  int row_end_ = 0, col_end_ = 0, bound_ = 0;
  int stage_ = 0;
};

int Factorisation::run() {
  if (Z0_ < NN_) SNR(Z0_ + 1) = 0;
  if (NN1_ > Z0_) RNR(Z0_ + 1) = 0;
  u_ = AF(1);
  t_ = AF(4) * AF(6);
  rows_searched_ = IF(2);
  strategy_ = IF(3);
  mode_ = IF(4);
  keep_multipliers_ = IF(5) == 2;

  if (mode_ == 2) {
    if (int code = spread_storage()) return code;
  }

  link_all();
  row_end_ = HA(N_, 3);
  col_end_ = HA(N_, 6);
  AF(7) = AF(6);
  AF(8) = AF(6);
  for (int i = 1; i <= N_; ++i) {
    PIV(i) = 0.0;
    HA(i, 2) = HA(i, 1);
    HA(i, 5) = HA(i, 4);
  }
  // The bound is used only when the row order list is kept up to date.
  if (strategy_ != 0 && mode_ != 2) {
    const int last = HA(N_, 8);
    bound_ = (last >= 1 && last <= N_) ? row_count(last) : 0;
  }

  for (int j = 1; j <= N_ - 1; ++j) {
    stage_ = j;
    if (strategy_ != 0) {
      int r = j, c = j, p = j;
      if (mode_ == 2) {
        r = HA(j, 7);
        c = HA(j, 8);
        if (r < j || r > N_ || c < j || c > N_) return 9;  // recorded sequence unusable
      } else {
        if (strategy_ == 1) {
          if (int code = choose_pivot(j, r, c, p)) return code;
        } else {
          r = c = HA(j, 8);
        }
        std::swap(HA(c, 10), HA(j, 10));
        std::swap(HA(r, 9), HA(j, 9));
        take_out_of_order_list(r, p, j);
        if (r != j) {
          const int pos = HA(j, 7);
          HA(pos, 8) = r;
          HA(r, 7) = pos;
        }
        HA(j, 7) = r;
        HA(j, 8) = c;
      }
      if (r != j) {
        if (int code = interchange_rows(j, r)) return code;
      }
      if (c != j) {
        if (int code = interchange_columns(j, c)) return code;
      }
    }
    if (int code = eliminate(j)) return code;
    if (int code = end_stage(j)) return code;
  }
  return complete();
}

// The prepared lists hold the rows of each column in ascending order, so the
// k-th row (ascending) with an element in column c stands at HA(c,4) + k - 1.
void Factorisation::link_all() {
  for (int c = 1; c <= N_; ++c) {
    counter_(c) = 0;
    RB(c) = 0;
    CB(c) = 0;
  }
  for (int i = 1; i <= N_; ++i)
    for (int q = HA(i, 1); q <= HA(i, 3); ++q) {
      const int c = SNR(q);
      const int p = HA(c, 4) + counter_(c)++;
      bookkeeping(RNR(p) == i);
      link(q, p, i, c);
    }
}

// Series mode: lay rows and column lists out again in the regions recorded
// by the first factorisation of the series, from the top down.  Regions that
// cannot hold their rows (or lists) are refused before anything moves.
int Factorisation::spread_storage() {
  auto spread = [&](auto& store, int extent, int top, int kfirst, int klast, int kregion,
                    bool values) -> bool {
    if (extent < top) return true;  // not enough room: keep the prepared layout
    std::int64_t q = top;
    for (int i = N_; i >= 1; --i) {
      const std::int64_t len = HA(i, klast) - HA(i, kfirst) + 1;
      const std::int64_t lo = q - HA(i, kregion) + 1;
      if (HA(i, kregion) < len || lo < HA(i, kfirst)) return false;
      q = lo - 1;
    }
    q = top;
    for (int i = N_; i >= 1; --i) {
      const int first = HA(i, kfirst);
      const int len = HA(i, klast) - first + 1;
      const int nfirst = static_cast<int>(q) - len + 1;
      for (int k = len - 1; k >= 0; --k) {  // destination never below the source
        store(nfirst + k) = store(first + k);
        if (values) A(nfirst + k) = A(first + k);
      }
      const int lo = static_cast<int>(q) - HA(i, kregion) + 1;
      for (int s = lo; s < nfirst; ++s) store(s) = 0;
      HA(i, kfirst) = nfirst;
      HA(i, klast) = static_cast<int>(q);
      q = lo - 1;
    }
    for (std::int64_t s = 1; s <= q; ++s) store(s) = 0;
    if (top < extent) store(top + 1) = 0;
    return true;
  };
  if (!spread(SNR, NN_, IF(10), 1, 3, 9, true)) return 5;
  if (!spread(RNR, NN1_, IF(9), 4, 6, 10, false)) return 6;
  return 0;
}

// General strategy: the cheapest admissible element among the first rows of
// the row order list; ties go to the larger magnitude.
int Factorisation::choose_pivot(int j, int& r, int& c, int& p) {
  std::int64_t best_cost = static_cast<std::int64_t>(N_) * N_;
  double best_mag = 0.0;
  r = c = p = 0;
  const std::int64_t last =
      std::min<std::int64_t>(N_, static_cast<std::int64_t>(j) + rows_searched_ - 1);
  for (int pos = j; pos <= last; ++pos) {
    const int row = HA(pos, 8);
    const int k = row_count(row);
    const int first = HA(row, 2), lastq = HA(row, 3);
    double m = 0.0;
    for (int q = first; q <= lastq; ++q) {
      const double v = std::fabs(A(q));
      if (v > m) m = v;
    }
    const double limit = m / u_;
    for (int q = first; q <= lastq; ++q) {
      const double v = std::fabs(A(q));
      const bool nan = is_nan(v);
      if (!(v >= limit) && !nan) continue;
      const std::int64_t cost = static_cast<std::int64_t>(k - 1) * (col_count(SNR(q)) - 1);
      if (cost < best_cost || (cost == best_cost && (nan || v > best_mag))) {
        best_cost = cost;
        best_mag = v;
        r = row;
        c = SNR(q);
        p = pos;
      }
    }
  }
  return r == 0 ? 9 : 0;
}

// Row r leaves position p; the rows at j .. p-1 move one position on.
void Factorisation::take_out_of_order_list(int r, int p, int j) {
  const int cr = row_count(r);
  const bool first = HA(cr, 11) == p;
  const bool more = p < N_ && row_count(HA(p + 1, 8)) == cr;
  for (int pos = p - 1; pos >= j; --pos) {
    const int row = HA(pos, 8);
    HA(pos + 1, 8) = row;
    HA(row, 7) = pos + 1;
    const int cnt = row_count(row);
    if (HA(cnt, 11) == pos) HA(cnt, 11) = pos + 1;
  }
  if (first) HA(cr, 11) = more ? p + 1 : 0;
}

// In each column of row j, row j's entry gives way to the list's last entry
// and the last slot names r; then in each column of row r, r's own entry
// (the first r of the list) names j.
int Factorisation::interchange_rows(int j, int r) {
  std::swap(B(r), B(j));
  for (int q = HA(j, 2); q <= HA(j, 3); ++q) {
    const int col = SNR(q);
    const int e = HA(col, 6);
    const int pos = entry_of(q);
    bookkeeping(RNR(pos) == j && pos >= HA(col, 5) && pos <= e);
    swap_entries(pos, e, col);
    RNR(e) = r;
  }
  for (int q = HA(r, 2); q <= HA(r, 3); ++q) {
    const int pos = entry_of(q);
    bookkeeping(RNR(pos) == r);
    RNR(pos) = j;
  }
  for (int k = 1; k <= 3; ++k) std::swap(HA(r, k), HA(j, k));
  std::swap(RB(r), RB(j));
  return 0;
}

// In every row of column j's list the element of column j changes places
// with the row's last element and names c; then in every row of column c's
// list the element of column c (the first of the row, the moved one stands
// last) names j.
int Factorisation::interchange_columns(int j, int c) {
  const int end = HA(j, 6);
  for (int pos = HA(j, 4); pos <= end; ++pos) {
    // The rows of the next entries are scattered over the storage: their
    // pointers are asked for two entries ahead, their elements one ahead.
    if (pos + 2 <= end) {
      const int w = RNR(pos + 2);
      ahead(HA(w, 3));
      ahead(RB(w));
    }
    if (pos + 1 <= end && RP(pos + 1) != kNone) {
      const int w = RNR(pos + 1), qw = element_of(pos + 1), ew = HA(w, 3);
      ahead(A(qw));
      ahead(SNR(qw));
      ahead(CP(qw));
      ahead(A(ew));
      ahead(SNR(ew));
      ahead(CP(ew));
    }
    const int v = RNR(pos);
    const int e = HA(v, 3);
    const int q = element_of(pos);
    bookkeeping(q >= HA(v, 2) && q <= e && SNR(q) == j);
    swap_elements(q, e, v);
    SNR(e) = c;
  }
  for (int pos = HA(c, 4); pos <= HA(c, 6); ++pos) {
    const int q = element_of(pos);
    bookkeeping(q >= HA(RNR(pos), 2) && q <= HA(RNR(pos), 3) && SNR(q) == c);
    SNR(q) = j;
  }
  for (int k = 4; k <= 6; ++k) std::swap(HA(c, k), HA(j, k));
  std::swap(CB(c), CB(j));
  return 0;
}

// Pivot of stage j and elimination of column j from every other active row.
int Factorisation::eliminate(int j) {
  // The pivot: row j's entry in the active part of column j's list.
  int pp = 0;
  for (int p = HA(j, 5); p <= HA(j, 6); ++p) {
    if (RNR(p) == j) {
      pp = p;
      break;
    }
  }
  if (pp == 0) return 9;
  const int qp = element_of(pp);
  bookkeeping(qp >= HA(j, 2) && qp <= HA(j, 3) && SNR(qp) == j);
  const double pivot = A(qp);
  PIV(j) = pivot;
  const double pmag = std::fabs(pivot);
  if (pmag < AF(8)) AF(8) = pmag;
  if (pmag < t_ || is_nan(pmag)) return 3;

  // Take the pivot out of the row; the row shrinks by one slot at its front.
  {
    const int g = HA(j, 2), o = HA(j, 1);
    move_element(g, qp, j);
    move_element(o, g, j);
    SNR(o) = 0;
    RP(pp) = kNone;
    HA(j, 1) = o + 1;
    HA(j, 2) = g + 1;
    --z_;
  }
  for (int q = HA(j, 2); q <= HA(j, 3); ++q) PIV(SNR(q)) = A(q);
  const bool pivot_row_rest = HA(j, 3) >= HA(j, 2);
  const bool keep_list = mode_ != 2 && strategy_ != 0;

  // Positions are taken as offsets from the list and row starts: a garbage
  // collection may move both.
  for (int idx = 0;; ++idx) {
    const int lpos = HA(j, 5) + idx;
    if (lpos > HA(j, 6)) break;
    // The next rows' pointers two entries ahead, their multiplier and
    // first elements one ahead.
    if (lpos + 2 <= HA(j, 6)) {
      const int w = RNR(lpos + 2);
      ahead(HA(w, 1));
      ahead(HA(w, 2));
      ahead(HA(w, 3));
      ahead(RB(w));
    }
    if (lpos + 1 <= HA(j, 6) && RP(lpos + 1) != kNone) {  // not the pivot's entry
      const int w = RNR(lpos + 1);
      const int qw = element_of(lpos + 1), gw = HA(w, 2);
      ahead(A(qw));
      ahead(CP(qw));
      ahead(A(gw));
      ahead(SNR(gw));
      ahead(CP(gw));
    }
    const int v = RNR(lpos);
    if (v == j) continue;
    const int count_before = row_count(v);

    const int qm = element_of(lpos);
    bookkeeping(qm >= HA(v, 2) && qm <= HA(v, 3) && SNR(qm) == j);
    const double mu = A(qm) / pivot;
    {
      const int g = HA(v, 2);
      if (keep_multipliers_) {
        move_element(g, qm, v);
        A(g) = mu;
        SNR(g) = j;
        CP(g) = kNone;
      } else {
        const int o = HA(v, 1);
        move_element(o, qm, v);
        SNR(o) = 0;
        HA(v, 1) = o + 1;
        --z_;
      }
      RP(lpos) = kNone;
      HA(v, 2) = g + 1;
    }
    B(v) = B(v) - mu * B(j);

    if (pivot_row_rest) {
      if (int code = update_row(j, v, mu)) return code;
    }
    if (HA(v, 3) < HA(v, 2)) return 7;
    if (keep_list) {
      const int count_after = row_count(v);
      if (count_after != count_before) move_in_order_list(v, count_before, count_after, j);
    }
  }
  return 0;
}

// Row v less mu times the pivot row j (its elements scattered in PIV).
//
// The elements of row v that the pivot row shares (a scatter value other
// than 0) are updated and the largest magnitude follows them; an updated
// element at or below the drop tolerance (or not a number) keeps its old
// value and is dropped; then, in the order of the pivot row, the pivot row's
// other elements whose product reaches the tolerance are inserted as
// fill-ins.  Drops go in ascending position along the row, the order of one
// walk along it, and before any fill-in.
//
// Row v's positions are looked up by column in at_ (tagged with the row
// update, so the map is never cleared); the pivot row is walked once for
// the updates and the candidate fill-ins, without a branch on whether
// row v shares a column (the lookups make that about as likely as not).
// PIV is read, never written: a failure while fill-ins go in leaves it as a
// walk that zeroes row v's columns and restores the pivot row's up to the
// failing one would have left it.
//
// Two other ways to find the shared elements give the same arrays and were
// measured slower at 10^5 unknowns (paired runs): updating while walking
// row v with the pivot row's columns marked (the arithmetic then runs for
// every element of row v, 1.3 G against 0.73 G per factorisation), about
// 1.5 times the time; and updating stage by stage along the lists of the
// pivot row's columns (0.76 G list entries instead of 1.3 G row elements,
// but each update then reaches its row's values out of order), 1.35 to 1.8
// times the time.
int Factorisation::update_row(int j, int v, double mu) {
  if (++tag_ == 0) {  // after 2^32 - 1 row updates the tags start over
    for (int c = 1; c <= N_; ++c) at_[c - 1] = 0;
    tag_ = 1;
  }
  const std::uint64_t tag = static_cast<std::uint64_t>(tag_) << 32;
  // The walk brings row v's values towards the cache for the updates.
  for (int q = HA(v, 2); q <= HA(v, 3); ++q) {
    at_[SNR(q) - 1] = tag | static_cast<std::uint32_t>(q);
    if ((q & 7) == 0) __builtin_prefetch(&A(q));
  }
  __builtin_prefetch(&A(HA(v, 3)));
  const auto in_row_v = [&](int col) { return (at_[col - 1] & ~0xffffffffULL) == tag; };

  const int p0 = HA(j, 2), len = HA(j, 3) - p0 + 1;
  const double drop = AF(2);
  double* const a = elements(A, 1, NN_);
  // Two running maxima (even and odd steps) so that the comparisons do not
  // form one chain; the magnitudes are >= 0 and not a number never wins, so
  // their larger is the maximum of a single chain.
  double largest[2] = {AF(7), AF(7)};
  double spare[8];  // targets of the columns row v does not share
  int drops = 0, fills = 0;
  for (int k = 0; k < len; ++k) {
    const int col = SNR(p0 + k);
    const double s = A(p0 + k);
    const std::uint64_t at = at_[col - 1];
    const bool found = (at & ~0xffffffffULL) == tag;
    const bool shared = found & (s != 0.0);
    const int q = shared ? static_cast<int>(static_cast<std::uint32_t>(at)) : 1;
    bookkeeping(!shared || (q >= HA(v, 2) && q <= HA(v, 3) && SNR(q) == col));
    double* const target = shared ? a + (q - 1) : spare + (k & 7);
    const double old = *target;
    const double value = old - s * mu;
    *target = value;
    const double mag = std::fabs(value);
    const double candidate = shared ? mag : 0.0;
    double& m = largest[k & 1];
    m = candidate > m ? candidate : m;
    if (shared & ((mag <= drop) | is_nan(value))) [[unlikely]] {
      drop_at_[drops] = q;
      drop_old_[drops] = old;
      ++drops;
    }
    const double fill = 0.0 - s * mu;
    fill_at_[fills] = k;
    fills += !found & (s != 0.0) & ((std::fabs(fill) >= drop) | is_nan(fill));
  }
  AF(7) = largest[1] > largest[0] ? largest[1] : largest[0];

  // Drops in ascending position: a drop moves only elements in front of it.
  for (int d = 1; d < drops; ++d)
    for (int e = d; e > 0 && drop_at_[e - 1] > drop_at_[e]; --e) {
      std::swap(drop_at_[e - 1], drop_at_[e]);
      std::swap(drop_old_[e - 1], drop_old_[e]);
    }
  for (int d = 0; d < drops; ++d) {
    const int q = drop_at_[d];
    A(q) = drop_old_[d];
    drop_element(v, q, SNR(q));
  }

  // Fill-ins; a garbage collection may move the pivot row, so its elements
  // are taken by their place in it.
  for (int f = 0; f < fills; ++f) {
    const int k = fill_at_[f];
    const int q = HA(j, 2) + k;
    const int col = SNR(q);
    const double value = 0.0 - A(q) * mu;
    int qnew = 0, pnew = 0;
    int code = insert_into_row(v, col, value, qnew);
    if (code == 0) code = insert_into_column(col, v, pnew);
    if (code != 0) {
      for (int r = HA(j, 2) + k + 1; r <= HA(j, 3); ++r)
        if (in_row_v(SNR(r))) PIV(SNR(r)) = 0.0;
      return code;
    }
    link(qnew, pnew, v, col);
  }
  return 0;
}

// Drops the element at q of row v (column col) and row v from that column.
void Factorisation::drop_element(int v, int q, int col) {
  const int pos = entry_of(q);
  const int f4 = HA(col, 4), f5 = HA(col, 5);
  bookkeeping(pos >= f5 && pos <= HA(col, 6) && RNR(pos) == v);
  --z_;
  const int g = HA(v, 2), o = HA(v, 1);
  move_element(g, q, v);
  move_element(o, g, v);
  SNR(o) = 0;
  HA(v, 1) = o + 1;
  HA(v, 2) = g + 1;

  move_entry(f5, pos, col);
  move_entry(f4, f5, col);
  RNR(f4) = 0;
  HA(col, 4) = f4 + 1;
  HA(col, 5) = f5 + 1;
}

int Factorisation::insert_into_row(int v, int col, double value, int& slot_out) {
  if (mode_ == 1) {
    HA(v, 9) = std::max(HA(v, 9), HA(v, 3) - HA(v, 1) + 2);
    HA(col, 10) = std::max(HA(col, 10), HA(col, 6) - HA(col, 4) + 2);
  }
  const int h1 = HA(v, 1);
  if (h1 > 1 && SNR(h1 - 1) == 0) {
    const int n = h1 - 1, l = HA(v, 2) - 1;
    move_element(l, n, v);
    HA(v, 1) = n;
    HA(v, 2) = l;
    A(l) = value;
    SNR(l) = col;
    slot_out = l;
  } else if (HA(v, 3) < NN_ && SNR(HA(v, 3) + 1) == 0) {
    const int h3 = HA(v, 3) + 1;
    HA(v, 3) = h3;
    A(h3) = value;
    SNR(h3) = col;
    slot_out = h3;
    if (h3 > row_end_) {
      row_end_ = h3;
      if (h3 < NN_) SNR(h3 + 1) = 0;
    }
  } else {
    int len = HA(v, 3) - HA(v, 1) + 1;
    if (NN_ - (len + 1) < row_end_) {
      collect_rows();
      len = HA(v, 3) - HA(v, 1) + 1;
      if (NN_ - (len + 1) < row_end_) return 5;
    }
    // The row moves as a block past the end of the storage (the regions
    // never overlap); its partners follow its base.
    const int first = HA(v, 1), last = HA(v, 3);
    const int shift = row_end_ + 1 - first;
    const int len1 = last - first + 1;
    move_block(A, first, first + shift, len1);
    move_block(SNR, first, first + shift, len1);
    move_block(CP, first, first + shift, len1);
    if (len1 > 0) std::fill_n(elements(SNR, first, len1), len1, 0);
    RB(v) += shift;
    HA(v, 1) = first + shift;
    HA(v, 2) += shift;
    const int slot = last + shift + 1;
    HA(v, 3) = slot;
    A(slot) = value;
    SNR(slot) = col;
    slot_out = slot;
    row_end_ = slot;
    if (slot < NN_) SNR(slot + 1) = 0;
  }
  ++z_;
  if (z_ > IF(8)) IF(8) = z_;
  const double mag = std::fabs(value);
  if (mag > AF(7)) AF(7) = mag;
  return 0;
}

int Factorisation::insert_into_column(int col, int v, int& slot_out) {
  const int f4 = HA(col, 4);
  if (f4 > 1 && RNR(f4 - 1) == 0) {
    const int f5 = HA(col, 5);
    move_entry(f5 - 1, f4 - 1, col);
    HA(col, 4) = f4 - 1;
    HA(col, 5) = f5 - 1;
    RNR(f5 - 1) = v;
    slot_out = f5 - 1;
  } else if (HA(col, 6) < NN1_ && RNR(HA(col, 6) + 1) == 0) {
    const int h6 = HA(col, 6) + 1;
    HA(col, 6) = h6;
    RNR(h6) = v;
    slot_out = h6;
    if (h6 > col_end_) {
      col_end_ = h6;
      if (h6 < NN1_) RNR(h6 + 1) = 0;
    }
  } else {
    int len = HA(col, 6) - HA(col, 4) + 1;
    if (NN1_ - (len + 1) < col_end_) {
      collect_columns(stage_);
      len = HA(col, 6) - HA(col, 4) + 1;
      if (NN1_ - (len + 1) < col_end_) return 6;
    }
    const int first = HA(col, 4), last = HA(col, 6);
    const int shift = col_end_ + 1 - first;
    const int len1 = last - first + 1;
    move_block(RNR, first, first + shift, len1);
    move_block(RP, first, first + shift, len1);
    if (len1 > 0) std::fill_n(elements(RNR, first, len1), len1, 0);
    CB(col) += shift;
    HA(col, 4) = first + shift;
    HA(col, 5) += shift;
    const int slot = last + shift + 1;
    HA(col, 6) = slot;
    RNR(slot) = v;
    slot_out = slot;
    col_end_ = slot;
    if (slot < NN1_) RNR(slot + 1) = 0;
  }
  return 0;
}

// Compacts the storage [1, end] of key (SNR or RNR, 0 in free slots) for
// the rows (k = 1, 2, 3 in HA) or columns (k = 4, 5, 6) from `from` to N.
// The last slot of each of them is marked with its negated number (the key
// saved in HA(i, k + 2)) so that one upward walk finds where each ends; the
// pointers and base of each row or column shift with it.  The walk takes
// the live slots run by run (rows and lists hold no free slot) and moves
// each run as a block to the next free place (move(from, to, len) moves key
// and the arrays beside it); a run already in place does not move.  The
// slots past the new end keep what a slot-by-slot copy leaves there.
// Returns the new end.
template <class Move>
int Factorisation::compact(View1<int>& key, int end, int from, int k, View1<int>& base, Move move) {
  for (int i = from; i <= N_; ++i) {
    if (HA(i, k) > HA(i, k + 2)) continue;
    const int last = HA(i, k + 2);
    HA(i, k + 2) = key(last);
    key(last) = -i;
  }
  while (end >= 1 && key(end) == 0) --end;
  int to = 1, next_start = 1, q = 1;
  while (q <= end) {
    while (key(q) == 0) ++q;  // key(end) is live
    const int run = q;
    while (q <= end && key(q) != 0) ++q;
    const int len = q - run;
    if (to != run) move(run, to, len);
    // The marks are undone where they land; a moved mark stays behind in
    // a slot past the new end, as a slot-by-slot copy leaves it.
    for (int at = to; at < to + len; ++at) {
      const int s = key(at);
      if (s >= 0) continue;
      const int i = -s;
      key(at) = HA(i, k + 2);
      HA(i, k + 2) = at;
      const int shift = next_start - HA(i, k);
      HA(i, k + 1) += shift;
      HA(i, k) = next_start;
      base(i) += shift;
      next_start = at + 1;
    }
    to += len;
  }
  return to - 1;
}

void Factorisation::collect_rows() {
  ++IF(6);
  row_end_ = compact(SNR, row_end_, 1, 1, RB, [&](int from, int to, int len) {
    move_block(A, from, to, len);
    move_block(SNR, from, to, len);
    move_block(CP, from, to, len);
  });
  if (row_end_ < NN_) SNR(row_end_ + 1) = 0;
}

// The same on RNR for the columns jfirst .. N (earlier lists are cleared).
void Factorisation::collect_columns(int jfirst) {
  ++IF(7);
  col_end_ = compact(RNR, col_end_, jfirst, 4, CB, [&](int from, int to, int len) {
    move_block(RNR, from, to, len);
    move_block(RP, from, to, len);
  });
  if (col_end_ < NN1_) RNR(col_end_ + 1) = 0;
}

void Factorisation::swap_positions(int p1, int p2) {
  const int x = HA(p1, 8), y = HA(p2, 8);
  HA(p1, 8) = y;
  HA(p2, 8) = x;
  HA(x, 7) = p2;
  HA(y, 7) = p1;
}

// Row v's active count changed from c_old to c_new: move it across the
// groups of the row order list, one swap per group passed.
void Factorisation::move_in_order_list(int v, int c_old, int c_new, int j) {
  int I = HA(v, 7);
  if (c_new < c_old) {
    const int J = HA(c_old, 11);
    if (I > J) {
      swap_positions(I, J);
      I = J;
    }
    const bool more = J < N_ && row_count(HA(J + 1, 8)) == c_old;
    HA(c_old, 11) = more ? J + 1 : 0;
    bool joined = false;
    while (I != j + 1) {
      const int d = row_count(HA(I - 1, 8));
      if (d > c_new) {
        const int f = HA(d, 11);
        swap_positions(I, f);
        HA(d, 11) = f + 1;
        I = f;
      } else {
        joined = d == c_new;
        break;
      }
    }
    if (!joined) HA(c_new, 11) = I;
  } else {
    const int J = HA(c_old, 11);
    const bool only = J == I && !(I < N_ && row_count(HA(I + 1, 8)) == c_old);
    if (only) HA(c_old, 11) = 0;
    int d = c_old;
    for (;;) {
      ++d;
      int target;
      if (d > bound_) {
        target = N_;
        d = c_new;
        bound_ = c_new;
      } else if (HA(d, 11) == 0) {
        continue;
      } else {
        target = HA(d, 11) - 1;
        if (c_new < d) d = c_new;
      }
      HA(d, 11) = target;
      swap_positions(I, target);
      I = target;
      if (d >= c_new) break;
    }
  }
}

// Clears the scatter copy and column j's list; row j becomes pivotal in the
// lists of its columns; growth test.
int Factorisation::end_stage(int j) {
  for (int q = HA(j, 2); q <= HA(j, 3); ++q) PIV(SNR(q)) = 0.0;
  // The U elements in column j leave the lists with it.
  for (int pos = HA(j, 4); pos < HA(j, 5); ++pos)
    if (RP(pos) != kNone) CP(element_of(pos)) = kNone;
  for (int pos = HA(j, 4); pos <= HA(j, 6); ++pos) RNR(pos) = 0;
  for (int q = HA(j, 2); q <= HA(j, 3); ++q) {
    const int col = SNR(q);
    const int f5 = HA(col, 5), e = HA(col, 6);
    if (f5 >= e) return 8;
    const int pos = entry_of(q);
    bookkeeping(pos >= f5 && pos <= e && RNR(pos) == j);
    swap_entries(pos, f5, col);
    HA(col, 5) = f5 + 1;
  }
  AF(5) = AF(7) / AF(6);
  if (AF(5) >= AF(3) || is_nan(AF(5))) return 4;
  return 0;
}

int Factorisation::complete() {
  const int q = HA(N_, 2);
  if (q > HA(N_, 3)) return 9;
  const double pivot = A(q);
  PIV(N_) = pivot;
  A(q) = 0.0;
  const double mag = std::fabs(pivot);
  if (mag > AF(7)) AF(7) = mag;
  if (mag < AF(8)) AF(8) = mag;
  if (mag <= t_ || is_nan(mag)) return 3;
  if (mode_ == 1) {
    int rows = 0, cols = 0;
    for (int i = 1; i <= N_; ++i) {
      rows += HA(i, 9);
      cols += HA(i, 10);
    }
    IF(10) = rows;
    IF(9) = cols;
    if (strategy_ != 0) {
      for (int k = N_ - 1; k >= 1; --k) {
        std::swap(HA(HA(k, 7), 9), HA(k, 9));
        std::swap(HA(HA(k, 8), 10), HA(k, 10));
      }
    }
  }
  AF(5) = AF(7) / AF(6);
  IF(1) = -2;
  return 0;
}

bool shorter(std::size_t size, std::int64_t extent) {
  return static_cast<std::int64_t>(size) < extent;
}

}  // namespace

// ---------------------------------------------------------------------------

void Y12MBF(int N, int Z, std::span<double> A_, std::span<int> SNR_, int NN, std::span<int> RNR_,
            int NN1, std::span<int> HA_, int IHA, std::span<double, 8> AFLAG,
            std::span<int, 10> IFLAG, int& IFAIL) {
  const int mode = IFLAG[3];
  IFAIL = 0;
  if (N < 2) IFAIL = 12;
  if (Z < 1) IFAIL = 13;
  if (NN < 2LL * Z || shorter(A_.size(), NN) || shorter(SNR_.size(), NN)) IFAIL = 5;
  if (NN1 < Z || shorter(RNR_.size(), NN1)) IFAIL = 6;
  if (IFAIL == 0) {
    if (N > Z) IFAIL = 14;
    if (IHA < N || shorter(HA_.size(), 11LL * IHA)) IFAIL = 15;
    if (mode < 0 || mode > 2) IFAIL = 16;
  }
  if (IFAIL != 0) return;

  View1<double> A(A_.data(), NN);
  View1<int> SNR(SNR_.data(), NN), RNR(RNR_.data(), NN1);
  View2<int> HA(HA_.data(), IHA, 11);

  for (int i = 1; i <= N; ++i) {
    HA(i, 2) = 0;
    HA(i, 3) = 0;
    HA(i, 6) = 0;
  }
  double largest = 0.0;
  for (int k = 1; k <= Z; ++k) {
    const double mag = std::fabs(A(k));
    if (mag > largest) largest = mag;
    const int col = SNR(k), row = RNR(k);
    const bool col_ok = col >= 1 && col <= N, row_ok = row >= 1 && row <= N;
    if (!col_ok) IFAIL = 24;
    if (!row_ok) IFAIL = 25;
    if (col_ok && row_ok) {
      ++HA(row, 3);
      ++HA(col, 6);
    }
    A(Z + k) = A(k);
    SNR(Z + k) = SNR(k);
  }
  if (IFAIL > 0) return;

  int row_start = 1, col_start = 1, prev_r = 0, prev_c = 0;
  for (int i = 1; i <= N; ++i) {
    const int r = HA(i, 3), c = HA(i, 6);
    if (r < 1) {
      IFAIL = 17;
      return;
    }
    if (c < 1) {
      IFAIL = 18;
      return;
    }
    // More than N entries in one row or column: duplicates, caught before
    // the count would index past the table.
    if (r > N || c > N) {
      IFAIL = 11;
      return;
    }
    if (mode != 2) {
      HA(i, 9) = r;
      HA(i, 10) = c;
      HA(i, 11) = 0;
      ++HA(r, 2);
      HA(i, 5) = r;
    }
    row_start += prev_r;
    col_start += prev_c;
    HA(i, 1) = row_start;
    HA(i, 4) = col_start;
    prev_r = r;
    prev_c = c;
    HA(i, 3) = 0;
    HA(i, 6) = 0;
  }

  for (int k = 1; k <= Z; ++k) {
    const int row = RNR(k);
    const int pos = HA(row, 1) + HA(row, 3);
    A(pos) = A(Z + k);
    SNR(pos) = SNR(Z + k);
    ++HA(row, 3);
  }

  int next = 1;
  for (int i = 1; i <= N; ++i) {
    if (mode != 2 && HA(i, 2) != 0) {
      HA(i, 11) = next;
      next += HA(i, 2);
      HA(i, 2) = HA(i, 11);
    }
    HA(i, 3) = HA(i, 1) + HA(i, 3) - 1;
    for (int q = HA(i, 1); q <= HA(i, 3); ++q) {
      const int col = SNR(q);
      const int h = HA(col, 6);
      RNR(HA(col, 4) + h) = i;
      if (h > 0 && q != HA(i, 1) && RNR(HA(col, 4) + h - 1) == i) {
        IFAIL = 11;
        return;
      }
      ++HA(col, 6);
    }
  }

  for (int i = 1; i <= N; ++i) {
    if (mode != 2) {
      const int r = HA(i, 5);
      const int p = HA(r, 2);
      HA(p, 8) = i;
      HA(i, 7) = p;
      HA(r, 2) = p + 1;
    }
    HA(i, 6) = HA(i, 4) + HA(i, 6) - 1;
  }

  AFLAG[5] = largest;
  IFLAG[5] = 0;
  IFLAG[6] = 0;
  IFLAG[7] = Z;
  IFLAG[0] = -1;
}

void Y12MCF(int N, int Z, std::span<double> A, std::span<int> SNR, int NN, std::span<int> RNR,
            int NN1, std::span<double> PIVOT, std::span<double> B, std::span<int> HA, int IHA,
            std::span<double, 8> AFLAG, std::span<int, 10> IFLAG, int& IFAIL) {
  IFAIL = 0;
  if (IFLAG[0] != -1) IFAIL = 2;
  if (AFLAG[0] < 1.0) AFLAG[0] = 1.0005;
  if (AFLAG[2] < 1.0e5) AFLAG[2] = 1.0e5;
  if (AFLAG[3] < 0.0) AFLAG[3] = std::fabs(AFLAG[3]);
  if (IFLAG[1] < 1) IFAIL = 19;
  if (IFLAG[2] < 0 || IFLAG[2] > 2) IFAIL = 20;
  if (IFLAG[4] < 1 || IFLAG[4] > 3) IFAIL = 21;
  if (IFLAG[4] == 3) IFAIL = 22;
  if (IFAIL > 0) return;
  if (NN < 2LL * Z || shorter(A.size(), NN) || shorter(SNR.size(), NN)) IFAIL = 5;
  if (NN1 < Z || shorter(RNR.size(), NN1)) IFAIL = 6;
  if (N < 1 || IHA < N || shorter(HA.size(), 11LL * IHA) || shorter(PIVOT.size(), N) ||
      shorter(B.size(), N))
    IFAIL = 15;
  if (IFAIL > 0) return;

  Factorisation f(N, Z, A, SNR, NN, RNR, NN1, PIVOT, B, HA, IHA, AFLAG, IFLAG);
  IFAIL = f.run();
}

void Y12MDF(int N, std::span<const double> A_, int NN, std::span<double> B_,
            std::span<const double> PIVOT_, std::span<const int> SNR_, std::span<const int> HA_,
            int IHA, std::span<const int, 10> IFLAG, int& IFAIL) {
  IFAIL = 0;
  if (IFLAG[0] != -2) {
    IFAIL = 1;
    return;
  }
  if (shorter(A_.size(), NN) || shorter(SNR_.size(), NN)) {
    IFAIL = 5;
    return;
  }
  if (N < 1 || IHA < N || shorter(HA_.size(), 11LL * IHA) || shorter(PIVOT_.size(), N) ||
      shorter(B_.size(), N)) {
    IFAIL = 15;
    return;
  }
  View1<const double> A(A_.data(), NN), PIVOT(PIVOT_.data(), N);
  View1<const int> SNR(SNR_.data(), NN);
  View1<double> B(B_.data(), N);
  View2<const int> HA(HA_.data(), IHA, 11);
  const bool interchanges = IFLAG[2] != 0;

  if (IFLAG[4] == 3) {
    if (interchanges) {
      for (int k = 1; k <= N - 1; ++k) std::swap(B(HA(k, 7)), B(k));
    }
    for (int i = 1; i <= N; ++i) {
      for (int q = HA(i, 1); q <= HA(i, 2) - 1; ++q) B(i) = B(i) - A(q) * B(SNR(q));
    }
  }
  for (int i = N; i >= 1; --i) {
    for (int q = HA(i, 2); q <= HA(i, 3); ++q) B(i) = B(i) - A(q) * B(SNR(q));
    B(i) = B(i) / PIVOT(i);
  }
  if (interchanges) {
    for (int k = N - 1; k >= 1; --k) std::swap(B(HA(k, 8)), B(k));
  }
}

void factorise_as_driver(int N, int Z, std::span<double> A, std::span<int> SNR, int NN,
                         std::span<int> RNR, int NN1, std::span<double> PIVOT, std::span<double> B,
                         std::span<int> HA, int IHA, std::span<double, 8> AFLAG,
                         std::span<int, 10> IFLAG, int multipliers, int& IFAIL) {
  AFLAG[0] = 16.0;
  AFLAG[1] = 1.0e-12;
  AFLAG[2] = 1.0e16;
  AFLAG[3] = 1.0e-12;
  IFLAG[1] = 2;
  IFLAG[2] = 1;
  IFLAG[3] = 0;
  IFLAG[4] = multipliers;
  Y12MBF(N, Z, A, SNR, NN, RNR, NN1, HA, IHA, AFLAG, IFLAG, IFAIL);
  if (IFAIL != 0) return;
  // The drop tolerance follows the scale of the matrix as entered, so that a
  // matrix and its scaled copy give the same factors up to round-off.
  AFLAG[1] = 1.0e-12 * AFLAG[5];
  Y12MCF(N, Z, A, SNR, NN, RNR, NN1, PIVOT, B, HA, IHA, AFLAG, IFLAG, IFAIL);
}

void Y12MAF(int N, int Z, std::span<double> A, std::span<int> SNR, int NN, std::span<int> RNR,
            int NN1, std::span<double> PIVOT, std::span<double> B, std::span<int> HA, int IHA,
            std::span<double, 8> AFLAG, std::span<int, 10> IFLAG, int& IFAIL) {
  factorise_as_driver(N, Z, A, SNR, NN, RNR, NN1, PIVOT, B, HA, IHA, AFLAG, IFLAG, 1, IFAIL);
  if (IFAIL != 0) return;
  Y12MDF(N, A, NN, B, PIVOT, SNR, HA, IHA, IFLAG, IFAIL);
}

std::string sparse_direct_failure_text(int ifail) {
  switch (ifail) {
    case 0: return "success";
    case 1: return "substitution without a completed factorisation";
    case 2: return "factorisation without a completed preparation";
    case 3: return "small pivot";
    case 4: return "growth factor too large";
    case 5: return "no room for the non-zeros and fill-ins";
    case 6: return "no room for the column lists";
    case 7: return "a row has no active element left";
    case 8: return "a column has no active element left";
    case 9: return "no element in the pivotal column";
    case 11: return "two entries with the same row and column";
    case 12: return "order less than 2";
    case 13: return "no non-zero entries";
    case 14: return "fewer non-zero entries than rows";
    case 15: return "pointer table too small";
    case 16: return "mode outside 0..2";
    case 17: return "a row without entries";
    case 18: return "a column without entries";
    case 19: return "pivot search over fewer than one row";
    case 20: return "pivotal strategy outside 0..2";
    case 21: return "multiplier switch outside 1..3";
    case 22: return "multiplier switch 3 given to the factorisation";
    case 24: return "a column number outside 1..N";
    case 25: return "a row number outside 1..N";
    default: return "unknown failure";
  }
}

}  // namespace qwm
