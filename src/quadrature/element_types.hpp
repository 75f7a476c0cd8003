#pragma once
// Element-local value types of the element quadrature: small fixed arrays
// indexed from 1 by local node (or side, or component), the run-wide options
// the element routines read, and the side weighting factors of the element
// being integrated.  Nothing here allocates.
#include <array>
#include <string>

namespace qwm {

// A fixed vector, 1-based: v(i) is entry i.  Value-initialised to zero.
template <int Size>
struct Vec {
  std::array<double, Size> v{};
  double& operator()(int i) { return v[i - 1]; }
  double operator()(int i) const { return v[i - 1]; }
  void zero() { v.fill(0.0); }
};

// A fixed matrix, 1-based: a(i, j) is row i, column j.  For element matrices
// row i belongs to the weighting (test) function of local node i and column j
// to the unknown at local node j.
template <int Rows, int Cols>
struct Mat {
  std::array<std::array<double, Cols>, Rows> a{};
  double& operator()(int i, int j) { return a[i - 1][j - 1]; }
  double operator()(int i, int j) const { return a[i - 1][j - 1]; }
  void zero() {
    for (auto& row : a) row.fill(0.0);
  }
};

using Vec2 = Vec<2>;
using Vec4 = Vec<4>;
using Mat4 = Mat<4, 4>;
using Mat24 = Mat<2, 4>;  // (component x = 1 / z = 2, local node)

// Upstream weighting factors of the sides of the current element: factor(k)
// belongs to side k.  A quadrilateral's sides run N1->N2, N2->N3, N4->N3 and
// N1->N4 (sides 3 and 4 in the direction of increasing local coordinate); a
// triangle's N1->N2, N2->N3 and N3->N1.  All zero makes every weighting
// function equal its shape function.
struct SideWeights {
  std::array<double, 4> factor{};
  double operator()(int side) const { return factor[side - 1]; }
  double& operator()(int side) { return factor[side - 1]; }
};

// Run-wide options read by the element routines.  The set-up fills one value
// from the model after the general deck and the mesh are read; the executive
// refreshes KSS when it changes the steady-state switch.  The element routines
// only read it.
struct QuadOptions {
  int IQUAD = 0;        // quadrature code of heat and transport (11 or 21: nodal rule)
  int IQUARF = 0;       // quadrature code of flow (nodal averaging)
  int ILUMP = 0;        // non-zero: lumping of transport and heat
  int IWET = 0;         // upstream weighting of transport and heat: 0, 1, 2
  int IWETF = 0;        // upstream weighting of flow: 0, 1, 2
  int LGRN = 0;         // transport form: -1 conservative, 0 advective, 1 Lagrangian-Eulerian
  int LGRNT = 0;        // heat form, same codes
  int KSS = 0;          // <= 0 steady, > 0 transient
  int IOPSRB = 1;       // isotherm of the non-reactive path: 1 linear, 2 Freundlich, 3 Langmuir,
                        // any other value no sorption
  int IOPSFM = 1;       // decay form of the non-reactive path: 1 total, 2 dissolved only
  double CYLIND = 0.0;  // 0.0 plane; any other value axisymmetric about the z axis
};

// Validation of option codes whose other values leave the element routines
// undefined.  The general-deck reader calls these as it reads each code; a
// value outside the set stops the run with a message naming the code.
void check_weighting_code(const char* name, int value);  // IWET, IWETF: 0, 1, 2
void check_decay_form_code(int IOPSFM);                  // 1, 2

// Largest number of per-variable entries the transport element routines
// accept by default (components plus kinetic variables, or reaction-extent
// variables).  The caller's per-variable arrays may be sized otherwise.
inline constexpr int kMaxElementVariables = 257;

// Stops the run when `count` variables (named by `what`) exceed `capacity`.
void check_variable_capacity(const char* what, int count, int capacity);

}  // namespace qwm
