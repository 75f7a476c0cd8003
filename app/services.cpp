/*
 * Connects each area's routines to the model before a run and turns leftover non-convergence into
 * an exit status after it. main calls install_services before setup, because setup and the
 * executive get the same model and find its tables filled. At the end finish_run decides between
 * status 0 and kExitNotConverged, while a run ended by a Stop goes straight to
 * report_nonconvergence and keeps the status of the stop.
 */
#include "app/services.hpp"

#include <ostream>
#include <string>

#include "chemistry/assembly/assembly.hpp"
#include "chemistry/batch/batch.hpp"
#include "chemistry/decomposition/decomposition.hpp"
#include "chemistry/drivers/drivers.hpp"
#include "chemistry/jacobian/jacobian.hpp"
#include "chemistry/node/node_chemistry.hpp"
#include "chemistry/residuals/residuals.hpp"
#include "chemistry/solver/solver.hpp"
#include "chemistry/rate_laws/rate_laws.hpp"
#include "chemistry/transport/transport.hpp"
#include "conditions/conditions.hpp"
#include "core/stop.hpp"
#include "executive/executive.hpp"
#include "flow/assembly/services.hpp"
#include "flow/boundary/flow_boundary.hpp"
#include "flow/drivers/flow_drivers.hpp"
#include "flow/velocity/services.hpp"
#include "heat/heat.hpp"
#include "input/services.hpp"
#include "mechanics/mech_input.hpp"
#include "output/run_records.hpp"
#include "output/services.hpp"
#include "setup/printout.hpp"
#include "tracking/tracking.hpp"

namespace qwm {

void install_services(Model& m) {
  // The tables start empty, so that an entry no area fills stops the run at
  // its first call instead of being skipped (and the test of this function
  // fails first).  One line per area.
  m.setup_services = {};
  // All three resets have to stay ahead of the registrations, since a later one would wipe entries
  // already filled.
  m.executive_services = {};
  m.chemistry_services = {};
  register_input_services(m.setup_services, m.executive_services);
  register_executive_services(m.setup_services, m.executive_services);
  register_output_services(m.setup_services, m.executive_services);
  register_conditions_services(m.setup_services);
  register_chemistry_services(m.setup_services);
  register_flow_driver_services(m.setup_services, m.executive_services);
  register_tracking_services(m.setup_services, m.executive_services);
  register_flow_assembly_services(m.setup_services, m.executive_services);
  register_flow_boundary_services(m.setup_services, m.executive_services);
  // Mechanics receives a factory, not a recorder: each call builds a new MatrixIterationRecord for
  // the model passed then, and the caller owns it. The lambda captures nothing, so it holds no
  // reference to m.
  register_mechanics_services(m.setup_services, m.executive_services, [](Model& mm) {
    return std::unique_ptr<IterationRecorder>(new MatrixIterationRecord(mm));
  });
  register_flow_velocity_services(m.setup_services, m.executive_services);
  register_heat_services(m.setup_services, m.executive_services);
  register_transport_assembly_services(m.chemistry_services);
  register_batch_services(m.chemistry_services);
  register_solver_services(m.chemistry_services);
  register_node_chemistry_services(m.chemistry_services);
  register_rate_law_services(m.chemistry_services);
  register_reaction_residual_services(m.chemistry_services, m.setup_services);
  register_transport_services(m);
  register_driver_services(m);
  register_chemistry_state_services(m.executive_services);
  register_chemistry_value_services(m.executive_services);
  register_jacobian_services(m.chemistry_services);
}

namespace {

// Writes a line to the console, standard error and the main printout.
void end_line(Model& m, std::ostream& err, const std::string& line) {
  // The line end is added for err alone; flushing is left to the caller, once after the last line.
  m.con().line(line);
  err << line << '\n';
  write_printout(m, line);
}

}  // namespace

void report_nonconvergence(Model& m, std::ostream& err) {
  for (const auto& line : m.nonconv.summary()) end_line(m, err, line);
  err.flush();
}

// Status 0 returned here can still be replaced in main when closing the printouts fails, but
// kExitNotConverged stays, because main overwrites only a zero code.
int finish_run(Model& m, std::ostream& err) {
  if (!m.nonconv.any()) return 0;
  report_nonconvergence(m, err);
  return kExitNotConverged;
}

}  // namespace qwm
