#include "setup/services.hpp"

#include <charconv>
#include <string>
#include <string_view>
#include <type_traits>

#include "setup/model.hpp"

namespace qwm {

namespace {

// Scalar arguments of a call as they appear in the log; arrays are left out.
template <class T> void append_value(std::string& out, const T& v) {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<U, std::string> || std::is_same_v<U, std::string_view>) {
    out += ' ';
    out += v;
  } else if constexpr (std::is_arithmetic_v<U>) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out += ' ';
    out.append(buf, r.ptr);
  }
}

void reached(Model& m, const char* name, bool report, std::string call) {
  m.seam_log.push_back(std::move(call));
  if (!report) return;
  for (const auto& n : m.not_built)
    if (n == name) return;
  m.not_built.emplace_back(name);
  const std::string note = std::string(" NOTE: ") + name + " IS NOT BUILT YET; SKIPPED";
  m.con().line(note);
  if (m.fid.IUNIT_PRINT != 0 && m.io.units.is_open(m.fid.IUNIT_PRINT))
    m.unit(m.fid.IUNIT_PRINT).write(note);
}

// A stand-in for an entry of any signature.
auto standin(const char* name, bool report, bool silent = false) {
  return [name, report, silent](Model& m, auto&&... args) {
    if (silent) return;
    std::string call = name;
    (append_value(call, args), ...);
    reached(m, name, report, std::move(call));
  };
}

SetupServices setup_standins(bool report) {
  SetupServices s;
#define QWM_STANDIN(n) s.n = standin(#n, report)
  QWM_STANDIN(READGENERAL_01_NUM);
  QWM_STANDIN(READ_MESH_FILE);
  QWM_STANDIN(GET_MTRX_BAND);
  QWM_STANDIN(READGENERAL_02_TIME);
  QWM_STANDIN(READGENERAL_03_CPRT);
  QWM_STANDIN(READGENERAL_04_MATRL);
  QWM_STANDIN(READGENERAL_05_SPECIS);
  QWM_STANDIN(READGENERAL_06_RXNET);
  QWM_STANDIN(READGENERAL_07_CM);
  QWM_STANDIN(READGENERAL_08_ZRX_NUM);
  QWM_STANDIN(READGENERAL_09_WTMOL);
  QWM_STANDIN(LNDGEN);
  QWM_STANDIN(CONECT);
  QWM_STANDIN(SURF);
  QWM_STANDIN(PREPOS_01_DCOMP);
  QWM_STANDIN(PREPOS_02_PDCOMP);
  QWM_STANDIN(PREPOS_03_EQV);
  QWM_STANDIN(PREPOS_04_MASSACT);
  QWM_STANDIN(PREPOS_05);
  QWM_STANDIN(PREPOS_06_KM);
  QWM_STANDIN(PREPOS_07_SP);
  QWM_STANDIN(PREPOS_08_IMOBL);
  QWM_STANDIN(FIDAT);
  QWM_STANDIN(FSSDAT);
  QWM_STANDIN(FBCDAT);
  QWM_STANDIN(IDAT);
  QWM_STANDIN(SSDAT);
  QWM_STANDIN(BCDAT);
  QWM_STANDIN(TIDAT);
  QWM_STANDIN(TSSDAT);
  QWM_STANDIN(TBCDAT);
  QWM_STANDIN(RHOMU0);
  QWM_STANDIN(NODVA0);
  QWM_STANDIN(NODVA1);
  QWM_STANDIN(NODVA2);
  QWM_STANDIN(NODVA3);
  QWM_STANDIN(NODVA4);
  QWM_STANDIN(NODVA5);
  QWM_STANDIN(RESTART_SETUP);
  QWM_STANDIN(INPUT_CHEMWOFLOW);
  QWM_STANDIN(FRESH_CPUTIME_RECORD);
  QWM_STANDIN(SETUP_ITER_MESSAGE);
  QWM_STANDIN(GET_OUTPUT_VARIABLE_LIST);
  QWM_STANDIN(PRE_GMECH_LINR);
  QWM_STANDIN(SOILPROPND_LINR);
  QWM_STANDIN(QWM43);
#undef QWM_STANDIN
  return s;
}

