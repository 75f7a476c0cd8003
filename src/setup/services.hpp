#pragma once
// The routines of other subsystems that the set-up order and the executive
// call, reached through two tables so that each can be run and checked on its
// own.  A routine whose subsystem is not built yet is a stand-in.
//
// Filling the tables: main starts from reporting stand-ins and lets every
// built area put its real routines in, one registration function per area
// (register_input_services, register_executive_services, ...), listed in
// app/services.cpp.  Tests start from recording stand-ins (the Model's
// default) and put in fakes or real routines as they need.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/array.hpp"

namespace qwm {

struct Model;

struct SetupServices {
  using Fn = std::function<void(Model&)>;
  // general deck, mesh and geometry
  Fn READGENERAL_01_NUM, READ_MESH_FILE, GET_MTRX_BAND, READGENERAL_02_TIME, READGENERAL_03_CPRT,
      READGENERAL_04_MATRL, READGENERAL_05_SPECIS, READGENERAL_06_RXNET, READGENERAL_07_CM,
      READGENERAL_08_ZRX_NUM, READGENERAL_09_WTMOL, LNDGEN, CONECT, SURF;
  // decomposition of the reaction network
  Fn PREPOS_01_DCOMP, PREPOS_02_PDCOMP, PREPOS_03_EQV, PREPOS_04_MASSACT, PREPOS_05,
      PREPOS_06_KM, PREPOS_07_SP, PREPOS_08_IMOBL;
  // initial and boundary conditions
  Fn FIDAT, FSSDAT, FBCDAT, IDAT, SSDAT, BCDAT, TIDAT, TSSDAT, TBCDAT;
  // fluid properties and nodal values
  Fn RHOMU0, NODVA0, NODVA1, NODVA2, NODVA3, NODVA4, NODVA5;
  // output, run records and restart
  Fn RESTART_SETUP, INPUT_CHEMWOFLOW, FRESH_CPUTIME_RECORD, SETUP_ITER_MESSAGE,
      GET_OUTPUT_VARIABLE_LIST;
  // linear-elastic geomechanics input
  Fn PRE_GMECH_LINR, SOILPROPND_LINR;
  // the executive
  Fn QWM43;
};

// The routines the executive calls.  Each entry takes the Model and the
// values that differ from call to call; everything else the routine reads
// from the Model.  Arrays that the executive owns for the whole run (its work
// arrays) are handed over as arguments.
struct ExecutiveServices {
  using Fn = std::function<void(Model&)>;
  template <class... A> using F = std::function<void(Model&, A...)>;

  // -- run records, output and restart
  F<int, std::string_view> GET_RUNTIME_RECORD;            // event code, 8-character marker
  F<int, int, double, double> ITER_COUNTER_GEN;          // event, count, residual, difference
  F<int, int, double> CHK_FOR_BINOUT;                    // step, last step, end time
  // SATRNG, PROSTY_C, FMASS, kind (1, 2, 3 set-up records; 0 as decided)
  F<const RArr1&, const RArr1&, const RArr3&, int> OUTPUT_BINARY;
  F<double&, double&, int&> RESTART_TIME;                // TIME, DELT, KDTCH replayed in place
  Fn EXECUTE_RESTART;
  Fn RESTART_NODE_CHEMISTRY;  // the node chemistry's start values and mineral sets
  Fn INPUT_CHEMWOFLOW;

  // -- flow drivers, properties and budget
  F<int, double, int, int&> HYDROS;                      // ITIME, TIME, ICOUPL, flow-solve counter
  F<int, double, int, int&> HYDROT;                      // ITIME, TIME, ICOUPL, flow-solve counter
  F<int, const RArr2&, RArr2&> RHOMU0;                   // ICOUPL, concentrations, density out
  F<int> SROSTR;                                         // ICOUPL
  Fn SPROP, VELT, FSFLOWPRE, CALKD;
  F<int> FSFLOW;                                         // stage: -1 initial, 0 steady, 1 step
  // title (32 characters), TIME, print flag, table counter, flow-table counter, step
  F<std::string_view, double, int, int&, int&, int> FPRINT;

