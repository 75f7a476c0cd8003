#pragma once
// Global assembly of the pressure-head equation (FASEMB) and the nodal
// Lagrangian values of its non-storage terms (FASEMB_LGRN).
//
// FASEMB clears the coefficient matrix and the right side, integrates every
// element with FQ4/FQ3 (and FQ4_DT/FQ3_DT in the Lagrangian-Eulerian form),
// weights the element matrices with the time factors of the step and adds
// them in the storage that the flow solver of IPNTSF and LGRNF reads
// (storage_for): node-neighbour rows, a symmetric half band (diagonal in
// column 1) or a full band (diagonal in column IHBP).  Wells come last.
//
// Row forms (b the node's flow boundary code):
//   LGRNF -1: Eulerian, no advection, gravity integral;
//   LGRNF  0: Eulerian, advection except where LGRNF2 = 1 and b != 0;
//   LGRNF  1: Lagrangian where b = 0 or LGRNF2 = 2, else Eulerian at
//             1/DELT (advection with LGRNF2 = 0).
// A Lagrangian row is (QA_DT + W QB) h = QA_DT HSTAR - W RQ
//   - W QAT_DT (TR - TRP) + (1 - W) QBUT RLGRNR(., 2),
// the theta scheme along the characteristics: at W = 1 it is the plain
// implicit row, and old-level conduction enters with the sign of the
// Eulerian rows.
#include <array>

#include "core/array.hpp"
#include "core/column_view.hpp"

namespace qwm {

struct Model;

// A per-node value read through a column of a model array; `fallback` is
// used for every node when the column is absent (not allocated).
struct NodeColumn {
  const double* data = nullptr;
  std::int64_t size = 0;
  double fallback = 0.0;
  double operator()(int i) const {
    if (data == nullptr) return fallback;
    bounds_check(1, i, size);
    return data[i - 1];
  }
};

// Column `col` of a (MAXNP, ...) model array, or the fallback when the
// array holds no such column.
NodeColumn node_column(const RArr2& a, int col, double fallback);
NodeColumn node_column(const RArr3& a, int col2, int col3, double fallback);

// The flow assembly into CMATRX and R (the drivers pass the model's CMATRX
// and RVCTR).  Everything else is read from the model: the Lagrangian
// values from RLGRNR(., ., 1), the nodal time steps from DTI(., 1) (1/DELT
// where DTI is not allocated).
void FASEMB(Model& m, RArr2& CMATRX, RArr1& R);

// The Lagrangian nodal values of the non-storage terms: column 2 of
// RLGRNP(., ., 1), divided by AUNIT; column 1 is zero.
void FASEMB_LGRN(Model& m);

// Into the (MAXNP, 2) table RLGRNP, the flow slab RLGRNP(., ., 1).
void FASEMB_LGRN(Model& m, View2<double> RLGRNP);

}  // namespace qwm
