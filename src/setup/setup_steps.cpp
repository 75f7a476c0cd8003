/*
 * Carries out the set-up steps that lie between the reader calls of setup_input, working on the
 * shared Model and leaving the results in m.state. The order is the driver's: the mesh and the
 * materials must be read before the element loops here can look up a material, and the neighbour
 * lists and boundary nodes must exist before the steps that walk them. Material tables are
 * arranged first and then read back to start the moisture contents, which the flow-field and
 * density steps later replace or pass on. Input that cannot be used stops the run with a message
 * naming the deck, and the output tree is emptied last.
 */
#include "setup/material_rows.hpp"
#include "setup/setup_steps.hpp"

#include <filesystem>
#include <string>
#include <vector>

#include "core/listread.hpp"
#include "core/platform.hpp"
#include "core/stop.hpp"
#include "setup/flow_codes.hpp"
#include "setup/readseq.hpp"
#include "setup/state/flow_boundary.hpp"
#include "setup/state/heat.hpp"
#include "setup/state/mesh.hpp"
#include "setup/utilities.hpp"

namespace qwm {

namespace {

// The set-up writes fixed rows of the material tables; a table with fewer
// rows than that would be written out of bounds, so it stops the run.
void require_rows(const RArr2& table, int rows, const char* name, const char* maximum) {
  // Dimension 1 of a material table is the property row and dimension 2 the material, so the first
  // extent is the row count.
  if (table.extent(1) < rows) {
    throw Stop(list_format({std::string_view("ERROR! The set-up needs"), rows,
                            std::string_view(std::string("rows of ") + name + ", but " + maximum +
                                             " ="),
                            static_cast<int>(table.extent(1))}));
  }
}

// Material number of element e, checked against the material tables and
// against the materials the general deck gives (a material above NMAT has
// all-zero properties).
int element_material(const Model& m, int e) {
  // The driver sets NIEDIM = 5, so the material number is read from column 5 of the element's row.
  const int mt = m.geometry.IE(e, m.gen.NIEDIM);
  // The second line names the file the material number comes from.
  const auto where = [&] {
    return "\n The material is the last number of element " + std::to_string(e) + " in the " +
           deck_named(m, m.fid.IUNIT_MESH, "mesh file");
  };
  // This test comes first because the number becomes a column index of the material tables. With
  // MXMAT = 10 and NMAT = 3, material 12 stops here, while material 7 has a column but no deck
  // values and stops at the next test.
  if (mt < 1 || mt > m.maxima.MXMAT) {
    throw Stop(list_format({"ERROR! Element", e, "has material", mt, "outside 1 ..",
                            m.maxima.MXMAT}) +
               where() + " (MXMAT of the " + deck_named(m, m.fid.IUNIT_MXA, "array-size file") +
               ")");
  }
  if (mt > m.opt.NMAT) {
    throw Stop(list_format({"ERROR! Element", e, "has material", mt,
                            ", but the general deck gives NMAT =", m.opt.NMAT, "materials"}) +
               where() + " (NMAT of the " + deck_named(m, m.fid.IUNIT_GEN, "general deck") + ")");
  }
  return mt;
}

template <class A>
void copy_all(A& to, const A& from) {
  // An array with no elements has nothing to copy, so it leaves before its data pointer is used.
  if (to.size() == 0) return;
  // The length copied is the target's, so the source's size is checked against it first.
  bounds_check(0, to.size(), from.size());
  // Blocks that hold the values already are not written: the pages past
  // the mesh's elements stay untouched.
  copy_changed(to.data(), from.data(), to.size());
}

}  // namespace

// Gives the tables of switched-off processes values that later steps can read. It covers all MXMAT
// columns, not just the NMAT materials of the deck, which is why written_whole counts PROPF and
// PROPT in full for such runs. A process that is switched on keeps its table as read.
void arrange_material_tables(Model& m) {
  const auto& g = m.gen;
  auto& PROPF = m.state.flow.PROPF;
  auto& PROPT = m.state.heat.PROPT;
  const auto& PROP = m.state.chem.PROP;
  const int nmat = m.maxima.MXMAT;
  if (g.KMODT == 0) {
    require_rows(PROPT, 8, "PROPT", "MXPRPT");
    for (int M = 1; M <= nmat; ++M) {
      PROPT(propt::kExpansion, M) = 0.0;
      PROPT(propt::kRefTemperature, M) = 0.0;
    }
  }
  // Chemistry without flow has its medium properties in PROP. They are copied by named row because
  // the two tables have their own row constants, and rows 4 to 8, which get no value from PROP,
  // become 1.
  if (g.KMODF == 0 && g.KMODC == 1) {
    require_rows(PROPF, 10, "PROPF", "MXPRPF");
    require_rows(PROP, 10, "PROP", "MXPRP");
    for (int M = 1; M <= nmat; ++M) {
      PROPF(propf::kMediumCompressibility, M) = PROP(prop::kMediumCompressibility, M);
      PROPF(propf::kWaterCompressibility, M) = PROP(prop::kWaterCompressibility, M);
      PROPF(propf::kPorosity, M) = PROP(prop::kPorosity, M);
      PROPF(propf::kBulkDensity, M) = PROP(prop::kBulkDensity, M);
      PROPF(propf::kResidualContent, M) = PROP(prop::kResidualContent, M);
      for (int r = 4; r <= 8; ++r) PROPF(r, M) = 1.0;
    }
  } else if (g.KMODF == 0 && g.KMODC == 0) {
    // With neither flow nor chemistry there is no table to copy from. Porosity and residual
    // content both become 0, so the starting moisture content that set_initial_values derives from
    // them is 0 - 0 = 0.
    require_rows(PROPF, 10, "PROPF", "MXPRPF");
    for (int M = 1; M <= nmat; ++M) {
      PROPF(propf::kMediumCompressibility, M) = PROPF(propf::kWaterCompressibility, M) =
          PROPF(propf::kPorosity, M) = 0.0;
      for (int r = 4; r <= 9; ++r) PROPF(r, M) = 1.0;
      PROPF(propf::kResidualContent, M) = 0.0;
    }
  }
}

// Fills the state arrays and then derives the starting moisture contents. The fills leave PROP,
// PROPF and PROPT alone, so values read from the material deck survive them.
// arrange_material_tables has to run before the element loop, which takes porosity and residual
// content from PROPF even when flow is off.
void set_initial_values(Model& m) {
  const auto& g = m.gen;
  auto& fl = m.state.flow;
  auto& ht = m.state.heat;
  auto& ch = m.state.chem;
  // 1-2: heat
  ht.TR.fill(m.chem_counts.TEMPK);
  ht.TRP.fill(m.chem_counts.TEMPK);
  ht.TRO.fill(0.0);
  if (g.KMODT != 0) ht.VTRKTP.fill(0.0);
  // 3-5: flow
  fl.H.fill(0.0);
  fl.HP.fill(0.0);
  fl.HW.fill(0.0);
  fl.HT.fill(0.0);
  fl.VXZ.fill(0.0);
  fl.VXZP.fill(0.0);
  fl.NPCNV.fill(0);
  // These density ratios start at 1, not 0; written_whole lists the three arrays for every run
  // because of these fills.
  fl.RHSTRM.fill(1.0);
  fl.RHSTRN.fill(1.0);
  fl.RHSTRW.fill(1.0);
  fl.boundary.INDRS.fill(0);
  // 6: chemistry, in every run
  for (RArr2* a : {&ch.T, &ch.TW, &ch.TP, &ch.C, &ch.COLD, &ch.S, &ch.SOLD, &ch.SOLDP, &ch.P,
                   &ch.POLD, &ch.POLDP, &ch.CSTAR, &ch.CMINER, &ch.CW, &ch.TRKIV, &ch.TRKIVP})
    a->fill(0.0);
  // 7: weighting factors and tensors
  fl.WETAB.fill(0.0);
  fl.AKRHC.fill(0.0);
  fl.AKRHCPT.fill(0.0);
  fl.AKHC.fill(0.0);
  ch.AKDC.fill(0.0);
  ht.AKTC.fill(0.0);
  // 8
  if (g.KMODF == 1 && g.KMODC == 0) ch.VOLMOL.fill(0.0);
  // 9
  arrange_material_tables(m);
  // 10: a saturated start, at all four points of every element
  require_rows(fl.PROPF, 10, "PROPF", "MXPRPF");
  // Moisture content is held here as the part above the residual: porosity 0.40 and residual 0.05
  // give 0.35 in EFFPOR, TH and THP.
  for (int E = 1; E <= g.NEL; ++E) {
    const int M = element_material(m, E);
    const double V = fl.PROPF(propf::kPorosity, M) - fl.PROPF(propf::kResidualContent, M);
    for (int K = 1; K <= g.NPEMAX; ++K) {
      fl.EFFPOR(K, E) = V;
      fl.TH(K, E) = V;
      fl.THP(K, E) = V;
    }
  }
  // 11
  fl.DTH.fill(0.0);
  fl.DTHDT.fill(0.0);
  fl.DHDT.fill(0.0);
}

// Searches the NT(I) entries of node I's list for the node itself and stops at the first match. If
// the list of node 7 is 3, 7, 9, then ND(7) = 2; a list without its own node leaves ND(I) as it
// was.
void set_own_node_slots(Model& m) {
  auto& ms = m.state.mesh;
  const int nnp = m.gen.NNP;
  for (int I = 1; I <= nnp; ++I) {
    for (int J = 1; J <= ms.NT(I); ++J) {
      if (ms.LRN(J, I) == I) {
        ms.ND(I) = J;
        break;
      }
    }
  }
}

// The whole arrays are filled first because the loops reach just the NBNP nodes listed in NPBB. A
// node listed twice gets the same codes again.
void set_boundary_node_codes(Model& m) {
  auto& ms = m.state.mesh;
  ms.IBF.fill(code_value(FlowBoundaryCode::interior));
  ms.IB.fill(0);
  ms.IBT.fill(0);
  const int nbnp = m.setup_values.NBNP;
  for (int K = 1; K <= nbnp; ++K) ms.IBF(ms.NPBB(K)) = code_value(FlowBoundaryCode::none);
  for (int K = 1; K <= nbnp; ++K) ms.IB(ms.NPBB(K)) = 5;
  for (int K = 1; K <= nbnp; ++K) ms.IBT(ms.NPBB(K)) = 5;
}

// The driver has already limited KCWOF to -1, 1 or 2 here, so a negative value means the deck and
// the other branch serves 1 and 2. The deck branch must read in the order title, velocities,
// moisture contents, densities and, with geomechanics on, H, since each read continues where the
// last one ended.
void read_flow_field_without_flow(Model& m) {
  auto& fl = m.state.flow;
  const auto& g = m.gen;
  if (g.KCWOF < 0) {
    const int in = m.fid.IUNIT_FLOW;
    Unit& pr = m.unit(m.fid.IUNIT_PRINT);
    m.setup_values.title = read_fixed_text(m.unit(in), 80, "title of the flow-field block");
    READN_REAL_2D(m, in, "VXZ   ", fl.VXZ, m.maxima.MAXNP, g.NNP, "NNP");
    static const FortranFormat vrow("(1X,I5,1P,2E11.3,3X,I5,2E11.3)");
    const std::string cols =
        "  " + std::string("NODE         VX         VZ    ") + "NODE         VX         VZ    ";
    const std::string under = "  " + std::string(26, '*') + "    " + std::string(26, '*') + "    ";
    int row = 0;
    // Each printed row holds two nodes, and the heading returns after 50 rows, which is 100 nodes.
    // With NNP = 5 the rows are 1-2, 3-4 and 5 alone; the test on I + 1 keeps the last row from
    // reading past NNP.
    for (int I = 1; I <= g.NNP; I += 2, ++row) {
      if (row % 50 == 0) pr.write(" \n\n INPUTTED DARCYS VELOCITY (L/T)\n" + cols + "\n" + under);
      if (I + 1 <= g.NNP)
        pr.write(vrow({I, fl.VXZ(I, 1), fl.VXZ(I, 2), I + 1, fl.VXZ(I + 1, 1), fl.VXZ(I + 1, 2)}));
      else
        pr.write(vrow({I, fl.VXZ(I, 1), fl.VXZ(I, 2)}));
    }
    READN_RLARR(m, in, "TH    ", fl.TH, g.NPEMAX, m.maxima.MAXEL, g.NEL, "NEL");
    static const FortranFormat trow("(1X,I5,1P,4E12.4)");
    for (int M = 1; M <= g.NEL; ++M) {
      if ((M - 1) % 50 == 0) pr.write(" \n\n INPUTTED MOISTURE CONTENT (L**3/L**3)\n\n");
      // One slot for the element number and four for its values, matching the format; the bound K
      // <= 4 keeps the loop inside this array.
      FmtArg items[5] = {M, 0.0, 0.0, 0.0, 0.0};
      for (int K = 1; K <= g.NPEMAX && K <= 4; ++K) items[K] = fl.TH(K, M);
      pr.write(trow(std::span<const FmtArg>(items, 1 + std::min(g.NPEMAX, 4))));
    }
    READN_RLARR(m, in, "RHO   ", fl.RHO, g.NPEMAX, m.maxima.MAXEL, g.NEL, "NEL");
    if (g.KMODM == 1) READR(m, in, "H     ", fl.H, m.maxima.MAXNP, g.NNP, "NNP");
  } else {
    m.setup_services.INPUT_CHEMWOFLOW(m);
  }
  // Derived fields, all four points of every element.
  const auto& PROP = m.state.chem.PROP;
  require_rows(PROP, 10, "PROP", "MXPRP");
  for (int M = 1; M <= g.NEL; ++M) {
    const int MT = element_material(m, M);
    for (int K = 1; K <= g.NPEMAX; ++K) {
      // THP starts equal to TH. TH excludes the residual part, so THPR adds it back: 0.35 + 0.05 =
      // 0.40.
      fl.DTH(K, M) = 0.0;
      fl.THP(K, M) = fl.TH(K, M);
      fl.THPR(K, M) = fl.TH(K, M) + PROP(prop::kResidualContent, MT);
    }
  }
}

// The first copy runs from whichever density array has been filled: RHOP after RHOMU0 in a flow
// run, RHO when the field was read in. With neither process on, no first copy is made.
void hand_over_density(Model& m) {
  auto& fl = m.state.flow;
  const auto& g = m.gen;
  if (g.KMODF == 1) {
    m.setup_services.RHOMU0(m);
    copy_all(fl.RHO, fl.RHOP);
  } else if (g.KMODF == 0 && g.KMODC == 1) {
    copy_all(fl.RHOP, fl.RHO);
  }
  m.setup_services.NODVA5(m);
  m.setup_services.NODVA0(m);
  m.setup_services.NODVA4(m);
  // Copied after the three calls above, so that RHONP and RHOP match the values RHON and RHO hold
  // at this point; the remaining calls come after the copies.
  copy_all(fl.RHONP, fl.RHON);
  copy_all(fl.RHOP, fl.RHO);
  m.setup_services.NODVA2(m);
  if (g.KMODC == 1 && g.IOPQWM == 0) m.setup_services.NODVA3(m);
}

// Runs whether or not chemistry is on. The driver calls it after IDAT, SSDAT and BCDAT, so
// anything those readers leave in these arrays is cleared.
void reset_chemistry_state(Model& m) {
  auto& ch = m.state.chem;
  ch.NPRECIO.fill(0);
  ch.NPRECIN.fill(0);
  ch.INDPSO.fill(0);
  ch.INDPSN.fill(0);
  ch.RATEP.fill(0.0);
  m.addon.rtenthp.RTENTHP.fill(0.0);
}

void read_geomechanics_header(Model& m) {
  Unit& gp = m.unit(m.fid.IUNIT_GMPRINT);
  Unit& in = m.unit(m.fid.IUNIT_GMECH);
  gp.list({"ACTIVE,IF KMODM=1, OTHERWISE,KMODM=0", m.gen.KMODM});
  m.setup_values.title = read_fixed_text(in, 80, "title of the geomechanics deck");
  // A reference into the model, so the value read below stays there after this function returns.
  int& ILINR = m.addon.ilinr.ILINR;
  ListRead{in}(ILINR, "ILINR");
  // Only 1 lets the set-up go on; 0 and any other value stop the run with separate messages.
  if (ILINR == 1) {
    gp.list({"LINEAR ELASTIC MODEL"});
    m.setup_services.PRE_GMECH_LINR(m);
    m.setup_services.SOILPROPND_LINR(m);
  } else if (ILINR == 0) {
    throw Stop(list_format({"ERROR! NONLINEAR GMECH IS OFFLINE"}) + "\n ILINR = 0 (" +
               deck_named(m, m.fid.IUNIT_GMECH, "geomechanics deck") + ", line " +
               std::to_string(in.line_number()) +
               ") asks for the finite-strain model; 1 (the linear elastic model) is the one a run "
               "has");
  } else {
    // The second line names the item, its value and where it was read.
    throw Stop(list_format({"WRONG ILINR! STOP"}) + "\n ILINR = " + std::to_string(ILINR) +
               ", read from " + source_place(in, in.line_number()) +
               ", is not 1 (the linear elastic model)");
  }
}

void empty_output_tree(Model& m) {
  if (!m.restart.EMPTY_OUTPUT) return;
  std::vector<std::filesystem::path> keep = m.io.units.open_paths();
  // The lock file lies in the output tree itself, so it must be on the keep list for as long as
  // this run holds it.
  if (m.io.lock.held()) keep.push_back(m.io.lock.path());
  delete_files_below(m.dirs.OUTPUTDIR, keep);
  // Cleared after the deletion, so a second call returns at once and cannot remove files written
  // since.
  m.restart.EMPTY_OUTPUT = false;
}

}  // namespace qwm
