// Writes the systems the three transport generators (coupled, split,
// non-reactive) form in band and node-neighbour storage under every row kind
// (Eulerian advective and conservative, Lagrangian, switched inflow rows
// mixed with tracked ones, steady, negative control), on grids of the
// benchmarks' kinds (quadrilaterals at n = 32 and 100, their triangulation)
// and on long random lists (23 slots, empty and repeated entries), from
// random operands with and without sprinkled zeros of both signs, infinities
// and NaNs, as raw bytes (CMATRX, RVCTR, DTI per case) to the file named by
// the first argument; the full band of the 100 x 100 grid is left out (16 MB
// a case).  A change that should keep results bit for bit is checked by
// comparing the files written before and after it (cmp).  Where two NaNs meet
// in one operation the compiler may take either operand's sign (it treats the
// operations as commutative), so after a change of code generation a word
// may differ only in the sign of a NaN: not a change of result.  Not a
// benchmark: it runs once and exits.  A second argument 2 forms the grouped
// Eulerian rows two at a time (the baseline vectors) instead of the widest
// the processor has.
#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <limits>
#include <memory>
#include <random>

#include "chemistry/assembly/assembly_fixture.hpp"

namespace {

using namespace qwm;

// The set a generator reads: lists, the six matrices, RMTRX and the columns.
struct Setup {
  int NNP = 0, NJBD = 0, MXJBD = 0, IHALFB = 0;
  IArr2 LRN;
  IArr1 IB, INFVBC;
  RArr2 MMTRX, MMTRXT, DMTRX, SMTRX, VMTRX, AMTRX, RM, RLGRNR, CMATRX;
  RArr1 COLD, CSTAR, P, POLD, RLD, S, SOLD, TP, DTI, RVCTR, DTI0, node_terms;

  void allocate() {
    IB.allocate(NNP);
    INFVBC.allocate(NNP);
    for (auto* x : {&MMTRX, &MMTRXT, &DMTRX, &SMTRX, &VMTRX, &AMTRX, &RM}) x->allocate(MXJBD, NNP);
    RLGRNR.allocate(NNP, 2);
    for (auto* x : {&COLD, &CSTAR, &P, &POLD, &RLD, &S, &SOLD, &TP, &DTI, &RVCTR, &DTI0})
      x->allocate(NNP);
    node_terms.allocate(4 * NNP);
    IHALFB = 0;
    for (int I = 1; I <= NNP; ++I)
      for (int k = 1; k <= NJBD; ++k)
        if (LRN(k, I) > 0) IHALFB = std::max(IHALFB, std::abs(LRN(k, I) - I));
    CMATRX.allocate(NNP, std::max(2 * IHALFB + 1, NJBD));
  }

