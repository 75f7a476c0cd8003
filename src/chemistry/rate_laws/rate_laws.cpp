// User rate laws and user mass-action laws: one gather and one evaluation
// per law, shared by the plain and the logarithmic forms through the value
// reader.  Every product is formed left to right in the order the formula is
// written, so that a law with an absent term gives bit for bit the law
// without it.
#include "chemistry/rate_laws/rate_laws.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "chemistry/rate_laws/law_terms.hpp"
#include "core/format.hpp"
#include "core/stop.hpp"
#include "input/user_law_reads.hpp"
#include "setup/model.hpp"
#include "setup/printout.hpp"
#include "setup/rate_law_family.hpp"

namespace qwm {

namespace {

using rate_laws::gather;
using rate_laws::GatherTables;
using rate_laws::inhibition;
using rate_laws::LogValue;
using rate_laws::PlainValue;
using rate_laws::switching;

using RateValues = std::array<double, user_laws::kRateLawSpecies>;
using MassActionValues = std::array<double, user_laws::kMassActionSpecies>;

void to_printout(Model& m, const std::string& text) { write_printout(m, text); }

// The rate of law `type` (4..kLastRateLaw) from the values a (n of them gathered, the
// rest 0), the parameters P(k) and the time t.
template <class Par>
double law_rate(int type, const RateValues& a, int n, const Par& P, double t) {
  // Slots past n are 0, which makes an absent inhibitor neutral: (0/K + 1)^n is 1. Its K must
  // still be non-zero, since 0/0 gives NaN and the caller stops the run.
  const double a1 = a[0], a2 = a[1], a3 = a[2], a4 = a[3], a5 = a[4], a6 = a[5];
  switch (type) {
    // Saturation in a1 with half-saturation P(3), linear in a2. P = (2, 0.5, 1), a1 = 1 and a2 = 3
    // give 6 / (0.5 * 2) = 6.
    case 4: return P(1) * a1 * a2 / (P(2) * (P(3) + a1));
    // Law 4 under a time switch; P(4) = P(5) = 0 keeps it on at all times.
    case 5: return switching(P(4), P(5), t) * (P(1) * a1 * a2) / (P(2) * (P(3) + a1));
    // Here the factor scales the rate itself, so a negative exponent P(7) slows the reaction as a3
    // grows.
    case 6:
      return switching(P(4), P(5), t) * (P(1) * inhibition(a3, P(6), P(7)) * a1 * a2) /
             (P(2) * (P(3) + a1));
    // Here the factor scales the half-saturation P(3), so it is a positive P(7) that slows the
    // reaction.
    case 7:
      return switching(P(4), P(5), t) * (P(1) * a1 * a2) /
             (P(2) * (P(3) * inhibition(a3, P(6), P(7)) + a1));
    // Both places at once, each with its own species and parameter pair: a3 with P(6), P(7) on the
    // rate, a4 with P(8), P(9) on the half-saturation.
    case 8:
      return switching(P(4), P(5), t) * (P(1) * inhibition(a3, P(6), P(7)) * a1 * a2) /
             (P(2) * (P(3) * inhibition(a4, P(8), P(9)) + a1));
    // A second saturation, in a2, takes P(4). Laws 10 to 13 therefore find their switch times in
    // P(5), P(6) and the inhibition parameters from P(7) on, and their inhibitors start at a4
    // because a3 is a linear factor.
    case 9: return P(1) * a1 * a2 * a3 / (P(2) * (P(3) + a1) * (P(4) + a2));
    case 10:
      return switching(P(5), P(6), t) * (P(1) * a1 * a2 * a3) / (P(2) * (P(3) + a1) * (P(4) + a2));
    case 11:
      return switching(P(5), P(6), t) * (P(1) * inhibition(a4, P(7), P(8)) * a1 * a2 * a3) /
             (P(2) * (P(3) + a1) * (P(4) + a2));
    case 12:
      return switching(P(5), P(6), t) * (P(1) * a1 * a2 * a3) /
             (P(2) * (P(3) * inhibition(a4, P(7), P(8)) + a1) * (P(4) + a2));
    case 13:
      return switching(P(5), P(6), t) * (P(1) * inhibition(a4, P(7), P(8)) * a1 * a2 * a3) /
             (P(2) * (P(3) * inhibition(a5, P(9), P(10)) + a1) * (P(4) + a2));
    // A third saturation, in a3, takes P(5), which moves the switch times of laws 15 to 18 to
    // P(6), P(7) and the first inhibitor to a5.
    case 14: return P(1) * a1 * a2 * a3 * a4 / (P(2) * (P(3) + a1) * (P(4) + a2) * (P(5) + a3));
    case 15:
      return switching(P(6), P(7), t) * (P(1) * a1 * a2 * a3 * a4) /
             (P(2) * (P(3) + a1) * (P(4) + a2) * (P(5) + a3));
    case 16:
      return switching(P(6), P(7), t) * (P(1) * inhibition(a5, P(8), P(9)) * a1 * a2 * a3 * a4) /
             (P(2) * (P(3) + a1) * (P(4) + a2) * (P(5) + a3));
    case 17:
      return switching(P(6), P(7), t) * (P(1) * a1 * a2 * a3 * a4) /
             (P(2) * (P(3) * inhibition(a5, P(8), P(9)) + a1) * (P(4) + a2) * (P(5) + a3));
    case 18:
      return switching(P(6), P(7), t) * (P(1) * inhibition(a5, P(8), P(9)) * a1 * a2 * a3 * a4) /
             (P(2) * (P(3) * inhibition(a6, P(10), P(11)) + a1) * (P(4) + a2) * (P(5) + a3));
    case 19: {
      double R = P(1);
      // The exponent of species i is P(i + 1), as P(1) is the rate constant; with no species the
      // rate is P(1). A negative value under a fractional exponent gives NaN and so a stop.
      for (int i = 1; i <= n; ++i) R = R * std::pow(a[static_cast<std::size_t>(i - 1)], P(i + 1));
      return R;
    }
    case 20: return P(1) * a1;
    // A net rate, forward minus backward, so it may be negative; an absent third species adds
    // nothing to the backward part.
    case 21: return P(1) * a1 - P(2) * (a2 + a3);
    // Saturating growth less first-order loss of a2. P = (4, 2, 1, 0.5), a1 = 1 and a2 = 2 give 2
    // - 1 = 1.
    case 22: return P(1) / P(2) * a1 * a2 / (P(3) + a1) - P(4) * a2;
    case 23: return P(1) * a1 * a2 / (P(2) + a1) / (P(3) + a2);
    // a3 competes with a2 by raising its half-saturation P(3): at a3 = P(4) it is doubled.
    case 24: return P(1) * a1 * a2 / (P(2) + a1) / (a2 + P(3) * (a3 / P(4) + 1.0));
    case 25:
      return P(1) * a1 * a2 * std::pow(a4, P(5)) / (P(2) + a1) / (a2 + P(3) * (a3 / P(4) + 1.0));
    case 26: return P(1) * std::pow(a1, P(2)) - P(3) * a2;
    case 27: return -(P(1) * a1) + P(2) * std::pow(a2, P(3));
    // The sign is opposite to law 26: a1 is consumed to first order and the power term in a2 feeds
    // back.
    case 28: return -P(1) * (a1 - P(2) * P(3) * a2 / (P(2) + a2));
    // Relaxes a1 towards the saturating isotherm P(2) P(3) a2 / (P(2) + a2). With P(2) = 1, P(3) =
    // 4 and a2 = 1 the isotherm is 2, so the rate is zero at a1 = 2 and negative above it.
    case 29: return switching(P(2), P(3), t) * P(1) * a1;
    case 30: {
      // The two inhibitors add inside one power instead of multiplying as separate factors, and G
      // scales only the half-saturation of a2.
      const double G = std::pow(a4 / P(7) + 1.0 + a5 / P(8), P(9));
      return switching(P(5), P(6), t) * (P(1) * a1 * a2 * a3) /
             (P(2) * (P(3) + a1) * (P(4) * G + a2));
    }
    default:
      // Not a law of the library (the caller stops on those first): a
      // rate that is not finite, which stops the run.
      return std::numeric_limits<double>::quiet_NaN();
  }
}

// The lines of a stop on a result that is not finite: what, the values and
// the parameters that the law reads.
std::vector<std::string> not_finite_lines(const std::string& head, double result, const double* a,
                                          int n, int np, const auto& P) {
  std::vector<FmtArg> values, params;
  for (int i = 0; i < n; ++i) values.emplace_back(a[i]);
  for (int k = 1; k <= np; ++k) params.emplace_back(P(k));
  std::vector<std::string> lines;
  lines.push_back(head + fortran_format("(A,1P,E24.16)", {", RESULT =", result}));
  std::vector<FmtArg> v{std::string_view(" VALUES     =")};
  // Four values to a line; 13X indents the continuation lines to the width of the label. The colon
  // ends the record when the values run out, so exactly four leave no blank line after them.
  v.insert(v.end(), values.begin(), values.end());
  lines.push_back(fortran_format("(A,1P,4E24.16,:/(13X,1P,4E24.16))", v));
  std::vector<FmtArg> q{std::string_view(" PARAMETERS =")};
  q.insert(q.end(), params.begin(), params.end());
  lines.push_back(fortran_format("(A,1P,4E24.16,:/(13X,1P,4E24.16))", q));
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) {
    // A separator goes between lines only, so the text has no trailing newline.
    if (!s.empty()) s += '\n';
    s += l;
  }
  return s;
}

// The stops, kept out of line so that the evaluation stays small.
[[noreturn, gnu::cold, gnu::noinline]] void undefined_rate_law(Model& m, int type) {
  const std::string text = list_format({"WARNING: USER RATE LAW IS NOT DEFINED, KRTYP=", type});
  m.con().line(text);
  to_printout(m, text);
  throw Stop::written(text);
}

[[noreturn, gnu::cold, gnu::noinline]] void undefined_mass_action(Model& m, int type) {
  const std::string text =
      list_format({"WARNING: THE USER MASS ACTION IS NOT DEFINED,ITYPE=", type});
  to_printout(m, text);
  m.con().line(text);
  throw Stop::written(text);
}

// Writes nothing itself: the message travels only in the Stop.
[[noreturn, gnu::cold, gnu::noinline]] void too_many_species(const char* law, int k, int n,
                                                             int capacity) {
  throw Stop(std::string(law) + " " + std::to_string(k) + " HAS " + std::to_string(n) +
             " SPECIES; AT MOST " + std::to_string(capacity) + " ARE ALLOWED");
}

[[noreturn, gnu::cold, gnu::noinline]] void rate_not_finite(Model& m, int r, int type, double R,
                                                            const RateValues& a, int n,
                                                            const RArr2& PARLAW) {
  // Binds the reaction's column, so that parameters are read by their number alone, as in
  // law_rate.
  const auto P = [&PARLAW, r](int k) { return PARLAW(k, r); };
  const auto lines =
      not_finite_lines(fortran_format("(A,I6,A,I3)",
                                      {" ERROR: USER RATE LAW GIVES A RATE THAT IS NOT FINITE: "
                                       "REACTION",
                                       r, ", KRTYP=", type}),
                       R, a.data(), n, user_laws::rate_law_reads(type, n).parameters, P);
  const std::string text = joined(lines);
  m.con().line(text);
  to_printout(m, text);
  // The console and the printout have the full text; the Stop carries just the line with the
  // reaction, type and result.
  throw Stop::written(lines.front());
}

[[noreturn, gnu::cold, gnu::noinline]] void residual_not_finite(Model& m, int p, int type, double R,
                                                                const MassActionValues& a, int n,
                                                                const RArr2& PARUS) {
  const auto P = [&PARUS, p](int k) { return PARUS(k, p); };
  const auto lines =
      not_finite_lines(fortran_format("(A,I6,A,I3)",
                                      {" ERROR: USER MASS ACTION GIVES A RESIDUAL THAT IS NOT "
                                       "FINITE: LAW",
                                       p, ", ITYPE=", type}),
                       R, a.data(), n, user_laws::mass_action_reads(type).parameters, P);
  const std::string text = joined(lines);
  to_printout(m, text);
  m.con().line(text);
  throw Stop::written(lines.front());
}

template <class Value>
void rate_law(Model& m, int r, const Value& C, const IArr1& KRTYP, const IArr1& NSPLAW,
              const IArr2& IGSLAW, const RArr2& PARLAW, double t, const GatherTables& g, int ISOLVR,
              RArr1& RRATE) {
  const int type = KRTYP(r);
  // Reactions of other families pass through here too and must keep the RRATE they have.
  if (rate_law_family(type) != RateLawFamily::user) return;
  if (type > user_laws::kLastRateLaw) [[unlikely]]
    undefined_rate_law(m, type);
  const int n = NSPLAW(r);
  // Checked before the gather, which writes n entries into a fixed array without a check of its
  // own.
  if (n > user_laws::kRateLawSpecies) [[unlikely]]
    too_many_species("USER RATE LAW OF REACTION", r, n, user_laws::kRateLawSpecies);
  // The zeros matter: gather fills only the first n entries, and law_rate reads six whatever n is.
  // They stay 0 in the logarithmic form too, where only gathered species go through the power of
  // 10.
  RateValues a{};
  gather(C, g, IGSLAW, r, n, ISOLVR, a);
  const auto P = [&PARLAW, r](int k) { return PARLAW(k, r); };
  const double R = law_rate(type, a, n, P, t);
  // Tested before the store, so a failed law leaves RRATE(r) as it was.
  if (!std::isfinite(R)) [[unlikely]]
    rate_not_finite(m, r, type, R, a, n, PARLAW);
  RRATE(r) = R;
}

template <class Value>
void mass_action(Model& m, int p, const IArr1& NSPUS, const IArr2& MGSUS, const RArr2& PARUS,
                 const Value& C, int ITYPE, const GatherTables& g, int ISOLVR, double& R) {
  // Set first, so the early return for types without a user law yields a residual of 0.
  R = 0.0;
  if (ITYPE < user_laws::kLastMassAction) [[unlikely]]
    undefined_mass_action(m, ITYPE);
  if (ITYPE >= -3) return;
  // NSPUS counts one more than the species gathered from MGSUS.
  const int n = NSPUS(p) - 1;
  if (n > user_laws::kMassActionSpecies) [[unlikely]]
    too_many_species("USER MASS ACTION", p, n, user_laws::kMassActionSpecies);
  MassActionValues a{};
  gather(C, g, MGSUS, p, n, ISOLVR, a);
  // Both are read for every type, so PARUS needs two rows even where law -4 uses only the first.
  const double P1 = PARUS(1, p), P2 = PARUS(2, p);
  double v;
  if (ITYPE == -4) {
    // A linear balance over all the species: P1 = 2 with values 3, 1 and 4 leaves 6 - 1 - 4 = 1.
    v = P1 * a[0];
    for (int i = 1; i < n; ++i) v = v - a[static_cast<std::size_t>(i)];
  } else if (ITYPE == -5) {
    // Freundlich isotherm, zero at equilibrium: P1 = 2, P2 = 0.5, a1 = 9 and a2 = 6 give 6 - 2 * 3
    // = 0.
    v = a[1] - P1 * std::pow(a[0], P2);
  } else {
    // Type -6, the one left after the checks above: a Langmuir isotherm with maximum P2, half of
    // it reached at a1 = P1. P1 and a1 both 0 give 0/0 and a stop.
    v = a[1] - P1 * P2 * a[0] / (P1 + a[0]);
  }
  if (!std::isfinite(v)) [[unlikely]]
    residual_not_finite(m, p, ITYPE, v, a, n, PARUS);
  R = v;
}

}  // namespace

