// The three formulations share one frame: precipitation cycles, basis-
// switching attempts (plain and log only) and damped Newton iterations, with
// one update (rules per block, switched by the formulation), one convergence
// test and one tail.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "chemistry/batch/batch.hpp"
#include "chemistry/node/node_chemistry.hpp"
#include "chemistry/residuals/reaction_terms.hpp"
#include "chemistry/solver/solver.hpp"
#include "core/format.hpp"
#include "core/sentinels.hpp"
#include "core/stop.hpp"
#include "setup/chem_services.hpp"
#include "setup/iscn.hpp"
#include "setup/model.hpp"
#include "setup/printout.hpp"
#include "setup/reaction_node.hpp"
#include "setup/utilities.hpp"

namespace qwm {

namespace {

enum class Form { plain, log, full };

constexpr double kFloor = 1.0E-200;

void print(Model& m, const std::string& text) { write_printout(m, text); }

[[noreturn]] void stop_written(Model& m, const std::string& text) {
  print(m, " " + text);
  throw Stop::written(text);
}

double log10_rule(double x) { return (x >= 1.0E-99 || std::isnan(x)) ? std::log10(x) : -99.0; }

// Closes the stretch of fixed tables of the kept lists when the solver's
// call ends (a return or a throw).
struct FixedTablesEnd {
  Model& m;
  ~FixedTablesEnd() { m.residual_work.fixed = 0; }
};

class Solver {
 public:
  Solver(Model& m, SpeciationCall& c, Form form)
      : m_(m), c_(c), form_(form), ch_(m.chem_counts), z_(m.reaction_numerics), ISCN(*c.ISCN),
        CN(*c.CN), CW(*c.CW), CP(*c.CP), TOTAC(*c.TOTAC), RE(*c.RE),
        JEQ(form == Form::full ? *c.JEQNF : *c.JEQN) {
    nocm_ = ch_.NOCM;
    nokiv_ = ch_.NOKIV;
    nex_ = ch_.exchange_species;
    nus_ = ch_.user_law_species;
    neq_ = ch_.equilibrium_species;
    nmin_ = ch_.mineral_species;
    nosp_ = ch_.NOSP;
    std::fill_n(power_base_, std::min(std::max(nosp_ + 1, 0), kPowers),
                std::numeric_limits<double>::quiet_NaN());
  }

  void run();

 private:
  enum class Attempt { converged, exhausted };
  enum class Switch { early_return, leave, next };

  // -- helpers
  bool held(int s) const { return species::is_held(ISCN, s); }
  // Whether a row can ask for a replacement estimate (kinetic-variable,
  // exchange or user mass-action rows): only then are the copies REC, ZMC
  // and the row data COFLC formed.
  bool estimates() const { return nokiv_ + nex_ + nus_ > 0; }
  int fixed_rows() const { return nocm_ + nokiv_ + nex_ + nus_ + (form_ == Form::full ? neq_ : 0); }
  int allowance() const { return form_ == Form::log ? c_.NSWCH : z_.NBSWCH; }
  void recount();
  void renumber() {
    if (form_ == Form::full)
      MSP2EQF(m_, *c_.INDPS, JEQ);
    else
      MSP2EQ(m_, *c_.INDPS, JEQ);
  }
  // The kept lists of the residual and Jacobian (component sums, column
  // map) check their keys once per stretch in which the solver holds their
  // tables fixed: opened at a Newton step, closed before every step that
  // may rewrite a table they rest on (basis switches, the precipitation
  // set, dissolution and renumbering of minerals).
  void fix_tables() {
    auto& r = m_.residual_work;
    if (r.fixed != 0) return;
    r.fixed = ++r.stretches;
    reaction::keep_exchange_sites(m_, ISCN);
  }
  void tables_may_change() { m_.residual_work.fixed = 0; }
  void activities(const RArr1& x);
  void phase_totals();
  void node_printout(int level);
  void precipitation_set(int& change);
  void ion_activity_products();
  void dissolve();
  void switch_basis(int& count, int mode);
  double power(int s, double v, double a) const;
  void rebuild_complexed(bool both);
  void rates();
  bool all_positive_coefficients(int comp) const;
  bool holds_alone(int k, int i) const;

  // -- phases
  void entry();
  void warn_numerics();
  void cycle_start();
  void attempt_start();
  Attempt iterate();
  void newton_step();
  void update();
  void cap(int i, int law);
  double new_value(int i, int row);
  void test();
  void entry_listing(int II, double DIF);  // one entry of the test's listing
  void not_converged_tail();
  void listing();
  void component_lines();
  void final_failure();
  void full_exhausted();
  void failure_is_final();
  void unsolved_end();
  void converged_recompute();
  void balance_test();
  void balance_report();
  Switch switching_step();
  bool transition();
  void results();
  void undo_user_change();
  void sensitivities();
  void kept_arrays(bool save);
  void tangent_state(const double* x, double eps, const double* dx);
  void residual_into(double* F);
  void row_data(int row);
  double EMIN(int which, int k, int i, int row);
  ReactionNode reaction_node() const;

  Model& m_;
  SpeciationCall& c_;
  Form form_;
  const ChemCounts& ch_;
  const ReactionNumerics& z_;
  IArr2& ISCN;
  RArr1 &CN, &CW, &CP, &TOTAC, &RE;
  IArr1& JEQ;

