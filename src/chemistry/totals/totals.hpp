#pragma once
// Totals of the transported chemical variables of a node from its species
// concentrations.
#include "core/array.hpp"

namespace qwm {

struct Model;

// TOTAL_0: at node NODE, the total of every component (columns 1..NOCM) and
// kinetic variable (columns NOCM+1..NOCM+NOKIV) as the sum of coefficient x
// concentration over the variable's species, into TP, and split by species
// type into the mobile part C (aqueous 1 and gas 3), the precipitated part P
// (mineral 4) and the sorbed part S (501..699); other types count in TP only.
// A gas species is scaled by the node's gas/water volume ratio from THN
// (water content) and FI (porosity), each floored at the machine precision
// (SETMINTHG, which leaves the node's values in Model::addon.fik).  The
// node's rows are cleared over their whole width first; nothing else is
// touched.  NSPKV is read in its first column.  Counts NOCM and NOKIV are the
// chemistry data base's (Model::chem).
void TOTAL_0(Model& m, int NODE, const IArr1& NSPCM, const IArr2& MGSCM, const RArr2& SPCCM,
             const IArr2& ISCN, const IArr2& NSPKV, const IArr2& MGSKV, const RArr2& SPCKV,
             const RArr2& CP, const RArr1& THN, const RArr1& FI, RArr2& TP, RArr2& C, RArr2& S,
             RArr2& P);

// TOTAL_0 at nodes 1..NNP in turn, with the same sums and results, worked
// column by column over the node-major arrays.
void totals_at_nodes(Model& m, int NNP, const IArr1& NSPCM, const IArr2& MGSCM,
                     const RArr2& SPCCM, const IArr2& ISCN, const IArr2& NSPKV,
                     const IArr2& MGSKV, const RArr2& SPCKV, const RArr2& CP, const RArr1& THN,
                     const RArr1& FI, RArr2& TP, RArr2& C, RArr2& S, RArr2& P);

}  // namespace qwm
