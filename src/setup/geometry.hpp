#pragma once
#include <string>

#include "core/array.hpp"

namespace qwm {

// The mesh: node coordinates (x, z) and the element table (four node numbers,
// 0 in the fourth for a triangle, material number in column 5), with what the
// geometry processor and the neighbour-list builder derive from them.
struct GEOMETRY_VAR {
  RArr2 XZ;    // (NNP, NDIM)
  IArr2 IE;    // (NEL, NIEDIM)
  IArr1 MTRL;  // (NEL) material of each element, copied into IE(:, NIEDIM)

  // Element kind of the whole mesh: 3 all triangles, 4 all quadrilaterals,
  // 0 mixed; read by the particle-tracking set-up.
  int IELTYP = 0;

  // Geometry processor (the largest element size goes to GENERAL_VARIABLES'
  // MXLVP, where the output and restart read it).
  IArr1 IELGEO;     // (NEL) nodes of each element: 3 triangle, 4 quadrilateral
  int IMIXELE = 0;  // 1 when element kinds differ from that of element 1
  IArr1 NELPNT;     // (NNP) elements at each node
  int MXNLRN = 0;   // width of the processor's own neighbour rows
  IArr1 NLRN;       // (NNP) length of each row of LRN
  IArr2 LRN;        // (NNP, MXNLRN) nodes linked to each node, itself included
  IArr1 IDRN;       // (NNP) position of each node in its own row

  // Widest node-neighbour list and largest element count at one node, set
  // by LNDGEN.
  int NJBD = 0;
  int KJBD = 0;

  // Name of the geometry result file a chemistry-only run took its mesh
  // from; its flow-field input reads the flow result files of that name.
  std::string CHEMWOFLOW_FILENAME;
};

}  // namespace qwm
