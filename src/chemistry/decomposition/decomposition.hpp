#pragma once
// Decomposition of the reaction network: the stoichiometry of the chemistry
// data base is reduced by Gauss-Jordan elimination to components,
// equilibrium species and kinetic variables, and the tables that node
// chemistry and transport read are built from the result.  The steps run once
// at set-up, in the order of the PREPOS_ numbers, on the work state
// Model::prepos that the chemistry readers filled; the last one releases it.
#include <algorithm>
#include <cstddef>
#include <string>

#include "core/array.hpp"
#include "core/format.hpp"

namespace qwm {

struct Model;
struct PREPOS_VAR;
struct SetupServices;
class Console;

void PREPOS_01_DCOMP(Model& m);    // rank analysis; complete decomposition
void PREPOS_02_PDCOMP(Model& m);   // decomposition around suspected components
void PREPOS_03_EQV(Model& m);      // reaction-extent rows (group EQ_EXTENT)
void PREPOS_04_MASSACT(Model& m);  // mass-action laws, modified log K, roles 3 to 6
void PREPOS_05(Model& m);          // mass-action, kinetic and adsorbent tables
void PREPOS_06_KM(Model& m);       // kinetic minerals
void PREPOS_07_SP(Model& m);       // role lists and species-to-equation maps
void PREPOS_08_IMOBL(Model& m);    // transport types; releases the work state

// Puts the chemistry readers and the decomposition steps into the set-up's
// table of services.
void register_chemistry_services(SetupServices& s);

namespace decomposition {

// The one test for the water and the reference-gas species: a species index
// outside 1..nosp names no species.
inline bool is_water_or_air(int species, int water, int air, int nosp) {
  auto names = [nosp](int k) { return k >= 1 && k <= nosp; };
  return (names(water) && species == water) || (names(air) && species == air);
}

// Row elimination of the Gauss-Jordan reduction: every row N = 1..rows other
// than l whose entry in column c is non-zero gets f times row l added,
// f = -A(N, c) / A(l, c), over the columns 1..cols where row l is non-zero;
// with comb, the same combination is applied to comb's rows over its columns
// 1..comb_cols.  A sum that exact arithmetic would make zero, |a + f*b| <=
// 64 * eps * (|a| + |f*b|), is stored as 0.0, so float residues never pass an
// exact zero test.
void eliminate(RArr2& A, int rows, int cols, int l, int c, double eps, RArr2* comb = nullptr,
               int comb_cols = 0);

// a + fb with the cancellation rule of eliminate.
inline double combine(double a, double fb, double eps) {
  const double r = a + fb;
  const double ar = r < 0 ? -r : r;
  const double scale = (a < 0 ? -a : a) + (fb < 0 ? -fb : fb);
  return ar <= 64.0 * eps * scale ? 0.0 : r;
}

// Copies src into dst of the same extents, in place.
inline void assign(RArr2& dst, const RArr2& src) {
  const double* from = src.data();
  double* to = dst.data();
  for (std::int64_t k = 0, n = src.size(); k < n; ++k) to[k] = from[k];
}

// The rounding unit the eliminations use: the machine precision of the run,
// or the double's half epsilon when none was computed.
double rounding_unit(const Model& m);

// Rank analysis of the equilibrium columns; dependence code 1 for a column
// without pivot.
void ERANKX(Model& m, PREPOS_VAR& p);
// Reduces columns 1..n of p.AW by pivots 1..r; returns the first species not
// a pivot with a non-zero entry in column n, or 0.
int KRANKX(PREPOS_VAR& p, int n, int r, double eps);
// Repeats the equilibrium pivots on fresh AW and CW, keeps the state in
// AWK/CWK, then takes pivots for the kinetic columns.
void EKRANKX(Model& m, PREPOS_VAR& p);
// Pivot of every kinetic column in the decomposition around suspected
// components.
void INDCKRPVX(Model& m, PREPOS_VAR& p);
// Reduces the law rows of CNEW to mass-action laws; EQKMX gets the
// coefficients of the modified constants.
void CPEQK_X(Console& con, PREPOS_VAR& p, RArr2& EQKMX, int NOSP, int NROW, double eps);
// Splits a species type code into class and site.
void SPTYPEX(int code, int& cls, int& site);
// Role lists from columns 4 and 5 of ISCN; a species without a role or with
// a position outside its list stops the run.
void INVERSEX(int NOSP, const IArr2& ISCN, IArr1& ISCMI, IArr1& ISKISI, IArr1& ISEQVI,
              IArr1& ISEQMI, IArr1& ISEQXI, IArr1& ISEQSI);

// A printout layout parsed once, on its first use.
template <std::size_t N>
struct LayoutText {
  char text[N];
  constexpr LayoutText(const char (&t)[N]) { std::copy_n(t, N, text); }
};
template <LayoutText T>
const FortranFormat& layout() {
  static const FortranFormat f(T.text);
  return f;
}

// Stops the run for a decomposition result the tables cannot hold; the
// message goes into the main printout and to the console.
[[noreturn]] void refuse(Model& m, const std::string& what);
// count must not exceed limit (the extent named).
void check_limit(Model& m, const char* what, long long count, const char* extent, long long limit);

}  // namespace decomposition
}  // namespace qwm
