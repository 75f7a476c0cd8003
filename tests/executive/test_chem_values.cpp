// Chemistry boundary and source values of the three editions, on recording
// totals routines: which kinds are evaluated and totalled, what is cleared,
// the extra source slots, the equilibrium-row totals of the steps, and what
// the Dirichlet totals write into the nodal totals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exec_fixture.hpp"
#include "setup/condition_counts.hpp"
#include "setup/model.hpp"

namespace qwm {
namespace {

std::string num(double v) { return std::to_string(static_cast<long long>(v)); }

// Two species, two components and one kinetic variable; one entry of every
// kind with one profile of two points (times 0 and 10) per chemical:
// chemical I of the kind with base b has values b + I and b + I + 10, so at
// time 5 it is b + I + 5.  Chemical 1 is listed for every kind, chemical 2
// for none.  Every current value starts at 99.  The totals routines are
// recording fakes that log the current values they see.
struct ValuesFixture {
  testing::ExecFixture f{1};
  Model& m = f.m;
  ChemState& ch = m.state.chem;
  std::vector<std::string> log;

  ValuesFixture() {
    m.chem_counts.NOSP = m.gen.NOSP = 2;
    m.chem_counts.NOCM = m.gen.NOCM = 2;
    m.chem_counts.NOKIV = m.gen.NOKIV = 1;
    auto& bc_counts = m.chem_condition_counts;
    bc_counts.NSELC = bc_counts.NWNPC = bc_counts.NDNPC = bc_counts.NVESC = bc_counts.NCESC =
        bc_counts.NNESC = 1;
    bc_counts.NSPRC = bc_counts.NWPRC = bc_counts.NDPRC = bc_counts.NVPRC = bc_counts.NCPRC =
        bc_counts.NNPRC = 1;
    bc_counts.NSDPC = bc_counts.NWDPC = bc_counts.NDDPC = bc_counts.NVDPC = bc_counts.NCDPC =
        bc_counts.NNDPC = 2;
    kind(ch.SOS, ch.TSOSF, ch.SOSF, ch.ISTYP, ch.IWKS, 100.0, 4);
    kind(ch.WSS, ch.TWSSF, ch.WSSF, ch.IWTYP, ch.IWKW, 200.0, 4);
    kind(ch.CDB, ch.TCDBF, ch.CDBF, ch.IDTYP, ch.IWKD, 300.0, 2);
    kind(ch.CVB, ch.TCVBF, ch.CVBF, ch.IVTYP, ch.IWKV, 400.0, 2);
    kind(ch.CCB, ch.TCCBF, ch.CCBF, ch.ICTYP, ch.IWKC, 500.0, 2);
    kind(ch.CNB, ch.TCNBF, ch.CNBF, ch.INTYP, ch.IWKN, 600.0, 2);
    // Profile 2 of an extra slot is never in use.
    ch.SOS(2, 3) = 77.0;
    ch.NPDB(1) = 3;

    auto table = [this](const RArr2& C) -> std::string {
      if (&C == &ch.SCOLD) return "SCOLD";
      if (&C == &ch.WCOLD) return "WCOLD";
      if (&C == &ch.SCOLDR) return "SCOLDR";
      if (&C == &ch.WCOLDR) return "WCOLDR";
      if (&C == &ch.CVBV) return "CVBV";
      if (&C == &ch.CCBD) return "CCBD";
      if (&C == &ch.CNBN) return "CNBN";
      return "?";
    };
    auto rec = [this, table](std::string name) {
      return [this, table, name](Model&, int e, const RArr2& CP, const IArr2& ID, RArr2& C) {
        log.push_back(name + " " + table(C) + " " + std::to_string(e) + " " + num(CP(ID(e, 1), 1)) +
                      " " + num(CP(ID(e, 2), 2)));
      };
    };
    m.chemistry_services.TOTAL_SS = rec("TOTAL_SS");
    m.chemistry_services.TOTALEV_SS = rec("TOTALEV_SS");
    m.chemistry_services.TOTAL_VB = rec("TOTAL_VB");
    m.chemistry_services.TOTAL_CNB = rec("TOTAL_CNB");
    // Dirichlet: the mobile part 10 K + the chemical-1 value, and TD 500 + K.
    m.chemistry_services.TOTAL_DB = [this](Model&, int e) {
      const double v = ch.CDB(ch.IDTYP(e, 1), 1);
      log.push_back("TOTAL_DB " + std::to_string(e) + " " + num(v) + " " +
                    num(ch.CDB(ch.IDTYP(e, 2), 2)));
      for (int K = 1; K <= 3; ++K) {
        ch.CDBD(e, K) = 10.0 * K + v;
        ch.TD(e, K) = 500.0 + K;
      }
    };
  }

