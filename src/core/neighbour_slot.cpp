/*
 * Ends the run when a node is absent from a neighbour list; the header's lookup comes here only
 * after its search fails.
 */
#include "core/neighbour_slot.hpp"

#include <string>

#include "core/format.hpp"
#include "core/stop.hpp"

namespace qwm {

void missing_neighbour_stop(int NI, int NJ, int M, int JQ, Unit* printout, const char* process) {
  // The printout is optional but the throw is not; only the exception's message carries NJ.
  if (printout)
    printout->write(fortran_format("(A1/5X,A,I3/5X,A,I5,A,I2,A)",
                                   {"1", "*** WARNING: NONE OF THE CONNECTING NODE IN EQUATION", NI,
                                    "***  IS CORRESPONDING TO ", M, "-TH ELEMENT-S", JQ,
                                    "-TH NODE; STOP AT ASEMBL ****"}));
  throw Stop(std::string(process) + " ASSEMBLY: NODE " + std::to_string(NJ) + " OF ELEMENT " +
             std::to_string(M) + " IS NOT IN THE NEIGHBOUR LIST OF NODE " + std::to_string(NI));
}

}  // namespace qwm
