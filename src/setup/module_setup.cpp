// The last step of the set-up: shared copies of the run sizes, output-copy
// groups, chemistry header arrays, run records and the binary-output plan.
#include <string>
#include <vector>

#include "core/stop.hpp"
#include "setup/iscn.hpp"
#include "setup/setup_steps.hpp"
#include "setup/startup.hpp"
#include "setup/state/time.hpp"

namespace qwm {

namespace {

[[noreturn]] void index_beyond(const char* array, int index) {
  throw Stop(list_format({"ERROR IN MODULARIZED_SETUP! Index", index, "beyond the extent of",
                          std::string_view(array)}));
}

}  // namespace

void MODULARIZED_SETUP(Model& m) {
  auto& g = m.gen;
  const auto& counts = m.chem_counts;
  // Copies that output and restart read.
  g.NBNP = m.setup_values.NBNP;
  g.NBES = m.setup_values.NBES;
  g.NVNPF = m.setup_values.NVNP;
  g.NOCM = counts.NOCM;
  g.NOKIV = counts.NOKIV;
  g.NOSP = counts.NOSP;
  g.NOEQR = counts.NOEQR;
  g.NOKIR = counts.NOKIR;
  g.LNH = counts.LNH;
  g.LNE = counts.LNE;
  g.IOPQWM = m.opt.IOPQWM;
  g.IOPCHN = m.opt.IOPCHN;

  // Output-copy groups; a chemistry run that takes its flow field from
  // result files has its flow groups already.
  const OutputGroupSizes n = output_group_sizes(g);
  if (g.KMODF != 0 || g.KMODC != 1 || g.KCWOF < 0) {
    ALLOC_FLOW_VAR_MAIN(m.output_copies.flow, n);
    ALLOC_SUBFLOW_VAR_MAIN(m.output_copies.subflow, n);
  }
  ALLOC_TMPTR_VAR_MAIN(m.output_copies.thermal, n);
  ALLOC_CHEM_VAR_MAIN(m.output_copies.chem, n);
  ALLOC_MECH_VAR_MAIN(m.output_copies.mech, n);

  // Chemistry header arrays.
  auto& cv = m.output_copies.chem;
  const auto& ch = m.state.chem;
  for (int i = 1; i <= g.NOCM; ++i) {
    if (i > ch.ISCMI.extent(1)) index_beyond("ISCMI", i);
    cv.IGSP_CMPSP(i) = ch.ISCMI(i);
  }
  for (int i = 1; i <= g.NOKIV; ++i) {
    if (i > ch.ISKISI.extent(1)) index_beyond("ISKISI", i);
    cv.IGSP_KNTSP(i) = ch.ISKISI(i);
  }
  for (int i = 1; i <= g.NOSP; ++i) {
    if (i > ch.ISCN.extent(1)) index_beyond("ISCN", i);
    cv.IPHASE(i) = ch.ISCN(i, species::kType);
  }
  for (int i = 1; i <= g.NOSP; ++i) {
    if (i > ch.SPECN.extent(1)) index_beyond("SPECN", i);
    std::string name = ch.SPECN(i);
    name.resize(30, ' ');
    cv.SPECNAME(i) = name;
  }

  // A restart, its result files too, is checked whole before the earlier
  // run's printouts and run records are kept under other names and this
  // run's are begun.
  if (m.restart.IRSTRT == 1) m.setup_services.CHECK_RESTART(m);
  release_held_printouts(m);

  // Run records and the binary-output plan.
  m.setup_services.FRESH_CPUTIME_RECORD(m);
  m.setup_services.SETUP_ITER_MESSAGE(m);
  GET_KOUTSTEP_GIVEN(m, m.state.time.KDSK, m.maxima.MXPRST, m.opt.NTIF, m.opt.NTI);

  // The plan on the console.
  auto& con = m.con();
  con.fmt("(/,A26,I8,A6)", {"Auto-record BINARY every", m.run_records.N_AUTO_BINOUT, " steps"});
  con.fmt("(A40)", {"Additional record BINARY steps during:"});
  std::vector<FmtArg> steps;
  for (int v : m.run_records.IOUTSTEP_GIVEN) steps.emplace_back(v);
  con.line(list_format(steps));
  write_separator(con);

  // Optional pause.
  if (m.run_records.K_PAUSE_SETUP == 1) {
    con.list({"Press ENTER to confirm..."});
    con.wait_enter();
  }

  // Variable list of the result files.
  m.setup_services.GET_OUTPUT_VARIABLE_LIST(m);
}

}  // namespace qwm
