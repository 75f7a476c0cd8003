#pragma once
// The walk over one transported variable's species list that every totals
// routine shares: per species its coefficient and value, routed by species
// type (ISCN column 1) into the whole total and its parts.
#include "core/array.hpp"
#include "setup/iscn.hpp"

namespace qwm::totals {

// Which species count and where their terms go.  Aqueous species (type 1)
// always count, into the whole total and the mobile part.
struct SpeciesRoute {
  bool gas;        // gas species (type 3) count, into the whole and the mobile part
  bool gas_ratio;  // ... scaled by the gas/water volume ratio
  bool others;     // every other type counts in the whole total
  bool parts;      // ... minerals (4) also in P, sorbed species (501..699) in S
};

// Node totals: every type, gas by the node's ratio, minerals and sorbed
// species in their parts.
inline constexpr SpeciesRoute kNodeTotals{true, true, true, true};

// The running sums of one variable, in list order, from 0.
struct Sums {
  double tp = 0.0, c = 0.0, s = 0.0, p = 0.0;
};

// One species term (coefficient a, value v) added by its type.
template <SpeciesRoute R>
inline void add_species(Sums& r, int type, double a, double v, double ratio) {
  if (type == 1) {
    r.tp += a * v;
    r.c += a * v;
  } else if (type == 3) {
    if constexpr (R.gas) {
      const double term = R.gas_ratio ? ratio * a * v : a * v;
      r.tp += term;
      r.c += term;
    }
  } else if constexpr (R.others) {
    if (R.parts && type == 4) {
      r.tp += a * v;
      r.p += a * v;
    } else if (R.parts && type > 500 && type < 700) {
      r.tp += a * v;
      r.s += a * v;
    } else {
      r.tp += a * v;
    }
  }
}

// The sums over entries 1..count of column `list` of the species list MG,
// SPC.  value(K, v) gives species K's value in v, or false when it has none.
template <SpeciesRoute R, class Value>
inline Sums sum_species(int count, int list, const IArr2& MG, const RArr2& SPC, const IArr2& ISCN,
                        double ratio, Value&& value) {
  Sums r;
  for (int J = 1; J <= count; ++J) {
    const int K = MG(J, list);
    double v;
    if (!value(K, v)) continue;
    add_species<R>(r, ISCN(K, species::kType), SPC(J, list), v, ratio);
  }
  return r;
}

}  // namespace qwm::totals
