// The work sub-mesh of each element kind: sub-node codes, sub-element
// corners and the sub-elements around each sub-node.
#include <string>

#include "core/format.hpp"
#include "core/stop.hpp"
#include "setup/model.hpp"
#include "setup/state/track.hpp"
#include "tracking/kernels.hpp"
#include "tracking/tracking.hpp"

namespace qwm {

namespace {

using tracking::quad_subnodes;
using tracking::triangle_subnodes;

// Called ahead of the table writes, so a count beyond the extent stops the run before anything is
// stored out of range.
[[noreturn]] void too_large(const char* table, int index, int extent) {
  throw Stop("ERROR IN ADVWRK: " + std::string(table) + " INDEX " + std::to_string(index) +
             " EXCEEDS ITS EXTENT " + std::to_string(extent));
}

// The sub-elements around every sub-node of kind k, in ascending order.
void list_subelements(TrackMesh& w, int kind, int nnode, int nsub, int slots) {
  // Counts restart at zero, so a rebuild does not append to old lists. Four quadrilaterals in a 2
  // by 2 split give the centre sub-node 5 the list 1, 2, 3, 4. Inside a triangle split a sub-node
  // can have six, which LRLW must hold.
  for (int i = 1; i <= nnode; ++i) {
    w.NLRLW(i, kind) = 0;
    for (int e = 1; e <= nsub; ++e) {
      for (int s = 1; s <= slots; ++s) {
        if (w.IEW(e, s, kind) == i) {
          const int n = ++w.NLRLW(i, kind);
          w.LRLW(n, i, kind) = e;
          break;
        }
      }
    }
  }
}

void quad_table(int MXTRK1, int MXTRK2, int n1, int n2, double TOLV, TrackMesh& w) {
  const int nnode = (n1 + 1) * (n2 + 1), nsub = n1 * n2;
  if (nnode > MXTRK1) too_large("IBW", nnode, MXTRK1);
  if (nsub > MXTRK2) too_large("IEW", nsub, MXTRK2);
  quad_subnodes(n1, n2, [&](int i, double xi, double eta, double) {
    const bool xlo = std::abs(xi + 1.0) <= TOLV, xhi = std::abs(xi - 1.0) <= TOLV;
    const bool ylo = std::abs(eta + 1.0) <= TOLV, yhi = std::abs(eta - 1.0) <= TOLV;
    int code = 0;
    // Corners come first because a corner also passes the side tests below them. Code 0 is left
    // for the interior.
    if (xlo && ylo)
      code = 11;
    else if (xhi && ylo)
      code = 12;
    else if (xhi && yhi)
      code = 13;
    else if (xlo && yhi)
      code = 14;
    else if (ylo)
      code = 1;
    else if (xhi)
      code = 2;
    else if (yhi)
      code = 3;
    else if (xlo)
      code = 4;
    w.IBW(i, 1) = code;
  });
  for (int i = 1; i <= n2; ++i) {
    for (int j = 1; j <= n1; ++j) {
      // Each row has n1 sub-elements but n1 + 1 sub-nodes. For n1 = 3, i = 2, j = 1 this gives e =
      // 4 and a = 5, with corners 5, 6, 10, 9.
      const int e = (i - 1) * n1 + j, a = (i - 1) * (n1 + 1) + j;
      w.IEW(e, 1, 1) = a;
      w.IEW(e, 2, 1) = a + 1;
      w.IEW(e, 3, 1) = a + n1 + 2;
      w.IEW(e, 4, 1) = a + n1 + 1;
    }
  }
  list_subelements(w, 1, nnode, nsub, 4);
}

void triangle_table(int MXTRK1, int MXTRK2, int n, double TOLV, TrackMesh& w) {
  const int nnode = (n + 1) * (n + 2) / 2, nsub = n * n;
  if (nnode > MXTRK1) too_large("IBW", nnode, MXTRK1);
  if (nsub > MXTRK2) too_large("IEW", nsub, MXTRK2);
  triangle_subnodes(n, TOLV, [&](int i, double L1, double L2, double L3) {
    if (i > MXTRK1) too_large("IBW", i, MXTRK1);
    // Each vanishing coordinate puts the sub-node on one side, two of them on a corner: (0.5, 0.5,
    // 0) gets 1, (1, 0, 0) gets 11 and (0, 0.4, 0.6) gets 2.
    const bool z1 = L1 <= TOLV, z2 = L2 <= TOLV, z3 = L3 <= TOLV;
    int code;
    if (!z1 && !z2)
      code = z3 ? 1 : 0;
    else if (!z1)
      code = z3 ? 11 : 3;
    else if (!z2)
      code = z3 ? 12 : 2;
    else
      code = 13;
    w.IBW(i, 2) = code;
  });
  // Sub-node p of row r: the rows before it hold 1 + 2 + ... + (r - 1) sub-nodes, so P(3, 2) = 5.
  auto P = [](int r, int p) { return (r - 1) * r / 2 + p; };
  for (int r = 1; r <= n; ++r) {
    // Row r has 2r - 1 sub-triangles, so (r - 1) squared come before it. The r that have their
    // single corner on sub-node row r take the odd places: r = 2, k = 1 gives e = 2 with corners
    // 2, 4, 5.
    const int first = (r - 1) * (r - 1);
    for (int k = 1; k <= r; ++k) {
      const int e = first + 2 * k - 1;
      w.IEW(e, 1, 2) = P(r, k);
      w.IEW(e, 2, 2) = P(r + 1, k);
      w.IEW(e, 3, 2) = P(r + 1, k + 1);
      w.IEW(e, 4, 2) = 0;
    }
    // The r - 1 triangles between them take the even places: r = 2, k = 1 gives e = 3 with corners
    // 2, 5, 3.
    for (int k = 1; k <= r - 1; ++k) {
      const int e = first + 2 * k;
      w.IEW(e, 1, 2) = P(r, k);
      w.IEW(e, 2, 2) = P(r + 1, k + 1);
      w.IEW(e, 3, 2) = P(r, k + 1);
      w.IEW(e, 4, 2) = 0;
    }
  }
  list_subelements(w, 2, nnode, nsub, 3);
}

}  // namespace

// The two kinds fill separate layers of the tables, 1 for quadrilaterals and 2 for triangles, so a
// mixed mesh can hold both in w.
void ADVWRK(int MXTRK1, int MXTRK2, int n1, int n2, int IELKND, double TOLV, TrackMesh& w) {
  if (IELKND == 0 || IELKND == 3) triangle_table(MXTRK1, MXTRK2, n1, TOLV, w);
  if (IELKND == 0 || IELKND == 4) quad_table(MXTRK1, MXTRK2, n1, n2, TOLV, w);
}

void ADVWRK(Model& m, int use) {
  const auto& n = use == 1 ? m.addon.nsexw.NSEXWF : m.addon.nsexw.NSEXW;
  TrackMesh& w = use == 1 ? m.state.track.flow : m.state.track.transport;
  ADVWRK(m.maxima.MXTRK1, m.maxima.MXTRK2, n(1), n(2), m.geometry.IELTYP, kTolTrack, w);
}

}  // namespace qwm
