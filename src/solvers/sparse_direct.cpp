// Sparse direct solver: preparation, factorisation, substitution, driver.
#include "solvers/sparse_direct.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

namespace qwm {
namespace {

// 1-based view of one caller array with the extent the routines may use.
// In checked builds every subscript is tested against that extent.
template <class T>
class Vec {
 public:
  Vec(T* data, std::int64_t extent) : p_(data), n_(extent) {}
  T& operator()(std::int64_t i) const {
#if defined(QWM_BOUNDS_CHECK) && QWM_BOUNDS_CHECK
    if (i < 1 || i > n_) array_bounds_failure(1, i, n_);
#endif
    return p_[i - 1];
  }

 private:
  T* p_;
  std::int64_t n_;
};

// The IHA x 11 pointer table, column order.
template <class T>
class Table {
 public:
  Table(T* data, int iha, int n) : p_(data), iha_(iha), n_(n) {}
  T& operator()(std::int64_t i, int k) const {
#if defined(QWM_BOUNDS_CHECK) && QWM_BOUNDS_CHECK
    if (i < 1 || i > iha_) array_bounds_failure(1, i, iha_);
    if (k < 1 || k > 11) array_bounds_failure(2, k, 11);
#endif
    return p_[(k - 1) * static_cast<std::int64_t>(iha_) + (i - 1)];
  }
  int n() const { return n_; }

 private:
  T* p_;
  int iha_;
  int n_;
};

bool is_nan(double x) { return std::isnan(x); }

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
// knows the position of its list entry, CP(q), and every such entry knows
// the element's position, RP(p).  Interchanges, eliminations, drops and the
// end of a stage look positions up instead of searching rows and lists, and
// every move of an element or entry carries its partner's position along.
// Elements and entries without a partner (stored multipliers, U elements of
// eliminated columns, the entries of eliminated rows) hold 0.  Lookups find
// exactly what the searches found (each row holds a column once, each list
// a row once), so pivots, factors and lists are unchanged.

class Factorisation {
 public:
  Factorisation(int N, int Z, std::span<double> A, std::span<int> SNR, int NN,
                std::span<int> RNR, int NN1, std::span<double> PIVOT, std::span<double> B,
                std::span<int> HA, int IHA, std::span<double, 8> AFLAG,
                std::span<int, 10> IFLAG)
      : N_(N), NN_(NN), NN1_(NN1), Z0_(Z), z_(Z),
        A(A.data(), NN), SNR(SNR.data(), NN), RNR(RNR.data(), NN1), PIV(PIVOT.data(), N),
        B(B.data(), N), HA(HA.data(), IHA, N), AF(AFLAG.data(), 8), IF(IFLAG.data(), 10),
        work_(new int[static_cast<std::size_t>(NN) + NN1 + N]),
        CP(work_.get(), NN), RP(work_.get() + NN, NN1), counter_(work_.get() + NN + NN1, N) {}

  int run();

 private:
  int row_count(int i) const { return HA(i, 3) - HA(i, 2) + 1; }
  int col_count(int i) const { return HA(i, 6) - HA(i, 5) + 1; }

  // Element and list-entry moves that keep the partner positions.
  void move_element(int from, int to) {
    if (from == to) return;
    A(to) = A(from);
    SNR(to) = SNR(from);
    const int p = CP(from);
    CP(to) = p;
    if (p != 0) RP(p) = to;
  }
  void swap_elements(int a, int b) {
    if (a == b) return;
    std::swap(A(a), A(b));
    std::swap(SNR(a), SNR(b));
    std::swap(CP(a), CP(b));
    if (CP(a) != 0) RP(CP(a)) = a;
    if (CP(b) != 0) RP(CP(b)) = b;
  }
  void move_entry(int from, int to) {
    if (from == to) return;
    RNR(to) = RNR(from);
    const int q = RP(from);
    RP(to) = q;
    if (q != 0) CP(q) = to;
  }
  void swap_entries(int a, int b) {
    if (a == b) return;
    std::swap(RNR(a), RNR(b));
    std::swap(RP(a), RP(b));
    if (RP(a) != 0) CP(RP(a)) = a;
    if (RP(b) != 0) CP(RP(b)) = b;
  }
  void link(int q, int p) {
    CP(q) = p;
    RP(p) = q;
  }
  void link_all();

