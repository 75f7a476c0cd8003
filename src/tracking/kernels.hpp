#pragma once
// The kernels of the particle tracking, shared by the node walks of flow,
// heat and transport: element work arrays and mesh queries, point location
// in the work sub-mesh, the exit of a particle from a sub-element, local
// coordinates, the walk along the boundary and the boundary arrivals.
//
// Small per-element arrays hold entries 1 to 4 at indices 1 to 4 (index 0 is
// unused), so that the code reads as the tables it works on.  The y
// coordinate of these routines is the mesh's z.
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/column_view.hpp"
#include "tracking/tracking.hpp"

namespace qwm {

struct Model;
struct ElementWalkMemo;

namespace tracking {

using R4 = std::array<double, 5>;  // entries 1..4
using I4 = std::array<int, 5>;

// Element work arrays of one element or sub-element.
struct Work4 {
  I4 IME{};
  R4 XX{}, YY{}, VXX{}, VYY{};
};

// Writes text to the main printout (when it is open).
void print(Model& m, const std::string& text);
// Writes text to the main printout and stops the run with it.
[[noreturn]] void print_stop(Model& m, const std::string& text);

// Sub-node enumeration of the work sub-mesh, in sub-node order: calls
// f(i, a, b, c) for sub-node i with (xi, eta) = (a, b) on the quadrilateral
// (c unused), or area coordinates (L1, L2, L3) = (a, b, c) on the triangle.
// ADVWRK numbers the sub-nodes by it and the element walk fills XW, YW and
// VELW by it.  Returns the number of sub-nodes.
template <class F>
int quad_subnodes(int n1, int n2, F&& f);
template <class F>
int triangle_subnodes(int n, double TOLV, F&& f);

int ELENOD(int fourth);
void WRKARY(int KROT, View2<const int> IEX, View1<const double> X, View1<const double> Y,
            View1<const double> VX, View1<const double> VY, int M, int NEN, int IROT, Work4& w);
inline void REPLAS(double a1, double a2, double a3, double a4, double& b1, double& b2, double& b3,
                   double& b4) {
  b1 = a1;
  b2 = a2;
  b3 = a3;
  b4 = a4;
}
void CKCOIN(View1<const double> X, View1<const double> Y, double XP, double YP,
            View1<const int> NLRL, int N1, int N2, double TOLV, int& NCOIN, int& NCON);
void CKCNEL(int N1, int N2, int MOLD, View1<const int> NLRL, View2<const int> LRL, int& MNEW,
            int& ICNEL);
void ONLINE(View1<const double> XW, View1<const double> YW, int N1, int N2, double& XP, double& YP);
void VALBDL(const R4& VXX, const R4& VYY, const R4& DL, int NEN, double& VXP, double& VYP);
void IBWCHK(int NODEW, int NEN, const I4& IME1, View1<const int> IBW, int& N1, int& N2);

void MMLOC(Model& m, View1<const double> XW, View1<const double> YW, View2<const double> VELW,
           View2<const int> IEW, View1<const int> NLRLW, int NSUB, double TOLV, int NEN, double& XP,
           double& YP, double& VXP, double& VYP, I4& KSIDE, int& MSUB, int& NODEW, int& NCONW,
           int& KLOC);

double FCOS(const Work4& w, double XP, double YP, double VXP, double VYP, int n, int IVEL);
void CHNGSN(int first, int last, int step, int ncomp, double& vpx, double& vpy, double& vpz,
            double& vex, double& vey, double& vez, R4& VXX, R4& VYY, R4* VZZ);
void SURE2D(Model& m, const Work4& w, int N1, int N2, double XP, double YP, double VXP, double VYP,
            double DTP, double& XE, double& YE, double& VXE, double& VYE, double& DTLEFT);
// False when it wrote a message (a search that did not settle).
bool LOCQ2D(Model& m, const Work4& w, double XP, double YP, double VXP, double VYP, int N1, int N2,
            double DTP, int IBACK, int IVEL, double TOLV, double& XE, double& YE, double& VXE,
            double& VYE, double& DTLEFT);
// The slot of a memo key among `slots` slots (a power of two), mixed so
// that it depends on every bit (the inputs' low mantissa bits are often all
// zero); four independent lanes keep the chain of products short.
template <std::size_t N>
std::size_t memo_slot(const std::array<std::uint64_t, N>& key, std::size_t slots) {
  std::uint64_t lane[4] = {0, 1, 2, 3};
  for (std::size_t i = 0; i < N; ++i) {
    std::uint64_t& h = lane[i % 4];
    h = (h ^ key[i]) * 0x9E3779B97F4A7C15u;
    h ^= h >> 29;
  }
  std::uint64_t h = lane[0];
  for (int l = 1; l < 4; ++l) h = (h ^ lane[l]) * 0xBF58476D1CE4E5B9u;
  h ^= h >> 32;
  return static_cast<std::size_t>(h) & (slots - 1);
}
inline std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }
// Two ints in one key word.
inline std::uint64_t bits(int a, int b) {
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32 |
         static_cast<std::uint32_t>(b);
}

// Gives LOCQ2D and XSI2D their memos of searches (the model's track.exits
// and track.coordinates); without them every call searches.
void prepare_search_memos(Model& m);

void XSI2D(Model& m, const R4& X, const R4& Y, double XP, double YP, int M, double& XSI,
           double& ETA);
void BASE1(Model& m, const R4& XX, const R4& YY, double XP, double YP, int M, int NEN, R4& DL);

// How ALGBDY ended (the exits of the walk along the boundary).
enum class WalkExit { no_move_first, partial_first, fixed_node, no_move_walk, partial_walk };

struct BoundaryArgs {
  View1<const double> X, Y;  // node coordinates
  View1<const int> NLRL;
  View2<const int> LRL;
  View1<const int> IB;
  View1<const double> VX, VY;  // nodal tracking velocity
};

WalkExit ALGBDY(Model& m, double& XP, double& YP, const BoundaryArgs& b, int KPOS, int& IEL,
                double& VXP, double& VYP, double TREM, int IBACK, int& N1, int& N2, double& XN,
                double& YN, double& VXN, double& VYN, double& FRAC, double& TOUT);

// The values one walk carries: columns k = 1 .. ncol of COLD and CS with
// INDTC(k) 1, 2 or 3.
struct ValueSet {
  View2<const double> COLD;
  View2<double> CS;
  View1<const int> INDTC;
  int ncol = 0;
  bool tracked(int k) const {
    const int t = INDTC(k);
    return t == 1 || t == 2 || t == 3;
  }
};

// FIXCHK and FIXCHK_H: the arrival record of NODE when its path cannot go
// on inside the mesh.
void FIXCHK(Model& m, int IFIX, int NODE, int NREACH, int& IEL, int& N1, int& N2, int IBACK,
            double& XP, double& YP, double& VXP, double& VYP, double DELT, double TREM,
            double& TOUT, View1<const int> IB, View2<const double> VAVG, const ValueSet& v,
            View1<double> DTI, int& IERR);
void FIXCHK_H(Model& m, int IFIX, int NODE, int NREACH, int& IEL, int& N1, int& N2, int IBACK,
              double& XP, double& YP, double& VXP, double& VYP, double DELT, double TREM,
              double& TOUT, View1<const int> IB, View2<const double> VAVG, View1<const double> HP,
              View1<double> HSTAR, View1<double> DTI, int& IERR);

// The element walk of one Lagrangian use.  It owns the element work arrays
// and the current sub-element; the sub-node values of the element entered
// go to the model's XW, YW and VELW.
//
// A walk is a function of its inputs and the sub-mesh tables: the model
// keeps the outcomes (track.transport_walks, track.flow_walks), and a walk
// with the same inputs takes its outcome without walking.  Such a walk reads
// no sub-node values, so they are written only before the next walk that
// reads them and when the tracker ends, in the order asked for: XW, YW and
// VELW hold what the walks wrote wherever they are read.
class Tracker {
 public:
  // use 1: the flow sub-mesh (track.flow, NSEXWF, TRKPF); use 2: heat and
  // transport (track.transport, NSEXW, TRKPT).
  Tracker(Model& m, int use);
  ~Tracker();
  Tracker(const Tracker&) = delete;
  Tracker& operator=(const Tracker&) = delete;