  // -- reached by the flow drivers
  F<RArr2&, RArr1&> FASEMB;                              // CMATRX, RLD assembled (storage by IPNTSF, LGRNF)
  Fn FASEMB_LGRN;                                        // RLGRNP columns 1, 2 from HSTAR, HP, HW, DTI
  F<double, int> AFABTA_H;                               // W, KSS (0: new velocity alone); into WETAB
  F<const RArr2&, const RArr1&> FBCMTRX;                 // CMATRX, RLD whose boundary rows are saved
  F<RArr2&, RArr1&, const RArr1&, double> FBC;           // CMATRX, RLD, old heads, W
  F<RArr2&, RArr1&, const RArr1&, double> FBC_1;         // CMATRX, RLD, old heads (HP or HSTAR), W
  F<int&> BCPREP;                                        // NCHG: -1 in integrates only; out switched nodes
  Fn ADVBC_H;                                            // Lagrangian heads at the boundary nodes of HSTAR
  Fn NODVA6, NODVA7, NODVA8, QL_LE;                      // advective-form terms at the working head HW
  Fn GNTRAK_H;                                           // HSTAR := HP at departure points over DELT
  F<int> INTPK_H;                                        // column c: RLGRNP(:, c) into RLGRNR(:, c)

  // -- velocities and nodal projections
  Fn NODVA0, NODVA2, NODVA4, GRDROV, MVELT, GET_DSPLMT_F;
  F<RArr3&> MVELT_SP;                                    // FMASS
  F<int> AFABTA;                                         // selector: 2 transport, 3 heat
  F<int> ADVWRK;                                         // work mesh: 1 flow, 2 heat and transport

  // -- heat
  Fn DISPT, HEATS;
  F<double, int, int> HEATT;                             // TOLSOL, step, KPRNT
  // TIME, print flag, table counter, heat-table counter, step
  F<double, int, int&, int&, int> TPRINT;
  // TIME, print flag, table counter, step, transport-iteration count
  F<double, int, int&, int, int> PRINTT;

  // -- reactive transport
  F<double, int&, int, int, double> CHEMIS;              // TOLSOL, iteration counter, step, KPRNT, TIME
  F<double, int&, int> CHEMIS_S;                         // TOLSOL, iteration counter, step
  F<double, int&, int, double> CHEMIT;                   // TOLSOL, iteration counter, step, TIME
  F<double, int&, int> CHEMIT_S;                         // TOLSOL, iteration counter, step
  Fn EQ_RATE_X;
  F<int> SFLOW;                                          // stage

  // -- geomechanics
  F<RArr1&, RArr1&> SATURATION_FLOW;                     // PROSTY_C, SATRNG
  F<RArr1&> SATURATION_C;                                // SATRNG
  // TIME, SATRNG, PROSTY_C, TNODEGM, TTOTALGM, PWP, SWLP, TERML_P
  F<double, const RArr1&, const RArr1&, RArr3&, RArr3&, RArr1&, RArr1&, RArr1&> GMECH_LINR;

  // -- stretches of the executive built with the chemistry
  Fn CHEM_VALUES_COUPLED_START;                          // flow-side chemistry values at time 0
  F<double> CHEM_VALUES_FULL_START;                      // TIME (0)
  F<double> CHEM_VALUES_STEP;                            // TIME of the new level
  F<RArr2&> TRANSPORT_START_STATE;                       // THPRP
  // THPRP, FMASS, transport-iteration counter, table counter
  F<RArr2&, RArr3&, int&, int&> INITIAL_CHEMICAL_STATE;
};

// Tables of stand-ins only.  A recording stand-in appends "NAME v1 v2 ..."
// (its scalar arguments) to Model::seam_log.  A reporting stand-in does the
// same and, the first time a routine is reached, notes it in
// Model::not_built and writes " NOTE: <NAME> IS NOT BUILT YET; SKIPPED" to
// the console and the main printout.
SetupServices recording_services();
SetupServices reporting_services();
ExecutiveServices recording_executive_services();
ExecutiveServices reporting_executive_services();
// Stand-ins that do nothing at all (benchmarks of the executive's own work).
ExecutiveServices silent_executive_services();

}  // namespace qwm
