/*
 * Sizes the result arrays that binary output copies from the model state. output_group_sizes takes
 * a snapshot of the shared counts, and each ALLOC routine shapes one group from that snapshot.
 * Every ALLOC routine goes through claim first, so a repeated call stops before it touches an
 * array.
 */
#include "setup/output_groups.hpp"

#include <string>

#include "core/stop.hpp"
#include "setup/model.hpp"

namespace qwm {
namespace {

// Tests and raises the group's own flag. The flag goes up before the first allocation, so a group
// whose allocation throws part-way still counts as claimed.
void claim(bool& allocated, const char* group) {
  if (allocated) {
    throw Stop(std::string("Attempting to allocate already allocated array of ") + group);
  }
  allocated = true;
}

}  // namespace

void ALLOC_FLOW_VAR_MAIN(FLOW_VARIABLES& v, const OutputGroupSizes& n) {
  claim(v.allocated, "FLOW_VARIABLES");
  v.DNSTY_F_ELE.allocate(n.NEL, n.MXLVP);
  v.DNSTY_F.allocate(n.NNP);
  v.VELC_F.allocate(n.NNP, n.NDIM);
  v.PRESSURE.allocate(n.NNP);
  v.TOTALHEAD.allocate(n.NNP);
  v.RFTYPE_NP.allocate(n.NVNPF, 3);
}

void ALLOC_SUBFLOW_VAR_MAIN(SUBFLOW_VARIABLES& v, const OutputGroupSizes& n) {
  claim(v.allocated, "SUBFLOW_VARIABLES");
  v.MOISTURECONTENT_EFF.allocate(n.NEL, n.MXLVP);
  v.MOISTURECONTENT_EL.allocate(n.NEL, n.MXLVP);
  v.unused_nodal.allocate(n.NNP);
  v.SATURATION.allocate(n.NNP);
  v.POROSITY.allocate(n.NNP);
}

void ALLOC_TMPTR_VAR_MAIN(THERMAL_VARIABLES& v, const OutputGroupSizes& n) {
  claim(v.allocated, "THERMAL_VARIABLES");
  v.TEMPERATURE.allocate(n.NNP);
}

void ALLOC_CHEM_VAR_MAIN(CHEMISTRY_VARIABLES& v, const OutputGroupSizes& n) {
  claim(v.allocated, "CHEMISTRY_VARIABLES");
  v.SPECNAME.allocate(n.NOSP);
  v.IPHASE.allocate(n.NOSP);
  v.IGSP_CMPSP.allocate(n.NOCM);
  v.IGSP_KNTSP.allocate(n.NOKIV);
  // One column per transported variable: with NOCM = 5 and NOKIV = 2 there are 7, the kinetic
  // variables in columns 6 and 7.
  v.CONCEN_TOTAL.allocate(n.NNP, ModelState::add32(n.NOCM, n.NOKIV));
  v.CONCEN_DISLV.allocate(n.NNP, n.NOCM);
  v.CONCEN_ADSRB.allocate(n.NNP, n.NOCM);
  v.CONCEN_PRCIP.allocate(n.NNP, n.NOCM);
  v.CONCEN_SPCIE.allocate(n.NNP, n.NOSP);
  v.SP_MASS_FLUX.allocate(n.NNP, n.NDIM, n.NOSP);
}

void ALLOC_MECH_VAR_MAIN(GEOMECHANIC_VARIABLES& v, const OutputGroupSizes& n) {
  claim(v.allocated, "GEOMECHANIC_VARIABLES");
  v.DISPLACEMENT.allocate(n.NNP, n.NDIM);
  v.STSS_EFF.allocate(n.NNP, n.NDIM, n.NDIM);
  v.STSS_TOTAL.allocate(n.NNP, n.NDIM, n.NDIM);
  v.STSS_PWP.allocate(n.NNP);
  v.STSS_SWLP.allocate(n.NNP);
  v.STSS_TERML.allocate(n.NNP);
  v.STSS_CHEM.allocate(n.NNP);
}

// Returns values, not references, so counts changed later do not reach n. MODULARIZED_SETUP must
// therefore fill NVNPF, NOCM, NOKIV and NOSP in g before calling this.
OutputGroupSizes output_group_sizes(const GENERAL_VARIABLES& g) {
  OutputGroupSizes n;
  n.NNP = g.NNP;
  n.NEL = g.NEL;
  n.NDIM = g.NDIM;
  n.MXLVP = g.MXLVP;
  n.NVNPF = g.NVNPF;
  n.NOCM = g.NOCM;
  n.NOKIV = g.NOKIV;
  n.NOSP = g.NOSP;
  return n;
}

}  // namespace qwm
