#include "mechanics/nonlinear/dof_lists.hpp"

#include <string>

#include "core/stop.hpp"

namespace qwm {

void build_dof_lists(int IPNTGG, int NNP, int NDIM, int MXBW, const IArr2& LRN, const IArr1& NLRN,
                     IArr2& LRNG1, IArr1& NLRNG1) {
  const std::int64_t MXJBD = LRNG1.extent(1);
  for (std::int64_t j = 1; j <= LRNG1.extent(2); ++j)
    for (std::int64_t k = 1; k <= MXJBD; ++k) LRNG1(k, j) = 0;
  if (IPNTGG < 1 || IPNTGG > 4) return;
  for (int I = 1; I <= NNP; ++I) {
    const int len = NDIM * NLRN(I);
    if (len > MXJBD || len > MXBW)
      throw Stop("ERROR! THE DEGREE-OF-FREEDOM LIST OF NODE " + std::to_string(I) + " HOLDS " +
                 std::to_string(len) + " ENTRIES, MORE THAN MXJBD = " + std::to_string(MXJBD) +
                 " OR MXBW = " + std::to_string(MXBW));
  }
  for (int I = 1; I <= NNP; ++I) {
    const int n = NLRN(I);
    for (int k = 1; k <= n; ++k) {
      const int q = LRN(k, I);
      for (int c = 1; c <= NDIM; ++c)
        for (int d = 1; d <= NDIM; ++d)
          LRNG1((d - 1) * n + k, dof_number(IPNTGG, NNP, NDIM, I, c)) =
              dof_number(IPNTGG, NNP, NDIM, q, d);
    }
    for (int c = 1; c <= NDIM; ++c) NLRNG1(dof_number(IPNTGG, NNP, NDIM, I, c)) = NDIM * n;
  }
}

void dof_solution_to_nodes(int IPNTGG, int NNP, int NDIM, const RArr1& RLD, RArr2& DSPLMT) {
  if (IPNTGG < 1 || IPNTGG > 4) return;
  for (int I = 1; I <= NNP; ++I)
    for (int c = 1; c <= NDIM; ++c) DSPLMT(I, c) = RLD(dof_number(IPNTGG, NNP, NDIM, I, c));
}

}  // namespace qwm
