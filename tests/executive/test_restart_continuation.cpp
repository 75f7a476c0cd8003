// A restarted run continues the uninterrupted one exactly: the executive with
// the real output and restart routines and a fake flow block, whose new heads,
// velocities, moisture contents and seepage types depend on the previous
// level, the time and the step size, runs 8 steps writing every step; runs
// restarted from the files of steps 2, 3 and 5 write steps k+1 to 8 byte for
// byte as the first run did.  A value not restored, or a replayed time or step
// size off by one ulp, changes the later files.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "exec_fixture.hpp"
#include "output/output_fixture.hpp"
#include "output/restart.hpp"
#include "output/services.hpp"
#include "setup/output_groups.hpp"
#include "setup/state/flow_boundary.hpp"
#include "setup/step_law.hpp"

namespace qwm {
namespace {

using testing::ExecFixture;
using testing::read_file;
using testing::write_file;
namespace fs = std::filesystem;

constexpr int kSteps = 8;

// The flow block.  The new heads and moisture contents mix the previous
// level, the time and the step size; every restored value also reaches a
// written value of the next step unchanged (the previous head as total head,
// HW as the first velocity, that as the second, that as nodal density; the
// previous TH as THPR, that as element density), so one ulp off in any of
// them shows in the next step's files.
void fake_flow(Model& m, int ITIME, double TIME, int, int&) {
  auto& f = m.state.flow;
  const auto& g = m.gen;
  const double dt = m.opt.DELT;
  for (int i = 1; i <= g.NNP; ++i) {
    f.RHON(i) = f.VXZ(i, 2);
    f.VXZ(i, 2) = f.VXZ(i, 1);
    f.VXZ(i, 1) = f.HW(i);
    f.H(i) = 0.75 * f.HP(i) + 0.25 * f.HW(i) + TIME * i + dt / 3.0 + f.RHON(i) / 5.0;
    f.HW(i) = f.H(i);
    f.HT(i) = f.HP(i);
  }
  for (int e = 1; e <= g.NEL; ++e)
    for (int p = 1; p <= g.MXLVP; ++p) {
      f.RHO(p, e) = f.THPR(p, e);
      f.THPR(p, e) = f.THP(p, e);
      // kept a fraction of the volume, as a restart asks of moisture contents
      f.TH(p, e) =
          0.3 * f.THP(p, e) + 1.0E-4 * f.H(m.geometry.IE(e, p)) + dt / 110.0 + 0.3 * f.RHO(p, e);
    }
  // Each rainfall-seepage row moves its entry to another state column.
  for (int k = 1; k <= g.NVNPF; ++k) {
    int from = 1;
    while (from < 3 && f.boundary.INDRS(k, from) == 0) ++from;
    const int v = f.boundary.INDRS(k, from);
    f.boundary.INDRS(k, from) = 0;
    f.boundary.INDRS(k, 1 + (from + ITIME) % 3) = v;
  }
}

// Saturation and porosity: the time and step size as they stand.
void fake_saturation(Model& m, RArr1& PROSTY_C, RArr1& SATRNG) {
  for (int i = 1; i <= m.gen.NNP; ++i) {
    SATRNG(i) = m.setup_values.TIME * i;
    PROSTY_C(i) = m.opt.DELT * i;
  }
}

// One run in its own working directory: 3 elements, transient flow over 8
// steps with growth capped by DELMAX and a reset time that a step lands on.
struct FlowRun : ExecFixture {
  FlowRun() : ExecFixture(3) {
    testing::make_output_tree(m, t.dir());

    auto& g = m.gen;
    g.KMODF = 1;
    g.MXLVP = 4;
    g.NVNPF = 2;
    m.opt.KSSF = 1;
    m.opt.NTIF = kSteps;
    m.opt.DELT = 0.1;
    m.setup_values.DELT0 = 0.1;
    m.opt.CHNG = 0.3;
    m.opt.DELMAX = 0.25;
    reset_times({0.9});
    ALLOC_FLOW_VAR_MAIN(m.output_copies.flow, output_group_sizes(g));
    ALLOC_SUBFLOW_VAR_MAIN(m.output_copies.subflow, output_group_sizes(g));

    // Initial conditions, the same in every run.
    auto& f = m.state.flow;
    for (int i = 1; i <= g.NNP; ++i) {
      f.H(i) = -0.37 * i;
      f.HW(i) = f.H(i);
      f.VXZ(i, 1) = 0.01 * i;
      f.VXZ(i, 2) = -0.03 * i;
    }
    for (int e = 1; e <= g.NEL; ++e)
      for (int p = 1; p <= 4; ++p) {
        f.TH(p, e) = 0.3 + 0.01 * p + 0.001 * e;
        f.THPR(p, e) = 0.2 + 0.01 * p;
      }
    f.boundary.NPVBF.allocate(g.NVNPF);
    for (int k = 1; k <= g.NVNPF; ++k) {
      f.boundary.NPVBF(k) = 2 * k;
      f.boundary.INDRS(k, 1) = f.boundary.NPVBF(k);
      f.boundary.INDRS(k, 2) = 0;
      f.boundary.INDRS(k, 3) = 0;
    }

    // The real output and restart routines; the run records (CPU times,
    // iteration counts) stay recording stand-ins: they carry no state.
    const auto runtime = m.executive_services.GET_RUNTIME_RECORD;
    const auto iterations = m.executive_services.ITER_COUNTER_GEN;
    register_output_services(m.setup_services, m.executive_services);
    register_executive_services(m.setup_services, m.executive_services);
    m.executive_services.GET_RUNTIME_RECORD = runtime;
    m.executive_services.ITER_COUNTER_GEN = iterations;
    m.executive_services.HYDROT = fake_flow;
    m.executive_services.SATURATION_FLOW = fake_saturation;
  }

