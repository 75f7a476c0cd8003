// First section of the general deck: title, process switches and the
// numerical controls of the coupling loop, flow, transport and heat.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>

#include "core/listread.hpp"
#include "input/general_deck.hpp"
#include "quadrature/element_types.hpp"
#include "setup/model.hpp"
#include "setup/solver_codes.hpp"
#include "solvers/selection.hpp"

namespace qwm {

using general_deck::Echo;

namespace {

// The real items of an iteration record: a time weight lies in 0 .. 1, a
// relaxation factor is positive, an error allowance not negative (0 asks
// for the iteration limit), and every value is finite (the reader refuses NaN and Inf text;
// the check keeps the record safe however it is filled).
enum class Range { kFinite, kWeight, kPositive, kNotNegative };
struct RealItem {
  const char* name;
  double value;
  Range range;
};
void check_real_items(Model& m, const general_deck::DeckPlace& at,
                      std::initializer_list<RealItem> items) {
  for (const RealItem& it : items) {
    const double v = it.value;
    const char* fault = nullptr;
    if (!std::isfinite(v))
      fault = " IS NOT FINITE";
    else if (it.range == Range::kWeight && !(v >= 0.0 && v <= 1.0))
      fault = " IS OUTSIDE 0 .. 1";
    else if (it.range == Range::kPositive && !(v > 0.0))
      fault = " IS NOT POSITIVE";
    // A relaxation below 1.0E-99 (counted as zero elsewhere) shrinks the
    // iterate to nothing and overflows the relative change divided by it.
    else if (it.range == Range::kPositive && v < 1.0E-99)
      fault = " IS BELOW 1.0E-99 (POSITIVE, AT LEAST 1.0E-99)";
    else if (it.range == Range::kNotNegative && !(v >= 0.0))
      fault = " IS NEGATIVE";
    if (!fault) continue;
    general_deck::DeckPlace place = at;
    place.item = it.name;
    general_deck::refuse_value(m,
                               std::string(it.name) + fortran_format("(' =',1PE13.5)", {v}) + fault,
                               place);
  }
}


// Title line: the problem number in columns 1-5, the title in 6-75.
void read_title(Model& m, Echo& echo) {
  Unit& u = general_deck::deck(m);
  auto& o = m.opt;
  const std::string line = read_fixed_text(u, 80, "NPROB, TITLE");
  o.NPROB = general_deck::read_integer_field(u, std::string_view(line).substr(0, 5), "NPROB");
  o.TITLE = line.substr(5, 70);
  echo.fmt("(2X,'PROBLEM',I5/1X,A70/)", {o.NPROB, o.TITLE});
  if (o.NPROB < 1) {
    general_deck::refuse(m, fortran_format("(1X,A,I0,A)", {"*** ERROR: PROBLEM NUMBER NPROB = ",
                                                           o.NPROB, " IS BELOW 1  STOP ***"}) +
                                "\n The value comes from " + source_place(u, u.line_number()) +
                                ", columns 1-5, item NPROB");
  }
}

void read_switches(Model& m, Echo& echo) {
  Unit& u = general_deck::deck(m);
  auto& g = m.gen;
  auto& o = m.opt;
  ListRead{u}(g.KMODF, "KMODF")(g.KMODC, "KMODC")(o.IITR, "IITR")(o.INTER, "INTER")(
      o.ICOND, "ICOND")(o.NQWMI, "NQWMI")(o.IGEOM, "IGEOM")(o.IBUG, "IBUG")(o.ICHNG, "ICHNG")(
      g.KMODT, "KMODT")(o.IOPQWM, "IOPQWM")(o.IOPCHN, "IOPCHN");
  echo.empty();
  echo.fmt("(1X,A,I2,A,I2,A,I2,A,I2,A,I2,A,I2,A,I2,A,I2,A,I2,A,I2,A,I2,A,I2)",
           {"KMODF =",    g.KMODF, "  KMODC =",  g.KMODC,  " IITR   =",  o.IITR,
            "  INTER  =", o.INTER, "ICOND =",    o.ICOND,  "  NQWMI =",  o.NQWMI,
            " IGEOM  =",  o.IGEOM, "  IBUG   =", o.IBUG,   "ICHNG =",    o.ICHNG,
            "  KMODT =",  g.KMODT, " IOPQWM =",  o.IOPQWM, "  IOPCHN =", o.IOPCHN});
  // Chemistry has a transport driver for the full reaction network (0) and
  // for the path without reactions (1) only.
  if (g.KMODC == 1 && o.IOPQWM != 0 && o.IOPQWM != 1) {
    general_deck::refuse(m, fortran_format("(1X,A,I0,A)",
                                           {"*** ERROR: IOPQWM = ", o.IOPQWM,
                                            " IS NEITHER 0 NOR 1 WITH KMODC = 1"
                                            " (GENERAL DECK, FIRST RECORD)  STOP ***"}));
  }
  echo.blank();
  ListRead{u}(g.KMODM, "KMODM");
  if (g.KMODT == 1) {
    ListRead heat{u};
    heat(o.SPHTW, "SPHTW")(o.GASCNT, "GASCNT");
    echo.blank();
    echo.real(6, "SPECIFIC HEAT OF GROUNDWATER, SPHTW . . . . . . .", o.SPHTW);
    echo.real(6, "IDEAL GAS CONSTANT, GASCNT  . . . . . . . . . . .", o.GASCNT);
    echo.empty();
    // The water's heat capacity scales the heat storage and advection.
    check_real_items(m, general_deck::place_of(u, heat, ""),
                     {{"SPHTW", o.SPHTW, Range::kNotNegative}});
  }
}

void read_coupling(Model& m, Echo& echo) {
  Unit& u = general_deck::deck(m);
  auto& o = m.opt;
  read_fixed_text(u, 80, "heading line");
  ListRead{u}(o.NITFTS_STEADY, "NITFTS_STEADY")(o.NITFTS_TRANSIENT, "NITFTS_TRANSIENT")(
      o.OMEFT_STEADY, "OMEFT_STEADY")(o.OMEFT_TRANSIENT, "OMEFT_TRANSIENT");
  echo.blank();
  echo.integer(1, "NO. OF ITERATIONS FOR FLOW AND TRANSPORT STEADY . . ", o.NITFTS_STEADY);
  echo.integer(1, "NO. OF ITERATIONS FOR FLOW AND TRANSPORT TRANSIENT. ", o.NITFTS_TRANSIENT);
  echo.real_short("ITERATION PARAMETER FOR FLOW AND TRANSPORT STEADY . ", o.OMEFT_STEADY);
  echo.real_short("ITERATION PARAMETER FOR FLOW AND TRANSPORT TRANSIENT", o.OMEFT_TRANSIENT);
  echo.empty();
  echo.empty();
  read_fixed_text(u, 80, "heading line");
}

// The sub-division counts of a tracking work sub-mesh: each at least 1, and
// a sub-mesh that fits the array-size file's MXTRK1 (sub-nodes) and MXTRK2
// (sub-elements) for either element kind (the mesh, read later, decides the
// kind; the tracking set-up checks the kind it builds).
void check_track_counts(Model& m, const char* name, const IArr1& n) {
  for (int k = 1; k <= m.gen.NDIM; ++k)
    if (n(k) < 1)
      general_deck::refuse(m, " ERROR: " + std::string(name) + "(" + std::to_string(k) +
                                  ") = " + std::to_string(n(k)) +
                                  " - A SUB-DIVISION COUNT MUST BE AT LEAST 1");
  const long long n1 = n(1), n2 = n(2);
  const long long nodes = std::min((n1 + 1) * (n2 + 1), (n1 + 1) * (n1 + 2) / 2);
  const long long subs = std::min(n1 * n2, n1 * n1);
  auto refuse = [&](long long need, const char* what, const char* max_name, int max) {
    general_deck::refuse(m, " ERROR: " + std::string(name) + " = " + std::to_string(n1) + " " +
                                std::to_string(n2) + " NEEDS " + std::to_string(need) + " " + what +
                                ", MORE THAN " + max_name + " = " + std::to_string(max));
  };
  if (nodes > m.maxima.MXTRK1) refuse(nodes, "SUB-NODES", "MXTRK1", m.maxima.MXTRK1);
  if (subs > m.maxima.MXTRK2) refuse(subs, "SUB-ELEMENTS", "MXTRK2", m.maxima.MXTRK2);
}

void read_flow_block(Model& m, Echo& echo) {
  Unit& u = general_deck::deck(m);
  auto& o = m.opt;
  auto& nsexwf = m.addon.nsexw.NSEXWF;
  ListRead form(u);
  form(o.LGRNF, "LGRNF");
  const auto lgrnf_at = general_deck::place_of(u, form, "LGRNF");
  form(o.LGRNF2, "LGRNF2");
  const auto lgrnf2_at = general_deck::place_of(u, form, "LGRNF2");
  // Forms, boundary forms and loop counts that the flow drivers cannot run.
  auto refuse_int = [&](const char* name, int v, const char* why,
                        const general_deck::DeckPlace& at) {
    general_deck::refuse_value(m, std::string(name) + " = " + std::to_string(v) + " " + why, at);
  };
  if (o.LGRNF < -1 || o.LGRNF > 1) refuse_int("LGRNF", o.LGRNF, "IS NOT -1, 0 OR 1", lgrnf_at);
  if (o.LGRNF == 0 && (o.LGRNF2 < 0 || o.LGRNF2 > 1))
    refuse_int("LGRNF2", o.LGRNF2, "IS NOT 0 OR 1 WITH LGRNF = 0", lgrnf2_at);
  if (o.LGRNF == 1 && (o.LGRNF2 < 0 || o.LGRNF2 > 2))
    refuse_int("LGRNF2", o.LGRNF2, "IS NOT 0, 1 OR 2 WITH LGRNF = 1", lgrnf2_at);
  echo.line(list_format({"LGRNF=", o.LGRNF, "1=LE FORM, -1=CONSERVATIVE FORM"}));
  if (o.LGRNF >= 0) {
    ListRead{u}(o.IWETF, "IWETF")(o.IOPTIMF, "IOPTIMF")(o.APHAGF, "APHAGF");
    general_deck::in_printout(m, [&] { check_weighting_code("IWETF", o.IWETF); });
  }
  if (o.LGRNF == 1) {
    ListRead r(u);
    for (int k = 1; k <= m.gen.NDIM; ++k) r(nsexwf(k), "NSEXWF");
    r(o.TRKPF, "TRKPF");
    check_track_counts(m, "NSEXWF", nsexwf);
  }
  {
    ListRead r(u);
    r(o.NCYLF, "NCYLF");
    const auto ncylf_at = general_deck::place_of(u, r, "NCYLF");
    r(o.NITERF, "NITERF");
    const auto niterf_at = general_deck::place_of(u, r, "NITERF");
    r(o.NPITERF, "NPITERF")(o.KGRAV, "KGRAV")(o.IPNTSF, "IPNTSF");
    if (o.NCYLF < 1) refuse_int("NCYLF", o.NCYLF, "IS BELOW 1", ncylf_at);
    if (o.NITERF < 1) refuse_int("NITERF", o.NITERF, "IS BELOW 1", niterf_at);
  }
  echo.line("  *** ITERATION AND OPTIONAL PARAMETERS FOR FLOW ***");
  echo.integer(1, "NO. OF CYCLES FOR VARIABLE BOUNDARY CONDITIONS, NCYLF .", o.NCYLF);
  echo.integer(1, "NO. OF ITERATIONS FOR SOLVING NONLINEAR FLOW, NITERF. .", o.NITERF);
  echo.integer(1, "NO. OF ITERATIONS FOR SOLVING MATRIX EQ, NPITERF. . . .", o.NPITERF);
  echo.integer(1, "GRAVITY TERM CONTROL, KGRAV . . . . . . . . . . . . . .", o.KGRAV);
  echo.integer(1, "MATRIX SOLVER INDICATOR FOR FLOW, IPNTSF. . . . . . . .", o.IPNTSF);
  echo.empty();

  int& IVMLF = m.addon.ivml.IVMLF;
  {
    ListRead r(u);
    r(o.ILUMPF, "ILUMPF")(o.IMIDF, "IMIDF")(IVMLF, "IVMLF")(o.KSSF, "KSSF");
    const auto kssf_at = general_deck::place_of(u, r, "KSSF");
    r(o.KSTRF, "KSTRF")(o.NSTRF, "NSTRF")(o.IQUARF, "IQUARF");
    // The steady driver has no Lagrangian-Eulerian form.
    if (o.KSSF == 0 && o.LGRNF == 1)
      refuse_int("KSSF", o.KSSF, "(A STEADY FLOW PHASE) WITH LGRNF = 1", kssf_at);
  }
  echo.blank();
  echo.integer(1, "MASS MATRIX LUMPING OPTION FOR FLOW, ILUMPF . . . . . .", o.ILUMPF);
  echo.integer(1, "MID-DIFFERENCE OPTION FOR FLOW, IMIDF . . . . . . . . .", o.IMIDF);
  echo.integer(1, "VELOCITY LUMPING INDICATOR FOR FLOW, IVMLF. . . . . . .", IVMLF);
  echo.integer(1, "FLOW STEADY-STATE AND I.C. CONTROL, KSSF  . . . . . . .", o.KSSF);
  echo.integer(1, "STORAGE INDICATOR FOR FLOW, KSTR  . . . . . . . . . . .", o.KSTRF);
  echo.integer(1, "RESTART CONTROL FOR FLOW, NSTRF . . . . . . . . . . . .", o.NSTRF);
  echo.integer(1, "INTEGRATION QUADRATURE INDICATOR FOR FLOW, IQUARF . . .", o.IQUARF);
  echo.empty();

  ListRead iteration{u};
  iteration(o.TOLAF, "TOLAF")(o.TOLBF, "TOLBF")(o.WF, "WF")(o.WVF, "WVF")(o.OMEF, "OMEF")(
      o.OMIF, "OMIF")(o.CNSTKR, "CNSTKR");
  const auto iteration_at = general_deck::place_of(u, iteration, "");
  echo.blank();
  echo.real(1, "ERROR ALLOWANCE FOR STEADY STATE FLOW SOL., TOLAF.", o.TOLAF);
  // The label names TOLBT, the value is the flow allowance.
  echo.real(1, "ERROR ALLOWANCE FOR TRANSIENT FLOW SOL., TOLBT . .", o.TOLBF);
  echo.real(1, "TIME-INTEGRATION PARAMETER FOR FLOW, WF. . . . . .", o.WF);
  echo.real(1, "ADVECTION TERM PARAMETER FOR FLOW, WVF . . . . . .", o.WVF);
  echo.real(1, "ITERATION PARAMETER FOR NONLINEAR EQUATION, OMEF .", o.OMEF);
  echo.real(1, "RELAXATION PARAMETER FOR MATRIX EQ. SOV., OMIF . .", o.OMIF);
  echo.real(1, "CONSTRAINT ON HYDRAULIC CONDUCTIVITY, CNSTKR . . .", o.CNSTKR);
  echo.empty();
  check_real_items(m, iteration_at,
                   {{"TOLAF", o.TOLAF, Range::kNotNegative},
                    {"TOLBF", o.TOLBF, Range::kNotNegative},
                    {"WF", o.WF, Range::kWeight},
                    {"WVF", o.WVF, Range::kWeight},
                    {"OMEF", o.OMEF, Range::kPositive},
                    {"OMIF", o.OMIF, Range::kPositive},
                    {"CNSTKR", o.CNSTKR, Range::kFinite}});
}

void read_transport_block(Model& m, Echo& echo) {
  Unit& u = general_deck::deck(m);
  auto& g = m.gen;
  auto& o = m.opt;
  ListRead counts{u};
  counts(o.NSTR, "NSTR")(o.KSTR, "KSTR")(o.KSS, "KSS")(o.NITER, "NITER")(o.NPITER,
                                                                         "NPITER")(g.KCWOF,
                                                                                   "KCWOF");
  const auto niter_at = general_deck::place_of(u, counts, "NITER");
  echo.line("*** ITERATION AND OPTIONAL PARAMETERS FOR TRANS. ***");
  echo.integer(1, "NUMBER OF RECORDS OF RESTART FOR TRANSPORT, NSTR. . . .", o.NSTR);
  echo.integer(1, "STORAGE INDICATOR FOR TRANSPORT, KSTR . . . . . . . . .", o.KSTR);
  echo.integer(1, "TRANSPORT STEADT-STATE AND I.C. CONTROL, KSS .  . . . .", o.KSS);
  echo.integer(1, "NO. OF ITERATIONS FOR NONLINEAR EQUATION, NITER . . . .", o.NITER);
  echo.integer(1, "NO. OF ITERATIONS FOR MATRIX EQUATION, NPITER . . . . .", o.NPITER);
  echo.integer(1, "VELOCITY INPUT CONTROL, KCWOF . . . . . . . . . . . . .", g.KCWOF);
  echo.empty();
  // Each transport driver call would solve nothing and only warn.
  if (o.NITER < 1)
    general_deck::refuse_value(m, "NITER = " + std::to_string(o.NITER) + " IS BELOW 1", niter_at);

  int& IVML = m.addon.ivml.IVML;
  ListRead options{u};
  options(o.IMID, "IMID")(o.IWET, "IWET")(o.ILUMP, "ILUMP")(IVML, "IVML")(o.IOPTIM, "IOPTIM")(
      o.IPNTS, "IPNTS")(o.LGRN, "LGRN")(o.IQUAD, "IQUAD")(o.IDTI, "IDTI")(o.IALT, "IALT")(
      o.ILEBF, "ILEBF")(o.IDRNRL, "IDRNRL");
  const auto lgrn_at = general_deck::place_of(u, options, "LGRN");
  const auto ialt_at = general_deck::place_of(u, options, "IALT");
  echo.blank();
  echo.integer(1, "MID-DIFFERENCE INDICATOR FOR TRANSP0RT, IMID. . . . . .", o.IMID);
  echo.integer(1, "UPSTREAM WEIGHTING INDICATOR, IWET. . . . . . . . . . .", o.IWET);
  echo.integer(1, "LUMPING INDICATOR FOR TRANSPORT, ILUMP. . . . . . . . .", o.ILUMP);
  echo.integer(1, "VELOCITY LUMPING INDICATOR FOR TRANSPORT, IVML. . . . .", IVML);
  echo.integer(1, "WEIGHTING FACTOR OPTIMIZING INDICATOR, IOPTIM . . . . .", o.IOPTIM);
  echo.integer(1, "POINTWISE ITERATION INDICATOR FOR TRANSPORT, IPNTS. . .", o.IPNTS);
  echo.integer(1, "LGRANGIAN INDICATOR, LGRN . . . . . . . . . . . . . . .", o.LGRN);
  echo.integer(1, "INTEGRATION QUADRATURE INDICATOR FOR TRANS., IQUAD. . .", o.IQUAD);
  echo.integer(1, "DTAU OPTION, IDTI . . . . . . . . . . . . . . . . . . .", o.IDTI);
  echo.integer(1, "IS ALTERNATE FOR KINETIC COMPLEXES? IALT. . . . . . . .", o.IALT);
  echo.integer(1, "L-E OR L-E & FEM INDICATOR, ILEBF . . . . . . . . . . .", o.ILEBF);
  echo.integer(1, "PICARD METHOD OR NEWTON-RALPHSON METHOD IS APPLIED, IDRNRL", o.IDRNRL);
  general_deck::in_printout(m, [&] { check_weighting_code("IWET", o.IWET); });
  // The transport assemblies and generators know the three forms only.
  if (o.LGRN < -1 || o.LGRN > 1)
    general_deck::refuse_value(m, "LGRN = " + std::to_string(o.LGRN) + " IS NOT -1, 0 OR 1",
                               lgrn_at);

  // The drivers know the iterative (0) and split (1) schemes only; another
  // code would leave the Lagrangian old-time terms of the step unbuilt.
  if (o.IALT < -1 || o.IALT > 1)
    general_deck::refuse_value(m, "IALT = " + std::to_string(o.IALT) + " IS NOT -1, 0 OR 1",
                               ialt_at);

  // -1 asks for immobile kinetic variables; the option itself is then off.
  o.IMOBKV = 0;
  if (o.IALT == -1) {
    o.IMOBKV = 1;
    o.IALT = 0;
  }

  if (g.KMODT == 1) {
    ListRead{u}(o.LGRNT, "LGRNT");
    echo.blank();
    echo.integer(
        1, "INDICATOR TO CONTROL CONSERVATIVE OR ADVECTIVE FORM OF THERMAL  TRNASPORT . . . . .",
        o.LGRNT, 15);
    echo.blank();
    // The heat assembly and drivers know the three forms only.
    if (o.LGRNT < -1 || o.LGRNT > 1)
      general_deck::in_printout(m, [&] {
        throw Stop("ERROR! LGRNT = " + std::to_string(o.LGRNT) +
                   " IS NOT -1, 0 OR 1 (FORM OF HEAT TRANSPORT)");
      });
  }
  ListRead weights{u};
  weights(o.W, "W")(o.WV, "WV")(o.OME, "OME")(o.OMI, "OMI")(o.TOLA, "TOLA")(o.TOLB, "TOLB")(
      o.APHAG, "APHAG")(o.IAPC, "IAPC")(o.TOLAT, "TOLAT")(o.TOLBT, "TOLBT");
  const auto iapc_at = general_deck::place_of(u, weights, "IAPC");
  echo.blank();
  echo.real(1, "TIME INTEGRATION PARAMTER FOR TRANSP, W  . . . . ", o.W);
  echo.real(1, "TIME INTEGRATION FACTOR FOR VELOCITY TERM, WV. . ", o.WV);
  echo.real(1, "ITERATION PARAMETER FOR NONLINEAR EQUATION, OME. ", o.OME);
  echo.real(1, "RELAXATION PARAMETER FOR MATRIX EQUATION, OMI. . ", o.OMI);
  echo.real(1, "ERROR ALLOWANCE FOR STEADY STATE SOLUTION, TOLA. ", o.TOLA);
  echo.real(1, "ERROR ALLOWANCE FOR TRANSIENT SOLUTION, TOLB . . ", o.TOLB);
  echo.real(1, "GIVEN UPSTREAM WEIGHTING FACTOR, APHAG . . . . . ", o.APHAG);
  echo.integer(1, "IS A PREDICTOR/CORRECTOR METHOD UESD? IAPC.  . . ", o.IAPC);
  echo.real(1, "ERROR ALLOWANCE FOR STEADY    SOLUTION(ht), TOLAT", o.TOLAT);
  echo.real(1, "ERROR ALLOWANCE FOR TRANSIENT SOLUTION(ht), TOLBT", o.TOLBT);
  echo.empty();
  // The heat allowances are used only when heat runs (decks give 0 there).
  const Range heat = g.KMODT == 1 ? Range::kNotNegative : Range::kFinite;
  check_real_items(m, iapc_at,
                   {{"W", o.W, Range::kWeight},
                    {"WV", o.WV, Range::kWeight},
                    {"OME", o.OME, Range::kPositive},
                    {"OMI", o.OMI, Range::kPositive},
                    {"TOLA", o.TOLA, Range::kNotNegative},
                    {"TOLB", o.TOLB, Range::kNotNegative},
                    {"APHAG", o.APHAG, Range::kFinite},
                    {"TOLAT", o.TOLAT, heat},
                    {"TOLBT", o.TOLBT, heat}});
  // With the split coupling the kinetic right side is the previous rate
  // (IAPC 1) or none (0); another value would leave it undefined.
  if (o.IALT != 0 && o.IAPC != 0 && o.IAPC != 1)
    general_deck::refuse_value(m,
                               "IAPC = " + std::to_string(o.IAPC) +
                                   " IS NOT 0 OR 1 WITH IALT = " + std::to_string(o.IALT),
                               iapc_at);
}

}  // namespace

void READGENERAL_01_NUM(Model& m) {
  Unit& u = general_deck::deck(m);
  Echo echo(general_deck::printout(m));
  auto& g = m.gen;
  auto& o = m.opt;

  read_title(m, echo);
  read_switches(m, echo);
  read_coupling(m, echo);
  if (g.KMODF == 1) read_flow_block(m, echo);
  o.LGRNT = 0;
  if (g.KMODC == 1) read_transport_block(m, echo);

  if (o.LGRN == 1 || o.LGRNT == 1) {
    ListRead r(u);
    for (int k = 1; k <= g.NDIM; ++k) r(m.addon.nsexw.NSEXW(k), "NSEXW");
    r(o.TRKPT, "TRKPT");
    check_track_counts(m, "NSEXW", m.addon.nsexw.NSEXW);
  }

  // A process that is off takes no matrix solver; its partner's solve of
  // the shared quantities then uses the first iterative code.
  if (g.KMODF == 0 && g.KMODC == 1) o.IPNTSF = 1;
  if (g.KMODF == 1 && g.KMODC == 0) o.IPNTS = 1;
  // Codes that select no solver are refused now rather than at the first
  // solve; the set-up sorts the neighbour lists for every code that runs
  // ILUCG.
  general_deck::in_printout(m, [&] {
    check_solver_codes(o.IPNTSF, o.IPNTS, o.LGRNF, sorted_lists_for(o.IPNTSF, o.IPNTS));
  });
  if (o.IPNTSF > 2 || o.IPNTS > 2)
    ListRead{u}(o.KNORMP, "KNORMP")(o.ENORMP, "ENORMP")(o.OMSSOR, "OMSSOR");

  m.setup_values.IBFRST = 2;
  m.setup_values.IALTF = o.IMOBKV;
}

}  // namespace qwm
