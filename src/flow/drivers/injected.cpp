// Density ratios of the water of element sources and wells, and the
// apparent distribution coefficients printed with the chemistry.
#include "core/sentinels.hpp"
#include "flow/drivers/flow_drivers.hpp"
#include "flow/drivers/point_values.hpp"
#include "setup/condition_counts.hpp"
#include "setup/material_rows.hpp"
#include "setup/model.hpp"
#include "setup/state/heat.hpp"
#include "setup/state/work.hpp"

namespace qwm {

// Sets the density ratios of injected and withdrawn water, each a density over the reference
// density, from the solute mass the water carries. A ratio is 1 where IDENSC is 0, and the slots
// past the active source and well counts are filled with 1 as well. CALKD works apart from this on
// nodal concentrations and fills RKD.
void SROSTR(Model& m, int IDENSC, const RArr2& CWK) {
  auto& f = m.state.flow;
  const auto& ch = m.state.chem;
  const auto& ht = m.state.heat;
  const auto& flow_counts = m.flow_condition_counts;
  double unused = 0.0;
  // Source-water totals of element sources (SCOLD) and wells (WCOLD).
  for (int i = 1; i <= flow_counts.NSEL; ++i) {
    double r = 1.0;
    const double q = f.SOS(f.ISTYP(i));
    const double rho0 = f.PROPF(propf::kRefDensity, material(m.geometry.IE, f.LES(i)));
    if (q > 0.0 && IDENSC != 0) r = (rho0 + solute_mass(m, i, ch.SCOLD, 1.0, unused)) / rho0;
    f.RHSTRM(i) = r;
  }
  for (int i = flow_counts.NWNP + 1; i <= static_cast<int>(f.RHSTRN.extent(1)); ++i) {
    f.RHSTRN(i) = 1.0;
    f.RHSTRW(i) = 1.0;
  }
  for (int i = flow_counts.NSEL + 1; i <= static_cast<int>(f.RHSTRM.extent(1)); ++i)
    f.RHSTRM(i) = 1.0;
  for (int i = 1; i <= flow_counts.NWNP; ++i) {
    if (IDENSC == 0) {
      f.RHSTRN(i) = 1.0;
      f.RHSTRW(i) = 1.0;
      continue;
    }
    const int p = f.NPW(i);
    const double q = f.WSS(f.IWTYP(i));
    const double rho =
        RHOHT(f.RHO0N(p), f.BETAN(p), f.EXPEND(p), ht.TR(p), ht.TRO(p), f.H(p), m.state.work.HO(p));
    const double rho0 = f.RHO0N(p);
    const double node = (rho + solute_mass(m, p, CWK, 1.0, unused)) / rho0;
    // With q above 0 the well brings in its own WCOLD water; otherwise the node's water counts and
    // RHSTRN equals RHSTRW. With rho0 1000, rho 998 and a solute mass of 12 the ratio is 1010 /
    // 1000 = 1.01.
    f.RHSTRN(i) = q <= 0.0 ? node : (rho + solute_mass(m, i, ch.WCOLD, 1.0, unused)) / rho0;
    f.RHSTRW(i) = node;
  }
}

void CALKD(Model& m) {
  auto& ch = m.state.chem;
  const auto& f = m.state.flow;
  for (int i = 1; i <= m.gen.NNP; ++i) {
    const bool no_solid = f.RHOBN(i) == 0.0;
    const double r = no_solid ? 0.0 : f.THN(i) / f.RHOBN(i);
    for (int j = 1; j <= m.gen.NOCM; ++j) {
      // A zero RHOBN or C would divide by zero, so kHuge stands in. With THN 0.4 and RHOBN 1.6, r
      // is 0.25; S + P = 2 and C = 0.5 then give 1.
      if (ch.C(i, j) == 0.0 || no_solid)
        ch.RKD(i, j) = kHuge;
      else
        ch.RKD(i, j) = ((ch.S(i, j) + ch.P(i, j)) * r) / ch.C(i, j);
    }
  }
}

}  // namespace qwm
