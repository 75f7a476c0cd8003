#pragma once
// The flow system C h = R as the boundary conditions see it, over the three
// storage forms of C (the solvers' StorageForm):
//   node-neighbour: row n holds one coefficient per slot of node n's list
//     LRN(., n) (node_rows(CMATRX, NJBD));
//   full band: entry (i, j) in CMATRX(i, j - i + IHBP), diagonal in IHBP;
//   symmetric half band: entry (i, j), j >= i, in CMATRX(i, j - i + 1); the
//     entry (i, j) with j < i is the same number as (j, i) and lives in row j.
// Every boundary kind enters the system through this view only.
#include "core/array.hpp"
#include "core/node_matrix.hpp"
#include "solvers/selection.hpp"

namespace qwm {

struct Model;

class FlowSystem {
 public:
  FlowSystem(StorageForm form, RArr2& C, RArr1& R, const IArr2& LRN, int NNP, int NJBD, int IHALFB);

  StorageForm form() const { return form_; }
  int NNP() const { return NNP_; }
  int NJBD() const { return NJBD_; }
  RArr1& R() const { return R_; }

  // Adds a to entry (i, j).  Node-neighbour: every slot k of row i with
  // LRN(k, i) = j.  Half band: nothing when j < i (row j carries it).
  void add(int i, int j, double a) {
    switch (form_) {
      case StorageForm::node_neighbour:
        for (int k = 1; k <= NJBD_; ++k)
          if (LRN_(k, i) == j) rows_(i, k) += a;
        return;
      case StorageForm::full_band: C_(i, j - i + IHBP_) += a; return;
      case StorageForm::half_band:
        if (j >= i) C_(i, j - i + 1) += a;
        return;
    }
  }
  // Entry (i, j); 0 where the form holds no such entry.
  double entry(int i, int j) const;
  // The coefficient of node LRN(k, n) in row n (slot order in every form;
  // 0 for an empty slot).
  double in_slot(int n, int k) const {
    if (form_ == StorageForm::node_neighbour) return rows_(n, k);
    const int j = LRN_(k, n);
    return j == 0 ? 0.0 : entry(n, j);
  }
  // Asks for row n of a node-neighbour matrix ahead of its use.
  void prefetch_row(int n) const {
    if (form_ != StorageForm::node_neighbour || rows_.slots() < 1) return;
    __builtin_prefetch(&rows_(n, 1));
    __builtin_prefetch(&rows_(n, rows_.slots()));  // a row may end in the next cache line
  }
  // Fixes node n to head h: row n becomes the unit row with right side h and
  // every other row carries the known term of column n on its right side.
  // Band forms move the column only when h is not exactly 0.
  void fix_head(int n, double h);

 private:
  int slot(int i, int j) const;  // first slot of row i holding node j, 0 if none

  StorageForm form_;
  RArr2& C_;
  RArr1& R_;
  const IArr2& LRN_;
  NodeRows rows_;  // node-neighbour form of C
  int NNP_, NJBD_, IHALFB_, IHBP_;
};

// The flow system of the model: CMATRX and RVCTR in the form chosen by
// IPNTSF and LGRNF.
FlowSystem flow_system(Model& m);
FlowSystem flow_system(Model& m, RArr2& C, RArr1& R);

}  // namespace qwm
