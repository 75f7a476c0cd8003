#pragma once
// What one Jacobian assembly call shares with its row builders and the terms
// of the kinetic reactions: the formulation, the numbering of the unknowns,
// the size N of the Newton system and the one writer of ZM entries.
#include "chemistry/residuals/reaction_terms.hpp"
#include "setup/model.hpp"
#include "setup/reaction_node.hpp"

namespace qwm::jacobian {

struct Rows {
  Model& m;
  const ReactionNode& n;
  int form;        // reaction::kPlain, kLog or kFull
  const IArr1& J;  // JEQN, or JEQNF in the full formulation
  int N;           // rows and unknowns of the Newton system
  RArr2& ZM;

  Rows(Model& model, const ReactionNode& node, int formulation);

  // Adds v to ZM(r, col); a row or column outside 1..N is a fault of the
  // tables (checked builds stop) and is never written.
  void put(int r, int col, double v) const {
    bounds_check(1, r, N);
    bounds_check(2, col, N);
    if (r < 1 || r > N || col < 1 || col > N) return;
    // the hot writer: no index arithmetic over extents (N lies within both
    // extents of ZM: the assembly stops before any row is built otherwise)
    zm_[(r - 1) + (col - 1) * zm_rows_] += v;
  }

  // Adds x, the derivative of row r with respect to the unknown of species s
  // as this formulation holds it, where that unknown is: nothing for a held
  // species or an absent mineral; a mass-action species without a column of
  // its own (plain and logarithmic) is chained through the derivatives DEQS
  // of its law onto the columns of its law species; every other species of
  // roles 1 to 6 at its own column.
  // Inline: it is called for every term of every row.  Species 1..NOSP go
  // through the target map of the model's Jacobian work; any other number
  // through the walk the map records (species_term_direct).
  void species_term(int r, int s, double x) const {
    if (s < 1 || s > nosp_) {
      species_term_direct(r, s, x);
      return;
    }
    if (reaction::is_held(*n.ISCN, s)) return;
    for (int t = first_[s], e = first_[s + 1]; t < e; ++t)
      put(r, col_[t], law_[t] != 0 ? x * DEQS_(slot_[t], law_[t]) : x);
  }
  void species_term_direct(int r, int s, double x) const;

  // The factor that turns a derivative with respect to the value of s into
  // one with respect to its unknown: 1, or C(s) ln 10 in logarithms.
  double chain(int s) const;

 private:
  // x times the derivatives DEQS of law e at the columns of its law species;
  // a mineral of the law has derivative 0 and, while absent, no column.
  void chain_law(int r, int e, double x) const;

  // Forms the target map of species 1..NOSP when the tables it rests on
  // differ from those of the map held in the model's Jacobian work.
  void refresh_targets();
  // The key check of the map and, when the key differs, the map formed again.
  void check_targets(int nosp);

  double* zm_;
  std::int64_t zm_rows_;
  const RArr2& DEQS_;
  int nosp_ = 0;
  const int *first_ = nullptr, *col_ = nullptr, *law_ = nullptr, *slot_ = nullptr;
};

// Terms of kinetic reaction g (global number), entering row r with weight w,
// in the formulation of z: minus w times the derivatives of its rate from
// DRXN.  JARXN dispatches by the rate-law type to the elementary terms
// (FBTERM, side +1 reactants, -1 products), the kinetic ion exchange
// (JOIONEX) and the user rate laws (JOLAW); k is the kinetic index.
void JARXN(const Rows& z, int g, double w, int r);
void FBTERM(const Rows& z, int k, double w, int r, int side);
void JOIONEX(const Rows& z, int k, double w, int r);
void JOLAW(const Rows& z, int k, double w, int r);

}  // namespace qwm::jacobian
