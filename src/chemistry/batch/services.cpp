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
      [](Model& m, SpeciationCall& c) { m.chemistry_services.KINEQL(m, c); },
      [](Model& m, SpeciationCall& c) { m.chemistry_services.KINEQL_LOG(m, c); },
      [](Model& m, SpeciationCall& c) { m.chemistry_services.KINEQL_FUL(m, c); }};
  return s;
}

void register_batch_services(ChemistryServices& s) {
  s.BATCHRXN = [](Model& m, BatchCall& c) { BATCHRXN(m, c, table_solvers()); };
  s.TOTAL2RS = [](Model& m, const RowTotalsCall& c) { TOTAL2RS(m, c); };
  s.NPPT = [](Model& m, const PrecipitationCall& c) { NPPT(m, c); };
  s.DISOLV = [](Model& m, const DissolutionCall& c) { DISOLV(m, c); };
  s.BASWIT = [](Model& m, const BasisSwitchCall& c) { BASWIT(m, c); };
  s.LPOUT = [](Model& m, const NodePrint& p, int level, int ITIME, double time) {
    LPOUT(m, p, level, ITIME, time);
  };
}

}  // namespace qwm
