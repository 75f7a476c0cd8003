// Set-up of the finite-strain geomechanics model: its state, the head of its
// section of the geomechanics deck (parameters, material table, options and
// the Newton record) and its echo.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "core/format.hpp"
#include "core/listread.hpp"
#include "core/stop.hpp"
#include "mechanics/deck_support.hpp"
#include "mechanics/nonlinear/deck.hpp"
#include "mechanics/nonlinear/nonlinear.hpp"
#include "setup/model.hpp"
#include "setup/state/mech.hpp"
#include "setup/state/mesh.hpp"

namespace qwm {

namespace {

using mech_deck::str;
using NonlinearDeck = mech_deck::Deck;

constexpr int kTangentProperties = 6;  // PROPG columns the tangent reads

// Seven values to a line in 1P,E12.4; the first two lines begin with a blank.
void material_echo(Unit& pr, const RArr2& PROPG, int k, int count) {
  std::string line;
  // on_line counts the values in the current line and drives the wrap at seven; lines counts
  // finished lines, so that the leading blank stops after the second.
  int on_line = 0, lines = 0;
  auto flush = [&] {
    pr.write(line);
    line.clear();
    on_line = 0;
    ++lines;
  };
  for (int j = 1; j <= count; ++j) {
    if (on_line == 0 && lines < 2) line += ' ';  // line is empty here
    line += fortran_format("(1P,E12.4)", {PROPG(k, j)});
    if (++on_line == 7) flush();
  }
  // A count that is a multiple of seven was flushed inside the loop, so nothing more is written
  // here; a count of zero still gives one empty line.
  if (on_line > 0 || count == 0) flush();
}

// Reads the records strictly in deck order, because each read moves d.in forward for the next. The
// parameter value and the material rows go straight to their destination, while the option and
// iteration values wait in locals until their checks have passed.
void read_head(NonlinearDeck& d, RArr2& PROPG) {
  Model& m = d.m;
  NONLINEAR_GMECH& nonlinear = m.finite_strain;
  auto& mc = m.addon.mech;
  const int NMAT = m.opt.NMAT;

  constexpr std::string_view par = "PARAMETER BLOCK";
  d.comment(par);
  {
    // The record carries a second value, which is read to keep to the record's layout and then
    // dropped.
    double unused = 0.0;
    ListRead{d.in}(nonlinear.RHOREFG, NonlinearDeck::item("RHOREFG", par, "parameter record"))(
        unused, NonlinearDeck::item("second value", par, "parameter record"));
  }

  constexpr std::string_view mat = "MATERIAL BLOCK";
  d.comment(mat);
  int NMPPMG = 0;
  ListRead{d.in}(NMPPMG, NonlinearDeck::item("NMPPMG", mat, "NMPPMG record"));
  d.pr.write(" *** MATERIAL PROPERTIES *** ");
  d.pr.fmt("(5X,A,I5)", {" NUMBER OF DIFFERENT MATERIALS, NMAT. . . . . . . . .", NMAT});
  d.pr.fmt("(5X,A,I5)", {" NUMBER OF MATERIAL PROPERTIES PER MATERIAL, NMPPMG  .", NMPPMG});
  d.pr.write("");
  // Both counts bound the loops below that index PROPG, so they are checked before the first row
  // is read. NMAT comes from the model's options, not from this record, and zero is accepted: the
  // loop then reads no rows. The echo above has already been written when a count is refused.
  d.check(mat, "NMPPMG record", "NMAT", NMAT, 0, m.maxima.MXMAT,
          "0 .. MXMAT = " + str(m.maxima.MXMAT) + " (rows of PROPG)");
  // A count of 5 is refused even though PROPG could hold it, since the tangent reads six columns.
  // The 6 in the message is typed out and has to follow kTangentProperties.
  d.check(mat, "NMPPMG record", "NMPPMG", NMPPMG, kTangentProperties, m.maxima.MXMATG,
          "6 .. MXMATG = " + str(m.maxima.MXMATG) + " (columns of PROPG)");
  mc.NMPPMG = NMPPMG;
  for (int k = 1; k <= NMAT; ++k) {
    const std::string rec = "material record " + str(k);
    {
      ListRead r(d.in);
      const std::string it = NonlinearDeck::item("PROPG", mat, rec);
      for (int j = 1; j <= NMPPMG; ++j) r(PROPG(k, j), it);
    }
    material_echo(d.pr, PROPG, k, NMPPMG);
  }

  constexpr std::string_view opt = "OPTION BLOCK";
  constexpr std::string_view orec = "option record";
  d.comment(opt);
  // Filled in the order of names below, so v[2] is INEWTG and v[4] is IPNTGG; the checks and the
  // assignments further down depend on that order.
  int v[6] = {0, 0, 0, 0, 0, 0};
  {
    static constexpr const char* names[6] = {"NTSTEP1", "NTSTEP", "INEWTG",
                                             "NPITERG", "IPNTGG", "IGRAV"};
    ListRead r(d.in);
    for (int i = 0; i < 6; ++i) r(v[i], NonlinearDeck::item(names[i], opt, orec));
  }
  if (v[2] != 0 && v[2] != 1) d.refuse(opt, orec, "INEWTG = " + str(v[2]) + " is neither 0 nor 1");
  if (v[4] < 1 || v[4] > 4) {
    const std::string text = list_format({"ERROR! IPNTGG= ", v[4], " IS INVALID!"});
    d.refuse(opt, orec, text);
  }
  nonlinear.NTSTEP1 = v[0];
  nonlinear.NTSTEP = v[1];
  nonlinear.INEWTG = v[2];
  mc.NPITERG = v[3];
  mc.IPNTGG = v[4];
  mc.IGRAV = v[5];
  // With INEWTG = 0 no iteration record is read and the four Newton settings keep their earlier
  // values. The next record in the deck is then left for GBCDAT.
  if (nonlinear.INEWTG != 1) return;

  constexpr std::string_view irec = "iteration record";
  double WGCG = 0.0, TOLNRG = 0.0;
  int IERNRG = 0, NITERG = 0;
  ListRead{d.in}(WGCG, NonlinearDeck::item("WGCG", opt,
                                           irec))(TOLNRG, NonlinearDeck::item("TOLNRG", opt, irec))(
      IERNRG, NonlinearDeck::item("IERNRG", opt, irec))(NITERG,
                                                        NonlinearDeck::item("NITERG", opt, irec));
  // Written so that a NaN is refused too: the Newton loop would never end.
  if (!(TOLNRG > 0.0)) {
    // This stream hides the option array v within the block.
    std::ostringstream v;
    v << TOLNRG;
    d.refuse(opt, irec, "TOLNRG = " + v.str() + " is not above 0");
  }
  d.check(opt, irec, "NITERG", NITERG, 1, INT32_MAX, "1 .. " + str(INT32_MAX));
  // Stored only now, after TOLNRG and NITERG have both been accepted.
  nonlinear.WGCG = WGCG;
  nonlinear.TOLNRG = TOLNRG;
  nonlinear.IERNRG = IERNRG;
  nonlinear.NITERG = NITERG;
}

// Sizes the arrays by the model's maxima, not by the counts in use. NDIM must already be known to
// be 2 or 3, and MXPHG and MXSPG must be set beforehand, as they are only read here.
void allocate_state(Model& m) {
  NONLINEAR_GMECH& nonlinear = m.finite_strain;
  const auto& x = m.maxima;
  const int NDIM = m.gen.NDIM, MAXNP = x.MAXNP;
  // Set before the allocations because TOXEL and TOXELT take their third extent from it.
  nonlinear.MXNPEG = NDIM == 3 ? 8 : 4;
  nonlinear.XYZG.allocate(MAXNP, NDIM);
  nonlinear.XYZP.allocate(MAXNP, NDIM);
  nonlinear.XYZO.allocate(MAXNP, NDIM);
  nonlinear.XYZPI.allocate(MAXNP, NDIM);
  nonlinear.TOXEL.allocate(NDIM, NDIM, nonlinear.MXNPEG, x.MAXEL);
  nonlinear.TOXELT.allocate(NDIM, NDIM, nonlinear.MXNPEG, x.MAXEL);
  // One row per node and direction. The product is formed in 64 bits: 800,000,000 nodes in 3-D
  // would give 2,400,000,000 rows, beyond a 32-bit int.
  nonlinear.CMATRX.allocate(static_cast<std::int64_t>(MAXNP) * NDIM, x.MXBW);
  nonlinear.RLD.allocate(static_cast<std::int64_t>(MAXNP) * NDIM);
  const int cnp = m.maxima.MXCNPG, ces = m.maxima.MXCESG;
  nonlinear.NPCBG.allocate(cnp, NDIM);
  nonlinear.ICTYPG.allocate(cnp, NDIM);
  nonlinear.COED.allocate(cnp, NDIM);
  nonlinear.COEN.allocate(cnp, NDIM);
  nonlinear.MCESG.allocate(ces, NDIM);
  nonlinear.ISCG.allocate(5, ces, NDIM);
  nonlinear.QCBFG.allocate(m.maxima.MXCDPG, m.maxima.MXCPRG, NDIM);
  nonlinear.TQCBFG.allocate(m.maxima.MXCDPG, m.maxima.MXCPRG, NDIM);
  nonlinear.SATRN.allocate(nonlinear.MXPHG, MAXNP);
  nonlinear.HTAL.allocate(nonlinear.MXPHG, MAXNP);
  nonlinear.RHOAL.allocate(nonlinear.MXPHG, MAXNP);
  nonlinear.THN.allocate(MAXNP);
  nonlinear.PSN.allocate(MAXNP);
  nonlinear.TR.allocate(MAXNP);
  nonlinear.TRO.allocate(MAXNP);
  nonlinear.CPO.allocate(nonlinear.MXSPG, MAXNP);
  nonlinear.CW.allocate(nonlinear.MXSPG, MAXNP);
  nonlinear.ISCN.allocate(nonlinear.MXSPG);
  nonlinear.COMPSP.allocate(nonlinear.MXSPG);
  nonlinear.EXPTSP.allocate(nonlinear.MXSPG);
  nonlinear.AFEDGE.allocate(12);
}

// The boundary table the conditions are matched against: in 2-D the mesh's
// sides with their element in row 5; in 3-D the faces (corner positions in
// NPBB), each face number checked against its element's kind.
struct BoundaryTable {
  int NBES = 0;
  IArr2 ISB;
};

// Needs ISB and MBES of the mesh tables in 2-D, faces and NPBB in 3-D; PRE_GMECH has already made
// sure that faces is present. The deck object serves only to report a refusal.
BoundaryTable boundary_table(Model& m, const NonlinearMeshTables& mesh) {
  NonlinearDeck d(m);
  BoundaryTable b;
  b.NBES = m.setup_values.NBES;
  if (m.gen.NDIM == 2) {
    // At least one column is allocated, so the table has a valid shape even when there are no
    // boundary sides.
    b.ISB.allocate(5, std::max(b.NBES, 1));
    for (int s = 1; s <= b.NBES; ++s) {
      for (int r = 1; r <= 4; ++r) b.ISB(r, s) = (*mesh.ISB)(r, s);
      b.ISB(5, s) = (*mesh.MBES)(s);
    }
    return b;
  }
  const IArr2& F = *mesh.faces;
  // The extents are settled first because the loop below reads row 6 and every column up to NBES.
  if (F.extent(1) < 6 || F.extent(2) < b.NBES)
    d.refuse("MODEL", "boundary-face table",
             "it holds " + str(F.extent(2)) + " faces of " + str(F.extent(1)) +
                 " rows; NBES = " + str(b.NBES) + " faces of 6 rows are needed");
  const IArr2& IE = m.geometry.IE;
  b.ISB.allocate(5, std::max(b.NBES, 1));
  for (int s = 1; s <= b.NBES; ++s) {
    const int e = F(6, s);
    // The element number must be in range before it is used to index IE.
    if (e < 1 || e > m.gen.NEL)
      d.refuse("MODEL", "boundary-face table",
               "face " + str(s) + ": element " + str(e) +
                   " is outside 1 .. NEL = " + str(m.gen.NEL));
    int NNODE = 0, NFACE = 0, KIND = 0;
    // Only NFACE is used, as the upper limit for the face number; the other two outputs are
    // ignored.
    ELENOD3D(IE(e, 5), IE(e, 7), NNODE, NFACE, KIND);
    if (F(5, s) < 1 || F(5, s) > NFACE)
      d.refuse("MODEL", "boundary-face table",
               "face " + str(s) + ": face number " + str(F(5, s)) + " is outside 1 .. " +
                   str(NFACE) + ", the faces of element " + str(e));
    const int nbp = static_cast<int>(mesh.NPBB->extent(1));
    // Zero is allowed in row 4 alone, where it marks a three-corner face. With 40 boundary nodes,
    // corners 12, 7, 30, 0 pass, while 12, 0, 30, 7 are refused at corner 2.
    for (int r = 1; r <= 4; ++r)
      if (!(r == 4 && F(r, s) == 0) && (F(r, s) < 1 || F(r, s) > nbp))
        d.refuse("MODEL", "boundary-face table",
                 "face " + str(s) + ": corner " + str(r) + " at boundary-node position " +
                     str(F(r, s)) + ", outside 1 .. " + str(nbp));
    // Row 5 now holds the face number within its element, whereas in 2-D it holds the element. The
    // element in row 6 is not carried over.
    for (int r = 1; r <= 5; ++r) b.ISB(r, s) = F(r, s);
  }
  return b;
}

}  // namespace

// Mesh checks come first, so a refused mesh leaves the model's arrays unallocated. Allocation must
// precede the deck, because GBCDAT is handed the arrays sized there. PROPG, DSPLMT and the other
// arrays of m.state.mech are not allocated here and must have their size on entry.
void PRE_GMECH(Model& m, const NonlinearMeshTables& mesh) {
  NonlinearDeck d(m);
  const int NDIM = m.gen.NDIM, NNP = m.gen.NNP;
  if (NDIM != 2 && NDIM != 3)
    d.refuse("MODEL", "mesh", "NDIM = " + str(NDIM) + " is neither 2 nor 3");
  if (NDIM == 3 && mesh.faces == nullptr)
    d.refuse("MODEL", "mesh", "a 3-D mesh needs the boundary-face table");
  // Every row of the system holds NDIM slots per neighbour.
  const auto& NT = m.state.mesh.NT;
  // An empty neighbour list skips the check altogether.
  for (int n = 1; n <= NNP && NT.size() > 0; ++n) {
    // A 3-D node with 27 entries needs 81 slots, so it is refused if either limit is 80.
    const std::int64_t need = static_cast<std::int64_t>(NDIM) * NT(n);
    if (need > m.maxima.MXBW || need > m.maxima.MXJBD)
      d.refuse("MODEL", "neighbour list",
               "node " + str(n) + " needs " + str(need) + " slots, above MXBW = " +
                   str(m.maxima.MXBW) + " or MXJBD = " + str(m.maxima.MXJBD));
  }
  allocate_state(m);
  NONLINEAR_GMECH& nonlinear = m.finite_strain;
  const RArr2& XYZ = m.geometry.XZ;
  // All four coordinate sets start out identical, and only rows 1..NNP are filled although the
  // arrays reach MAXNP.
  for (int c = 1; c <= NDIM; ++c)
    for (int n = 1; n <= NNP; ++n) {
      nonlinear.XYZP(n, c) = XYZ(n, c);
      nonlinear.XYZO(n, c) = XYZ(n, c);
      nonlinear.XYZG(n, c) = XYZ(n, c);
      nonlinear.XYZPI(n, c) = XYZ(n, c);
    }
  if (m.gen.KMODM == 1) {
    // Must run before GBCDAT, which carries on reading the same deck where the head ends.
    read_head(d, m.state.mech.PROPG);
    auto& t = m.state.mech;
    const BoundaryTable b = boundary_table(m, mesh);
    // DCOSLB and NPBB are dereferenced in both dimensions, so the caller has to supply them
    // whenever KMODM = 1. Results go partly to the finite-strain state and partly to the shared
    // mechanics state.
    GBCDAT(m, b.NBES, *mesh.DCOSLB, b.ISB, *mesh.NPBB, nonlinear.COED, nonlinear.COEN, t.HDBGG,
           t.THDBG, t.NPDBG, t.IDTYPG, nonlinear.QCBFG, nonlinear.TQCBFG, nonlinear.NPCBG,
           nonlinear.ICTYPG, nonlinear.ISCG, nonlinear.MCESG, t.QNBGG, t.TQNBG, t.NPNBG, t.INTYPG,
           t.ISNG, t.MNESG, t.DCSLNG);
  }
  // Done for every KMODM, so displacements start from zero even when no deck section was read.
  m.state.mech.DSPLMT.fill(0.0);
  if (m.gen.KMODF == 0 && m.gen.KMODC == 0) nonlinear.SATRN.fill(0.0);
}

}  // namespace qwm
