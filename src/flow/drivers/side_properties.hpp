#pragma once
// Gravity-flux coefficient of one boundary side at its two points (the ends
// for IQUARF 11 or 12, else the Gauss points), for the Lagrangian-Eulerian
// boundary step.  Node values are given per side end.
#include "quadrature/element_types.hpp"

namespace qwm {

struct Model;

struct SideNodeValues {
  Vec2 HQ, TRQ, TRON, CWQ, PHIMRQ, HON, AMUMQ, FRQ;
};

// AKRHC at the points (curve types 1 and -1 .. -5 only) and FRG = FRQ at
// the points (always).
void SPROPO_LE(const Model& m, int MTYP, int IDENSC, const SideNodeValues& q, Vec2& AKRHC,
               Vec2& FRG);
// One-sided head derivative of AKRHC toward drier heads, from the AKRHC that
// SPROPO_LE returned; 0 where h >= 0 or the perturbed kr is below CNSTKR.
void SPROP_LE(const Model& m, int MTYP, int IDENSC, double DHREL, const SideNodeValues& q,
              const Vec2& AKRHC, Vec2& AKRHCPT);

}  // namespace qwm
