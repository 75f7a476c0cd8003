#pragma once
#include "core/array.hpp"

namespace qwm {

// The mesh: node coordinates (x, z) and the element table (four node numbers,
// 0 in the fourth for a triangle, material number in column 5).
struct GEOMETRY_VAR {
  RArr2 XZ;
  IArr2 IE;
};

}  // namespace qwm
