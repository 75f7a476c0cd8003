#pragma once
// Powers taken during one node's solve, kept by their arguments: the same
// base and exponent (bit for bit, so that signed zeros and NaNs stay apart)
// give the library's result again without calling it.  The activity
// coefficients and the constants corrected by them raise the same few
// values (one per charge, one per coefficient and exponent) at every
// evaluation, and an unchanged water evaluates them several times.  Fixed
// size; the oldest pair gives way.
#include <bit>
#include <cmath>
#include <cstdint>

namespace qwm {

class PowerKeep {
 public:
  double pow(double base, double exponent) {
    const auto b = std::bit_cast<std::uint64_t>(base);
    const auto e = std::bit_cast<std::uint64_t>(exponent);
    // newest first: a repeated evaluation meets its pairs at once
    for (int k = 0, i = next_; k < kept_; ++k) {
      i = i == 0 ? kSize - 1 : i - 1;
      if (base_[i] == b && exponent_[i] == e) return value_[i];
    }
    const double v = std::pow(base, exponent);
    base_[next_] = b;
    exponent_[next_] = e;
    value_[next_] = v;
    next_ = next_ + 1 == kSize ? 0 : next_ + 1;
    if (kept_ < kSize) ++kept_;
    return v;
  }

 private:
  static constexpr int kSize = 16;
  std::uint64_t base_[kSize], exponent_[kSize];
  double value_[kSize];
  int kept_ = 0, next_ = 0;
};

// The library power, or the kept one when a keep is given.
inline double kept_pow(PowerKeep* keep, double base, double exponent) {
  return keep != nullptr ? keep->pow(base, exponent) : std::pow(base, exponent);
}

}  // namespace qwm
