#pragma once
// Reactive-transport drivers: the chemistry module's steady and transient
// steps, called by the executive once per coupling iteration.
//
// Non-reactive path (IOPQWM = 1): the components K = 1 .. NOCM are solved one
// after the other, each by a fixed-point iteration of ASEMBL_S and TRANSP_S
// with under-relaxation OME until the largest change is below TOLA (steady)
// or TOLB (transient); component K - 1's newest solution is the parent of
// component K's decay source.  Both work on the model's arrays (st.chem T,
// TW, TP, CSTAR, DTI; st.mat RLD) and reach the assembly, the solve, the
// boundary step and the run record through the service tables.
#include <string>

namespace qwm {

struct Model;

void CHEMIS_S(Model& m, double TOLSOL, int& ITER, int ITIME);
void CHEMIT_S(Model& m, double TOLSOL, int& ITER, int ITIME);

// The iteration line and the two non-convergence warnings of the drivers
// (records separated by '\n').
std::string transport_iteration_line(int IT, double DIFMAX, double TOL, int KMX, int NPMAX);

// Puts CHEMIS_S and CHEMIT_S into the executive's table.
void register_driver_services(Model& m);

}  // namespace qwm
