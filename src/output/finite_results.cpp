/*
 * Scans the values about to be output and stops the run at the first NaN or infinity. The process
 * switches of the general group decide which tables are scanned, in the order flow, heat,
 * chemistry, mechanics. Two scanners do most of the work, one for a single node column and one for
 * a whole stored table; both hand a bad value to the same routine, which throws Stop. Nothing in
 * the model is changed.
 */
#include "output/finite_results.hpp"

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "core/format.hpp"
#include "core/stop.hpp"
#include "setup/model.hpp"
#include "setup/utilities.hpp"

namespace qwm {

namespace {

// Expects a value that has already failed isfinite; a finite one would be shown as an infinity
// too.
std::string shown(double v) {
  if (std::isnan(v)) return "NaN";
  return v > 0.0 ? "+Infinity" : "-Infinity";
}

// The text of field up to its first blank names the process in the hint: "VELC_F OF DIRECTION 2"
// gives VELC_F, and a name without a blank is used whole.
[[noreturn]] void refuse(const Model& m, const std::string& field, const std::string& where,
                         double v) {
  const auto& g = m.gen;
  throw Stop(" ERROR! RESULT OF STEP " + std::to_string(g.ITIMEG) +
             " (TIME =" + fortran_format("(1PE13.5)", {g.TIMEG}) + "): " + field + " AT " + where +
             " IS " + shown(v) + "\n No result file of this step is written." +
             divergence_hint(m, "a smaller time step DELT or another solver code (IPNTSF, IPNTS)",
                             "decks of the processes that compute " +
                                 field.substr(0, field.find(' '))));
}

// Nodes 1 .. nnp of column `col` of a node table (first extent the nodes).
template <class A, class... I>
void nodes(const Model& m, const A& a, int nnp, const std::string& field, I... col) {
  // Entries beyond nnp are not looked at.
  for (int i = 1; i <= nnp; ++i) {
    const double v = a(i, col...);
    if (!std::isfinite(v)) refuse(m, field, "NODE " + std::to_string(i), v);
  }
}

// A whole output table of nnp rows: entry k of its storage is node
// k % nnp + 1 of column k / nnp + 1.
template <class A>
void whole(const Model& m, const A& a, int nnp, const char* field) {
  const double* p = a.data();
  const std::int64_t n = a.size();
  for (std::int64_t k = 0; k < n; ++k)
    if (!std::isfinite(p[k])) {
      // Keeps the division defined when nnp is 0. With nnp = 5, k = 7 is reported as node 3 of
      // column 2.
      const std::int64_t rows = nnp > 0 ? nnp : 1;
      refuse(m, std::string(field) + " (COLUMN " + std::to_string(k / rows + 1) + ")",
             "NODE " + std::to_string(k % rows + 1), p[k]);
    }
}

std::string column(const char* field, const char* what, int k) {
  return std::string(field) + " OF " + what + " " + std::to_string(k);
}

}  // namespace

void check_finite_results(const Model& m, const OutputArrays& a) {
  const auto& g = m.gen;
  const int nnp = g.NNP;
  if (g.KMODF == 1) {
    nodes(m, a.H, nnp, "PRESSURE");
    nodes(m, a.HT, nnp, "TOTALHEAD");
    nodes(m, a.RHON, nnp, "DNSTY_F");
    nodes(m, a.SATRNG, nnp, "SATURATION");
    nodes(m, a.PROSTY_C, nnp, "POROSITY");
    for (int d = 1; d <= g.NDIM; ++d) nodes(m, a.VXZ, nnp, column("VELC_F", "DIRECTION", d), d);
    for (int e = 1; e <= g.NEL; ++e)
      for (int p = 1; p <= g.MXLVP; ++p) {
        // Pairs each value with its field name so that one test serves all three; these tables
        // take the point first, then the element.
        const std::pair<const char*, double> v[] = {{"DNSTY_F_ELE", a.RHO(p, e)},
                                                    {"MOISTURECONTENT_EFF", a.TH(p, e)},
                                                    {"MOISTURECONTENT_EL", a.THPR(p, e)}};
        for (const auto& [field, x] : v)
          if (!std::isfinite(x))
            refuse(m, field, "ELEMENT " + std::to_string(e) + ", POINT " + std::to_string(p), x);
      }
  }
  if (g.KMODT == 1) nodes(m, a.TR, nnp, "TEMPERATURE");
  if (g.KMODC == 1) {
    // At most one of the two cases holds; an IOPQWM other than 0 or 1 selects neither, and no
    // concentrations are scanned.
    const bool full = g.IOPQWM == 0 && g.NRXN != 0;
    const bool components = g.IOPQWM == 1 || (g.IOPQWM == 0 && g.NRXN == 0);
    if (full) {
      for (int k = 1; k <= g.NOCM + g.NOKIV; ++k)
        nodes(m, a.T, nnp, column("CONCEN_TOTAL", "VARIABLE", k), k);
      for (int k = 1; k <= g.NOCM; ++k) {
        nodes(m, a.C, nnp, column("CONCEN_DISLV", "COMPONENT", k), k);
        nodes(m, a.S, nnp, column("CONCEN_ADSRB", "COMPONENT", k), k);
        nodes(m, a.P, nnp, column("CONCEN_PRCIP", "COMPONENT", k), k);
      }
      for (int k = 1; k <= g.NOSP; ++k)
        nodes(m, a.CW, nnp, column("CONCEN_SPCIE", "SPECIES", k), k);
    } else if (components) {
      // Component totals are reported as CONCEN_SPCIE, the field that holds them in the Chem file
      // of such a run.
      for (int k = 1; k <= g.NOCM; ++k)
        nodes(m, a.T, nnp, column("CONCEN_SPCIE", "COMPONENT", k), k);
    }
    if (g.IOPCHN == 1)
      for (int k = 1; k <= g.NOSP; ++k)
        for (int d = 1; d <= g.NDIM; ++d)
          nodes(m, a.FLUX, nnp,
                column("SP_MASS_FLUX", "SPECIES", k) + ", DIRECTION " + std::to_string(d), d, k);
  }
  if (g.KMODM == 1) {
    // Mechanics is read from the output copies, not from the arrays passed in, so GMECH_LINR must
    // have filled them before this call.
    const auto& mv = m.output_copies.mech;
    whole(m, mv.DISPLACEMENT, nnp, "DISPLACEMENT");
    whole(m, mv.STSS_EFF, nnp, "STSS_EFF");
    whole(m, mv.STSS_TOTAL, nnp, "STSS_TOTAL");
    whole(m, mv.STSS_PWP, nnp, "STSS_PWP");
    whole(m, mv.STSS_SWLP, nnp, "STSS_SWLP");
    whole(m, mv.STSS_TERML, nnp, "STSS_TERML");
    whole(m, mv.STSS_CHEM, nnp, "STSS_CHEM");
  }
}

}  // namespace qwm
