#pragma once
// A small mesh with every array the transport assemblies read, owned by the
// fixture (no model): nx x nz rectangles of size a x b from (x0, 0), or their
// triangulation (each rectangle cut along its rising diagonal), with
// neighbour lists built as the mesh reader builds them (the node itself
// first), and uniform flow and material values that a test changes.
#include <algorithm>
#include <vector>

#include "chemistry/assembly/assembly.hpp"
#include "core/node_matrix.hpp"

namespace qwm::test {

struct AssemblyMesh {
  int nx, nz, NNP, NEL, MAXNP, MXJBD = 9, NJBD = 0;
  int nvar;  // transported variables (columns of the per-variable tables)
  bool triangles;
  RArr2 XZ, VXZ, WETAB, PROP;
  IArr2 IE, LRN, ISTYP, IWTYP, ISCN;
  RArr3 AKDC, PROPKD, RMTRX;
  RArr2 TH, DTH, DTHDT, EFFPOR, GRHOVM, RHOM;
  RArr1 DHDT, CNSLDA, HW, RHSTRM, RHSTRN, RHSTRW, VOLMOL, DTI;
  IArr1 LES, NPW, IB;
  RArr2 SOS, WSS, CMINER, ALHS, RHS, TRKIVP, SCOLD, WCOLD, DKRTER;
  // outputs
  RArr2 DMTRX, MMTRX, MMTRXT, SMTRX, VMTRX, AMTRX, RLD, RLDR;
  AssemblySettings s;
  TransportAssemblyWork work;

  AssemblyMesh(int nx_, int nz_, double a, double b, bool tri = false, double x0 = 0.0,
               int nvar_ = 2, int first_node = 1)
      : nx(nx_), nz(nz_), nvar(nvar_), triangles(tri) {
    const int ncol = nx + 1, nrow = nz + 1;
    NNP = first_node - 1 + ncol * nrow;
    NEL = nx * nz * (tri ? 2 : 1);
    MAXNP = NNP;
    XZ.allocate(MAXNP, 2);
    VXZ.allocate(MAXNP, 2);
    IE.allocate(NEL, 5);
    auto node = [&](int i, int j) { return first_node + (j * ncol + i); };
    for (int j = 0; j < nrow; ++j)
      for (int i = 0; i < ncol; ++i) {
        XZ(node(i, j), 1) = x0 + i * a;
        XZ(node(i, j), 2) = j * b;
      }
    int e = 0;
    for (int j = 0; j < nz; ++j)
      for (int i = 0; i < nx; ++i) {
        const int n1 = node(i, j), n2 = node(i + 1, j), n3 = node(i + 1, j + 1),
                  n4 = node(i, j + 1);
        if (tri) {
          set_element(++e, n1, n2, n3, 0);
          set_element(++e, n1, n3, n4, 0);
        } else {
          set_element(++e, n1, n2, n3, n4);
        }
      }
    build_lists();
    PROP.allocate(10, 1);
    PROP(7, 1) = 0.4;  // NE
    PROP(9, 1) = 1.0;  // ARCHIE: f = 1 with no minerals
    AKDC.allocate(3, 4, NEL);
    for (auto* x : {&TH, &DTH, &DTHDT, &EFFPOR, &GRHOVM, &RHOM}) x->allocate(4, NEL);
    for (int M = 1; M <= NEL; ++M)
      for (int p = 1; p <= 4; ++p) {
        TH(p, M) = 0.3;
        EFFPOR(p, M) = 0.4;
        RHOM(p, M) = 1.0;
      }
    WETAB.allocate(4, NEL);
    for (auto* x : {&DHDT, &CNSLDA, &HW, &DTI}) x->allocate(MAXNP);
    for (int I = 1; I <= MAXNP; ++I) DTI(I) = 1.0;
    ISTYP.allocate(3, 2);
    IWTYP.allocate(3, 2);
    ISCN.allocate(2, 5);
    LES.allocate(3);
    NPW.allocate(3);
    IB.allocate(MAXNP);
    for (auto* x : {&RHSTRM, &RHSTRN, &RHSTRW}) x->allocate(3);
    for (int L = 1; L <= 3; ++L) RHSTRM(L) = RHSTRN(L) = RHSTRW(L) = 1.0;
    VOLMOL.allocate(2);
    SOS.allocate(3, 2);
    WSS.allocate(3, 2);
    CMINER.allocate(MAXNP, 2);
    for (auto* x : {&ALHS, &RHS, &TRKIVP}) x->allocate(MAXNP, std::max(nvar, 1));
    SCOLD.allocate(3, nvar);
    WCOLD.allocate(3, nvar);
    DKRTER.allocate(MAXNP, nvar);
    PROPKD.allocate(5, std::max(nvar, 2), 1);
    for (auto* x : {&DMTRX, &MMTRX, &MMTRXT, &SMTRX, &VMTRX, &AMTRX}) x->allocate(MXJBD, MAXNP);
    RMTRX.allocate(MXJBD, MAXNP, nvar);
    RLD.allocate(MAXNP, nvar);
    RLDR.allocate(MAXNP, nvar);
    s.NNP = NNP;
    s.NEL = NEL;
    s.NJBD = NJBD;
    s.NOSP = 1;
    s.NOCM = nvar;
    s.NOEQR = nvar;
    s.DELT = 1.0;
    s.quad.IQUAD = 22;
  }

  void set_element(int e, int n1, int n2, int n3, int n4) {
    IE(e, 1) = n1;
    IE(e, 2) = n2;
    IE(e, 3) = n3;
    IE(e, 4) = n4;
    IE(e, 5) = 1;
  }