  // One kind: chemicals 1..nchem get profile 1 at entry 1; chemical 1 is
  // listed.
  void kind(RArr2& cur, RArr3& times, RArr3& values, IArr2& ptype, IArr1& listed, double base,
            int nchem) {
    for (int I = 1; I <= nchem; ++I) {
      times(1, 1, I) = 0.0;
      times(2, 1, I) = 10.0;
      values(1, 1, I) = base + I;
      values(2, 1, I) = base + I + 10.0;
      ptype(1, I) = 1;
      for (int p = 1; p <= 3; ++p) cur(p, I) = 99.0;
    }
    listed(1) = 1;
    listed(2) = 0;
  }
};

TEST(ChemValues, EditionsTable) {
  struct Case {
    ChemValues v;
    std::vector<std::string> log;
    double extra_slot;   // SOS(1, NOSP + 1) afterwards
    double side_value;   // CVB(1, 2): cleared (0) or untouched (99)
    double tp3, tw1;     // TP(3, 3) (type 3) and TW(3, 1) at the Dirichlet node
    bool mobile_copies;  // CMINER from CP and C from COLD
  } cases[] = {
      {ChemValues::coupled_start,
       {"TOTAL_SS SCOLD 1 106 0", "TOTAL_SS WCOLD 1 206 0", "TOTAL_DB 1 306 0"},
       99.0,
       99.0,
       339.0,
       319.0,
       true},
      {ChemValues::full_start,
       {"TOTAL_SS SCOLD 1 106 0", "TOTAL_SS WCOLD 1 206 0", "TOTAL_VB CVBV 1 406 0",
        "TOTAL_CNB CCBD 1 506 0", "TOTAL_CNB CNBN 1 606 0", "TOTAL_DB 1 306 0"},
       108.0,
       0.0,
       339.0,
       8.0,
       false},
      {ChemValues::step,
       {"TOTAL_SS SCOLD 1 106 0", "TOTALEV_SS SCOLDR 1 106 0", "TOTAL_SS WCOLD 1 206 0",
        "TOTALEV_SS WCOLDR 1 206 0", "TOTAL_VB CVBV 1 406 0", "TOTAL_CNB CCBD 1 506 0",
        "TOTAL_CNB CNBN 1 606 0", "TOTAL_DB 1 306 0"},
       108.0,
       0.0,
       7.0,
       319.0,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.v));
    ValuesFixture x;
    auto& ch = x.ch;
    // Transport types: 2 (mobile once per step), 0 (immobile), 3 (immobile
    // kinetic variable).
    ch.INDTC(1) = 2;
    ch.INDTC(2) = 0;
    ch.INDTC(3) = 3;
    ch.ISCN(2, 1) = 4;  // species 2 a mineral
    for (int N = 1; N <= x.m.gen.NNP; ++N) {
      ch.CP(N, 1) = -3.0;
      ch.CP(N, 2) = 0.5 * N;
      ch.CMINER(N, 1) = -4.0;
      for (int K = 1; K <= 3; ++K) {
        ch.TP(N, K) = 7.0;
        ch.TW(N, K) = 8.0;
        ch.SOLD(N, K) = 1.0;
        ch.POLD(N, K) = 2.0;
        ch.COLD(N, K) = 10.0 * N + K;
        ch.C(N, K) = -1.0;
      }
    }
    CHEM_VALUES(x.m, c.v, 5.0);
    EXPECT_EQ(x.log, c.log);

    // The listed chemical of sources, wells and Dirichlet nodes; the
    // unlisted one cleared.
    EXPECT_EQ(ch.SOS(1, 1), 106.0);
    EXPECT_EQ(ch.WSS(1, 1), 206.0);
    EXPECT_EQ(ch.CDB(1, 1), 306.0);
    EXPECT_EQ(ch.SOS(1, 2), 0.0);
    EXPECT_EQ(ch.CDB(1, 2), 0.0);
    EXPECT_EQ(ch.SOS(1, 3), c.extra_slot);
    EXPECT_EQ(ch.SOS(2, 3), 77.0);
    EXPECT_EQ(ch.CVB(1, 2), c.side_value);

    // Dirichlet node 3: type 2 always prescribed (immobile parts kept),
    // type 0 never, type 3 only at the start; TD holds the imposed total.
    EXPECT_EQ(ch.TP(3, 1), 1.0 + 2.0 + 316.0);
    EXPECT_EQ(ch.TD(1, 1), 319.0);
    EXPECT_EQ(ch.TP(3, 2), 7.0);
    EXPECT_EQ(ch.TD(1, 2), 502.0);
    EXPECT_EQ(ch.TP(3, 3), c.tp3);
    EXPECT_EQ(ch.TD(1, 3), c.tp3 == 7.0 ? 503.0 : c.tp3);
    EXPECT_EQ(ch.TW(3, 1), c.tw1);
    EXPECT_EQ(ch.TP(2, 1), 7.0);  // other nodes untouched

    EXPECT_EQ(ch.CMINER(2, 2), c.mobile_copies ? 1.0 : 0.0);
    EXPECT_EQ(ch.CMINER(2, 1), -4.0);  // not a mineral
    EXPECT_EQ(ch.C(4, 3), c.mobile_copies ? 43.0 : -1.0);
  }
}

// Without reactions a Dirichlet node takes TD whole into TP and TW; the
// coupled start only for the components.
TEST(ChemValues, WithoutReactionsDirichletTakesEntryTotals) {
  for (auto v : {ChemValues::coupled_start, ChemValues::full_start, ChemValues::step}) {
    SCOPED_TRACE(static_cast<int>(v));
    ValuesFixture x;
    auto& ch = x.ch;
    x.m.gen.IOPQWM = 1;
    for (int K = 1; K <= 3; ++K) ch.TP(3, K) = ch.TW(3, K) = 7.0;
    ch.C(1, 1) = -1.0;
    CHEM_VALUES(x.m, v, 5.0);
    const double kinetic = v == ChemValues::coupled_start ? 7.0 : 503.0;
    EXPECT_EQ(ch.TP(3, 1), 501.0);
    EXPECT_EQ(ch.TW(3, 2), 502.0);
    EXPECT_EQ(ch.TP(3, 3), kinetic);
    EXPECT_EQ(ch.TW(3, 3), kinetic);
    EXPECT_EQ(ch.C(1, 1), -1.0);  // no mobile copies without reactions
  }
}

// Two Dirichlet entries on one node: the later decides.  A kind without
// entries is neither evaluated nor totalled (its totals kept, its values
// cleared); a time outside every profile segment gives 0.
TEST(ChemValues, LaterEntryWinsEmptyKindsKeepTotals) {
  ValuesFixture x;
  auto& ch = x.ch;
  auto& bc_counts = x.m.chem_condition_counts;
  bc_counts.NDNPC = 2;
  bc_counts.NDPRC = 2;
  ch.NPDB(2) = 3;
  for (int I = 1; I <= 2; ++I) {
    ch.TCDBF(1, 2, I) = 0.0;
    ch.TCDBF(2, 2, I) = 30.0;
    ch.CDBF(1, 2, I) = 900.0;
    ch.CDBF(2, 2, I) = 900.0;
    ch.IDTYP(2, I) = 2;
  }
  ch.INDTC(1) = 1;
  bc_counts.NSELC = 0;
  bc_counts.NVESC = 0;
  ch.SCOLD(1, 1) = 55.0;
  ch.CVBV(1, 1) = 56.0;
  CHEM_VALUES(x.m, ChemValues::step, 20.0);
  EXPECT_EQ(x.log, (std::vector<std::string>{"TOTAL_SS WCOLD 1 0 0", "TOTALEV_SS WCOLDR 1 0 0",
                                             "TOTAL_CNB CCBD 1 0 0", "TOTAL_CNB CNBN 1 0 0",
                                             "TOTAL_DB 1 0 0", "TOTAL_DB 2 900 0"}));
  EXPECT_EQ(ch.TP(3, 1), 910.0);  // SOLD, POLD are 0 here
  EXPECT_EQ(ch.SCOLD(1, 1), 55.0);
  EXPECT_EQ(ch.CVBV(1, 1), 56.0);
  EXPECT_EQ(ch.SOS(1, 1), 0.0);
  EXPECT_EQ(ch.CVB(1, 1), 0.0);
  EXPECT_EQ(ch.SOS(1, 3), 0.0);  // extra slot cleared, not evaluated
}

}  // namespace
}  // namespace qwm