  // ELETRK: carries the particle (x, z, vx, vz) through the element with
  // nodes IMEG, coordinates and velocities ex, ez, evx, evz (entries 1..NEN)
  // for at most DT.  Out: the end point and velocity, the time left R and,
  // when R > 0, the element side N1-N2 crossed.
  void ELETRK(double x, double z, double vx, double vz, const R4& ex, const R4& ez, const R4& evx,
              const R4& evz, double DT, int IDIR, int NEN, const I4& IMEG, int& N1, int& N2,
              double& xo, double& zo, double& vxo, double& vzo, double& R);

  void TRACK2(double x, double z, double vx, double vz, const Work4& w, double T, int IDIR, int NEN,
              int IVEL, int skip, double& xe, double& ze, double& vxe, double& vze, double& R,
              int& N1, int& N2);
  void TRACK1(double x, double z, double vx, double vz, const Work4& w, double T, int IDIR, int NEN,
              int IVEL, double& xe, double& ze, double& vxe, double& vze, double& R, int& N1,
              int& N2);

  // Node and element named by the stop of an endless walk.
  int node = 0, element = 0;
  int option = 1;  // the tracking option (TRKPF or TRKPT)

 private:
  struct Kind {
    View1<const int> IBW, NLRLW;
    View2<const int> IEW, LRLW;
    int nsub = 0, nnode = 0;
    std::vector<std::array<double, 4>> weight;  // sub-node weights of the element's nodes
  };
  // The sub-node values of an element asked for by a walk of kind k.
  struct Fill {
    R4 ex{}, ez{}, evx{}, evz{};
    long asked = 0, done = 0;  // order of the last request and of the last fill
  };
  void load(const Kind& k, int S, int NEN, int IROT, int KROT, Work4& w);
  int position(const Kind& k, int S, int NEN, int node) const;
  void ask_fill(int kind, const R4& ex, const R4& ez, const R4& evx, const R4& evz);
  void fill_asked();
  void walk(double x, double z, double vx, double vz, double DT, int IDIR, int NEN, const I4& IMEG,
            int& N1, int& N2, double& xo, double& zo, double& vxo, double& vzo, double& R);

