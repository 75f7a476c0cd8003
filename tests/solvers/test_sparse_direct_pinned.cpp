// The sparse direct solver's results pinned bit for bit: the randomized
// cases of the other sparse direct tests (every strategy, search width,
// mode and multiplier switch, tight lists with garbage collections, larger
// mesh matrices) run through preparation, factorisation and substitution,
// and a hash of every array and parameter they leave is compared with the
// value recorded from the reviewed implementation.  A faster bookkeeping of
// the same algorithm must leave every pivot, factor, list and solution as it
// was.  The matrices come from the g++ standard library's random
// distributions, so the recorded value belongs to that library.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "test_sparse_direct_fixture.hpp"

namespace qwm::sparse_test {
namespace {

// FNV-1a over the bytes of every array of the system.
class Hash {
 public:
  template <class T>
  void add(const T* p, std::size_t n) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n * sizeof(T); ++i) h_ = (h_ ^ b[i]) * 0x100000001b3ULL;
  }
  template <class C>
  void add(const C& c) {
    add(c.data(), c.size());
  }
  void add(const System& s) {
    add(s.A);
    add(s.SNR);
    add(s.RNR);
    add(s.HA);
    add(s.PIVOT);
    add(s.B);
    add(s.AFLAG);
    add(s.IFLAG);
    add(&s.IFAIL, 1);
    add(&s.Z, 1);
  }
  std::uint64_t value() const { return h_; }

 private:
  std::uint64_t h_ = 0xcbf29ce484222325ULL;
};

void run_cases(Hash& h) {
  // Every pivotal strategy and search width on random and mesh matrices.
  for_each_random_case([&](int, int n, const std::vector<Entry>& e, const std::vector<double>& b,
                           int strategy, int search) {
    System s(n, e, b, 6 * static_cast<int>(e.size()) + n, 6 * static_cast<int>(e.size()) + n);
    s.driver_parameters();
    s.IFLAG[1] = search;
    s.IFLAG[2] = strategy;
    s.prepare();
    s.factorise();
    s.substitute();
    h.add(s);
  });
  // Tight lists: garbage collections and shortages of room.
  {
    std::mt19937 gen(11);
    for (int trial = 0; trial < 2; ++trial) {
      const int n = 60;
      const auto e = random_matrix(n, 0.2, gen);
      const auto b = random_vector(n, gen);
      const int z = static_cast<int>(e.size()), roomy = n * n + n + 1;
      for (int which : {0, 1})
        for (int extent = which == 0 ? 2 * z : z; extent < (which == 0 ? 5 : 3) * z; extent += 37) {
          System s(n, e, b, which == 0 ? extent : roomy, which == 1 ? extent : roomy);
          s.solve();
          h.add(s);
        }
    }
  }
  // Stored multipliers and further right sides.
  {
    std::mt19937 gen(5);
    for (int trial = 0; trial < 6; ++trial) {
      const int n = 5 + 6 * trial;
      const auto e = trial % 2 ? mesh_matrix(3, 2 + trial, gen) : random_matrix(n, 0.15, gen);
      const int m = trial % 2 ? 3 * (2 + trial) : n;
      System s(m, e, random_vector(m, gen));
      s.driver_parameters();
      s.IFLAG[4] = 2;
      s.prepare();
      s.factorise();
      s.substitute();
      h.add(s);
      s.IFLAG[4] = 3;
      s.B = random_vector(m, gen);
      s.substitute();
      h.add(s);
    }
  }
  // A series: the first system records, a later one reuses.
  {
    std::mt19937 gen(9);
    for (int trial = 0; trial < 4; ++trial) {
      const int nx = 4 + trial, nz = 5, n = nx * nz;
      auto e = mesh_matrix(nx, nz, gen);
      const int room = 8 * static_cast<int>(e.size());
      System s(n, e, random_vector(n, gen), room, room);
      s.driver_parameters();
      s.IFLAG[3] = 1;
      s.prepare();
      s.factorise();
      s.substitute();
      h.add(s);
      for (auto& x : e) x.value *= 1.1;
      System t(n, e, random_vector(n, gen), room, room);
      t.HA = s.HA;
      t.IFLAG = s.IFLAG;
      t.AFLAG = s.AFLAG;
      t.IFLAG[3] = 2;
      t.prepare();
      t.factorise();
      t.substitute();
      h.add(t);
    }
  }
  // Larger mesh matrices through the driver with the front end's extents,
  // doubled as the front end does until they suffice.
  {
    std::mt19937 gen(21);
    for (int side : {12, 20, 31}) {
      const auto e = mesh_matrix(side, side + 3, gen);
      const int n = side * (side + 3);
      const auto b = random_vector(n, gen);
      int nn = 3 * static_cast<int>(e.size()), nn1 = nn;
      for (;;) {
        System s(n, e, b, nn, nn1);
        const int code = s.solve();
        h.add(s);
        if (code == 5)
          nn *= 2;
        else if (code == 6)
          nn1 *= 2;
        else
          break;
      }
    }
  }
}

TEST(SparseDirectPinned, EveryResultBitForBit) {
  Hash h;
  run_cases(h);
  EXPECT_EQ(h.value(), 0x98786f087df909f4ULL) << std::hex << "hash 0x" << h.value();
}

}  // namespace
}  // namespace qwm::sparse_test
