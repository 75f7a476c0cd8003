// Fourth section of the general deck: the material tables of flow (with the
// soil-water curves), transport and heat.
#include <cmath>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "core/listread.hpp"
#include "core/stop.hpp"
#include "input/general_deck.hpp"
#include "quadrature/element_types.hpp"
#include "setup/model.hpp"
#include "setup/state/heat.hpp"
#include "setup/state/work.hpp"

namespace qwm {

using general_deck::Echo;

namespace {

// PROPF rows read by this section's own check and conversion.
constexpr int kRowPorosity = 3;
constexpr int kRowConductivityXX = 4;
constexpr int kRowConductivityXZ = 6;
constexpr int kRowDensity = 7;
constexpr int kRowViscosity = 8;
constexpr int kRowResidual = 10;

// The largest reference head taken (in magnitude).
constexpr double kLargestHead = 1.0E100;

// Parameter pairs read by the analytical soil curves, KSP = -1 .. -5.
constexpr int kAnalyticalParameters[5] = {4, 5, 4, 3, 4};

// SPP planes.
constexpr int kMoisture = 1;
constexpr int kConductivity = 2;
constexpr int kCapacity = 3;
constexpr int kPressure = 4;

// A count of materials beyond the tables stops the run at the first
// material that does not fit, naming the table it would be stored in and
// where the deck gave NMAT.
void check_materials(Model& m, const char* array, const general_deck::DeckPlace& nmat_at) {
  if (m.opt.NMAT > m.maxima.MXMAT)
    general_deck::check_index(m, array, static_cast<long long>(m.maxima.MXMAT) + 1, 1,
                              m.maxima.MXMAT, nmat_at, "MXMAT");
}

// A count of values per row beyond the rows of its table.
void check_row_count(Model& m, const char* array, int count, int rows,
                     const general_deck::DeckPlace& count_at, const char* maximum) {
  if (count > rows) general_deck::check_index(m, array, count, 1, rows, count_at, maximum);
}

// The item name of an entry of material mt, for read errors.
std::string of_material(const char* name, int mt) {
  return std::string(name) + " of material " + std::to_string(mt);
}

// What a material value may be.  Values below kCountsAsZero count as zero
// throughout the run; a positive one smaller than that only overflows the
// quotients it divides (a bulk density divides the sorbed amounts).
constexpr double kCountsAsZero = 1.0E-99;
enum class Valid { kNotNegative, kNotNegativeDivisor, kFraction, kPositiveFraction };

struct RowRule {
  int row;
  const char* name;
  Valid valid;
};

// The reason a value breaks its rule, or nullptr.
const char* fault_of(double v, Valid valid) {
  switch (valid) {
    case Valid::kNotNegative: return v >= 0.0 ? nullptr : " IS NEGATIVE";
    case Valid::kNotNegativeDivisor:
      if (!(v >= 0.0)) return " IS NEGATIVE";
      return v == 0.0 || v >= kCountsAsZero
                 ? nullptr
                 : " IS POSITIVE BUT BELOW 1.0E-99 (0 OR AT LEAST 1.0E-99)";
    case Valid::kFraction: return v >= 0.0 && v <= 1.0 ? nullptr : " IS OUTSIDE 0 .. 1";
    case Valid::kPositiveFraction:
      return v > 0.0 && v <= 1.0 ? nullptr : " IS OUTSIDE (0, 1] (ABOVE 0, AT MOST 1)";
  }
  return nullptr;
}

// Checks the listed rows of material mt's row of table (those the row has).
template <std::size_t N>
void check_rows(Model& m, const RArr2& table, int count, int mt, const RowRule (&rules)[N],
                const general_deck::DeckPlace& at) {
  for (const RowRule& r : rules) {
    if (r.row > count) continue;
    const double v = table(r.row, mt);
    if (const char* fault = fault_of(v, r.valid))
      general_deck::refuse_value(m,
                                 std::string(r.name) + " OF MATERIAL " + std::to_string(mt) +
                                     fortran_format("(' =',1PE13.5)", {v}) + fault,
                                 at);
  }
}

// A count of values per material below the rows the run reads.
void check_least_count(Model& m, const char* name, int count, int least, const char* why,
                       const general_deck::DeckPlace& at) {
  if (count < least)
    general_deck::refuse_value(m,
                               std::string(name) + " = " + std::to_string(count) + " IS BELOW " +
                                   std::to_string(least) + " (" + why + ")",
                               at);
}

// Stops the run after one line in the main printout, where the line
// belongs; the console does not show it (standard error and the error file
// do).
[[noreturn]] void stop_with_line(Model& m, const std::string& line) {
  general_deck::printout(m).write(line);
  throw Stop::written(line);
}

// A record that ran on to the next line for its last values and left
// numbers there unread was one value (or more) short: those values belong
// to the next record.  It is refused on the short record, before its
// values mislead a check of another item.
void refuse_short_record(Model& m, const Unit& u, const ListRead& r, long long first,
                         const std::string& item, int count, const char* count_name) {
  if (first == 0 || r.line() <= first || r.unread_number().empty()) return;
  general_deck::refuse_value(m,
                             item + ": THE RECORD ON LINE " + std::to_string(first) +
                                 " HOLDS FEWER THAN THE " + std::to_string(count) + " VALUES " +
                                 count_name + " ASKS FOR; ITS LAST VALUES WERE TAKEN FROM LINE " +
                                 std::to_string(r.line()) + ", WHICH HOLDS MORE",
                             {&u, first, item});
}

// One row of values of a material table, as one record.
std::vector<FmtArg> read_row(Model& m, Unit& u, RArr2& table, int count, int material,
                             const char* name, const char* count_name) {
  ListRead r(u);
  long long first = 0;  // the line of the record's first value
  std::vector<FmtArg> row{material};
  const std::string item = of_material(name, material);
  for (int j = 1; j <= count; ++j) {
    r(table(j, material), item);
    if (j == 1) first = r.line();
    row.emplace_back(table(j, material));
  }
  refuse_short_record(m, u, r, first, item, count, count_name);
  return row;
}

// The reference density and viscosity divide the fluid's relative density
// and viscosity and the permeability conversion: both must be positive.
void check_reference_state(Model& m, int mt, const general_deck::DeckPlace& at) {
  const auto& PROPF = m.state.flow.PROPF;
  const std::pair<int, const char*> rows[] = {{kRowDensity, "RHO0"}, {kRowViscosity, "VISCO0"}};
  for (const auto& [row, name] : rows)
    if (!(row <= m.opt.NMPPMf && PROPF(row, mt) > 0.0))
      general_deck::refuse_value(m,
                                 std::string(name) + " OF MATERIAL " + std::to_string(mt) +
                                     fortran_format("(' =',1PE13.5)", {PROPF(row, mt)}) +
                                     " IS NOT POSITIVE",
                                 at);
}

// Porosity and residual moisture content are fractions of the volume, and a
// conductivity (or permeability, KCP != 0) is not negative; a material with
// neither a horizontal nor a vertical conductivity conducts no water, and its
// nodes leave the flow matrix singular.  The cross term KSXZ may take either
// sign.
void check_material_ranges(Model& m, int mt, const general_deck::DeckPlace& at) {
  const auto& PROPF = m.state.flow.PROPF;
  const auto value = [&](const char* name, int row) {
    return std::string(name) + " OF MATERIAL " + std::to_string(mt) +
           fortran_format("(' =',1PE13.5)", {PROPF(row, mt)});
  };
  const double por = PROPF(kRowPorosity, mt), res = PROPF(kRowResidual, mt);
  if (!(por >= 0.0 && por <= 1.0))
    general_deck::refuse_value(m, value("POR", kRowPorosity) + " IS OUTSIDE 0 .. 1", at);
  if (!(res >= 0.0))
    general_deck::refuse_value(m, value("RESIDUAL MOISTURE CONTENT", kRowResidual) + " IS NEGATIVE",
                               at);
  // Storage is ALP + POR BETA: neither may be negative.
  static constexpr RowRule rules[] = {{1, "ALP", Valid::kNotNegative},
                                      {2, "BETA", Valid::kNotNegative},
                                      {9, "RHOB", Valid::kNotNegativeDivisor}};
  check_rows(m, PROPF, m.opt.NMPPMf, mt, rules, at);
  const std::pair<int, const char*> k[] = {{kRowConductivityXX, "KSX/PSX"},
                                           {kRowConductivityXX + 1, "KSZ/PSZ"}};
  for (const auto& [row, name] : k)
    if (!(PROPF(row, mt) >= 0.0))
      general_deck::refuse_value(m, value(name, row) + " IS NEGATIVE", at);
  if (PROPF(kRowConductivityXX, mt) == 0.0 && PROPF(kRowConductivityXX + 1, mt) == 0.0)
    general_deck::refuse_value(m,
                               "KSX/PSX AND KSZ/PSZ OF MATERIAL " + std::to_string(mt) +
                                   " ARE BOTH 0: THE MATERIAL CONDUCTS NO WATER",
                               at);
}

// A soil table's heads must ascend strictly: the lookup brackets a head
// between two rows of different heads.  Its saturations and relative
// conductivities are fractions: the water content theta_r + Se (POR -
// theta_r) and the conductivity kr Ks leave their physical range otherwise.
void check_soil_rows(Model& m, int mt, const general_deck::DeckPlace& at) {
  const auto& o = m.opt;
  const auto& SPP = m.state.flow.SPP;
  const int t = m.state.flow.KSP(mt);
  if (t != 1) return;
  for (int j = 1; j <= o.NSPPM; ++j) {
    const std::pair<int, const char*> fractions[] = {{kMoisture, "SATURATION"},
                                                     {kConductivity, "RELATIVE CONDUCTIVITY"}};
    for (const auto& [plane, name] : fractions)
      if (!(SPP(j, mt, plane) >= 0.0 && SPP(j, mt, plane) <= 1.0))
        general_deck::refuse_value(m,
                                   of_material("SPP", mt) + ": " + name + " OF ROW " +
                                       std::to_string(j) +
                                       fortran_format("(' =',1PE13.5)", {SPP(j, mt, plane)}) +
                                       " IS OUTSIDE 0 .. 1",
                                   at);
    if (j >= 2 && !(SPP(j, mt, kPressure) > SPP(j - 1, mt, kPressure)))
      general_deck::refuse_value(m,
                                 of_material("SPP", mt) + ": PRESSURE HEADS NOT ASCENDING AT ROW " +
                                     std::to_string(j) +
                                     fortran_format("(1PE13.5,' AFTER',1PE13.5)",
                                                    {SPP(j, mt, kPressure),
                                                     SPP(j - 1, mt, kPressure)}),
                                 at);
  }
}

void read_flow_tables(Model& m, Echo& echo, const general_deck::DeckPlace& nmat_at) {
  Unit& u = general_deck::deck(m);
  auto& o = m.opt;
  auto& PROPF = m.state.flow.PROPF;
  auto& SPP = m.state.flow.SPP;
  auto& KSP = m.state.flow.KSP;
  double& GRAV = m.addon.grav.GRAV;
  const int NMAT = o.NMAT;

  general_deck::DeckPlace nmppmf_at, nsppm_at;
  {
    ListRead r(u);
    r(o.NMPPMf, "NMPPMf");
    nmppmf_at = general_deck::place_of(u, r, "NMPPMf");
    r(o.KCP, "KCP")(o.NSPPM, "NSPPM");
    nsppm_at = general_deck::place_of(u, r, "NSPPM");
    check_materials(m, "KSP", nmat_at);
    for (int k = 1; k <= NMAT; ++k) {
      r(KSP(k), of_material("KSP", k));
      if (KSP(k) != 1 && (KSP(k) < -5 || KSP(k) > -1))
        general_deck::refuse_value(m,
                                   of_material("KSP", k) + " = " + std::to_string(KSP(k)) +
                                       " IS NOT 1 OR -1 .. -5",
                                   general_deck::place_of(u, r, of_material("KSP", k)));
    }
    r(GRAV, "GRAV")(o.HO, "HO");
    // The density law multiplies BETA by H - HO: a head beyond any
    // physical one only overflows it.
    if (!(std::abs(o.HO) <= kLargestHead))
      general_deck::refuse_value(m,
                                 "HO" + fortran_format("(' =',1PE13.5)", {o.HO}) +
                                     " IS OUTSIDE -1.0E+100 .. 1.0E+100",
                                 general_deck::place_of(u, r, "HO"));
  }
  // Rows 1 .. 10 are read by the flow (row 10 the residual water content);
  // fewer would leave the rest unset.
  check_least_count(m, "NMPPMf", o.NMPPMf, kRowResidual, "THE FLOW READS ROWS 1 .. 10", nmppmf_at);
  echo.line("  **** MATERIAL AND SOIL PROPERTIES FOR FLOW ***");
  echo.integer(6, "NUMBER OF MATERIAL PROPERTIES PER MATERIAL, NMPPMf .", o.NMPPMf);
  echo.integer(6, "PERMEABILITY INPUT CONTROL, KCP  . . . . . . . . . .", o.KCP);
  echo.integer(6, "NUMBER OF SOIL PROPERTY PARAMETERS, NSPPM  . . . . .", o.NSPPM);
  echo.integer(6, "SOIL PROPERTY TABULAR INPUT CONTROL, KSP . . . . . .",
               m.maxima.MXMAT >= 1 ? KSP(1) : 0);
  echo.real(6, "ACCELERATION OF GRAVITY, GRAV . . . . . . . . .", GRAV);
  echo.real(6, "REFERENCE PRESSURE HEAD, HO . . . . . . . . . .", o.HO);
  echo.line(std::string(5, ' ') + "MAT NO     ALP        BETA         POR       KSX/PSX  " +
            "   KSZ/PSZ    KSXZ/PSXZ");
  echo.line(std::string(12, ' ') + "    RHO0      VISCO0      RHOB      FRACT. N    ARCHIN  ");

  for (int mt = 1; mt <= NMAT; ++mt) {
    check_row_count(m, "PROPF", o.NMPPMf, static_cast<int>(PROPF.extent(1)), nmppmf_at, "MXPRPF");
    const auto row = read_row(m, u, PROPF, o.NMPPMf, mt, "PROPF", "NMPPMf");
    check_row_count(m, "PROPF", kRowResidual, static_cast<int>(PROPF.extent(1)), {}, "MXPRPF");
    const double residual = PROPF(kRowResidual, mt), saturated = PROPF(kRowPorosity, mt);
    const std::string row_item = of_material("PROPF", mt);
    const auto row_at = general_deck::place_of(u, row_item);
    if (!(residual < saturated)) {
      // The line of the printout shows the values in six columns (a value
      // read from "2,0" shows as asterisks); the second line gives them in
      // full and where the row was read.
      const std::string line =
          fortran_format("(1X,A,I4,A,A,F6.3,A,F6.3)",
                         {"*** ERROR IN MATERIAL PROPERTIES OF THE", mt, "-TH MATERIAL TYPE",
                          "RESIDUAL MOISTURE CONTENT:", residual,
                          " IS GREATER THAN THE SATURATED MOISTURE CONTENT:", saturated});
      const std::string values =
          fortran_format("(A,1PE13.5,A,1PE13.5)",
                         {" RESIDUAL MOISTURE CONTENT =", residual, ", POR =", saturated}) +
          " read from " + source_place(*row_at.src, row_at.line) + ", item " + row_item;
      general_deck::printout(m).write(line);
      general_deck::printout(m).write(values);
      throw Stop::written(line + "\n" + values);
    }
    check_material_ranges(m, mt, row_at);
    check_reference_state(m, mt, row_at);
    echo.line(fortran_format("(5X,I7,1P,(6D11.4))", row));
  }

  for (int mt = 1; mt <= NMAT; ++mt) {
    const bool analytical = KSP(mt) < 0;
    if (analytical && o.NSPPM == 0) {
      stop_with_line(m, fortran_format("(1X,A,I5,A)",
                                       {"*** ERROR IN READING SOIL PROPERTY PARAMETERS: NSPPM =",
                                        o.NSPPM, "  STOP ***"}));
    }
    if (!analytical && o.NSPPM <= 0) {
      stop_with_line(m, fortran_format("(1X,A,I5,A)",
                                       {"*** ERROR IN READING SOIL PROPERTY DATA: NSPPM =", o.NSPPM,
                                        "  STOP ***"}));
    }
    if (analytical && o.NSPPM < kAnalyticalParameters[-KSP(mt) - 1])
      general_deck::refuse_value(m,
                                 "NSPPM = " + std::to_string(o.NSPPM) + " IS TOO FEW FOR " +
                                     of_material("KSP", mt) + " = " + std::to_string(KSP(mt)) +
                                     ", WHICH READS " +
                                     std::to_string(kAnalyticalParameters[-KSP(mt) - 1]) +
                                     " PARAMETER PAIRS",
                                 nsppm_at);
    if (mt == 1 && analytical) {
      echo.line("  *** SOIL PROPERTY ANALYTICAL PARAMETERS");
      echo.line("     MAT NO.   PARMS FOR TH   PARMS FOR KR");
      echo.line("     -------   ------------   ------------");
      echo.empty();
    } else if (mt == 1) {
      echo.line("  *** SOIL PROPERTY INTERPOLATION VALUES");
      echo.empty();
      echo.line(std::string(" MAT. NO.    PRESSURE     MOIST. CONT.   REL. CONDUCT.") +
                "   WATER CAP.  ");
      echo.line(std::string(" -------     --------     ------------   -------------") +
                "   ----------  ");
    }
    check_row_count(m, "SPP", o.NSPPM, static_cast<int>(SPP.extent(1)), nsppm_at, "MXSPP");
    ListRead r(u);
    long long first = 0;  // the line of the record's first value
    std::vector<FmtArg> row{mt};
    const std::string spp = of_material("SPP", mt);
    const auto take = [&](double& v) {
      r(v, spp);
      if (first == 0) first = r.line();
    };
    for (int j = 1; j <= o.NSPPM; ++j) {
      if (analytical) {
        take(SPP(j, mt, kMoisture));
        take(SPP(j, mt, kConductivity));
        row.insert(row.end(), {SPP(j, mt, kMoisture), SPP(j, mt, kConductivity)});
      } else {
        for (const int plane : {kPressure, kMoisture, kConductivity, kCapacity})
          take(SPP(j, mt, plane));
        row.insert(row.end(), {SPP(j, mt, kPressure), SPP(j, mt, kMoisture),
                               SPP(j, mt, kConductivity), SPP(j, mt, kCapacity)});
      }
    }
    refuse_short_record(m, u, r, first, spp, analytical ? 2 * o.NSPPM : 4 * o.NSPPM,
                        analytical ? "2 NSPPM" : "4 NSPPM");
    if (m.gen.KMODF == 1) check_soil_rows(m, mt, general_deck::place_of(u, r, "SPP"));
    echo.line(fortran_format(analytical ? "(5X,I7,1P,(2D15.4))" : "(1X,I7,1P,(4D15.6))", row));
  }

  // Permeabilities become hydraulic conductivities: k * g * rho0 / mu0.
  if (o.KCP != 0) {
    for (int mt = 1; mt <= NMAT; ++mt) {
      const double f = GRAV * PROPF(kRowDensity, mt) / PROPF(kRowViscosity, mt);
      for (int j = kRowConductivityXX; j <= kRowConductivityXZ; ++j) PROPF(j, mt) *= f;
    }
  }
  m.state.work.HO.fill(o.HO);
}

void read_transport_tables(Model& m, Echo& echo, const general_deck::DeckPlace& nmat_at) {
  Unit& u = general_deck::deck(m);
  auto& o = m.opt;
  auto& PROP = m.state.chem.PROP;
  auto& PROPKD = m.state.chem.PROPKD;

  ListRead{u}(o.NMPPM, "NMPPM");
  const auto nmppm_at = general_deck::place_of(u, "NMPPM");
  echo.line(" **** MATERIAL PROPERTIES FOR TRANSPORT **** ");
  echo.integer(2, "NUMBER OF MATERIAL PROPERTIES PER MATERIAL, NMPPM .", o.NMPPM);
  echo.line(" " + std::string("    M      AL         AT         DM        RHOB   ALPHAP"));
  echo.line(" " + std::string("           BETAP      NE         TAU      ARCHIE   WCRR "));
  check_materials(m, "PROP", nmat_at);
  check_row_count(m, "PROP", o.NMPPM, static_cast<int>(PROP.extent(1)), nmppm_at, "MXPRP");
  check_least_count(m, "NMPPM", o.NMPPM, 10, "THE TRANSPORT READS ROWS 1 .. 10", nmppm_at);
  // Dispersivities, diffusion, tortuosity and storage terms scale the
  // dispersion and storage matrices: a negative one makes them indefinite.
  static constexpr RowRule rules[] = {
      {1, "AL", Valid::kNotNegative},      {2, "AT", Valid::kNotNegative},
      {3, "DM", Valid::kNotNegative},      {4, "RHOB", Valid::kNotNegativeDivisor},
      {5, "ALPHAP", Valid::kNotNegative},  {6, "BETAP", Valid::kNotNegative},
      {7, "NE", Valid::kPositiveFraction}, {8, "TAU", Valid::kNotNegative},
      {10, "WCRR", Valid::kNotNegative}};
  for (int mt = 1; mt <= o.NMAT; ++mt) {
    const auto row = read_row(m, u, PROP, o.NMPPM, mt, "PROP", "NMPPM");
    check_rows(m, PROP, o.NMPPM, mt, rules, general_deck::place_of(u, of_material("PROP", mt)));
    echo.line(fortran_format("(1X,I5,1P,4D11.3/6X,5D11.3/6X,2D11.3/' ',:/(2D11.3))", row));
  }

  // The special chemistry edition takes its species and their sorption and
  // decay parameters from here.
  if (m.gen.IOPQWM == 1) {
    ListRead{u}(o.IOPSRB, "IOPSRB")(o.IOPSFM, "IOPSFM")(m.chem_counts.NOSP, "NOSP");
    const auto nosp_at = general_deck::place_of(u, "NOSP");
    m.gen.NOSP = m.chem_counts.NOSP;
    // Any IOPSRB is accepted: other than 1, 2, 3 it means no sorption.
    general_deck::in_printout(m, [&] { check_decay_form_code(o.IOPSFM); });
    if (m.chem_counts.NOSP > 0) {
      check_row_count(m, "PROPKD", m.chem_counts.NOSP, static_cast<int>(PROPKD.extent(2)), nosp_at,
                      "MXSPC");
    }
    for (int mt = 1; mt <= o.NMAT; ++mt) {
      for (int s = 1; s <= m.chem_counts.NOSP; ++s) {
        ListRead r(u);
        const std::string item =
            "PROPKD of species " + std::to_string(s) + ", material " + std::to_string(mt);
        for (int k = 1; k <= 5; ++k) r(PROPKD(k, s, mt), item);
      }
    }
  }
}

void read_heat_tables(Model& m, Echo& echo, const general_deck::DeckPlace& nmat_at) {
  Unit& u = general_deck::deck(m);
  auto& o = m.opt;
  auto& PROPT = m.state.heat.PROPT;

  ListRead{u}(o.NMPPMT, "NMPPMT");
  const auto nmppmt_at = general_deck::place_of(u, "NMPPMT");
  echo.line("  **** MATERIAL PROPERTIES FOR HEAT TRANSFER **** ");
  echo.integer(2, "NUMBER OF MATERIAL PROPERTIES PER MATERIAL, NMPPMT .", o.NMPPMT);
  echo.line(" " + std::string("    M      AL         AT         AM     "));
  echo.line(" " + std::string("           CM        DLAMBX     DLAMBY  "));
  check_materials(m, "PROPT", nmat_at);
  check_row_count(m, "PROPT", o.NMPPMT, static_cast<int>(PROPT.extent(1)), nmppmt_at, "MXPRPT");
  // Heat reads rows 1 .. 6.  Rows 7 and 8 (the thermal expansion of water
  // and its reference temperature, read by the flow's density law) may be
  // left out: they stay 0, a density that does not change with temperature.
  check_least_count(m, "NMPPMT", o.NMPPMT, 6, "HEAT READS ROWS 1 .. 6", nmppmt_at);
  // Dispersivities, conduction and heat capacity scale the heat matrices.
  static constexpr RowRule rules[] = {
      {1, "AL", Valid::kNotNegative},     {2, "AT", Valid::kNotNegative},
      {3, "AM", Valid::kNotNegative},     {4, "CM", Valid::kNotNegative},
      {5, "DLAMBX", Valid::kNotNegative}, {6, "DLAMBY", Valid::kNotNegative}};
  for (int mt = 1; mt <= o.NMAT; ++mt) {
    const auto row = read_row(m, u, PROPT, o.NMPPMT, mt, "PROPT", "NMPPMT");
    check_rows(m, PROPT, o.NMPPMT, mt, rules, general_deck::place_of(u, of_material("PROPT", mt)));
    echo.line(fortran_format("(1X,I5,1P,3D11.3/6X,3D11.3/' ',:/(3D11.3))", row));
  }
}

}  // namespace

void READGENERAL_04_MATRL(Model& m) {
  Unit& u = general_deck::deck(m);
  Echo echo(general_deck::printout(m));
  const auto& g = m.gen;

  read_fixed_text(u, 80, "title line");
  ListRead{u}(m.opt.NMAT, "NMAT");
  const auto nmat_at = general_deck::place_of(u, "NMAT");
  echo.blank();
  echo.fmt("(1X,A,I3)", {"**** NUMBER OF MATERIALS: NMAT =", m.opt.NMAT});
  echo.line("     ");

  if (g.KMODF == 1) read_flow_tables(m, echo, nmat_at);
  if (g.KMODC == 1) read_transport_tables(m, echo, nmat_at);
  if (g.KMODT == 1) read_heat_tables(m, echo, nmat_at);
}

}  // namespace qwm
