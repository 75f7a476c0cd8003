/*
 * Gathers the whole list in one string and writes the file once at the end, so a stop before that
 * point leaves it untouched. The geometry section is unconditional; flow, heat, chemistry and
 * mechanics follow in fixed order, each when its module switch equals 1. The model is only read.
 */
#include "output/variable_list.hpp"

#include <string>

#include "core/format.hpp"
#include "core/io.hpp"
#include "core/stop.hpp"
#include "output/restart.hpp"
#include "output/run_records.hpp"

namespace qwm {

void GET_OUTPUT_VARIABLE_LIST(Model& m) {
  const auto& g = m.gen;
  const auto& d = m.dirs;
  std::string text;
  auto line = [&](std::string_view l) {
    text += l;
    text += '\n';
  };
  // A blank line precedes each section except the geometry folder, which opens the file.
  auto folder = [&](const std::string& name, bool section) {
    if (section) line("");
    line(list_format({std::string_view(name)}));
  };
  folder(d.GEONAME, false);
  line("NNP,NDIM,NEL,NIEDIM,MXLVP,XZ(NNP,NDIM),IE(NEL,NIEDIM)");
  line("NBNP,NBES");
  if (g.KMODF == 1) {
    folder(d.FLOWNAME, true);
    line("DNSTY_F(NNP),VELC_F(NNP),PRESSURE(NNP),TOTALHEAD(NNP),SATURATION(NNP),POROSITY(NNP)");
    line("NVNPF,RFTYPE_NP(NVNPF,3)");
    line("DSPLMT_F");
  }
  if (g.KMODT == 1) {
    folder(d.HEATNAME, true);
    line("TEMPERATURE(NNP)");
  }
  if (g.KMODC == 1) {
    folder(d.CHEMNAME, true);
    line("NOCM,NOKIV,NOSP,NOEQR,NOKIR,NRXN,LNH,LNE,IOPQWM,IOPCHN");
    line("IGSP_CMPSP(NOCM),IGSP_KNTSP(NOKIV),IPHASE(NOSP),SPECNAME(NOSP)");
    // NRXN matters only with IOPQWM 0: non-zero lists the totals and their parts as well, zero
    // only the species. Other values than 0 and 1 add no concentration line.
    if (g.IOPQWM == 0 && g.NRXN != 0)
      line("CONCEN_TOTAL(NNP,NOCM+NOKIV),CONCEN_DISLV(NNP,NOCM),CONCEN_ADSRB(NNP,NOCM),"
           "CONCEN_PRCIP(NNP,NOCM),CONCEN_SPCIE(NNP,NOSP)");
    else if (g.IOPQWM == 1 || (g.IOPQWM == 0 && g.NRXN == 0))
      line("CONCEN_SPCIE(NNP,NOSP)");
    if (g.IOPCHN == 1) line("SP_MASS_FLUX(NNP,NDIM,NOSP)");
  }
  if (g.KMODM == 1) {
    folder(d.MECHNAME, true);
    line("DISPLACEMENT(NNP,NDIM),STSS_EFF(NNP,NDIM,NDIM),STSS_TOTAL(NNP,NDIM,NDIM),STSS_PWP(NNP),"
         "STSS_SWLP(NNP),STSS_TERML(NNP),STSS_CHEM(NNP)");
  }
  const std::string path = d.OUTPUTDIR + "Output_variable_list_for_GUI.txt";
  OutFile out;
  out.open(path, OutFile::Mode::fresh);
  out.put(text);
  out.close();
}


}  // namespace qwm
