// Finite-strain assembly at scale, on n x n distorted quadrilaterals.
//
// GASEMBL per element (a later step: gradients, stress update, tangents,
// integrals, right side and scatter) beside TQ4_GM alone on the same
// elements and tangents (counter "per_element"; the assembly should stay
// within 4 x the integrals, flat within 25 % from 32^2 to 512^2 elements; the
// paired run alternates the two and gives the ratio), and SOILPROPND per node (counter "per_node", flat in n: linear in the nodes).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "cpu_timing.hpp"
#include "finite_strain_state.hpp"
#include "mech_core_mesh.hpp"
#include "input/mesh_lists.hpp"
#include "mechanics/nonlinear/assembly_stages.hpp"
#include "mechanics/nonlinear/deck.hpp"
#include "mechanics/nonlinear/nonlinear.hpp"
#include "setup/model.hpp"
#include "setup/state/mech.hpp"
#include "setup/state/mesh.hpp"

namespace {

using namespace qwm;

struct Mesh {
  std::ostringstream out;
  std::istringstream in;
  Model m{out, in};
  RArr2 PROP{16, 1}, DSPLMTT;

  explicit Mesh(int n) {
    const int side = n + 1, nnp = side * side, nel = n * n;
    auto& x = m.maxima;
    x.MAXNP = nnp;
    x.MAXEL = nel;
    x.MXBES = 4 * n;
    x.MXBNP = 4 * n;
    x.MXJBD = 9;
    x.MXKBD = 6;
    x.MXMAT = 1;
    x.MXMATG = 6;
    x.MXBW = 18;
    x.NRSIDG = 5;
    m.gen.NDIM = 2;
    m.gen.NIEDIM = 5;
    m.gen.NPEMAX = 4;
    m.gen.NNP = nnp;
    m.gen.NEL = nel;
    m.state.allocate(m.maxima, m.gen);
    m.fid.IUNIT_PRINT = 1095;
    m.io.units.open(1095, std::filesystem::temp_directory_path() / "qwm-bench-nl-print.out", true);
    qwm::bench::distorted_grid(m, n, qwm::bench::Cells::quads, false);
    auto& ms = m.state.mesh;
    LNDGEN(m, ms.LRN, ms.LRL, ms.NLRL, ms.NT, 0);
    x.MXJBD = 18;  // the solvers' lists hold both components

    qwm::bench::empty_finite_strain_state(m, "qwm-bench-nl", ".out");

    auto& nonlinear = m.finite_strain;
    auto& t = m.state.mech;
    t.PROPG(1, 1) = 5.0e6;
    t.PROPG(1, 2) = 1.0e6;
    PROP(12, 1) = 2000.0;
    PROP(13, 1) = 1.0e-3;
    PROP(14, 1) = 1.0e-5;
    PROP(15, 1) = 1.0e5;
    PROP(16, 1) = 2.0e4;
    PROP(3, 1) = 0.3;
    m.addon.mech.IPNTGG = 1;
    m.addon.mech.IGRAV = 1;
    m.addon.grav.GRAV = 9.81;
    nonlinear.RHOREFG = 1000.0;
    DSPLMTT.allocate(nnp, 2);
    for (int k = 1; k <= nnp; ++k) {
      nonlinear.THN(k) = 0.3;
      nonlinear.PSN(k) = 1.0e5 + k;
      t.PSO(k) = 1.0e5;
      nonlinear.TR(k) = 20.0;
      nonlinear.TRO(k) = 20.0;
      t.EXPTMS(k) = 1.0e-5;
      t.RHOSN(k) = 2650.0;
      nonlinear.SATRN(1, k) = 1.0;
      nonlinear.HTAL(1, k) = 0.01 * k;
      nonlinear.RHOAL(1, k) = 1000.0;
      DSPLMTT(k, 1) = 1.0e-4 * std::sin(0.1 * k);
      DSPLMTT(k, 2) = 1.0e-4 * std::cos(0.1 * k);
    }
  }

