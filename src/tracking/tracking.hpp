#pragma once
// Particle tracking of the Lagrangian-Eulerian forms of flow, heat and
// transport: the work sub-mesh of each element kind (ADVWRK), the backward
// tracking of every node over a step (GNTRAK for heat and transport,
// GNTRAK_H for flow) and the values at the departure points (INTPK at one
// point of one element, INTPK_H for every node from the arrival records).
//
// The sub-mesh tables are the model's track.flow (flow) and track.transport
// (heat and transport); the arrival records NODEM, MTRAK, DTRAK, XYNODE and
// the sub-node coordinates XW, YW are the model's track group, VELW its
// add-on group.  Array sections of a caller (one column of a table, one
// variable's columns) are passed as views (core/column_view.hpp).
#include "core/column_view.hpp"

namespace qwm {

struct Model;
struct TrackMesh;
struct SetupServices;
struct ExecutiveServices;

// The one position tolerance of the tracking, passed by every caller.
inline constexpr double kTolTrack = 1.0E-8;

// Builds the sub-mesh tables of one Lagrangian use: counts n1 (along xi, and
// along every edge of a triangle) and n2 (along eta), element-kind code
// IELKND (0 both kinds, 3 triangles, 4 quadrilaterals, other nothing).  The
// counts must fit MXTRK1 and MXTRK2 (checked where the deck reads them).
void ADVWRK(int MXTRK1, int MXTRK2, int n1, int n2, int IELKND, double TOLV, TrackMesh& w);
// The executive's call: use 1 builds track.flow with NSEXWF, use 2
// track.transport with NSEXW, for the mesh's element kind.
void ADVWRK(Model& m, int use);

// Backward tracking of every node over DELT in the heat and transport
// sub-mesh (NSEXW, TRKPT).  Variables k = 1 .. NOCM + NOKIV whose INDTC(k) is
// 1, 2 or 3 are tracked: COLD(., k) old values, CS(., k) Lagrangian values
// (in: the end-of-step values at boundary nodes; out).  IB: the process's
// node boundary codes; VAVG (node, 2): the tracking velocity; DTI: inverse
// tracked time per node.  IDIR 1 tracks backward.  Writes the arrival
// records of the model's track group.
void GNTRAK(Model& m, int NOCM, int NOKIV, int IDIR, double DELT, View1<const int> IB,
            View2<const double> COLD, View2<const double> VAVG, View1<const int> INDTC,
            View2<double> CS, View1<double> DTI);

// The flow twin: the flow sub-mesh (NSEXWF, TRKPF), one value per node, old
// heads HP into Lagrangian heads HSTAR.  The same walk as GNTRAK with one
// column and INDTC = (1).
void GNTRAK_H(Model& m, int IDIR, double DELT, View1<const int> IB, View1<const double> HP,
              View2<const double> VAVG, View1<double> HSTAR, View1<double> DTI);

// Value at (XP, ZP) inside element M (NN = 3 or 4 nodes) of the nodal
// values C: the value of a node within TOLTRK in both coordinates, else the
// element interpolation.
double INTPK(Model& m, int NN, int M, double XP, double ZP, double TOLTRK, View1<const double> C);

// Arrival values of nodes 1 .. N from the model's arrival records: RLGRNP
// the values of the step's start (and of the boundary interpolation), RLGRNR
// in: the caller's copy of RLGRNP, out: the arrival values, formed in place
// in ascending node order.
void INTPK_H(Model& m, int N, double DELT, double TOLTRK, View1<const double> RLGRNP,
             View1<double> RLGRNR);

// Puts ADVWRK, GNTRAK_H (flow: HP into HSTAR through VAVG with IBF) and
// INTPK_H (flow: column c of RLGRNP into RLGRNR) into the
// executive's table.
void register_tracking_services(SetupServices& s, ExecutiveServices& x);

}  // namespace qwm
