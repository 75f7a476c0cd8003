// Transport start state of the initial phase: T and TW from the initial
// totals, kinetic-variable rates cleared, the per-variable scales TMIN and
// TCMAX, and the previous-level copies of the quadrature-point arrays.
#include <algorithm>
#include <cmath>

#include "core/sentinels.hpp"
#include "executive/copies.hpp"
#include "executive/executive.hpp"
#include "setup/iscn.hpp"
#include "setup/model.hpp"

namespace qwm {

// Starts transport from the nodal totals TP, which become both the current T and the working TW,
// with the rates of the kinetic variables at zero. The same totals then yield the scales TMIN and
// TCMAX, over the variables that IOPQWM selects. Last, the quadrature-point arrays are copied so
// that the previous level equals the current one.
void TRANSPORT_START_STATE(Model& m, RArr2& THPRP) {
  auto& c = m.state.chem;
  auto& f = m.state.flow;
  const int NNP = m.gen.NNP, NOCM = m.chem_counts.NOCM, NOKIV = m.chem_counts.NOKIV,
            NV = NOCM + NOKIV;
  for (int K = 1; K <= NV; ++K)
    for (int N = 1; N <= NNP; ++N) c.T(N, K) = c.TP(N, K);
  for (int K = 1; K <= NV; ++K)
    for (int N = 1; N <= NNP; ++N) c.TW(N, K) = c.TP(N, K);
  for (int k = 1; k <= NOKIV; ++k)
    for (int N = 1; N <= NNP; ++N) c.TRKIV(N, k) = 0.0;
  for (int k = 1; k <= NOKIV; ++k)
    for (int N = 1; N <= NNP; ++N) c.TRKIVP(N, k) = 0.0;

  if (m.gen.IOPQWM == 0) {
    auto fixed = [&](int K) {
      // The test on K comes first because ISCMI is read for components only; kinetic variables lie
      // past NOCM and are never fixed.
      return K <= NOCM && c.ISCN(c.ISCMI(K), species::kStatus) == species::kFixed;
    };
    for (int K = 1; K <= NV; ++K) {
      if (fixed(K)) continue;
      // For these two components TMIN is taken over absolute values, while TCMAX keeps the sign:
      // totals of -0.001 and 0.004 give TMIN 0.001 and TCMAX 0.004.
      const bool magnitude =
          K <= NOCM && (c.ISCMI(K) == m.chem_counts.LNH || c.ISCMI(K) == m.chem_counts.LNE);
      c.TMIN(K) = kHuge;
      for (int N = 1; N <= NNP; ++N) {
        const double v = magnitude ? std::abs(c.TP(N, K)) : c.TP(N, K);
        c.TMIN(K) = std::min(c.TMIN(K), v);
      }
    }
    // A fixed component keeps this start value, whereas its TMIN is not written at all.
    for (int K = 1; K <= NV; ++K) c.TCMAX(K) = -kHuge;
    for (int N = 1; N <= NNP; ++N)
      for (int K = 1; K <= NV; ++K)
        if (!fixed(K) && c.TP(N, K) > c.TCMAX(K)) c.TCMAX(K) = c.TP(N, K);
  } else {
    // On this path the scales of the kinetic variables are left as they were.
    for (int K = 1; K <= NOCM; ++K) {
      c.TCMAX(K) = -kHuge;
      c.TMIN(K) = kHuge;
    }
    for (int K = 1; K <= NOCM; ++K)
      for (int N = 1; N <= NNP; ++N) {
        if (c.TP(N, K) > c.TCMAX(K)) c.TCMAX(K) = c.TP(N, K);
        c.TMIN(K) = std::min(c.TMIN(K), c.TP(N, K));
      }
  }

  const int NPEMAX = m.gen.NPEMAX, NEL = m.gen.NEL;
  executive::copy2(f.THP, f.TH, NPEMAX, NEL);
  executive::copy2(THPRP, f.THPR, NPEMAX, NEL);
  executive::copy2(f.RHO, f.RHOP, NPEMAX, NEL);
}

void register_chemistry_state_services(ExecutiveServices& x) {
  x.TRANSPORT_START_STATE = [](Model& m, RArr2& THPRP) { TRANSPORT_START_STATE(m, THPRP); };
}

}  // namespace qwm
