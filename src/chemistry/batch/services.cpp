// The routines of the batch chemistry in the chemistry service table, and
// the solvers as the batch driver reaches them.
#include <string>

#include "chemistry/batch/batch.hpp"
#include "chemistry/solver/solver.hpp"
#include "setup/chem_services.hpp"
#include "setup/model.hpp"

namespace qwm {

const SpeciationSolvers& table_solvers() {
  static const SpeciationSolvers s{
      [](Model& m, SpeciationCall& c) { m.csvc.KINEQL(m, c); },
      [](Model& m, SpeciationCall& c) { m.csvc.KINEQL_LOG(m, c); },
      [](Model& m, SpeciationCall& c) { m.csvc.KINEQL_FUL(m, c); }};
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
