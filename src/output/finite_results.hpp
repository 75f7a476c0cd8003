#pragma once
// A result that is not a finite number (NaN, an infinity) is never written:
// before an output event writes its files the values it will write are
// checked, and the first that is not finite stops the run, naming the step,
// the field, the node (or element and point) and the value.
#include "output/result_files.hpp"

namespace qwm {

void check_finite_results(const Model& m, const OutputArrays& a);

}  // namespace qwm
