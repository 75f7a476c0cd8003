#pragma once
// Row order of the mechanics system, shared by the assembly and the boundary
// conditions.  Every node carries two displacement components (x = 1, z = 2);
// the solver indicator IPNTGG fixes where the equation of node n and
// component c sits:
//   1, 2, 3   component-major: all x rows, then all z rows: (c - 1) * NNP + n
//   4         node-interleaved: (n - 1) * 2 + c
// Any other indicator has no row order (the solve refuses it).
namespace qwm {

struct MechRows {
  int NNP = 0;
  int IPNTGG = 0;

  bool ordered() const { return IPNTGG >= 1 && IPNTGG <= 4; }
  int row(int n, int c) const { return IPNTGG == 4 ? (n - 1) * 2 + c : (c - 1) * NNP + n; }
};

}  // namespace qwm