  Model& m_;
  Kind kind_[3];
  View1<double> XW_, YW_;
  View2<double> VELW_;
  double tol_ = kTolTrack;
  ElementWalkMemo& memo_;
  Fill fill_[3];
  long asked_ = 0;
  int last_fill_ = 0;   // the kind filled last
  bool quiet_ = true;   // the walk wrote no message
  bool sides_ = false;  // the walk set N1-N2
};

// ---- the sub-node enumeration

template <class F>
int quad_subnodes(int n1, int n2, F&& f) {
  int i = 0;
  for (int r = 1; r <= n2 + 1; ++r) {
    const double eta = static_cast<double>(2 * (r - 1)) / n2 - 1.0;
    for (int j = 1; j <= n1 + 1; ++j) {
      const double xi = static_cast<double>(2 * (j - 1)) / n1 - 1.0;
      f(++i, xi, eta, 0.0);
    }
  }
  return i;
}

template <class F>
int triangle_subnodes(int n, double TOLV, F&& f) {
  int i = 0;
  for (int a = n + 1; a >= 1; --a) {
    const double L1 = static_cast<double>(a - 1) / n;
    for (int b = n + 1; b >= 1; --b) {
      const double L2 = static_cast<double>(b - 1) / n;
      if (L1 + L2 > 1.0 && std::abs(L1 + L2 - 1.0) > TOLV) continue;
      for (int c = n + 1; c >= 1; --c) {
        const double L3 = static_cast<double>(c - 1) / n;
        if (std::abs(L1 + L2 + L3 - 1.0) <= 1.0E-6) f(++i, L1, L2, L3);
      }
    }
  }
  return i;
}

}  // namespace tracking
}  // namespace qwm