void RUSRLW(Model& m, const RateLawCall& c) {
  rate_law(m, c.r, PlainValue{c.CW}, c.KRTYP, c.NSPLAW, c.IGSLAW, c.PARLAW, c.t, c.tables, c.ISOLVR,
           c.RRATE);
}

// Only the value reader differs from RUSRLW: RRATE still receives the rate itself, not its
// logarithm.
void RUSRLW_LOG(Model& m, const RateLawCall& c) {
  rate_law(m, c.r, LogValue{c.CW}, c.KRTYP, c.NSPLAW, c.IGSLAW, c.PARLAW, c.t, c.tables, c.ISOLVR,
           c.RRATE);
}

void USERMA(Model& m, const MassActionCall& c) {
  mass_action(m, c.p, c.NSPUS, c.MGSUS, c.PARUS, PlainValue{c.CW}, c.ITYPE, c.tables, c.ISOLVR,
              c.R);
}

void USERMA_LOG(Model& m, const MassActionCall& c) {
  mass_action(m, c.p, c.NSPUS, c.MGSUS, c.PARUS, LogValue{c.CW}, c.ITYPE, c.tables, c.ISOLVR, c.R);
}

void register_rate_law_services(ChemistryServices& s) {
  s.RUSRLW = RUSRLW;
  s.RUSRLW_LOG = RUSRLW_LOG;
  s.USERMA = USERMA;
  s.USERMA_LOG = USERMA_LOG;
}

}  // namespace qwm
