// The walk of a particle through one element on its work sub-mesh
// (ELETRK) with its steps from a sub-node (TRACK1) and from the inside or a
// side of a sub-element (TRACK2).
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "core/format.hpp"
#include "setup/model.hpp"
#include "setup/state/track.hpp"
#include "tracking/kernels.hpp"

namespace qwm::tracking {

// Follows a particle through one element by stepping across its sub-elements until the time is
// used up or the path leaves the element. ELETRK is the entry: it asks for the sub-node values,
// looks for a kept walk with the same inputs, and otherwise has walk do the steps through TRACK1
// and TRACK2. A step reports the time left, where 0 means the path ended and an unchanged T means
// no exit was found. The sub-node arrays and kept walks live in the model and outlast the Tracker,
// so waiting fills must be written in the order asked.
Tracker::Tracker(Model& m, int use)
    : m_(m), memo_(use == 1 ? m.state.track.flow_walks : m.state.track.transport_walks) {
  TrackMesh& w = use == 1 ? m.state.track.flow : m.state.track.transport;
  const auto& n = use == 1 ? m.addon.nsexw.NSEXWF : m.addon.nsexw.NSEXW;
  option = use == 1 ? m.opt.TRKPF : m.opt.TRKPT;
  prepare_search_memos(m);
  const int n1 = n(1), n2 = n(2);
  for (int k = 1; k <= 2; ++k) {
    Kind& d = kind_[k];
    d.IBW = column(w.IBW, k);
    d.NLRLW = column(w.NLRLW, k);
    d.IEW = slab(w.IEW, k);
    d.LRLW = slab(w.LRLW, k);
  }
  // Weights of the element's nodes at every sub-node, in sub-node order.
  Kind& q = kind_[1];
  // For n1 = 2 and n2 = 3 this gives 6 sub-elements and 12 sub-nodes.
  q.nsub = n1 * n2;
  q.weight.resize(static_cast<std::size_t>((n1 + 1) * (n2 + 1)));
  q.nnode = quad_subnodes(n1, n2, [&](int i, double xi, double eta, double) {
    // Bilinear weights, which add up to 1; at xi = eta = 0 each is 0.25. They depend on the counts
    // alone, so one set serves different elements of the kind.
    q.weight[i - 1] = {0.25 * (1.0 - xi) * (1.0 - eta), 0.25 * (1.0 + xi) * (1.0 - eta),
                       0.25 * (1.0 + xi) * (1.0 + eta), 0.25 * (1.0 - xi) * (1.0 + eta)};
  });
  Kind& t = kind_[2];
  // A triangle is cut by n1 alone: n1 = 3 gives 9 sub-triangles and 10 sub-nodes.
  t.nsub = n1 * n1;
  t.weight.resize(static_cast<std::size_t>((n1 + 1) * (n1 + 2) / 2));
  t.nnode = triangle_subnodes(n1, kTolTrack, [&](int i, double L1, double L2, double L3) {
    t.weight[i - 1] = {L1, L2, L3, 0.0};
  });
  XW_ = view(m.state.track.XW);
  YW_ = view(m.state.track.YW);
  VELW_ = table(m.addon.velw.VELW);

  // The walks kept hold for the same counts and sub-mesh tables only.
  std::vector<int> tables = {n1, n2};
  auto add = [&](const auto& a) { tables.insert(tables.end(), a.data(), a.data() + a.size()); };
  add(w.IBW);
  add(w.IEW);
  add(w.LRLW);
  add(w.NLRLW);
  constexpr std::size_t kSlots = 2048;
  // The keys of the slots contain neither the counts nor the tables, so a change in these has to
  // empty the slots.
  if (memo_.slots.size() != kSlots || memo_.tables != tables) {
    memo_.tables = std::move(tables);
    memo_.slots.assign(kSlots, {});
  }
}

// A walk answered from a slot leaves its fill waiting. It is written here so that the model's
// arrays end with the values of the element last asked for.
Tracker::~Tracker() { fill_asked(); }

void Tracker::ask_fill(int kind, const R4& ex, const R4& ez, const R4& evx, const R4& evz) {
  Fill& f = fill_[kind];
  const int other = kind == 1 ? 2 : 1;
  // Both kinds write the same arrays from the first entry on, so the values are still there only
  // if this kind was filled last and the other has nothing waiting.
  const bool held = f.done != 0 && f.done == f.asked && last_fill_ == kind &&
                    fill_[other].done == fill_[other].asked;
  // The sub-nodes hold these values already, and no other fill waits.
  auto same = [](const R4& a, const R4& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  if (held && same(f.ex, ex) && same(f.ez, ez) && same(f.evx, evx) && same(f.evz, evz)) return;
  f.ex = ex;
  f.ez = ez;
  f.evx = evx;
  f.evz = evz;
  // A newer request replaces a waiting one of its kind. Nothing is lost, as both would write the
  // same entries.
  f.asked = ++asked_;
}

void Tracker::fill_asked() {
  for (;;) {
    // The waiting fill asked for first.
    int kind = 0;
    // The later request must be written last to win the shared entries. The earlier one is still
    // needed: the kinds can differ in their number of sub-nodes, and entries past the shorter one
    // keep its values.
    for (int k = 1; k <= 2; ++k)
      if (fill_[k].asked != fill_[k].done && (kind == 0 || fill_[k].asked < fill_[kind].asked))
        kind = k;
    if (kind == 0) return;
    Fill& f = fill_[kind];
    const Kind& k = kind_[kind];
    const int nen = kind == 1 ? 4 : 3;
    for (int i = 1; i <= k.nnode; ++i) {
      R4 DL{};
      const auto& wt = k.weight[static_cast<std::size_t>(i - 1)];
      for (int j = 1; j <= nen; ++j) DL[j] = wt[j - 1];
      VALBDL(f.ex, f.ez, DL, nen, XW_(i), YW_(i));
      VALBDL(f.evx, f.evz, DL, nen, VELW_(i, 1), VELW_(i, 2));
    }
    f.done = f.asked;
    last_fill_ = kind;
  }
}

void Tracker::load(const Kind& k, int S, int NEN, int IROT, int KROT, Work4& w) {
  WRKARY(KROT, k.IEW, XW_, YW_, VELW_.column(1), VELW_.column(2), S, NEN, IROT, w);
}

int Tracker::position(const Kind& k, int S, int NEN, int node) const {
  // Local numbers run from 1, so 0 is free to mean that S does not hold the node.
  for (int j = 1; j <= NEN; ++j)
    if (k.IEW(S, j) == node) return j;
  return 0;
}

namespace {

// A particle at rest ends its motion where it is.
bool at_rest(double x, double z, double vx, double vz, double& xe, double& ze, double& vxe,
             double& vze, double& R) {
  if (vx != 0.0 || vz != 0.0) return false;
  // Zero time left tells the caller that the path is over; an unchanged T would send it searching
  // elsewhere.
  R = 0.0;
  REPLAS(x, z, vx, vz, xe, ze, vxe, vze);
  return true;
}

// Whether the pair of working nodes (a, b) brackets the path.
bool brackets(double fa, double fb, int IDIR) {
  // The values come from FCOS. For velocity (0, 1) at the origin, the side from (-1, -1) to (1,
  // -1) gives -1 and 1: it lies behind the particle and is the way out for IDIR 1. Zero is
  // accepted at both ends, so a path through a node is not lost between two sides.
  return IDIR == 1 ? (fa <= 0.0 && fb >= 0.0) : (fa >= 0.0 && fb <= 0.0);
}

}  // namespace

void Tracker::TRACK2(double x, double z, double vx, double vz, const Work4& w, double T, int IDIR,
                     int NEN, int IVEL, int skip, double& xe, double& ze, double& vxe, double& vze,
                     double& R, int& N1, int& N2) {
  // Presets the side that closes the ring, the one left out with skip 1. A pass without an exit
  // then still names that side for the caller.
  N1 = w.IME[1];
  N2 = w.IME[NEN];
  if (at_rest(x, z, vx, vz, xe, ze, vxe, vze, R)) return;
  const int last = skip == 1 ? NEN - 1 : NEN;
  for (int i = 1; i <= last; ++i) {
    const int i2 = i == NEN ? 1 : i + 1;
    const double fa = FCOS(w, x, z, vx, vz, i, IVEL), fb = FCOS(w, x, z, vx, vz, i2, IVEL);
    if (!brackets(fa, fb, IDIR)) continue;
    N1 = w.IME[i];
    N2 = w.IME[i2];
    // Only the first bracketing side is tried. If the search finds no exit there, it hands T back
    // as the time left, which reads the same as no bracketing side.
    if (!LOCQ2D(m_, w, x, z, vx, vz, i, i2, T, IDIR, IVEL, tol_, xe, ze, vxe, vze, R))
      quiet_ = false;
    return;
  }
  R = T;
}

void Tracker::TRACK1(double x, double z, double vx, double vz, const Work4& w, double T, int IDIR,
                     int NEN, int IVEL, double& xe, double& ze, double& vxe, double& vze, double& R,
                     int& N1, int& N2) {
  if (at_rest(x, z, vx, vz, xe, ze, vxe, vze, R)) return;
  // Sides touching the last working node are no candidates, which leaves 1-2 and 2-3 of a
  // quadrilateral and 1-2 of a triangle. The outermost nodes are tested first, then node 2 picks
  // the side: with IDIR 1 and values -2, -1, 3 the sign changes on 2-3.
  const int bound = NEN == 4 ? 3 : 2;
  if (!brackets(FCOS(w, x, z, vx, vz, 1, IVEL), FCOS(w, x, z, vx, vz, bound, IVEL), IDIR)) {
    R = T;
    return;
  }
  int a = 1, b = 2;
  if (NEN == 4) {
    const double f2 = FCOS(w, x, z, vx, vz, 2, IVEL);
    const bool first = IDIR == 1 ? f2 >= 0.0 : f2 < 0.0;
    if (!first) {
      a = 2;
      b = 3;
    }
  }
  N1 = w.IME[a];
  N2 = w.IME[b];
  if (!LOCQ2D(m_, w, x, z, vx, vz, a, b, T, IDIR, IVEL, tol_, xe, ze, vxe, vze, R)) quiet_ = false;
}

void Tracker::ELETRK(double x0, double z0, double vx0, double vz0, const R4& ex, const R4& ez,
                     const R4& evx, const R4& evz, double DT, int IDIR, int NEN, const I4& IMEG,
                     int& N1, int& N2, double& xo, double& zo, double& vxo, double& vzo,
                     double& R) {
  const int kind = NEN == 4 ? 1 : 2;
  const int nen = NEN == 4 ? 4 : 3;
  // The element's values beyond its nodes are never read.
  R4 ex4{}, ez4{}, evx4{}, evz4{};
  I4 ime{};
  // The fourth entries of a triangle stay zero, so stray values cannot upset the byte comparison
  // in ask_fill or the key below.
  for (int j = 1; j <= nen; ++j) {
    ex4[j] = ex[j];
    ez4[j] = ez[j];
    evx4[j] = evx[j];
    evz4[j] = evz[j];
    ime[j] = IMEG[j];
  }
  // Sub-node coordinates and velocities of this element.
  ask_fill(kind, ex4, ez4, evx4, evz4);
  // The walk's inputs: start, time, direction, kind, option and nodes, then
  // the element's coordinates and velocities.
  std::array<std::uint64_t, ElementWalkMemo::kInputs> key{};
  std::size_t at = 0;
  for (const double v : {x0, z0, vx0, vz0, DT}) key[at++] = bits(v);
  for (const std::uint64_t v :
       {bits(IDIR, NEN), bits(option, 0), bits(ime[1], ime[2]), bits(ime[3], ime[4])})
    key[at++] = v;
  for (const R4* a : {&ex4, &ez4, &evx4, &evz4})
    for (int j = 1; j <= 4; ++j) key[at++] = bits((*a)[j]);
  ElementWalkMemo::Slot& slot = memo_.slots[memo_slot(key, memo_.slots.size())];
  if (slot.used && slot.key == key) {
    // A path that ended inside the element leaves the caller's N1 and N2 as they were, and a
    // repeat from the slot must do the same.
    if (slot.sides) {
      N1 = slot.N1;
      N2 = slot.N2;
    }
    xo = slot.result[0];
    zo = slot.result[1];
    vxo = slot.result[2];
    vzo = slot.result[3];
    R = slot.result[4];
    return;
  }
  // The fill is put off until here because a walk found in a slot does not need the sub-node
  // arrays.
  fill_asked();
  quiet_ = true;
  sides_ = false;
  walk(x0, z0, vx0, vz0, DT, IDIR, NEN, IMEG, N1, N2, xo, zo, vxo, vzo, R);
  // A walk that wrote a message is not kept: its repeat writes it again.
  if (!quiet_) return;
  slot.used = true;
  slot.key = key;
  slot.sides = sides_;
  slot.N1 = sides_ ? N1 : 0;
  slot.N2 = sides_ ? N2 : 0;
  slot.result = {xo, zo, vxo, vzo, R};
}

void Tracker::walk(double x0, double z0, double vx0, double vz0, double DT, int IDIR, int NEN,
                   const I4& IMEG, int& N1, int& N2, double& xo, double& zo, double& vxo,
                   double& vzo, double& R) {
  const Kind& k = kind_[NEN == 4 ? 1 : 2];
  const int nen = NEN == 4 ? 4 : 3;
  // Option 2 goes straight to the particle's own velocity; other settings try the averaged one
  // first and fall back on it.
  const int first_option = option == 2 ? 2 : 1;
  double T = DT, x, z, vx, vz;
  REPLAS(x0, z0, vx0, vz0, x, z, vx, vz);
  Work4 w;
  double xe = x, ze = z, vxe = vx, vze = vz, Rs = T;
  int S = 0, P = 0, n1 = 0, n2 = 0;
  int steps = 0;
  // Stops a path that circles without using up its time; 4 sub-elements allow 50 steps.
  const int max_steps = 10 * k.nsub + 10;

  auto finish = [&](double r) {
    REPLAS(x, z, vx, vz, xo, zo, vxo, vzo);
    R = r;
  };
  auto ended = [&] {
    REPLAS(xe, ze, vxe, vze, xo, zo, vxo, vzo);
    R = 0.0;
  };
  auto error = [&](int code) {
    print_stop(m_, list_format({"ERROR OCCURRED AT ELETRK---" + std::to_string(code)}));
  };
  // One TRACK2 pass in the loaded sub-element under the option sequence.
  auto step2 = [&](int skip) {
    for (int opt = first_option; opt <= 2; ++opt) {
      TRACK2(x, z, vx, vz, w, T, IDIR, nen, opt, skip, xe, ze, vxe, vze, Rs, n1, n2);
      // T itself is the mark of a failed try, so this comparison has to stay exact.
      if (Rs != T) return;
    }
  };
  // Leaving the element through sub-node P (P != 0) or the sub-side n1-n2.
  auto leave = [&](int node) {
    IBWCHK(node, nen, IMEG, k.IBW, n1, n2);
    N1 = n1;
    N2 = n2;
    // N1 and N2 are set nowhere else in the walk; the flag tells ELETRK to keep them with the
    // result.
    sides_ = true;
    finish(T);
  };

  enum class At { inside, node, exit } at;
  // Location in the sub-mesh.
  I4 KSIDE{};
  int NODEW = 0, NCONW = 0, KLOC = -1;
  S = 0;
  MMLOC(m_, XW_, YW_, VELW_, k.IEW, k.NLRLW, k.nsub, tol_, nen, x, z, vx, vz, KSIDE, S, NODEW,
        NCONW, KLOC);
  int side = 0;
  if (KLOC == 0) {
    P = NODEW;
    at = At::node;
  } else {
    if (S == 0) {
      const std::string text = list_format({"ERROR OCCURRED AT ELETRK---4"}) + "\n" +
                               list_format({"POINT OUTSIDE THE ELEMENT, X,Z=", x, z});
      print_stop(m_, text);
    }
    for (int j = 1; j <= nen; ++j)
      if (KSIDE[j] == 1) {
        side = j;
        break;
      }
    at = At::inside;
  }

  for (;;) {
    if (++steps > max_steps) {
      print_stop(m_, list_format({"ERROR OCCURRED AT ELETRK---5: NO END OF PATH, NODE, ELEMENT,"
                                  " TIME LEFT=",
                                  node, element, T}));
    }
    if (at == At::inside) {
      int S2 = 0, code = 1;
      if (side != 0) {
        n1 = k.IEW(S, side);
        n2 = k.IEW(S, side == nen ? 1 : side + 1);
        // A start on a sub-side may lead into the sub-element on either side of it. S2 is the one
        // across; code 1 is treated as nothing across, so the side is on the element's edge.
        CKCNEL(n1, n2, S, k.NLRLW, k.LRLW, S2, code);
      }
      for (;;) {
        load(k, S, nen, 2, side, w);
        if (vx == 0.0 && vz == 0.0) return finish(0.0);
        step2(side != 0 ? 1 : 0);
        if (Rs == 0.0) return ended();
        if (Rs != T) break;
        if (side == 0) error(1);
        if (code == 1) return leave(0);
        if (S == S2) error(1);
        S = S2;
        side = position(k, S, nen, n1);
        if (side == 0) error(1);
      }
      at = At::exit;
    } else if (at == At::node) {
      // The stored position and velocity of the sub-node replace the computed ones, so the offset
      // allowed by tol_ is not carried along.
      REPLAS(XW_(P), YW_(P), VELW_(P, 1), VELW_(P, 2), x, z, vx, vz);
      bool moved = false;
      // The first option is tried in the sub-elements around P before the second gets its turn,
      // unlike step2, which runs both in one sub-element.
      for (int opt = first_option; opt <= 2 && !moved; ++opt) {
        for (int j = 1; j <= k.NLRLW(P); ++j) {
          S = k.LRLW(j, P);
          load(k, S, nen, 2, position(k, S, nen, P), w);
          TRACK1(x, z, vx, vz, w, T, IDIR, nen, opt, xe, ze, vxe, vze, Rs, n1, n2);
          if (Rs == 0.0) return ended();
          if (Rs != T) {
            moved = true;
            break;
          }
        }
      }
      if (!moved) {
        // With no way on from P, the path leaves if P is on the element's edge; in the interior
        // this is an error.
        if (k.IBW(P) != 0) return leave(P);
        error(2);
      }
      at = At::exit;
    } else {
      // Exit from sub-element S through the sub-side n1-n2.
      T = Rs;
      REPLAS(xe, ze, vxe, vze, x, z, vx, vz);
      int NCOIN = 0, NCON = 0;
      CKCOIN(XW_, YW_, x, z, k.NLRLW, n1, n2, tol_, NCOIN, NCON);
      if (NCOIN == 0) {
        ONLINE(XW_, YW_, n1, n2, x, z);
        CKCOIN(XW_, YW_, x, z, k.NLRLW, n1, n2, tol_, NCOIN, NCON);
      }
      if (NCOIN != 0) {
        P = NCOIN;
        at = At::node;
        continue;
      }
      int S2 = 0, code = 1;
      CKCNEL(n1, n2, S, k.NLRLW, k.LRLW, S2, code);
      if (code == 1) {
        // Nothing lies across the sub-side, but the path may still run on through another side of
        // S. Only when that fails does it leave the element here.
        load(k, S, nen, 3, position(k, S, nen, n2), w);
        step2(1);
        if (Rs == 0.0) return ended();
        if (Rs == T) return leave(0);
        continue;  // another exit from S
      }
      const int E = S;
      S = S2;
      for (;;) {
        const int pos = position(k, S, nen, n1);
        if (pos == 0) error(1);
        load(k, S, nen, 3, pos, w);
        step2(1);
        if (Rs != T) break;
        if (S == E) error(3);
        S = E;
        // The neighbour gave no exit, so the sub-element just left is tried once more. It is
        // looked up by the other end because two neighbours run along their common side in
        // opposite directions.
        n1 = n2;
      }
      if (Rs == 0.0) return ended();
    }
  }
}

}  // namespace qwm::tracking
