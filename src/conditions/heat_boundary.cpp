// Heat boundary conditions: variable, Cauchy, Neumann and Dirichlet sections
// of the heat deck, always all four, in this order.  Each writes its node
// code into IBT; the side kinds match their sides against the boundary-side
// table and take its direction data, but write no side code.
#include "conditions/conditions.hpp"
#include "conditions/transport_boundary.hpp"
#include "setup/condition_counts.hpp"
#include "setup/model.hpp"
#include "setup/state/heat.hpp"
#include "setup/state/mesh.hpp"

namespace qwm {

void TBCDAT(Model& m) {
  using namespace conditions;
  const BoundaryIndex index(m);
  auto& h = m.state.heat;
  auto& heat_counts = m.heat_condition_counts;
  auto& IBT = m.state.mesh.IBT;
  const auto& x = m.maxima;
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
    BoundaryKind k =
        variable_kind({{"NVEST", &heat_counts.NVEST, "MXVEST", x.MXVEST, true},
                       {"NVNPT", &heat_counts.NVNPT, "MXVNPT", x.MXVNPT},
                       {"NVPRT", &heat_counts.NVPRT, "MXVPRT", x.MXVPRT},
                       {"NVDPT", &heat_counts.NVDPT, "MXVDPT", x.MXVDPT}},
                      "TEMPERATURE", "TEMPERATURE", "IVTYPT", h.NPVBT, "NPVBT ", IBT, sides);
    read(k, h.TTVBF, h.TVBF, h.IVTYPT);
  }
  {
    SideKind sides = cauchy_sides(h.MCEST, h.ISCT, h.DCOSLCT);
    BoundaryKind k = cauchy_kind({{"NCEST", &heat_counts.NCEST, "MXCEST", x.MXCEST, true},
                                  {"NCNPT", &heat_counts.NCNPT, "MXCNPT", x.MXCNPT},
                                  {"NCPRT", &heat_counts.NCPRT, "MXCPRT", x.MXCPRT},
                                  {"NCDPT", &heat_counts.NCDPT, "MXCDPT", x.MXCDPT}},
                                 "TEMPERATURE", "ICTYPT", h.NPCBT, "NPCBT ", IBT, sides);
    read(k, h.TTCBF, h.TCBF, h.ICTYPT);
  }
  {
    SideKind sides = neumann_sides(h.MNEST, h.ISNT, h.DCOSLNT);
    BoundaryKind k = neumann_kind({{"NNEST", &heat_counts.NNEST, "MXNEST", x.MXNEST, true},
                                   {"NNNPT", &heat_counts.NNNPT, "MXNNPT", x.MXNNPT},
                                   {"NNPRT", &heat_counts.NNPRT, "MXNPRT", x.MXNPRT},
                                   {"NNDPT", &heat_counts.NNDPT, "MXNDPT", x.MXNDPT}},
                                  "INTYPT", h.NPNBT, "NPNBT ", IBT, sides);
    read(k, h.TTNBF, h.TNBF, h.INTYPT);
  }
  BoundaryKind k = dirichlet_kind({{"NDNPT", &heat_counts.NDNPT, "MXDNPT", x.MXDNPT, true},
                                   {"NDPRT", &heat_counts.NDPRT, "MXDPRT", x.MXDPRT},
                                   {"NDDPT", &heat_counts.NDDPT, "MXDDPT", x.MXDDPT}},
                                  "IDTYPT", h.NPDBT, "NPDBT ", IBT);
  read(k, h.TTDBF, h.TDBF, h.IDTYPT);
}

}  // namespace qwm
