// Chemistry boundary conditions: variable, Cauchy, Neumann and Dirichlet
// sections of the chemistry deck, always all four, in this order.  Each kind
// reads a chemical list and, per listed species, its profiles and the profile
// number of every side or node; its nodes get their code in IB (Dirichlet
// over Neumann over Cauchy over variable).  The side kinds match their sides
// against the boundary-side table and take its direction data; no side code
// is written.
#include "conditions/conditions.hpp"
#include "conditions/transport_boundary.hpp"
#include "setup/condition_counts.hpp"
#include "setup/model.hpp"
#include "setup/state/mesh.hpp"

namespace qwm {

void BCDAT(Model& m) {
  using namespace conditions;
  const BoundaryIndex index(m);
  auto& ch = m.state.chem;
  auto& bc_counts = m.chem_condition_counts;
  auto& IB = m.state.mesh.IB;
  const auto& x = m.maxima;
  const auto read = [&m, &index, &ch](BoundaryKind& k, IArr1& flags, RArr3& T, RArr3& V,
                                      IArr2& types) {
    ChemicalSlots slots{flags, ch.IWORK, T, V, types};
    k.chemicals = &slots;
    k.letter = 'E';
    const Section s(m, m.fid.IUNIT_CHEM, "chemistry deck", k.section);
    read_boundary_kind(s, &index, k);
  };
  // Every count is refused when negative, the gate too.
  {
    SideKind sides = variable_sides(ch.MVES, ch.ISV, ch.DCOSLV);
    BoundaryKind k = variable_kind({{"NVESC", &bc_counts.NVESC, "MXVESC", x.MXVESC},
                                    {"NVNPC", &bc_counts.NVNPC, "MXVNP", x.MXVNP},
                                    {"NVPRC", &bc_counts.NVPRC, "MXVPRC", x.MXVPRC},
                                    {"NVDPC", &bc_counts.NVDPC, "MXVDPC", x.MXVDPC}},
                                   "FLUID CONCENTRATION", "CONCENTRATION", "IVTYP ", ch.NPVB,
                                   "NPVB  ", IB, sides);
    k.lists_water = true;  // sets the entering water's concentrations
    read(k, ch.IWKV, ch.TCVBF, ch.CVBF, ch.IVTYP);
  }
  {
    SideKind sides = cauchy_sides(ch.MCES, ch.ISC, ch.DCOSLC);
    BoundaryKind k = cauchy_kind({{"NCESC", &bc_counts.NCESC, "MXCESC", x.MXCESC},
                                  {"NCNPC", &bc_counts.NCNPC, "MXCNPC", x.MXCNPC},
                                  {"NCPRC", &bc_counts.NCPRC, "MXCPRC", x.MXCPRC},
                                  {"NCDPC", &bc_counts.NCDPC, "MXCDPC", x.MXCDPC}},
                                 "CONCENTRATION", "ICTYP ", ch.NPCB, "NPCB  ", IB, sides);
    k.lists_water = true;
    read(k, ch.IWKC, ch.TCCBF, ch.CCBF, ch.ICTYP);
  }
  {
    SideKind sides = neumann_sides(ch.MNES, ch.ISN, ch.DCOSLN);
    BoundaryKind k = neumann_kind({{"NNESC", &bc_counts.NNESC, "MXNESC", x.MXNESC},
                                   {"NNNPC", &bc_counts.NNNPC, "MXNNPC", x.MXNNPC},
                                   {"NNPRC", &bc_counts.NNPRC, "MXNPRC", x.MXNPRC},
                                   {"NNDPC", &bc_counts.NNDPC, "MXNDPC", x.MXNDPC}},
                                  "INTYP ", ch.NPNB, "NPNB  ", IB, sides);
    read(k, ch.IWKN, ch.TCNBF, ch.CNBF, ch.INTYP);
  }
  BoundaryKind k = dirichlet_kind({{"NDNPC", &bc_counts.NDNPC, "MXDNPC", x.MXDNPC},
                                   {"NDPRC", &bc_counts.NDPRC, "MXDPRC", x.MXDPRC},
                                   {"NDDPC", &bc_counts.NDDPC, "MXDDPC", x.MXDDPC}},
                                  "IDTYP ", ch.NPDB, "NPDB  ", IB);
  k.lists_water = true;  // a Neumann flux may leave the water out
  read(k, ch.IWKD, ch.TCDBF, ch.CDBF, ch.IDTYP);
}

}  // namespace qwm
