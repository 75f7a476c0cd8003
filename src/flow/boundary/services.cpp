#include <string>

#include "flow/boundary/flow_boundary.hpp"
#include "setup/model.hpp"
#include "setup/services.hpp"

namespace qwm {

namespace {

// The soil and fluid properties of boundary sides (SPROPO_LE, SPROP_LE) are
// not built yet: a Lagrangian-Eulerian run whose boundary needs a Newton head
// notes both as reached (the run ends as incomplete) and keeps the flag
// pass's heads.
class SidePropertiesNotBuilt : public SideConductance {
 public:
  explicit SidePropertiesNotBuilt(Model& m) : m_(m) {}
  void SPROPO_LE(int, const SideEndValues&, Vec2&, Vec2&) override {}
  void SPROP_LE(int, double, const SideEndValues&, const Vec2&, Vec2&) override {}
  bool built() override {
    note("SPROPO_LE");
    note("SPROP_LE");
    return false;
  }

 private:
  void note(const char* name) {
    for (const auto& n : m_.not_built)
      if (n == name) return;
    m_.not_built.emplace_back(name);
    m_.seam_log.emplace_back(name);
    const std::string line = std::string(" NOTE: ") + name + " IS NOT BUILT YET; SKIPPED";
    m_.con().line(line);
    if (m_.fid.IUNIT_PRINT != 0 && m_.io.units.is_open(m_.fid.IUNIT_PRINT))
      m_.unit(m_.fid.IUNIT_PRINT).write(line);
  }
  Model& m_;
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
  x.BCPREP = [](Model& m, int& NSWTCH) { BCPREP(m, m.st.flow.H, m.st.flow.VXZ, NSWTCH); };
  x.ADVBC_H = [](Model& m) {
    SidePropertiesNotBuilt props(m);
    ADVBC_H(m, m.st.flow.HSTAR, props);
  };
}

}  // namespace qwm
