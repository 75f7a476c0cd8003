// The detailed chemistry of one node in the main printout: component totals
// by phase with the surface potentials of adsorbents, the component species,
// the product species with their mass-action data, and the elementary
// reactions with their rate constants.
#include <cmath>
#include <string>

#include "chemistry/batch/batch.hpp"
#include "core/format.hpp"
#include "setup/model.hpp"
#include "setup/printout.hpp"
#include "setup/rate_law_family.hpp"

namespace qwm {

namespace {

// The logarithm shown for a constant: one of 0 (or below, or no number) has
// none, and its field shows asterisks, as for a value the field cannot hold,
// rather than an infinite or undefined number.
double log_shown(double v) { return v > 0.0 ? std::log10(v) : -1.0E300; }


// The constants are in SI units, so kBoltzmann * T / kCharge comes out in volts, about 0.0257 at
// 298.15 K.
constexpr double kCharge = 1.6021892E-19;
constexpr double kBoltzmann = 1.380662E-23;
constexpr double kFaraday = 96484.5546;

// The first n characters of a name, blank-padded.
std::string cut(const std::string& name, std::size_t n) {
  std::string s = name.substr(0, std::min(n, name.size()));
  // A bare A edit descriptor writes the string at its full length, so the padding is what keeps
  // the number columns aligned.
  s.resize(n, ' ');
  return s;
}

// Ends each piece with a newline, which LPOUT counts on when it drops the last one.
void line(std::string& out, const std::string& text) {
  out += text;
  out += '\n';
}

void fmt(std::string& out, std::string_view f, std::initializer_list<FmtArg> items) {
  line(out, fortran_format(f, items));
}

void totals_block(Model& m, const NodePrint& p, int ITIME, double time, std::string& out) {
  const auto& s = m.state.chem;
  const auto& counts = m.chem_counts;
  const double T = counts.TEMPK;
  // Inverts CN = exp(-e psi / kT): the concentration slot of these species holds a Boltzmann
  // factor. A value of 1 gives 0 V, and 0.1 gives about 0.059 V at 298.15 K.
  auto potential = [&](int sp) { return -std::log(p.CN(sp)) * kBoltzmann * T / kCharge; };
  for (int J = 1; J <= counts.NOCM; ++J) {
    const int sp = s.ISCMI(J);
    // Repeats the heading before components 1, 51, 101 and so on.
    if (J % 50 == 1) {
      line(out, " ");
      fmt(out, "(5X,'*** COMPONENT OUTPUT AT ITM =',I4,' TIME =',ES12.4,' ***')", {ITIME, time});
      line(out, "");
      line(out, "");
      line(out, std::string(" ") + "  J COMPONENT     TOTAC        TOTDC      TOTAIR  " +
                    "     TOTPC      TOTSC        XLOG   ");
      line(out, std::string(" ") + "--- ---------   ----------  ----------  ----------" +
                    "   ---------  ---------   ----------");
      line(out, "");
    }
    // A value without a logarithm is shown as 0 here, the same figure as for CN equal to 1; the
    // component species table uses -38 instead.
    const double xlog = p.CN(sp) > 0.0 ? std::log10(p.CN(sp)) : 0.0;
    // Kept in a named string because the format item is a view, which needs the characters to stay
    // alive during the call.
    const std::string name = cut(s.SPECN(sp), 10);
    fmt(out, "(1X,I3,1X,A,6ES12.4)",
        {J, std::string_view(name), p.TOTAC(J), p.TOTDC(J), p.TOTNA(J), p.TOTPC(J), p.TOTSC(J),
         xlog});
    if (counts.adsorption_model == 0) continue;
    for (int j = 1; j <= counts.adsorbent_count; ++j) {
      // Each adsorbent has two component species that carry its potentials, and its lines are
      // printed beneath whichever of them this component is.
      const int lo = s.LNOA(j), lb = s.LNBA(j);
      if (sp != lo && sp != lb) continue;
      const double psio = potential(lo);
      // Below model 2 the species lb is not read, and its potential counts as 0.
      const double psib = counts.adsorption_model >= 2 ? potential(lb) : 0.0;
      if (sp == lo) {
        // Model 1 takes the whole potential across one capacitance, the others the drop to the
        // next plane. With CAP1A 1.2, psio 0.10 and psib 0.05 the charge is 0.12 in the first case
        // and 0.06 in the second.
        const double sigo =
            counts.adsorption_model == 1 ? s.CAP1A(j) * psio : s.CAP1A(j) * (psio - psib);
        fmt(out, "(5X,'** PSIO =',ES12.4,5X,'SIGO =',ES12.4)", {psio, sigo});
      } else {
        const double psid = s.PSIDA(j);
        // The three plane charges SIGO, SIGB and SIGD cancel in models from 2 up, since each
        // capacitance term appears once with either sign.
        const double sigb = s.CAP1A(j) * (psib - psio) + s.CAP2A(j) * (psib - psid);
        const double sigd = s.CAP2A(j) * (psid - psib);
        // The area factor turns a charge per area into a total, and the Faraday constant turns
        // coulombs into moles of charge.
        const double tsigd = sigd * s.SREAA(j) / kFaraday;
        fmt(out, "(5X,'** PSIB =',ES12.4,5X,'PSID =',ES12.4)", {psib, psid});
        fmt(out, "(5X,'** SIGB =',ES12.4,5X,'SIGD =',ES12.4)", {sigb, sigd});
        fmt(out, "(15X,'TSIGD =',ES12.4)", {tsigd});
      }
    }
  }
}

void component_block(Model& m, const NodePrint& p, int ITIME, double time, std::string& out) {
  const auto& s = m.state.chem;
  for (int I = 1; I <= m.chem_counts.NOCM; ++I) {
    const int sp = s.ISCMI(I);
    if (I % 50 == 1) {
      line(out, " ");
      fmt(out, "(1X,'**** COMPONENT SPECIES OUTPUT AT ITM =',I5,'  TIME =',ES12.4,' ****')",
          {ITIME, time});
      line(out, "");
      line(out, "");
      line(out, std::string(" ") + "  I       SPECIES           CONCEN.   VJ" +
                    "   GAMA(I)     RATE(I)       CLOG     ");
      line(out, std::string(" ") + " -- -------------------   ---------- ---" +
                    " ----------- ----------- -----------");
    }
    // -38 stands in for the logarithm of a concentration that is zero or negative.
    const double clog = p.CN(sp) > 0.0 ? std::log10(p.CN(sp)) : -38.0;
    const std::string name = cut(s.SPECN(sp), 20);
    fmt(out, "(1X,I3,1X,A,E12.4,F4.0,3E12.4)",
        {I, std::string_view(name), p.CN(sp), s.VJ(sp), p.GAMA(sp), p.RATE(sp), clog});
  }
}

void product_block(Model& m, const NodePrint& p, int level, int ITIME, double time,
                   std::string& out) {
  const auto& s = m.state.chem;
  const auto& counts = m.chem_counts;
  const int qv = counts.equilibrium_species, qx = counts.exchange_species,
            qu = counts.user_law_species;
  // Above level 3 each species takes extra lines for its logarithm and coefficients, so the
  // heading returns sooner.
  const int every = level > 3 ? 15 : 50;
  // One running index covers the equilibrium, exchange, user-law and mineral species in that
  // order, then the kinetic ones; each branch subtracts the lengths of the groups before it.
  for (int q = 1; q <= counts.NOEQR + counts.kinetic_species; ++q) {
    int sp = 0, row = 0;  // row 0: no mass-action law of its own
    if (q <= qv) {
      sp = s.ISEQVI(q);
      row = q;
    } else if (q <= qv + qx) {
      sp = s.ISEQXI(q - qv);
      row = q;
    } else if (q <= qv + qx + qu) {
      sp = s.ISEQSI(q - qv - qx);
    } else if (q <= counts.NOEQR) {
      sp = s.ISEQMI(q - qv - qx - qu);
      // User-law species have no row in the mass-action tables, so their count is taken out. With
      // 10 equilibrium, 4 exchange and 3 user-law species, the first mineral is q = 18 and row 15.
      row = q - qu;
    } else {
      sp = s.ISKISI(q - counts.NOEQR);
    }
    if (q % every == 1) {
      line(out, " ");
      fmt(out, "(1X,'**** PRODUCT SPECIES OUTPUT AT ITM =',I5,' TIME = ',ES12.4,'****')",
          {ITIME, time});
      line(out, "");
      line(out, "");
      line(out, std::string(" ") + "  I      SPECIES          CONCEN.     GAMA      RATE  " +
                    "  VJ  MLOGK");
      line(out, std::string(" ") + " -- -------------------  --------- --------- ---------" +
                    " --- ------");
    }
    const std::string name = cut(s.SPECN(sp), 20);
    if (row != 0)
      fmt(out, "(1X,I3,1X,A,3E10.3,F4.0,F7.2)",
          {sp, std::string_view(name), p.CN(sp), p.GAMA(sp), p.RATE(sp), s.VJ(sp),
           log_shown(p.EKMQR(row))});
    else
      fmt(out, "(1X,I3,1X,A,3E10.3,F4.0)",
          {sp, std::string_view(name), p.CN(sp), p.GAMA(sp), p.RATE(sp), s.VJ(sp)});
    // Level 3 ends with the table line; the logarithm and the coefficients belong to higher
    // levels.
    if (level == 3) continue;
    // True for user-law species as well, although they have no row, so it is tested apart from
    // row.
    const bool law_row = q <= counts.NOEQR;
    if (p.CN(sp) > 0.0) {
      const double clog = std::log10(p.CN(sp));
      if (!law_row) {
        fmt(out, "(1X,2X,'  CLOG =',F8.4)", {clog});
      } else if (row == 0) {
        fmt(out, "(1X,2X,'  CLOG =',F10.4)", {clog});
      } else {
        // LOGK is taken from EKQ, while the MLOGK column of the table line comes from EKMQR.
        std::string text = fortran_format("(1X,2X,'  CLOG =',F10.4,', LOGK =',F6.2,'    SC =')",
                                          {clog, log_shown(p.EKQ(row))});
        for (int n = 1; n <= s.NSPQR(row); ++n) {
          // Starts a new line before the 9th, 17th and later such coefficients, giving eight to a
          // line.
          if (n > 1 && n % 8 == 1) {
            line(out, text);
            text.clear();
          }
          text += fortran_format("(F4.0)", {s.STCQR(n, row)});
        }
        line(out, text);
      }
    } else {
      line(out, law_row ? " "
                          "    CLOG = INFINITY"
                        : " "
                          "      CLOG = INFINITY");
    }
    line(out, " ");
  }
}

void reaction_block(Model& m, const NodePrint& p, int ITIME, double time, std::string& out) {
  const auto& s = m.state.chem;
  int counter = 0;
  for (int r = 1; r <= m.chem_counts.NOKIR; ++r) {
    if (!has_rate_constants(s.KRTYP(r))) continue;
    // Counts the reactions that have rate constants, including those skipped just below, so a page
    // can show fewer than 50.
    if (++counter % 50 == 1) {
      line(out, " ");
      fmt(out, "(1X,'****ELEMENTARY REACTION DATA AT ITM =',I5,' TIME = ',ES12.4,' ****')",
          {ITIME, time});
    }
    // A reaction with both constants 0 prints nothing, while one with a single zero constant shows
    // asterisks for it.
    if (p.BBK(r) == 0.0 && p.FFK(r) == 0.0) continue;
    fmt(out, "(1X,'IRXN =',I3,',  LOG KB =',F7.2,',  LOG KBM =',F7.2)",
        {r, log_shown(p.BBK(r)), log_shown(p.BKMKR(r))});
    fmt(out, "(10X,'   LOG KF =',F7.2,',  LOG KFM =',F7.2)",
        {log_shown(p.FFK(r)), log_shown(p.FKMKR(r))});
    line(out, "");
  }
}

}  // namespace

// The levels are cumulative: 1 prints the totals, 2 adds the component species, and 3 adds
// products and reactions, with more detail per product above 3. The blocks append to one string,
// which is handed to the printout in a single write.
void LPOUT(Model& m, const NodePrint& p, int level, int ITIME, double time) {
  if (level == 0) return;
  std::string out;
  totals_block(m, p, ITIME, time, out);
  if (level != 1) component_block(m, p, ITIME, time, out);
  if (level != 1 && level != 2) {
    product_block(m, p, level, ITIME, time, out);
    reaction_block(m, p, ITIME, time, out);
  }
  Unit* printout = open_printout(m);
  if (out.empty() || printout == nullptr) return;
  // The blocks end their text with a newline, and the last one is dropped; the test above keeps
  // this off an empty string.
  out.pop_back();
  printout->write(out);
}

}  // namespace qwm
