// Nodal material constants: the plane-area mean, over the elements holding a
// node, of a per-material value.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/stop.hpp"
#include "flow/velocity/velocity.hpp"
#include "setup/material_rows.hpp"
#include "setup/model.hpp"

namespace qwm {

namespace {

// Plane area of element e (no radius factor): half the cross product of the
// diagonals of a quadrilateral, half the unsigned determinant of a triangle.
double plane_area(const ProjectionMesh& pm, int e) {
  const auto x = [&](int j) { return pm.XZ(pm.IE(e, j), 1); };
  const auto z = [&](int j) { return pm.XZ(pm.IE(e, j), 2); };
  if (pm.IE(e, 4) != 0) {
    const double d = (x(1) - x(3)) * (z(2) - z(4)) - (x(2) - x(4)) * (z(1) - z(3));
    return 0.5 * std::fabs(d);
  }
  const double d =
      x(2) * z(3) - x(3) * z(2) + x(3) * z(1) - x(1) * z(3) + x(1) * z(2) - x(2) * z(1);
  return 0.5 * std::fabs(d);
}

// The area-mean frame: area(n) = 0 for every node, then for every element in
// order and each of its nodes n in IE order add(n, material, A) followed by
// area(n) += A.  The caller clears its outputs before and divides after.
template <class Add>
void area_sums(const ProjectionMesh& pm, RArr1& area, Add&& add) {
  for (int n = 1; n <= pm.NNP; ++n) area(n) = 0.0;
  for (int e = 1; e <= pm.NEL; ++e) {
    const int mt = material(pm.IE, e);
    const double A = plane_area(pm, e);
    const int P = element_nodes(pm.IE, e);
    for (int j = 1; j <= P; ++j) {
      const int n = pm.IE(e, j);
      add(n, mt, A);
      area(n) += A;
    }
  }
}

}  // namespace

void NODVA1(const Model& m, RArr1& WWRK, const RArr2& PROPF, const RArr2& PROPT, RArr1& RHOBN,
            RArr1& RHO0N, RArr1& AFAN, RArr1& TRO, RArr1& EXPEND, RArr1& BETAN, RArr1& FI) {
  check_weight_nodes(m, "NODVA1");
  const auto pm = projection_mesh(m);
  RArr1* out[7] = {&RHOBN, &RHO0N, &AFAN, &BETAN, &FI, &EXPEND, &TRO};
  for (int n = 1; n <= pm.NNP; ++n)
    for (auto* a : out) (*a)(n) = 0.0;
  area_sums(pm, WWRK, [&](int n, int mt, double A) {
    RHOBN(n) += PROPF(propf::kBulkDensity, mt) * A;
    RHO0N(n) += PROPF(propf::kRefDensity, mt) * A;
    AFAN(n) += PROPF(propf::kMediumCompressibility, mt) * A;
    BETAN(n) += PROPF(propf::kWaterCompressibility, mt) * A;
    FI(n) += PROPF(propf::kPorosity, mt) * A;
    EXPEND(n) += PROPT(propt::kExpansion, mt) * A;
    TRO(n) += PROPT(propt::kRefTemperature, mt) * A;
  });
  for (int n = 1; n <= pm.NNP; ++n) {
    const double r = 1.0 / WWRK(n);
    for (auto* a : out) (*a)(n) *= r;
  }
}

void NODVA0(const Model& m, const RArr2& PROPT, RArr1& SHTMN) {
  const auto pm = projection_mesh(m);
  for (int n = 1; n <= pm.NNP; ++n) SHTMN(n) = 0.0;
  if (m.gen.KMODT == 0) return;
  RArr1 area(pm.NNP);
  area_sums(pm, area, [&](int n, int mt, double A) {
    SHTMN(n) += PROPT(propt::kMediumHeatCapacity, mt) * A;
  });
  for (int n = 1; n <= pm.NNP; ++n) SHTMN(n) = SHTMN(n) / area(n);
}

void NODVA3(const Model& m, RArr1& WWRK, const RArr2& CAP1M, const RArr2& CAP2M, const RArr2& SREAM,
            const RArr1& RHOBN, const RArr1& THN, RArr2& CAP1N, RArr2& CAP2N, RArr2& SREAN) {
  const auto pm = projection_mesh(m);
  const int NSITE = m.chem_counts.adsorbent_count;
  if (NSITE > 0) {
    for (int n = 1; n <= pm.NNP; ++n) {
      if (!(THN(n) > 0.0)) {
        char v[32];
        std::snprintf(v, sizeof v, "%.6E", THN(n));
        throw Stop(" NODVA3: NODE " + std::to_string(n) + " HAS MOISTURE CONTENT THN = " + v +
                   "; THE SURFACE AREA OF ITS SITES IS UNDEFINED");
      }
    }
  }
  for (int n = 1; n <= pm.NNP; ++n)
    for (int k = 1; k <= NSITE; ++k) {
      CAP1N(k, n) = 0.0;
      CAP2N(k, n) = 0.0;
      SREAN(k, n) = 0.0;
    }
  area_sums(pm, WWRK, [&](int n, int mt, double A) {
    for (int k = 1; k <= NSITE; ++k) {
      CAP1N(k, n) += CAP1M(k, mt) * A;
      CAP2N(k, n) += CAP2M(k, mt) * A;
      SREAN(k, n) += SREAM(k, mt) * A;
    }
  });
  for (int n = 1; n <= pm.NNP; ++n) {
    for (int k = 1; k <= NSITE; ++k) {
      CAP1N(k, n) = CAP1N(k, n) / WWRK(n);
      CAP2N(k, n) = CAP2N(k, n) / WWRK(n);
      SREAN(k, n) = SREAN(k, n) / WWRK(n);
      SREAN(k, n) = SREAN(k, n) * (RHOBN(n) / THN(n));
    }
  }
}

}  // namespace qwm
