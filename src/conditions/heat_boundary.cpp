// Heat boundary conditions: variable, Cauchy, Neumann and Dirichlet sections
// of the heat deck, always all four, in this order.  Each writes its node
// code into IBT; the side kinds match their sides against the boundary-side
// table and take its direction data, but write no side code.
#include <string>

#include "conditions/conditions.hpp"
#include "conditions/transport_boundary.hpp"
#include "setup/model.hpp"

namespace qwm {

namespace {

using conditions::BoundaryIndex;
using conditions::BoundaryKind;
using conditions::Section;
using conditions::SideKind;

constexpr const char* kDeck = "heat deck";

void read_kind(Model& m, const BoundaryIndex* index, BoundaryKind& k) {
  const Section s(m, m.fid.IUNIT_HEAT, kDeck, k.section);
  conditions::read_boundary_kind(s, index, k);
}

}  // namespace

void TBCDAT(Model& m) {
  using namespace conditions;
  const BoundaryIndex index(m);
  auto& h = m.st.heat;
  auto& c = m.tbc;
  auto& IBT = m.st.mesh.IBT;
  const auto& x = m.mx;
  const std::string flow_in = flow_in_type_heading("TEMPERATURE");
  {
    SideKind sides = variable_sides(h.MVEST, h.ISVT, h.DCOSLVT);
    BoundaryKind k{"VARIABLE BOUNDARY CONDITIONS",
                   {{"NVEST", &c.NVEST, "MXVEST", x.MXVEST, true},
                    {"NVNPT", &c.NVNPT, "MXVNPT", x.MXVNPT},
                    {"NVPRT", &c.NVPRT, "MXVPRT", x.MXVPRT},
                    {"NVDPT", &c.NVDPT, "MXVDPT", x.MXVDPT}},
                   "  **** VARIABLE BOUNDARY CONDITIONS ****",
                   kVariableLabels,
                   "",
                   " \n\n      --- INCOMING TEMPERATURE PROFILE ---",
                   6,
                   "  CIN ",
                   "  --- ",
                   &h.TTVBF,
                   &h.TVBF,
                   &h.IVTYPT,
                   nullptr,
                   "IVTYPT",
                   flow_in,
                   h.NPVBT,
                   "NPVBT ",
                   x.MXVNPT,
                   node_heading("--- LIST OF VB-NODAL POINTS ---", "   NP NPVB  "),
                   IBT,
                   2,
                   &sides};
    read_kind(m, &index, k);
  }
  {
    SideKind sides = cauchy_sides(h.MCEST, h.ISCT, h.DCOSLCT);
    BoundaryKind k{"CAUCHY BOUNDARY CONDITIONS",
                   {{"NCEST", &c.NCEST, "MXCEST", x.MXCEST, true},
                    {"NCNPT", &c.NCNPT, "MXCNPT", x.MXCNPT},
                    {"NCPRT", &c.NCPRT, "MXCPRT", x.MXCPRT},
                    {"NCDPT", &c.NCDPT, "MXCDPT", x.MXCDPT}},
                   "     **** CAUCHY BOUNDARY CONDITIONS ****",
                   kCauchyLabels,
                   "\n",
                   " \n\n      --- CONCENTRATION PROFILE ---",
                   6,
                   "  CIN ",
                   "  --- ",
                   &h.TTCBF,
                   &h.TCBF,
                   &h.ICTYPT,
                   nullptr,
                   "ICTYPT",
                   flow_in,
                   h.NPCBT,
                   "NPCBT ",
                   x.MXCNPT,
                   node_heading("--- LIST OF C.B-NODAL POINTS ---", "   NP NPCB  "),
                   IBT,
                   3,
                   &sides};
    read_kind(m, &index, k);
  }
  {
    SideKind sides = neumann_sides(h.MNEST, h.ISNT, h.DCOSLNT);
    BoundaryKind k{"NEUMANN BOUNDARY CONDITIONS",
                   {{"NNEST", &c.NNEST, "MXNEST", x.MXNEST, true},
                    {"NNNPT", &c.NNNPT, "MXNNPT", x.MXNNPT},
                    {"NNPRT", &c.NNPRT, "MXNPRT", x.MXNPRT},
                    {"NNDPT", &c.NNDPT, "MXNDPT", x.MXNDPT}},
                   "     **** NEUMANN BOUNDARY CONDITIONS ****",
                   kNeumannLabels,
                   "\n",
                   " \n\n      --- CONCENTRATION PROFILE ---",
                   6,
                   "  CIN ",
                   "  --- ",
                   &h.TTNBF,
                   &h.TNBF,
                   &h.INTYPT,
                   nullptr,
                   "INTYPT",
                   neumann_type_heading(),
                   h.NPNBT,
                   "NPNBT ",
                   x.MXNNPT,
                   node_heading("--- LIST OF N.B-NODAL POINTS ---", "   NP NPNB  "),
                   IBT,
                   4,
                   &sides};
    read_kind(m, &index, k);
  }
  {
    BoundaryKind k{"DIRICHLET BOUNDARY CONDITIONS",
                   {{"NDNPT", &c.NDNPT, "MXDNPT", x.MXDNPT, true},
                    {"NDPRT", &c.NDPRT, "MXDPRT", x.MXDPRT},
                    {"NDDPT", &c.NDDPT, "MXDDPT", x.MXDDPT}},
                   "  **** DIRICHLET BOUNDARY CONDITIONS ****",
                   kDirichletLabels,
                   "",
                   " \n\n      --- DIRICHLET CONCENTRATION PROFILES ---",
                   11,
                   " DCON ",
                   " ---- ",
                   &h.TTDBF,
                   &h.TDBF,
                   &h.IDTYPT,
                   nullptr,
                   "IDTYPT",
                   dirichlet_type_heading(),
                   h.NPDBT,
                   "NPDBT ",
                   x.MXDNPT,
                   dirichlet_node_heading(),
                   IBT,
                   1};
    read_kind(m, nullptr, k);
  }
}

}  // namespace qwm
