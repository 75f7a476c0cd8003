// The element integrals give the same values whether the caller's arrays
// hold exactly the element's nodes or the capacity of the largest element,
// and treat the entries beyond the element's nodes as each routine says:
// the plane routines clear them all, the solid routine clears DMG and
// leaves the other arrays as they were.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "nonlinear_fixture.hpp"

namespace qwm::test {
namespace {

struct Kind {
  int D, nn, code;
};

TEST(ElementIntegrals, SameValuesInExactAndInCapacityStorage) {
  const Kind kinds[] = {{2, 3, 22}, {2, 4, 22}, {2, 4, 11}, {3, 4, 22},
                        {3, 6, 12}, {3, 8, 22}, {3, 8, 0}};
  std::mt19937 gen(11);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (const Kind& k : kinds) {
    SCOPED_TRACE(::testing::Message() << "D " << k.D << " nodes " << k.nn << " code " << k.code);
    const int D = k.D, nn = k.nn;
    ElementData big(D);
    std::vector<std::array<double, 3>> nodes;
    if (D == 2 && nn == 3)
      nodes = {{0, 0, 0}, {1.2, 0.1, 0}, {0.3, 0.9, 0}};
    else if (D == 2)
      nodes = {{0, 0, 0}, {1.2, 0.1, 0}, {1.1, 1.3, 0}, {-0.1, 0.9, 0}};
    else if (nn == 4)
      nodes = {{0, 0, 0}, {1.1, 0.1, 0}, {0.1, 0.9, 0.1}, {0.2, 0.1, 1.2}};
    else if (nn == 6)
      nodes = distorted_prism();
    else
      nodes = distorted_hexahedron();
    big.set_nodes(nodes);
    // A general tangent with some exact zeros, and a general stress.
    for (std::size_t i = 0; i < big.gat.size(); ++i) big.gat[i] = i % 4 == 1 ? 0.0 : u(gen);
    for (double& v : big.t0) v = u(gen);
    // Outputs hold leftovers of an earlier element.
    for (auto* v : {&big.dmg, &big.dgrav, &big.r12, &big.dnd[0], &big.dnd[1], &big.dnd[2]})
      for (double& x : *v) x = 9.5;
    if (D == 2)
      big.run2(nn, k.code);
    else
      big.run3(nn, k.code);

    // The same element in arrays of exactly its size.
    std::vector<double> qxz(D * nn), gat(D * D * D * D * nn), t0(D * D * nn), dmg(nn * nn * D * D),
        dgrav(nn * nn), r12(nn * D), dnd[3];
    for (auto& v : dnd) v.assign(nn * nn, 9.5);
    std::copy_n(big.qxz.begin(), qxz.size(), qxz.begin());
    std::copy_n(big.gat.begin(), gat.size(), gat.begin());
    std::copy_n(big.t0.begin(), t0.size(), t0.begin());
    NonlinearOptions o;
    o.NDIM = D;
    o.IQUARG = k.code;
    const ArrayView<double, 2> DX(dnd[0].data(), nn, nn), DY(dnd[1].data(), nn, nn),
        DZ(dnd[2].data(), nn, nn);
    const ArrayView<double, 4> DMG(dmg.data(), nn, nn, D, D);
    const ArrayView<double, 2> DG(dgrav.data(), nn, nn), R(r12.data(), nn, D);
    if (D == 2 && nn == 3)
      TQ3_GM(o, {qxz.data(), D, nn}, {gat.data(), D, D, D, D, nn}, {t0.data(), D, D, nn}, DMG, DG,
             R, DX, DZ);
    else if (D == 2)
      TQ4_GM(o, {qxz.data(), D, nn}, {gat.data(), D, D, D, D, nn}, {t0.data(), D, D, nn}, DMG, DG,
             R, DX, DZ);
    else
      TQ468_GM(o, nn, {qxz.data(), D, nn}, {gat.data(), D, D, D, D, nn}, {t0.data(), D, D, nn}, DMG,
               DG, R, DX, DY, DZ);

    const bool plane = D == 2;
    for (int a = 1; a <= D; ++a)
      for (int b = 1; b <= D; ++b)
        for (int L = 1; L <= kCap; ++L)
          for (int J = 1; J <= kCap; ++J) {
            if (J <= nn && L <= nn) {
              ASSERT_EQ(big.DMG()(J, L, a, b), DMG(J, L, a, b));
            } else {
              ASSERT_EQ(big.DMG()(J, L, a, b), 0.0);
            }
          }
    const double beyond = plane ? 0.0 : 9.5;
    for (int L = 1; L <= kCap; ++L)
      for (int J = 1; J <= kCap; ++J) {
        const bool inside = J <= nn && L <= nn;
        ASSERT_EQ(big.DGRAV()(J, L), inside ? DG(J, L) : beyond);
        for (int c = 0; c < D; ++c) {
          const ArrayView<double, 2>& small = c == 0 ? DX : (c == 1 ? (plane ? DZ : DY) : DZ);
          ASSERT_EQ(big.DND(c)(J, L), inside ? small(J, L) : beyond);
        }
      }
    for (int i = 1; i <= D; ++i)
      for (int J = 1; J <= kCap; ++J) ASSERT_EQ(big.R12()(J, i), J <= nn ? R(J, i) : beyond);
  }
}

}  // namespace
}  // namespace qwm::test
