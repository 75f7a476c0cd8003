#pragma once
// Geometry processor: from the element table, the kind of every element, the
// elements at every node and the processor's own node-neighbour rows.
#include "setup/model.hpp"

namespace qwm {

// Runs the steps below in order (NDIM 2 or 3); reads NNP, NEL, NDIM and the
// node columns of m.geometry.IE, which must lie in 0 .. NNP.
void PROCESS_GEOMETRY(Model& m);

void ELEMENT_GEOMETRY_2D(Model& m);
void ELEMENT_GEOMETRY_3D(Model& m);
void GET_IMIXELE_MXLVP_NELPNT(Model& m);
void GUESS_MXNLRN_2D(Model& m);
void GUESS_MXNLRN_3D(Model& m);
void GET_MXNLRN_NLRN_LRN(Model& m);
void GET_IDRN(Model& m);

}  // namespace qwm
