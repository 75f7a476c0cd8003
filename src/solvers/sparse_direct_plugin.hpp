#pragma once
// The sparse direct front end in the form the solver dispatch plugs in:
// solves the NNP x IBAND full band held in the first rows and columns of
// CMATRX (diagonal column IHBP) for the right side RL into RVCTR.
#include <span>

#include "solvers/selection.hpp"
#include "solvers/sparse_direct.hpp"

namespace qwm {

class Y12MBandFrontEnd final : public SparseFrontEnd {
 public:
  // EPSM: the machine precision, the threshold below which a band entry
  // counts as zero.
  explicit Y12MBandFrontEnd(double EPSM) : EPSM_(EPSM) {}

  void solve(int NNP, int IBAND, int IHBP, const RArr2& CMATRX, const RArr1& RL,
             RArr1& RVCTR) override {
    Y12M_EASY2USE_BANDMATRIX(NNP, IBAND, IHBP,
                             std::span<const double>(CMATRX.data(), CMATRX.size()),
                             static_cast<int>(CMATRX.extent(1)),
                             std::span<const double>(RL.data(), RL.size()),
                             std::span<double>(RVCTR.data(), RVCTR.size()), EPSM_);
  }

 private:
  double EPSM_;
};

}  // namespace qwm
