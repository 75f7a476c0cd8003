#pragma once
// The steps that the set-up driver performs itself between the calls of the
// set-up order.
#include "setup/model.hpp"

namespace qwm {

// Starting values of the model state, with the arrangement of the material
// tables of switched-off processes in the middle.
void set_initial_values(Model& m);
void arrange_material_tables(Model& m);

// Diagonal slot of every node in its own neighbour list (after LNDGEN).
void set_own_node_slots(Model& m);
// Provisional boundary-type codes of every node (after SURF).
void set_boundary_node_codes(Model& m);

// Flow field of a chemistry run without the flow process: from the flow deck
// (KCWOF < 0) or from an earlier run's result files, then the derived fields.
void read_flow_field_without_flow(Model& m);

// Density hand-over after the flow input, and the nodal values after it.
void hand_over_density(Model& m);
// Mineral and reaction state cleared before the heat input.
void reset_chemistry_state(Model& m);
// Header of the geomechanics deck: echo line, title, ILINR; the linear model
// goes on with its input, any other model stops the run.
void read_geomechanics_header(Model& m);

// Empties the output tree of a fresh run (RESTART_SETTING::EMPTY_OUTPUT; see
// delete_files_below), keeping the files the run holds open (its printouts).
// Called once every deck has been read and checked, so that a refused deck
// leaves the earlier run's results in place; nothing on a restart.
void empty_output_tree(Model& m);

// Last step of the set-up: shared copies, output-copy groups, chemistry
// header arrays, run records, binary-output plan, optional pause, variable
// list.
void MODULARIZED_SETUP(Model& m);

}  // namespace qwm
