#pragma once
// The material column of the element table.
#include "core/array.hpp"

namespace qwm {

// Material number of element e: column 5 of the element table IE.
inline constexpr int kMaterialColumn = 5;
inline int material(const IArr2& IE, int e) { return IE(e, kMaterialColumn); }

}  // namespace qwm
