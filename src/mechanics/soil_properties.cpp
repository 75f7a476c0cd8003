// Nodal solid properties: area-weighted averages of the material constants.
#include <cmath>
#include <string>

#include "core/stop.hpp"
#include "mechanics/mech_input.hpp"
#include "setup/material_rows.hpp"
#include "setup/model.hpp"

namespace qwm {

// Each element adds its area times every constant to its nodes and the area itself to WWRK; the
// last loop divides. A node shared by areas 2 and 6 with constants 10 and 30 gets (20 + 180) / 8 =
// 25.
void SOILPROPND_LINR(Model& m, const RArr2& PROPG, RArr1& EYN, RArr1& SWLN, RArr1& PROSTY,
                     RArr1& RHOSN, RArr1& PSO, RArr1& PSN, RArr1& EXPTMS) {
  const auto& IE = m.geometry.IE;
  const auto& XZ = m.geometry.XZ;
  const int NNP = m.gen.NNP, NEL = m.gen.NEL, NMAT = m.opt.NMAT;
  // The arrays are accumulated into, so values of an earlier call must go first.
  for (RArr1* a : {&EYN, &SWLN, &PROSTY, &RHOSN, &EXPTMS, &PSO, &PSN}) a->fill(0.0);
  RArr1 WWRK(NNP);

  for (int e = 1; e <= NEL; ++e) {
    const int mt = material(IE, e);
    // A material beyond the deck's table would read rows it never filled.
    if (mt < 1 || mt > NMAT) {
      const std::string msg = " ERROR! mesh file " + m.fid.FNAME_MESH + ", element " +
                              std::to_string(e) + ": material " + std::to_string(mt) +
                              " is outside 1 .. NMAT = " + std::to_string(NMAT) +
                              " (rows of PROPG)";
      m.unit(m.fid.IUNIT_GMPRINT).write(msg);
      throw Stop(msg);
    }
    // A zero fourth node marks a triangle.
    const int k = IE(e, 4) == 0 ? 3 : 4;
    double x[4] = {0.0, 0.0, 0.0, 0.0}, z[4] = {0.0, 0.0, 0.0, 0.0};
    for (int j = 0; j < k; ++j) {
      x[j] = XZ(IE(e, j + 1), 1);
      z[j] = XZ(IE(e, j + 1), 2);
    }
    double A;
    if (k == 3) {
      // The absolute value makes the area independent of the direction in which the nodes are
      // numbered.
      A = 0.5 * std::fabs((x[1] * z[2] - x[2] * z[1]) + (x[2] * z[0] - x[0] * z[2]) +
                          (x[0] * z[1] - x[1] * z[0]));
    } else {
      // Half the cross product of the diagonals: the unit square gives 0.5 * |1 + 1| = 1.
      A = 0.5 * std::fabs((x[0] - x[2]) * (z[1] - z[3]) - (x[1] - x[3]) * (z[0] - z[2]));
    }
    // Every node takes the full area, not a share of it, both in the sums and in WWRK.
    for (int j = 1; j <= k; ++j) {
      const int n = IE(e, j);
      WWRK(n) += A;
      RHOSN(n) += A * PROPG(mt, 5);
      PROSTY(n) += A * PROPG(mt, 4);
      EXPTMS(n) += A * PROPG(mt, 6);
      PSO(n) += A * PROPG(mt, 7);
      PSN(n) += A * PROPG(mt, 8);
      SWLN(n) += A * PROPG(mt, 3);
      EYN(n) += A * PROPG(mt, 1);
    }
  }
  for (int n = 1; n <= NNP; ++n) {
    // A node in no element of positive area has no average; it keeps 0.
    if (WWRK(n) == 0.0) continue;
    const double r = 1.0 / WWRK(n);
    for (RArr1* a : {&EYN, &SWLN, &PROSTY, &RHOSN, &EXPTMS, &PSO, &PSN}) (*a)(n) *= r;
  }
}

}  // namespace qwm
