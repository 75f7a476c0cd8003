#pragma once
// The run's state: the shared groups that every routine reads, owned by one
// Model that main creates and hands down by reference.  A test builds its own.
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "core/array.hpp"
#include "core/io.hpp"
#include "core/nonconvergence.hpp"
#include "setup/acceleration_state.hpp"
#include "setup/addon_groups.hpp"
#include "setup/chem_services.hpp"
#include "setup/geometry.hpp"
#include "setup/input_options.hpp"
#include "setup/nonlinear_mech.hpp"
#include "setup/output_groups.hpp"
#include "setup/prepos_var.hpp"
#include "setup/reaction_node.hpp"
#include "setup/services.hpp"
#include "setup/state.hpp"
#include "setup/heat_work.hpp"
#include "setup/transport_work.hpp"

namespace qwm {

// Working directory and the output folder tree.  Every folder path ends in
// one '/', so a file name is simply appended.
struct DIRECTORY_NAMES {
  std::string CURDIR;  // current directory of the process, no '/' appended
  std::string WRKDIR;
  std::string INPDIR;
  std::string OUTPUTDIR, ORIGDIR, GEODIR, FLOWDIR, HEATDIR, CHEMDIR, MECHDIR, ELEVARDIR,
      GEOSBRGNDIR;
  std::string OUTPUTNAME, ORIGNAME, GEONAME, FLOWNAME, HEATNAME, CHEMNAME, MECHNAME, ELEVARNAME,
      GEOSBRGNNAME;
};

// Units and names of the decks and printouts.
struct FILE_ID {
  std::string FILID_KEYWORD;
  int IUNIT_MXA = 0, IUNIT_MESH = 0, IUNIT_GEN = 0, IUNIT_FLOW = 0, IUNIT_HEAT = 0, IUNIT_CHEM = 0,
      IUNIT_GMECH = 0, IUNIT_PRINT = 0, IUNIT_GMPRINT = 0, IUNIT_ERR = 0;
  // Names as read: at most 80 characters, trailing blanks removed, leading
  // blanks kept.
  std::string FNAME_MXA, FNAME_MESH, FNAME_GEN, FNAME_FLOW, FNAME_HEAT, FNAME_CHEM, FNAME_GMECH,
      FNAME_PRINT, FNAME_GMPRINT, FNAME_ERR;
};

// Fixed units of files that are not named in the control files.
inline constexpr int kUnitFilid = 102;
inline constexpr int kUnitFilnam = 103;
inline constexpr int kUnitModuleSetup = 104;
inline constexpr int kUnitRecords = 90;
inline constexpr int kUnitResultWrite = 951;
inline constexpr int kUnitResultRead = 31;

struct FlowBoundaryMaxima;     // setup/flow_boundary_maxima.hpp
struct FLOW_CONDITION_COUNTS;  // setup/condition_counts.hpp
struct HEAT_CONDITION_COUNTS;  // setup/condition_counts.hpp
struct CHEM_CONDITION_COUNTS;  // setup/condition_counts.hpp

// The flow boundary kinds' maxima, held on the heap and reached as
// flow_boundary so that the maxima's layout does not depend on theirs; a
// copy copies them.
class FlowBoundaryMaximaGroup {
 public:
  FlowBoundaryMaximaGroup();
  FlowBoundaryMaximaGroup(const FlowBoundaryMaximaGroup& o);
  FlowBoundaryMaximaGroup& operator=(const FlowBoundaryMaximaGroup& o);
  ~FlowBoundaryMaximaGroup();

 private:
  std::unique_ptr<FlowBoundaryMaxima> owned_;  // before the reference to it

