// Writes the systems the heat assemblies (TASEMB, TASEMB_LGRN) form on the
// benchmark's strip and square block (10^4 nodes) and on small strips of
// quadrilaterals and of both element kinds, with varied nodal values, a well
// and an element source, in every form, step kind and storage, over stale
// arrays, as raw bytes, to the file named by the first argument.  A change
// that should keep results bit for bit is checked by comparing the files
// written before and after it (cmp).  Not a benchmark: it runs once and
// exits.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "heat/heat_fixture.hpp"
#include "setup/state/heat.hpp"
#include "setup/state/matrix.hpp"
#include "setup/state/mesh.hpp"
#include "setup/state/track.hpp"
#include "setup/state/work.hpp"

namespace {

using namespace qwm;
using namespace qwm::testing;

// A value in [lo, hi) from (k, salt), the same on every run.
double vary(int k, int salt, double lo, double hi) {
  std::uint64_t x = static_cast<std::uint64_t>(k) * 0x9E3779B97F4A7C15ull +
                    static_cast<std::uint64_t>(salt) * 0xBF58476D1CE4E5B9ull;
  x ^= x >> 31;
  x *= 0x94D049BB133111EBull;
  x ^= x >> 29;
  return lo + (hi - lo) * static_cast<double>(x >> 11) * 0x1.0p-53;
}

// Varied nodal and point values, a well and an element source.
void vary_values(HeatFixture& f) {
  auto& fl = f.m.state.flow;
  auto& h = f.m.state.heat;
  auto& c = f.m.state.chem;
  for (int i = 1; i <= f.m.gen.NNP; ++i) {
    fl.RHON(i) = vary(i, 1, 0.9, 1.1);
    fl.RHONP(i) = vary(i, 2, 0.9, 1.1);
    fl.THN(i) = vary(i, 3, 0.2, 0.4);
    fl.HW(i) = vary(i, 4, -1.0, 1.0);
    fl.DHDT(i) = vary(i, 5, -0.1, 0.1);
    fl.VXZ(i, 1) = vary(i, 6, 0.5, 1.5);
    fl.VXZ(i, 2) = vary(i, 7, -0.2, 0.2);
    fl.VXZP(i, 1) = vary(i, 8, 0.5, 1.5);
    fl.VXZP(i, 2) = vary(i, 9, -0.2, 0.2);
    f.m.state.work.CNSLDA(i) = vary(i, 10, 0.0, 1e-3);
    f.m.addon.rtenthp.RTENTHP(i) = vary(i, 11, -0.5, 0.5);
    c.DTI(i, 1) = vary(i, 12, 5.0, 20.0);
    h.TRP(i) = vary(i, 13, 1.0, 3.0);
    h.TRS(i) = vary(i, 14, 1.0, 3.0);
    f.m.state.track.RLGRNR(i, 2, 1) = vary(i, 15, -0.1, 0.1);
    f.m.state.mesh.IBT(i) = static_cast<int>(vary(i, 16, 0.0, 6.0));
  }
  for (int e = 1; e <= f.m.gen.NEL; ++e)
    for (int p = 1; p <= 4; ++p) {
      fl.RHO(p, e) = vary(e, 20 + p, 0.9, 1.1);
      fl.TH(p, e) = fl.THP(p, e) = vary(e, 24 + p, 0.2, 0.4);
      fl.EFFPOR(p, e) = vary(e, 28 + p, 0.2, 0.4);
      fl.DTH(p, e) = vary(e, 32 + p, 0.0, 0.01);
      fl.WETAB(p, e) = vary(e, 36 + p, 0.0, 0.5);
    }
  c.PROP(5, 1) = 1e-4;
  c.PROP(10, 1) = 0.05;
  // a well at a middle node (withdrawal in the first profile) and a source
  // in the second element
  const int well = f.m.gen.NNP / 2 + 1;
  c.NPW(1) = c.NPW(2) = well;
  c.IWTYP(1, 2) = 1;
  c.IWTYP(2, 2) = 2;
  c.WSS(1, 2) = -0.3;
  c.WSS(2, 2) = 0.4;
  c.WSS(1, 3) = c.WSS(2, 3) = 1.2;
  h.NPWT(1) = well;
  h.IWTYPT(1) = 1;
  h.WSST(1) = 4.0;
  c.LES(1) = 2;
  c.ISTYP(1, 2) = 1;
  c.SOS(1, 2) = 0.2;
  c.SOS(1, 3) = 1.1;
  h.LEST(1) = 2;
  h.ISTYPT(1) = 1;
  h.SOST(1) = 3.5;
}

void transient(HeatFixture& f) {
  f.m.opt.KSS = 1;
  f.m.opt.W = 0.5;
  f.m.opt.DELT = 0.1;
  auto& fl = f.m.state.flow;
  DISPT(fl.VXZ, fl.VXZP, fl.TH, fl.THP, f.m.state.chem.PROP, f.m.state.heat.PROPT, 0.5, 1, fl.RHON,
        f.m.state.heat.AKTC, f.m.geometry.IE, f.m.gen.NEL, 0, 1.0);
}

void put(std::FILE* out, const double* p, std::int64_t n) {
  std::fwrite(p, sizeof(double), static_cast<std::size_t>(n), out);
}

// Every form, step kind and storage (band where allocated) on fixture f,
// each over the arrays an earlier call left, then over arrays of 7.
void dump(std::FILE* out, HeatFixture& f) {
  vary_values(f);
  transient(f);
  const bool band = f.m.setup_values.IBAND <= f.m.maxima.MXBW;
  for (int cyl = 0; cyl <= 1; ++cyl)
    for (int lgrnt = -1; lgrnt <= 1; ++lgrnt)
      for (int kss = 0; kss <= 1; ++kss)
        for (int ilebf = 0; ilebf <= (lgrnt == 1 ? 1 : 0); ++ilebf)
          for (int ipnts = band ? 0 : 1; ipnts <= 1; ++ipnts)
            for (int pass = 0; pass < 2; ++pass) {
              if (lgrnt == 1 && kss == 0) continue;  // stops
              if (pass == 1) {
                auto& mat = f.m.state.mat;
                for (auto* A : {&mat.CMATRX, &mat.MMTRX, &mat.SMDVK, &mat.SMDVK1, &mat.RLD})
                  A->fill(7.0);
                mat.RVCTR.fill(7.0);
                f.m.state.chem.RLGRNP.fill(7.0);
              }
              f.m.tilt.CYLIND = cyl;
              f.m.opt.LGRNT = lgrnt;
              f.m.opt.KSS = kss;
              f.m.opt.ILEBF = ilebf;
              f.m.opt.IPNTS = ipnts;
              f.m.opt.IWET = pass;
              f.m.opt.IQUAD = pass == 0 ? 0 : 2;
              for (int i = 1; i <= f.m.gen.NNP; ++i)
                f.m.state.chem.DTI(i, 1) = vary(i, 12, 5.0, 20.0);
              HeatSettings s = f.settings();
              s.NWNPC = 2;
              s.NWNPT = 1;
              s.NSELC = s.NSELT = 1;
              HeatArrays a = f.arrays();
              TASEMB(s, a);
              if (lgrnt == 1) TASEMB_LGRN(s, a);
              const auto& mat = f.m.state.mat;
              const std::int64_t nnp = f.m.gen.NNP, njbd = f.m.geometry.NJBD;
              put(out, mat.CMATRX.data(),
                  ipnts <= 0 ? mat.CMATRX.extent(1) * f.m.setup_values.IBAND : nnp * njbd);
              put(out, mat.RVCTR.data(), nnp);
              put(out, mat.RLD.data(), nnp);
              for (auto* A : {&mat.MMTRX, &mat.SMDVK, &mat.SMDVK1})
                for (std::int64_t i = 1; i <= nnp; ++i) put(out, &(*A)(1, i), njbd);
              put(out, f.m.state.chem.DTI.data(), nnp);
              if (lgrnt == 1) {
                const auto& R = f.m.state.chem.RLGRNP;
                for (int col = 1; col <= 2; ++col) put(out, &R(1, col, 1), nnp);
              }
            }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: heat_assembly_dump FILE\n");
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "wb");
  if (!out) return 1;
  {
    HeatFixture f(40, Strip::quads, 0.0, 1.0, 1.0, 0.1);
    dump(out, f);
  }
  {
    HeatFixture f(40, Strip::mixed, 0.0, 1.0, 1.0, 0.1);
    dump(out, f);
  }
  {
    HeatFixture f(12, Strip::quads, 0.0, 1.0, 1.0, 0.1, 9, 2 * 12 + 5);
    dump(out, f);
  }
  {  // the benchmark's strip and square block of 10^4 nodes
    auto f = std::make_unique<HeatFixture>(4999, Strip::quads, 0.0, 1.0, 1.0, 0.1);
    dump(out, *f);
  }
  {
    auto f = std::make_unique<HeatFixture>(99, Strip::quads, 0.0, 1.0, 1.0, 0.1, 99, 203);
    dump(out, *f);
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
