#pragma once
// Values of the general input deck as its readers store them.
//
// The process switches KMODF, KMODC, KMODT, KMODM and KCWOF live in
// GENERAL_VARIABLES, the velocity lumping indicators IVML and IVMLF in
// VAR_IVML_IVMLF, the tracking sub-grid counts NSEXW and NSEXWF in VAR_NSEXW,
// the acceleration of gravity GRAV in VAR_GRAV, DELT0, IBFRST and IALTF with
// the set-up driver's values, and the arrays (KPR, KDSK, TDTCH, NODEP, PROPF,
// SPP, KSP, HO, PROP, PROPKD, PROPT) in the model state.  Everything else
// that the first four sections read is here.  A value whose record is absent
// from the deck keeps 0.
#include <string>

namespace qwm {

struct InputOptions {
  // -- title record
  int NPROB = 0;      // problem number, at least 1
  std::string TITLE;  // title of the run, 70 characters as read

  // -- first general record (besides the process switches)
  int IITR = 0, INTER = 0, ICOND = 0, NQWMI = 0, IGEOM = 0, IBUG = 0, ICHNG = 0;
  int IOPQWM = 0;  // chemistry edition: 0 full reaction network, 1 special edition
  int IOPCHN = 0;  // 1: species mass fluxes are computed and written

  // -- heat constants (heat on)
  double SPHTW = 0.0;   // specific heat of groundwater
  double GASCNT = 0.0;  // ideal gas constant

  // -- coupling loop
  int NITFTS_STEADY = 0, NITFTS_TRANSIENT = 0;
  double OMEFT_STEADY = 0.0, OMEFT_TRANSIENT = 0.0;

  // -- flow block (flow on)
  int LGRNF = 0;   // -1 conservative, 0 advective, 1 Lagrangian-Eulerian flow form
  int LGRNF2 = 0;  // variant of the flow element equations (0, 1, 2)
  int IWETF = 0, IOPTIMF = 0;
  double APHAGF = 0.0;
  int TRKPF = 0;  // flow tracking mode (2: second mode)
  int NCYLF = 0, NITERF = 0, NPITERF = 0, KGRAV = 0;
  int IPNTSF = 0;  // flow matrix-solver code
  int ILUMPF = 0, IMIDF = 0, KSSF = 0, KSTRF = 0, NSTRF = 0, IQUARF = 0;
  double TOLAF = 0.0, TOLBF = 0.0, WF = 0.0, WVF = 0.0, OMEF = 0.0, OMIF = 0.0, CNSTKR = 0.0;

  // -- transport block (chemistry on)
  int NSTR = 0, KSTR = 0, KSS = 0, NITER = 0, NPITER = 0;
  int IMID = 0, IWET = 0, ILUMP = 0, IOPTIM = 0;
  int IPNTS = 0;  // heat and transport matrix-solver code
  int LGRN = 0, IQUAD = 0, IDTI = 0;
  int IALT = 0;  // -1 as read becomes 0, with IMOBKV = 1
  int ILEBF = 0, IDRNRL = 0;
  int LGRNT = 0;  // heat form: -1 conservative, 0 advective, 1 Lagrangian-Eulerian
  double W = 0.0, WV = 0.0, OME = 0.0, OMI = 0.0, TOLA = 0.0, TOLB = 0.0, APHAG = 0.0;
  int IAPC = 0;
  double TOLAT = 0.0, TOLBT = 0.0;
  int TRKPT = 0;  // heat and transport tracking mode
  // immobile-kinetic-variable switch derived from IALT (the driver's IALTF)
  int IMOBKV = 0;

  // -- solver record (a solver code above 2)
  int KNORMP = 0;
  double ENORMP = 0.0, OMSSOR = 0.0;

  // -- time control
  int NTIF = 0, NTI = 0;
  int NTIMES = 0;  // max(NTIF, NTI)
  double DELT = 0.0, CHNG = 0.0, DELMAX = 0.0;
  double TMAX = 0.0;  // 1.0e99 when the deck gives 0 or less
  int NTIPRT = 0, NTISTO = 0;
  int KPR0 = 0, KDSK0 = 0;  // print and disk flags of step 0
  int reset_times_given = 0;
  int NDTCHG = 0;  // entries of TDTCH, the closing 1.0e99 included

  // -- chemical print nodes
  int NCPRT = 0;  // (node, indicator) pairs given

  // -- materials
  int NMAT = 0;
  int NMPPMf = 0, KCP = 0, NSPPM = 0;
  double HO = 0.0;  // reference pressure head, spread over the nodal array HO
  int NMPPM = 0, NMPPMT = 0;
  int IOPSRB = 0, IOPSFM = 0;  // isotherm and decay form of the special edition
};

}  // namespace qwm
