// Model-state arrays, output-copy groups and add-on groups: extents, empty
// arrays from zero or negative sizes, the flow and chemistry tables of the
// same name kept apart, and the two routines of the add-on groups.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "core/stop.hpp"
#include "setup/addon_groups.hpp"
#include "setup/condition_counts.hpp"
#include "setup/flow_boundary_maxima.hpp"
#include "setup/model.hpp"
#include "setup/output_groups.hpp"
#include "setup/state.hpp"
#include "setup/state/flow_boundary.hpp"
#include "setup/state/heat.hpp"
#include "setup/state/matrix.hpp"
#include "setup/state/mech.hpp"
#include "setup/state/mesh.hpp"
#include "setup/state/time.hpp"
#include "setup/state/track.hpp"
#include "setup/state/work.hpp"
#include "setup/utilities.hpp"

namespace qwm {
namespace {

using Extents = std::vector<std::int64_t>;

// Returns the shape as one vector, first dimension first, so a whole table shape is checked by a
// single comparison and a mismatch prints both shapes. The vector has R entries even when some
// extents are zero, which keeps an empty array of 3 by 0 distinguishable from one of 0 by 3.
template <class T, int R>
Extents extents(const Array<T, R>& a) {
  Extents e;
  // Array numbers its dimensions from 1, so the loop runs from 1 through R inclusive.
  for (int d = 1; d <= R; ++d) e.push_back(a.extent(d));
  return e;
}

// Every maximum of the array-size file and NRSIDG: the flow boundary kinds'
// in a list of their own.
using A = ArrayMaxima;
// The helpers below and the copy test loop over this list of member pointers. A maximum added to
// ArrayMaxima but not entered here would keep its default value in the helpers and go uncompared
// in the copy test. The position in the list also fixes the value that distinct_maxima gives.
constexpr int A::*kMaxima[] = {
    &A::MAXEL,  &A::MAXNP,  &A::MXBES,  &A::MXBNP,  &A::MXBW,   &A::MXJBD,  &A::MXKBD,  &A::MXPRST,
    &A::MXDTCH, &A::MXMAT,  &A::MXSPP,  &A::MXPRPF, &A::MXPRP,  &A::MXPRPT, &A::MXSEL,  &A::MXWNP,
    &A::MXTRK1, &A::MXTRK2, &A::MXSPR,  &A::MXSDP,  &A::MXWPR,  &A::MXWDP,  &A::MXSPRC, &A::MXSDPC,
    &A::MXWPRC, &A::MXWDPC, &A::MXDNPC, &A::MXDPRC, &A::MXDDPC, &A::MXVESC, &A::MXVNP,  &A::MXVPRC,
    &A::MXVDPC, &A::MXNESC, &A::MXNNPC, &A::MXNPRC, &A::MXNDPC, &A::MXCESC, &A::MXCNPC, &A::MXCPRC,
    &A::MXCDPC, &A::MXCMP,  &A::MXSPV,  &A::MXSPX,  &A::MXSPM,  &A::MXKIV,  &A::MXSITE, &A::MXZI,
    &A::MXSPS,  &A::MXKIR,  &A::MXNSPR, &A::MXNSZ,  &A::MXNSKV, &A::MXNSCM, &A::MXSPRT, &A::MXSDPT,
    &A::MXWPRT, &A::MXWDPT, &A::MXCNPT, &A::MXCEST, &A::MXCPRT, &A::MXCDPT, &A::MXNNPT, &A::MXNEST,
    &A::MXNPRT, &A::MXNDPT, &A::MXVNPT, &A::MXVEST, &A::MXVPRT, &A::MXVDPT, &A::MXDNPT, &A::MXDPRT,
    &A::MXDDPT, &A::MXEQS,  &A::MXSPC,  &A::MXSPC2, &A::MXNRU,  &A::MXCKV,  &A::MXRXN,  &A::MXDDPG,
    &A::MXDPRG, &A::MXDNPG, &A::MXCDPG, &A::MXCPRG, &A::MXCNPG, &A::MXCESG, &A::MXNDPG, &A::MXNPRG,
    &A::MXNNPG, &A::MXNESG, &A::MXMATG, &A::NMAXGM, &A::NRSIDG};
// The flow boundary kinds' maxima (records 9 to 13).
using F = FlowBoundaryMaxima;
// These pointers apply to the flow_boundary member, not to ArrayMaxima itself; the class type in
// the pointer makes the two lists impossible to mix. The same upkeep holds: a boundary maximum
// left out here is neither set nor compared.
constexpr int F::*kFlowBoundaryMaxima[] = {
    &F::MXVNPF, &F::MXVESF, &F::MXVPRF, &F::MXVDPF, &F::MXDNPF, &F::MXDPRF, &F::MXDDPF,
    &F::MXCNPF, &F::MXCESF, &F::MXCPRF, &F::MXCDPF, &F::MXNNPF, &F::MXNESF, &F::MXNPRF,
    &F::MXNDPF, &F::MXRNPF, &F::MXRPRF, &F::MXRDPF, &F::MXRMTF, &F::MXRESF};

// Every maximum a different value, and the derived sums deliberately not the
// sums of their parts, so that an extent taken from the wrong maximum, or a
// sum recomputed from its parts, shows.
ArrayMaxima distinct_maxima() {
  ArrayMaxima mx;
  // Counting starts at 10 so that no maximum equals a literal extent in the shape table (2 to 6)
  // or one of the sizes 7, 8 and 9 from odd_fixed_sizes. MAXEL becomes 10, MAXNP 11, MXBES 12, and
  // so on.
  int next = 10;
  for (auto p : kMaxima) mx.*p = next++;
  // The counter carries on from the first list instead of restarting, so a boundary maximum also
  // differs from every maximum in kMaxima.
  for (auto p : kFlowBoundaryMaxima) mx.flow_boundary.*p = next++;
  return mx;
}

// Gives all listed maxima one value. Tests use 3 where every array has to hold something, and 0 or
// -1 where every array has to come out empty; it cannot show an extent taken from the wrong
// maximum.
ArrayMaxima uniform_maxima(int value) {
  ArrayMaxima mx;
  for (auto p : kMaxima) mx.*p = value;
  for (auto p : kFlowBoundaryMaxima) mx.flow_boundary.*p = value;
  return mx;
}

// The driver fixes NDIM 2, NIEDIM 5, NPEMAX 4; other values here tell the
// named sizes apart from the literal 2, 4 and 5 of some extents.
GENERAL_VARIABLES odd_fixed_sizes() {
  GENERAL_VARIABLES gen;
  // 7, 9 and 8 lie above the literal extents in the shape table and below the 10 where
  // distinct_maxima starts. An array declared with a literal 4 therefore cannot pass for one
  // declared with NPEMAX, which is 8 here.
  gen.NDIM = 7;
  gen.NIEDIM = 9;
  gen.NPEMAX = 8;
  return gen;
}

// Used by tests that check emptiness, listing, moving or separation, where it does not matter that
// these sizes coincide with literal extents.
GENERAL_VARIABLES fixed_sizes() {
  GENERAL_VARIABLES gen;
  gen.NDIM = 2;
  gen.NIEDIM = 5;
  gen.NPEMAX = 4;
  return gen;
}

TEST(ModelState, ExtentsFollowTheMaxima) {
  const ArrayMaxima mx = distinct_maxima();
  const GENERAL_VARIABLES g = odd_fixed_sizes();
  ModelState st;
  // Both allocations must come before the table of cases, because each row reads its array's
  // extents at the moment the table is built.
  st.allocate(mx, g);
  AddonGroups add;
  add.allocate(mx, g);

  struct Case {
    const char* what;
    Extents got, want;
  } cases[] = {
      {"mesh.LRN", extents(st.mesh.LRN), {mx.MXJBD, mx.MAXNP}},
      {"mesh.LRL", extents(st.mesh.LRL), {mx.MXKBD, mx.MAXNP}},
      {"mesh.ISB", extents(st.mesh.ISB), {5, mx.MXBES}},
      {"mesh.ML2GSC", extents(st.mesh.ML2GSC), {mx.flow_boundary.MXCESF}},
      {"mat.CMATRX", extents(st.mat.CMATRX), {mx.MAXNP, mx.MXBW}},
      {"mat.RMTRX", extents(st.mat.RMTRX), {mx.MXJBD, mx.MAXNP, mx.MXCKV}},
      {"mat.RLDR", extents(st.mat.RLDR), {mx.MAXNP, mx.MXEQS}},
      {"mat.BCMTRX", extents(st.mat.BCMTRX), {mx.MXBNP, mx.MXBW}},
      {"flow.TH", extents(st.flow.TH), {g.NPEMAX, mx.MAXEL}},
      {"flow.AKHC", extents(st.flow.AKHC), {3, 4, mx.MAXEL}},
      {"flow.VHGRV", extents(st.flow.VHGRV), {g.NDIM, g.NPEMAX, mx.MAXEL}},
      {"flow.WETAB", extents(st.flow.WETAB), {4, mx.MAXEL}},
      {"flow.AKHCND", extents(st.flow.AKHCND), {g.NDIM, mx.MAXNP}},
      {"flow.VXZ", extents(st.flow.VXZ), {mx.MAXNP, g.NDIM}},
      {"flow.FRATE", extents(st.flow.FRATE), {mx.MXVNP, mx.MXCKV}},
      {"flow.SPP", extents(st.flow.SPP), {mx.MXSPP, mx.MXMAT, 4}},
      {"flow.PROPF", extents(st.flow.PROPF), {mx.MXPRPF, mx.MXMAT}},
      {"flow.PROR", extents(st.flow.PROR), {2, mx.flow_boundary.MXRMTF}},
      {"flow.SOSF", extents(st.flow.SOSF), {mx.MXSDP, mx.MXSPR}},
      {"flow.TSOSF", extents(st.flow.TSOSF), {mx.MXSDP, mx.MXSPR}},
      {"flow.NPCB", extents(st.flow.boundary.NPCB), {mx.flow_boundary.MXCNPF}},
      {"flow.ISC", extents(st.flow.boundary.ISC), {4, mx.flow_boundary.MXCESF}},
      {"flow.ISR", extents(st.flow.boundary.ISR), {5, mx.flow_boundary.MXRESF}},
      {"flow.RSVAB", extents(st.flow.boundary.RSVAB), {mx.flow_boundary.MXVNPF, 4}},
      {"flow.INDRS", extents(st.flow.boundary.INDRS), {mx.flow_boundary.MXVNPF, 3}},
      {"flow.IVTYP", extents(st.flow.boundary.IVTYP), {mx.flow_boundary.MXVESF}},
      {"heat.PROPT", extents(st.heat.PROPT), {mx.MXPRPT, mx.MXMAT}},
      {"heat.AKTC", extents(st.heat.AKTC), {3, 4, mx.MAXEL}},
      {"heat.TTVBF", extents(st.heat.TTVBF), {mx.MXVDPT, mx.MXVPRT}},
      {"heat.DCOSLCT", extents(st.heat.DCOSLCT), {3, mx.MXCEST}},
      {"heat.NPDBT", extents(st.heat.NPDBT), {mx.MXDNPT}},
      {"time.KDSK", extents(st.time.KDSK), {mx.MXPRST}},
      {"time.TDTCH", extents(st.time.TDTCH), {mx.MXDTCH}},
      {"chem.SPECN", extents(st.chem.SPECN), {mx.MXSPC}},
      {"chem.ISCN", extents(st.chem.ISCN), {mx.MXSPC, 5}},
      {"chem.PROPKD", extents(st.chem.PROPKD), {5, mx.MXSPC, mx.MXMAT}},
      {"chem.CNUT", extents(st.chem.CNUT), {mx.MXSPC, mx.MAXNP}},
      {"chem.RTE", extents(st.chem.RTE), {mx.MXKIV, mx.MXSPC, mx.MAXNP}},
      {"chem.F", extents(st.chem.F), {mx.MAXNP, g.NDIM, mx.MXCKV}},
      {"chem.EQKMX", extents(st.chem.EQKMX), {mx.MXRXN, mx.MXRXN}},
      {"chem.ZM", extents(st.chem.ZM), {mx.MXNRU + mx.MXSPV, mx.MXNRU + mx.MXSPV}},
      {"chem.RE", extents(st.chem.RE), {mx.MXNRU + mx.MXSPV}},
      {"chem.IPVT", extents(st.chem.IPVT), {mx.MXNRU + mx.MXSPV}},
      {"chem.ITCPS", extents(st.chem.ITCPS), {mx.MXKIV + mx.MXSPM}},
      {"chem.AW", extents(st.chem.AW), {mx.MXSPM, mx.MXSPC}},
      {"chem.IWK2", extents(st.chem.IWK2), {mx.MXCMP, mx.MXSPC}},
      {"chem.CAP1N", extents(st.chem.CAP1N), {mx.MXSITE, mx.MAXNP}},
      {"chem.SOSF", extents(st.chem.SOSF), {mx.MXSDPC, mx.MXSPRC, mx.MXSPC2}},
      {"chem.TWSSF", extents(st.chem.TWSSF), {mx.MXWDPC, mx.MXWPRC, mx.MXSPC2}},
      {"chem.ISTYP", extents(st.chem.ISTYP), {mx.MXSEL, mx.MXSPC2}},
      {"chem.CDBF", extents(st.chem.CDBF), {mx.MXDDPC, mx.MXDPRC, mx.MXSPC}},
      {"chem.CDB", extents(st.chem.CDB), {mx.MXDPRC, mx.MXSPC}},
      {"chem.IVTYP", extents(st.chem.IVTYP), {mx.MXVESC, mx.MXSPC}},
      {"chem.NPVB", extents(st.chem.NPVB), {mx.MXVNP}},
      {"chem.NPCB", extents(st.chem.NPCB), {mx.MXCNPC}},
      {"chem.ISC", extents(st.chem.ISC), {4, mx.MXCESC}},
      {"chem.CNBN", extents(st.chem.CNBN), {mx.MXNESC, mx.MXCKV}},
      {"chem.SCOLDR", extents(st.chem.SCOLDR), {mx.MXSEL, mx.MXEQS}},
      {"chem.RLGRNP", extents(st.chem.RLGRNP), {mx.MAXNP, 2, mx.MXCKV}},
      {"mech.PROPG", extents(st.mech.PROPG), {mx.MXMAT, mx.MXMATG}},
      {"mech.HDBGG", extents(st.mech.HDBGG), {mx.MXDDPG, mx.MXDPRG, g.NDIM}},
      {"mech.TQNBG", extents(st.mech.TQNBG), {mx.MXNDPG, mx.MXNPRG, g.NDIM}},
      {"mech.ISNG", extents(st.mech.ISNG), {mx.NRSIDG, mx.MXNESG, g.NDIM}},
      {"mech.DCSLNG", extents(st.mech.DCSLNG), {3, mx.MXNESG, g.NDIM}},
      {"work.AA", extents(st.work.AA), {mx.MAXNP, mx.MXJBD}},
      {"work.DTX", extents(st.work.DTX), {mx.MXBNP}},
      {"track.transport.IEW", extents(st.track.transport.IEW), {mx.MXTRK2, g.NIEDIM, g.NDIM}},
      {"track.flow.LRLW", extents(st.track.flow.LRLW), {6, mx.MXTRK1, g.NDIM}},
      {"track.RLGRNR", extents(st.track.RLGRNR), {mx.MAXNP, 2, mx.MXCKV}},
      {"track.MTRAK", extents(st.track.MTRAK), {mx.MAXNP, 2}},
      {"track.YW", extents(st.track.YW), {mx.MXTRK1}},
      {"VELW", extents(add.velw.VELW), {mx.MXTRK1, g.NDIM}},
      {"WATER", extents(add.water_air.WATER), {mx.MAXNP, mx.MXCKV + 1}},
      {"AIR", extents(add.water_air.AIR), {mx.MAXNP, mx.MXCKV + 1}},
      {"RTENTHP", extents(add.rtenthp.RTENTHP), {mx.MAXNP}},
      {"NSEXWF", extents(add.nsexw.NSEXWF), {g.NDIM}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;

  // Every array starts at zero, text empty.
  int nonzero = 0;
  // The visitor is generic because the arrays differ in element type. Each element is compared
  // with a value-initialized one of its own type, which is 0 for numbers and the empty string for
  // text. Mismatches are only counted, so a broken fill gives one failure and not one for each
  // element.
  st.for_each_array([&](const char*, const char*, auto& a) {
    for (const auto& v : a) nonzero += (v != std::remove_cvref_t<decltype(v)>{});
  });
  EXPECT_EQ(nonzero, 0);
}

TEST(ModelState, ZeroOrNegativeMaximaGiveEmptyArrays) {
  // Zero and negative are separate cases because a negative extent has to be clamped. Two negative
  // extents multiplied without clamping would give a positive size: -1 by -1 is 1 element.
  for (int value : {0, -1}) {
    SCOPED_TRACE(value);
    ModelState st;
    st.allocate(uniform_maxima(value), fixed_sizes());
    int arrays = 0;
    st.for_each_array([&](const char* group, const char* name, auto& a) {
      ++arrays;
      EXPECT_TRUE(a.empty()) << group << "." << name << " has " << a.size() << " elements";
    });
    // Without this floor the test would pass if for_each_array visited nothing, since the
    // emptiness check sits inside the visitor.
    EXPECT_GT(arrays, 450);
  }
}

// The flow boundary tables are a group of their own held apart from the
// rest of the state: they are listed, weighed and allocated as flow arrays
// after the others, in one order everywhere, and a moved state still
// reaches its own tables.
TEST(ModelState, FlowBoundaryTablesListedAsFlowAndKeptOnMove) {
  // With every maximum at 3 the elements written further down exist: NPCB has 3 entries, and RSVAB
  // is 3 by 4, so RSVAB(3, 4) is its last element.
  const ArrayMaxima mx = uniform_maxima(3);
  const GENERAL_VARIABLES g = fixed_sizes();
  ModelState st;
  st.allocate(mx, g);
  std::vector<std::string> listed;
  st.for_each_array([&](const char* group, const char* name, auto&) {
    listed.push_back(std::string(group) + "." + name);
  });
  std::vector<std::string> weighed;
  // demand needs no allocated state; it works from the maxima and fixed sizes alone. Its names
  // have the form group.NAME, the same form built from the visitor's arguments, so the comparison
  // covers names, count and order together.
  for (const ArrayDemand& d : ModelState::demand(mx, g)) weighed.push_back(d.name);
  EXPECT_EQ(listed, weighed);
  // For a name that is not listed this yields listed.size(), one past the last valid index, so a
  // result must be checked before it is used as an index.
  auto at = [&](const std::string& n) {
    return std::find(listed.begin(), listed.end(), n) - listed.begin();
  };
  // the last of the rest of flow, the boundary tables, then heat
  EXPECT_EQ(at("flow.HDB"), at("flow.NPW") + 1);
  // Stops the test before the next line reads past the end, which would happen if flow.MVES were
  // missing or the last entry.
  ASSERT_LT(at("flow.MVES") + 1, static_cast<std::ptrdiff_t>(listed.size()));
  EXPECT_EQ(listed[static_cast<std::size_t>(at("flow.MVES")) + 1].substr(0, 5), "heat.");

  st.flow.boundary.NPCB(2) = 7;
  st.flow.boundary.RSVAB(3, 4) = 1.5;
  // The address is taken before the move, so the check afterwards shows that the moved state
  // reaches the very same table object and not a copy with equal contents.
  const IArr1* tables = &st.flow.boundary.NPCB;
  ModelState moved(std::move(st));
  EXPECT_EQ(&moved.flow.boundary.NPCB, tables);
  EXPECT_EQ(moved.flow.boundary.NPCB(2), 7);
  EXPECT_EQ(moved.flow.boundary.RSVAB(3, 4), 1.5);
  int npcb = 0;
  moved.for_each_array([&](const char* group, const char* name, auto& a) {
    // The group has to be tested as well as the name, because chemistry has an NPCB too. The total
    // is 3 only if the moved state lists the flow table exactly once; it would be 0 if the table
    // were dropped and 6 if it were listed twice.
    if (std::string(group) == "flow" && std::string(name) == "NPCB")
      npcb += static_cast<int>(a.size());
  });
  EXPECT_EQ(npcb, 3);
}

// A moved state keeps every array's storage where it is, and the groups
// held apart (all but flow and chemistry) are the same objects.
TEST(ModelState, EveryArrayKeepsItsStorageOnMove) {
  ModelState st;
  st.allocate(uniform_maxima(3), fixed_sizes());
  // Keeps two addresses for each array: the Array object itself, and the storage it points to. The
  // storage must survive every move, the object's address only for groups held apart.
  struct Seen {
    std::string name;
    const void* array;
    const void* data;
  };
  auto list = [](ModelState& s) {
    std::vector<Seen> v;
    s.for_each_array([&](const char* group, const char* name, auto& a) {
      v.push_back({std::string(group) + "." + name, &a, a.data()});
    });
    return v;
  };
  // flow and chemistry are members of the state, moved with it
  auto within = [](const void* p, const auto& group) {
    // Compares byte addresses against the half-open range the group object occupies. Only arrays
    // stored directly inside the object count as within; the flow boundary tables are reached
    // through flow but lie outside it, so they count as held apart.
    const auto* b = reinterpret_cast<const char*>(&group);
    const auto* q = static_cast<const char*>(p);
    return q >= b && q < b + sizeof group;
  };
  // Must be listed before the move, since it records the addresses that the moved state is
  // compared with.
  const std::vector<Seen> before = list(st);
  ModelState moved(std::move(st));
  const std::vector<Seen> after = list(moved);
  // An assertion and not an expectation, because the loop indexes both lists with the same i.
  ASSERT_EQ(after.size(), before.size());
  int apart = 0;
  for (std::size_t i = 0; i < before.size(); ++i) {
    SCOPED_TRACE(before[i].name);
    EXPECT_EQ(after[i].name, before[i].name);
    // Two null pointers would compare equal and prove nothing about the storage. Maxima of 3 make
    // every array non-empty, so a real address is required.
    EXPECT_NE(before[i].data, nullptr);
    EXPECT_EQ(after[i].data, before[i].data);
    // st has been moved from, but its flow and chem members are still objects with addresses, and
    // within uses nothing else of them. Arrays inside those two now live in the moved state at new
    // addresses, so for them only the storage is compared.
    if (!within(before[i].array, st.flow) && !within(before[i].array, st.chem)) {
      EXPECT_EQ(after[i].array, before[i].array);
      ++apart;
    }
  }
  // Guards against the branch above being skipped for nearly all arrays, which would leave the
  // object addresses untested.
  EXPECT_GT(apart, 150);
}

// A copy of the maxima holds the flow boundary kinds' maxima of its own; an
// assignment copies them, as it copies the rest.
TEST(ArrayMaxima, CopiesHoldTheBoundaryKindsMaximaOfTheirOwn) {
  const ArrayMaxima a = distinct_maxima();
  ArrayMaxima copied = a;
  ArrayMaxima assigned;
  assigned = a;
  // Copy construction and copy assignment are separate operations that can go wrong independently,
  // so both results go through the same checks.
  for (const ArrayMaxima* x : {&copied, &assigned}) {
    EXPECT_NE(&x->flow_boundary, &a.flow_boundary);
    for (auto p : kMaxima) EXPECT_EQ(x->*p, a.*p);
    for (auto p : kFlowBoundaryMaxima) EXPECT_EQ(x->flow_boundary.*p, a.flow_boundary.*p);
  }
  // Writing to the copies must leave the source alone. The values in a start at 10, so -5 and -6
  // could appear there only through shared storage.
  copied.flow_boundary.MXCNPF = -5;
  assigned.flow_boundary.MXRESF = -6;
  EXPECT_NE(a.flow_boundary.MXCNPF, -5);
  EXPECT_NE(a.flow_boundary.MXRESF, -6);
}

// A moved Model keeps its condition counts where they are, and the values
// of the counts and of the boundary kinds' maxima.
TEST(ModelGroups, MovedModelKeepsItsCountsAndMaxima) {
  // The streams are declared before the models and are therefore destroyed after both of them.
  std::ostringstream out;
  std::istringstream in;
  Model m(out, in);
  // Four different values, so counts that changed places in the move would show.
  m.flow_condition_counts.NCES = 4;
  m.heat_condition_counts.NCEST = 5;
  m.chem_condition_counts.NCESC = 6;
  m.maxima.flow_boundary.MXCESF = 7;
  // Only the three count groups have to stay at their addresses; the maxima are checked by value
  // alone at the end.
  const void* groups[] = {&m.flow_condition_counts, &m.heat_condition_counts,
                          &m.chem_condition_counts};
  Model moved(std::move(m));
  const void* now[] = {&moved.flow_condition_counts, &moved.heat_condition_counts,
                       &moved.chem_condition_counts};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(now[i], groups[i]) << i;
  EXPECT_EQ(moved.flow_condition_counts.NCES, 4);
  EXPECT_EQ(moved.heat_condition_counts.NCEST, 5);
  EXPECT_EQ(moved.chem_condition_counts.NCESC, 6);
  EXPECT_EQ(moved.maxima.flow_boundary.MXCESF, 7);
}

TEST(ModelState, OverflowingSizeStops) {
  // The Dirichlet displacement tables are the first arrays with these two
  // maxima; their byte size exceeds 64 bits, so nothing is requested.
  ArrayMaxima mx;
  // INT_MAX squared is about 4.6e18. A table with both extents and NDIM 2, such as HDBGG, has
  // about 9.2e18 elements, and at 8 bytes each that is 7.4e19 bytes, beyond the 1.8e19 that 64
  // bits can count.
  mx.MXDDPG = INT_MAX;
  mx.MXDPRG = INT_MAX;
  ModelState st;
  try {
    // FAIL is reached only if allocate returns normally. Only Stop is caught, so another
    // exception, such as a failed memory request, would not be taken for the expected stop.
    st.allocate(mx, fixed_sizes());
    FAIL() << "no stop";
  } catch (const Stop& s) {
    EXPECT_EQ(s.message(), "Cannot allocate array - overflow on array size calculation.");
  }
}

// Tables of the same name in two groups are separate storage, also where
// their shapes agree.
TEST(ModelState, SameNamedTablesAreSeparate) {
  ModelState st;
  st.allocate(distinct_maxima(), fixed_sizes());
  // Fills the first table with ones and expects the second still to hold its initial zeros. This
  // works because each table appears in one pair only; a table already filled by an earlier pair
  // would fail as the second one.
  auto separate = [](const char* what, auto& a, auto& b) {
    SCOPED_TRACE(what);
    // An empty table would make the check pass without comparing anything. A failed assertion
    // leaves only this lambda, so the remaining pairs still run.
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    a.fill(1);
    for (const auto& v : b) ASSERT_EQ(v, 0);
  };
  separate("VTRK", st.flow.VTRK, st.chem.VTRK);
  separate("VTRKP", st.flow.VTRKP, st.chem.VTRKP);
  separate("LES", st.flow.LES, st.chem.LES);
  separate("NPW", st.flow.NPW, st.chem.NPW);
  separate("NPCB", st.flow.boundary.NPCB, st.chem.NPCB);
  separate("ISC", st.flow.boundary.ISC, st.chem.ISC);
  separate("SOSF", st.flow.SOSF, st.chem.SOSF);
  separate("DCOSLV", st.flow.boundary.DCOSLV, st.chem.DCOSLV);
  separate("IBW", st.track.flow.IBW, st.track.transport.IBW);
  separate("IEW", st.track.flow.IEW, st.track.transport.IEW);
}

TEST(AddonGroups, WaterAndAirColumnsFromMxckv) {
  struct Case {
    int mxckv;
    // The column count is MXCKV + 1, clamped at zero: 5 gives 6, 0 still gives one column, -1
    // gives 0, and -7 gives -6 and so 0. For INT_MAX the 32-bit sum becomes INT_MIN, which is
    // negative and also clamps to 0.
    std::int64_t columns;
  } cases[] = {{5, 6}, {0, 1}, {-1, 0}, {-7, 0}, {INT_MAX, 0}};  // the sum wraps
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mxckv);
    ArrayMaxima mx;
    mx.MAXNP = 3;
    mx.MXCKV = c.mxckv;
    AddonGroups add;
    add.allocate(mx, fixed_sizes());
    // The row extent stays 3 even when there are no columns; only the clamped dimension drops to
    // zero.
    EXPECT_EQ(extents(add.water_air.WATER), (Extents{3, c.columns}));
    EXPECT_EQ(extents(add.water_air.AIR), (Extents{3, c.columns}));
  }
}

TEST(AddonGroups, ReactionExtentShapes) {
  EQ_EXTENT q;
  // The six sizes are all different, so swapped arguments show up in the shapes: SPCEV is MXNSCM
  // by NOEV, 4 by 3, and MGREV is MXNSKV by NRXN, 6 by 5.
  q.allocate(/*NOEV*/ 3, /*NRXN*/ 5, /*NNP*/ 7, /*NOKIR*/ 2, /*MXNSCM*/ 4, /*MXNSKV*/ 6);
  EXPECT_EQ(q.NOEV, 3);
  EXPECT_EQ(extents(q.NSPEV), (Extents{3}));
  EXPECT_EQ(extents(q.SPCEV), (Extents{4, 3}));
  EXPECT_EQ(extents(q.MGREV), (Extents{6, 5}));
  EXPECT_EQ(extents(q.EQRAT), (Extents{7, 3}));
  EXPECT_EQ(extents(q.RATE_K), (Extents{7, 2}));
  EXPECT_EQ(extents(q.CEQAP), (Extents{7}));
}

TEST(AddonGroups, Setminthg) {
  // The floor is a power of two, so it and the multiples of it used below are exact in binary and
  // the results can be compared for equality.
  const double eps = 0x1p-53;
  struct Case {
    const char* what;
    // Inputs are fik and thnk, expected results thgk and thwk. The gas value is fik less the
    // unfloored thnk, raised to eps if smaller, and the water value is thnk raised to eps. The dry
    // node shows the order: 0.4 - 0.0 is 0.4, while subtracting the floored water would give a
    // slightly smaller number. With 0.3 and 0.4 the water value stays 0.4 although it exceeds fik.
    double fik, thnk, thgk, thwk;
  } cases[] = {
      {"saturated node keeps a gas fraction", 0.35, 0.35, eps, 0.35},
      {"dry node", 0.4, 0.0, 0.4, eps},
      {"negative moisture", 0.4, -0.1, 0.5, eps},
      {"moisture above porosity", 0.3, 0.4, eps, 0.4},
      {"ordinary", 0.5, 0.2, 0.5 - 0.2, 0.2},
      {"gas fraction below the floor", 0x1p-54, 0.0, eps, eps},
      {"both exactly at the floor", 2 * eps, eps, eps, eps},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    VAR_FIK_THNK v;
    v.FIK = c.fik;
    v.THNK = c.thnk;
    SETMINTHG(v, eps);
    EXPECT_EQ(v.THGK, c.thgk);
    EXPECT_EQ(v.THWK, c.thwk);
    // The floor passed in is recorded for both phases, while the two inputs keep their values,
    // even a negative THNK.
    EXPECT_EQ(v.EPSTHG, eps);
    EXPECT_EQ(v.EPSTHW, eps);
    EXPECT_EQ(v.FIK, c.fik);
    EXPECT_EQ(v.THNK, c.thnk);
  }
}

TEST(AddonGroups, TiltCosineAndSine) {
  struct Case {
    // The angle fe is in degrees. Expected values that are not exact are written with the same
    // library calls and conversion, so equality holds to the last bit; the sine at 90 degrees is
    // exactly 1, but the sine at 180 degrees is that of the rounded pi and not 0.
    double fe, csfe, snfe;
  } cases[] = {
      {0.0, 1.0, 0.0},
      {-0.0, 1.0, 0.0},
      {90.0, std::cos(ANGL_DGRTORAD(90.0)), 1.0},
      {180.0, -1.0, std::sin(PI())},
      {-30.0, std::cos(ANGL_DGRTORAD(-30.0)), std::sin(ANGL_DGRTORAD(-30.0))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fe);
    VAR_CSFE_SNFE_CYLIND g;
    // Set to a recognizable value so the check at the end of the loop shows that the routine
    // leaves this member alone.
    g.CYLIND = 1.0;
    GET_CSFE_SNFE(g, c.fe);
    EXPECT_EQ(g.CSFE, c.csfe);
    EXPECT_EQ(g.SNFE, c.snfe);
    // Needed on top of the equality check, because -0.0 == 0.0 is true and an input of -0.0 could
    // otherwise return a negative zero unnoticed.
    EXPECT_FALSE(std::signbit(g.SNFE) && c.snfe == 0.0) << "sine of a zero angle carries a sign";
    EXPECT_EQ(g.CYLIND, 1.0);
  }
  VAR_CSFE_SNFE_CYLIND g;
  GET_CSFE_SNFE(g, 90.0);
  // The cosine of 90 degrees comes out near 6e-17 and not 0, because pi/2 has no exact double. It
  // must remain that small positive number and not be rounded to zero.
  EXPECT_GT(g.CSFE, 0.0);
  EXPECT_LT(g.CSFE, 1e-16);
  GET_CSFE_SNFE(g, -30.0);
  // A tolerance is used here because the angle in radians is rounded, so the sine need not be
  // exactly -0.5.
  EXPECT_NEAR(g.SNFE, -0.5, 1e-15);
}

TEST(OutputGroups, Shapes) {
  // CONCEN_TOTAL takes its 5 columns from NOCM + NOKIV, 3 + 2, while CONCEN_PRCIP uses NOCM alone
  // and CONCEN_SPCIE uses NOSP.
  OutputGroupSizes n;
  n.NNP = 11;
  n.NEL = 7;
  n.NDIM = 2;
  n.MXLVP = 4;
  n.NVNPF = 5;
  n.NOCM = 3;
  n.NOKIV = 2;
  n.NOSP = 9;
  FLOW_VARIABLES fv;
  SUBFLOW_VARIABLES sv;
  THERMAL_VARIABLES tv;
  CHEMISTRY_VARIABLES cv;
  GEOMECHANIC_VARIABLES mv;
  ALLOC_FLOW_VAR_MAIN(fv, n);
  ALLOC_SUBFLOW_VAR_MAIN(sv, n);
  ALLOC_TMPTR_VAR_MAIN(tv, n);
  ALLOC_CHEM_VAR_MAIN(cv, n);
  ALLOC_MECH_VAR_MAIN(mv, n);
  struct Case {
    const char* what;
    Extents got, want;
  } cases[] = {
      {"DNSTY_F_ELE", extents(fv.DNSTY_F_ELE), {7, 4}},
      {"VELC_F", extents(fv.VELC_F), {11, 2}},
      {"TOTALHEAD", extents(fv.TOTALHEAD), {11}},
      {"RFTYPE_NP", extents(fv.RFTYPE_NP), {5, 3}},
      {"MOISTURECONTENT_EL", extents(sv.MOISTURECONTENT_EL), {7, 4}},
      {"POROSITY", extents(sv.POROSITY), {11}},
      {"TEMPERATURE", extents(tv.TEMPERATURE), {11}},
      {"SPECNAME", extents(cv.SPECNAME), {9}},
      {"IPHASE", extents(cv.IPHASE), {9}},
      {"IGSP_CMPSP", extents(cv.IGSP_CMPSP), {3}},
      {"IGSP_KNTSP", extents(cv.IGSP_KNTSP), {2}},
      {"CONCEN_TOTAL", extents(cv.CONCEN_TOTAL), {11, 5}},
      {"CONCEN_PRCIP", extents(cv.CONCEN_PRCIP), {11, 3}},
      {"CONCEN_SPCIE", extents(cv.CONCEN_SPCIE), {11, 9}},
      {"SP_MASS_FLUX", extents(cv.SP_MASS_FLUX), {11, 2, 9}},
      {"DISPLACEMENT", extents(mv.DISPLACEMENT), {11, 2}},
      {"STSS_TOTAL", extents(mv.STSS_TOTAL), {11, 2, 2}},
      {"STSS_CHEM", extents(mv.STSS_CHEM), {11}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;

  // A group is allocated once.
  try {
    // Reuses fv, which is already allocated, so this call has to end in a Stop. Only part of the
    // message is matched, leaving the rest of its wording free.
    ALLOC_FLOW_VAR_MAIN(fv, n);
    FAIL() << "second allocation accepted";
  } catch (const Stop& s) {
    EXPECT_NE(s.message().find("already allocated"), std::string::npos);
  }
}

TEST(OutputGroups, ZeroAndNegativeSizesGiveEmptyArrays) {
  struct Case {
    const char* what;
    // The rows below fill this by position, so reordering the members of OutputGroupSizes would
    // silently change what each case tests.
    OutputGroupSizes n;
  } cases[] = {
      {"no chemistry, no rainfall nodes", {11, 7, 2, 4, 0, 0, 0, 0}},
      {"negative counts", {11, 7, 2, 4, -1, -3, -2, -1}},
      {"counts summing to zero", {11, 7, 2, 4, 0, -1, 1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FLOW_VARIABLES fv;
    CHEMISTRY_VARIABLES cv;
    ALLOC_FLOW_VAR_MAIN(fv, c.n);
    ALLOC_CHEM_VAR_MAIN(cv, c.n);
    EXPECT_TRUE(fv.RFTYPE_NP.empty());
    // Node arrays keep their 11 entries; zero or negative chemistry and rainfall counts empty only
    // the arrays sized by them.
    EXPECT_EQ(fv.PRESSURE.size(), 11);
    EXPECT_TRUE(cv.SPECNAME.empty());
    EXPECT_TRUE(cv.IGSP_CMPSP.empty());
    // The two counts are added first and the sum is clamped. With -1 and 1 the sum is 0 and the
    // array is empty; clamping each count separately would give 0 + 1 columns and 11 elements.
    EXPECT_EQ(cv.CONCEN_TOTAL.size(), 11 * std::max(0, c.n.NOCM + c.n.NOKIV));
    EXPECT_TRUE(cv.SP_MASS_FLUX.empty());
  }
}

}  // namespace
}  // namespace qwm