 public:
  FlowBoundaryMaxima& flow_boundary;
};

// Maxima of the array-size file and the fixed sizes set after it.  All 0
// until the file is read, constant afterwards.
struct ArrayMaxima : FlowBoundaryMaximaGroup {
  // records 1 to 27; those of the flow boundary kinds (9 to 13) are
  // flow_boundary
  int MAXEL = 0, MAXNP = 0, MXBES = 0, MXBNP = 0;
  int MXBW = 0, MXJBD = 0, MXKBD = 0;
  int MXPRST = 0, MXDTCH = 0;
  int MXMAT = 0, MXSPP = 0, MXPRPF = 0, MXPRP = 0, MXPRPT = 0;
  int MXSEL = 0, MXWNP = 0;
  int MXTRK1 = 0, MXTRK2 = 0;
  int MXSPR = 0, MXSDP = 0, MXWPR = 0, MXWDP = 0;
  int MXSPRC = 0, MXSDPC = 0, MXWPRC = 0, MXWDPC = 0;
  int MXDNPC = 0, MXDPRC = 0, MXDDPC = 0;
  int MXVESC = 0, MXVNP = 0, MXVPRC = 0, MXVDPC = 0;
  int MXNESC = 0, MXNNPC = 0, MXNPRC = 0, MXNDPC = 0;
  int MXCESC = 0, MXCNPC = 0, MXCPRC = 0, MXCDPC = 0;
  int MXCMP = 0, MXSPV = 0, MXSPX = 0, MXSPM = 0, MXKIV = 0;
  int MXSITE = 0, MXZI = 0, MXSPS = 0;
  int MXKIR = 0;
  int MXNSPR = 0, MXNSZ = 0, MXNSKV = 0, MXNSCM = 0;
  int MXSPRT = 0, MXSDPT = 0, MXWPRT = 0, MXWDPT = 0;
  int MXCNPT = 0, MXCEST = 0, MXCPRT = 0, MXCDPT = 0;
  int MXNNPT = 0, MXNEST = 0, MXNPRT = 0, MXNDPT = 0;
  int MXVNPT = 0, MXVEST = 0, MXVPRT = 0, MXVDPT = 0;
  int MXDNPT = 0, MXDPRT = 0, MXDDPT = 0;
  // derived chemistry maxima
  int MXEQS = 0, MXSPC = 0, MXSPC2 = 0, MXNRU = 0, MXCKV = 0, MXRXN = 0;
  // records 28 to 32 (geomechanics)
  int MXDDPG = 0, MXDPRG = 0, MXDNPG = 0;
  int MXCDPG = 0, MXCPRG = 0, MXCNPG = 0, MXCESG = 0;
  int MXNDPG = 0, MXNPRG = 0, MXNNPG = 0, MXNESG = 0;
  int MXMATG = 0;
  int NMAXGM = 0;
  // fixed sizes of the geomechanics routines
  int NQPTG = 0, NDIM3G = 0, NRISBG = 0, NSATNG = 0, NLOOPG = 0, NRSIDG = 0, NIEDIMG = 0,
      IAKMTG = 0, IRSPTG = 0;
};

struct MACHINE_PRECISION {
  double EPSM = 0.0;
  double SQEPSM = 0.0;
};

// Tilt of the section and the axisymmetry indicator.
struct VAR_CSFE_SNFE_CYLIND {
  double CSFE = 0.0, SNFE = 0.0;
  double CYLIND = 0.0;
};

// Run-wide counts and switches read directly by the routines of every
// process.  Some are copies of a reader's working value, made by the set-up
// right after that reader; a copy bears the name of its source.
struct GENERAL_VARIABLES {
  int NDIM = 0, NIEDIM = 0, NPEMAX = 0;
  int NNP = 0, NEL = 0, MXLVP = 0;
  // process switches (1 = on) and the velocity input control of a run
  // without flow
  int KMODF = 0, KMODT = 0, KMODC = 0, KMODM = 0, KCWOF = 0;
  // copies made by the set-up
  int IPNTS = 0, IOPQWM = 0, IOPCHN = 0, NOSP = 0, NGEQR = 0, NRXN = 0, IBUG = 0;
  int NBNP = 0, NBES = 0, NVNPF = 0, NOCM = 0, NOKIV = 0, NOEQR = 0, NOKIR = 0, LNH = 0, LNE = 0;
  // output step and time
  int KBINOUT = 0, ITIMEG = 0;
  double TIMEG = 0.0;
  // current process code of the executive (1 flow, 2 heat, 3 chemistry,
  // 4 geomechanics; 0 before the first process block)
  int K_MOD_CURRENT = 0;
  // name of the current binary-output event (26 characters)
  std::string BINOUT_FILENAME;
  // flow-mechanics link value written last in the Flow result file; 0 until
  // the velocity subsystem first computes it
  double DSPLMT_F = 0.0;
};

// Working counts of the chemistry data base.
struct ChemCounts {
  int NOSP = 0, NGEQR = 0, NOKIR = 0, NOCM = 0, NOKIV = 0, NOEQR = 0, LNH = 0, LNE = 0;
  int NORXN = 0;
  double TEMPK = 0.0;
  // lengths of the role lists ISEQVI, ISEQXI, ISEQSI, ISEQMI and ISKISI
  int equilibrium_species = 0, exchange_species = 0, user_law_species = 0, mineral_species = 0,
      kinetic_species = 0;
  int NKMLAW = 0;  // kinetic-mineral laws
  // positions of water and of the reference gas in the species list; a value
  // outside 1..NOSP means none (the gas is always NOSP + 1)
  int water_species = 0, air_species = 0;
  int adsorption_model = 0, adsorbent_count = 0, exchange_sites = 0;
  int LNWAT = 0;       // component of the water species
  double CUNIT = 0.0;  // unit constant of the concentration conversions
  // where CUNIT and the water species' WTMOL were read ("file ..., line L"),
  // for the warning on the activity factor [H2O] WTMOL(H2O) CUNIT
  std::string CUNIT_place, water_weight_place;
};

// Reaction-solver numerics of the chemistry deck (LNH, LNE and TEMPK are in
// ChemCounts).
struct ReactionNumerics {
  double AIONST = 0.0;
  int IACTC = 0, LNOH = 0;
  double A = 0.0, B = 0.0, C = 0.0, D = 0.0, E = 0.0;  // activity-coefficient constants
  double PRESS = 0.0, PEMN = 0.0, PEMX = 0.0, PHMN = 0.0, PHMX = 0.0;
  double AEMN = 0.0, AEMX = 0.0, AHMN = 0.0, AHMX = 0.0;
  double OMEGAC = 0.0, EPSC = 0.0, CPXLIM = 0.0;
  int NITERC = 0, NPCYL = 0, NBSWCH = 0;
};

// The restart plan: IRSTRT 0 for a fresh run, 1 for a restart from the
// result files named RESTART_FILENAME (26 characters, the same name in every
// result folder), whose time is TIME_RESTART.
struct RESTART_SETTING {
  int IRSTRT = 0;
  // A fresh run that reads nothing from earlier result files: the output
  // tree is emptied once every deck has been read and checked.
  bool EMPTY_OUTPUT = false;
  std::string RESTART_FILENAME;
  double TIME_RESTART = 0.0;
};

// Scalars that the set-up driver owns and hands on.
struct DriverValues {
  int IBFRST = 0;
  int IALTF = 0;
  double DELT0 = 0.0;
  double TIME = 0.0;
  int KPRT = 0;
  double EPSHC = 0.0;
  int reactions = 0;  // the driver's count of reactions
  // the first time step this run executes (after a restart, the one after
  // the restart step): it has no previous-level tracking velocities
  int first_step = 1;
  int IBAND = 0, IHALFB = 0, IHBP = 0;
  // working counts of the boundary sides, boundary nodes and rainfall-seepage
  // nodes (copied into GENERAL_VARIABLES at the end of the set-up)
  int NBNP = 0, NBES = 0, NVNP = 0;
  std::string title;  // title lines read and discarded
};

// The water budget of flow (rows 1 to 10 as printed, entry 11 the discrepancy scale), kept by
// the flow budget routine.  The transport budget tables of the same names are
// model state (state.flow.FRATE, ...).
struct FLOW_BUDGET {
  RArr1 FRATE = RArr1(11), FLOW = RArr1(11), TFLOW = RArr1(11);
  double SRATEP = 0.0;  // sources/sinks rate (row 8) of the previous budget call
  // The deck's heads at the Dirichlet nodes (NPDBF order), kept before the
  // initial state holds them at their boundary values; empty when not kept.
  std::vector<double> deck_heads;
  // The change of stored water that holding them made at t = 0, and whether
  // the totals of the printed budget count from that initial state (set by
  // the initial budget when a held head changed; cleared by a steady one).
  double held_storage_change = 0.0;
  bool show_held_change = false;
  // The largest rate of entry or exit of the budgets of solved states so
  // far (steady and transient): the scale of the printed rate discrepancy.
  double largest_rate = 0.0;
};

// The output-copy groups.
struct OutputGroups {
  FLOW_VARIABLES flow;
  SUBFLOW_VARIABLES subflow;
  THERMAL_VARIABLES thermal;
  CHEMISTRY_VARIABLES chem;
  GEOMECHANIC_VARIABLES mech;
};

// Values the set-up driver hands to the solvers.
struct SolverShared {
  double EPSM_C = 0.0;  // machine precision for the speciation solver
  double EPSG = 0.0;    // allowance of the iterative solvers
  double CFLOOR = 0.0;  // concentration floor
};

// Settings of "QWM_module_setup.dat" and the binary-output plan.
struct RunRecordSettings {
  int K_BINARY_INPUT[4] = {0, 0, 0, 0};  // flow, heat, chemistry, geomechanics
  int ISTEP_RESTART = 0;
  std::string ISTEP_RESTART_PLACE;  // its file and line, as refusals name them
  int K_PAUSE_SETUP = 0;
  int K_CPUTIME_RECORD = 0;
  int K_MOD_ITER_COUNTER = 0;
  int N_ITER_PRINT[3] = {0, 0, 0};
  int K_MTX_ITER_COUNTER[4] = {0, 0, 0, 0};
  int N_MTX_ITER_PRINT[4] = {0, 0, 0, 0};
  int N_AUTO_BINOUT = 0;
  // binary-output plan
  int NKOUTSTEP = 0;
  IArr1 KOUTSTEP_GIVEN;
  int NOUTSTEP_GIVEN = 0;
  IArr1 IOUTSTEP_GIVEN;
  int IOUTSTEP_CURSOR = 0;
};

// CPU stamps of the CPU-time record (process seconds) and the clock they
// read; tests replace the clock with a scripted one.
struct RUNTIME_RECORDER {
  double CPUTIME_NOW = 0.0, CPUTIME_BEG = 0.0, CPUTIME_LCT = 0.0, CPUTIME_ITER = 0.0,
         CPUTIME_TRNT = 0.0;
  std::function<double()> clock = cpu_seconds;
};

// Items of the current generation record and the check values.
struct VAR_READ_SEQ_LOCAL {
  int I1 = 0, NSEQ = 0, IAD = 0, IV = 0, IDV = 0;
  double A = 0.0, DA = 0.0, R = 0.0, A1 = 0.0, A2 = 0.0, DA1 = 0.0, DA2 = 0.0;
  int NDATA = 0, IDATA = 0, IMISS = 0;
};

struct Model {
  Model(std::ostream& out, std::istream& in);
  ~Model();
  // A moved Model keeps its heap groups where they are.
  Model(Model&&);

