#include "setup/setup_driver.hpp"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/array.hpp"
#include "core/platform.hpp"
#include "core/stop.hpp"
#include "setup/setup_steps.hpp"
#include "setup/solver_codes.hpp"
#include "setup/startup.hpp"
#include "setup/state/heat.hpp"
#include "setup/utilities.hpp"

namespace qwm {

namespace {

std::int64_t total_bytes(const std::vector<ArrayDemand>& d) {
  std::int64_t total = 0;
  for (const ArrayDemand& a : d) total = a.bytes > INT64_MAX - total ? INT64_MAX : total + a.bytes;
  return total;
}

// The largest arrays of d, one line each.
std::string largest(std::vector<ArrayDemand> d) {
  constexpr std::size_t kShown = 5;
  const std::size_t shown = std::min(kShown, d.size());
  std::partial_sort(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(shown), d.end(),
                    [](const ArrayDemand& a, const ArrayDemand& b) { return a.bytes > b.bytes; });
  std::string msg;
  for (std::size_t k = 0; k < shown; ++k)
    msg += "\n   " + d[k].name + ": " + std::to_string(d[k].bytes) + " bytes";
  return msg;
}

}  // namespace

std::string memory_report(const Model& m) {
  const std::vector<ArrayDemand> d = ModelState::demand(m.maxima, m.gen);
  return std::string(kMsgNoMemory) + "\n The maxima of the array-size file \"" + m.fid.FNAME_MXA +
         "\" ask for " + std::to_string(total_bytes(d)) +
         " bytes of model arrays; the largest:" + largest(d);
}

namespace {

// "group.NAME" of an array of the model state, as ModelState::demand names
// it; a name that is no member of the group's struct does not compile.
#define QWM_STATE_ARRAY(Group, group, name) \
  (static_cast<void>(&Group::name), std::string_view(group "." #name))

}  // namespace

std::vector<ArrayDemand> written_whole(const ArrayMaxima& mx, const GENERAL_VARIABLES& gen,
                                       bool modes_read) {
  // Every run: the species texts are built at allocation; the density
  // ratios of every source and well slot are preset to 1.
  std::vector<std::string_view> whole = {
      QWM_STATE_ARRAY(ChemState, "chem", SPECN), QWM_STATE_ARRAY(FlowState, "flow", RHSTRM),
      QWM_STATE_ARRAY(FlowState, "flow", RHSTRN), QWM_STATE_ARRAY(FlowState, "flow", RHSTRW)};
  if (modes_read) {
    // The material table of a process switched off is arranged for every
    // material up to MXMAT.
    if (gen.KMODF == 0) whole.push_back(QWM_STATE_ARRAY(FlowState, "flow", PROPF));
    if (gen.KMODT == 0) whole.push_back(QWM_STATE_ARRAY(HeatState, "heat", PROPT));
    // The chemistry's reference temperature (positive) presets the
    // temperatures at every node slot.
    if (gen.KMODC == 1 && gen.IOPQWM == 0) {
      whole.push_back(QWM_STATE_ARRAY(HeatState, "heat", TR));
      whole.push_back(QWM_STATE_ARRAY(HeatState, "heat", TRP));
    }
  }
  std::vector<ArrayDemand> out;
  for (ArrayDemand& a : ModelState::demand(mx, gen))
    if (std::find(whole.begin(), whole.end(), a.name) != whole.end()) out.push_back(std::move(a));
  return out;
}

#undef QWM_STATE_ARRAY

void require_memory_for_whole_arrays(const Model& m, std::int64_t machine, bool modes_read) {
  if (machine <= 0) return;
  const std::vector<ArrayDemand> d = written_whole(m.maxima, m.gen, modes_read);
  const std::int64_t total = total_bytes(d);
  if (total <= machine) return;
  throw Stop(std::string(kMsgNoMemory) + "\n The maxima of the array-size file \"" +
             m.fid.FNAME_MXA + "\" make every run write " + std::to_string(total) +
             " bytes of model arrays, more than the " + std::to_string(machine) +
             " bytes of memory of this machine; the largest:" + largest(d));
}

void QWM_0_Setup(Model& m) {
  setup_start(m);
  setup_input(m);
}

void setup_start(Model& m) {
  // Directories and the output folder tree.
  FIND_CURRENT_DIRECTORY(m);
  GET_WORKING_DIRECTORY(m);
  check_working_directory(m);
  SET_INPUT_DIRECTORY(m);
  // A refused name or a missing deck leaves the working directory untouched.
  check_control_files(m);
  SET_OUTPUT_DIRECTORIES(m);
  take_run_lock(m);
  // Control files and units.
  SET_IO_FILEID(m);
  READ_IO_FILENAME(m);
  OPEN_IO_FILES(m);
  // Array sizes.
  READMXA90_1(m);
  READMXA90_M(m);
  // Every run reads the residual moisture content in row 10 of PROP (the
  // nodal moisture contents) and the thermal expansion in rows 7-8 of PROPT
  // (the fluid density), whatever its material counts.
  require_maximum(m, "MXPRP", m.maxima.MXPRP, 10, "rows of the transport material table PROP");
  require_maximum(m, "MXPRPT", m.maxima.MXPRPT, 8, "rows of the heat material table PROPT");
  // Fixed dimensions.
  m.gen.NDIM = 2;
  m.gen.NIEDIM = 5;
  m.gen.NPEMAX = m.gen.NIEDIM - 1;
  // Every model-state array, once: first whether the machine can hold what
  // every run writes of them, whatever its decks (the rest of an array's
  // pages cost nothing until written).
  require_memory_for_whole_arrays(m, physical_memory(), false);
  try {
    m.state.allocate(m.maxima, m.gen);
    m.addon.allocate(m.maxima, m.gen);
  } catch (const Stop& s) {
    if (s.message() == kMsgNoMemory) throw Stop(memory_report(m));
    // A product of extents beyond 64 bits comes from the maxima as well.
    if (s.message() == kMsgArrayOverflow)
      throw Stop(std::string(kMsgArrayOverflow) + "\n The maxima of the array-size file \"" +
                 m.fid.FNAME_MXA + "\" give an array more elements than 64 bits can count");
    throw;
  }
  // Machine precision and the values handed to the solvers.
  GET_MACHINE_PRECISION(m, 1.0);
  m.solver_values.EPSM_C = m.precision.EPSM;
  m.solver_values.EPSG = m.precision.SQEPSM;
  m.solver_values.CFLOOR = 1.0E-200;
  // Run-record settings.
  INPUT_MODULARIZED(m);
}

void setup_input(Model& m) {
  auto& s = m.setup_services;
  auto& g = m.gen;
  auto& o = m.opt;

  // First general section.
  s.READGENERAL_01_NUM(m);
  g.IPNTS = o.IPNTS;
  // A chemistry run without flow takes its flow field from the deck (-1) or
  // from result files (1, 2); any other value would leave it undefined.
  if (g.KMODF == 0 && g.KMODC == 1 && g.KCWOF != -1 && g.KCWOF != 1 && g.KCWOF != 2)
    throw Stop(list_format({"INVALID KCWOF! KCWOF=", g.KCWOF}));
  // Restart plan.
  s.RESTART_SETUP(m);
  // Mesh and band width.
  s.READ_MESH_FILE(m);
  s.GET_MTRX_BAND(m);
  // Time control.
  s.READGENERAL_02_TIME(m);
  g.IOPQWM = o.IOPQWM;
  g.IOPCHN = o.IOPCHN;
  // The modes are known, and nothing has yet been written whole: what this
  // run writes whole for its modes, against the machine again.
  require_memory_for_whole_arrays(m, physical_memory(), true);
  // Print control and materials.
  s.READGENERAL_03_CPRT(m);
  s.READGENERAL_04_MATRL(m);
  // Chemistry data base, with the full reaction network only.
  if (g.KMODC == 1 && g.IOPQWM == 0) {
    s.READGENERAL_05_SPECIS(m);
    g.NOSP = m.chem_counts.NOSP;
    g.NGEQR = m.chem_counts.NGEQR;
    g.NRXN = m.setup_values.reactions;
    s.READGENERAL_06_RXNET(m);
    s.READGENERAL_07_CM(m);
    s.PREPOS_01_DCOMP(m);
    s.PREPOS_02_PDCOMP(m);
    s.PREPOS_03_EQV(m);
    s.PREPOS_04_MASSACT(m);
    s.PREPOS_05(m);
    m.chem_counts.NORXN = m.setup_values.reactions;
    s.PREPOS_06_KM(m);
    s.READGENERAL_08_ZRX_NUM(m);
    s.PREPOS_07_SP(m);
    s.PREPOS_08_IMOBL(m);
  }
  // Molecular weights.
  s.READGENERAL_09_WTMOL(m);
  // Initial values and material tables.
  set_initial_values(m);
  // Mesh lists.
  s.NODVA1(m);
  s.LNDGEN(m);
  set_own_node_slots(m);
  if (sorted_lists_for(o.IPNTSF, o.IPNTS)) s.CONECT(m);
  s.SURF(m);
  set_boundary_node_codes(m);
  // Flow input, or the flow field of a run without flow.
  if (g.KMODF == 1) {
    s.FIDAT(m);
    s.FSSDAT(m);
    s.FBCDAT(m);
  } else if (g.KMODF == 0 && g.KMODC == 1) {
    read_flow_field_without_flow(m);
  }
  // Density hand-over and nodal values.
  hand_over_density(m);
  // Chemistry input.
  if (g.KMODC == 1) {
    s.IDAT(m);
    s.SSDAT(m);
    s.BCDAT(m);
  }
  // Chemistry-state reset.
  reset_chemistry_state(m);
  // Heat input.
  if (g.KMODT == 1) {
    s.TIDAT(m);
    s.TSSDAT(m);
    s.TBCDAT(m);
  }
  // The debug switch among the general variables.
  g.IBUG = o.IBUG;
  // Geomechanics input.
  if (g.KMODM == 1) read_geomechanics_header(m);
  // Every deck is read: only now does a fresh run empty its output tree.
  empty_output_tree(m);
  // Module set-up.
  MODULARIZED_SETUP(m);
}

}  // namespace qwm
