#include "flow/boundary/flow_boundary.hpp"
#include "setup/model.hpp"
#include "setup/services.hpp"

namespace qwm {

namespace {

// The drivers' side properties with the species-density switch of the step.
class DriverSideProperties : public SideConductance {
 public:
  DriverSideProperties(const Model& m, int IDENSC) : m_(m), IDENSC_(IDENSC) {}
  void SPROPO_LE(int MAT, const SideEndValues& e, Vec2& AKRHC, Vec2& FRG) override {
    qwm::SPROPO_LE(m_, MAT, IDENSC_, e, AKRHC, FRG);
  }
  void SPROP_LE(int MAT, double DEL, const SideEndValues& e, const Vec2& AKRHC,
                Vec2& AKRHCPT) override {
    qwm::SPROP_LE(m_, MAT, IDENSC_, DEL, e, AKRHC, AKRHCPT);
  }

 private:
  const Model& m_;
  int IDENSC_;
};

}  // namespace

void register_flow_boundary_services(SetupServices&, ExecutiveServices& x) {
  x.FBCMTRX = [](Model& m, const RArr2& C, const RArr1& R) { FBCMTRX(m, C, R); };
  x.FBC = [](Model& m, RArr2& C, RArr1& R, const RArr1& HP, double W) {
    FlowSystem s = flow_system(m, C, R);
    FBC(m, s, HP, W);
  };
  x.FBC_1 = [](Model& m, RArr2& C, RArr1& R, const RArr1& HP, double W) {
    FlowSystem s = flow_system(m, C, R);
    FBC_1(m, s, HP, W);
  };
  x.BCPREP = [](Model& m, int& NSWTCH) { BCPREP(m, m.state.flow.H, m.state.flow.VXZ, NSWTCH); };
  x.ADVBC_H = [](Model& m) {
    // The switch HYDROT hands to RHOMU0: the executive's coupling indicator
    // of a transient step (flow and chemistry on, both transient).
    const int IDENSC = m.gen.KMODF == 1 && m.gen.KMODC == 1 && m.opt.KSS == m.opt.KSSF ? 1 : 0;
    DriverSideProperties props(m, IDENSC);
    ADVBC_H(m, m.state.flow.HSTAR, props);
  };
}

}  // namespace qwm
