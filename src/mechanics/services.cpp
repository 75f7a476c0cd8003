// The mechanics routines that the set-up order calls, applied to the model's
// arrays.
#include "mechanics/mech_input.hpp"
#include "setup/model.hpp"
#include "setup/services.hpp"
#include "mechanics/saturation.hpp"
#include "mechanics/step.hpp"
#include "solvers/iteration_record.hpp"

namespace qwm {

void register_mechanics_services(
    SetupServices& s, ExecutiveServices& x,
    std::function<std::unique_ptr<IterationRecorder>(Model&)> record_for) {
  s.PRE_GMECH_LINR = [](Model& m) {
    auto& g = m.st.mech;
    const auto& ms = m.st.mesh;
    PRE_GMECH_LINR(m, ms.MBES, ms.DCOSLB, ms.ISB, g.PROPG, g.THDBG, g.HDBGG, g.NPDBG, g.IDTYPG,
                   g.TQNBG, g.QNBGG, g.NPNBG, g.INTYPG, g.ISNG, g.MNESG, g.DCSLNG, g.DSPLMT);
  };
  s.SOILPROPND_LINR = [](Model& m) {
    auto& g = m.st.mech;
    SOILPROPND_LINR(m, g.PROPG, g.EYN, g.SWLN, g.PROSTY, g.RHOSN, g.PSO, g.PSN, g.EXPTMS);
  };
  x.SATURATION_C = [](Model& m, RArr1& SATRNG) {
    SATURATION_C(m, m.st.chem.PROP, m.st.flow.TH, SATRNG);
  };
  x.GMECH_LINR = [record_for](Model& m, double TIME, const MechanicsStepArrays& a) {
    std::unique_ptr<IterationRecorder> record;
    if (record_for) record = record_for(m);
    NoIterationRecord none;
    GMECH_LINR(m, TIME, a.SATRNG, a.PROSTY_C, a.TNODEGM, a.TTOTALGM, a.PWP, a.SWLP, a.TERML_P,
               record ? *record : static_cast<IterationRecorder&>(none));
  };
}

}  // namespace qwm
