// Every result of the iterative solvers pinned bit for bit: the solution,
// the printed tables and console lines, the iteration records and the norm
// estimate, reduced to one digest per solver and system.  A change of the
// storage layout or of the kernels must leave every sum in the same order,
// so these digests never change unless the arithmetic does.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

#include "solver_fixture.hpp"
#include "solvers/iterative.hpp"

namespace qwm {
namespace {

using namespace qwm::testing;

// FNV-1a over bytes.
struct Digest {
  std::uint64_t h = 1469598103934665603ull;
  void bytes(const void* p, std::size_t n) {
    const auto* c = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ c[i]) * 1099511628211ull;
  }
  void number(double v) { bytes(&v, sizeof v); }
  void text(const std::string& s) { bytes(s.data(), s.size()); }
  void vector(const RArr1& v) { bytes(v.data(), sizeof(double) * v.size()); }
};

enum class Method { PISS, BICGST, PPCG, SSORCG, ILUCG };

// One solve from a non-trivial start with every table and record switched on.
std::uint64_t digest_of(Method method, Shape shape, Kind kind) {
  const bool sorted = method == Method::ILUCG;
  NodeSystem s = node_system(shape, kind, sorted, 13, 11);
  const int M = s.MAXNP, n = s.n, njbd = s.lists.NJBD;
  RArr1 b = to_arr(s.b, M), x(M), start(M);
  for (int i = 1; i <= n; ++i) start(i) = 0.5 * std::sin(0.3 * i);
  RArr1 w1(M), w2(M), w3(M), w4(M), w5(M), w6(M);
  decltype(NodeSystem::C) AA(M, s.MXJBD);
  IArr1 IL(M);
  Printout print;
  std::ostringstream out;
  std::istringstream in;
  Console con(out, in);
  RecordedEvents events;
  double enorm = 0.0;
  const double epsg = 1e-9 * s.b.cwiseAbs().maxCoeff();
  switch (method) {
    case Method::PISS:
      w1 = start;
      PISS(s.C, b, s.lists.LRN, 1.3, 1e-10, 500, 1, 1, n, 2, s.lists.ND, s.lists.NLRN, w1, x,
           print.unit, events);
      break;
    case Method::BICGST:
      w1 = start;
      x = b;
      BICGST(500, n, s.C, w1, s.lists.LRN, s.lists.NLRN, 1, 1, 1e-11, b, w2, w3, w4, w5, w6, x, con,
             events);
      break;
    case Method::PPCG:
      w3 = start;
      PPCG(s.C, b, s.lists.LRN, 1, enorm, 1e-11, epsg, 1, 1, njbd, n, 2, w1, w2, w3, w4, x,
           print.unit);
      break;
    case Method::SSORCG:
      w3 = start;
      SSORCG(s.C, b, s.lists.LRN, 1.4, 1e-11, epsg, 1, 1, njbd, n, 1, w1, w2, w3, w4, w5, x,
             print.unit);
      break;
    case Method::ILUCG:
      ILUCG(s.C, b, s.lists.LRN, s.lists.ND, s.lists.NLRN, 1e-11, epsg, 1, 1, njbd, n, 2, w1, w2,
            w3, w4, AA, IL, x, print.unit);
      break;
  }
  Digest d;
  d.vector(x);
  d.vector(b);
  d.vector(w1);
  d.text(print.text());
  d.text(out.str());
  for (const auto& [event, count, value] : events.calls) {
    d.number(event);
    d.number(count);
    d.number(value);
  }
  d.number(enorm);
  return d.h;
}

TEST(SolverDigest, EveryResultUnchangedBitForBit) {
  struct Case {
    Method method;
    Shape shape;
    Kind kind;
    std::uint64_t digest;
  } cases[] = {
#include "solver_digests.inc"
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "method " << static_cast<int>(c.method) << " "
                                      << name(c.shape) << " " << name(c.kind));
    EXPECT_EQ(digest_of(c.method, c.shape, c.kind), c.digest);
  }
}

}  // namespace
}  // namespace qwm