  int spread_storage();
  int choose_pivot(int j, int& r, int& c, int& p);
  void take_out_of_order_list(int r, int p, int j);
  int interchange_rows(int j, int r);
  int interchange_columns(int j, int c);
  int eliminate(int j);
  void drop_element(int v, int q, int col);
  int insert_into_row(int v, int col, double value, int& slot);
  int insert_into_column(int col, int v, int& slot);
  void collect_rows();
  void collect_columns(int jfirst);
  void move_in_order_list(int v, int c_old, int c_new, int j);
  void swap_positions(int p1, int p2);
  int end_stage(int j);
  int complete();

  int N_, NN_, NN1_, Z0_, z_;
  Vec<double> A;
  Vec<int> SNR;
  Vec<int> RNR;
  Vec<double> PIV;
  Vec<double> B;
  Table<int> HA;
  Vec<double> AF;
  Vec<int> IF;
  std::unique_ptr<int[]> work_;
  Vec<int> CP;        // element slot -> list position, NN
  Vec<int> RP;        // list position -> element slot, NN1
  Vec<int> counter_;  // N, for the first linking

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
  for (int c = 1; c <= N_; ++c) counter_(c) = 0;
  for (int i = 1; i <= N_; ++i)
    for (int q = HA(i, 1); q <= HA(i, 3); ++q) {
      const int c = SNR(q);
      const int p = HA(c, 4) + counter_(c)++;
      bookkeeping(RNR(p) == i);
      link(q, p);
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
  const std::int64_t last = std::min<std::int64_t>(N_, static_cast<std::int64_t>(j) + rows_searched_ - 1);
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
    const int e = HA(SNR(q), 6);
    const int pos = CP(q);
    bookkeeping(RNR(pos) == j && pos >= HA(SNR(q), 5) && pos <= e);
    swap_entries(pos, e);
    RNR(e) = r;
  }
  for (int q = HA(r, 2); q <= HA(r, 3); ++q) {
    const int pos = CP(q);
    bookkeeping(RNR(pos) == r);
    RNR(pos) = j;
  }
  for (int k = 1; k <= 3; ++k) std::swap(HA(r, k), HA(j, k));
  return 0;
}

// In every row of column j's list the element of column j changes places
// with the row's last element and names c; then in every row of column c's
// list the element of column c (the first of the row, the moved one stands
// last) names j.
int Factorisation::interchange_columns(int j, int c) {
  for (int pos = HA(j, 4); pos <= HA(j, 6); ++pos) {
    const int v = RNR(pos);
    const int e = HA(v, 3);
    const int q = RP(pos);
    bookkeeping(q >= HA(v, 2) && q <= e && SNR(q) == j);
    swap_elements(q, e);
    SNR(e) = c;
  }
  for (int pos = HA(c, 4); pos <= HA(c, 6); ++pos) {
    const int q = RP(pos);
    bookkeeping(q >= HA(RNR(pos), 2) && q <= HA(RNR(pos), 3) && SNR(q) == c);
    SNR(q) = j;
  }
  for (int k = 4; k <= 6; ++k) std::swap(HA(c, k), HA(j, k));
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
  const int qp = RP(pp);
  bookkeeping(qp >= HA(j, 2) && qp <= HA(j, 3) && SNR(qp) == j);
  const double pivot = A(qp);
  PIV(j) = pivot;
  const double pmag = std::fabs(pivot);
  if (pmag < AF(8)) AF(8) = pmag;
  if (pmag < t_ || is_nan(pmag)) return 3;

  // Take the pivot out of the row; the row shrinks by one slot at its front.
  {
    const int g = HA(j, 2), o = HA(j, 1);
    move_element(g, qp);
    move_element(o, g);
    SNR(o) = 0;
    RP(pp) = 0;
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
    const int v = RNR(lpos);
    if (v == j) continue;
    const int count_before = row_count(v);

    const int qm = RP(lpos);
    bookkeeping(qm >= HA(v, 2) && qm <= HA(v, 3) && SNR(qm) == j);
    const double mu = A(qm) / pivot;
    {
      const int g = HA(v, 2);
      if (keep_multipliers_) {
        move_element(g, qm);
        A(g) = mu;
        SNR(g) = j;
        CP(g) = 0;
      } else {
        const int o = HA(v, 1);
        move_element(o, qm);
        SNR(o) = 0;
        HA(v, 1) = o + 1;
        --z_;
      }
      RP(lpos) = 0;
      HA(v, 2) = g + 1;
    }
    B(v) = B(v) - mu * B(j);

    if (pivot_row_rest) {
      // Update the elements of row v that the pivot row shares; their
      // scatter values are consumed so the fill-in pass skips them.
      // A drop leaves the row's end in place; the largest magnitude and the
      // drop tolerance are kept in locals for the loop.
      // The loop is branch-free but for drops: an element the pivot row
      // does not share (scatter value 0) keeps its value and its slot's
      // scatter value stays 0, so clearing it unconditionally is harmless.
      const int last = HA(v, 3);
      const double drop = AF(2);
      double largest = AF(7);
      for (int q = HA(v, 2); q <= last; ++q) {
        const int col = SNR(q);
        const double s = PIV(col);
        PIV(col) = 0.0;
        const double old = A(q);
        const double value = old - s * mu;
        const double mag = std::fabs(value);
        // Whether the pivot row shares the column is about as likely as
        // not, so the choice is made with bit masks: a branch on it would
        // be mispredicted at every other element.
        const std::uint64_t shared = 0 - static_cast<std::uint64_t>(s != 0.0);
        A(q) = std::bit_cast<double>((std::bit_cast<std::uint64_t>(value) & shared) |
                                     (std::bit_cast<std::uint64_t>(old) & ~shared));
        // Not shared: 0, never above the largest magnitude (>= 0).
        const double candidate = std::bit_cast<double>(std::bit_cast<std::uint64_t>(mag) & shared);
        largest = candidate > largest ? candidate : largest;
        const bool small = (mag <= drop) | is_nan(value);
        if ((shared & static_cast<std::uint64_t>(small)) != 0) [[unlikely]] {
          A(q) = old;
          drop_element(v, q, col);
        }
      }
      AF(7) = largest;
      // Fill-ins where the pivot row has an element and row v had none;
      // every scatter value is restored on the way.
      for (int k = 0;; ++k) {
        const int q = HA(j, 2) + k;
        if (q > HA(j, 3)) break;
        const int col = SNR(q);
        const double s = PIV(col);
        PIV(col) = A(q);
        if (s != 0.0) {
          const double value = 0.0 - s * mu;
          if (std::fabs(value) >= AF(2) || is_nan(value)) {
            int qnew = 0, pnew = 0;
            if (int code = insert_into_row(v, col, value, qnew)) return code;
            if (int code = insert_into_column(col, v, pnew)) return code;
            link(qnew, pnew);
          }
        }
      }
    }
    if (HA(v, 3) < HA(v, 2)) return 7;
    if (keep_list) {
      const int count_after = row_count(v);
      if (count_after != count_before) move_in_order_list(v, count_before, count_after, j);
    }
  }
  return 0;
}

// Drops the element at q of row v (column col) and row v from that column.
void Factorisation::drop_element(int v, int q, int col) {
  const int pos = CP(q);
  const int f4 = HA(col, 4), f5 = HA(col, 5);
  bookkeeping(pos >= f5 && pos <= HA(col, 6) && RNR(pos) == v);
  --z_;
  const int g = HA(v, 2), o = HA(v, 1);
  move_element(g, q);
  move_element(o, g);
  SNR(o) = 0;
  HA(v, 1) = o + 1;
  HA(v, 2) = g + 1;

  move_entry(f5, pos);
  move_entry(f4, f5);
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
    move_element(l, n);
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
    const int first = HA(v, 1), last = HA(v, 3);
    const int shift = row_end_ + 1 - first;
    for (int q = first; q <= last; ++q) {
      move_element(q, q + shift);
      SNR(q) = 0;
    }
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
    move_entry(f5 - 1, f4 - 1);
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
    for (int q = first; q <= last; ++q) {
      move_entry(q, q + shift);
      RNR(q) = 0;
    }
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

// Compacts A/SNR.  The last slot of every stored row is marked with the
// negated row number (its column saved in HA(i,3)) so that one upward walk
// can move the rows down and renew their pointers.
void Factorisation::collect_rows() {
  ++IF(6);
  for (int i = 1; i <= N_; ++i) {
    if (HA(i, 1) > HA(i, 3)) continue;
    const int last = HA(i, 3);
    HA(i, 3) = SNR(last);
    SNR(last) = -i;
  }
  int to = 0, next_start = 1;
  for (int q = 1; q <= row_end_; ++q) {
    const int s = SNR(q);
    if (s == 0) continue;
    ++to;
    A(to) = A(q);
    SNR(to) = s;
    if (to != q) {
      CP(to) = CP(q);
      if (CP(to) != 0) RP(CP(to)) = to;
    }
    if (s < 0) {
      const int i = -s;
      SNR(to) = HA(i, 3);
      HA(i, 3) = to;
      HA(i, 2) += next_start - HA(i, 1);
      HA(i, 1) = next_start;
      next_start = to + 1;
    }
  }
  row_end_ = to;
  if (to < NN_) SNR(to + 1) = 0;
}

// The same on RNR for the columns jfirst .. N (earlier lists are cleared).
void Factorisation::collect_columns(int jfirst) {
  ++IF(7);
  for (int i = jfirst; i <= N_; ++i) {
    if (HA(i, 4) > HA(i, 6)) continue;
    const int last = HA(i, 6);
    HA(i, 6) = RNR(last);
    RNR(last) = -i;
  }
  int to = 0, next_start = 1;
  for (int q = 1; q <= col_end_; ++q) {
    const int s = RNR(q);
    if (s == 0) continue;
    ++to;
    RNR(to) = s;
    if (to != q) {
      RP(to) = RP(q);
      if (RP(to) != 0) CP(RP(to)) = to;
    }
    if (s < 0) {
      const int i = -s;
      RNR(to) = HA(i, 6);
      HA(i, 6) = to;
      HA(i, 5) += next_start - HA(i, 4);
      HA(i, 4) = next_start;
      next_start = to + 1;
    }
  }
  col_end_ = to;
  if (to < NN1_) RNR(to + 1) = 0;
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
  for (int pos = HA(j, 4); pos < HA(j, 5); ++pos) {
    const int q = RP(pos);
    if (q != 0) CP(q) = 0;
  }
  for (int pos = HA(j, 4); pos <= HA(j, 6); ++pos) RNR(pos) = 0;
  for (int q = HA(j, 2); q <= HA(j, 3); ++q) {
    const int col = SNR(q);
    const int f5 = HA(col, 5), e = HA(col, 6);
    if (f5 >= e) return 8;
    const int pos = CP(q);
    bookkeeping(pos >= f5 && pos <= e && RNR(pos) == j);
    swap_entries(pos, f5);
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

  Vec<double> A(A_.data(), NN);
  Vec<int> SNR(SNR_.data(), NN), RNR(RNR_.data(), NN1);
  Table<int> HA(HA_.data(), IHA, N);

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
  Vec<const double> A(A_.data(), NN), PIVOT(PIVOT_.data(), N);
  Vec<const int> SNR(SNR_.data(), NN);
  Vec<double> B(B_.data(), N);
  Table<const int> HA(HA_.data(), IHA, N);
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
                         std::span<int> RNR, int NN1, std::span<double> PIVOT,
                         std::span<double> B, std::span<int> HA, int IHA,
                         std::span<double, 8> AFLAG, std::span<int, 10> IFLAG, int multipliers,
                         int& IFAIL) {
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