  int nocm_ = 0, nokiv_ = 0, nex_ = 0, nus_ = 0, neq_ = 0, nmin_ = 0, nosp_ = 0;
  // The last power taken of each species 1..kPowers - 1 in the mass-action
  // products of the rebuilds of this call: base (NaN: none), exponent,
  // result.
  static constexpr int kPowers = 64;
  mutable double power_base_[kPowers], power_exponent_[kPowers], power_value_[kPowers];
  int N_ = 0;
  int LTER_ = 0, KTER_ = 1, ISWCH_ = 1, ITER_ = 1, NSCH_ = 0, NSCHP_ = 0, NFAIL_ = 0;
  int marker_ = 0, reason_ = 0;
  double DIFMAX_ = -kBig;
  double rate_factor_ = 0.0;
  double ionic_ = 0.0;
  double kept_ionic_ = 0.0;  // the ionic strength while the derivatives are formed
  int user_changes_ = 0;
  // The phase totals (TOTDC, TOTNA, TOTPC, TOTSC) are those of the present
  // CN, GAMA and tables: set by phase_totals, cleared by every step that may
  // change one of its inputs.
  bool totals_current_ = false;
  int precip_count_ = 0;
  int kin_minerals_ = 0;
  bool failure_reported_ = false;
  // gives the user basis change back exactly once (at the first cycle
  // transition, or on any return or throw)
  BasisSwitchGuard user_change_;
  // destroyed before user_change_ gives the basis change back
  FixedTablesEnd fixed_end_{m_};
};

// ---------------------------------------------------------------- entry

void Solver::warn_numerics() {
  auto& w = m_.speciation_work;
  if (w.numerics_warned) return;
  auto warn = [&](const char* item, const std::string& value) {
    w.numerics_warned = true;
    print(m_, std::string(" *** WARNING: REACTION-SOLVER NUMERICS ") + item + " = " + value +
                  " IS OUTSIDE ITS RANGE");
  };
  if (z_.NITERC < 1) warn("NITERC", std::to_string(z_.NITERC));
  if (z_.NPCYL < 1) warn("NPCYL", std::to_string(z_.NPCYL));
  if (z_.NBSWCH < 0) warn("NBSWCH", std::to_string(z_.NBSWCH));
  if (!(z_.OMEGAC > 0.0 && z_.OMEGAC <= 1.0))
    warn("OMEGAC", fortran_format("(1P,E12.4)", {z_.OMEGAC}));
}

void Solver::recount() {
  N_ = fixed_rows() + c_.NPRECI;
  if (form_ != Form::log && N_ > Model::SpeciationWork::kRows)
    stop_written(m_, "*** NODE " + std::to_string(c_.NP) + ": " + std::to_string(N_) +
                         " UNKNOWNS EXCEED THE 150 ROWS OF THE COPIES REC AND ZMC");
  const long cap =
      std::min({c_.RE->extent(1), c_.ZM->extent(1), c_.ZM->extent(2), c_.IPVT->extent(1)});
  if (N_ > cap)
    stop_written(m_, "*** NODE " + std::to_string(c_.NP) + ": " + std::to_string(N_) +
                         " UNKNOWNS EXCEED MXNRU + MXSPV = " + std::to_string(cap));
}

void Solver::entry() {
  tables_may_change();
  warn_numerics();
  if (c_.NP < 1 || c_.NP > c_.RATEP->extent(1) || c_.NP > c_.DTI->extent(1))
    stop_written(m_, "*** NODE " + std::to_string(c_.NP) + " HAS NO ROW OF RATEP AND DTI (" +
                         std::to_string(c_.RATEP->extent(1)) + " ROWS)");
  if (m_.opt.KSS == 0)
    for (int i = 1; i <= nocm_ + nokiv_; ++i) (*c_.DTI)(c_.NP, i) = 0.0;
  rate_factor_ = m_.opt.KSS < 1 ? 0.0 : 1.0 / m_.opt.DELT;
  if (c_.ITM <= 1) {
    IArr2& MCMPRD = *c_.MCMPRD;
    for (int i = 1; i <= nocm_; ++i) {
      const int s = MCMPRD(i, 1);
      if (s != 0 && (s < 1 || s > nosp_))
        stop_written(m_, "*** USER BASIS CHANGE OF COMPONENT " + std::to_string(i) + ": SPECIES " +
                             std::to_string(s) + " IS NOT A SPECIES 1.." + std::to_string(nosp_));
    }
    user_changes_ = 0;
    for (int i = 1; i <= nocm_; ++i) {
      if (MCMPRD(i, 1) != 0) ++user_changes_;
      MCMPRD(i, 2) = (*c_.ISCMI)(i);
    }
    if (user_changes_ != 0) user_change_ = BASWITC(m_, ISCN, CN, CW, JEQ);
  }
  kin_minerals_ = 0;
  for (int k = 1; k <= nokiv_; ++k)
    if (species::is_solid(ISCN, (*c_.ISKISI)(k))) ++kin_minerals_;
  precip_count_ = c_.NPRECI;
  if ((nmin_ > 0 && c_.ITM <= 1) || kin_minerals_ > 0) {
    c_.NPRECI = 0;
    int change = -1;
    precipitation_set(change);
  }
  recount();
  renumber();
  LTER_ = 0;
  KTER_ = 1;
}

// ---------------------------------------------------------------- frame

void Solver::run() {
  c_.totals_current = false;
  entry();
  const int cycles = z_.NPCYL;
  // Whether the last cycle's values were reached by a converged iteration:
  // with no cycle (NPCYL below 1) or no attempt (a switching allowance below
  // 0) the results are the unsolved entry values.
  bool solved = false;
  while (KTER_ <= cycles) {
    cycle_start();
    solved = false;
    if (form_ != Form::full) {
      const int limit = allowance() + 1;
      ISWCH_ = 1;
      while (ISWCH_ <= limit) {
        attempt_start();
        if (iterate() == Attempt::converged) {
          solved = true;
          converged_recompute();
          balance_test();
          reason_ = 1;
          if (NSCH_ > 0 && ISWCH_ == limit) balance_report();
        } else if (ISWCH_ == limit) {
          final_failure();
        } else {
          reason_ = 2;
        }
        const Switch s = switching_step();
        if (s == Switch::early_return) {
          undo_user_change();
          return;
        }
        if (s == Switch::leave) break;
      }
    } else {
      for (int i = 1; i <= nocm_; ++i) (*c_.ICMN)(i) = 0;
      if (iterate() == Attempt::converged)
        converged_recompute();
      else
        full_exhausted();
      solved = true;  // an exhausted all-species solve is reported there
    }
    if (!transition()) break;
  }
  if (!solved) unsolved_end();
  undo_user_change();
  results();
  // The immobile amounts' derivatives, where asked for, from the solve's own
  // Newton system at its solution: only a plain or all-species solve that
  // converged in its first basis and its first mineral set (a basis switch,
  // a precipitation cycle or an unsolved node leaves them to the caller).
  auto& sens = m_.speciation_work.sensitivity;
  if (sens.count > 0) {
    for (int q = 1; q <= sens.count; ++q) (*sens.formed)(q, c_.NP) = 0;
    if (solved && !failure_reported_ && form_ != Form::log && ISWCH_ == 1 && KTER_ == 1 &&
        user_changes_ == 0 && *c_.ISOLVR == (form_ == Form::full ? 1 : 0)) {
      const bool current = totals_current_;
      sensitivities();
      totals_current_ = current;
    }
  }
  c_.totals_current = totals_current_;
}

// The node's results are values no iteration solved for: the run goes on
// with them, and the run-wide record counts the node solve once.
void Solver::unsolved_end() {
  if (failure_reported_) return;
  failure_reported_ = true;
  m_.nonconv.report("CHEMISTRY", "NODE SOLVE", std::max(c_.ITM, 0), c_.NP);
}

void Solver::cycle_start() {
  totals_current_ = false;
  IArr1& ITCPS = *c_.ITCPS;
  for (int i = 1; i <= nmin_; ++i) {
    ITCPS(i) = 0;
    if ((*c_.INDPS)(i) == 0) {
      const int k = (*c_.ISEQMI)(i);
      CW(k) = 0.0;
      CN(k) = 0.0;
    }
  }
  if (kin_minerals_ > 0)
    for (int i = 1; i <= nokiv_; ++i) {
      ITCPS(nmin_ + i) = 0;
      const int k = (*c_.ISKISI)(i);
      if (species::is_solid(ISCN, k) && ISCN(k, species::kStatus) == species::kHeld)
        CW(k) = CN(k) = 0.0;
    }
  for (int i = 1; i <= nocm_; ++i) (*c_.IDOLD)(i) = (*c_.ISCMI)(i);
  NSCHP_ = 0;
  NSCH_ = 0;
}

void Solver::attempt_start() {
  totals_current_ = false;
  for (int i = 1; i <= nocm_; ++i) (*c_.ICMN)(i) = 0;
  if (nus_ == 0) return;
  IArr2& L1 = *c_.MGSUS1;
  for (int I = 1; I <= nus_; ++I) {
    const int S = (*c_.ISEQSI)(I);
    const int L = ISCN(S, species::kIndex);
    const int n = (*c_.NSPUS)(L)-1;
    int M1 = 0, M2 = 0;
    for (int K = 1; K <= n; ++K) {
      const int T = (*c_.MGSUS)(K, L);
      if (ISCN(T, species::kRole) != species::kEquilibriumLaw) L1(++M1, L) = T;
    }
    for (int K = 1; K <= n; ++K) {
      const int T = (*c_.MGSUS)(K, L);
      if (ISCN(T, species::kRole) != species::kEquilibriumLaw) continue;
      const int R = ISCN(T, species::kIndex);
      for (int H = 1; H <= (*c_.NSPQR)(R); ++H) {
        const int U = (*c_.MGSQR)(H, R);
        bool seen = false;
        for (int e = 1; e <= M1 + M2 && !seen; ++e) seen = L1(e, L) == U;
        if (!seen) L1(M1 + (++M2), L) = U;
      }
    }
    (*c_.NSPUS1)(L) = M1 + M2;
  }
}

Solver::Attempt Solver::iterate() {
  // the values the failure record prints exist even when no iteration runs
  NFAIL_ = 0;
  DIFMAX_ = -kBig;
  marker_ = 0;
  ITER_ = 1;
  totals_current_ = false;
  const int limit = z_.NITERC;
  while (ITER_ <= limit) {
    ++LTER_;
    newton_step();
    update();
    test();
    if (NFAIL_ == 0) return Attempt::converged;
    not_converged_tail();
    ++ITER_;
  }
  return Attempt::exhausted;
}

// ---------------------------------------------------------------- Newton step

void Solver::newton_step() {
  fix_tables();
  activities(CW);
  for (int i = 1; i <= nocm_; ++i) {
    const int k = (*c_.ISCMI)(i);
    CN(k) = CW(k);
  }
  if (form_ == Form::log)
    for (int i = 1; i <= nosp_; ++i) {
      (*c_.CNLOG)(i) = log10_rule(CN(i));
      (*c_.CWLOG)(i) = log10_rule(CW(i));
      (*c_.CPLOG)(i) = log10_rule(CP(i));
    }
  auto& w = m_.speciation_work;
  ReactionNode rn = reaction_node();
  auto& resid = form_ == Form::plain ? m_.chemistry_services.RESIDU
                : form_ == Form::log ? m_.chemistry_services.RESIDU_LOG
                                     : m_.chemistry_services.RESIDU_FUL;
  resid(m_, rn);
  // The residual routines write st.chem.RE; a call with its own system
  // takes the residual from there.
  if (c_.RE != &m_.state.chem.RE)
    for (int I = 1; I <= N_; ++I) RE(I) = m_.state.chem.RE(I);
  auto& jac = form_ == Form::plain ? m_.chemistry_services.JACOB
              : form_ == Form::log ? m_.chemistry_services.JACOB_LOG
                                   : m_.chemistry_services.JACOB_FUL;
  jac(m_, c_, ionic_);
  RArr2& ZM = *c_.ZM;
  if (form_ != Form::log && estimates() && N_ >= 1) {
    // The system's N x N block as raw storage, its range checked once.
    bounds_check(1, N_, std::min({RE.extent(1), w.REC.extent(1), ZM.extent(1), w.ZMC.extent(1)}));
    bounds_check(2, N_, std::min(ZM.extent(2), w.ZMC.extent(2)));
    const double* const re = RE.data();
    const double* const zm = ZM.data();
    double* const rec = w.REC.data();
    double* const zmc = w.ZMC.data();
    const std::int64_t ld = ZM.extent(1), ldc = w.ZMC.extent(1);
    for (int I = 0; I < N_; ++I) {
      rec[I] = re[I];
      for (int J = 0; J < N_; ++J) zmc[I * ldc + J] = zm[I * ld + J];
    }
  }
  IArr1& IPVT = *c_.IPVT;
  for (int i = 1; i <= N_; ++i) IPVT(i) = 0;
  int IER = 0;
  // The largest residual of the system, named by a stop on a singular one
  // (the solve overwrites RE).
  int worst = 0;
  double largest = -1.0;
  for (int I = 1; I <= N_; ++I)
    if (!(std::abs(RE(I)) <= largest)) {
      largest = std::abs(RE(I));
      worst = I;
    }
  DGELG(RE, ZM, IPVT, static_cast<int>(ZM.extent(1)), N_, m_.solver_values.EPSM_C, IER);
  if (c_.solve_report != 0 || IER == -1) {
    // Written at every Newton step when asked for: parsed once.
    static const FortranFormat f(
        "('0'/' *** ITM =',I4,',  TIME =',D12.4/' *** KTER =',I4,'  ITER =',"
        "I4,'  LTER =',I5,'  IER =',I5/' *** IF IER .EQ. -1, EXACT "
        "SINGULARITY, STOP'/'  CHECK IF WATER MOLECULAR WEIGHT HAS BEEN "
        "GIVEN'/)");
    print(m_, f({c_.ITM, c_.TIME, KTER_, ITER_, LTER_, IER}));
  }
  if (IER == -1) {
    print(m_, "0\n *** LIST OF K,IPVT(K),ZM(K,K) ****");
    std::vector<FmtArg> items;
    items.reserve(3 * static_cast<std::size_t>(N_));
    for (int K = 1; K <= N_; ++K) {
      items.emplace_back(K);
      items.emplace_back(IPVT(K));
      items.emplace_back(ZM(K, K));
    }
    if (N_ > 0)
      print(m_, fortran_format(form_ == Form::plain ? "(4(1X,I3,I12,1P,D12.4))"
                                                    : "(4(1X,I3,I3,1P,D12.4))",
                               items));
    throw Stop::written(
        "SINGULAR NEWTON SYSTEM AT NODE " + std::to_string(c_.NP) +
        fortran_format("(/,A,I4,A,I4,A,1PE12.4,A,I4)",
                       {" ITM =", c_.ITM, ", ITERATION", ITER_, ": LARGEST RESIDUAL", largest,
                        " AT UNKNOWN", worst}) +
        "\n The node's speciation has no solution the Newton iteration reaches from here: "
        "check its concentrations (" +
        deck_named(m_, m_.fid.IUNIT_CHEM, "chemistry deck") +
        ") and the reactions and constants of the " +
        deck_named(m_, m_.fid.IUNIT_GEN, "general deck") + ", or take a smaller OMEGAC");
  }
}

// ---------------------------------------------------------------- update

// Row `row` of the kept system: its diagonal entry, and its right side less
// the other unknowns' corrections.
void Solver::row_data(int row) {
  auto& w = m_.speciation_work;
  // the kept system as raw storage, its N x N range checked once
  bounds_check(1, row, N_);
  bounds_check(1, N_,
               std::min({w.RES.extent(1), w.REC.extent(1), w.ZMC.extent(1), w.COFLC.extent(1)}));
  bounds_check(2, N_, w.ZMC.extent(2));
  bounds_check(2, 2, w.COFLC.extent(2));
  const double* const re = w.RES.data();
  const double* const rec = w.REC.data();
  const double* const zmc = w.ZMC.data();
  const std::int64_t ld = w.ZMC.extent(1);
  const int I = row - 1;
  w.COFLC.data()[I] = zmc[I * ld + I];
  double s = rec[I];
  for (int J = 0; J < N_; ++J)
    if (J != I) s -= zmc[J * ld + I] * re[J];
  (w.COFLC.data() + w.COFLC.extent(1))[I] = s;
}

double Solver::EMIN(int which, int k, int i, int row) {
  auto& w = m_.speciation_work;
  row_data(row);
  auto& f = which == 0   ? m_.chemistry_services.EMIN_KIS
            : which == 1 ? m_.chemistry_services.EMIN_INEX
                         : m_.chemistry_services.EMIN_EQS;
  ReactionNode rn = reaction_node();
  double r = -1.0;
  f(m_, rn, {k, i, w.COFLC(row, 1), w.COFLC(row, 2), r});
  return r;
}

ReactionNode Solver::reaction_node() const { return speciation_node(c_, ionic_); }

bool Solver::all_positive_coefficients(int comp) const {
  int P = 0;
  const int n = (*c_.NSPCM)(comp);
  for (int j = 1; j <= n; ++j)
    if ((*c_.SPCCM)(j, comp) > 0.0) ++P;
  return P == n;
}

// Whether component species i holds component k's total alone: the other
// species of the total have no share that the total could tell from 0 (a
// component of total 0 among them has set them to 0).  The total is then
// the species' exact value; halving the step towards it instead would
// converge one bit per iteration.
bool Solver::holds_alone(int k, int i) const {
  double others = 0.0;
  for (int j = 1; j <= (*c_.NSPCM)(k); ++j) {
    const int s = (*c_.MGSCM)(j, k);
    if (s != i) others += (*c_.SPCCM)(j, k) * std::fabs(CW(s));
  }
  return others <= m_.solver_values.EPSM_C * std::fabs(TOTAC(k));
}

// Limiting-component cap of an exchange species or present mineral.
void Solver::cap(int i, int q) {
  double bound = kBig;
  int count = 0;
  for (int j = 1; j <= (*c_.NSPQR)(q); ++j) {
    const int s = (*c_.MGSQR)(j, q);
    if (held(s) || s == ch_.LNH || s == ch_.LNE) continue;
    const double a = (*c_.STCQR)(j, q);
    const double share = a * CN(i);
    if (ISCN(s, species::kRole) != species::kComponent) continue;
    const int comp = ISCN(s, species::kIndex);
    if (!(share < TOTAC(comp)) && all_positive_coefficients(comp)) {
      bound = std::min(bound, TOTAC(comp) / a);
      ++count;
    }
  }
  if (count != 0) CN(i) = bound;
}

// The full correction of row `row` applied to species i.
double Solver::new_value(int i, int row) {
  if (form_ == Form::log) {
    RArr1& CNLOG = *c_.CNLOG;
    CNLOG(i) = (*c_.CWLOG)(i)-RE(row);
    return std::pow(10.0, CNLOG(i));
  }
  return CW(i) - RE(row);
}

void Solver::update() {
  auto& w = m_.speciation_work;
  const bool log = form_ == Form::log;
  if (!log && estimates() && N_ >= 1) {
    // the correction before the loops below clear the rows of held species
    bounds_check(1, N_, std::min(RE.extent(1), w.RES.extent(1)));
    std::copy_n(RE.data(), N_, w.RES.data());
  }
  auto accept = [&](double r, int i) { return (r >= 0.0 && r < CW(i)) ? r : 0.1 * CW(i); };
  const bool ITERgt1 = ITER_ > 1;
  // components
  for (int k = 1; k <= nocm_; ++k) {
    const int i = (*c_.ISCMI)(k);
    if (held(i)) RE(k) = 0.0;
    CN(i) = new_value(i, k);
    if (CN(i) <= 0.0) CN(i) = 0.1 * CW(i);
    if (i == ch_.LNE) {
      if (CN(i) > z_.AEMX) CN(i) = z_.AEMX;
      if (CN(i) < z_.AEMN) CN(i) = z_.AEMN;
    } else if (i == ch_.LNH) {
      if (CN(i) > z_.AHMX) CN(i) = z_.AHMX;
      if (CN(i) < z_.AHMN) CN(i) = z_.AHMN;
    } else if (ISCN(i, species::kType) <= species::kSurfacePlane) {
      const int n = (*c_.NSPCM)(k);
      if (!held(i) && CN(i) >= TOTAC(k) && all_positive_coefficients(k) && n != 1)
        CN(i) = holds_alone(k, i) ? TOTAC(k)
                : (CW(i) >= TOTAC(k) && TOTAC(k) > 0.0)
                    // an iterate already beyond the total (a total that fell
                    // since the start water) goes inside it at once; halving
                    // its excess would keep it beyond for as many iterations
                    // as the total fell by bits
                    ? 0.5 * TOTAC(k)
                    : TOTAC(k) - (TOTAC(k) - CW(i)) * 0.5;
    }
  }
  // kinetic-variable species
  for (int k = 1; k <= nokiv_; ++k) {
    const int i = (*c_.ISKISI)(k);
    const int row = nocm_ + k;
    if (held(i)) RE(row) = 0.0;
    CN(i) = new_value(i, row);
    if (log || !(CN(i) < 0.0)) continue;
    if (species::is_solid(ISCN, i)) {
      if (!(CW(i) > 0.0) && ITERgt1) (*c_.ITCPS)(nmin_ + k) = 1;
      continue;
    }
    if (form_ == Form::plain) {
      const double v = accept(EMIN(0, k, i, row), i);
      CN(i) = CW(i) < kFloor ? kFloor : v;
    } else {
      CN(i) = 0.1 * CW(i);
      if (CW(i) < kFloor) CN(i) = kFloor;
    }
  }
  // exchange species
  for (int k = 1; k <= nex_; ++k) {
    const int i = (*c_.ISEQXI)(k);
    const int row = nocm_ + nokiv_ + k;
    if (held(i)) RE(row) = 0.0;
    CN(i) = new_value(i, row);
    if (!log && CN(i) <= 0.0) CN(i) = std::max(accept(EMIN(1, k, i, row), i), kFloor);
    cap(i, neq_ + k);
  }
  // user mass-action species
  for (int k = 1; k <= nus_; ++k) {
    const int i = (*c_.ISEQSI)(k);
    const int row = nocm_ + nokiv_ + nex_ + k;
    if (held(i)) RE(row) = 0.0;
    CN(i) = new_value(i, row);
    if (!log && CN(i) <= 0.0) CN(i) = std::max(accept(EMIN(2, k, i, row), i), kFloor);
  }
  // complexed species (all-species form only)
  if (form_ == Form::full)
    for (int k = 1; k <= neq_; ++k) {
      const int i = (*c_.ISEQVI)(k);
      const int row = nocm_ + nokiv_ + nex_ + nus_ + k;
      if (held(i)) RE(row) = 0.0;
      CN(i) = new_value(i, row);
      if (CN(i) <= 0.0) CN(i) = CW(i) < kFloor ? kFloor : 0.1 * CW(i);
    }
  // present minerals
  int row = fixed_rows();
  for (int k = 1; k <= nmin_; ++k) {
    if ((*c_.INDPS)(k) == 0) continue;
    const int i = (*c_.ISEQMI)(k);
    CN(i) = new_value(i, ++row);
    if (!log && CN(i) < 0.0) CN(i) = 0.0;
    if (CN(i) == 0.0 && CW(i) == 0.0 && ITERgt1) (*c_.ITCPS)(k) = 1;
    cap(i, neq_ + nex_ + k);
  }
}

// ---------------------------------------------------------------- test and tail

void Solver::test() {
  NFAIL_ = 0;
  DIFMAX_ = -kBig;
  NSCH_ = 0;
  IArr1& ICMN = *c_.ICMN;
  // The values, the role lists and ICMN as raw storage: each list's range
  // and ICMN's (NSCH_ stays within the components) checked once, each
  // species where it is read.
  if (nocm_ >= 1) bounds_check(1, nocm_, ICMN.extent(1));
  int* const icmn = ICMN.data();
  for (int i = 0; i < nocm_; ++i) icmn[i] = 0;
  const std::int64_t nspecies = std::min(CN.extent(1), CW.extent(1));
  const double* const cn = CN.data();
  const double* const cw = CW.data();
  const double epsc = z_.EPSC, epsm = m_.solver_values.EPSM_C;
  const bool full = form_ == Form::full;
  // group: 1 component, 2 kinetic, 3 exchange/user/mineral, 4 complexed
  auto entry = [&](int I, int II, int group) {
    bounds_check(1, II, nspecies);
    const double DIF = std::fabs(cn[II - 1] - cw[II - 1]);
    if (!full && group == 3 && DIF > DIFMAX_) marker_ = II;
    if (DIF > DIFMAX_) DIFMAX_ = DIF;
    const bool pass = DIF <= epsc * std::fabs(cw[II - 1]) || DIF <= epsm;
    if (!pass) {
      ++NFAIL_;
      if (group == 1) {
        ++NSCH_;
        icmn[NSCH_ - 1] = I;
        marker_ = I;
      } else if (group == 2) {
        marker_ = II;
      }
    }
    if (c_.precip_listing != 0) entry_listing(II, DIF);
  };
  auto list = [](const IArr1& a, int n) {
    if (n >= 1) bounds_check(1, n, a.extent(1));
    return a.data();
  };
  const int* const components = list(*c_.ISCMI, nocm_);
  for (int I = 1; I <= nocm_; ++I) {
    marker_ = 0;
    entry(I, components[I - 1], 1);
  }
  if (nokiv_ > 0) marker_ = 0;
  const int* const kinetic = list(*c_.ISKISI, nokiv_);
  for (int I = 1; I <= nokiv_; ++I) entry(I, kinetic[I - 1], 2);
  const int* const exchange = list(*c_.ISEQXI, nex_);
  for (int I = 1; I <= nex_; ++I) {
    marker_ = 0;
    entry(I, exchange[I - 1], 3);
  }
  const int* const user = list(*c_.ISEQSI, nus_);
  for (int I = 1; I <= nus_; ++I) {
    marker_ = 0;
    entry(I, user[I - 1], 3);
  }
  if (full) {
    const int* const complexed = list(*c_.ISEQVI, neq_);
    for (int I = 1; I <= neq_; ++I) entry(I, complexed[I - 1], 4);
  }
  for (int I = 1; I <= nmin_; ++I) {
    marker_ = 0;
    if ((*c_.INDPS)(I) != 0) entry(I, (*c_.ISEQMI)(I), 3);
  }
}

void Solver::entry_listing(int II, double DIF) {
  // Written for every entry of every test when the listing is asked for:
  // the format is parsed once.
  static const FortranFormat f("(1X,'ITM =',I4,',  TIME =',D12.4/1X,'KTER =',I4,' ITER =',I4,"
                               "'  LTER =',I5/1X,' II = ',I3,' NFAIL =',I3,' ABSOLUTE ERROR =',"
                               "1P,D10.3,' EPS =',1P,D10.3/1X,'CN(II) =',1P,D12.4,',   CW(II) "
                               "=',1P,D12.4)");
  print(m_, f({c_.ITM, c_.TIME, KTER_, ITER_, LTER_, II, NFAIL_, DIF, z_.EPSC, CN(II), CW(II)}));
}

double Solver::power(int s, double v, double a) const {
  // Equal base and exponent give the library's result again; a NaN never
  // matches and is recomputed.
  if (power_base_[s] != v || power_exponent_[s] != a) {
    power_base_[s] = v;
    power_exponent_[s] = a;
    power_value_[s] = std::pow(v, a);
  }
  return power_value_[s];
}

void Solver::rebuild_complexed(bool held_copy) {
  totals_current_ = false;
  // A species of several laws (and the iterate and trial values where they
  // agree, and a value unchanged since the last rebuild) is raised to a
  // power once: the last power of each species is kept for the call (equal
  // base and exponent give the library's result again; a zero base never
  // gets here).
  // The laws' species and exponents and the species' type codes and status
  // as raw columns of the tables (range checked per law in checked builds);
  // one pass over a law's species forms the product over CW and tells
  // whether CN agrees with CW there.
  const IArr2& MGSQR = *c_.MGSQR;
  const RArr2& STCQR = *c_.STCQR;
  const std::int64_t ld_species = MGSQR.extent(1), ld_exponent = STCQR.extent(1);
  const std::int64_t nspecies = std::min({CW.extent(1), CN.extent(1), ISCN.extent(1)});
  const int* const type = ISCN.data();                         // column 1
  const int* const status = ISCN.data() + 2 * ISCN.extent(1);  // column 3
  double* const cw = CW.data();
  double* const cn = CN.data();
  const int* const laws_species = MGSQR.data();
  const double* const laws_exponent = STCQR.data();
  const int* const nspqr = c_.NSPQR->data();
  const double* const ekmqr = c_.EKMQR->data();
  const int* const iseqvi = c_.ISEQVI->data();
  bounds_check(1, neq_ == 0 ? 1 : neq_,
               neq_ == 0
                   ? 1
                   : std::min({c_.NSPQR->extent(1), c_.EKMQR->extent(1), c_.ISEQVI->extent(1)}));
  // One factor of a law's product (1-based species s, value v).
  auto factor = [&](double p, int s, double v, double a) {
    if (type[s - 1] == 4 && v != 0.0) v = 1.0;
    if (v == 0.0) return 0.0;
    if (a == 1.0) return p * v;  // v^1 is v exactly: no call needed
    if (s < kPowers) return p * power(s, v, a);
    return p * std::pow(v, a);
  };
  for (int I = 1; I <= neq_; ++I) {
    const int II = iseqvi[I - 1];
    bounds_check(1, II, nspecies);
    const int st = status[II - 1];
    if (st == 3 || st == 1) {
      if (held_copy) cn[II - 1] = cw[II - 1];
      continue;
    }
    const int n = std::max(nspqr[I - 1], 0);
    const double K = ekmqr[I - 1];
    bounds_check(2, I, std::min(MGSQR.extent(2), STCQR.extent(2)));
    bounds_check(1, n == 0 ? 1 : n, n == 0 ? 1 : std::min(ld_species, ld_exponent));
    const int* species = laws_species + (I - 1) * ld_species;
    const double* exponent = laws_exponent + (I - 1) * ld_exponent;
    double w = K;
    bool same = true;
    for (int j = 0; j < n; ++j) {
      const int s = species[j];
      bounds_check(1, s, nspecies);
      const double v = cw[s - 1];
      same = same && v == cn[s - 1];
      w = factor(w, s, v, exponent[j]);
    }
    // equal values of every law species (the relaxation with OMEGAC 1) give
    // the same product: computed once
    double v = w;
    if (!same) {
      v = K;
      for (int j = 0; j < n; ++j) v = factor(v, species[j], cn[species[j] - 1], exponent[j]);
    }
    cw[II - 1] = w;
    cn[II - 1] = v;
  }
}

// The saturation ratio of every mineral (its ion activity product over its
// constant) from the present iterate.
void Solver::ion_activity_products() {
  RArr1& RIAP = *c_.RIAP;
  for (int I = 1; I <= nmin_; ++I) {
    const int r = neq_ + nex_ + I;
    double p = (*c_.EKMQR)(r);
    for (int k = 1; k <= (*c_.NSPQR)(r); ++k) {
      const double x = CW((*c_.MGSQR)(k, r));
      p = x == 0.0 ? 0.0 : p * std::pow(x, (*c_.STCQR)(k, r));
    }
    RIAP(I) = p;
  }
}

void Solver::listing() {
  // Written at every iteration when asked for: the formats are parsed once.
  static const FortranFormat head(
      "('0 ITM =',I4,',  TIME =',D12.4,' KTER =',I4,'  ITER =',I4,'  LTER "
      "=',I5,'  NPRECI =',I3)");
  static const FortranFormat mineral(
      "(1X,A20,' MINERAL',I4,' SPECIES',I4,' INDPS',I4,' ITCPS',I4,' RIAP',1P,D12.4)");
  print(m_, head({c_.ITM, c_.TIME, KTER_, ITER_, LTER_, c_.NPRECI}));
  for (int I = 1; I <= nmin_; ++I) {
    if ((*c_.INDPS)(I) == 0) continue;
    const int s = (*c_.ISEQMI)(I);
    const std::string name = (*c_.SPECN)(s).substr(0, 20);
    print(m_,
          mineral({std::string_view(name), I, s, (*c_.INDPS)(I), (*c_.ITCPS)(I), (*c_.RIAP)(I)}));
  }
}

void Solver::component_lines() {
  for (int I = 1; I <= nocm_; ++I)
    print(m_, fortran_format("(/1X,'-- THE ',I4,'-TH COMPONENT IS THE ',I4,'-TH ORIGINAL',' "
                             "GLOBAL SPECIES')",
                             {I, (*c_.IDOLD)(I)}));
}

void Solver::not_converged_tail() {
  const double w = z_.OMEGAC;
  // the values and the role lists as raw storage (each list's range checked
  // once, each species where it is relaxed)
  const std::int64_t nspecies = std::min(CN.extent(1), CW.extent(1));
  const double* const cn = CN.data();
  double* const cw = CW.data();
  auto relax_list = [&](const IArr1& list, int n) {
    if (n < 1) return;
    bounds_check(1, n, list.extent(1));
    const int* const l = list.data();
    for (int I = 0; I < n; ++I) {
      const int II = l[I];
      bounds_check(1, II, nspecies);
      cw[II - 1] = w * cn[II - 1] + (1.0 - w) * cw[II - 1];
    }
  };
  relax_list(*c_.ISCMI, nocm_);
  relax_list(*c_.ISKISI, nokiv_);
  relax_list(*c_.ISEQXI, nex_);
  relax_list(*c_.ISEQSI, nus_);
  if (form_ == Form::full) relax_list(*c_.ISEQVI, neq_);
  relax_list(*c_.ISEQMI, nmin_);
  if (form_ != Form::full) rebuild_complexed(true);
  if (c_.precip_listing != 0 && c_.NPRECI != 0) {
    // The listing shows this node's ratios (else those the Model kept from
    // another node's solve, and each thread another one).
    ion_activity_products();
    listing();
    phase_totals();
    if (NSCHP_ > 0) component_lines();
    node_printout(c_.node_print);
  }
  // Without minerals the dissolution step and the renumbering write no
  // table of the kept lists (only mineral entries and status column 3).
  if (nmin_ > 0) tables_may_change();
  dissolve();
  recount();
  renumber();
}

void Solver::rates() {
  for (int i = 1; i <= nosp_; ++i) (*c_.RATE)(i) = (CN(i) - CP(i)) * rate_factor_;
}

void Solver::final_failure() {
  print(m_, fortran_format("(1X,'*** NO CONVERGENCE IN KINEQL: ITM =',I4,',  TIME =',D12.4/1X,"
                           "'*** KTER =',I4,' ITER =',I4,' LTER =',I5/1X,'***  NITERC =',I4,', "
                           "NFAIL =',I3,', NFAILS =',I3,', ABSOLUTE DIFMAX =',1P,D12.4)",
                           {c_.ITM, c_.TIME, KTER_, ITER_ - 1, LTER_, z_.NITERC, NFAIL_, marker_,
                            DIFMAX_}));
  if (nocm_ != 0) {
    print(m_, list_format({"NP,ITER,NSCHP,NSWCH=", c_.NP, ITER_, NSCHP_, allowance()}));
    print(m_, list_format({"CHANGE OMEGA TO SOLVE THIS PROBLEM:0<OMEGA<1"}));
  }
  if (NSCHP_ > 0) component_lines();
  rates();
  phase_totals();
  node_printout(c_.node_print);
  *c_.ISOLVR = allowance() == 0 ? 2 : 1;
  print(m_, list_format({"GO SOLVING THE UNKONWNS WITH ALL SPECIES"}));
  failure_is_final();
}

// The all-species formulation has no further fall-back: its exhaustion is
// reported, the rates and totals are brought in line with CN, and a value
// that is not a number stops the run.
void Solver::full_exhausted() {
  print(m_, fortran_format("(1X,'*** NO CONVERGENCE IN KINEQL_FUL:',' NODE =',I8,' ITM =',I4,"
                           "',  TIME =',D12.4,' LTER =',I5,' NFAIL =',I3,' DIFMAX =',1P,D12.4)",
                           {c_.NP, c_.ITM, c_.TIME, LTER_, NFAIL_, DIFMAX_}));
  failure_is_final();
  converged_recompute();
  auto check = [&](int s) {
    if (!std::isfinite(CN(s)))
      stop_written(m_, "*** KINEQL_FUL: CONCENTRATION OF SPECIES " + std::to_string(s) +
                           " IS NOT A NUMBER AT NODE " + std::to_string(c_.NP) +
                           ", ITM = " + std::to_string(c_.ITM) +
                           ", TIME = " + fortran_format("(1P,E14.6)", {c_.TIME}) +
                           "\n Check the node's concentrations (" +
                           deck_named(m_, m_.fid.IUNIT_CHEM, "chemistry deck") +
                           ") and the reactions and rate constants of the " +
                           deck_named(m_, m_.fid.IUNIT_GEN, "general deck") +
                           ", or take a smaller OMEGAC");
  };
  for (int I = 1; I <= nocm_; ++I) check((*c_.ISCMI)(I));
  for (int I = 1; I <= nokiv_; ++I) check((*c_.ISKISI)(I));
  for (int I = 1; I <= nex_; ++I) check((*c_.ISEQXI)(I));
  for (int I = 1; I <= nus_; ++I) check((*c_.ISEQSI)(I));
  for (int I = 1; I <= neq_; ++I) check((*c_.ISEQVI)(I));
  for (int I = 1; I <= nmin_; ++I)
    if ((*c_.INDPS)(I) != 0) check((*c_.ISEQMI)(I));
}

// A failure that no other formulation takes up (that of the all-species form,
// or of the logarithmic form when it hands on to none, ISOLVR 2): the node
// keeps its last iterate and the run-wide record counts the node solve once.
void Solver::failure_is_final() {
  const bool last = form_ == Form::full || (form_ == Form::log && *c_.ISOLVR == 2);
  if (!last || failure_reported_) return;
  failure_reported_ = true;
  m_.nonconv.report("CHEMISTRY", "NODE SOLVE", std::max(c_.ITM, 0), c_.NP);
}

// ---------------------------------------------------------------- balance and switching

void Solver::converged_recompute() {
  activities(CN);
  if (form_ != Form::full) rebuild_complexed(false);
  rates();
  phase_totals();
}

void Solver::balance_test() {
  NSCH_ = 0;
  const int limit = allowance() + 1;
  const double eps = m_.solver_values.EPSM_C;
  for (int I = 1; I <= nocm_; ++I) {
    const int k = (*c_.ISCMI)(I);
    if (held(k) || k == ch_.LNE || ISCN(k, species::kType) > species::kSurfacePlane) continue;
    const double T = TOTAC(I), TM = (*c_.TMIN)(I);
    const double TOTACS = (*c_.TOTDC)(I) + (*c_.TOTNA)(I) + (*c_.TOTPC)(I) + (*c_.TOTSC)(I);
    const double DIF = std::fabs(TOTACS - T);
    const double REF = k == ch_.LNH ? std::fabs(T) : T;
    bool fail = DIF > 0.05 * std::fabs(T) && REF > 10.0 * TM && DIF > 2.0 * TM &&
                (REF > 100.0 * eps || DIF > z_.EPSC) && (k != ch_.LNH || DIF > z_.EPSC);
    if (!std::isfinite(TOTACS)) fail = true;
    if (!fail) continue;
    if (ISWCH_ == limit)
      print(m_, fortran_format("('MATERIAL BALANCE OF THE',I3,' COMPONENT IS NOT',' MAINTAINED.'/"
                               "' THEREFORE, A FALSE CONVERGENCE HAS',' BEEN REACHED DUE TO'/' "
                               "THE CONSTRAINT ON COMPLEXED',' SPECIES ----- STOP SIMULATION')",
                               {I}));
    ++NSCH_;
    (*c_.ICMN)(NSCH_) = I;
  }
}

void Solver::balance_report() {
  print(m_, fortran_format("(1X,'*** NO CONVERGENCE (MATERIAL BALANCE) IN KINEQL:','  ITM =',I4/"
                           "1X,'  TIME =',D12.4,'  KTER =',I4/1X,'  ITER =',I5,' NSCHP =',I4,'  "
                           "NSCH =',I4,'  ISWCH =',I5)",
                           {c_.ITM, c_.TIME, KTER_, ITER_, NSCHP_, NSCH_, ISWCH_}));
  print(m_, list_format({"NODE=", c_.NP}));
  for (int I = 1; I <= nocm_; ++I) {
    const double TOTACS = (*c_.TOTDC)(I) + (*c_.TOTNA)(I) + (*c_.TOTPC)(I) + (*c_.TOTSC)(I);
    const double DIF = std::fabs(TOTAC(I) - TOTACS);
    if (NSCHP_ > 0)
      print(m_, fortran_format("(/1X,'-- THE ',I4,'-TH COMPONENT IS THE ',I4,'-TH ORIGINAL',' "
                               "GLOBAL SPECIES')",
                               {I, (*c_.IDOLD)(I)}));
    print(m_, list_format({"DIF=", DIF, "  CN(I)=", CN(I)}));
    print(m_, fortran_format("('INPUT the',I3,'th TOTAL ANALY. CONC. TOTAC(I) =',1P,D12.5/1X,"
                             "'COMPUTED TOTAL ANALY. CONC. TOTACS =',1P,D12.5/)",
                             {I, TOTAC(I), TOTACS}));
    print(m_, "");
  }
  node_printout(c_.KPR0);
  *c_.ISOLVR = allowance() == 0 ? 2 : 1;
  print(m_, list_format({"GO SOLVING THE UNKONWNS WITH ALL SPECIES"}));
  failure_is_final();
}

Solver::Switch Solver::switching_step() {
  int& flag = *c_.ISOLVR;
  if (ISWCH_ > 1 || flag == 1 || flag == 2) {
    switch_basis(NSCHP_, 2);
    if (flag == 1) return Switch::early_return;
  }
  if (NSCH_ == 0) return Switch::leave;
  switch_basis(NSCH_, 1);
  if (flag == 1) return Switch::early_return;
  NSCHP_ = NSCH_;
  ++ISWCH_;
  return ISWCH_ <= allowance() + 1 ? Switch::next : Switch::leave;
}

// ---------------------------------------------------------------- transition and results

bool Solver::transition() {
  tables_may_change();
  if (c_.node_print > 0)
    print(m_, fortran_format("(1X,'ITM =',I4,',  TIME =',D12.4/1X,'KTER =',I4,'  ITER =',I4,'   "
                             "LTER =',I5/1X,' CONVERGENT SOLUTIONS HAVE BEEN OBTAINED WITH',I3,'  "
                             "PRECIPITATED SPECIES')",
                             {c_.ITM, c_.TIME, KTER_, ITER_, LTER_, precip_count_}));
  // the totals of the converged values stand unless a basis switch came since
  if (!totals_current_) phase_totals();
  if (nmin_ == 0) return false;
  ion_activity_products();
  if (c_.precip_listing != 0 && c_.NPRECI != 0) listing();
  INDEXX(static_cast<int>(c_.INDTB->extent(1)), nmin_, *c_.RIAP, *c_.INDTB);
  if (c_.ITM <= 1 && KTER_ == 1) undo_user_change();
  for (int I = 1; I <= nmin_; ++I) (*c_.ITCPS)(I) = (*c_.INDPS)(I);
  int change = 0;
  precipitation_set(change);
  recount();
  if (change == 0) return false;
  renumber();
  ++KTER_;
  if (KTER_ <= z_.NPCYL) return true;
  print(m_, fortran_format("(1X,'*** WARNING: THE MINERAL SET STILL CHANGES AFTER NPCYL CYCLES: "
                           "NODE =',I8,' ITM =',I4,' NPCYL =',I4)",
                           {c_.NP, c_.ITM, z_.NPCYL}));
  return false;
}

void Solver::undo_user_change() {
  tables_may_change();
  // only a change given back touches the species
  if (user_change_.active()) totals_current_ = false;
  user_change_.restore();
}

// ---------------------------------------------------------------- batch support

void Solver::activities(const RArr1& x) {
  totals_current_ = false;
  ACOEF(m_, x, *c_.VJ, ISCN, *c_.GAMA, ionic_, c_.powers);
  c_.ionic = ionic_;
  MODIFK(m_, *c_.EKQ, *c_.GAMA, ISCN, *c_.EKMQR, c_.powers);
  MODBFK(m_, *c_.BBK, *c_.FFK, *c_.GAMA, *c_.BKMKR, *c_.FKMKR, c_.powers);
}

void Solver::phase_totals() {
  TOTDNP(m_, CN, *c_.GAMA, ISCN, *c_.WTMOL, *c_.TOTDC, *c_.TOTNA, *c_.TOTPC, *c_.TOTSC);
  totals_current_ = true;
}

void Solver::node_printout(int level) {
  if (level == 0) return;
  const NodePrint p{TOTAC,    *c_.TOTDC, *c_.TOTNA, *c_.TOTPC, *c_.TOTSC, CN,      *c_.GAMA,
                    *c_.RATE, *c_.EKMQR, *c_.EKQ,   *c_.BBK,   *c_.BKMKR, *c_.FFK, *c_.FKMKR};
  m_.chemistry_services.LPOUT(m_, p, level, c_.ITM, c_.TIME);
}

void Solver::precipitation_set(int& change) {
  totals_current_ = false;
  m_.chemistry_services.NPPT(m_,
                             {ISCN, *c_.ICELI, *c_.IAP, *c_.AW, CW, *c_.GAMA, *c_.RIAP, *c_.INDTB,
                              *c_.ITCPS, *c_.INDPS, c_.NPRECI, precip_count_, change});
}

void Solver::dissolve() {
  totals_current_ = false;
  m_.chemistry_services.DISOLV(m_,
                               {c_.NPRECI, precip_count_, *c_.INDPS, *c_.ITCPS, *c_.ICELI, ISCN});
}

void Solver::switch_basis(int& count, int mode) {
  tables_may_change();
  totals_current_ = false;
  m_.chemistry_services.BASWIT(
      m_, {count, ISCN, *c_.ICELI, CN, JEQ, reason_, mode, {c_.ITM, ITER_, KTER_, ISWCH_, c_.NP}});
}

// ---------------------------------------------------------------- sensitivities

// The solver's arrays that the derivatives' evaluations write, kept before
// and given back after them (save false): the species, coefficients and
// corrected constants, the kinetic rates, the potentials and the totals.
void Solver::kept_arrays(bool save) {
  auto& w = m_.speciation_work;
  // each array over the entries the counts reach
  const int nosp = nosp_, noeqr = ch_.NOEQR, nokir = ch_.NOKIR, nads = ch_.adsorbent_count,
            nv = nocm_ + nokiv_;
  const std::pair<RArr1*, int> arrays[] = {{&CN, nosp},       {&CW, nosp},       {c_.GAMA, nosp},
                                           {c_.EKMQR, noeqr}, {c_.FKMKR, nokir}, {c_.BKMKR, nokir},
                                           {c_.RRATE, nokir}, {c_.AAA, nokir},   {c_.PRODF, nokir},
                                           {c_.PRODB, nokir}, {c_.PSIDA, nads},  {&TOTAC, nv}};
  std::size_t n = 0;
  for (const auto& [a, k] : arrays)
    n += static_cast<std::size_t>(std::clamp<long>(k, 0, a->size()));
  if (save) w.kept.resize(n);
  double* p = w.kept.data();
  for (const auto& [a, k] : arrays) {
    const auto size = static_cast<std::size_t>(std::clamp<long>(k, 0, a->size()));
    if (save)
      std::copy_n(a->data(), size, p);
    else
      std::copy_n(p, size, a->data());
    p += size;
  }
  if (save)
    kept_ionic_ = ionic_;
  else
    c_.ionic = ionic_ = kept_ionic_;
}

// The node at unknowns x + eps dx (rows 1..N_, concentrations): the species
// fixed by mass action and the activity coefficients brought to each other
// (two rounds: the coefficients move the constants, the complexed species
// the ionic strength), as the solver's iterate has them at its solution.
void Solver::tangent_state(const double* x, double eps, const double* dx) {
  const auto& w = m_.speciation_work;
  const IArr1& row = w.SROW;
  for (int r = 1; r <= N_; ++r) {
    const int s = row(r);
    CW(s) = CN(s) = x[r - 1] + eps * dx[r - 1];
  }
  // every state from the solution's coefficients (H+ enters the ionic
  // strength through its own coefficient): a function of x alone
  const auto nosp = static_cast<std::size_t>(std::clamp<long>(nosp_, 0, CN.size()));
  std::copy_n(w.kept.data() + 2 * nosp, nosp, c_.GAMA->data());
  for (int round = 0; round < 2; ++round) {
    activities(CW);
    if (form_ != Form::full) rebuild_complexed(false);
  }
}

// The residual of the present iterate into F (rows 1..N_).
void Solver::residual_into(double* F) {
  ReactionNode rn = reaction_node();
  auto& resid =
      form_ == Form::full ? m_.chemistry_services.RESIDU_FUL : m_.chemistry_services.RESIDU;
  resid(m_, rn);
  const RArr1& R = m_.state.chem.RE;
  for (int r = 1; r <= N_; ++r) F[r - 1] = R(r);
}

// d(S + P)(p, q) of the listed components at this node's solution.  The
// change of the unknowns under a unit change of total q solves the Newton
// system (assembled once at the solution, factored once) against the unit
// column of q's mass-balance row.  The Jacobian holds the activity
// coefficients fixed: the change is corrected by the residual's own change
// along it (coefficients and complexed species formed as the solver forms
// them) until the correction no longer moves the amounts.  The change of
// the unknowns then goes through the sorbed and precipitated species and
// their unit factors into the amounts.  Nothing is formed where the system
// is singular, an unknown at 0 would move, a sorbed or precipitated
// species is no unknown (a complexed one), or the corrections do not
// settle; the column of a component taken out for its empty total is not
// formed either.
void Solver::sensitivities() {
  constexpr double kEta = 1.0e-4;  // largest relative change of an unknown along a change
  // A round's correction errs by about its own relative size times itself:
  // the rounds end when one moves the amounts by at most kSettle of the
  // largest (at least kSmall), which leaves about 1e-7 of them.
  constexpr double kSettle = 3.0e-4, kSmall = 1.0e-3;
  constexpr int kRounds = 7;
  auto& w = m_.speciation_work;
  const auto& sens = w.sensitivity;
  const int N = N_;
  if (N < 1) return;
  const int cap = static_cast<int>(std::min(c_.ZM->extent(1), c_.ZM->extent(2)));
  if (w.SJ.extent(1) < cap) {
    w.SJ.allocate(cap, cap);
    for (RArr1* a : {&w.SVV, &w.SX, &w.SF0, &w.SF, &w.SDX, &w.SC}) a->allocate(cap);
    w.SINDX.allocate(cap);
    w.SROW.allocate(cap);
  }
  if (w.SP0.extent(1) < std::max(1, nocm_)) {
    w.SP0.allocate(std::max(1, nocm_));
    w.SP1.allocate(std::max(1, nocm_));
  }
  // the species of each unknown
  for (int r = 1; r <= N; ++r) w.SROW(r) = 0;
  for (int s = 1; s <= nosp_; ++s) {
    const int r = JEQ(s);
    if (r >= 1 && r <= N) w.SROW(r) = s;
  }
  for (int r = 1; r <= N; ++r)
    if (w.SROW(r) == 0) return;

  kept_arrays(true);
  fix_tables();
  bool ok = true;
  double* const x = w.SX.data();
  double* const F0 = w.SF0.data();
  double* const F = w.SF.data();
  double* const dx = w.SDX.data();
  double* const d = w.SC.data();
  for (int r = 1; r <= N; ++r) x[r - 1] = CN(w.SROW(r));
  // The base: the solution as the evaluations form it, and its Newton
  // system (after the residual, whose rates the Jacobian reads).
  tangent_state(x, 0.0, x);
  residual_into(F0);
  auto& jac = form_ == Form::full ? m_.chemistry_services.JACOB_FUL : m_.chemistry_services.JACOB;
  jac(m_, c_, ionic_);
  const RArr2& ZM = *c_.ZM;
  for (int j = 1; j <= N; ++j)
    for (int i = 1; i <= N; ++i) w.SJ(i, j) = ZM(i, j);
  double det = 0.0;
  const LuOutcome lu = lu_determinant(w.SJ.data(), N, static_cast<int>(w.SJ.extent(1)),
                                      w.SVV.data(), w.SINDX.data(), det);
  if (lu.zero_row || lu.floored) ok = false;
  // b := A^-1 b with the factors
  auto solve = [&](double* b) {
    const RArr2& A = w.SJ;
    for (int i = 1; i <= N; ++i) {
      const int ip = w.SINDX(i);
      double sum = b[ip - 1];
      b[ip - 1] = b[i - 1];
      for (int j = 1; j < i; ++j) sum -= A(i, j) * b[j - 1];
      b[i - 1] = sum;
    }
    for (int i = N; i >= 1; --i) {
      double sum = b[i - 1];
      for (int j = i + 1; j <= N; ++j) sum -= A(i, j) * b[j - 1];
      b[i - 1] = sum / A(i, i);
    }
  };
  // the largest change of an unknown relative to its value (an unknown at 0
  // that would move: none, the sign would go)
  auto relative = [&](const double* v) {
    double big = 0.0;
    for (int r = 1; r <= N; ++r) {
      if (v[r - 1] == 0.0) continue;
      if (!(x[r - 1] > 0.0)) return std::numeric_limits<double>::infinity();
      big = std::max(big, std::abs(v[r - 1]) / x[r - 1]);
    }
    return big;
  };

  // The amounts' change along a change of the unknowns: each listed
  // component's sorbed and precipitated species, coefficient times unit
  // factor times concentration, the aqueous factor (adsorbed species and
  // minerals) the water's concentration times its molecular weight and
  // CUNIT.  Only where every such species is an unknown or held (a
  // complexed one would need its mass-action law): else nothing is formed.
  auto& chain = w.chain;
  chain.clear();
  const int water = ch_.water_species, air = ch_.air_species;
  const int water_row = water >= 1 && water <= nosp_ ? JEQ(water) : 0;
  const double water_factor = water >= 1 && water <= nosp_ ? (*c_.WTMOL)(water)*ch_.CUNIT : 0.0;
  const double aqueous = water >= 1 && water <= nosp_ ? CN(water) * water_factor : 1.0;
  bool chained = water_row <= N;
  for (int p = 1; p <= sens.count && chained; ++p) {
    const int Kp = (*sens.listed)(p);
    for (int k = 1; k <= (*c_.NSPCM)(Kp) && chained; ++k) {
      const int j = (*c_.MGSCM)(k, Kp);
      const int t = ISCN(j, species::kType);
      if (!(t == 4 || (t > 500 && t < 700))) continue;
      const int r = JEQ(j) >= 1 && JEQ(j) <= N ? JEQ(j) : 0;
      if (r == 0 && !held(j)) {
        chained = false;
        break;
      }
      const bool own = j == water || j == air || (t >= 601 && t <= 699);
      chain.push_back({p, r, (*c_.SPCCM)(k, Kp), own ? 1.0 : aqueous, own ? 0.0 : CN(j)});
    }
  }
  // v(p) := the change of the p-th listed amount along dx
  auto chained_change = [&](const double* v, double* out) {
    for (int p = 1; p <= sens.count; ++p) out[p - 1] = 0.0;
    const double dw = water_row >= 1 ? v[water_row - 1] * water_factor : 0.0;
    for (const auto& e : chain) {
      const double dc = e.row >= 1 ? v[e.row - 1] : 0.0;
      out[e.p - 1] += e.a * (e.factor * dc + e.value * dw);
    }
  };
  double* const now = w.SP1.data();
  double* const before = w.SP0.data();
  if (!chained) ok = false;

  for (int q = 1; q <= sens.count && ok; ++q) {
    const int K = (*sens.listed)(q);
    const int s = (*c_.ISCMI)(K);
    for (int p = 1; p <= sens.count; ++p) (*sens.dSP)(p, q, c_.NP) = 0.0;
    // A component the batch driver took out of the solve for a total of 0
    // or below (held in the node's copy of the species table, not in the
    // run's) comes back with any total above: its column is no derivative
    // of this system.  Another held component's total enters no row: its
    // amounts do not move.
    if (held(s) && !species::is_held(m_.state.chem.ISCN, s)) continue;
    if (held(s) || ISCN(s, species::kType) > species::kSurfacePlane) {
      (*sens.formed)(q, c_.NP) = 1;
      continue;
    }
    for (int r = 1; r <= N; ++r) dx[r - 1] = r == K ? -1.0 : 0.0;
    solve(dx);
    // Each round: the residual's change along (dx, 1) by central
    // differences (the node at x -+ eps dx, the total at -+ eps), whose
    // remainder corrects dx, and the amounts' change along dx.
    chained_change(dx, before);
    bool settled = false;
    for (int k = 0; k < kRounds && !settled; ++k) {
      const double size = relative(dx);
      if (!(size > 0.0) || !std::isfinite(size)) break;
      const double eps = kEta / size, total = TOTAC(K);
      tangent_state(x, eps, dx);
      TOTAC(K) = total + eps;
      residual_into(F);
      tangent_state(x, -eps, dx);
      TOTAC(K) = total - eps;
      residual_into(d);
      TOTAC(K) = total;
      for (int r = 1; r <= N; ++r) d[r - 1] = (F[r - 1] - d[r - 1]) / (2.0 * eps);
      solve(d);
      for (int r = 1; r <= N; ++r) dx[r - 1] -= d[r - 1];
      chained_change(dx, now);
      double moved = 0.0, largest = kSmall;
      for (int p = 1; p <= sens.count; ++p) {
        moved = std::max(moved, std::abs(now[p - 1] - before[p - 1]));
        largest = std::max(largest, std::abs(now[p - 1]));
        before[p - 1] = now[p - 1];
      }
      if (!std::isfinite(moved) || !std::isfinite(largest)) break;
      settled = moved <= kSettle * largest;
    }
    if (!settled) {
      ok = false;
      break;
    }
    for (int p = 1; p <= sens.count; ++p) (*sens.dSP)(p, q, c_.NP) = before[p - 1];
    (*sens.formed)(q, c_.NP) = 1;
  }
  kept_arrays(false);
  tables_may_change();
  // a column that did not settle leaves the node's other columns in doubt
  if (!ok)
    for (int q = 1; q <= sens.count; ++q) (*sens.formed)(q, c_.NP) = 0;
}

void Solver::results() {
  RArr2& RATEP = *c_.RATEP;
  for (int I = 1; I <= nosp_; ++I) {
    RATEP(c_.NP, I) = 0.0;
    if (species::is_solid(ISCN, I)) RATEP(c_.NP, I) = (CN(I) - CP(I)) * rate_factor_;
  }
  if (c_.node_print != 0)
    print(m_, fortran_format("('1'/1X,'** CONGRATULATIONS! ITM =',I4,', TIME =',D12.4/1X,' KTER "
                             "=',I4,' ITER =',I4,' LTER =',I5)",
                             {c_.ITM, c_.TIME, KTER_, ITER_, LTER_}));
  double CF1 = 0.0, CF2 = 0.0;
  CNUT2CF(m_, *c_.WTMOL, CN, CF1, CF2);
  for (int i = 1; i <= nocm_; ++i) {
    if (!held((*c_.ISCMI)(i))) continue;
    double t = 0.0;
    for (int k = 1; k <= (*c_.NSPCM)(i); ++k) {
      const int s = (*c_.MGSCM)(k, i);
      const double F = species_factor(m_, s, ISCN(s, species::kType), CF1, CF2);
      const double a = (*c_.SPCCM)(k, i);
      if (s == ch_.LNH)
        t += a * F * CN(s) / (*c_.GAMA)(s);
      else if (s != ch_.LNE)
        t += a * F * CN(s);
    }
    TOTAC(i) = t;
  }
}

}  // namespace

void KINEQL(Model& m, SpeciationCall& c) { Solver(m, c, Form::plain).run(); }
void KINEQL_LOG(Model& m, SpeciationCall& c) { Solver(m, c, Form::log).run(); }
void KINEQL_FUL(Model& m, SpeciationCall& c) { Solver(m, c, Form::full).run(); }

void register_solver_services(ChemistryServices& s) {
  s.KINEQL = KINEQL;
  s.KINEQL_LOG = KINEQL_LOG;
  s.KINEQL_FUL = KINEQL_FUL;
}

ReactionNode speciation_node(const SpeciationCall& c, double ionic) {
  ReactionNode n;
  n.CW = c.CW;
  n.CWLOG = c.CWLOG;
  n.CP = c.CP;
  n.CPLOG = c.CPLOG;
  n.GAMA = c.GAMA;
  n.ISCN = c.ISCN;
  n.DTI = c.DTI;
  n.node = c.NP;
  n.IB = c.node_code;
  n.p = c.compress_term;
  n.q = c.moisture_term;
  n.I = ionic;
  n.TIME = c.TIME;
  return n;
}

}  // namespace qwm
