#pragma once
// The chemistry routines that other chemistry stages call, reached through
// one table so that each stage can be built and checked on its own (the
// executive's entries into the chemistry are in ExecutiveServices).
//
// The table is generated from one list, setup/services/chemistry.def, as
// the other service tables are (setup/services.hpp); each stage's area puts
// its real routines in with a registration function of its own, listed in
// app/services.cpp.  A stage calls another stage's routines through the
// table (so that a test can put a fake in their place); a stage's own
// routines call each other directly, and a few entries are filled for
// benchmarks and tests that reach a routine as another stage would.
#include <functional>

#include "core/array.hpp"
#include "core/column_view.hpp"
#include "setup/node_chem_work.hpp"
#include "setup/services.hpp"

namespace qwm {

struct Model;
struct ReactionNode;  // setup/reaction_node.hpp

// The mass-action tables a user law rebuilds a species from its components
// with (the law's calls below list them in this order).
struct LawGatherTables {
  const RArr1& EKMQR;
  const IArr2& ISCN;
  const IArr1& NSPQR;
  const IArr2& MGSQR;
  const RArr2& STCQR;
};

// One call of a user rate law (RUSRLW, RUSRLW_LOG): the rate of kinetic
// reaction r under its user rate law (KRTYP(r) 4 to the library's last, see
// input/user_law_reads.hpp) at the time t into RRATE(r), nothing else
// written.  ISOLVR is the active formulation (0 plain, 1 every species its
// own unknown, 2 log): with 1 a species fixed by a mass-action equilibrium
// is taken as it is, otherwise rebuilt from its components.  A law not of
// the user family writes nothing; a type beyond the last, or a rate that is not finite,
// stops the run.
struct RateLawCall {
  int r;
  const RArr1& CW;  // one node's concentrations by species; RUSRLW_LOG: their log10, CWLOG
  const IArr1& KRTYP;
  const IArr1& NSPLAW;  // species per law
  const IArr2& IGSLAW;  // the law's species
  const RArr2& PARLAW;  // the law's parameters
  double t;
  LawGatherTables tables;
  int ISOLVR;
  RArr1& RRATE;
};

// One call of a user mass-action law (USERMA, USERMA_LOG): the residual R of
// law p (NSPUS(p) - 1 species MGSUS(1.., p), parameters PARUS(1.., p)) of
// type ITYPE (-4 linear, -5 Freundlich, -6 Langmuir; -3 and above give 0;
// -7 and below, or a residual that is not finite, stop the run).
struct MassActionCall {
  int p;
  const IArr1& NSPUS;
  const IArr2& MGSUS;
  const RArr2& PARUS;
  const RArr1& CW;  // USERMA_LOG: CWLOG
  int ITYPE;
  LawGatherTables tables;
  int ISOLVR;
  double& R;
};

// One call of a replacement value (EMIN_KIS, EMIN_INEX, EMIN_EQS): the value
// U to put in place of a non-positive Newton update of species i, which
// belongs to kinetic variable k (EMIN_KIS), is ion-exchange species k
// (EMIN_INEX) or user mass-action species k (EMIN_EQS).  D and B are the
// species' row of the Newton system as the solver stored it (COFLC columns 1
// and 2): its diagonal entry, and its right side less the other unknowns'
// updates.
struct ReplacementCall {
  int k;
  int i;
  double D, B;
  double& U;
};

// One call of RESIDU_KIS: the residual R of kinetic variable kv on the
// values CWLCL (previous CPLCL) of its species, in their order in the
// variable's list.
struct KineticResidualCall {
  int kv;
  const RArr1& CWLCL;
  const RArr1& CPLCL;
  double& R;
};

struct ChemistryServices {
  using Fn = std::function<void(Model&)>;
  template <class... A>
  using F = std::function<void(Model&, A...)>;

  // The entries of the user rate laws and mass-action laws (RateLawCall,
  // MassActionCall above).
  using UserRateLaw = F<const struct RateLawCall&>;
  using UserMassAction = F<const struct MassActionCall&>;

  // One transported variable's nodal columns as a generator reads them:
  // views into the caller's tables (extent MAXNP).  A generator reads only
  // the columns its form uses: EQNGEN_P COLD, CSTAR, RLD, RLGRNR; EQNGEN_S
  // all but RLGRNR; EQNGENL_F COLD, POLD, SOLD, TP; EQNGENL_P COLD.
  struct TransportColumns {
    View1<const double> COLD, CSTAR, P, POLD, RLD, S, SOLD, TP;
    View2<const double> RMTRX;   // (MXJBD, MAXNP): the variable's own matrix
    View2<const double> RLGRNR;  // (MAXNP, 2): tracked old-time values
  };
  // One call of a generator (EQNGEN_F, EQNGEN_P, EQNGEN_S).
  struct GeneratorCall {
    const TransportColumns& columns;
    int KSS;              // <= 0: steady
    double W, WV;         // time weights of the operator and of the velocity
    const IArr1& INFVBC;  // 1 at variable-side nodes where water enters
  };

#define QWM_SERVICE QWM_SERVICE_MEMBER
#include "setup/services/chemistry.def"
#undef QWM_SERVICE
  template <class Visit>
  void for_each(Visit&& visit_) {
#define QWM_SERVICE QWM_SERVICE_VISIT
#include "setup/services/chemistry.def"
#undef QWM_SERVICE
  }
};

// Variable K's columns as the generators read them (new- and old-time forms).
ChemistryServices::TransportColumns transport_columns(const Model& m, int K);

// The table of recording stand-ins, as for the other service tables.
ChemistryServices recording_chemistry_services();

}  // namespace qwm
