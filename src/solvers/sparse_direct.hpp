#pragma once
// Sparse direct solver for general (unsymmetric) systems A x = b, and the
// front end that feeds it a band or dense matrix.
//
// The solver is Gaussian elimination with row and column interchanges chosen
// by a Markowitz-type search with a stability factor, dropping of small
// elements, growth monitoring and in-place garbage collection of its lists.
// The storage belongs to the caller, except one work array of NN + NN1 + N
// integers that the factorisation holds for the duration of its call: the
// position of each element's list entry and of each entry's element, which
// spare the interchanges and the elimination their searches.  The routines
// write nothing and never stop the run: every failure is the code IFAIL.
//
// Array arguments are 1-based in the routines' own terms (A(1) is A[0]);
// NN, NN1 and IHA are the extents the routines may use.  HA is the IHA x 11
// pointer table in column order: HA(i,k) is HA[(k-1)*IHA + i-1].
//
// IFAIL codes:
//   1  substitution without a completed factorisation (IFLAG(1) != -2)
//   2  factorisation without a completed preparation (IFLAG(1) != -1)
//   3  small pivot          4  growth factor at or above AFLAG(3)
//   5  no room in A/SNR (NN < 2 Z, or none left for fill-in even after a
//      garbage collection)
//   6  no room in RNR (NN1 < Z, or none left even after a collection)
//   7  a row left without active elements   8  a column left without them
//   9  the pivotal row holds no element in the pivotal column
//  11  two entries with the same row and column
//  12  N < 2   13  Z < 1   14  N > Z   15  IHA < N   16  IFLAG(4) outside 0..2
//  17  a row without entries   18  a column without entries
//  19  IFLAG(2) < 1   20  IFLAG(3) outside 0..2   21  IFLAG(5) outside 1..3
//  22  IFLAG(5) = 3 given to the factorisation
//  24  a column number outside 1..N   25  a row number outside 1..N
//
// Nothing is ever written outside the arrays.  An array shorter than the
// extent declared for it counts as that extent being too small: A or SNR
// shorter than NN as 5, RNR shorter than NN1 as 6, HA shorter than 11*IHA
// (and PIVOT or B shorter than N) as 15.  A row or column tallied with more
// than N entries can only come from duplicates and gives 11 before it is
// tallied.  A series factorisation (IFLAG(4) = 2) whose recorded storage
// needs (IFLAG(9), IFLAG(10), HA columns 9 and 10) cannot hold the rows or
// column lists gives 5 or 6 instead of spreading them.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/array.hpp"