  Io io;
  // Command line: the arguments after the program name.
  std::vector<std::string> args;

  DIRECTORY_NAMES dirs;
  FILE_ID fid;
  ArrayMaxima maxima;
  MACHINE_PRECISION precision;
  VAR_CSFE_SNFE_CYLIND tilt;
  GENERAL_VARIABLES gen;
  InputOptions opt;
  ChemCounts chem_counts;
  ReactionNumerics reaction_numerics;
  // decomposition work state, from the species reader to the end of the
  // decomposition
  std::unique_ptr<PREPOS_VAR> prepos;
  GEOMETRY_VAR geometry;
  DriverValues setup_values;

 private:
  // The condition counts on the heap (setup/condition_counts.hpp, which only
  // their users include), before the references to them.
  std::unique_ptr<struct ConditionCountGroups> condition_counts_;

 public:
  FLOW_CONDITION_COUNTS& flow_condition_counts;  // counts of the flow sources and boundary kinds
  HEAT_CONDITION_COUNTS& heat_condition_counts;  // counts of the heat sources and boundary kinds
  CHEM_CONDITION_COUNTS&
      chem_condition_counts;  // counts of the chemistry sources and boundary kinds
  FLOW_BUDGET flow_budget;
  SolverShared solver_values;
  RunRecordSettings run_records;
  RESTART_SETTING restart;
  RUNTIME_RECORDER runtime;
  VAR_READ_SEQ_LOCAL sequence_reader;

