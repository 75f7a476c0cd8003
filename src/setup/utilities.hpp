#pragma once
// Small shared tools: pi and angle conversions, determinant, adjugate and
// inverse of small matrices, a reader for integer lists over several lines,
// the machine precision, and an allocator of scratch arrays.
#include <optional>
#include <string>
#include <string_view>

#include "core/array.hpp"

namespace qwm {

struct Model;
class Unit;

// Name of a result file (26 characters): the step zero-padded to 8 digits,
// the kind letter, the time as ES13.7 and ".dat".  A step or time that does
// not fit the name (a step above 99,999,999 or negative; a negative, NaN or
// infinite time) would give asterisks or blanks, and every later output
// event would overwrite one file: it stops the run naming step and time.
std::string result_file_name(int step, char letter, double time);

// A restart from step `step` keeps the earlier run's file at `path` (a
// printout or a run record) instead of writing over it: the file is renamed
// to the name with ".restart_" and the step (8 digits) before its extension,
// "qwm.out" to "qwm.restart_00000012.out" (with "_2", "_3", ... after the
// step when that name is taken, so that nothing kept is lost).  Returns the
// new name, or "" when there was no regular file to keep; stops, naming the
// file, when it cannot be renamed (the rename fails or the names up to "_999"
// are taken), so that the new run never writes over the kept history.
std::string keep_earlier_file(const std::string& path, int step);

// "<kind> \"<file name>\"" of the deck open on unit (the kind alone when
// none is): what a stop names so that the user knows which file to change.
std::string deck_named(const Model& m, int unit, std::string_view kind);

// The second line of a stop on a solution that left the finite numbers:
// "\n It diverged; what may help: <items> of the general deck \"<file>\",
// or the values of the <decks>."
std::string divergence_hint(const Model& m, std::string_view items, std::string_view decks);

// The double nearest to pi.
constexpr double PI() { return 3.141592653589793; }
// 2 pi to ten digits: the well rates are divided by std::pow(kTwoPi, CYLIND)
// (per radian in a cylindrical run).  Not 2 * PI(): results rely on this value.
inline constexpr double kTwoPi = 6.283185307;

// X * PI / 180 and X * 180 / PI, the product formed first.
double ANGL_DGRTORAD(double X);
double ANGL_RADTODGR(double X);

// Determinant of the leading N x N block of A (indexed (row, column) from
// 1): the explicit product formula for N = 2, the cyclic rule of Sarrus for
// N = 3.  N below 2 gives 0; N of 4 or more evaluates the same cyclic sum of
// N forward and N backward diagonals, which is not a determinant there.
double DET_NXN(const RArr2& A, int N);

// Adjugate (transposed cofactors) of a 3 x 3 matrix.
RArr2 ADJ_3X3(const RArr2& A);

// Inverse of a 3 x 3 matrix: adjugate over determinant.  A determinant of
// exactly 0 stops the run; no tolerance is applied otherwise.
RArr2 AIN_3X3(const RArr2& A);

// Reads integers written over several lines, up to a line whose first word
// is ENDMESSAGE (compared without leading and trailing blanks), and appends
// them to ITEMPORARY, counting them in N (not reset).  The first line is
// always data.  Each line's integers are taken one at a time: the first
// integer is read in free format, and the leftmost occurrence of its
// shortest decimal text is blanked together with the character after it.
// The unit ends positioned after the ENDMESSAGE line.  More than 10000
// integers (or more than ITEMPORARY holds), a line that does not begin with
// an integer, and the end of the file before ENDMESSAGE stop the run.
void GET_INTEGER_FROM_MULTIPLE_LINE(Unit& unit, std::string_view ENDMESSAGE, int& N,
                                    IArr1& ITEMPORARY);

// Sets m.precision.EPSM to the first halving of X for which X + EPSM, formed in
// double precision, no longer exceeds X, and m.precision.SQEPSM to its square
// root.  X = 1 gives 2^-53.
void GET_MACHINE_PRECISION(Model& m, double X);

// Scratch arrays allocated on request by ALLOC_TEST; empty until then.
struct TEST {
  std::optional<IArr1> int1;
  std::optional<IArr2> int2;
  std::optional<IArr3> int3;
  std::optional<RArr1> real1;
  std::optional<RArr2> real2;
  std::optional<RArr3> real3;
};

// IR 'I' allocates the integer array, 'R' the double array of the given
// rank (1 to 3) with the extents N1, N2, N3 the rank needs (below 1 taken as
// 0).  Any other IR or rank does nothing.  Allocating an array that is
// already allocated stops the run.
void ALLOC_TEST(TEST& t, char IR, int rank, int N1, int N2, int N3);

}  // namespace qwm