  // "QWM_module_setup.dat": the flow switch and restart step, a record every
  // step; then the restart plan and the executive, as the run does them.
  void go(int flow_switch, int restart_step) {
    write_file(t / "QWM_module_setup.dat", std::to_string(flow_switch) + " 0 0 0\n" +
                                               std::to_string(restart_step) +
                                               "\n0\n0\n0\n1 1 1\n0 0 0 0\n1 1 1 1\n1\n");
    INPUT_MODULARIZED(m);
    m.setup_services.RESTART_SETUP(m);
    QWM43(m);
  }

  fs::path output() const { return t / "Output"; }
};

// Every file below "Output", by its path relative to it.
std::map<std::string, std::string> files_below(const fs::path& root) {
  std::map<std::string, std::string> v;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) v[fs::relative(e.path(), root).string()] = read_file(e.path());
  return v;
}

int step_of(const std::string& rel) {
  return std::stoi(fs::path(rel).filename().string().substr(0, 8));
}

using Files = std::map<std::string, std::string>;

Files uninterrupted() {
  FlowRun first;
  first.go(0, 0);
  return files_below(first.output());
}

// Restarts from the files of step k (copied from the uninterrupted run) and
// returns the files below "Output"; `change` may alter the run's services.
Files restarted(const Files& all, int k, const std::function<void(Model&)>& change,
                std::string* console = nullptr) {
  FlowRun again;
  for (const auto& [rel, bytes] : all)
    if (step_of(rel) <= k) write_file(again.output() / rel, bytes);
  if (change) change(again.m);
  again.go(1, k);
  if (console) *console = again.out.str();
  return files_below(again.output());
}

TEST(RestartContinuation, LaterFilesEqualTheUninterruptedRun) {
  const Files all = uninterrupted();
  // Every step written, the sixth cut to end on the reset time, the seventh
  // back at the initial size.
  int geo = 0;
  for (const auto& [rel, bytes] : all)
    if (rel.rfind("Geo/", 0) == 0 && rel.find('_') == 12) ++geo;
  EXPECT_EQ(geo, kSteps);  // besides the set-up records of step 0
  EXPECT_TRUE(all.count("Geo/00000006_9.0000000E-01.dat"));
  EXPECT_TRUE(all.count("Geo/00000007_1.0000000E+00.dat"));
  EXPECT_TRUE(all.count("Flow/00000008_1.1300000E+00.dat"));

  for (int k : {2, 3, 5}) {
    SCOPED_TRACE(::testing::Message() << "restart from step " << k);
    std::string console;
    const Files now = restarted(all, k, nullptr, &console);
    EXPECT_NE(console.find("Restart using: 0000000" + std::to_string(k) + "_"), std::string::npos);
    ASSERT_EQ(now.size(), all.size());
    int later = 0;
    for (const auto& [rel, bytes] : all) {
      const auto it = now.find(rel);
      ASSERT_NE(it, now.end()) << rel;
      EXPECT_TRUE(it->second == bytes) << rel << " differs";
      if (step_of(rel) > k) ++later;
    }
    EXPECT_EQ(later, 3 * (kSteps - k));  // Geo, Flow and EleVar of each later step
  }
}

// The comparison is fine enough: one ulp in the replayed time or step size,
// or in one restored value, changes a later file.
TEST(RestartContinuation, OneUlpOffShows) {
  const Files all = uninterrupted();
  auto up = [](double& v) { v = std::nextafter(v, 1.0E300); };
  auto after_replay = [](std::function<void(Model&, double&, double&)> f) {
    return [f](Model& m) {
      m.executive_services.RESTART_TIME = [f](Model& mm, double& T, double& D, int& K) {
        RESTART_TIME(mm, T, D, K);
        f(mm, T, D);
      };
    };
  };
  auto after_read = [](std::function<void(Model&)> f) {
    return [f](Model& m) {
      m.executive_services.EXECUTE_RESTART = [f](Model& mm) {
        EXECUTE_RESTART(mm);
        f(mm);
      };
    };
  };
  const struct {
    const char* name;
    std::function<void(Model&)> change;
  } cases[] = {
      {"TIME", after_replay([&](Model&, double& T, double&) { up(T); })},
      {"DELT", after_replay([&](Model&, double&, double& D) { up(D); })},
      {"H", after_read([&](Model& m) { up(m.state.flow.H(4)); })},
      {"HW", after_read([&](Model& m) { up(m.state.flow.HW(4)); })},
      {"VXZ", after_read([&](Model& m) { up(m.state.flow.VXZ(3, 2)); })},
      {"TH", after_read([&](Model& m) { up(m.state.flow.TH(2, 3)); })},
      {"THPR", after_read([&](Model& m) { up(m.state.flow.THPR(1, 2)); })},
      {"INDRS", after_read([](Model& m) {
         auto& INDRS = m.state.flow.boundary.INDRS;  // row 2's entry one column on
         int c = 1;
         while (c < 3 && INDRS(2, c) == 0) ++c;
         std::swap(INDRS(2, c), INDRS(2, 1 + c % 3));
       })},
  };
  for (const auto& c : cases) {
    const Files now = restarted(all, 3, c.change);
    int differ = 0;
    for (const auto& [rel, bytes] : all) {
      const auto it = now.find(rel);
      if (step_of(rel) > 3 && (it == now.end() || it->second != bytes)) ++differ;
    }
    EXPECT_GT(differ, 0) << c.name;
  }
}

}  // namespace
}  // namespace qwm
