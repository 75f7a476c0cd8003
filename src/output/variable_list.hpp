#pragma once
// The list of the result folders a run fills and the variables their files
// hold, for an outside viewer: "Output_variable_list_for_GUI.txt" in the
// "Output" folder, written once at the end of the set-up.  The variable lines
// are fixed texts that viewers match, kept as they are even where they do not
// describe the file exactly (VELC_F as "(NNP)", no EleVar section).
#include "setup/model.hpp"

namespace qwm {

void GET_OUTPUT_VARIABLE_LIST(Model& m);

}  // namespace qwm
