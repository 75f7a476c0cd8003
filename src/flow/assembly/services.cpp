#include "flow/assembly/services.hpp"

#include "flow/assembly/flow_assembly.hpp"
#include "flow/assembly/upstream_factors.hpp"
#include "setup/model.hpp"

namespace qwm {

void register_flow_assembly_services(SetupServices&, ExecutiveServices& xsvc) {
  xsvc.AFABTA = [](Model& m, int KMODUL) { AFABTA(m, KMODUL); };
  // The flow drivers pass the time weight and the steady-state control of
  // the call (HYDROS: its steady values).
  xsvc.AFABTA_H = [](Model& m, double W, int KSS) { AFABTA_H(m, W, KSS); };
  xsvc.FASEMB = [](Model& m, RArr2& CMATRX, RArr1& R) { FASEMB(m, CMATRX, R); };
  xsvc.FASEMB_LGRN = [](Model& m) { FASEMB_LGRN(m); };
}

}  // namespace qwm