  void build_lists() {
    LRN.allocate(MXJBD, MAXNP);
    std::vector<std::vector<int>> nb(MAXNP + 1);
    for (int M = 1; M <= NEL; ++M) {
      const int nen = IE(M, 4) ? 4 : 3;
      for (int p = 1; p <= nen; ++p)
        for (int q = 1; q <= nen; ++q) nb[IE(M, p)].push_back(IE(M, q));
    }
    NJBD = 0;
    for (int I = 1; I <= MAXNP; ++I) {
      auto& v = nb[I];
      if (v.empty()) continue;
      std::sort(v.begin(), v.end());
      v.erase(std::unique(v.begin(), v.end()), v.end());
      v.erase(std::find(v.begin(), v.end(), I));
      v.insert(v.begin(), I);
      for (std::size_t k = 0; k < v.size(); ++k) LRN(static_cast<int>(k) + 1, I) = v[k];
      NJBD = std::max(NJBD, static_cast<int>(v.size()));
    }
    s.NJBD = NJBD;
  }

  // `pad` empty slots ahead of every row's entries (NJBD grows by pad);
  // the (slot, node) outputs are made anew to fit.
  void pad_lists(int pad) {
    IArr2 old = LRN;
    MXJBD += pad;
    LRN.allocate(MXJBD, MAXNP);
    for (int I = 1; I <= MAXNP; ++I)
      for (int k = 1; k <= NJBD; ++k) LRN(k + pad, I) = old(k, I);
    NJBD += pad;
    s.NJBD = NJBD;
    for (auto* x : {&DMTRX, &MMTRX, &MMTRXT, &SMTRX, &VMTRX, &AMTRX}) x->allocate(MXJBD, MAXNP);
    RMTRX.allocate(MXJBD, MAXNP, nvar);
  }

  // Slot of node J in node I's list (0 when absent).
  int slot(int I, int J) const {
    for (int k = 1; k <= NJBD; ++k)
      if (LRN(k, I) == J) return k;
    return 0;
  }

  // Uniform dispersion (xx, zz, xz) at every point.
  void dispersion(double dxx, double dzz, double dxz = 0.0) {
    for (int M = 1; M <= NEL; ++M)
      for (int p = 1; p <= 4; ++p) {
        AKDC(1, p, M) = dxx;
        AKDC(2, p, M) = dzz;
        AKDC(3, p, M) = dxz;
      }
  }
  void velocity(double vx, double vz) {
    for (int I = 1; I <= NNP; ++I) {
      VXZ(I, 1) = vx;
      VXZ(I, 2) = vz;
    }
  }
  // One well at node I with water rate q (profile 1) and one source in
  // element M with rate r (profile 1).
  void well(int I, double q) {
    s.NWNPC = 1;
    NPW(1) = I;
    IWTYP(1, 2) = 1;
    WSS(1, 2) = q;
  }
  void source(int M, double r) {
    s.NSELC = 1;
    LES(1) = M;
    ISTYP(1, 2) = 1;
    SOS(1, 2) = r;
  }
  void moisture(double theta, double rate = 0.0) {
    for (int M = 1; M <= NEL; ++M)
      for (int p = 1; p <= 4; ++p) {
        TH(p, M) = theta;
        DTHDT(p, M) = rate;
      }
  }

  AssemblyFields fields() const {
    return AssemblyFields{XZ,     IE,     LRN,    AKDC,   TH,  DTH,  DTHDT,  EFFPOR, GRHOVM, RHOM,
                          WETAB,  VXZ,    DHDT,   CNSLDA, HW,  PROP, ISTYP,  IWTYP,  LES,    NPW,
                          RHSTRM, RHSTRN, RHSTRW, SOS,    WSS, ISCN, CMINER, VOLMOL};
  }
  ReactiveInputs reactive_inputs() const { return {ALHS, RHS, TRKIVP, SCOLD, WCOLD, view(DTI)}; }
  ReactiveOutputs reactive_outputs() {
    return {DMTRX, MMTRX, MMTRXT, RLD, RMTRX, SMTRX, VMTRX, AMTRX};
  }

  void asembl() {
    const ReactiveInputs in = reactive_inputs();
    ReactiveOutputs out = reactive_outputs();
    ASEMBL(s, work, fields(), in, out);
  }
  void asembl_lgrn() {
    const ReactiveInputs in = reactive_inputs();
    ReactiveOutputs out = reactive_outputs();
    ASEMBL_LGRN(s, work, fields(), in, out);
  }
  void asembl_eqr() {
    const ExtentInputs in{SCOLD, WCOLD, DKRTER};
    ExtentOutputs out{DMTRX, MMTRX, RLDR, SMTRX, VMTRX};
    ASEMBL_EQR(s, work, fields(), in, out);
  }
  // Non-reactive variable IV with iterate TWK and parent values TPK.
  void asembl_s(int IV, const RArr1& TWK, const RArr1& TPK) {
    const SorbingInputs in{IV,
                           column(std::as_const(SCOLD), IV),
                           column(std::as_const(WCOLD), IV),
                           view(TWK),
                           view(TPK),
                           PROPKD};
    SorbingOutputs out{DMTRX, MMTRX, column(RLD, IV), SMTRX, VMTRX};
    ASEMBL_S(s, work, fields(), in, out);
  }

  // Sum over the slots of row I of X(k, I) * x(LRN(k, I)).
  double row_times(const RArr2& X, int I, const RArr1& x) const {
    double r = 0.0;
    for (int k = 1; k <= NJBD; ++k)
      if (LRN(k, I) > 0) r += X(k, I) * x(LRN(k, I));
    return r;
  }
};

}  // namespace qwm::test
