#pragma once
// Rows of the material tables (row, material) and the material column of the
// element table.  The deck echo's column label of each row is given beside it.
#include "core/array.hpp"

namespace qwm {

// Material number of element e: column 5 of the element table IE.
inline constexpr int kMaterialColumn = 5;
inline int material(const IArr2& IE, int e) { return IE(e, kMaterialColumn); }

// Flow table PROPF.
namespace propf {
inline constexpr int kMediumCompressibility = 1;  // ALP
inline constexpr int kWaterCompressibility = 2;   // BETA
inline constexpr int kPorosity = 3;               // POR (saturated moisture content)
inline constexpr int kKxx = 4;                    // KSX/PSX saturated conductivity (permeability)
inline constexpr int kKzz = 5;                    // KSZ/PSZ
inline constexpr int kKxz = 6;                    // KSXZ/PSXZ
inline constexpr int kRefDensity = 7;             // RHO0 reference density of water
inline constexpr int kRefViscosity = 8;           // VISCO0 reference viscosity of water
inline constexpr int kBulkDensity = 9;            // RHOB
inline constexpr int kResidualContent = 10;       // FRACT. N residual moisture content
inline constexpr int kClogExponent = 11;          // ARCHIN
}  // namespace propf

// Transport table PROP.
namespace prop {
inline constexpr int kLongDispersivity = 1;       // AL
inline constexpr int kTransDispersivity = 2;      // AT
inline constexpr int kDiffusion = 3;              // DM molecular diffusion coefficient
inline constexpr int kBulkDensity = 4;            // RHOB
inline constexpr int kMediumCompressibility = 5;  // ALPHAP
inline constexpr int kWaterCompressibility = 6;   // BETAP
inline constexpr int kPorosity = 7;               // NE
inline constexpr int kTortuosity = 8;             // TAU
inline constexpr int kArchie = 9;                 // ARCHIE exponent of the dispersion factor
inline constexpr int kResidualContent = 10;       // WCRR
}  // namespace prop

// Heat table PROPT.
namespace propt {
inline constexpr int kLongDispersivity = 1;    // AL
inline constexpr int kTransDispersivity = 2;   // AT
inline constexpr int kWaterConduction = 3;     // AM (times the tortuosity in the dispersion)
inline constexpr int kMediumHeatCapacity = 4;  // CM (per unit of bulk density)
inline constexpr int kMediumConductionX = 5;   // DLAMBX
inline constexpr int kMediumConductionZ = 6;   // DLAMBY
inline constexpr int kExpansion = 7;           // thermal expansion of water
inline constexpr int kRefTemperature = 8;      // reference temperature
}  // namespace propt

}  // namespace qwm
