// The assembly routines as the chemistry table's entries: each entry builds
// its settings and array bundles from the model and calls the routine.
#include <memory>

#include "chemistry/assembly/assembly.hpp"
#include "core/stop.hpp"
#include "setup/condition_counts.hpp"
#include "setup/model.hpp"
#include "setup/printout.hpp"
#include "setup/state/matrix.hpp"
#include "setup/state/mesh.hpp"
#include "setup/state/work.hpp"
#include "setup/utilities.hpp"

namespace qwm {

// Counts and options are copied by value, so a later change in the model does not reach settings
// already built. The printout is left unset here, since the model is const; settings_of adds it.
AssemblySettings assembly_settings(const Model& m) {
  AssemblySettings s;
  s.NNP = m.gen.NNP;
  s.NEL = m.gen.NEL;
  s.NJBD = m.geometry.NJBD;
  s.NOSP = m.gen.NOSP;
  s.NSELC = m.chem_condition_counts.NSELC;
  s.NWNPC = m.chem_condition_counts.NWNPC;
  s.NOCM = m.gen.NOCM;
  s.NOKIV = m.gen.NOKIV;
  s.NOEQR = m.gen.NOEQR;
  s.IALT = m.opt.IALT;
  s.IAPC = m.opt.IAPC;
  s.DELT = m.opt.DELT;
  s.quad.IQUAD = m.opt.IQUAD;
  s.quad.ILUMP = m.opt.ILUMP;
  s.quad.IWET = m.opt.IWET;
  s.quad.LGRN = m.opt.LGRN;
  s.quad.KSS = m.opt.KSS;
  s.quad.IOPSRB = m.opt.IOPSRB;
  s.quad.IOPSFM = m.opt.IOPSFM;
  s.quad.CYLIND = m.tilt.CYLIND;
  s.quad.IQUARF = m.opt.IQUARF;
  return s;
}

// The bundle is filled by position, so this order must follow the declaration of AssemblyFields.
// Two neighbours of one type could trade places and still compile.
AssemblyFields assembly_fields(Model& m) {
  auto& fl = m.state.flow;
  auto& c = m.state.chem;
  return AssemblyFields{m.geometry.XZ,
                        m.geometry.IE,
                        m.state.mesh.LRN,
                        c.AKDC,
                        fl.TH,
                        fl.DTH,
                        fl.DTHDT,
                        fl.EFFPOR,
                        fl.GRHOVM,
                        fl.RHOM,
                        fl.WETAB,
                        fl.VXZ,
                        fl.DHDT,
                        m.state.work.CNSLDA,
                        fl.HW,
                        m.state.chem.PROP,
                        c.ISTYP,
                        c.IWTYP,
                        c.LES,
                        c.NPW,
                        fl.RHSTRM,
                        fl.RHSTRN,
                        fl.RHSTRW,
                        c.SOS,
                        c.WSS,
                        c.ISCN,
                        c.CMINER,
                        c.VOLMOL};
}

// The work is created on the first call and kept in the model, so later calls reuse it. MAXNP must
// be final before that first call, because zero_column is sized only once.
TransportAssemblyWork& assembly_work(Model& m) {
  if (!m.transport_assembly_work) {
    m.transport_assembly_work = std::make_shared<TransportAssemblyWork>();
    m.transport_assembly_work->zero_column.allocate(m.maxima.MAXNP);
  }
  return *m.transport_assembly_work;
}

// Built afresh for each generator call, so a changed DELT takes effect at the next one. IBAND and
// IHBP come from setup_values, which must be filled before.
RowSettings row_settings(const Model& m) {
  RowSettings s;
  s.NNP = m.gen.NNP;
  s.NJBD = m.geometry.NJBD;
  s.IBAND = m.setup_values.IBAND;
  s.IHBP = m.setup_values.IHBP;
  s.IPNTS = m.opt.IPNTS;
  s.LGRN = m.opt.LGRN;
  s.ILEBF = m.opt.ILEBF;
  s.DELT = m.opt.DELT;
  return s;
}

namespace {

AssemblySettings settings_of(Model& m) {
  AssemblySettings s = assembly_settings(m);
  s.printout = open_printout(m);
  return s;
}

// DTI column 1 goes out read-only here, whereas row_system hands the same column out writable.
ReactiveInputs reactive_inputs(Model& m) {
  auto& c = m.state.chem;
  return {c.ALHS, c.RHS, c.TRKIVP, c.SCOLD, c.WCOLD, column(std::as_const(c.DTI), 1)};
}

ReactiveOutputs reactive_outputs(Model& m) {
  auto& mat = m.state.mat;
  return {mat.DMTRX, mat.MMTRX, mat.MMTRXT, mat.RLD,
          mat.RMTRX, mat.SMTRX, mat.VMTRX,  m.state.chem.AMTRX};
}

// DMTRX, MMTRX, MMTRXT, SMTRX, VMTRX and AMTRX are the arrays that reactive_outputs gives the
// assembly, so an assembly entry has to run before the row entries that read them.
RowMatrices row_matrices(Model& m) {
  auto& mat = m.state.mat;
  return {m.state.mesh.LRN, m.state.mesh.IB, mat.MMTRX, mat.MMTRXT,
          mat.DMTRX,        mat.SMTRX,       mat.VMTRX, m.state.chem.AMTRX};
}

RowSystem row_system(Model& m) {
  RArr1& terms = assembly_work(m).node_terms;
  // The scratch only grows: with MAXNP = 1000 an extent below 4000 is reallocated and a larger one
  // is kept. Nothing clears it here between calls.
  if (terms.extent(1) < 4 * static_cast<std::int64_t>(m.maxima.MAXNP))
    terms.allocate(4 * m.maxima.MAXNP);
  return {column(m.state.chem.DTI, 1), m.state.mat.CMATRX, m.state.mat.RVCTR, &terms};
}

using Generator = void (*)(const RowSettings&, const RowMatrices&, const TransportColumns&, int,
                           double, double, const IArr1&, RowSystem&);

// The routine is a template argument, so the lambda captures nothing. G must match Generator
// exactly in its parameters.
template <Generator G>
auto generator_entry() {
  return [](Model& m, const ChemistryServices::GeneratorCall& c) {
    // A named variable is needed because G takes the system by non-const reference.
    RowSystem out = row_system(m);
    G(row_settings(m), row_matrices(m), c.columns, c.KSS, c.W, c.WV, c.INFVBC, out);
  };
}

template <bool Split>
auto old_time_entry() {
  // K picks only the slab of RLGRNP; the matrices and DTI column 1 are the same for every K.
  return [](Model& m, const TransportColumns& c, int K) {
    EQNGENL(Split, row_settings(m), row_matrices(m), c, column(std::as_const(m.state.chem.DTI), 1),
            m.state.mesh.AUNIT, slab(m.state.chem.RLGRNP, K), assembly_work(m).axis);
  };
}

// The sorbing assembly of non-reactive variable IV on the model's arrays.
void sorbing_assembly(Model& m, int IV) {
  auto& c = m.state.chem;
  TransportAssemblyWork& w = assembly_work(m);
  // Variable 1 has no parent: its parent column is zero (never the
  // solver's work vector).
  const View1<const double> parent =
      IV > 1 ? column(std::as_const(c.T), IV - 1) : view(std::as_const(w.zero_column));
  // For IV = 3 the old values, TW and the load RLD use column 3, while the parent is column 2 of
  // T.
  const SorbingInputs in{IV,
                         column(std::as_const(c.SCOLD), IV),
                         column(std::as_const(c.WCOLD), IV),
                         column(std::as_const(c.TW), IV),
                         parent,
                         c.PROPKD};
  auto& mat = m.state.mat;
  // Only RLD has a column per variable. The four matrices are shared, so the rows of one variable
  // must be generated before the next is assembled.
  SorbingOutputs out{mat.DMTRX, mat.MMTRX, column(mat.RLD, IV), mat.SMTRX, mat.VMTRX};
  // The stop is recognised by its opening words, so rewording it in ASEMBL_S would silently drop
  // the deck names. Other stops pass through unchanged.
  try {
    ASEMBL_S(settings_of(m), w, assembly_fields(m), in, out);
  } catch (const Stop& s) {
    // The isotherm stop also names the decks its values come from.
    if (!s.message().starts_with("ASEMBL_S: THE ISOTHERM") || !s.for_console()) throw;
    // The new stop keeps the original message in front and the original code.
    throw Stop(s.message() + "\n The isotherm parameters are those of the " +
                   deck_named(m, m.fid.IUNIT_GEN, "general deck") +
                   " (PROPKD), the concentrations come from the " +
                   deck_named(m, m.fid.IUNIT_CHEM, "chemistry deck"),
               s.code());
  }
}

}  // namespace

// The entries hold no model; each reads its arrays from the one passed at the call.
void register_transport_assembly_services(ChemistryServices& t) {
  t.ASEMBL = [](Model& m) {
    const ReactiveInputs in = reactive_inputs(m);
    ReactiveOutputs out = reactive_outputs(m);
    ASEMBL(settings_of(m), assembly_work(m), assembly_fields(m), in, out);
  };
  t.ASEMBL_LGRN = [](Model& m) {
    const ReactiveInputs in = reactive_inputs(m);
    ReactiveOutputs out = reactive_outputs(m);
    ASEMBL_LGRN(settings_of(m), assembly_work(m), assembly_fields(m), in, out);
  };
  t.ASEMBL_S = sorbing_assembly;
  t.ASEMBL_EQR = [](Model& m) {
    auto& c = m.state.chem;
    auto& mat = m.state.mat;
    // Unlike the sorbing assembly, this passes whole tables and fills RLDR in one call; EQNGEN_R
    // later takes one column of it.
    const ExtentInputs in{c.SCOLDR, c.WCOLDR, c.DKRTER};
    ExtentOutputs out{mat.DMTRX, mat.MMTRX, mat.RLDR, mat.SMTRX, mat.VMTRX};
    ASEMBL_EQR(settings_of(m), assembly_work(m), assembly_fields(m), in, out);
  };
  t.EQNGEN_F = generator_entry<EQNGEN_F>();
  t.EQNGEN_P = generator_entry<EQNGEN_P>();
  t.EQNGEN_S = generator_entry<EQNGEN_S>();
  // The last argument is unused but belongs to the entry's signature. Column l of RLDR must
  // already be assembled, and of the row system only RVCTR is passed, not CMATRX.
  t.EQNGEN_R = [](Model& m, int l, int) {
    const auto& e = m.addon.eqx;
    EQNGEN_R(row_settings(m), row_matrices(m), column(std::as_const(m.state.mat.RLDR), l), e.CEQ,
             e.CEQP, e.CEQA, e.CEQAP, m.state.mat.RVCTR);
  };
  t.EQNGENL_F = old_time_entry<false>();
  t.EQNGENL_P = old_time_entry<true>();
}

}  // namespace qwm
