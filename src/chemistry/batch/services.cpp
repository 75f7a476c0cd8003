// The routines of the batch chemistry in the chemistry service table, and
// the solvers as the batch driver reaches them.
#include <string>

#include "chemistry/batch/batch.hpp"
#include "setup/chem_services.hpp"
#include "setup/model.hpp"
#include "setup/standin.hpp"

namespace qwm {

const SpeciationSolvers& table_solvers() {
  // The speciation solvers are not in the chemistry table on this branch:
  // a call is noted as a stand-in that is not built.
  static const SpeciationSolvers s{
      [](Model& m, BatchCall& c) {
        standin_detail::reached(m, "KINEQL", true, "KINEQL " + std::to_string(c.node));
      },
      [](Model& m, BatchCall& c, int n) {
        standin_detail::reached(m, "KINEQL_LOG", true,
                                "KINEQL_LOG " + std::to_string(c.node) + " " + std::to_string(n));
      },
      [](Model& m, BatchCall& c) {
        standin_detail::reached(m, "KINEQL_FUL", true, "KINEQL_FUL " + std::to_string(c.node));
      }};
  return s;
}

void register_batch_services(ChemistryServices& s) {
  s.BATCHRXN = [](Model& m, BatchCall& c) { BATCHRXN(m, c, table_solvers()); };
  s.TOTAL2RS = [](Model& m, int row, const IArr2& ISCN, const RArr2& CP, const IArr2& IDTYP,
                  int nsides, RArr1& C) { TOTAL2RS(m, row, ISCN, CP, IDTYP, nsides, C); };
  s.NPPT = [](Model& m, IArr2& ISCN, IArr1& ICELI, IArr1& IAP, RArr2& AW, const RArr1& CW,
              const RArr1& GAMA, const RArr1& RIAP, const IArr1& INDTB, IArr1& ITCPS,
              IArr1& INDPS, int& NPRECI, int& NPRECT, int& NPCHG) {
    NPPT(m, ISCN, ICELI, IAP, AW, CW, GAMA, RIAP, INDTB, ITCPS, INDPS, NPRECI, NPRECT, NPCHG);
  };
  s.DISOLV = [](Model& m, int& NPRECI, int& NPRECT, IArr1& INDPS, const IArr1& ITCPS,
                IArr1& ICELI, IArr2& ISCN) {
    DISOLV(m, NPRECI, NPRECT, INDPS, ITCPS, ICELI, ISCN);
  };
  s.BASWIT = [](Model& m, int& NSCH, IArr2& ISCN, IArr1& ICELI, const RArr1& CN, IArr1& JEQN,
                int ISELCT, int MODE, const BasisSwitchPass& pass) {
    BASWIT(m, NSCH, ISCN, ICELI, CN, JEQN, ISELCT, MODE, pass);
  };
  s.LPOUT = [](Model& m, const NodePrint& p, int level, int ITIME, double time) {
    LPOUT(m, p, level, ITIME, time);
  };
}

}  // namespace qwm
