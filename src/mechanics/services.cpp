// The mechanics routines that the set-up order calls, applied to the model's
// arrays.
#include "mechanics/mech_input.hpp"
#include "setup/model.hpp"
#include "setup/services.hpp"
#include "setup/state/mech.hpp"
#include "setup/state/mesh.hpp"
#include "mechanics/saturation.hpp"
#include "mechanics/step.hpp"
#include "solvers/iteration_record.hpp"

namespace qwm {

// Fills two tables of callables with adapters. None of them holds on to a model: the arrays are
// looked up in the Model passed at each call.
void register_mechanics_services(
    SetupServices& s, ExecutiveServices& x,
    std::function<std::unique_ptr<IterationRecorder>(Model&)> record_for) {
  s.PRE_GMECH_LINR = [](Model& m) {
    auto& mech = m.state.mech;
    const auto& ms = m.state.mesh;
    PRE_GMECH_LINR(m, ms.MBES, ms.DCOSLB, ms.ISB, mech.PROPG, mech.THDBG, mech.HDBGG, mech.NPDBG,
                   mech.IDTYPG, mech.TQNBG, mech.QNBGG, mech.NPNBG, mech.INTYPG, mech.ISNG,
                   mech.MNESG, mech.DCSLNG, mech.DSPLMT);
  };
  s.SOILPROPND_LINR = [](Model& m) {
    auto& mech = m.state.mech;
    SOILPROPND_LINR(m, mech.PROPG, mech.EYN, mech.SWLN, mech.PROSTY, mech.RHOSN, mech.PSO, mech.PSN,
                    mech.EXPTMS);
  };
  x.SATURATION_C = [](Model& m, RArr1& SATRNG) {
    SATURATION_C(m, m.state.chem.PROP, m.state.flow.TH, SATRNG);
  };
  // record_for is captured by value, so the callable stays usable after the registration has
  // returned.
  x.GMECH_LINR = [record_for](Model& m, double TIME, const MechanicsStepArrays& a) {
    std::unique_ptr<IterationRecorder> record;
    // An empty record_for, or one that returns null, falls back to the local NoIterationRecord, so
    // GMECH_LINR gets a valid recorder either way. Both recorders end with this call and must not
    // be kept.
    if (record_for) record = record_for(m);
    NoIterationRecord none;
    GMECH_LINR(m, TIME, a.SATRNG, a.PROSTY_C, a.TNODEGM, a.TTOTALGM, a.PWP, a.SWLP, a.TERML_P,
               record ? *record : static_cast<IterationRecorder&>(none));
  };
}

}  // namespace qwm
