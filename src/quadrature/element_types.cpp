/*
 * Turns option codes and counts outside the accepted range into a Stop whose message gives the
 * name and value; accepted input returns silently.
 */
#include "quadrature/element_types.hpp"

#include "core/stop.hpp"

namespace qwm {

void check_weighting_code(const char* name, int value) {
  if (value == 0 || value == 1 || value == 2) return;
  throw Stop("ERROR! " + std::string(name) + " = " + std::to_string(value) +
             " IS NOT 0, 1 OR 2 (UPSTREAM WEIGHTING INDICATOR)");
}

void check_decay_form_code(int IOPSFM) {
  if (IOPSFM == 1 || IOPSFM == 2) return;
  throw Stop("ERROR! IOPSFM = " + std::to_string(IOPSFM) +
             " IS NOT 1 OR 2 (DECAY OF THE TOTAL OR OF THE DISSOLVED PART)");
}

// Zero and the capacity itself pass: with a capacity of 257, a count of 257 is accepted, while 258
// or a negative count stops.
void check_variable_capacity(const char* what, int count, int capacity) {
  if (count >= 0 && count <= capacity) return;
  throw Stop("ERROR! " + std::string(what) + " = " + std::to_string(count) +
             " EXCEEDS THE ELEMENT CAPACITY OF " + std::to_string(capacity) + " VARIABLES");
}

}  // namespace qwm
