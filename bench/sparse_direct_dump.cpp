// Writes everything the sparse direct solver leaves on the benchmark mesh
// systems (10^4 and 10^5 unknowns, and a small one) as raw bytes to the file
// named by the first argument: the lists, the pointer table, pivots, right
// side or solution and the parameters, after the driver's factorisation and
// substitution, after a factorisation that keeps its multipliers and a
// further right side, with the front end's list lengths (garbage
// collections, shortages) and with lengths that suffice, plus the solutions
// of the band front end and of the kept-factor front end.  A change that
// must keep the solver's results bit for bit is checked by comparing the
// files written before and after it (cmp).  Not a benchmark: it runs once
// and exits.  An optional second argument limits the sides (e.g. "30,100").
#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "sparse_direct_mesh.hpp"
#include "solvers/sparse_direct.hpp"

namespace {

using namespace qwm;

struct Out {
  std::ofstream f;
  template <class T>
  void put(const T* p, std::size_t n) {
    f.write(reinterpret_cast<const char*>(p), static_cast<std::streamsize>(n * sizeof(T)));
  }
  template <class C>
  void put(const C& c) {
    put(c.data(), c.size());
  }
  void put(int v) { put(&v, 1); }
};

struct Run {
  int N, Z, NN, NN1, IHA;
  std::vector<double> A, PIVOT, B;
  std::vector<int> SNR, RNR, HA;
  std::array<double, 8> AFLAG{};
  std::array<int, 10> IFLAG{};
  int IFAIL = -99;
  Run(const qwm::bench::MeshSystem& s, int nn, int nn1)
      : N(s.n), Z(s.z), NN(nn), NN1(nn1), IHA(s.n + 1), A(nn), PIVOT(s.n), B(s.b), SNR(nn),
        RNR(nn1), HA(static_cast<std::size_t>(IHA) * 11) {
    std::copy(s.values.begin(), s.values.end(), A.begin());
    std::copy(s.cols.begin(), s.cols.end(), SNR.begin());
    std::copy(s.rows.begin(), s.rows.end(), RNR.begin());
  }
  void dump(Out& o) const {
    o.put(N);
    o.put(NN);
    o.put(NN1);
    o.put(IFAIL);
    o.put(A);
    o.put(SNR);
    o.put(RNR);
    o.put(HA);
    o.put(PIVOT);
    o.put(B);
    o.put(AFLAG);
    o.put(IFLAG);
  }
};

void one_side(Out& o, int side) {
  auto s = qwm::bench::make_mesh_system(side);
  // List lengths that suffice for the kept multipliers, as the front end
  // would grow them.
  int nn = 3 * s->z, nn1 = 3 * s->z;
  for (;;) {
    Run r(*s, nn, nn1);
    factorise_as_driver(r.N, r.Z, r.A, r.SNR, r.NN, r.RNR, r.NN1, r.PIVOT, r.B, r.HA, r.IHA,
                        r.AFLAG, r.IFLAG, 2, r.IFAIL);
    if (r.IFAIL == 5)
      nn *= 2;
    else if (r.IFAIL == 6)
      nn1 *= 2;
    else
      break;
  }
  for (auto [a, b] : {std::pair{3 * s->z, 3 * s->z}, std::pair{nn, nn1}}) {
    {
      Run r(*s, a, b);
      Y12MAF(r.N, r.Z, r.A, r.SNR, r.NN, r.RNR, r.NN1, r.PIVOT, r.B, r.HA, r.IHA, r.AFLAG, r.IFLAG,
             r.IFAIL);
      r.dump(o);
      std::printf("side %d NN %d NN1 %d driver: IFAIL %d\n", side, a, b, r.IFAIL);
    }
    {
      Run r(*s, a, b);
      factorise_as_driver(r.N, r.Z, r.A, r.SNR, r.NN, r.RNR, r.NN1, r.PIVOT, r.B, r.HA, r.IHA,
                          r.AFLAG, r.IFLAG, 2, r.IFAIL);
      if (r.IFAIL == 0) {
        Y12MDF(r.N, r.A, r.NN, r.B, r.PIVOT, r.SNR, r.HA, r.IHA, r.IFLAG, r.IFAIL);
        r.dump(o);
        r.IFLAG[4] = 3;
        for (int i = 0; i < r.N; ++i) r.B[i] = 1.0 - 0.5 * s->b[r.N - 1 - i];
        Y12MDF(r.N, r.A, r.NN, r.B, r.PIVOT, r.SNR, r.HA, r.IHA, r.IFLAG, r.IFAIL);
      }
      r.dump(o);
      std::printf("side %d NN %d NN1 %d kept: IFAIL %d\n", side, a, b, r.IFAIL);
    }
  }
  // Other strategies and search widths on the small systems only.
  if (side <= 100) {
    for (auto [strategy, search] : {std::pair{1, 1}, std::pair{1, 3}, std::pair{2, 1}}) {
      Run r(*s, nn, nn1);
      r.AFLAG = {16.0, 1e-12, 1e16, 1e-12, 0, 0, 0, 0};
      r.IFLAG = {0, search, strategy, 0, 1, 0, 0, 0, 0, 0};
      Y12MBF(r.N, r.Z, r.A, r.SNR, r.NN, r.RNR, r.NN1, r.HA, r.IHA, r.AFLAG, r.IFLAG, r.IFAIL);
      if (r.IFAIL == 0)
        Y12MCF(r.N, r.Z, r.A, r.SNR, r.NN, r.RNR, r.NN1, r.PIVOT, r.B, r.HA, r.IHA, r.AFLAG,
               r.IFLAG, r.IFAIL);
      if (r.IFAIL == 0) Y12MDF(r.N, r.A, r.NN, r.B, r.PIVOT, r.SNR, r.HA, r.IHA, r.IFLAG, r.IFAIL);
      r.dump(o);
      std::printf("side %d strategy %d search %d: IFAIL %d\n", side, strategy, search, r.IFAIL);
    }
  }
  // The band front end, one call, and the kept-factor front end.
  const int nb = 2 * s->h + 1;
  std::vector<double> x(s->n, 0.0);
  const std::span<const double> band(s->band.data(), s->band.size());
  const auto rec = Y12M_EASY2USE_BANDMATRIX(s->n, nb, s->h + 1, band, s->n, s->b, x, 0x1p-53);
  o.put(x);
  o.put(rec.IFLAG);
  o.put(rec.AFLAG);
  Y12MBandFactors kept;
  kept.factor(s->n, nb, s->h + 1, band, s->n, 0x1p-53);
  kept.solve(s->b, x);
  o.put(x);
  std::printf("side %d front end: retries %d residual %.3e\n", side, rec.retries, rec.RESIDUAL);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s output-file [sides]\n", argv[0]);
    return 2;
  }
  std::vector<int> sides = {30, 100, 316};
  if (argc > 2) {
    sides.clear();
    std::stringstream in(argv[2]);
    std::string item;
    while (std::getline(in, item, ',')) sides.push_back(std::stoi(item));
  }
  Out o;
  o.f.open(argv[1], std::ios::binary);
  if (!o.f) return 1;
  for (int side : sides) one_side(o, side);
  return o.f ? 0 : 1;
}
