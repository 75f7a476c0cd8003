// Heat boundary conditions: variable, Cauchy, Neumann and Dirichlet sections
// of the heat deck, always all four, in this order.  Each writes its node
// code into IBT; the side kinds match their sides against the boundary-side
// table and take its direction data, but write no side code.
#include "conditions/conditions.hpp"
#include "conditions/transport_boundary.hpp"
#include "setup/model.hpp"

namespace qwm {

void TBCDAT(Model& m) {
  using namespace conditions;
  const BoundaryIndex index(m);
  auto& h = m.st.heat;
  auto& c = m.tbc;
  auto& IBT = m.st.mesh.IBT;
  const auto& x = m.mx;
  const auto read = [&m, &index](BoundaryKind& k, RArr2& T, RArr2& V, IArr1& types) {
    k.T = &T;
    k.V = &V;
    k.types = &types;
    const Section s(m, m.fid.IUNIT_HEAT, "heat deck", k.section);
    read_boundary_kind(s, &index, k);
  };
  // The gates may be 0 or less: the kind is absent.
  {
    SideKind sides = variable_sides(h.MVEST, h.ISVT, h.DCOSLVT);
    BoundaryKind k = variable_kind({{"NVEST", &c.NVEST, "MXVEST", x.MXVEST, true},
                                    {"NVNPT", &c.NVNPT, "MXVNPT", x.MXVNPT},
                                    {"NVPRT", &c.NVPRT, "MXVPRT", x.MXVPRT},
                                    {"NVDPT", &c.NVDPT, "MXVDPT", x.MXVDPT}},
                                   "TEMPERATURE", "TEMPERATURE", "IVTYPT", h.NPVBT, "NPVBT ", IBT,
                                   sides);
    read(k, h.TTVBF, h.TVBF, h.IVTYPT);
  }
  {
    SideKind sides = cauchy_sides(h.MCEST, h.ISCT, h.DCOSLCT);
    BoundaryKind k = cauchy_kind({{"NCEST", &c.NCEST, "MXCEST", x.MXCEST, true},
                                  {"NCNPT", &c.NCNPT, "MXCNPT", x.MXCNPT},
                                  {"NCPRT", &c.NCPRT, "MXCPRT", x.MXCPRT},
                                  {"NCDPT", &c.NCDPT, "MXCDPT", x.MXCDPT}},
                                 "TEMPERATURE", "ICTYPT", h.NPCBT, "NPCBT ", IBT, sides);
    read(k, h.TTCBF, h.TCBF, h.ICTYPT);
  }
  {
    SideKind sides = neumann_sides(h.MNEST, h.ISNT, h.DCOSLNT);
    BoundaryKind k = neumann_kind({{"NNEST", &c.NNEST, "MXNEST", x.MXNEST, true},
                                   {"NNNPT", &c.NNNPT, "MXNNPT", x.MXNNPT},
                                   {"NNPRT", &c.NNPRT, "MXNPRT", x.MXNPRT},
                                   {"NNDPT", &c.NNDPT, "MXNDPT", x.MXNDPT}},
                                  "INTYPT", h.NPNBT, "NPNBT ", IBT, sides);
    read(k, h.TTNBF, h.TNBF, h.INTYPT);
  }
  BoundaryKind k = dirichlet_kind({{"NDNPT", &c.NDNPT, "MXDNPT", x.MXDNPT, true},
                                   {"NDPRT", &c.NDPRT, "MXDPRT", x.MXDPRT},
                                   {"NDDPT", &c.NDDPT, "MXDDPT", x.MXDDPT}},
                                  "IDTYPT", h.NPDBT, "NPDBT ", IBT);
  read(k, h.TTDBF, h.TDBF, h.IDTYPT);
}

}  // namespace qwm
