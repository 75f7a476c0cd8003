// Writes every output array of the four transport element assemblies, as raw
// bytes, to the file named by the first argument: the benchmark meshes (n x n
// unit quadrilaterals and their triangulation, 1, 10 and 50 variables) and
// perturbed meshes with kinetic variables, varied fields, a source, wells and
// every Lagrangian form.  The outputs start full of NaN, so a row left
// uncleared shows.  A change that should keep results bit for bit is checked
// by comparing the files written before and after it (cmp).  Not a
// benchmark: it runs once and exits.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <memory>

#include "transport_mesh.hpp"

namespace {

using qwm::test::AssemblyMesh;

struct Lcg {
  std::uint64_t x = 88172645463325252ull;
  double next() {  // in [0, 1)
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(x >> 11) * (1.0 / 9007199254740992.0);
  }
};

template <class A>
void write(std::ofstream& f, const A& a) {
  f.write(reinterpret_cast<const char*>(a.data()),
          static_cast<std::streamsize>(static_cast<std::size_t>(a.size()) * sizeof(double)));
}

void fill_outputs(AssemblyMesh& g) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (auto* a : {&g.DMTRX, &g.MMTRX, &g.MMTRXT, &g.SMTRX, &g.VMTRX, &g.AMTRX, &g.RLD, &g.RLDR})
    a->fill(nan);
  g.RMTRX.fill(nan);
}

void write_outputs(std::ofstream& f, AssemblyMesh& g) {
  for (auto* a : {&g.DMTRX, &g.MMTRX, &g.MMTRXT, &g.SMTRX, &g.VMTRX, &g.AMTRX, &g.RLD, &g.RLDR})
    write(f, *a);
  write(f, g.RMTRX);
}

// Perturbed coordinates and fields, kinetic variables, a source and wells.
std::unique_ptr<AssemblyMesh> varied_mesh(int n, bool tri, int nvar, Lcg& r) {
  auto g = qwm::bench::transport_mesh(n, tri, nvar);
  g->s.NOCM = nvar / 2;
  g->s.NOKIV = nvar - nvar / 2;
  for (int I = 1; I <= g->NNP; ++I) {
    g->XZ(I, 1) += 0.2 * (r.next() - 0.5);
    g->XZ(I, 2) += 0.2 * (r.next() - 0.5);
    g->VXZ(I, 1) = r.next() - 0.5;
    g->VXZ(I, 2) = r.next() - 0.5;
    g->DTI(I) = 0.5 + r.next();
    g->DHDT(I) = 0.01 * r.next();
    g->HW(I) = r.next();
    for (int v = 1; v <= nvar; ++v) {
      g->ALHS(I, v) = r.next();
      g->RHS(I, v) = r.next() - 0.5;
      g->TRKIVP(I, v) = r.next();
      g->DKRTER(I, v) = r.next() - 0.5;
    }
  }
  for (int M = 1; M <= g->NEL; ++M)
    for (int p = 1; p <= 4; ++p) {
      g->TH(p, M) = 0.2 + 0.2 * r.next();
      g->DTHDT(p, M) = 0.01 * (r.next() - 0.5);
      g->AKDC(1, p, M) = 0.1 * r.next();
      g->AKDC(2, p, M) = 0.1 * r.next();
      g->AKDC(3, p, M) = 0.01 * (r.next() - 0.5);
    }
  g->s.NSELC = 1;
  g->LES(1) = (g->NEL + 1) / 2;
  g->ISTYP(1, 2) = 1;
  g->SOS(1, 2) = 0.2;
  g->s.NWNPC = 2;
  g->NPW(1) = 1;
  g->NPW(2) = g->NNP / 2;
  g->IWTYP(1, 2) = 1;
  g->IWTYP(2, 2) = 2;
  g->WSS(1, 2) = 0.4;
  g->WSS(2, 2) = -0.3;
  for (int v = 1; v <= nvar; ++v) {
    g->SCOLD(1, v) = 1.0 + v;
    g->WCOLD(1, v) = 0.5 + v;
    g->WCOLD(2, v) = 0.25 * v;
  }
  g->PROPKD(1, 2, 1) = 0.5;
  g->PROPKD(2, 2, 1) = 0.1;
  g->PROPKD(2, 1, 1) = 0.05;
  return g;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: transport_assembly_dump FILE\n");
    return 2;
  }
  std::ofstream f(argv[1], std::ios::binary);
  for (int tri : {0, 1})
    for (int nvar : {1, 10, 50})
      for (int n : {32, 100}) {
        auto g = qwm::bench::transport_mesh(n, tri != 0, nvar);
        fill_outputs(*g);
        g->asembl();
        write_outputs(f, *g);
      }
  Lcg r;
  for (int tri : {0, 1})
    for (int nvar : {1, 3, 10, 50}) {
      auto g = varied_mesh(17, tri != 0, nvar, r);
      for (int ialt : {0, 1})
        for (int iapc : {0, 1}) {
          g->s.IALT = ialt;
          g->s.IAPC = iapc;
          fill_outputs(*g);
          g->asembl();
          write_outputs(f, *g);
        }
      for (int lgrn : {-1, 0, 1}) {
        g->s.quad.LGRN = lgrn;
        fill_outputs(*g);
        g->asembl();
        write_outputs(f, *g);
        fill_outputs(*g);
        g->asembl_lgrn();
        write_outputs(f, *g);
        write(f, g->work.axis.MMTRX);
      }
      g->s.quad.LGRN = 0;
      g->s.quad.CYLIND = 1.0;
      g->s.quad.IQUARF = 1;
      for (int I = 1; I <= g->NNP; I += 18) g->XZ(I, 1) = 0.0;  // the axis column
      fill_outputs(*g);
      g->asembl_lgrn();
      write_outputs(f, *g);
      write(f, g->work.axis.MMTRX);
      g->s.quad.CYLIND = 0.0;
      fill_outputs(*g);
      g->asembl_eqr();
      write_outputs(f, *g);
      qwm::RArr1 u(g->MAXNP), p(g->MAXNP);
      for (int I = 1; I <= g->NNP; ++I) {
        u(I) = 1.0 + r.next();
        p(I) = r.next();
      }
      if (nvar >= 2) {
        fill_outputs(*g);
        g->asembl_s(2, u, p);
        write_outputs(f, *g);
      }
    }
  return f.good() ? 0 : 1;
}
