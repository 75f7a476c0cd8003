#pragma once
// The stages of GASEMBL, one element at a time, over the work arrays of one
// call: gathering of the element's state, kinematics and tangent, right
// side and scatter of the node pairs, store of the point stresses.  GASEMBL
// runs them in that order; tests run one stage on arrays they fill.
#include <vector>

#include "core/array.hpp"
#include "mechanics/nonlinear/nonlinear.hpp"

namespace qwm {
struct Model;
}

namespace qwm::nonlinear {

// The nodal arrays and tables GASEMBL reads (its arguments).
struct AssemblyInputs {
  const RArr2& PROP;   // (MXPRPF, MXMAT): rows 12, 13 the density law
  const RArr2& PROPG;  // (MXMAT, MXMATG): columns 1..6 the tangent
  double DTINC;
  int MXSPG, NSPG;
  const IArr2& IE;
  const IArr1& ISCN;
  const RArr1 &COMPSP, &EXPTSP, &PSO;
  const RArr2 &CPO, &CW, &DSPLMTT;
  const RArr4& TOXEL;
  const RArr2 &SATRN, &HTAL;
  const RArr1 &THN, &RHOSN, &PSN;
  const RArr2& RHOAL;
  const RArr1 &TR, &TRO, &EXPTMS;
  const RArr2 &XYZ, &XYZO, &XYZPI;
};

// Work arrays of one call, sized once from NDIM, MXNPEG and NSPG: element
// nodal values (Q), point values (G), point tensors and element integrals.
struct AssemblyWork {
  AssemblyWork(int NDIM, int MXNPEG, int NSPG);
  int NDIM, MXNPEG, NSPG;
  std::vector<double> store;
  ArrayView<double, 2> QXZ, XZQ1, XZQ1P, QXZP, XZQ0, DSPMT;
  ArrayView<double, 1> SATPLQ, RHOQ, QPSN, QPSO, QTH, QTR, QTRO, QEXPN;
  ArrayView<double, 2> QCPO, QCW;
  ArrayView<double, 1> GPSN, GPSO, GTH, GTR, GTRO, GEXPN, DEQSDR;
  ArrayView<double, 2> GCPO, GCW;
  ArrayView<double, 3> GRDXU, GRDXX, GRDXXP, T0, BFFT, BIVFT;
  ArrayView<double, 5> GAT;
  ArrayView<double, 4> DMG;
  ArrayView<double, 2> R12, DGRAV, DNDX, DNDY, DNDZ;
  // Shape tables of the point values, by node count, made when first needed.
  double QN_store[9][kElementCapacity * kElementCapacity] = {};
  ArrayView<double, 2> QN[9];
  bool QN_ready[9] = {};
};

// Node count of element e (3 or 4 in 2-D by its fourth node; 4, 6, 8 in
// 3-D by its fifth and seventh) and its material (column 5, or 9 in 3-D).
int element_head(int NDIM, const IArr2& IE, int e, int& material);

// The element's coordinates, displacements, load scalar SATPLQ, unit weight
// RHOQ and coupled fields, their point values and DEQSDR.  A DEQSDR that
// is not finite stops the run naming the element and the point.
void gather(Model& m, const AssemblyInputs& in, int e, int nn, int material, AssemblyWork& w);

// Gradients (or the undeformed state in the first increment, T0 = 0), the
// determinant test, the stress update from TOXEL and the tangents, then the
// element integrals.  False when a deformation gradient has no positive
// determinant: the message is written and m.finite_strain.ICRACK set to 1.
bool kinematics(Model& m, const AssemblyInputs& in, int e, int nn, int material,
                bool first_increment, int IFIRST, AssemblyWork& w);

// Right side and scatter of every node pair (i, j) of element e: RLD of the
// row node loses R12 and gains the coupling of SATPLQ(j) and, vertically,
// the weight -DGRAV w RHOQ(j); DMG(i, j, c, r) goes to the row of (node i,
// r), slot (c - 1) NLRN + position of node j in node i's list.  Rows in the
// numbering of IPNTGG (1..3 field-major, 4 node-interleaved; any other adds
// nothing).  A column node missing from the row node's list stops the run
// naming the element and both nodes.
void node_pairs(const Model& m, int e, int nn, const IArr2& IE, const AssemblyWork& w, double wgrav,
                const IArr2& LRN, const IArr1& NLRN, RArr2& CMATRX, RArr1& RLD);

// TOXELT(., ., l, e) = T0(., ., l), l = 1..nn.
void store_stress(int nn, int e, const AssemblyWork& w, RArr4& TOXELT);

}  // namespace qwm::nonlinear
