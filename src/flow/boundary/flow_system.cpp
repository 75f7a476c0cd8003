/*
 * Gives the boundary terms one (row, column) view of the flow matrix and right side in any of
 * three storage forms. The object holds references to C, R and LRN and writes through them, so
 * they must outlive it. Fixing a head moves its known column to the right sides of the other rows.
 */
#include "flow/boundary/flow_system.hpp"

#include "setup/model.hpp"
#include "setup/state/matrix.hpp"
#include "setup/state/mesh.hpp"

namespace qwm {

FlowSystem::FlowSystem(StorageForm form, RArr2& C, RArr1& R, const IArr2& LRN, int NNP, int NJBD,
                       int IHALFB)
    : form_(form), C_(C), R_(R), LRN_(LRN), NNP_(NNP), NJBD_(NJBD), IHALFB_(IHALFB),
      IHBP_(IHALFB + 1) {
  if (form_ == StorageForm::node_neighbour) rows_ = node_rows(C_, NJBD_);
}

int FlowSystem::slot(int i, int j) const {
  for (int k = 1; k <= NJBD_; ++k)
    if (LRN_(k, i) == j) return k;
  return 0;
}

double FlowSystem::entry(int i, int j) const {
  switch (form_) {
    case StorageForm::node_neighbour: {
      const int k = slot(i, j);
      return k == 0 ? 0.0 : rows_(i, k);
    }
    case StorageForm::full_band: {
      // With IHALFB 2 the diagonal is column 3: entry (5, 4) is column 2, while (5, 8) gives 6,
      // beyond the width 5, so 0.
      const int c = j - i + IHBP_;
      return (c < 1 || c > 2 * IHALFB_ + 1) ? 0.0 : C_(i, c);
    }
    case StorageForm::half_band: {
      const int lo = j < i ? j : i, hi = j < i ? i : j;
      return hi - lo > IHALFB_ ? 0.0 : C_(lo, hi - lo + 1);
    }
  }
  return 0.0;
}

void FlowSystem::fix_head(int n, double h) {
  if (form_ == StorageForm::node_neighbour) {
    // Set before the neighbour loop, which multiplies by R(n).
    R_(n) = h;
    for (int k = 1; k <= NJBD_; ++k) {
      rows_(n, k) = 0.0;
      if (LRN_(k, n) == n) rows_(n, k) = 1.0;
    }
    // Rows to correct are found through n's own list, so a row holding n but absent from that list
    // keeps its coefficient.
    for (int k = 1; k <= NJBD_; ++k) {
      const int m = LRN_(k, n);
      if (m == n || m == 0) continue;
      for (int q = 1; q <= NJBD_; ++q) {
        if (LRN_(q, m) == 0 || LRN_(q, m) != n) continue;
        R_(m) = R_(m) - rows_(m, q) * R_(n);
        rows_(m, q) = 0.0;
        break;
      }
    }
    return;
  }
  const bool half = form_ == StorageForm::half_band;
  if (h != 0.0) {
    for (int k = 1; k <= IHALFB_; ++k) {
      const int p = n - k;
      if (p < 1) break;
      R_(p) = R_(p) - h * C_(p, half ? k + 1 : IHBP_ + k);
    }
    for (int k = 1; k <= IHALFB_; ++k) {
      const int p = n + k;
      if (p > NNP_) break;
      // In the half band these coefficients lie in row n, so they must be read before that row is
      // cleared.
      R_(p) = R_(p) - h * (half ? C_(n, k + 1) : C_(p, IHBP_ - k));
    }
  }
  R_(n) = h;
  for (int k = 1; k <= IHALFB_; ++k) {
    const int p = n - k;
    if (p < 1) break;
    C_(p, half ? k + 1 : IHBP_ + k) = 0.0;
  }
  if (!half) {
    for (int k = 1; k <= IHALFB_; ++k) {
      const int p = n + k;
      if (p > NNP_) break;
      C_(p, IHBP_ - k) = 0.0;
    }
  }
  const int width = half ? IHBP_ : 2 * IHALFB_ + 1;
  for (int c = 1; c <= width; ++c) C_(n, c) = 0.0;
  C_(n, half ? 1 : IHBP_) = 1.0;
}

// The process is flow_transient for every caller, so the form depends only on IPNTSF and LGRNF.
FlowSystem flow_system(Model& m, RArr2& C, RArr1& R) {
  return FlowSystem(storage_for(Process::flow_transient, m.opt.IPNTSF, m.opt.LGRNF), C, R,
                    m.state.mesh.LRN, m.gen.NNP, m.geometry.NJBD, m.setup_values.IHALFB);
}

FlowSystem flow_system(Model& m) { return flow_system(m, m.state.mat.CMATRX, m.state.mat.RVCTR); }

}  // namespace qwm