  void assemble() {
    auto& nonlinear = m.finite_strain;
    auto& t = m.state.mech;
    auto& ms = m.state.mesh;
    GASEMBL(m, 2, 1, 1, PROP, t.PROPG, 1.0, m.maxima.MAXNP, nonlinear.MXSPG, nonlinear.NSPG,
            m.geometry.IE, m.maxima.MAXEL, nonlinear.ISCN, nonlinear.COMPSP, nonlinear.EXPTSP,
            t.PSO, nonlinear.CPO, nonlinear.CW, m.maxima.MXBW, m.maxima.MXJBD, DSPLMTT,
            nonlinear.TOXEL, nonlinear.TOXELT, nonlinear.SATRN, nonlinear.HTAL, nonlinear.THN,
            t.RHOSN, nonlinear.PSN, nonlinear.RHOAL, nonlinear.TR, nonlinear.TRO, t.EXPTMS,
            m.geometry.XZ, nonlinear.XYZO, nonlinear.XYZPI, ms.LRN, ms.NT, nonlinear.CMATRX,
            nonlinear.RLD);
  }
};

void rate(benchmark::State& state, const char* name, double count) {
  state.counters[name] =
      benchmark::Counter(count * double(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_GASEMBL(benchmark::State& state) {
  Mesh mesh(static_cast<int>(state.range(0)));
  mesh.assemble();  // the system's pages are touched once before timing
  for (auto _ : state) {
    mesh.assemble();
    benchmark::DoNotOptimize(mesh.m.finite_strain.RLD(1));
  }
  rate(state, "per_element", mesh.m.gen.NEL);
}

// TQ4_GM alone on the tangents and stresses the assembly forms: those of
// the first kSampled elements of a real GASEMBL pass (gather and kinematics
// of the same later step), cycled over the mesh.  A finite-strain tangent
// has almost no zero entries (counter "tangent_zeros", of 64), so it costs
// TQ4_GM about twice the isotropic small-strain one (32 zeros); a small
// cycle keeps the reference's reads in cache.
constexpr int kSampled = 64;

struct Reference {
  const Mesh& mesh;
  int K = 0;
  std::vector<double> qxz, gat, t0, dmg, dgrav, r12, dndx, dndz;

  explicit Reference(Mesh& me)
      : mesh(me), K(std::min(kSampled, me.m.gen.NEL)), qxz(8), gat(64 * K), t0(16 * K), dmg(64),
        dgrav(16), r12(8), dndx(16), dndz(16) {
    auto& m = me.m;
    auto& strain = m.finite_strain;
    auto& t = m.state.mech;
    nonlinear::AssemblyWork w(2, strain.MXNPEG, strain.NSPG);
    const nonlinear::AssemblyInputs in{
        me.PROP,     t.PROPG,       1.0,           strain.MXSPG, strain.NSPG, m.geometry.IE,
        strain.ISCN, strain.COMPSP, strain.EXPTSP, t.PSO,        strain.CPO,  strain.CW,
        me.DSPLMTT,  strain.TOXEL,  strain.SATRN,  strain.HTAL,  strain.THN,  t.RHOSN,
        strain.PSN,  strain.RHOAL,  strain.TR,     strain.TRO,   t.EXPTMS,    m.geometry.XZ,
        strain.XYZO, strain.XYZPI};
    for (int e = 1; e <= K; ++e) {
      int material = 0;
      const int nn = nonlinear::element_head(2, m.geometry.IE, e, material);
      nonlinear::gather(m, in, e, nn, material, w);
      if (!nonlinear::kinematics(m, in, e, nn, material, false, 0, w))
        throw std::runtime_error("an inverted element in the sample");
      std::copy_n(w.GAT.data(), 64, gat.data() + 64 * (e - 1));
      std::copy_n(w.T0.data(), 16, t0.data() + 16 * (e - 1));
    }
  }
  double zeros_per_element() const {
    return double(std::count(gat.begin(), gat.end(), 0.0)) / double(K);
  }
  void run() {
    const auto& m = mesh.m;
    NonlinearOptions o;
    for (int e = 1, k = 0; e <= m.gen.NEL; ++e, k = k + 1 == K ? 0 : k + 1) {
      for (int n = 1; n <= 4; ++n)
        for (int c = 1; c <= 2; ++c)
          qxz[(n - 1) * 2 + c - 1] = m.geometry.XZ(m.geometry.IE(e, n), c);
      TQ4_GM(o, {qxz.data(), 2, 4}, {gat.data() + 64 * k, 2, 2, 2, 2, 4},
             {t0.data() + 16 * k, 2, 2, 4}, {dmg.data(), 4, 4, 2, 2}, {dgrav.data(), 4, 4},
             {r12.data(), 4, 2}, {dndx.data(), 4, 4}, {dndz.data(), 4, 4});
      benchmark::DoNotOptimize(dmg[5]);
    }
  }
};

void BM_TQ4_GM_alone(benchmark::State& state) {
  Mesh mesh(static_cast<int>(state.range(0)));
  Reference ref(mesh);
  state.counters["tangent_zeros"] = ref.zeros_per_element();
  for (auto _ : state) ref.run();
  rate(state, "per_element", mesh.m.gen.NEL);
}

// GASEMBL and the reference in alternation, each pass timed on the thread's
// CPU clock: "ratio" is the median over the passes of GASEMBL's time over
// the reference's, so both see the same load.
void BM_GASEMBL_over_TQ4_GM(benchmark::State& state) {
  Mesh mesh(static_cast<int>(state.range(0)));
  Reference ref(mesh);
  mesh.assemble();
  std::vector<double> ratio, ta, tb;
  for (auto _ : state) {
    double t0 = qwm::bench::thread_seconds();
    mesh.assemble();
    const double a = qwm::bench::thread_seconds() - t0;
    t0 = qwm::bench::thread_seconds();
    ref.run();
    const double b = qwm::bench::thread_seconds() - t0;
    ratio.push_back(a / b);
    ta.push_back(a);
    tb.push_back(b);
  }
  const auto median = [](std::vector<double>& v) {
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
  };
  const double nel = mesh.m.gen.NEL;
  state.counters["ratio"] = median(ratio);
  state.counters["GASEMBL_ns"] = 1e9 * median(ta) / nel;
  state.counters["TQ4_GM_ns"] = 1e9 * median(tb) / nel;
}

void BM_SOILPROPND(benchmark::State& state) {
  Mesh mesh(static_cast<int>(state.range(0)));
  auto& m = mesh.m;
  auto& t = m.state.mech;
  for (auto _ : state) {
    SOILPROPND(m, m.geometry.XZ, mesh.PROP, m.geometry.IE, m.state.mesh.NLRL, m.state.mesh.LRL,
               t.RHOSN, t.PSO, t.EXPTMS, t.PROSTY);
    benchmark::DoNotOptimize(t.PSO(1));
  }
  rate(state, "per_node", m.gen.NNP);
}

}  // namespace

BENCHMARK(BM_GASEMBL)->RangeMultiplier(2)->Range(32, 512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TQ4_GM_alone)->RangeMultiplier(2)->Range(32, 512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GASEMBL_over_TQ4_GM)
    ->RangeMultiplier(2)
    ->Range(32, 512)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SOILPROPND)->RangeMultiplier(2)->Range(32, 512)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
