// Backward tracking of every node over a step (GNTRAK, GNTRAK_H) and the
// values at the departure points (INTPK, INTPK_H).
#include <cmath>
#include <utility>

#include "core/format.hpp"
#include "core/stop.hpp"
#include "core/stop_context.hpp"
#include "setup/model.hpp"
#include "setup/services.hpp"
#include "setup/state/mesh.hpp"
#include "setup/state/track.hpp"
#include "setup/utilities.hpp"
#include "tracking/kernels.hpp"
#include "tracking/tracking.hpp"

namespace qwm {

namespace {

using namespace tracking;

// The walk of every node shared by GNTRAK and GNTRAK_H: use 1 the flow
// sub-mesh, use 2 the heat and transport one.
void track_nodes(Model& m, int use, int IDIR, double DELT, View1<const int> IB,
                 View2<const double> VAVG, const ValueSet& v, View1<double> DTI) {
  auto& tr = m.state.track;
  const auto& g = m.gen;
  const RArr2& XZ = m.geometry.XZ;
  const IArr2& IE = m.geometry.IE;
  const View1<const int> NLRL = view(m.state.mesh.NLRL);
  const View2<const int> LRL = table(m.state.mesh.LRL);
  const View2<const int> IEX = table(IE);
  const View1<const double> X = column(XZ, 1), Y = column(XZ, 2);
  const View1<const double> VX = VAVG.column(1), VY = VAVG.column(2);
  Tracker trk(m, use);
  Work4 w;
  // Bounds the element entries of one node, so a particle handed back and forth between elements
  // ends in a stop instead of an endless loop; 100 elements allow 1010 entries.
  const int max_entries = 10 * g.NEL + 10;

  int n = 0;
  try {
    for (n = 1; n <= g.NNP; ++n) {
      tr.NODEM(n) = 0;
      if (IDIR == 1) DTI(n) = 1.0 / DELT;
      double DT = DELT, x, z, vx, vz;
      REPLAS(XZ(n, 1), XZ(n, 2), VAVG(n, 1), VAVG(n, 2), x, z, vx, vz);
      // A particle at rest departs from its own node, so its old values carry over, and code -1
      // makes INTPK_H do the same. The test is exact: however small, a nonzero velocity is walked.
      if (vx == 0.0 && vz == 0.0) {
        if (IDIR == 1) {
          tr.NODEM(n) = -1;
          for (int k = 1; k <= v.ncol; ++k)
            if (v.tracked(k)) v.CS(n, k) = v.COLD(n, k);
        }
        continue;
      }
      trk.node = n;
      int entries = 0, M = 0, NEN = 0, N1 = 0, N2 = 0;
      double xe = 0.0, ze = 0.0, vxe = 0.0, vze = 0.0, R = DT;
      // Runs the particle through element e and leaves the outcome in R: zero when the time is
      // used up inside it, still DT when the element did not move the particle, any other value
      // when it left at (xe, ze) with R to go. M and NEN go on describing this element afterwards.
      auto enter = [&](int e) {
        if (++entries > max_entries)
          print_stop(m, list_format({"ERROR OCCURRED AT GNTRAK: NO END OF PATH, NODE, ELEMENT, "
                                     "TIME LEFT=",
                                     n, e, DT}));
        M = e;
        trk.element = e;
        NEN = ELENOD(IE(M, 4));
        WRKARY(0, IEX, X, Y, VX, VY, M, NEN, 1, w);
        trk.ELETRK(x, z, vx, vz, w.XX, w.YY, w.VXX, w.VYY, DT, IDIR, NEN, w.IME, N1, N2, xe, ze,
                   vxe, vze, R);
      };
      // IFIX tells FIXCHK where the walk got stuck: 1 at the starting node, 2 at node NREACH on
      // the way, 3 on a side, where NREACH is 0.
      auto boundary = [&](int IFIX, int NREACH) {
        int IERR = 0, IEL = M;
        double TOUT = R;
        FIXCHK(m, IFIX, n, NREACH, IEL, N1, N2, IDIR, x, z, vx, vz, DELT, DT, TOUT, IB, VAVG, v,
               DTI, IERR);
      };

      enum class Next { arrive, leave, done } next = Next::done;
      // The elements of node p in list order but the element skip, until one
      // moves the particle.
      auto from_node = [&](int p, int skip) {
        // skip is held by value, so it stays the element just left while enter() changes M. With
        // elements 3, 5, 8 around P and M = 5, the search tries 3 and then 8.
        for (int k = 1; k <= NLRL(p); ++k) {
          const int e = LRL(k, p);
          if (e == skip) continue;
          enter(e);
          if (R == 0.0) return Next::arrive;
          if (R != DT) return Next::leave;
        }
        return Next::done;
      };
      next = from_node(n, 0);
      if (next == Next::done) boundary(1, n);

      while (next == Next::leave) {
        // This must come before the next entry, because R is compared with DT to see whether the
        // particle moved. With DELT 10 and 4 left, the next element starts from 4, and R = 4 then
        // means no movement.
        DT = R;
        REPLAS(xe, ze, vxe, vze, x, z, vx, vz);
        int P = 0, NCON = 0;
        // An exit point close to an end of the side counts as that node, since the path may then
        // go on in an element that shares only the corner and not the side.
        CKCOIN(X, Y, x, z, NLRL, N1, N2, kTolTrack, P, NCON);
        if (P != 0) {
          // Through node P: its other elements.
          REPLAS(XZ(P, 1), XZ(P, 2), VAVG(P, 1), VAVG(P, 2), x, z, vx, vz);
          next = from_node(P, M);
          if (next == Next::done) boundary(2, P);
          continue;
        }
        // Through the side N1-N2: the element beyond it, or M again.
        int MNEW = 0, ICNEL = 1;
        CKCNEL(N1, N2, M, NLRL, LRL, MNEW, ICNEL);
        // On the mesh edge nothing lies beyond the side, so M is entered again from the exit point
        // with the exit velocity. Only when that does not move the particle either does the loop
        // below turn to boundary().
        int e = ICNEL == 2 ? MNEW : M;
        for (;;) {
          enter(e);
          if (R == 0.0) {
            next = Next::arrive;
            break;
          }
          if (R != DT) {
            next = Next::leave;
            break;
          }
          CKCNEL(N1, N2, M, NLRL, LRL, MNEW, ICNEL);
          if (ICNEL == 1) {
            boundary(3, 0);
            next = Next::done;
            break;
          }
          e = MNEW;
        }
      }
      // M, xe and ze still belong to the last entry, the one that used up the time. A positive
      // NODEM is therefore the element holding the departure point, which is how INTPK_H reads it.
      if (next == Next::arrive && IDIR == 1) {
        tr.NODEM(n) = M;
        tr.XYNODE(n, 1) = xe;
        tr.XYNODE(n, 2) = ze;
        for (int k = 1; k <= v.ncol; ++k)
          if (v.tracked(k)) v.CS(n, k) = INTPK(m, NEN, M, xe, ze, kTolTrack, v.COLD.column(k));
      }
    }
  } catch (const Stop& s) {
    // The walk's own stops know only the node: the step and the velocities
    // it tracked over are what a user can change.
    throw with_line(
        s, " The backward tracking of node " + std::to_string(n) +
               " over the time step DELT =" + fortran_format("(1PE13.5)", {DELT}) + " (velocity" +
               fortran_format("(1P2E13.5)", {VAVG(n, 1), VAVG(n, 2)}) +
               ") found no path through the mesh: check DELT of the " +
               deck_named(m, m.fid.IUNIT_GEN, "general deck") +
               " and the flow solution whose velocities it tracks, or take another form than the "
               "Lagrangian-Eulerian one (" +
               (use == 1 ? "LGRNF" : "LGRN or LGRNT") + ")");
  }
}

}  // namespace

void GNTRAK(Model& m, int NOCM, int NOKIV, int IDIR, double DELT, View1<const int> IB,
            View2<const double> COLD, View2<const double> VAVG, View1<const int> INDTC,
            View2<double> CS, View1<double> DTI) {
  const ValueSet v{COLD, CS, INDTC, NOCM + NOKIV};
  track_nodes(m, 2, IDIR, DELT, IB, VAVG, v, DTI);
}

void GNTRAK_H(Model& m, int IDIR, double DELT, View1<const int> IB, View1<const double> HP,
              View2<const double> VAVG, View1<double> HSTAR, View1<double> DTI) {
  static constexpr int one = 1;
  const ValueSet v{table(HP), table(HSTAR), View1<const int>(&one, 1), 1};
  track_nodes(m, 1, IDIR, DELT, IB, VAVG, v, DTI);
}

double INTPK(Model& m, int NN, int M, double XP, double ZP, double TOLTRK, View1<const double> C) {
  const RArr2& XZ = m.geometry.XZ;
  const IArr2& IE = m.geometry.IE;
  // A point on a node takes the nodal value itself, free of the rounding of the weighted sum
  // below.
  for (int J = 1; J <= NN; ++J) {
    const int n = IE(M, J);
    if (std::abs(XP - XZ(n, 1)) <= TOLTRK && std::abs(ZP - XZ(n, 2)) <= TOLTRK) return C(n);
  }
  R4 XX{}, YY{}, CC{}, DL{};
  for (int J = 1; J <= NN; ++J) {
    const int n = IE(M, J);
    XX[J] = XZ(n, 1);
    YY[J] = XZ(n, 2);
    CC[J] = C(n);
  }
  // DL receives one weight per corner: weights 0.25, 0.25, 0.5 on values 10, 20, 40 give 27.5.
  BASE1(m, XX, YY, XP, ZP, M, NN, DL);
  double s = 0.0;
  for (int J = 1; J <= NN; ++J) s = s + DL[J] * CC[J];
  return s;
}

void INTPK_H(Model& m, int N, double DELT, double TOLTRK, View1<const double> P, View1<double> R) {
  const auto& tr = m.state.track;
  const RArr2& XZ = m.geometry.XZ;
  // Linear in time from P at tau = 0 to R at tau = DELT, which must not be zero. R is overwritten
  // as the loop runs, so a node below NP supplies its arrival value and a higher one its incoming
  // value; another loop order would change the results.
  auto at_time = [&](int n, double tau) { return P(n) + (R(n) - P(n)) * tau / DELT; };
  for (int NP = 1; NP <= N; ++NP) {
    // Code 0 matches no branch below, so such a node keeps its incoming R.
    const int code = tr.NODEM(NP);
    if (code == -1) {
      R(NP) = P(NP);
    } else if (code == -2) {
      R(NP) = at_time(tr.MTRAK(NP, 1), tr.DTRAK(NP));
    } else if (code == -3) {
      const int N1 = tr.MTRAK(NP, 1), N2 = tr.MTRAK(NP, 2);
      const double V1 = at_time(N1, tr.DTRAK(NP)), V2 = at_time(N2, tr.DTRAK(NP));
      const double dx = tr.XYNODE(NP, 1) - XZ(N2, 1), dy = tr.XYNODE(NP, 2) - XZ(N2, 2);
      const double lx = XZ(N1, 1) - XZ(N2, 1), ly = XZ(N1, 2) - XZ(N2, 2);
      const double D2 = std::sqrt(dx * dx + dy * dy), L = std::sqrt(lx * lx + ly * ly);
      // F is the share of N1, 1 at N1 and 0 at N2. With N2 at (0,0), N1 at (4,0) and the point at
      // (1,0), F is 0.25. The two nodes must not coincide, as L divides.
      const double F = D2 / L;
      R(NP) = V1 * F + V2 * (1.0 - F);
    } else if (code == -4) {
      // Here DTRAK holds a weight, not a time: W = 0.25 takes 0.75 of the first node's value and
      // 0.25 of the second's.
      const double W = tr.DTRAK(NP);
      R(NP) = P(tr.MTRAK(NP, 1)) * (1.0 - W) + P(tr.MTRAK(NP, 2)) * W;
    } else if (code > 0) {
      const int NN = m.geometry.IE(code, 4) == 0 ? 3 : 4;
      R(NP) = INTPK(m, NN, code, tr.XYNODE(NP, 1), tr.XYNODE(NP, 2), TOLTRK, P);
    }
  }
}

namespace {

// The flow form's inverse tracked times: the first column of the
// executive's per-variable array.
View1<double> flow_dti(Model& m) {
  auto& DTI = m.state.chem.DTI;
  if (DTI.extent(2) < 1)
    throw Stop("ERROR: THE LAGRANGIAN-EULERIAN FLOW FORM NEEDS MXCMP + MXKIV OF AT LEAST 1 "
               "(ARRAY DTI)");
  return column(DTI, 1);
}

}  // namespace

// GNTRAK_H has to run before INTPK_H, which reads the arrival records it writes. The extent checks
// sit inside the calls, so they test the arrays as they are at that moment, not at registration.
void register_tracking_services(SetupServices&, ExecutiveServices& x) {
  x.ADVWRK = [](Model& m, int use) { ADVWRK(m, use); };
  x.GNTRAK_H = [](Model& m) {
    GNTRAK_H(m, 1, m.opt.DELT, view(std::as_const(m.state.mesh.IBF)),
             view(std::as_const(m.state.flow.HP)), table(std::as_const(m.state.flow.VAVG)),
             view(m.state.flow.HSTAR), flow_dti(m));
  };
  x.INTPK_H = [](Model& m, int c) {
    if (m.state.chem.RLGRNP.extent(3) < 1 || m.state.track.RLGRNR.extent(3) < 1)
      throw Stop("ERROR: THE LAGRANGIAN-EULERIAN FLOW FORM NEEDS MXCMP + MXKIV OF AT LEAST 1 "
                 "(ARRAYS RLGRNP, RLGRNR)");
    INTPK_H(m, m.gen.NNP, m.opt.DELT, kTolTrack, column(std::as_const(m.state.chem.RLGRNP), c, 1),
            column(m.state.track.RLGRNR, c, 1));
  };
}

}  // namespace qwm
