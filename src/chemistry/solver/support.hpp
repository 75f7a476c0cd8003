#pragma once
// The batch driver's speciation support as the solver calls it: activity
// coefficients and corrected constants, the dense solve, totals by phase,
// the phase rule and the mineral numbering, basis switching.  These are
// the solver's own minimal versions until the batch driver's routines are
// connected here (one place: the solver calls nothing else of the driver).
#include "chemistry/solver/solver.hpp"

namespace qwm {
struct Model;
}

namespace qwm::speciation_support {

// GAMA from C; returns the aqueous ionic strength computed from C.
double ACOEF(Model& m, const RArr1& C, SpeciationCall& c);
void MODIFK(Model& m, SpeciationCall& c);
void MODBFK(Model& m, SpeciationCall& c);
// A X = R on the leading M x M block, complete pivoting; returns IER.
int DGELG(RArr1& R, RArr2& A, IArr1& IPIV, int NMAX, int M, double EPS);
void INDEXX(int N, const RArr1& RIAP, IArr1& IAP);
// TOTDC, TOTNA, TOTPC, TOTSC from CN.
void TOTDNP(Model& m, SpeciationCall& c);
// Factor of species s in a component total: CF2 for a gas, 1 for an
// exchanger (types 601..699), the water and the air species, CF1 otherwise.
double species_factor(const Model& m, const IArr2& ISCN, int s, double CF1, double CF2);
// Unit factors CF1 (water-based) and CF2 (gas-based) of CN.
void CNUT2CF(Model& m, const SpeciationCall& c, double& CF1, double& CF2);
// Mineral rows after the fixed rows (fixed = the rows before the minerals).
void MSP2EQ(Model& m, SpeciationCall& c, int fixed_rows, IArr1& JEQ);
void DISOLV(Model& m, SpeciationCall& c, int& precip_count);
// change_count -1: entry initialisation; 0: the transition's candidate search.
void NPPT(Model& m, SpeciationCall& c, int& precip_count, int& change_count);
// Automatic basis switch (mode 1 switch, 2 undo); may set *ISOLVR to 1.
void BASWIT(Model& m, SpeciationCall& c, int& count, int ITER, int KTER, int ISWCH, int reason,
            int mode);
// User basis change of MCMPRD (mode 1) and its undoing (mode 2).
void BASWITC(Model& m, SpeciationCall& c, RArr2& ATEM, RArr2& ATEK, RArr1& EKQC, int mode);
// Node printout at the given level.
void LPOUT(Model& m, SpeciationCall& c, int level);

}  // namespace qwm::speciation_support