  ModelState state;               // the model-state arrays
  AddonGroups addon;              // small groups shared by a few subsystems
  OutputGroups output_copies;     // per-process result arrays in the result-file layout
  NONLINEAR_GMECH finite_strain;  // finite-strain geomechanics (allocated by PRE_GMECH)

  // Work groups of the chemistry stages, one member per stage, each sized
  // once (never per node or per call).
  // -- batch reaction driver and speciation support
  struct BatchWork {
    // formulation of the node's solve: 0 plain, 1 every species an unknown,
    // 2 log10 unknowns; set by the batch driver, the solvers and BASWIT
    int ISOLVR = 0;
    // dense laws and constants of the mineral-component switch, kept from
    // the switch to its restore (sized once, on the first switch)
    RArr2 ATEM, ATEK;
    RArr1 EKQC;
    IArr1 IDCHG;
    // constants of both switches while they are re-expressed: the shared
    // EKQ and EKM are written only once every law is known to fit
    RArr1 EKQW, EKMW;
  } batch;

  // -- speciation solvers
  // Fixed work of the plain and all-species formulations: the residual and
  // the Jacobian as they were before the linear solve, the correction the
  // solve gave, and the secant data that the replacement routines read,
  // formed for a row when one is asked for (150 rows: the most unknowns
  // those formulations accept).
  struct SpeciationWork {
    static constexpr int kRows = 150;
    RArr1 REC = RArr1(kRows);
    RArr2 ZMC = RArr2(kRows, kRows);
    RArr2 COFLC = RArr2(kRows, 2);
    RArr1 RES = RArr1(kRows);      // the solve's correction, as the update found it
    bool numerics_warned = false;  // the numerics' range warning is written once per run
    // Asked for by the linearised coupling passes: the derivatives of the
    // immobile amount (sorbed + precipitated) of each listed component with
    // respect to each listed component's total, from the converged Newton
    // system of a node's plain or all-species solve (count 0: none asked
    // for).  The arrays are the caller's; a solve writes its node's entries.
    struct Sensitivity {
      int count = 0;
      const IArr1* listed = nullptr;  // the components, 1..count
      RArr3* dSP = nullptr;           // (p, q, node)
      IArr2* formed = nullptr;        // (q, node): 1 column q formed by the node's solve, else 0
    } sensitivity;
    // The derivatives' work (sized at the first node that forms them): the
    // factored Newton system, the unknowns' species and values, the
    // residuals and the changes, the amounts' changes, the solver's arrays
    // kept meanwhile and the amounts' terms.
    RArr2 SJ;
    RArr1 SVV, SX, SF0, SF, SDX, SC, SP0, SP1;
    IArr1 SINDX, SROW;
    std::vector<double> kept;
    // the immobile amounts' terms: listed place p, row of the species (0:
    // held), coefficient, unit factor, concentration (for the water's
    // change of an aqueous factor)
    struct Term {
      int p, row;
      double a, factor, value;
    };
    std::vector<Term> chain;
  } speciation_work;

