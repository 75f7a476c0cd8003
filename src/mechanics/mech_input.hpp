#pragma once
// Input of the linear-elastic geomechanics: the deck after its header (gravity,
// material table, options and the four boundary-condition sections) and the
// nodal solid properties averaged from the material table.
//
// The deck is read from unit m.fid.IUNIT_GMECH and echoed into the
// geomechanics printout m.fid.IUNIT_GMPRINT.  A value the run cannot use
// stops it at its record, before anything of that record is stored, with a
// message naming the deck, the section, the record and the value (printout
// and console); a record that cannot be read stops it with the read-error
// message naming the deck and the item.
#include <functional>
#include <memory>

#include "core/array.hpp"

namespace qwm {

struct Model;
struct SetupServices;
struct ExecutiveServices;
class IterationRecorder;

// Gravity, material table PROPG (rows 1..NMAT, columns 1..NMPPMG), the
// options record, then GBCDAT_LINR; finally every entry of DSPLMT is 0.
// MBES, DCOSLB and ISB are the mesh's boundary-side list (m.setup_values.NBES sides).
// Refuses an axisymmetric mesh (CYLIND not 0), NMAT above MXMAT, NMPPMG
// outside 9..MXMATG, a Poisson ratio outside -1 < ratio < 0.5, IQUARG other
// than 11, 12, 21, 22, and NPITERG below 1 for the iterative solvers
// (IPNTGG 2 to 4).
void PRE_GMECH_LINR(Model& m, const IArr1& MBES, const RArr2& DCOSLB, const IArr2& ISB,
                    RArr2& PROPG, RArr3& THDBG, RArr3& HDBGG, IArr2& NPDBG, IArr2& IDTYPG,
                    RArr3& TQNBG, RArr3& QNBGG, IArr2& NPNBG, IArr2& INTYPG, IArr3& ISNG,
                    IArr2& MNESG, RArr3& DCSLNG, RArr2& DSPLMT);

// The x and z Dirichlet sections, then the x and z Neumann sections.  Sets
// the counts of m.addon.mech and its read flag per section, fills the tables
// of the sections that go on past their count record, and ties every
// Neumann side to the first boundary side of its element with the same two
// nodes (either order; a reversed side is turned round), taking over that
// side's local node numbers, length and direction cosines.  Refuses counts
// beyond the tables or negative in a section that goes on, node numbers
// outside 1..NNP, profile numbers outside the section's profiles, a node
// prescribed twice in one component with different profiles, side numbers
// outside 1..NNESG, node positions outside 1..NNNPG, element numbers outside
// 1..NEL and a side left out by the generation records.
void GBCDAT_LINR(Model& m, const IArr1& MBES, const RArr2& DCOSLB, const IArr2& ISB, RArr3& THDBG,
                 RArr3& HDBGG, IArr2& NPDBG, IArr2& IDTYPG, RArr3& TQNBG, RArr3& QNBGG,
                 IArr2& NPNBG, IArr2& INTYPG, IArr3& ISNG, IArr2& MNESG, RArr3& DCSLNG);

// Area-weighted nodal averages of PROPG columns 1, 3, 4, 5, 6, 7, 8 into EYN,
// SWLN, PROSTY, RHOSN, EXPTMS, PSO, PSN (entries above NNP are 0).  A node in
// no element of positive area keeps 0.  An element whose material is outside
// 1..NMAT stops the run.
void SOILPROPND_LINR(Model& m, const RArr2& PROPG, RArr1& EYN, RArr1& SWLN, RArr1& PROSTY,
                     RArr1& RHOSN, RArr1& PSO, RArr1& PSN, RArr1& EXPTMS);

// Puts PRE_GMECH_LINR and SOILPROPND_LINR, applied to the model's arrays,
// into the set-up's table, and GMECH_LINR and SATURATION_C into the
// executive's.  record_for gives the iteration record of a mechanics solve
// (none when empty).
void register_mechanics_services(
    SetupServices& s, ExecutiveServices& x,
    std::function<std::unique_ptr<IterationRecorder>(Model&)> record_for = {});

}  // namespace qwm
