// The flow printout: budget table, rainfall-seepage block and the node and
// element tables, as far as the print level asks.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/format.hpp"
#include "flow/drivers/budget.hpp"
#include "flow/boundary/kinds.hpp"
#include "flow/drivers/flow_drivers.hpp"
#include "setup/model.hpp"
#include "setup/printout.hpp"
#include "setup/state/flow_boundary.hpp"
#include "setup/state/mesh.hpp"

namespace qwm {

namespace {

// The labels of the budget rows: the boundary kinds' rows as the kinds'
// table names them, then the rows of the whole region.
struct RowLabels {
  std::array<const char*, 10> text{};
  constexpr RowLabels() {
    for (const flow_boundary::FlowKindRow& k : flow_boundary::kFlowKinds) {
      text[static_cast<std::size_t>(k.budget_out - 1)] = k.out_label;
      text[static_cast<std::size_t>(k.budget_in - 1)] = k.in_label;
    }
    text[6] = "  7. NET FLOW THROUGH ENTIRE BOUNDARY  .";
    text[7] = "  8. ARTIFICIAL SOURCES/SINKS . . . .   ";
    text[8] = "  9. INCREASE IN WATER CONTENT . . . . .";
  }
};
constexpr RowLabels kRowLabels;
static_assert(
    [] {
      for (const char* t : RowLabels{}.text)
        if (t == nullptr) return false;
      return true;
    }(),
    "every budget row has a label");

constexpr const char* kFmtBudgetHead =
    "(1X,' TABLE OF SYSTEM-FLOW PARAMETERS',2X,'TABLE: ',I4,'.. AT TIME =',1PD12.4/"
    "'  (DELT =',D12.4,')',' ITIM=',I4//"
    "5X,' TYPE OF FLOW',2X,'RATE(L**3/T/L)',3X,'INC. FLOW(L**3/L)',4X,'TOTAL FLOW(L**3/L)')";
constexpr const char* kFmtBudgetRow = "(5X,A40,1PE10.2,1X,E10.2,1X,E10.2)";
// Lines of this program below the rows: the water stored in the region (in
// the total column) and the discrepancy of the balance in per cent of the
// larger of entry and exit (the step's rates against the largest rate of the
// run so far, then the totals).
constexpr const char* kStoredLabel = "     WATER STORED ABOVE THE RESIDUAL . .";
constexpr const char* kDiscrepancyLabel = "     BALANCE DISCREPANCY (PER CENT)  . .";
// The change of stored water by which the initial state's held nodes (set to
// their boundary values) differ from the deck's heads; printed while the
// totals count from that initial state.
constexpr const char* kHeldLabel = "     INCREASE AT T = 0 BY HELD NODES . .";
constexpr const char* kFmtStoredRow = "(5X,A40,22X,1PE10.2)";
constexpr const char* kFmtDiscrepancyRow = "(5X,A40,1PE10.2,12X,E10.2)";
constexpr const char* kFmtBudgetNote =
    "(5X,' *** NOTE: (+) = OUT FROM, (-) = INTO THE REGION. '//)";
constexpr const char* kFmtTableHead =
    "(' OUTPUT TABLE',I4,A,1PD12.4/'  (DELT =',D12.4,'),(BAND WIDTH =',I4,')','  IT =',I5//"
    "1X,A32)";

struct Table {
  const char* title;
  std::vector<const char*> columns;  // header lines after the leading blank
};

const Table kHeads{".. PRESSURE HEADS(L) AT TIME =",
                   {" NODE I      PRESSURE HEAD (L) OF NODES I,I+1,..,I+4"}};
const Table kTotal{". TOTAL HEADS(L) AT TIME =",
                   {" NODE I      TOTAL HEAD (L) OF NODES I,I+1,...,I+4"}};
const Table kWater{
    ". WATER CONTENT(L**3/L**3) AT TIME =",
    {"              GAUSSIAN POINT                         GAUSSIAN POINT",
     "  ELM     1       2       3       4      ELM     1       2       3       4    ",
     "  -----------------------------------    -----------------------------------  "}};
const Table kVelocity{".. DARCY VELOCITIES (L/T) AT TIME =",
                      {" NODE     VX          VZ         NODE     VX          VZ        ",
                       " ---- ----------- -----------    ---- ----------- -----------   "}};

void print(Model& m, const std::string& text) { write_printout(m, text); }

// Writes the data lines of the call's next table, its header block before
// lines 1, 51, 101, ...; line(k) gives data line k.
template <class Line>
void table(Model& m, const Table& t, std::string_view SUBHD, const PrintoutCall& call, int lines,
           Line&& line) {
  const int NTABLE = ++call.NTABLE;
  for (int k = 1; k <= lines; ++k) {
    if ((k - 1) % 50 == 0) {
      print(m, fortran_format(kFmtTableHead, {NTABLE, t.title, call.TIME, m.opt.DELT,
                                              m.setup_values.IBAND, call.ITIME, SUBHD}));
      for (const char* c : t.columns) print(m, std::string(" ") + c);
      print(m, "");
    }
    print(m, line(k));
  }
}

}  // namespace

void FPRINT(Model& m, std::string_view SUBHD, const PrintoutCall& call) {
  if (call.KPRNT <= 0) return;
  int& NFTABLE = own_table_count(call, "FPRINT");
  auto& f = m.state.flow;
  const auto& b = m.flow_budget;
  const int NNP = m.gen.NNP, NEL = m.gen.NEL, NVNP = m.gen.NVNPF;

  print(m, fortran_format(kFmtBudgetHead, {NFTABLE, call.TIME, m.opt.DELT, call.ITIME}));
  NFTABLE = NFTABLE + 1;
  // Total 9 is the increase of stored water since the initial or steady
  // budget: 0 in their own tables, where the budget keeps the water stored.
  const bool transient = call.ITIME >= 1;
  for (int k = 1; k <= 10; ++k) {
    const double total = k == 9 && !transient ? 0.0 : b.TFLOW(k);
    print(m, fortran_format(kFmtBudgetRow, {kRowLabels.text[static_cast<std::size_t>(k - 1)],
                                            b.FRATE(k), b.FLOW(k), total}));
  }
  if (b.show_held_change)
    print(m, fortran_format(kFmtStoredRow, {kHeldLabel, b.held_storage_change}));
  print(m, fortran_format(kFmtStoredRow, {kStoredLabel, stored_water(m)}));
  // The initial state is no solution, so its balance says nothing; a
  // steady state stores nothing, so its storage rate is left out.
  if (call.ITIME >= 0) {
    auto per_cent = [](double miss, double in, double out) {
      const double base = std::max(in, out);
      return base > 0.0 ? 100.0 * miss / base : 0.0;
    };
    const double rate_miss = b.FRATE(7) + b.FRATE(8) + (transient ? b.FRATE(9) : 0.0);
    // Against the largest rate of the run so far: a step whose flow has
    // died down would give its round-off in per cent of nearly nothing.
    const double rate = per_cent(rate_miss, b.FRATE(kBudgetScale), b.largest_rate);
    const double total = transient ? per_cent(b.TFLOW(7) + b.TFLOW(8) + b.TFLOW(9),
                                              b.FLOW(kBudgetScale), b.TFLOW(kBudgetScale))
                                   : rate;
    print(m, fortran_format(kFmtDiscrepancyRow, {kDiscrepancyLabel, rate, total}));
  }
  print(m, fortran_format(kFmtBudgetNote, {}));

  if (NVNP > 0) {
    for (int j = 1; j <= NVNP; ++j)
      for (int i = 1; i <= m.gen.NBNP; ++i)
        if (m.state.mesh.NPBB(i) == f.boundary.NPVBF(j)) {
          f.boundary.RSVAB(j, 4) = f.BFLXF(i, 2);
          break;
        }
    print(m, "");
    print(m, " RAINFALL-SEEPAGE NODAL FLOWS (((L**3/T)/L**2).L).");
    std::vector<FmtArg> v;
    for (int j = 1; j <= NVNP; ++j) v.emplace_back(f.boundary.RSVAB(j, 4));
    print(m, fortran_format("(1X,5D15.5)", v));
    const char* titles[3] = {" VALUES OF NPCON", " VALUES OF NPMIN", " VALUES OF NPFLX"};
    for (int c = 1; c <= 3; ++c) {
      print(m, std::string(" ") + titles[c - 1]);
      std::vector<FmtArg> s;
      for (int j = 1; j <= NVNP; ++j) s.emplace_back(f.boundary.INDRS(j, c));
      print(m, fortran_format("(10I5)", s));
    }
  }

  std::vector<FmtArg> items;
  auto five = [&](const RArr1& a) {
    return [&](int k) {
      const int i = 5 * (k - 1) + 1;
      items.clear();
      items.emplace_back(i);
      for (int n = i; n <= std::min(i + 4, NNP); ++n) items.emplace_back(a(n));
      return fortran_format("(I7,1P5D14.4)", items);
    };
  };
  if (call.KPRNT >= 2) table(m, kHeads, SUBHD, call, (NNP + 4) / 5, five(f.H));
  if (call.KPRNT >= 3) table(m, kTotal, SUBHD, call, (NNP + 4) / 5, five(f.HT));
  if (call.KPRNT >= 4)
    table(m, kWater, SUBHD, call, (NEL + 1) / 2, [&](int k) {
      items.clear();
      for (int e = 2 * k - 1; e <= std::min(2 * k, NEL); ++e) {
        items.emplace_back(e);
        for (int p = 1; p <= 4; ++p) items.emplace_back(f.TH(p, e));
      }
      return fortran_format("(1X,I5,4F8.5,2X,I5,4F8.5)", items);
    });
  if (call.KPRNT >= 5)
    table(m, kVelocity, SUBHD, call, (NNP + 1) / 2, [&](int k) {
      items.clear();
      for (int n = 2 * k - 1; n <= std::min(2 * k, NNP); ++n) {
        items.emplace_back(n);
        items.emplace_back(f.VXZ(n, 1));
        items.emplace_back(f.VXZ(n, 2));
      }
      return fortran_format("(1X,I5,1P2D12.4,3X,I5,2D12.4)", items);
    });
}

}  // namespace qwm
