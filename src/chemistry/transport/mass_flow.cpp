// Component mass flow through the variable boundary sides (SFLOW).
#include <cassert>
#include <string>

#include "chemistry/transport/transport.hpp"
#include "core/format.hpp"
#include "core/stop.hpp"
#include "flow/boundary/side_terms.hpp"
#include "setup/condition_counts.hpp"
#include "setup/model.hpp"
#include "setup/printout.hpp"

namespace qwm {

namespace {

// The side table names a node beyond its limit: the three records on the
// main printout, then the stop.
[[noreturn]] void side_stop(Model& m, int side, bool first, int value, bool list_limit, int limit) {
  const std::string line =
      fortran_format("(A,I3,A,I3,A,I3,A)", {"** ", side,
                                            first ? "-TH VARIABLE BOUNDARY SIDES  FIRST NODE ="
                                                  : "-TH VARIABLE BOUNDARY SIDES SECOND NODE =",
                                            value,
                                            list_limit ? ", WHICH IS GREATER THAN MXVNP ="
                                                       : ", WHICH IS GREATER THAN MAXNP =",
                                            limit, ": STOP IN SFLOW **"});
  // With no open printout the text travels only in the thrown Stop.
  if (Unit* printout = open_printout(m)) {
    printout->write(" \n\n" + line);
    throw Stop::written(line);
  }
  throw Stop(line);
}

}  // namespace

// Integrates each component's normal flux F . n over the variable sides into nodal rates FRATE,
// then turns these into the step's amounts FLOW and the running sums TFLOW. A positive rate leaves
// the region, as the normals point outward.
void SFLOW(Model& m, RArr2& FRATE, RArr2& FLOW, RArr2& TFLOW, const RArr3& F, int ISTAGE) {
  const int NVESC = m.chem_condition_counts.NVESC, NVNPC = m.chem_condition_counts.NVNPC,
            NOCM = m.chem_counts.NOCM;
  // Without variable sides the result arrays keep whatever they held, TFLOW included.
  if (NVESC == 0) return;
  const auto& c = m.state.chem;
  // The side loop adds into FRATE, since sides that meet at a node share its row, so it must start
  // from 0.
  for (int k = 1; k <= NOCM; ++k)
    for (int j = 1; j <= NVNPC; ++j) FRATE(j, k) = 0.0;
  // A stage below 1 restarts the running sums; later stages add to them.
  if (ISTAGE < 1)
    for (int k = 1; k <= NOCM; ++k)
      for (int j = 1; j <= NVNPC; ++j) TFLOW(j, k) = 0.0;
  const int MXVNP = m.maxima.MXVNP, MAXNP = m.maxima.MAXNP;
  for (int s = 1; s <= NVESC; ++s) {
    // J is a position in the boundary node list and indexes the results; N is the mesh node and
    // indexes F. J is checked before it subscripts NPVB.
    const int J1 = c.ISV(1, s), J2 = c.ISV(2, s);
    if (J1 > MXVNP) side_stop(m, s, true, J1, true, MXVNP);
    if (J2 > MXVNP) side_stop(m, s, false, J2, true, MXVNP);
    assert(J1 >= 1 && J2 >= 1);
    const int N1 = c.NPVB(J1), N2 = c.NPVB(J2);
    if (N1 > MAXNP) side_stop(m, s, true, N1, false, MAXNP);
    if (N2 > MAXNP) side_stop(m, s, false, N2, false, MAXNP);
    assert(N1 >= 1 && N2 >= 1);
    // The side's mean radius in an axisymmetric run, as in the solve.
    const double nx = c.DCOSLV(1, s), nz = c.DCOSLV(2, s),
                 L = flow_boundary::mean_radius(m.geometry.XZ, m.tilt.CYLIND, N1, N2) *
                     c.DCOSLV(3, s);
    for (int k = 1; k <= NOCM; ++k) {
      const double f1 = (nx * F(N1, 1, k) + nz * F(N1, 2, k)) * L;
      const double f2 = (nx * F(N2, 1, k) + nz * F(N2, 2, k)) * L;
      // Flux varies linearly along the side, so each end takes a third of its own value and a
      // sixth of the other's: f1 = 6, f2 = 12 give 4 and 5, together the side's total of 9.
      FRATE(J1, k) += f1 / 3.0 + f2 / 6.0;
      FRATE(J2, k) += f1 / 6.0 + f2 / 3.0;
    }
  }
  const double DELT = m.opt.DELT;
  for (int k = 1; k <= NOCM; ++k)
    for (int j = 1; j <= NVNPC; ++j) {
      FLOW(j, k) = FRATE(j, k) * DELT;
      // Each call adds one DELT of flow, so a repeated call for the same step would count it
      // twice.
      TFLOW(j, k) += FLOW(j, k);
    }
}

}  // namespace qwm
