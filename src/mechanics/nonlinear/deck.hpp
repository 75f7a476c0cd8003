#pragma once
// Finite-strain geomechanics: the model's section of the geomechanics deck,
// the nodal solid properties, the density-law terms at the points and the
// assembly of the tangent system of one Newton iteration.
//
// Nothing in a run calls these yet (the set-up stops on the nonlinear
// model).  Shared values are read from the Model: NDIM, NNP, NEL and the
// extents; the model's own state is m.nlm (NONLINEAR_GMECH).
#include "core/array.hpp"

namespace qwm {

struct Model;

// The mesh tables the deck's boundary conditions are matched against.
struct NonlinearMeshTables {
  const IArr1* MBES = nullptr;    // element of each boundary side (NBES)
  const RArr2* DCOSLB = nullptr;  // (3, MXBES) direction cosines and length
  const IArr2* ISB = nullptr;     // (5, MXBES) boundary-side table
  const IArr1* NPBB = nullptr;    // (MXBNP) boundary-node list
  // 3-D only: (6, NBES) face table, rows 1-4 the corner positions in NPBB
  // (row 4 = 0 for a three-corner face), row 5 the face in its element,
  // row 6 the element.  PRE_GMECH stops when NDIM = 3 and it is missing.
  const IArr2* faces = nullptr;
};

// Set-up of the finite-strain model: allocates m.finite_strain, copies the node
// coordinates into XYZP, XYZO, XYZG (and XYZPI); when KMODM = 1 reads the
// nonlinear section from the geomechanics deck unit (its third line on),
// echoing to the geomechanics printout, and the boundary conditions of
// every component (GBCDAT); clears DSPLMT, and SATRN when neither flow nor
// chemistry is on.  Bad input stops before anything of its record is
// stored, naming the deck, block, record and value.
void PRE_GMECH(Model& m, const NonlinearMeshTables& mesh);

// The boundary conditions of the finite-strain model, for each component
// c = 1..NDIM: the Dirichlet blocks (NDNPG, NDPRG, NDDPG of m.addon.mech),
// then the Cauchy blocks (NCESG .. NCDPG of m.finite_strain), then the Neumann blocks
// (NNESG .. NNDPG of m.addon.mech), each echoed to the geomechanics
// printout.  Every side (2-D) is tied to the first boundary side of its
// element with the same two nodes (turned round when given reversed), every
// face (3-D) to the first boundary face with the same corners.
// Boundary table ISB, NBES columns in use: in 2-D rows 1, 2 the global end
// nodes, rows 3, 4 their positions in the element, row 5 the element; in
// 3-D rows 1..4 the corners as positions in NPBB (row 4 = 0: three
// corners).  DLCSB(1..3, side): unit normal and length (2-D).
// Bad input stops before anything of its record is stored, naming the
// deck, the block, the record and the value.
void GBCDAT(Model& m, int NBES, const RArr2& DLCSB, const IArr2& ISB, const IArr1& NPBB,
            RArr2& COED, RArr2& COEN, RArr3& HDBFG, RArr3& THDBFG, IArr2& NPDBG, IArr2& IDTYPG,
            RArr3& QCBFG, RArr3& TQCBFG, IArr2& NPCBG, IArr2& ICTYPG, IArr3& ISCG, IArr2& MCESG,
            RArr3& QNBFG, RArr3& TQNBFG, IArr2& NPNBG, IArr2& INTYPG, IArr3& ISNG, IArr2& MNESG,
            RArr3& DCSLNG);

// Nodal harmonic means, weighted by element measure, of PROP rows 15 + 16
// (PSO), 12 (RHOSN), 14 (EXPTMS) and 3 (PROSTY) for nodes 1..NNP; a node in
// no element gets 0.  PROP(r, m) is constant r of material m.
void SOILPROPND(const Model& m, const RArr2& XYZ, const RArr2& PROP, const IArr2& IE,
                const IArr1& NLRL, const IArr2& LRL, RArr1& RHOSN, RArr1& PSO, RArr1& EXPTMS,
                RArr1& PROSTY);

// For node n: PROPTP(t) = W / sum_e A_e / PROP(NPOFP(t), m_e) over the
// elements e = LRL(k, n) (W = sum_e A_e), terms with NPOFP(t) = 0 and nodes
// without elements 0.
void PTPRP_NTERMS(const Model& m, int n, int nterms, const int* NPOFP, const RArr2& XYZ,
                  const IArr2& IE, const IArr2& LRL, const IArr1& NLRL, const RArr2& PROP,
                  double* PROPTP);

// Density of the solid at one point: IDENSL 0 the linear law
// rho0 + beta (P - P0) - alpha (T - T0); 1 the sum over the species i of
// type code NPHASE + 1 of rho0 CPO(i) exp(COMPSP(i) (P CW(i) - P0 CPO(i))
// - EXPTSP(i) (T - T0)).  IDENSL is set to 0 when chemistry is off; with any
// other selector rho stays 0.  CPO, CW hold N values, the tables M.
double RSPT_DENSITY(Model& m, double P, double beta, double P0, double rho0, int M, int N,
                    ArrayView<const double, 1> CPO, ArrayView<const double, 1> CW,
                    const RArr1& COMPSP, const RArr1& EXPTSP, const IArr1& ISCN, double T,
                    double T0, double alpha);

// DEQSDR(i) = rho_i [(1 - GTH(i)) dP/drho + dT/drho + sum_j dc_j/drho] at the
// points i = 1..NNODE, each quotient a forward difference (step 1 % of the
// value plus 1e-8); GCW(j, i) is stepped and restored.  Returns the first
// point whose value is not finite, 0 when all are.
int AQUIRED_GDEQSDR(Model& m, int NNODE, int M, int NSPG, const IArr1& ISCN,
                    ArrayView<const double, 1> GPSO, double rho0, const RArr1& COMPSP,
                    const RArr1& EXPTSP, double beta, ArrayView<const double, 1> GPSN,
                    ArrayView<const double, 1> GTH, ArrayView<double, 2> GCW,
                    ArrayView<const double, 2> GCPO, ArrayView<const double, 1> GTR,
                    ArrayView<const double, 1> GTRO, ArrayView<const double, 1> GEXPN,
                    ArrayView<double, 1> DEQSDR);

// Element nodal fields to its points 1..NNODE by the shape table of the
// element rule (GSPN or GSPN3D for IQUARG); species rows 1..NSPG.
struct PointFields {
  ArrayView<double, 1> PSN, PSO, TH, TR, TRO, EXPN;
  ArrayView<double, 2> CPO, CW;
};
struct NodeFields {
  ArrayView<const double, 1> PSN, PSO, TH, TR, TRO, EXPN;
  ArrayView<const double, 2> CPO, CW;
};
void GETEL_PSTHC(int NDIM, int NNODE, int IQUARG, int NSPG, const NodeFields& Q,
                 const PointFields& G);
// The shape table GETEL_PSTHC uses (GSPN or GSPN3D for NDIM), and the point
// values from a table made once for all elements of a kind.
void point_shape_table(int NDIM, int NNODE, int IQUARG, ArrayView<double, 2> QN);
namespace nonlinear {
void point_fields(int NNODE, int NSPG, ArrayView<const double, 2> QN, const NodeFields& Q,
                  const PointFields& G);
}

// Tangent matrix CMATRX and out-of-balance force RLD of one Newton
// iteration, summed over the elements 1..NEL, in the numbering IPNTGG
// selects (1-3 field-major, 4 node-interleaved); trial point stresses into
// TOXELT.  A deformation gradient without positive determinant writes its
// message, sets m.finite_strain.ICRACK = 1 and returns at once.
void GASEMBL(Model& m, int ISTEPG, int IPASSG, int ITN, const RArr2& PROP, const RArr2& PROPG,
             double DTINC, int MAXNP, int MXSPG, int NSPG, const IArr2& IE, int MAXEL,
             const IArr1& ISCN, const RArr1& COMPSP, const RArr1& EXPTSP, const RArr1& PSO,
             const RArr2& CPO, const RArr2& CW, int MXBW, int MXJBD, const RArr2& DSPLMTT,
             const RArr4& TOXEL, RArr4& TOXELT, const RArr2& SATRN, const RArr2& HTAL,
             const RArr1& THN, const RArr1& RHOSN, const RArr1& PSN, const RArr2& RHOAL,
             const RArr1& TR, const RArr1& TRO, const RArr1& EXPTMS, const RArr2& XYZ,
             const RArr2& XYZO, const RArr2& XYZPI, const IArr2& LRN, const IArr1& NLRN,
             RArr2& CMATRX, RArr1& RLD);

}  // namespace qwm