ExecutiveServices executive_standins(bool report, bool silent = false) {
  ExecutiveServices s;
#define QWM_STANDIN(n) s.n = standin(#n, report, silent)
  QWM_STANDIN(GET_RUNTIME_RECORD);
  QWM_STANDIN(ITER_COUNTER_GEN);
  QWM_STANDIN(CHK_FOR_BINOUT);
  QWM_STANDIN(OUTPUT_BINARY);
  QWM_STANDIN(RESTART_TIME);
  QWM_STANDIN(EXECUTE_RESTART);
  QWM_STANDIN(INPUT_CHEMWOFLOW);
  QWM_STANDIN(HYDROS);
  QWM_STANDIN(HYDROT);
  QWM_STANDIN(RHOMU0);
  QWM_STANDIN(SROSTR);
  QWM_STANDIN(SPROP);
  QWM_STANDIN(VELT);
  QWM_STANDIN(FSFLOWPRE);
  QWM_STANDIN(CALKD);
  QWM_STANDIN(FSFLOW);
  QWM_STANDIN(FPRINT);
  QWM_STANDIN(FASEMB);
  QWM_STANDIN(FASEMB_LGRN);
  QWM_STANDIN(AFABTA_H);
  QWM_STANDIN(FBCMTRX);
  QWM_STANDIN(FBC);
  QWM_STANDIN(FBC_1);
  QWM_STANDIN(BCPREP);
  QWM_STANDIN(ADVBC_H);
  QWM_STANDIN(NODVA6);
  QWM_STANDIN(NODVA7);
  QWM_STANDIN(NODVA8);
  QWM_STANDIN(QL_LE);
  QWM_STANDIN(GNTRAK_H);
  QWM_STANDIN(INTPK_H);
  QWM_STANDIN(NODVA0);
  QWM_STANDIN(NODVA2);
  QWM_STANDIN(NODVA4);
  QWM_STANDIN(GRDROV);
  QWM_STANDIN(MVELT);
  QWM_STANDIN(GET_DSPLMT_F);
  QWM_STANDIN(MVELT_SP);
  QWM_STANDIN(AFABTA);
  QWM_STANDIN(ADVWRK);
  QWM_STANDIN(DISPT);
  QWM_STANDIN(HEATS);
  QWM_STANDIN(HEATT);
  QWM_STANDIN(TPRINT);
  QWM_STANDIN(PRINTT);
  QWM_STANDIN(CHEMIS);
  QWM_STANDIN(CHEMIS_S);
  QWM_STANDIN(CHEMIT);
  QWM_STANDIN(CHEMIT_S);
  QWM_STANDIN(EQ_RATE_X);
  QWM_STANDIN(SFLOW);
  QWM_STANDIN(SATURATION_FLOW);
  QWM_STANDIN(SATURATION_C);
  QWM_STANDIN(GMECH_LINR);
  QWM_STANDIN(CHEM_VALUES_COUPLED_START);
  QWM_STANDIN(CHEM_VALUES_FULL_START);
  QWM_STANDIN(CHEM_VALUES_STEP);
  QWM_STANDIN(TRANSPORT_START_STATE);
  QWM_STANDIN(INITIAL_CHEMICAL_STATE);
#undef QWM_STANDIN
  return s;
}

}  // namespace

SetupServices recording_services() { return setup_standins(false); }
SetupServices reporting_services() { return setup_standins(true); }
ExecutiveServices recording_executive_services() { return executive_standins(false); }
ExecutiveServices reporting_executive_services() { return executive_standins(true); }
ExecutiveServices silent_executive_services() { return executive_standins(false, true); }

}  // namespace qwm
