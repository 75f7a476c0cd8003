#include "chemistry/solver/contract.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <limits>

#include "setup/chem_services.hpp"

namespace qwm::testing {

namespace {
std::atomic<int> node_counter{0};
}

void ContractNode::build(int rows) {
  const int nosp = static_cast<int>(net_.species.size());
  const int nocm = static_cast<int>(net_.components.size());
  const int neq = static_cast<int>(net_.complexes.size());
  const int nex = static_cast<int>(net_.exchange.size());
  const int nmin = static_cast<int>(net_.minerals.size());
  const int S = nosp + 1, C = nocm + 1, E = neq + nex + nmin + 1;
  int P = 4;
  for (const auto& l : net_.complexes) P = std::max<int>(P, static_cast<int>(l.terms.size()) + 1);
  for (const auto& l : net_.minerals) P = std::max<int>(P, static_cast<int>(l.terms.size()) + 1);
  int T = 4;
  for (const auto& t : net_.totals) T = std::max<int>(T, static_cast<int>(t.size()) + 1);
  if (rows == 0) rows = nocm + neq + nmin + 1;

  auto& ch = m.chem;
  ch.NOSP = nosp;
  ch.NOCM = nocm;
  ch.NOEQR = neq + nex + nmin;
  ch.equilibrium_species = neq;
  ch.exchange_species = nex;
  ch.mineral_species = nmin;
  ch.LNH = net_.LNH;
  ch.water_species = net_.water;
  ch.CUNIT = 1.0;
  m.mx.MXSPC = S;
  m.mx.MXEQS = E;
  m.mx.MXKIR = 1;
  auto& z = m.zrx;
  z.A = 0.5;
  z.B = 1.0;
  z.C = -0.3;
  z.AHMX = 1.0E-2;
  z.AHMN = 1.0E-12;
  z.AEMX = 1.0E+20;
  z.AEMN = 1.0E-20;
  z.OMEGAC = 1.0;
  z.EPSC = 1.0E-10;
  z.NITERC = 50;
  z.NPCYL = 5;
  m.solv.EPSM_C = std::ldexp(1.0, -53);
  m.opt.KSS = 0;
  m.opt.DELT = 1.0;

  for (RArr1* a : {&CNa, &CWa, &CPa, &CNLOGa, &CPLOGa, &CWLOGa, &VJa, &GAMAa, &RATEa, &WTMOLa})
    a->allocate(S);
  for (RArr1* a : {&TOTACa, &TOTDCa, &TOTNAa, &TOTPCa, &TOTSCa, &TMINa, &DTIa}) a->allocate(C);
  for (RArr1* a : {&EKQa, &EKMQRa}) a->allocate(E);
  for (RArr1* a : {&BBKa, &BKMKRa, &FFKa, &FKMKRa, &AAAa, &RRATEa, &PRODFa, &PRODBa, &EKMa,
                   &RAKVPa, &CKIVa, &CKIVPa, &CAP1Aa, &CAP2Aa, &SREAAa, &PSIDAa})
    a->allocate(1);
  REa.allocate(rows);
  ZMa.allocate(rows, rows);
  IPVTa.allocate(rows);
  STCQRa.allocate(P, E);
  MGSQRa.allocate(P, E);
  NSPQRa.allocate(E);
  INIEQa.allocate(E);
  IRXNa.allocate(E, 2);
  AWa.allocate(S, S);
  RATEPa.allocate(2, S);
  for (RArr2* a : {&STCRTa, &STCPDa, &PARLAWa, &DEQSa, &DRXNa, &STCKMa, &SPCKVa, &RXCKVa, &PARUSa})
    a->allocate(1, 1);
  ATEMa.allocate(S, E);
  ATEKa.allocate(S, 1);
  SPCCMa.allocate(T, C);
  MGSCMa.allocate(T, C);
  NSPCMa.allocate(C);
  for (IArr1* a : {&ICELIa, &JEQNa, &JEQNFa, &IWKa, &IDRANKa, &IONEXa}) a->allocate(S);
  for (IArr1* a : {&INDPSa, &IAPa, &INDTBa, &ISEQMIa}) a->allocate(nmin + 1);
  RIAPa.allocate(nmin + 1);
  ITCPSa.allocate(nmin + 2);
  for (IArr1* a : {&ISCMIa, &IDOLDa, &IDNEWa, &ICMNa}) a->allocate(C);
  ISEQVIa.allocate(neq + 1);
  ISEQXIa.allocate(nex + 1);
  for (IArr1* a : {&NSPRTa, &NSPPDa, &KRTYPa, &NSPLAWa, &NSPKMa, &KIa, &ISKISIa,
                   &ISEQSIa, &NKRKVa, &NOMZIa, &LNOAa, &LNBAa, &NSPUSa, &NSPUS1a})
    a->allocate(1);
  INDTCa.allocate(C);
  ISCNa.allocate(S, 5);
  for (IArr2* a : {&MGSRTa, &MGSPDa, &IGSLAWa, &MGSKMa, &MGSKVa, &MGRKVa, &MGSZIa, &MGSUSa,
                   &MGSUS1a})
    a->allocate(1, 1);
  NSPKVa.allocate(1, 2);
  IWK2a.allocate(C, S);
  MCMPRDa.allocate(C, 2);
  SPECNa.allocate(S);

  for (int s = 1; s <= nosp; ++s) {
    ISCNa(s, 1) = net_.species[s - 1].first;
    ISCNa(s, 2) = 1;
    VJa(s) = net_.species[s - 1].second;
    SPECNa(s) = "SPECIES " + std::to_string(s);
  }
  if (net_.water != 0) {
    ISCNa(net_.water, 3) = 3;
    WTMOLa(net_.water) = 1.0;
  }
  for (int k = 1; k <= nocm; ++k) {
    const int s = net_.components[k - 1];
    ISCMIa(k) = s;
    ISCNa(s, 4) = 1;
    ISCNa(s, 5) = k;
    const auto& t = net_.totals[k - 1];
    NSPCMa(k) = static_cast<int>(t.size());
    for (int j = 1; j <= NSPCMa(k); ++j) {
      MGSCMa(j, k) = t[j - 1].first;
      SPCCMa(j, k) = t[j - 1].second;
    }
  }
  auto put_law = [&](int row, const ContractLaw& l) {
    EKQa(row) = std::pow(10.0, l.log10K);
    NSPQRa(row) = static_cast<int>(l.terms.size());
    for (int j = 1; j <= NSPQRa(row); ++j) {
      MGSQRa(j, row) = l.terms[j - 1].first;
      STCQRa(j, row) = l.terms[j - 1].second;
    }
  };
  for (int k = 1; k <= neq; ++k) {
    const ContractLaw& l = net_.complexes[k - 1];
    ISEQVIa(k) = l.species;
    ISCNa(l.species, 4) = 3;
    ISCNa(l.species, 5) = k;
    put_law(k, l);
  }
  for (int k = 1; k <= nex; ++k) {
    const ContractLaw& l = net_.exchange[k - 1];
    ISEQXIa(k) = l.species;
    ISCNa(l.species, 4) = 5;
    ISCNa(l.species, 5) = k;
    put_law(neq + k, l);
  }
  for (int k = 1; k <= nmin; ++k) {
    const ContractLaw& l = net_.minerals[k - 1];
    ISEQMIa(k) = l.species;
    ISCNa(l.species, 4) = 4;
    ISCNa(l.species, 5) = k;
    put_law(neq + nex + k, l);
  }

  c.CN = &CNa;
  c.CW = &CWa;
  c.CP = &CPa;
  c.CNLOG = &CNLOGa;
  c.CPLOG = &CPLOGa;
  c.CWLOG = &CWLOGa;
  c.ISCN = &ISCNa;
  c.VJ = &VJa;
  c.GAMA = &GAMAa;
  c.TOTAC = &TOTACa;
  c.ICELI = &ICELIa;
  c.RATE = &RATEa;
  c.SPECN = &SPECNa;
  c.WTMOL = &WTMOLa;
  c.NSPQR = &NSPQRa;
  c.STCQR = &STCQRa;
  c.MGSQR = &MGSQRa;
  c.EKQ = &EKQa;
  c.EKMQR = &EKMQRa;
  c.INIEQ = &INIEQa;
  c.IRXN = &IRXNa;
  c.INDPS = &INDPSa;
  c.ITCPS = &ITCPSa;
  c.RIAP = &RIAPa;
  c.IAP = &IAPa;
  c.INDTB = &INDTBa;
  c.AW = &AWa;
  c.RATEP = &RATEPa;
  c.ZM = &ZMa;
  c.RE = &REa;
  c.IPVT = &IPVTa;
  c.TOTDC = &TOTDCa;
  c.TOTNA = &TOTNAa;
  c.TOTPC = &TOTPCa;
  c.TOTSC = &TOTSCa;
  c.NSPRT = &NSPRTa;
  c.NSPPD = &NSPPDa;
  c.KRTYP = &KRTYPa;
  c.MGSRT = &MGSRTa;
  c.MGSPD = &MGSPDa;
  c.STCRT = &STCRTa;
  c.STCPD = &STCPDa;
  c.BBK = &BBKa;
  c.BKMKR = &BKMKRa;
  c.FFK = &FFKa;
  c.FKMKR = &FKMKRa;
  c.AAA = &AAAa;
  c.RRATE = &RRATEa;
  c.PRODF = &PRODFa;
  c.PRODB = &PRODBa;
  c.NSPLAW = &NSPLAWa;
  c.IGSLAW = &IGSLAWa;
  c.PARLAW = &PARLAWa;
  c.DEQS = &DEQSa;
  c.DRXN = &DRXNa;
  c.NSPKM = &NSPKMa;
  c.STCKM = &STCKMa;
  c.MGSKM = &MGSKMa;
  c.EKM = &EKMa;
  c.KI = &KIa;
  c.JEQN = &JEQNa;
  c.JEQNF = &JEQNFa;
  c.ISCMI = &ISCMIa;
  c.ISEQVI = &ISEQVIa;
  c.ISEQMI = &ISEQMIa;
  c.ISKISI = &ISKISIa;
  c.ISEQXI = &ISEQXIa;
  c.ISEQSI = &ISEQSIa;
  c.NSPCM = &NSPCMa;
  c.MGSCM = &MGSCMa;
  c.SPCCM = &SPCCMa;
  c.NSPKV = &NSPKVa;
  c.INDTC = &INDTCa;
  c.MGSKV = &MGSKVa;
  c.SPCKV = &SPCKVa;
  c.NKRKV = &NKRKVa;
  c.MGRKV = &MGRKVa;
  c.RXCKV = &RXCKVa;
  c.RAKVP = &RAKVPa;
  c.CKIV = &CKIVa;
  c.CKIVP = &CKIVPa;
  c.TMIN = &TMINa;
  c.DTI = &DTIa;
  c.IDOLD = &IDOLDa;
  c.IDNEW = &IDNEWa;
  c.IWK = &IWKa;
  c.IWK2 = &IWK2a;
  c.IDRANK = &IDRANKa;
  c.ICMN = &ICMNa;
  c.ATEM = &ATEMa;
  c.ATEK = &ATEKa;
  c.MCMPRD = &MCMPRDa;
  c.NOMZI = &NOMZIa;
  c.MGSZI = &MGSZIa;
  c.IONEX = &IONEXa;
  c.CAP1A = &CAP1Aa;
  c.CAP2A = &CAP2Aa;
  c.SREAA = &SREAAa;
  c.LNOA = &LNOAa;
  c.LNBA = &LNBAa;
  c.PSIDA = &PSIDAa;
  c.NSPUS = &NSPUSa;
  c.MGSUS = &MGSUSa;
  c.PARUS = &PARUSa;
  c.MGSUS1 = &MGSUS1a;
  c.NSPUS1 = &NSPUS1a;
  c.ISOLVR = &ISOLVR;
  c.NP = 1;
  c.ITM = -1;
  c.MAXNP = 2;

  print_path_ = (std::filesystem::temp_directory_path() /
                 ("qwm_solver_" + std::to_string(::getpid()) + "_" +
                  std::to_string(node_counter++) + ".out"))
                    .string();
  m.fid.IUNIT_PRINT = 7;
  m.io.units.open(7, print_path_, true);
  m.csvc = recording_chemistry_services();
  register_solver_services(m.csvc);
  install_contract();
}

void ContractNode::install_contract() {
  m.spw.RESIDU = [this](Model&, SpeciationCall&, double) { residual(0); };
  m.spw.RESIDU_FUL = [this](Model&, SpeciationCall&, double) { residual(1); };
  m.spw.RESIDU_LOG = [this](Model&, SpeciationCall&, double) { residual(2); };
  m.csvc.JACOB = [this](Model&, SpeciationCall&, double) { jacobian(0); };
  m.csvc.JACOB_FUL = [this](Model&, SpeciationCall&, double) { jacobian(1); };
  m.csvc.JACOB_LOG = [this](Model&, SpeciationCall&, double) { jacobian(2); };
}

double ContractNode::law_value(int law) const {
  double p = EKMQRa(law);
  for (int j = 1; j <= NSPQRa(law); ++j) p *= std::pow(CWa(MGSQRa(j, law)), STCQRa(j, law));
  return p;
}

double ContractNode::law_derivative(int law, int u) const {
  bool in = false;
  double p = EKMQRa(law);
  for (int j = 1; j <= NSPQRa(law); ++j) {
    const int s = MGSQRa(j, law);
    const double a = STCQRa(j, law);
    if (s == u) {
      in = true;
      p *= a * std::pow(CWa(s), a - 1.0);
    } else {
      p *= std::pow(CWa(s), a);
    }
  }
  return in ? p : 0.0;
}

double ContractNode::value(int s, bool full) const {
  if (s == m.chem.LNH) return CWa(s) / GAMAa(s);
  if (ISCNa(s, 4) == 3 && !full) return law_value(ISCNa(s, 5));
  return CWa(s);
}

double ContractNode::value_derivative(int s, int u, bool full) const {
  if (s == u) return s == m.chem.LNH ? 1.0 / GAMAa(s) : 1.0;
  if (ISCNa(s, 4) == 3 && !full) return law_derivative(ISCNa(s, 5), u);
  return 0.0;
}

int ContractNode::column_species(int col, bool full) const {
  const int nocm = m.chem.NOCM;
  if (col <= nocm) return ISCMIa(col);
  if (full && col <= nocm + m.chem.equilibrium_species) return ISEQVIa(col - nocm);
  const IArr1& J = full ? JEQNFa : JEQNa;
  for (int k = 1; k <= m.chem.mineral_species; ++k)
    if (J(ISEQMIa(k)) == col) return ISEQMIa(k);
  return 0;
}

void ContractNode::residual(int form) {
  const bool full = form == 1;
  const int nocm = m.chem.NOCM, neq = m.chem.equilibrium_species;
  for (int r = 1; r <= REa.extent(1); ++r) REa(r) = 0.0;
  for (int k = 1; k <= nocm; ++k) {
    const int s = ISCMIa(k);
    if (held(s)) continue;
    double sum = 0.0;
    for (int j = 1; j <= NSPCMa(k); ++j) sum += SPCCMa(j, k) * value(MGSCMa(j, k), full);
    REa(k) = TOTACa(k) - sum;
  }
  if (full)
    for (int k = 1; k <= neq; ++k) {
      const int x = ISEQVIa(k);
      if (!held(x)) REa(nocm + k) = CWa(x) - law_value(k);
    }
  const IArr1& J = full ? JEQNFa : JEQNa;
  for (int k = 1; k <= m.chem.mineral_species; ++k)
    if (INDPSa(k) != 0) REa(J(ISEQMIa(k))) = 1.0 - law_value(neq + m.chem.exchange_species + k);
  if (++evaluations == nan_at) REa(1) = std::numeric_limits<double>::quiet_NaN();
}

void ContractNode::jacobian(int form) {
  const bool full = form == 1;
  const int nocm = m.chem.NOCM, neq = m.chem.equilibrium_species;
  for (int j = 1; j <= ZMa.extent(2); ++j)
    for (int i = 1; i <= ZMa.extent(1); ++i) ZMa(i, j) = 0.0;
  const int N = nocm + (full ? neq : 0) + c.NPRECI;
  for (int col = 1; col <= N; ++col) {
    const int u = column_species(col, full);
    const double scale = form == 2 ? CWa(u) * std::log(10.0) : 1.0;
    for (int k = 1; k <= nocm; ++k) {
      if (held(ISCMIa(k))) {
        ZMa(k, col) = k == col ? 1.0 : 0.0;
        continue;
      }
      double d = 0.0;
      for (int j = 1; j <= NSPCMa(k); ++j) d -= SPCCMa(j, k) * value_derivative(MGSCMa(j, k), u, full);
      ZMa(k, col) = d * scale;
    }
    if (full)
      for (int k = 1; k <= neq; ++k) {
        const int x = ISEQVIa(k), row = nocm + k;
        if (held(x)) {
          ZMa(row, col) = row == col ? 1.0 : 0.0;
          continue;
        }
        ZMa(row, col) = ((u == x ? 1.0 : 0.0) - law_derivative(k, u)) * scale;
      }
    const IArr1& J = full ? JEQNFa : JEQNa;
    for (int k = 1; k <= m.chem.mineral_species; ++k)
      if (INDPSa(k) != 0)
        ZMa(J(ISEQMIa(k)), col) = -law_derivative(neq + m.chem.exchange_species + k, u) * scale;
  }
}

}  // namespace qwm::testing
