// The variable list for an outside viewer: fixed texts, a section per
// active process.
#include <gtest/gtest.h>

#include <string>

#include "output/services.hpp"
#include "output/variable_list.hpp"
#include "output_fixture.hpp"

namespace qwm {
namespace {

using testing::OutputFixture;

// Checks the file that GET_OUTPUT_VARIABLE_LIST writes for the viewer, comparing it as one whole
// string. The constants are the expected sections, and the table test joins them in file order for
// each set of process switches. The other two tests cover a list that cannot be opened and the
// call through the registered setup services.
const std::string kGeo = " Output/Geo\n"
                         "NNP,NDIM,NEL,NIEDIM,MXLVP,XZ(NNP,NDIM),IE(NEL,NIEDIM)\n"
                         "NBNP,NBES\n";
const std::string kFlow =
    "\n Output/Flow\n"
    "DNSTY_F(NNP),VELC_F(NNP),PRESSURE(NNP),TOTALHEAD(NNP),SATURATION(NNP),POROSITY(NNP)\n"
    "NVNPF,RFTYPE_NP(NVNPF,3)\n"
    "DSPLMT_F\n";
const std::string kHeat = "\n Output/Heat\nTEMPERATURE(NNP)\n";
const std::string kChemHead = "\n Output/Chem\n"
                              "NOCM,NOKIV,NOSP,NOEQR,NOKIR,NRXN,LNH,LNE,IOPQWM,IOPCHN\n"
                              "IGSP_CMPSP(NOCM),IGSP_KNTSP(NOKIV),IPHASE(NOSP),SPECNAME(NOSP)\n";
// Expected when IOPQWM is 0 and reactions exist (NRXN of 4 or 2). With NRXN 0, or with IOPQWM 1,
// kSpecies takes its place, and with IOPQWM 3 neither appears. kFlux depends on IOPCHN instead, so
// it can follow the chemistry header directly.
const std::string kFull =
    "CONCEN_TOTAL(NNP,NOCM+NOKIV),CONCEN_DISLV(NNP,NOCM),CONCEN_ADSRB(NNP,NOCM),"
    "CONCEN_PRCIP(NNP,NOCM),CONCEN_SPCIE(NNP,NOSP)\n";
const std::string kSpecies = "CONCEN_SPCIE(NNP,NOSP)\n";
const std::string kFlux = "SP_MASS_FLUX(NNP,NDIM,NOSP)\n";
const std::string kMech =
    "\n Output/Mech\n"
    "DISPLACEMENT(NNP,NDIM),STSS_EFF(NNP,NDIM,NDIM),STSS_TOTAL(NNP,NDIM,NDIM),STSS_PWP(NNP),"
    "STSS_SWLP(NNP),STSS_TERML(NNP),STSS_CHEM(NNP)\n";

TEST(VariableList, SectionsByProcess) {
  struct Case {
    int KMODF, KMODT, KMODC, KMODM, IOPQWM, NRXN, IOPCHN;
    std::string text;
  } cases[] = {
      {0, 0, 0, 0, 0, 0, 0, kGeo},
      {0, 0, 1, 0, 0, 4, 1, kGeo + kChemHead + kFull + kFlux},
      {0, 0, 1, 0, 0, 0, 0, kGeo + kChemHead + kSpecies},
      {0, 0, 1, 0, 1, 4, 0, kGeo + kChemHead + kSpecies},
      {0, 0, 1, 0, 3, 4, 1, kGeo + kChemHead + kFlux},
      {1, 0, 0, 1, 0, 0, 0, kGeo + kFlow + kMech},
      {1, 1, 1, 1, 0, 2, 0, kGeo + kFlow + kHeat + kChemHead + kFull + kMech},
  };
  for (const auto& c : cases) {
    OutputFixture f;
    auto& g = f.m.gen;
    g.KMODF = c.KMODF, g.KMODT = c.KMODT, g.KMODC = c.KMODC, g.KMODM = c.KMODM;
    g.IOPQWM = c.IOPQWM, g.NRXN = c.NRXN, g.IOPCHN = c.IOPCHN;
    // The old text makes the exact comparison also prove that the list is replaced, not appended
    // to.
    testing::write_file(f.t.path() / "Output/Output_variable_list_for_GUI.txt", "an older list\n");
    GET_OUTPUT_VARIABLE_LIST(f.m);
    EXPECT_EQ(f.file("Output/Output_variable_list_for_GUI.txt"), c.text);
    EXPECT_EQ(f.console(), "");
  }
}

TEST(VariableList, UnwritableListStopsNamingIt) {
  OutputFixture f;
  // Without its directory the file cannot be created, which forces the stop that the test catches.
  std::filesystem::remove_all(f.t.path() / "Output");
  const Stop s = testing::stop_of([&] { GET_OUTPUT_VARIABLE_LIST(f.m); });
  EXPECT_NE(s.message().find("Output_variable_list_for_GUI.txt"), std::string::npos);
}

TEST(VariableList, RegisteredInTheSetupTable) {
  OutputFixture f;
  SetupServices s = recording_services();
  ExecutiveServices x = recording_executive_services();
  register_output_services(s, x);
  // Set before the calls, because the loop below expects CPU_time_record.dat to exist.
  f.m.run_records.K_CPUTIME_RECORD = 1;
  s.FRESH_CPUTIME_RECORD(f.m);
  s.SETUP_ITER_MESSAGE(f.m);
  s.GET_OUTPUT_VARIABLE_LIST(f.m);
  // The services started out as recording ones, so an empty log shows that registration replaced
  // all three of the entries called here.
  EXPECT_TRUE(f.m.seam_log.empty());
  for (const char* name :
       {"CPU_time_record.dat", "Iteration_record.dat", "Output_variable_list_for_GUI.txt"})
    EXPECT_TRUE(std::filesystem::exists(f.t.path() / "Output" / name)) << name;
}

}  // namespace
}  // namespace qwm
