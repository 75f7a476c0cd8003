#pragma once
// Element storage and reference data for the nonlinear element library
// tests: arrays with the capacity of the largest element, sample elements
// of every kind, and an isotropic tangent in the integrals' index roles.
#include <array>
#include <random>
#include <vector>

#include "mechanics/nonlinear/nonlinear.hpp"

namespace qwm::test {

inline constexpr int kCap = kElementCapacity;

// Inputs and outputs of one element integral of dimension D.
struct ElementData {
  int D;
  std::vector<double> qxz, gat, t0, dmg, dgrav, r12, dnd[3];
  explicit ElementData(int d)
      : D(d), qxz(d * kCap), gat(d * d * d * d * kCap), t0(d * d * kCap), dmg(kCap * kCap * d * d),
        dgrav(kCap * kCap), r12(kCap * d) {
    for (auto& v : dnd) v.assign(kCap * kCap, 0.0);
  }
  ArrayView<double, 2> QXZ() { return {qxz.data(), D, kCap}; }
  ArrayView<double, 5> GAT() { return {gat.data(), D, D, D, D, kCap}; }
  ArrayView<double, 3> T0() { return {t0.data(), D, D, kCap}; }
  ArrayView<double, 4> DMG() { return {dmg.data(), kCap, kCap, D, D}; }
  ArrayView<double, 2> DGRAV() { return {dgrav.data(), kCap, kCap}; }
  ArrayView<double, 2> R12() { return {r12.data(), kCap, D}; }
  ArrayView<double, 2> DND(int c) { return {dnd[c].data(), kCap, kCap}; }

  void set_nodes(const std::vector<std::array<double, 3>>& xyz) {
    for (std::size_t k = 0; k < xyz.size(); ++k)
      for (int d = 0; d < D; ++d) QXZ()(d + 1, static_cast<int>(k) + 1) = xyz[k][d];
  }
  // The library's own small-strain tangent: AKMT_FORM at B = B^-1 = I and
  // zero stress (lambda = DEQSDR, mu = PG1 - PG2), filed by SWITCH_AKFMTX at
  // every point.
  void isotropic(double lambda, double mu) {
    std::vector<double> I(D * D, 0.0), Z(D * D, 0.0), ak(D * D * D * D);
    for (int i = 0; i < D; ++i) I[i * (D + 1)] = 1.0;
    PointMaterial m;
    m.DEQSDR = lambda;
    m.PG2 = 0.35;
    m.PG1 = mu + m.PG2;
    NonlinearOptions o;
    o.NDIM = D;
    const ArrayView<const double, 2> iv(I.data(), D, D), zv(Z.data(), D, D);
    AKMT_FORM(m, iv, iv, zv, 1.0, 0, o, ArrayView<double, 4>(ak.data(), D, D, D, D));
    for (int p = 1; p <= kCap; ++p)
      SWITCH_AKFMTX(D, ArrayView<const double, 4>(ak.data(), D, D, D, D), GAT().block(p));
  }
  void uniform_stress(const std::vector<double>& T) {  // T row-major D x D
    auto t = T0();
    for (int p = 1; p <= kCap; ++p)
      for (int i = 1; i <= D; ++i)
        for (int k = 1; k <= D; ++k) t(i, k, p) = T[(i - 1) * D + (k - 1)];
  }
  void run2(int nn, int code) {
    NonlinearOptions o;
    o.IQUARG = code;
    if (nn == 3)
      TQ3_GM(o, QXZ(), GAT(), T0(), DMG(), DGRAV(), R12(), DND(0), DND(1));
    else
      TQ4_GM(o, QXZ(), GAT(), T0(), DMG(), DGRAV(), R12(), DND(0), DND(1));
  }
  void run3(int nn, int code) {
    NonlinearOptions o;
    o.NDIM = 3;
    o.IQUARG = code;
    TQ468_GM(o, nn, QXZ(), GAT(), T0(), DMG(), DGRAV(), R12(), DND(0), DND(1), DND(2));
  }
};

// Sample solids: node lists in the node order of the shape functions.
inline std::vector<std::array<double, 3>> unit_cube() {
  return {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
}
inline std::vector<std::array<double, 3>> distorted_hexahedron() {
  return {{0, 0, 0},       {1.2, 0.1, -0.1}, {1.1, 1.3, 0.05}, {-0.1, 0.9, 0.1},
          {0.1, -0.05, 1}, {1.0, 0.2, 1.2},  {1.3, 1.1, 0.9},  {0.05, 1.0, 1.1}};
}
inline std::vector<std::array<double, 3>> distorted_prism() {
  return {{0, 0, 0},        {1.1, 0.1, 0.05}, {0.2, 0.9, -0.1},
          {0.1, 0.05, 1.2}, {1.0, 0.2, 0.9},  {0.3, 1.1, 1.0}};
}
inline std::vector<std::array<double, 3>> distorted_tetrahedron() {
  return {{0.1, 0, 0}, {1.2, 0.1, -0.1}, {0.2, 1.1, 0.1}, {0.05, 0.2, 0.9}};
}

}  // namespace qwm::test