namespace qwm {

// Driver: sets AFLAG(1..4) = 16, 1e-12, 1e16, 1e-12 and IFLAG(2..5) =
// 2, 1, 0, 1, then prepares, factorises and substitutes.  The drop tolerance
// is relative: after the preparation AFLAG(2) becomes 1e-12 times AFLAG(6),
// the largest magnitude entered (the pivot tolerance and the growth factor
// are relative to it already), so a scaled matrix gives the same factors up
// to round-off.  Y12MCF itself takes AFLAG(2) as an absolute magnitude.
// On IFAIL = 0, B
// holds the solution; after a failure it holds the right side as far as the
// factorisation had transformed it.  Z is unchanged on return.
void Y12MAF(int N, int Z, std::span<double> A, std::span<int> SNR, int NN, std::span<int> RNR,
            int NN1, std::span<double> PIVOT, std::span<double> B, std::span<int> HA, int IHA,
            std::span<double, 8> AFLAG, std::span<int, 10> IFLAG, int& IFAIL);

// The driver's settings and steps short of the substitution: prepare, make
// the drop tolerance relative, factorise.  multipliers is IFLAG(5): 1
// eliminates forward on B, 2 stores the multipliers for later right sides.
void factorise_as_driver(int N, int Z, std::span<double> A, std::span<int> SNR, int NN,
                         std::span<int> RNR, int NN1, std::span<double> PIVOT, std::span<double> B,
                         std::span<int> HA, int IHA, std::span<double, 8> AFLAG,
                         std::span<int, 10> IFLAG, int multipliers, int& IFAIL);

// Preparation: checks the coordinate lists A(1..Z), SNR (columns), RNR (rows)
// and turns them into row storage, column lists and the row order list.
void Y12MBF(int N, int Z, std::span<double> A, std::span<int> SNR, int NN, std::span<int> RNR,
            int NN1, std::span<int> HA, int IHA, std::span<double, 8> AFLAG,
            std::span<int, 10> IFLAG, int& IFAIL);

// Factorisation P A Q = L U; also eliminates forward on B.
void Y12MCF(int N, int Z, std::span<double> A, std::span<int> SNR, int NN, std::span<int> RNR,
            int NN1, std::span<double> PIVOT, std::span<double> B, std::span<int> HA, int IHA,
            std::span<double, 8> AFLAG, std::span<int, 10> IFLAG, int& IFAIL);

// Substitution with the factors; IFLAG(5) = 3 solves a new right side with
// stored multipliers.  Changes only B and IFAIL.
void Y12MDF(int N, std::span<const double> A, int NN, std::span<double> B,
            std::span<const double> PIVOT, std::span<const int> SNR, std::span<const int> HA,
            int IHA, std::span<const int, 10> IFLAG, int& IFAIL);

// A short description of an IFAIL code, for messages.
std::string sparse_direct_failure_text(int ifail);

// ---------------------------------------------------------------------------
// Front end.  One call counts the entries whose magnitude is at least EPSM
// times the largest magnitude in the matrix (zeros and entries that are not a
// number count as zero), allocates the solver's work arrays, fills the
// coordinate lists row by row in ascending column order, solves and frees
// the arrays again (a caller that hands in Y12MListLengths keeps the three
// lists there for its next call).  The threshold is relative so that a
// matrix and its scaled copy give the same lists.
//
// Fill-in space starts at three times the count for both NN and NN1.  When
// the solver runs out of it (IFAIL 5 or 6) the call starts over with the
// exhausted extent doubled.  Any other failure stops the run (qwm::Stop) with
// a message naming the code; X is then left unchanged.
//
// The solution is checked before it is returned, with one residual product
// over the caller's matrix: the relative residual
//   max|b - A x| / (max row sum |A| * max|x| + max|b|)
// above kSparseDirectResidualBound (or not a number) sends the band entry
// once more through Y12MBandFactors, which keeps the multipliers and refines
// the solution; a residual still above the bound stops the run with a
// message naming the process and the residual, and X is left unchanged.  The
// pivots that the threshold search admits depend on where fill-ins find room
// in the lists, and some sequences let the elements grow by 1e10 on large
// advection meshes.  A solution within the bound is returned as solved.
inline constexpr double kSparseDirectResidualBound = 1.0e-8;

// Stops the run when the residual is above the bound; process names the
// system in the message ("FLOW", ...; empty: "THE SYSTEM").
void check_sparse_direct_residual(std::string_view process, double residual);

// The solver's scalars of the last attempt of one front-end call.
struct Y12MEasyRecord {
  int N = 0;
  int Z = 0;
  int NN = 0;
  int NN1 = 0;
  int IHA = 0;
  int IFAIL = 0;
  std::array<int, 10> IFLAG{};
  std::array<double, 8> AFLAG{};
  int retries = 0;          // attempts started over with larger lists
  double THRESHOLD = 0.0;   // magnitude from which an entry takes part
  double RESIDUAL = 0.0;    // relative residual of the solution returned
  int refinements = 0;      // corrections applied to a solution that failed its check
  bool refactored = false;  // one-call entry: solved again with kept multipliers
};

// The work arrays of one call, with the scalars beside them.  The steps below
// are what both entries run, in this order: count, parameters, allocation,
// fill, Y12MAF, copy-out, release.
struct Y12MEasyWork : Y12MEasyRecord {
  RArr1 AAV;    // values, NN
  IArr1 SNR;    // columns, NN
  IArr1 RNR;    // rows, NN1
  RArr1 PIVOT;  // N
  RArr1 XXC;    // right side in, solution out, N
  IArr1 HA;     // IHA x 11 in column order
};

// Stores N and the threshold; counts the band (or dense) entries that reach
// it.
void Y12M_SET_NNZ_BANDMATRIX(Y12MEasyWork& w, int N, int NB, std::span<const double> AA, int LDAA,
                             double EPSM);
void Y12M_SET_NNZ_FULLMATRIX(Y12MEasyWork& w, int N, std::span<const double> AA, int LDAA,
                             double EPSM);
// NN = NN1 = 3 Z, IHA = N + 1, IFAIL = 0, IFLAG and AFLAG cleared.
void Y12M_SET_PARAMETER(Y12MEasyWork& w);
// Allocates the six arrays with the current extents, all zero.
void Y12M_ALLOC(Y12MEasyWork& w);
// Fills the lists row by row, ascending column, with the entries that reach
// the threshold of the count, and XXC with BB.
void Y12M_SET_VECTOR_BANDMATRIX(Y12MEasyWork& w, int NB, int ICD, std::span<const double> AA,
                                int LDAA, std::span<const double> BB);
void Y12M_SET_VECTOR_FULLMATRIX(Y12MEasyWork& w, std::span<const double> AA, int LDAA,
                                std::span<const double> BB);
void Y12M_DELOC(Y12MEasyWork& w);

// The list lengths NN and NN1 with which the last factorisation of one
// system succeeded (0 before the first).  A caller that solves a series of
// systems of one structure hands the same object to every call: each call
// starts with lists at least that long, so later solves need no restart.
// The object also keeps that factorisation's lists (values, columns, rows),
// and a later call whose lists have the same extents fills and factorises
// in them instead of allocating fresh zeroed ones: the solver reads no slot
// it has not written, so the factors are the same bit for bit, and a run's
// later solves do not pay for fresh pages.  A solution that fails its check
// releases them.
struct Y12MListLengths {
  int NN = 0;
  int NN1 = 0;
  RArr1 AAV;
  IArr1 SNR;
  IArr1 RNR;
};

// Band matrix: AA(j,k) = AA[(k-1)*LDAA + j-1] is the coefficient of row j and
// column j + k - ICD, for j = 1..N, k = 1..NB (LDAA >= N, the leading extent
// of the caller's array).  Band cells outside the matrix must hold values
// below the threshold.  BB: right side (N); X: solution (N).  AA and BB are
// read only.  lengths (optional): where the lists start and, after success,
// what they needed; process names the system in the residual stop.
Y12MEasyRecord Y12M_EASY2USE_BANDMATRIX(int N, int NB, int ICD, std::span<const double> AA,
                                        int LDAA, std::span<const double> BB, std::span<double> X,
                                        double EPSM, Y12MListLengths* lengths = nullptr,
                                        std::string_view process = {});

// Factor once, solve many: a band matrix that serves many right sides is
// factorised once with its multipliers stored (IFLAG(5) = 2), and every
// right side is then substituted with them (IFLAG(5) = 3).  factor() reads
// the band as Y12M_EASY2USE_BANDMATRIX does, with its threshold, list
// lengths, retries and stops; the solver's lists stay in the object until
// the next factor().  solve() checks each solution with the residual bound of
// the one-call entry, over the entries that took part (kept beside the
// factors); a solution above it is refined with the same factors (at most
// five corrections, while the residual falls), and one that stays above it
// stops the run as the one-call entry does.  The pivots depend on the list
// lengths as well as on the matrix, since fill-ins go where there is room;
// the same lengths (however reached, e.g. after restarts) give the same
// factors bit for bit.
class Y12MBandFactors {
 public:
  void factor(int N, int NB, int ICD, std::span<const double> AA, int LDAA, double EPSM,
              std::string_view process = {});
  // BB: right side (N); X: solution (N); BB and X may be the same array.
  void solve(std::span<const double> BB, std::span<double> X);
  bool factored() const { return factored_; }
  // The solver's scalars of the factorisation and of the last solve.
  const Y12MEasyRecord& record() const { return w_; }

 private:
  double residual(std::span<const double> BB, const RArr1& x, RArr1* r) const;
  void refine(std::span<const double> BB);

  Y12MEasyWork w_;
  RArr1 value_;           // the entries that took part, row by row
  IArr1 col_;             // their columns
  IArr1 start_;           // first entry of each row; start_(N + 1) one past the last
  double row_sum_ = 0.0;  // largest row sum of their magnitudes
  std::string process_;
  bool factored_ = false;
};

// Dense N x N matrix, AA(j,k) = AA[(k-1)*LDAA + j-1].
Y12MEasyRecord Y12M_EASY2USE_FULLMATRIX(int N, std::span<const double> AA, int LDAA,
                                        std::span<const double> BB, std::span<double> X,
                                        double EPSM, Y12MListLengths* lengths = nullptr,
                                        std::string_view process = {});

}  // namespace qwm
