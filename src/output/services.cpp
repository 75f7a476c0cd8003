#include "output/services.hpp"

#include "output/restart.hpp"
#include "output/result_files.hpp"
#include "output/run_records.hpp"
#include "output/variable_list.hpp"
#include "setup/model.hpp"
#include "setup/state/flow_boundary.hpp"
#include "setup/state/heat.hpp"

namespace qwm {

namespace {

// The executive hands over the arrays it owns (saturation, porosity, species
// mass fluxes); the rest of the state is the model's.  The first set-up record
// (kind 1) carries the previous time level, that is the initial conditions,
// in the places of the temperature, the totals and their parts.
void output_binary(Model& m, const RArr1& SATRNG, const RArr1& PROSTY_C, const RArr3& FMASS,
                   int kind) {
  const auto& f = m.state.flow;
  const auto& h = m.state.heat;
  const auto& c = m.state.chem;
  const bool initial = kind == 1;
  const OutputArrays a{f.RHO,
                       f.RHON,
                       f.VXZ,
                       f.H,
                       f.HT,
                       f.TH,
                       f.THPR,
                       SATRNG,
                       PROSTY_C,
                       f.boundary.INDRS,
                       initial ? h.TRP : h.TR,
                       initial ? c.TP : c.T,
                       initial ? c.COLD : c.C,
                       initial ? c.SOLD : c.S,
                       initial ? c.POLD : c.P,
                       c.CW,
                       FMASS};
  OUTPUT_BINARY(m, a, kind);
}

}  // namespace

void register_output_services(SetupServices& s, ExecutiveServices& x) {
  s.FRESH_CPUTIME_RECORD = FRESH_CPUTIME_RECORD;
  s.SETUP_ITER_MESSAGE = SETUP_ITER_MESSAGE;
  s.GET_OUTPUT_VARIABLE_LIST = GET_OUTPUT_VARIABLE_LIST;
  s.RESTART_SETUP = [](Model& m) { RESTART_SETUP(m, m.opt.NSTR, m.opt.NSTRF); };
  s.CHECK_RESTART = CHECK_RESTART;
  s.INPUT_CHEMWOFLOW = [](Model& m) { INPUT_CHEMWOFLOW(m); };
  x.CHK_FOR_BINOUT = CHK_FOR_BINOUT;
  x.OUTPUT_BINARY = output_binary;
  x.GET_RUNTIME_RECORD = GET_RUNTIME_RECORD;
  x.ITER_COUNTER_GEN = ITER_COUNTER_GEN;
  x.EXECUTE_RESTART = [](Model& m) { EXECUTE_RESTART(m); };
  x.INPUT_CHEMWOFLOW = [](Model& m) { INPUT_CHEMWOFLOW(m); };
}

}  // namespace qwm
