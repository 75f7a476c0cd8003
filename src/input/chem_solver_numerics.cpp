// Eighth section: the settings of the chemical speciation.
#include <cmath>
#include <limits>
#include <string>

#include "core/listread.hpp"
#include "input/chemistry_deck.hpp"
#include "input/general_deck.hpp"
#include "setup/model.hpp"

namespace qwm {

// Takes its settings from the chemistry deck strictly in statement order: each title and each list
// read moves the deck forward, so swapping two reads would give values to the wrong items. Each
// group is stored straight into the model and then echoed. The temperature and the four pe and pH
// limits are also tested, and a refusal ends the run there, leaving the later settings unread.
void READGENERAL_08_ZRX_NUM(Model& m) {
  Unit& u = chemistry_deck::deck(m);
  Unit& out = general_deck::printout(m);
  general_deck::Echo echo(out);
  auto& z = m.reaction_numerics;
  auto& counts = m.chem_counts;
  // The title has no use beyond the echo, but it must still be consumed: otherwise the list read
  // after it would meet text where it expects numbers.
  auto title = [&] {
    const std::string t = read_fixed_text(u, 80, "title line");
    echo.empty();
    echo.line(t);
  };
  auto real = [&](const char* f, const char* label, double v) { out.fmt(f, {label, v}); };
  auto integer = [&](const char* f, const char* label, int v) { out.fmt(f, {label, v}); };

  title();
  ListRead{u}(z.AIONST, "AIONST")(z.IACTC, "IACTC")(counts.LNH, "LNH")(counts.LNE, "LNE")(z.LNOH,
                                                                                          "LNOH");
  echo.blank();
  real("(5X,A,D10.3)", "IONIC STRENGTH USED FOR COMPUTING ACTIVITY COEF.. .", z.AIONST);
  integer("(5X,A,I5)", "IS IONIC STRENGTH USED TO CORRECT ACTIVITY COEF.  . .", z.IACTC);
  integer("(5X,A,I5)", "LOCATION OF H+ IN THE COMPONENT LIST, LNH . . . . . .", counts.LNH);
  integer("(5X,A,I5)", "LOCATION OF E- IN T HE COMPONENT LIST, LNE . . . . . .", counts.LNE);
  integer("(5X,A,I5)", "LOCATION OF OH- IN THE COMPONENT LIST, LNOH . . . . .", z.LNOH);
  // Davies form of the activity coefficients.
  z.A = 0.5;
  // These five values are fixed in the code; no record of this section changes them and the echo
  // does not show them.
  z.B = 1.0;
  z.C = -0.3;
  z.D = 0.0;
  z.E = 0.0;

  title();
  ListRead{u}(counts.TEMPK, "TEMPK")(z.PRESS, "PRESS");
  echo.blank();
  // Echoed ahead of the test below, so the printout already shows the value when the run is
  // refused. The negated comparison there also turns away a NaN, which a plain "<= 0" would let
  // through.
  real("(5X,A,D10.3)", "ABSOLUTE TEMPERATURE. . . . . . . . . . . . . . . .", counts.TEMPK);
  real("(5X,A,D10.3)", "PRESSURE  . . . . . . . . . . . . . . . . . . . . .", z.PRESS);
  // An absolute temperature: the equilibrium constants' corrections divide
  // by it.
  if (!(counts.TEMPK > 0.0))
    chemistry_deck::refuse(m, 8, "temperature record",
                           "TEMPK =" + fortran_format("(1PE13.5)", {counts.TEMPK}) +
                               " K is not above absolute zero");

  // This record follows the temperature record directly, with no title line between them; a
  // title() call here would swallow the numbers.
  ListRead{u}(z.PEMN, "PEMN")(z.PEMX, "PEMX")(z.PHMN, "PHMN")(z.PHMX, "PHMX");
  // The minus sign in the exponent swaps the ends: the largest pe gives the smallest activity.
  // With PEMN = -5 and PEMX = 20, AEMN is 1e-20 and AEMX is 1e5.
  z.AEMN = std::pow(10.0, 0.0 - z.PEMX);
  z.AEMX = std::pow(10.0, 0.0 - z.PEMN);
  z.AHMN = std::pow(10.0, 0.0 - z.PHMX);
  z.AHMX = std::pow(10.0, 0.0 - z.PHMN);
  // The expected activities bound the node solves: each must be a finite
  // positive number (a PEMN of -1e308 gave an infinite electron activity).
  {
    // Pairs each deck item with the activity computed from it, hence PEMN with AEMX, so that a
    // refusal names the item as the deck gives it.
    const struct {
      const char* item;
      double value, activity;
    } bounds[] = {{"PEMN", z.PEMN, z.AEMX},
                  {"PEMX", z.PEMX, z.AEMN},
                  {"PHMN", z.PHMN, z.AHMX},
                  {"PHMX", z.PHMX, z.AHMN}};
    // Both ends of the double range matter: a PEMX of 400 underflows to an activity of 0, and a
    // PEMN of -400 overflows to infinity. A NaN fails the comparison as well.
    for (const auto& b : bounds)
      if (!(b.activity > 0.0 && b.activity <= std::numeric_limits<double>::max()))
        chemistry_deck::refuse(m, 8, "pe and pH range record",
                               std::string(b.item) + " =" + fortran_format("(1PE13.5)", {b.value}) +
                                   " gives the activity 10**(-" + b.item +
                                   ") =" + fortran_format("(1PE13.5)", {b.activity}) +
                                   ", not a finite positive number");
  }
  echo.blank();
  real("(5X,A,F9.4)", "EXPECTED MINIMUM PE, PEMN . . . . . . . . . . . . . .", z.PEMN);
  real("(5X,A,F9.4)", "EXPECTED MAXIMUM PE, PEMX . . . . . . . . . . . . . .", z.PEMX);
  real("(5X,A,F9.4)", "EXPECTED MINIMUM PH, PHMN . . . . . . . . . . . . . .", z.PHMN);
  real("(5X,A,F9.4)", "EXPECTED MAXIMUM PH, PHMX . . . . . . . . . . . . . .", z.PHMX);
  real("(5X,A,D11.4)", "EXPECTED MINIMUM ELECTRON ACTIVITY  . . . . . . . . .", z.AEMN);
  real("(5X,A,D11.4)", "EXPECTED MAXIMUM ELECTRON ACTIVITY  . . . . . . . . .", z.AEMX);
  real("(5X,A,D11.4)", "EXPECTED MINIMUM HYDROGEN ACTIVITY  . . . . . . . . .", z.AHMN);
  real("(5X,A,D11.4)", "EXPECTED MAXIMUM HYDROGEN ACTIVITY  . . . . . . . . .", z.AHMX);
  echo.empty();
  echo.empty();

  title();
  ListRead{u}(z.OMEGAC, "OMEGAC")(z.EPSC, "EPSC")(z.NITERC, "NITERC")(z.NPCYL, "NPCYL")(
      z.CPXLIM, "CPXLIM")(z.NBSWCH, "NBSWCH");
  echo.blank();
  real("(5X,A,D10.3)", "ITERATION PARAMATER, OMEGAC . . . . . . . . . . . .", z.OMEGAC);
  real("(5X,A,D10.3)", "TOLERANCE FOR NEWTON RALPHSON ITERATION, EPSC . . .", z.EPSC);
  integer("(5X,A,I5)", "NUMBER OF ITERATIONS ALLOWED, NITERC. . . . . . . . .", z.NITERC);
  integer("(5X,A,I5)", "NUMBER OF PRECIPITATION CYCLES ALLOWED, NPCYL . . . .", z.NPCYL);
  real("(5X,A,D10.3)", "CONSTRAINT ON THE COMPLEXED SPECIES CONC. . . . . .", z.CPXLIM);
  integer("(5X,A,I3)", "TOTAL NUMBER OF BASIS SWITCHING . . . . . . . . . .", z.NBSWCH);
}

}  // namespace qwm
