#pragma once
// The sparse direct front end in the form the solver dispatch plugs in:
// solves the NNP x IBAND full band held in the first rows and columns of
// CMATRX (diagonal column IHBP) for the right side RL into RVCTR.
//
// The object is owned by the caller for the whole run and remembers, per
// process (flow, heat, transport), the list lengths that the process's last
// factorisation needed, so that the later solves of a run start there
// instead of restarting with longer lists.  It keeps the lists of the last
// factorisation as well, one set for all processes (the solves of a run
// follow one another, so a run holds no more list memory than its largest
// solve needs), and a later solve whose lists have the same extents fills
// them again instead of taking fresh memory.
#include <array>
#include <span>
#include <string_view>
#include <utility>

#include "solvers/selection.hpp"
#include "solvers/sparse_direct.hpp"

namespace qwm {

class Y12MBandFrontEnd final : public SparseFrontEnd {
 public:
  // EPSM: the machine precision; a band entry below EPSM times the largest
  // magnitude of the band counts as zero.
  explicit Y12MBandFrontEnd(double EPSM) : EPSM_(EPSM) {}

  void solve(Process p, int NNP, int IBAND, int IHBP, const RArr2& CMATRX, const RArr1& RL,
             RArr1& RVCTR) override {
    Y12MListLengths& l = lengths_[slot(p)];
    move_lists(kept_, l);
    last_ =
        Y12M_EASY2USE_BANDMATRIX(NNP, IBAND, IHBP,
                                 std::span<const double>(CMATRX.data(), CMATRX.size()),
                                 static_cast<int>(CMATRX.extent(1)),
                                 std::span<const double>(RL.data(), RL.size()),
                                 std::span<double>(RVCTR.data(), RVCTR.size()), EPSM_, &l, name(p));
    move_lists(l, kept_);
  }

  // The solver's record of the last call and the list lengths kept for p.
  const Y12MEasyRecord& last() const { return last_; }
  const Y12MListLengths& lengths(Process p) const { return lengths_[slot(p)]; }

 private:
  static int slot(Process p) {
    switch (p) {
      case Process::flow_steady:
      case Process::flow_transient: return 0;
      case Process::heat_steady:
      case Process::heat_transient: return 1;
      case Process::transport: return 2;
    }
    return 2;
  }
  static void move_lists(Y12MListLengths& from, Y12MListLengths& to) {
    to.AAV = std::exchange(from.AAV, RArr1());
    to.SNR = std::exchange(from.SNR, IArr1());
    to.RNR = std::exchange(from.RNR, IArr1());
  }
  static std::string_view name(Process p) {
    constexpr std::array<std::string_view, 3> names = {"FLOW", "HEAT", "TRANSPORT"};
    return names[slot(p)];
  }

  double EPSM_;
  std::array<Y12MListLengths, 3> lengths_{};  // list lengths per process
  Y12MListLengths kept_{};                    // the lists, shared by the processes
  Y12MEasyRecord last_{};
};

}  // namespace qwm
