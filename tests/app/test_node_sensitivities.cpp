// The derivatives of a node's sorbed and precipitated amounts with respect
// to the component totals, as the node's solve forms them from its Newton
// system for the linearised coupling passes, against differences of whole
// node solves: on the exchange column behind, at and ahead of the calcium
// front (also in the all-species formulation), and on a node holding a
// mineral; and the solves that must leave them to the differences.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/case_runs.hpp"
#include "app/services.hpp"
#include "chemistry/node/node_workers.hpp"
#include "core/stop.hpp"
#include "executive/executive.hpp"
#include "setup/model.hpp"
#include "setup/setup_driver.hpp"
#include "setup/state/mesh.hpp"
#include "setup/stop_report.hpp"
#include "test_support.hpp"

namespace qwm::testing {
namespace node_sensitivities {

namespace fs = std::filesystem;

// One node of a probe: where it stands, whether its solve formed the
// derivatives, and the derivatives (p, q: the p-th listed component's
// immobile amount by the q-th one's total) formed and by differences of
// whole node solves: central with steps h and h / 2, forward with h.
struct Node {
  std::string label;
  int NP = 0;
  std::vector<bool> formed;  // by column q
  int n = 0;
  std::vector<int> listed;  // the components, by place 1..n
  // (p - 1) + n (q - 1); central differences but `forward`
  std::vector<double> formed_d, forward, by_h, by_half;
};

// How a probe picks its nodes and sets up their solves: the nodes by label,
// and a change of the Model for a label's solves (and its undoing).
struct Pick {
  std::function<std::vector<std::pair<std::string, int>>(const Model&)> nodes;
  std::function<void(Model&, const std::string&, int NP, bool on)> setting;
};

// Runs case `name` in process and probes the nodes `pick` chooses at the
// node chemistry stage of pass `pass` of step `step`: each node's solve
// again with the derivatives asked for, then with each listed total moved
// (the transported components with a total other than 0), and once more
// from the pass's own totals, so that the run goes on as before.
std::vector<Node> probe(const std::string& name, int step, int pass, const Pick& pick) {
  TempDir dir;
  prepare_case(name, dir.path());
  std::vector<Node> out;
  std::ostringstream console;
  std::istringstream in;
  Model m(console, in);
  m.args.push_back(dir.path().string());
  m.io.console.attach(&console, false);
  install_services(m);
  node_threading(m).threads = 1;
  auto real = m.chemistry_services.OCSPIT;
  bool done = false;
  m.chemistry_services.OCSPIT = [&](Model& mm, const OcspitCall& call) {
    real(mm, call);
    if (done || call.ITIME != step || call.ITER != pass || call.only_node != 0) return;
    done = true;
    auto& c = mm.state.chem;
    const int NOCM = mm.chem_counts.NOCM, NNP = mm.gen.NNP;
    IArr1 listed(std::max(1, NOCM));
    int n = 0;
    std::vector<double> scale(static_cast<std::size_t>(NOCM) + 1, 0.0);
    for (int K = 1; K <= NOCM; ++K) {
      for (int NP = 1; NP <= NNP; ++NP)
        scale[static_cast<std::size_t>(K)] =
            std::max(scale[static_cast<std::size_t>(K)], std::abs(c.TW(NP, K)));
      if (c.INDTC(K) == 1 && scale[static_cast<std::size_t>(K)] > 0.0) listed(++n) = K;
    }
    RArr3 dSP(std::max(1, n), std::max(1, n), mm.maxima.MAXNP);
    IArr2 formed(std::max(1, n), mm.maxima.MAXNP);
    auto sp = [&](int NP, int K) { return c.S(NP, K) + c.P(NP, K); };
    const double epsm = mm.solver_values.EPSM_C;
    mm.solver_values.EPSM_C = 1e-300;
    for (const auto& [label, NP] : pick.nodes(mm)) {
      Node r;
      r.label = label;
      r.NP = NP;
      r.n = n;
      for (int p = 1; p <= n; ++p) r.listed.push_back(listed(p));
      OcspitCall one = call;
      one.only_node = NP;
      if (pick.setting) pick.setting(mm, label, NP, true);
      mm.speciation_work.sensitivity = {n, &listed, &dSP, &formed};
      for (int q = 1; q <= n; ++q) formed(q, NP) = -1;
      real(mm, one);
      mm.speciation_work.sensitivity = {};
      for (int q = 1; q <= n; ++q) r.formed.push_back(formed(q, NP) == 1);
      std::vector<double> base(static_cast<std::size_t>(n) + 1);
      for (int p = 1; p <= n; ++p) base[static_cast<std::size_t>(p)] = sp(NP, listed(p));
      for (int q = 1; q <= n; ++q) {
        const int Kq = listed(q);
        const double t = c.TW(NP, Kq);
        const double h =
            1.0e-6 * std::max(std::abs(t), 1.0e-6 * scale[static_cast<std::size_t>(Kq)]);
        // the amounts at t + s, and the forward and central differences
        auto at = [&](double s_h, std::vector<double>& v) {
          c.TW(NP, Kq) = t + s_h;
          real(mm, one);
          c.TW(NP, Kq) = t;
          v.resize(static_cast<std::size_t>(n) + 1);
          for (int p = 1; p <= n; ++p) v[static_cast<std::size_t>(p)] = sp(NP, listed(p));
        };
        std::vector<double> up, down, up2, down2;
        at(h, up);
        at(-h, down);
        at(0.5 * h, up2);
        at(-0.5 * h, down2);
        for (int p = 1; p <= n; ++p) {
          const auto i = static_cast<std::size_t>(p);
          r.forward.push_back((up[i] - base[i]) / h);
          r.by_h.push_back((up[i] - down[i]) / (2.0 * h));
          r.by_half.push_back((up2[i] - down2[i]) / h);
        }
        for (int p = 1; p <= n; ++p) r.formed_d.push_back(dSP(p, q, NP));
      }
      if (pick.setting) pick.setting(mm, label, NP, false);
      real(mm, one);
      out.push_back(std::move(r));
    }
    mm.solver_values.EPSM_C = epsm;
  };
  try {
    QWM_0_Setup(m);
    QWM43(m);
  } catch (const Stop& s) {
    ADD_FAILURE() << name << " stopped: " << s.message();
  }
  m.io.units.close_all();
  EXPECT_TRUE(done) << name << ": no stage of pass " << pass << " of step " << step;
  return out;
}

bool none_formed(const Node& r) {
  return std::none_of(r.formed.begin(), r.formed.end(), [](bool f) { return f; });
}

// The formed derivatives agree with the central differences to the
// differences' own accuracy: their change from step h to h / 2 (a third of
// it is the error at h / 2), and the solves' convergence (1e-6 of the
// largest derivative of the column: the species converge to 1e-12 of
// themselves, the steps are 1e-6 of the total).  (Central differences: the ionic
// strength counts the charge balance by its size, whose kink at an
// electroneutral water leaves one-sided differences of a single total
// apart by the kink; the formed derivative is the two-sided one.)  Every column is formed but those
// listed in `by_differences`.
void expect_agree(const Node& r, const std::vector<int>& by_differences = {}) {
  SCOPED_TRACE(r.label + ", node " + std::to_string(r.NP));
  const int n = r.n;
  ASSERT_EQ(static_cast<int>(r.formed.size()), n);
  for (int q = 1; q <= n; ++q) {
    const bool left =
        std::find(by_differences.begin(), by_differences.end(), q) != by_differences.end();
    EXPECT_EQ(r.formed[static_cast<std::size_t>(q - 1)], !left) << "column " << q;
    if (left) continue;
    double column = 0.0;
    for (int p = 1; p <= n; ++p)
      column = std::max(column, std::abs(r.by_half[static_cast<std::size_t>(p - 1 + n * (q - 1))]));
    for (int p = 1; p <= n; ++p) {
      const auto i = static_cast<std::size_t>(p - 1 + n * (q - 1));
      const double accuracy = std::abs(r.by_h[i] - r.by_half[i]) + 1.0e-6 * column;
      EXPECT_LE(std::abs(r.formed_d[i] - r.by_half[i]), 2.0 * accuracy + 1.0e-12)
          << "p " << p << " q " << q << ": formed " << r.formed_d[i] << ", differences "
          << r.by_half[i] << " (step h: " << r.by_h[i] << ")";
    }
  }
}

// The exchange column (components H2O, H+, Na+, K+, Ca+2, Cl-, NO3-, the
// exchanger; all but the exchanger transported) at step 40 of 120, the
// calcium front a third of the way down: a node behind it (calcium above
// 0.95 of its largest total), one at it (nearest half), one at its foot
// (the least calcium above 1e-3 of the largest), and one ahead, where the step starts
// without calcium.
constexpr int kCa = 5;
std::vector<std::pair<std::string, int>> front_nodes(const Model& m) {
  const auto& c = m.state.chem;
  const int NNP = m.gen.NNP;
  double top = 0.0;
  for (int NP = 1; NP <= NNP; ++NP) top = std::max(top, c.TW(NP, kCa));
  int behind = 0, at = 0, foot = 0, ahead = 0;
  for (int NP = 1; NP <= NNP; ++NP) {
    if (m.state.mesh.IB(NP) == 1) continue;
    const double t = c.TW(NP, kCa);
    if (t > 0.95 * top && (behind == 0 || t < c.TW(behind, kCa))) behind = NP;
    if (at == 0 || std::abs(t - 0.5 * top) < std::abs(c.TW(at, kCa) - 0.5 * top)) at = NP;
    if (t > 1.0e-3 * top && (foot == 0 || t < c.TW(foot, kCa))) foot = NP;
    if (t == 0.0 && ahead == 0) ahead = NP;
  }
  EXPECT_GT(behind, 0);
  EXPECT_GT(at, 0);
  EXPECT_GT(foot, 0);
  EXPECT_GT(ahead, 0);
  return {{"behind the front", behind},
          {"at the front", at},
          {"at the foot of the front", foot},
          {"ahead of the front", ahead}};
}

TEST(NodeSensitivities, ExchangeFrontAgreesWithDifferences) {
  Pick pick;
  pick.nodes = [](const Model& m) {
    auto nodes = front_nodes(m);
    const auto plain = nodes;
    for (const auto& [label, NP] : plain) nodes.emplace_back(label + ", all-species form", NP);
    return nodes;
  };
  // The logarithmic formulation hands every node to the all-species one.
  int nbswch = 0;
  pick.setting = [&nbswch](Model& m, const std::string& label, int, bool on) {
    if (label.find("all-species") == std::string::npos) return;
    if (on) nbswch = m.reaction_numerics.NBSWCH;
    m.reaction_numerics.NBSWCH = on ? 200 : nbswch;
  };
  const auto nodes = probe("exchange_column/elements_40", 40, 1, pick);
  ASSERT_EQ(nodes.size(), 8u);
  for (const Node& r : nodes) {
    const auto place = std::find(r.listed.begin(), r.listed.end(), kCa) - r.listed.begin();
    ASSERT_LT(place, r.n);
    const auto ca = static_cast<std::size_t>(place + r.n * place);
    // Ahead of the front the solve takes calcium out (a total of 0): a
    // total above 0 brings it back, sorbed, and the column is left to the
    // differences.
    const bool ahead = r.label.rfind("ahead", 0) == 0;
    expect_agree(r, ahead ? std::vector<int>{static_cast<int>(place) + 1} : std::vector<int>{});
    // The exchanger takes a fifth of a change of the calcium total at the
    // front, and nearly all of it at its foot and ahead (the slope that
    // slows the plain passes).
    if (r.label.rfind("at the front", 0) == 0) {
      EXPECT_GT(r.formed_d[ca], 0.1) << r.label;
    }
    if (r.label.rfind("at the foot", 0) == 0) {
      EXPECT_GT(r.formed_d[ca], 0.9) << r.label;
    }
    if (ahead) {
      EXPECT_GT(r.forward[ca], 0.9) << r.label;
    }
  }
}

// The gypsum column: calcium water meets a sulfate feed, and gypsum is
// present at the nodes where they mix.
std::vector<std::pair<std::string, int>> gypsum_nodes(const Model& m) {
  const auto& c = m.state.chem;
  for (int NP = 1; NP <= m.gen.NNP; ++NP)
    if (m.state.mesh.IB(NP) != 1 && c.INDPSN(NP, 1) != 0) return {{"gypsum present", NP}};
  ADD_FAILURE() << "no node holds gypsum";
  return {};
}

TEST(NodeSensitivities, PresentMineralAgreesWithDifferences) {
  Pick pick;
  pick.nodes = gypsum_nodes;
  const auto nodes = probe("transport_precipitation", 4, 1, pick);
  ASSERT_EQ(nodes.size(), 1u);
  expect_agree(nodes[0]);
  // a change of the calcium or sulfate total goes mostly into the mineral
  double most = 0.0;
  for (double d : nodes[0].formed_d) most = std::max(most, d);
  EXPECT_GT(most, 0.5);
}

// A solve that did not converge, and one whose mineral set changed in a
// precipitation cycle (gypsum at a node without it, its calcium and
// sulfate totals raised far above saturation), form no derivatives: the
// caller takes them by differences.
TEST(NodeSensitivities, UnsafeSolvesFormNone) {
  Pick pick;
  pick.nodes = [](const Model& m) {
    const auto front = front_nodes(m);
    return std::vector<std::pair<std::string, int>>{{"one Newton iteration", front[1].second}};
  };
  // one Newton iteration from a start far from the node's totals (the
  // transported ones three times the pass's): neither the plain nor the
  // all-species solve converges
  int niterc = 0;
  pick.setting = [&niterc](Model& m, const std::string&, int NP, bool on) {
    if (on) niterc = m.reaction_numerics.NITERC;
    m.reaction_numerics.NITERC = on ? 1 : niterc;
    for (int K = 1; K <= m.chem_counts.NOCM; ++K)
      if (m.state.chem.INDTC(K) == 1) m.state.chem.TW(NP, K) *= on ? 3.0 : 1.0 / 3.0;
  };
  const auto unsolved = probe("exchange_column/elements_40", 40, 1, pick);
  ASSERT_EQ(unsolved.size(), 1u);
  EXPECT_TRUE(none_formed(unsolved[0]));

  Pick cycle;
  cycle.nodes = [](const Model& m) {
    const auto& c = m.state.chem;
    for (int NP = 1; NP <= m.gen.NNP; ++NP)
      if (m.state.mesh.IB(NP) != 1 && c.INDPSN(NP, 1) == 0)
        return std::vector<std::pair<std::string, int>>{{"gypsum precipitated", NP}};
    ADD_FAILURE() << "every node holds gypsum";
    return std::vector<std::pair<std::string, int>>{};
  };
  // components H2O, Ca+2, SO4-2
  cycle.setting = [](Model& m, const std::string&, int NP, bool on) {
    for (int K = 2; K <= 3; ++K) m.state.chem.TW(NP, K) *= on ? 100.0 : 0.01;
  };
  const auto precipitated = probe("transport_precipitation", 4, 1, cycle);
  ASSERT_EQ(precipitated.size(), 1u);
  EXPECT_TRUE(none_formed(precipitated[0]));
}

}  // namespace node_sensitivities
}  // namespace qwm::testing