  // Random operands; `special` sprinkles 0, -0, +-inf and NaN among them.
  void fill(std::mt19937& gen, bool special) {
    std::uniform_real_distribution<double> U(-1.0, 1.0);
    std::uniform_int_distribution<int> pick(0, 199);
    const double inf = std::numeric_limits<double>::infinity();
    const double odd[] = {0.0,   -0.0,    inf, -inf, std::numeric_limits<double>::quiet_NaN(),
                          1e300, 4.9e-324};
    auto value = [&] {
      const int p = pick(gen);
      return special && p < 7 ? odd[p] : U(gen);
    };
    for (auto* x : {&MMTRX, &MMTRXT, &DMTRX, &SMTRX, &VMTRX, &AMTRX, &RM})
      for (int I = 1; I <= NNP; ++I)
        for (int k = 1; k <= MXJBD; ++k) (*x)(k, I) = value();
    for (auto* x : {&COLD, &CSTAR, &P, &POLD, &RLD, &S, &SOLD, &TP})
      for (int I = 1; I <= NNP; ++I) (*x)(I) = value();
    for (int I = 1; I <= NNP; ++I) {
      RLGRNR(I, 1) = value();
      RLGRNR(I, 2) = value();
      DTI0(I) = 2.0 + U(gen);
    }
  }
};

// n x n quadrilaterals or their triangulation, lists as the mesh reader
// builds them.
std::unique_ptr<Setup> grid(int n, bool tri) {
  test::AssemblyMesh g(n, n, 1.0, 1.0, tri, 0.0, 1);
  auto s = std::make_unique<Setup>();
  s->NNP = g.NNP;
  s->NJBD = g.NJBD;
  s->MXJBD = g.MXJBD;
  s->LRN = g.LRN;
  s->allocate();
  return s;
}

// Random lists of 23 slots within 40 rows of the node, the node first,
// with empty slots and repeated entries.
std::unique_ptr<Setup> random_lists(std::mt19937& gen) {
  auto s = std::make_unique<Setup>();
  s->NNP = 700;
  s->NJBD = 23;
  s->MXJBD = 25;
  s->LRN.allocate(s->MXJBD, s->NNP);
  std::uniform_int_distribution<int> off(-40, 40), kind(0, 9);
  for (int I = 1; I <= s->NNP; ++I) {
    s->LRN(1, I) = I;
    for (int k = 2; k <= s->NJBD; ++k) {
      const int c = kind(gen);
      const int L = std::clamp(I + off(gen), 1, s->NNP);
      s->LRN(k, I) = c == 0 ? 0 : (c == 1 ? -1 : (c == 2 ? s->LRN(k - 1, I) : L));
    }
  }
  s->allocate();
  return s;
}

struct Kind {
  int LGRN, ILEBF, KSS;
  int inflow;  // 0 none, 1 every odd node, 2 random marks and codes
  double W, WV;
};
const Kind kKinds[] = {
    {0, 0, 1, 0, 0.6, 0.7},  {-1, 0, 1, 0, 0.5, 1.0}, {1, 0, 1, 0, 0.6, 0.7},
    {1, 1, 1, 1, 0.6, 0.3},  {1, 1, 1, 2, 0.3, 0.8},  {1, 1, 0, 1, 0.6, 0.7},
    {1, 0, -1, 0, 0.6, 0.7}, {0, 0, 0, 0, 0.5, 0.5},
};

using Gen = void (*)(const RowSettings&, const RowMatrices&, const TransportColumns&, int, double,
                     double, const IArr1&, RowSystem&);

template <class A>
void write(std::ofstream& f, const A& a) {
  f.write(reinterpret_cast<const char*>(a.data()),
          static_cast<std::streamsize>(a.size() * sizeof(*a.data())));
}

void dump(std::ofstream& f, Setup& s, std::mt19937& gen, int lanes) {
  std::uniform_int_distribution<int> bit(0, 1), code(0, 5);
  for (bool special : {false, true}) {
    s.fill(gen, special);
    for (const Kind& k : kKinds)
      for (Gen g : {Gen(EQNGEN_F), Gen(EQNGEN_P), Gen(EQNGEN_S)})
        for (int ipnts : {0, 1}) {
          // the full band of the 100 x 100 grid (16 MB a case) is left out
          if (ipnts == 0 && s.NNP * (2 * s.IHALFB + 1) > 2000000) continue;
          for (int I = 1; I <= s.NNP; ++I) {
            s.INFVBC(I) = k.inflow == 1 ? I % 2 : (k.inflow == 2 ? bit(gen) : 0);
            s.IB(I) = k.inflow == 2 ? code(gen) : (I % 7 == 3 ? 5 : 2);
            s.DTI(I) = s.DTI0(I);
          }
          s.CMATRX.fill(std::numeric_limits<double>::quiet_NaN());
          RowSettings rs;
          rs.NNP = s.NNP;
          rs.NJBD = s.NJBD;
          rs.IHBP = s.IHALFB + 1;
          rs.IBAND = 2 * s.IHALFB + 1;
          rs.IPNTS = ipnts;
          rs.LGRN = k.LGRN;
          rs.ILEBF = k.ILEBF;
          rs.DELT = 0.25;
          const TransportColumns c{view(s.COLD), view(s.CSTAR),  view(s.P),    view(s.POLD),
                                   view(s.RLD),  view(s.S),      view(s.SOLD), view(s.TP),
                                   table(s.RM),  table(s.RLGRNR)};
          const RowMatrices a{s.LRN, s.IB, s.MMTRX, s.MMTRXT, s.DMTRX, s.SMTRX, s.VMTRX, s.AMTRX};
          RowSystem out{view(s.DTI), s.CMATRX, s.RVCTR, &s.node_terms, lanes};
          g(rs, a, c, k.KSS, k.W, k.WV, s.INFVBC, out);
          // node-neighbour rows fill the first NNP x NJBD entries
          if (ipnts == 0)
            write(f, s.CMATRX);
          else
            f.write(reinterpret_cast<const char*>(s.CMATRX.data()),
                    static_cast<std::streamsize>(sizeof(double)) * s.NNP * s.NJBD);
          write(f, s.RVCTR);
          write(f, s.DTI);
        }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: generator_dump <output file> [2: rows two at a time]\n");
    return 2;
  }
  const int lanes = argc == 3 ? std::atoi(argv[2]) : 0;
  std::ofstream f(argv[1], std::ios::binary);
  std::mt19937 gen(2026);
  for (const auto& [n, tri] : {std::pair{32, false}, std::pair{100, false}, std::pair{32, true}}) {
    auto s = grid(n, tri);
    dump(f, *s, gen, lanes);
  }
  auto s = random_lists(gen);
  dump(f, *s, gen, lanes);
  return f.good() ? 0 : 1;
}
