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
  int form;         // reaction::kPlain, kLog or kFull
  const IArr1& J;   // JEQN, or JEQNF in the full formulation
  int N;            // rows and unknowns of the Newton system
  RArr2& ZM;

  Rows(Model& model, const ReactionNode& node, int formulation);

  // Adds v to ZM(r, col); a row or column outside 1..N is a fault of the
  // tables (checked builds stop) and is never written.
  void put(int r, int col, double v) const;

  // Adds x, the derivative of row r with respect to the unknown of species s
  // as this formulation holds it, where that unknown is: nothing for a held
  // species or an absent mineral; a mass-action species without a column of
  // its own (plain and logarithmic) is chained through the derivatives DEQS
  // of its law onto the columns of its law species; every other species of
  // roles 1 to 6 at its own column.
  void species_term(int r, int s, double x) const;

  // The factor that turns a derivative with respect to the value of s into
  // one with respect to its unknown: 1, or C(s) ln 10 in logarithms.
  double chain(int s) const;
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
