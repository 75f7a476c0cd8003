// Initial values: a title line, a mode record and, with mode 1, one record
// per node (the node and its values), or with mode 2 generation records per
// value column.  Any other mode ends the section.  Nothing is echoed.  Flow
// and heat read one value per node (heads, temperatures); chemistry reads a
// chemical list after the mode record and one concentration per listed
// species (IDAT), then forms the node totals.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "chemistry/totals/totals.hpp"
#include "conditions/conditions.hpp"
#include "conditions/condition_support.hpp"
#include "core/listread.hpp"
#include "core/pages.hpp"
#include "setup/model.hpp"
#include "setup/readseq.hpp"

namespace qwm {

namespace {

// Reads the title line and the mode record.
int read_mode(const conditions::Section& s) {
  s.title();
  int mode = 0;
  ListRead{s.deck}(mode, s.item("mode record"));
  return mode;
}

// The values of a section in `mode`: n values per node record, value i of
// node N read into at(N, i) (mode 1); generate(i) reads the generation
// records of column i (mode 2).  array names the values in messages.
template <class At, class Generate>
void read_initial_values(const conditions::Section& s, int mode, int n, std::string_view array,
                         At at, Generate generate) {
  const int nnp = s.m.gen.NNP;
  if (mode == 1) {
    int node = 0;  // a slash before the node keeps the previous one
    const std::string item = s.item("node records");
    for (int k = 1; k <= nnp; ++k) {
      ListRead r(s.deck);
      r(node, item);
      if (node < 1 || node > nnp) {
        s.refuse("node record " + std::to_string(k), "node " + std::to_string(node) + " of " +
                                                         std::string(array) + " outside 1.." +
                                                         std::to_string(nnp));
      }
      for (int i = 1; i <= n; ++i) r(at(node, i), item);
    }
  } else if (mode == 2) {
    for (int i = 1; i <= n; ++i) generate(i);
  }
}

// FIDAT and TIDAT: one value per node into `values`.
void read_node_values(Model& m, int unit, std::string_view deck_kind, std::string_view section,
                      RArr1& values, std::string_view name, int extent) {
  const conditions::Section s(m, unit, deck_kind, section);
  const int mode = read_mode(s);
  read_initial_values(
      s, mode, 1, name.substr(0, name.find(' ')),
      [&values](int node, int) -> double& { return values(node); },
      [&](int) { READR(m, unit, name, values, extent, m.gen.NNP, "NNP"); });
}

// Activities are the concentrations divided by the water factor
// [H2O] WTMOL(H2O) CUNIT of the node.  A factor far from 1 (water given its
// weight 18 with [H2O] = 1, say) scales every concentration before the mass
// action, silently; one warning names the node farthest from 1 and where
// the weight and the unit constant came from.
constexpr double kWaterFactorLow = 0.95, kWaterFactorHigh = 1.05;

void warn_water_factor(Model& m, const RArr2& CP, int nnp) {
  const auto& counts = m.chem_counts;
  const int w = counts.water_species;
  // (the factor is known once the molecular weights are read, which a run
  // does before the conditions)
  if (w < 1 || w > counts.NOSP || counts.water_weight_place.empty()) return;
  const double weight = m.state.chem.WTMOL(w);
  int worst = 0;
  double worst_factor = 1.0, worst_distance = 0.0;
  for (int node = 1; node <= nnp; ++node) {
    const double f = CP(node, w) * weight * counts.CUNIT;
    if (f >= kWaterFactorLow && f <= kWaterFactorHigh) continue;
    const double d = f > 0.0 && std::isfinite(f) ? std::abs(std::log(f)) : HUGE_VAL;
    if (worst == 0 || d > worst_distance) {
      worst = node;
      worst_factor = f;
      worst_distance = d;
    }
    if (d == HUGE_VAL) break;
  }
  if (worst == 0) return;
  const auto e = [](double v) { return fortran_format("(1PE12.5)", {v}); };
  const std::string text =
      " WARNING! Activities are the concentrations divided by [H2O] x WTMOL(H2O) x CUNIT, which "
      "is" +
      e(worst_factor) + " at node " + std::to_string(worst) + " ([H2O] =" + e(CP(worst, w)) +
      " of the initial conditions, WTMOL(" + std::to_string(w) + ") =" + e(weight) + " from " +
      counts.water_weight_place + ", item WTMOL, CUNIT =" + e(counts.CUNIT) + " from " +
      counts.CUNIT_place +
      ", item CUNIT), outside 0.95 .. 1.05: the mass action sees "
      "every concentration divided by it";
  m.unit(m.fid.IUNIT_ERR).write(text);
  m.con().warn(text);
}

}  // namespace

void FIDAT(Model& m, int MAXNP, RArr1& H) {
  read_node_values(m, m.fid.IUNIT_FLOW, "flow deck", "INITIAL PRESSURE HEADS", H, "H     ", MAXNP);
}

void TIDAT(Model& m, int MAXNP, RArr1& TRP) {
  read_node_values(m, m.fid.IUNIT_HEAT, "heat deck", "INITIAL TEMPERATURES", TRP, "TRP   ", MAXNP);
}

void IDAT(Model& m, int IOPQWM, IArr1& IWORK, const IArr2& ISCN, int NOSP, int NOCM, int NOKIV,
          int MAXNP, int MXCKV, int MXSPC, const IArr1& NSPCM, const IArr2& MGSCM,
          const RArr2& SPCCM, const IArr2& NSPKV, const IArr2& MGSKV, const RArr2& SPCKV, RArr2& TP,
          RArr2& C, RArr2& S, RArr2& P, RArr2& CP, RArr2& CNUTP, const RArr1& THNR,
          const RArr1& FI) {
  IWORK.fill(0);
  CP.fill(0.0);
  const int unit = m.fid.IUNIT_CHEM;
  const conditions::Section s(m, unit, "chemistry deck", "INITIAL CONDITIONS");
  const int mode = read_mode(s);
  const int n = conditions::read_chemical_list(s, IWORK, NOSP);
  const int nnp = m.gen.NNP;
  // Mode 1 gives every node a value in each listed column.
  if (mode == 1 && nnp > 0 && nnp <= CP.extent(1)) {
    for (int i = 1; i <= n; ++i)
      commit_bytes(&CP(1, IWORK(i)), static_cast<std::size_t>(nnp) * sizeof(double));
  }
  read_initial_values(
      s, mode, n, "CP", [&](int node, int i) -> double& { return CP(node, IWORK(i)); },
      [&](int i) { READR(m, unit, "CP    ", CP, IWORK(i), nnp, "NNP"); });
  // With reactions the values are species concentrations, amounts per
  // volume: a negative one would enter the totals and the speciation as a
  // wrong amount.  (Without reactions they are the transported totals, which
  // may be negative: a warning below names them.)
  for (int i = 1; IOPQWM == 0 && i <= n; ++i)
    for (int node = 1; node <= nnp; ++node)
      if (CP(node, IWORK(i)) < 0.0)
        s.refuse(mode == 1 ? "node records" : "generation records",
                 "CP of species " + std::to_string(IWORK(i)) + " at node " + std::to_string(node) +
                     " =" + fortran_format("(1PE13.5)", {CP(node, IWORK(i))}) + " is negative");

  if (IOPQWM == 0) {
    warn_water_factor(m, CP, nnp);
    totals_at_nodes(m, {.NNP = nnp,
                        .NSPCM = NSPCM,
                        .MGSCM = MGSCM,
                        .SPCCM = SPCCM,
                        .ISCN = ISCN,
                        .NSPKV = NSPKV,
                        .MGSKV = MGSKV,
                        .SPCKV = SPCKV,
                        .CP = CP,
                        .THN = THNR,
                        .FI = FI,
                        .TP = TP,
                        .C = C,
                        .S = S,
                        .P = P});
  } else if (IOPQWM == 1) {
    // The species are the transported variables.
    const int cols = std::min(MXCKV, MXSPC);
    for (int j = 1; j <= cols; ++j)
      for (int node = 1; node <= MAXNP; ++node) TP(node, j) = CP(node, j);
  }
  // The species-major copy, 0 beyond species NOSP and node NNP: each entry
  // written once, the columns beyond NNP cleared without committing pages.
  const int rows = static_cast<int>(CNUTP.extent(1));
  const std::int64_t cols = CNUTP.extent(2);
  if (nnp > 0 && rows > 0 && cols >= nnp) {
    commit_bytes(CNUTP.data(), static_cast<std::size_t>(nnp) * rows * sizeof(double));
  }
  for (int node = 1; node <= nnp; ++node) {
    for (int i = 1; i <= NOSP; ++i) CNUTP(i, node) = CP(node, i);
    for (int i = NOSP + 1; i <= rows; ++i) CNUTP(i, node) = 0.0;
  }
  if (cols > nnp && rows > 0) {
    zero_bytes(CNUTP.data() + static_cast<std::int64_t>(nnp) * rows,
               static_cast<std::size_t>((cols - nnp) * rows) * sizeof(double));
  }

  // One warning per variable whose total is negative somewhere.
  const auto warn = [&](int col, int number, const char* what) {
    for (int node = 1; node <= nnp; ++node) {
      if (TP(node, col) < 0.0) {
        m.unit(m.fid.IUNIT_ERR)
            .list({"WARNING: THERE IS A NEGATIVE VALUE IN THE INITIAL TOTAL CONCEN. OF THE ",
                   number, std::string_view(what)});
        return;
      }
    }
  };
  for (int c = 1; c <= NOCM; ++c) warn(c, c, "-TH COMPONENT");
  for (int k = 1; k <= NOKIV; ++k) warn(NOCM + k, k, "-TH KINETIC VARIABLE");
}

}  // namespace qwm