  // -- reaction residuals, ion exchange, electrostatics and rate laws
  ReactionResidualWork residual_work;

  // -- reaction Jacobian assembly
  // Leading block of ZM (rows and columns 1..ZM_used) that may hold entries
  // of an earlier assembly or solve; -1 before the first assembly (the
  // whole extent).  Clearing that block and the new one leaves the matrix
  // a clear of the whole extent would leave.
  struct JacobianWork {
    int ZM_used = -1;
    // Where a derivative with respect to species s lands (the columns of the
    // assembly's species terms): targets first[s] .. first[s+1]-1, each a
    // column and the law and slot of its DEQS factor (law 0: the derivative
    // itself).  Formed for the tables held in `key` and formed again only
    // when they change (the held status is tested at use, not kept here).
    std::vector<int> key, first, col, law, slot;
    std::uint64_t generation = 0;  // counts the forms of the map
    std::uint64_t checked = 0;     // the fixed stretch of the last key check (resid.fixed)
    // The targets of the kept component-sum terms (Model::residual_work.sums) in
    // the component rows: term e's are term_first[e] .. term_first[e+1]-1,
    // each a ZM offset and a DEQS offset (-1: the derivative itself).
    // Formed for the map and term lists of the generations, the system size
    // and the leading extents held in term_key.
    std::vector<std::int64_t> term_key, term_zm, term_deqs;
    std::vector<int> term_first;
  } jacobian_work;

