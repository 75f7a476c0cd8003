// Kept term lists of the component sums: walk_component's choices made once
// per network instead of at every term of every residual and Jacobian row.
#include <algorithm>
#include <cstdint>

#include "chemistry/residuals/kept_key.hpp"
#include "chemistry/residuals/reaction_terms.hpp"

namespace qwm::reaction {

namespace {

// The kept terms made again from the tables (the key changed).  Apart from
// the key check, which runs at every call, so that the check's frame stays
// small (in checked builds every local of a frame is poisoned and cleared
// at each call).
[[gnu::noinline]] void make_terms(Model& m, const IArr2& ISCN, int nocm, int nosp, int minerals,
                                  int slots) {
  auto& w = m.residual_work.sums;
  const auto& c = m.state.chem;
  const auto& chem_counts = m.chem_counts;
  ++w.generation;
  w.first.assign(static_cast<std::size_t>(nocm) + 1, 0);
  w.terms.clear();
  bool whole = true;
  for (int i = 1; i <= nocm && whole; ++i) {
    const int n = c.NSPCM(i);
    if (n > slots || n > c.SPCCM.extent(1) || i > c.SPCCM.extent(2)) {
      whole = false;
      break;
    }
    for (int s = 1; s <= n; ++s) {
      const int j = c.MGSCM(s, i);
      if (j < 1 || j > nosp) {
        whole = false;
        break;
      }
      const int type = ISCN(j, species::kType), role = ISCN(j, species::kRole);
      if (role == species::kMineralLaw) {
        const int mi = ISCN(j, species::kIndex);
        if (mi < 1 || mi > minerals) {
          whole = false;
          break;
        }
        if (c.INDPS(mi) == 0) continue;
      }
      if (type > species::kSurfacePlane || j == chem_counts.LNE) continue;
      ReactionResidualWork::ComponentSums::Term t{j, s, 0, 0};
      const bool own = j == chem_counts.water_species || j == chem_counts.air_species;
      t.factor = own || is_exchanger(type) ? 0 : type == species::kGas ? 2 : 1;
      if (role == species::kKinetic && type == species::kMineral) t.flags |= kSumStatusTested;
      if (j == chem_counts.LNH) t.flags |= kSumHydrogen;
      if (!own) {
        if (type == species::kGas)
          t.flags |= kSumGas;
        else if (!is_exchanger(type))
          t.flags |= kSumAqueous;
      }
      w.terms.push_back(t);
    }
    w.first[static_cast<std::size_t>(i)] = static_cast<int>(w.terms.size());
  }
  if (!whole) w.first.clear();
}

}  // namespace

namespace {

// The key check, and the terms made again when the key differs.
[[gnu::noinline]] const ReactionResidualWork::ComponentSums* checked_sums(Model& m,
                                                                          const IArr2& ISCN) {
  auto& w = m.residual_work.sums;
  const auto& c = m.state.chem;
  const auto& chem_counts = m.chem_counts;
  const int nocm = chem_counts.NOCM;
  const int nosp = std::min<int>(chem_counts.NOSP, static_cast<int>(ISCN.extent(1)));
  const int minerals = static_cast<int>(c.INDPS.extent(1));
  const int slots = static_cast<int>(c.MGSCM.extent(1));
  if (nocm < 1 || nocm > c.NSPCM.extent(1) || nocm > c.MGSCM.extent(2) || ISCN.extent(2) < 5)
    return nullptr;
  // The tables the walk rests on: counts and special species, the lists of
  // the components, the species table's type, role and index columns and
  // the mineral presence flags, compared in place with the key.
  const int head[8] = {nocm,
                       nosp,
                       minerals,
                       slots,
                       chem_counts.LNE,
                       chem_counts.LNH,
                       chem_counts.water_species,
                       chem_counts.air_species};
  // As raw storage, every range inside the extents checked above: 1..nocm
  // of NSPCM and of MGSCM's columns, columns 1, 4 and 5 of ISCN.
  const int* const nspcm = c.NSPCM.data();
  const int* const mgscm = c.MGSCM.data();
  const int* const iscn = ISCN.data();
  const std::int64_t ld_iscn = ISCN.extent(1);
  auto blocks = [&](auto&& f) {
    f(head, 8);
    f(nspcm, nocm);
    // each component's own species only: the rest of a column is never read
    if (slots > 0)
      for (int i = 0; i < nocm; ++i)
        f(mgscm + static_cast<std::int64_t>(i) * slots,
          std::clamp<std::int64_t>(nspcm[i], 0, slots));
    if (nosp > 0) {
      f(iscn, nosp);
      f(iscn + 3 * ld_iscn, nosp);
      f(iscn + 4 * ld_iscn, nosp);
    }
    if (minerals > 0) f(c.INDPS.data(), minerals);
  };
  if (same_key(w.key, blocks, m.residual_work.fixed, w.checked))
    return w.first.empty() ? nullptr : &w;

  make_terms(m, ISCN, nocm, nosp, minerals, slots);
  return w.first.empty() ? nullptr : &w;
}

}  // namespace

const ReactionResidualWork::ComponentSums* component_sums(Model& m, const IArr2& ISCN) {
  // checked once in a stretch of fixed tables: the rest of it takes the list
  const auto& w = m.residual_work.sums;
  const std::uint64_t fixed = m.residual_work.fixed;
  if (fixed != 0 && w.checked == fixed) return w.first.empty() ? nullptr : &w;
  return checked_sums(m, ISCN);
}

}  // namespace qwm::reaction