  // -- node chemistry step and node Jacobian
  NODE_CHEM_WORK node_chem_work;

  // -- reactive element assembly and equation generators
  // element work arrays of the four assemblies (made once, on first use)
  std::shared_ptr<struct TransportAssemblyWork> transport_assembly_work;

  // -- transport solve, transport boundary conditions and totals
  TRANSPORT_WORK transport_work;

  // -- heat assembly: the gathered node values and reached rows
  HeatAssemblyWork heat_work;
  // -- the solves of the latest transient heat step (the passes of its
  // inflow fixed point; 1 without one), for the run's figures
  int heat_step_solves = 0;

  // -- node chemistry over threads: each worker's own Model (its one-node
  // arrays and work groups, views of the run's nodal arrays) and the
  // record of the nodes it solved (made at the first threaded step)
  std::shared_ptr<struct NodeWorkers> node_workers;

  // -- SSORCG sweep schedules, shared by the heat and transport solves
  // (made at the first solve that uses the solver work)
  std::shared_ptr<struct SsorScheduleStore> ssor_schedules;
  // -- PPCG's packed rows, their memory shared by the flow, heat and
  // transport solves (made at the first solve that uses the solver work)
  std::shared_ptr<class PpcgRows> ppcg_rows;

  // -- reactive-transport drivers
  struct DriverState {
    // largest change of the latest transport iteration (shared by the drivers)
    double DIFMAX = 0.0;
    // one-entry type list handed to the tracking of a single component
    int INDTC1[1] = {1};
    // nodal retardation of the tracked component on the path without a
    // reaction network, column K (MAXNP, MXCKV; sized on first use)
    RArr2 retardation;
    // the transient step's accelerated iteration (sized on first use)
    TotalsAcceleration acc;
    // the paths that left through a variable inflow side, per transported
    // variable (made at the first Lagrangian step that has them)
    std::shared_ptr<std::vector<class InflowExits>> inflow_exits;
  } reactive_driver;


  // Routines of other areas that the set-up and the executive call
  // (recording stand-ins until main or a test puts real routines in), and
  // the record of the calls that reached a stand-in.
  SetupServices setup_services = recording_services();
  ExecutiveServices executive_services = recording_executive_services();
  ChemistryServices chemistry_services = recording_chemistry_services();
  std::vector<std::string> seam_log;
  // iterations that ended unconverged while the run went on
  NonConvergence nonconv;

  Console& con() { return io.console; }
  Unit& unit(int n) { return io.units[n]; }
};

}  // namespace qwm
