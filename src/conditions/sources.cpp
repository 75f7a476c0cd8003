// Element sources and wells of flow and heat: two sections of the deck, each
// a title line, a count record and, when its first count is positive, the
// time profiles and one read of the (element or node, profile) pairs.
#include <string>
#include <vector>

#include "conditions/condition_support.hpp"
#include "conditions/conditions.hpp"
#include "core/listread.hpp"
#include "setup/condition_counts.hpp"
#include "setup/model.hpp"
#include "setup/state/heat.hpp"

namespace qwm {

namespace {

using conditions::Count;
using conditions::ProfileEcho;
using conditions::Section;
using conditions::Table;
using conditions::times;

// One of the two lists of a source reader.
struct SourceList {
  const char* section;  // the section as messages name it
  const char* heading;  // "   **** ELEMENT SOURCE/SINK  ****"
  Count counts[3];      // entries (the gate), profiles, points
  const char* labels[4];
  const char* dashes;  // under "SOURCE" in the profile heads
  RArr2& T;
  RArr2& V;
  IArr1& where;  // element or node of each entry
  IArr1& type;   // profile of each entry
  int extent;    // of where and type
  bool nodes;    // entries are nodes (else elements)
  const char* where_name;
  const char* table_title;  // with its indent
  const char* columns;      // one column group
};

void read_list(Model& m, int unit, std::string_view deck_kind, SourceList& L) {
  const Section s(m, unit, deck_kind, L.section);
  s.title();
  conditions::read_counts(s, {L.counts[0], L.counts[1], L.counts[2]});
  const int n = *L.counts[0].value, nprof = *L.counts[1].value, npts = *L.counts[2].value;
  s.out.write(L.heading);
  s.out.write("");
  for (int k = 0; k < 3; ++k) conditions::count_line(s.out, 5, L.labels[k], *L.counts[k].value);
  s.out.write(std::string(5, ' ') + L.labels[3]);
  if (n <= 0) {
    // A first count of 0 or less means no entries; the loops over the
    // entries and past them (the injected-water ratios) take the stored
    // count as it stands, so a negative one is kept as 0 once echoed.
    *L.counts[0].value = 0;
    return;
  }

  const ProfileEcho echo{" ",
                         "     PROFILE NO.",
                         times(3, "    TIME      SOURCE  ") + "\n" +
                             times(3, std::string("    ----      ") + L.dashes + "  "),
                         "(6D11.3)",
                         " ",
                         ""};
  conditions::read_profiles(s, echo, L.T, L.V, nprof, npts);

  L.type.fill(0);
  // One read of all pairs, checked before any is stored.
  std::vector<int> where(static_cast<std::size_t>(n)), type(where.size());
  {
    ListRead r(s.deck);
    const std::string item = s.item("list");
    for (int k = 1; k <= n; ++k) {
      where[k - 1] = L.where(k);
      type[k - 1] = L.type(k);
      r(where[k - 1], item)(type[k - 1], item);
    }
  }
  const int top = L.nodes ? m.gen.NNP : m.gen.NEL;
  for (int k = 1; k <= n; ++k) {
    const int w = where[k - 1], p = type[k - 1];
    if (w < 1 || w > top) {
      s.refuse("list", "entry " + std::to_string(k) + ": " + (L.nodes ? "node " : "element ") +
                           std::to_string(w) + " outside 1.." + std::to_string(top));
    }
    if (p < 1 || p > nprof) {
      s.refuse("list", "entry " + std::to_string(k) + ": profile " + std::to_string(p) +
                           " outside 1.." + std::to_string(nprof));
    }
  }
  for (int k = 1; k <= n; ++k) {
    L.where(k) = where[k - 1];
    L.type(k) = type[k - 1];
  }
  Table t(s.out, std::string(" \n\n") + L.table_title + "\n\n     " + times(3, L.columns),
          "(5X,3(3I5,5X))", 3, 3, false);
  for (int k = 1; k <= n; ++k) t.add({k, L.where(k), L.type(k)});
  t.finish();
}

}  // namespace

void FSSDAT(Model& m) {
  auto& f = m.state.flow;
  auto& flow_counts = m.flow_condition_counts;
  const auto& x = m.maxima;
  SourceList el{"ELEMENT SOURCE/SINK",
                "   **** ELEMENT SOURCE/SINK  ****",
                {{"NSEL", &flow_counts.NSEL, "MXSEL", x.MXSEL, true},
                 {"NSPR", &flow_counts.NSPR, "MXSPR", x.MXSPR},
                 {"NSDP", &flow_counts.NSDP, "MXSDP", x.MXSDP}},
                {"NO. OF ELEMENT-SOURCE/SINK ELEMENTS, NSEL  . . . . .",
                 "NO. OF ELEMENT-SOURCE/SINK PROFILES, NSPR  . . . . .",
                 "NO. OF DATA POINTS ON ELEMENT-SOURCE/SINK PROFILE  .",
                 "ANALYTICAL ELEMENT-SOURCE/SINK INPUT CONTROL  . . ."},
                " ------",
                f.TSOSF,
                f.SOSF,
                f.LES,
                f.ISTYP,
                x.MXSEL,
                false,
                "LES",
                "      GLOBAL ELEMENT NUMBER AND PROFILE TYPES",
                "   MP  LES STYP     "};
  SourceList well{"WELL SOURCE/SINK",
                  "   **** WELL SOURCE/SINK  ****",
                  {{"NWNP", &flow_counts.NWNP, "MXWNP", x.MXWNP, true},
                   {"NWPR", &flow_counts.NWPR, "MXWPR", x.MXWPR},
                   {"NWDP", &flow_counts.NWDP, "MXWDP", x.MXWDP}},
                  {"NO. OF WELL-SOURCE/SINK NODES, NWNP  . . . . . . . .",
                   "NO. OF WELL-SOURCE/SINK PROFILES, NWPR   . . . . . .",
                   "NO. OF DATA POINTS ON WELL-SOURCE/SINK PROFILE . . .",
                   "ANAYTICAL WELL-SOURCE/SINK INPUT CONTROL  . . . . ."},
                  " -----",
                  f.TWSSF,
                  f.WSSF,
                  f.NPW,
                  f.IWTYP,
                  x.MXWNP,
                  true,
                  "NPW",
                  "          GLOBAL NODAL NUMBER AND PROFILE TYPES",
                  "   I  NPW WTYP     "};
  read_list(m, m.fid.IUNIT_FLOW, "flow deck", el);
  read_list(m, m.fid.IUNIT_FLOW, "flow deck", well);
}

void TSSDAT(Model& m) {
  auto& h = m.state.heat;
  auto& heat_counts = m.heat_condition_counts;
  const auto& x = m.maxima;
  SourceList el{"ELEMENT SOURCE/SINK",
                "   **** ELEMENT SOURCE/SINK  ****",
                {{"NSELT", &heat_counts.NSELT, "MXSEL", x.MXSEL, true},
                 {"NSPRTR", &heat_counts.NSPRTR, "MXSPRT", x.MXSPRT},
                 {"NSDPT", &heat_counts.NSDPT, "MXSDPT", x.MXSDPT}},
                {"NO. OF ELEMENT-SOURCE/SINK ELEMENTS, NSELT . . . . .",
                 "NO. OF ELEMENT-SOURCE/SINK PROFILES, NSPRTR  . . . .",
                 "NO. OF DATA POINTS ON ELEMENT-SOURCE/SINK PROFILE  .",
                 "ANALYTICAL ELEMENT-SOURCE/SINK INPUT CONTROL  . . ."},
                " ------",
                h.TSOST,
                h.SOSFT,
                h.LEST,
                h.ISTYPT,
                x.MXSEL,
                false,
                "LEST",
                "      GLOBAL ELEMENT NUMBER AND PROFILE TYPES",
                "   MP  LEST STYPT     "};
  SourceList well{"WELL SOURCE/SINK",
                  "   **** WELL SOURCE/SINK  ****",
                  {{"NWNPT", &heat_counts.NWNPT, "MXWNP", x.MXWNP, true},
                   {"NWPRT", &heat_counts.NWPRT, "MXWPRT", x.MXWPRT},
                   {"NWDPT", &heat_counts.NWDPT, "MXWDPT", x.MXWDPT}},
                  {"NO. OF WELL-SOURCE/SINK NODES, NWNPT . . . . . . . .",
                   "NO. OF WELL-SOURCE/SINK PROFILES, NWPRT  . . . . . .",
                   "NO. OF DATA POINTS ON WELL-SOURCE/SINK PROFILE . . .",
                   "ANAYTICAL WELL-SOURCE/SINK INPUT CONTROL  . . . . ."},
                  " -----",
                  h.TWSST,
                  h.WSSFT,
                  h.NPWT,
                  h.IWTYPT,
                  x.MXWNP,
                  true,
                  "NPWT",
                  "          GLOBAL NODAL NUMBER AND PROFILE TYPES",
                  "   I  NPWT WTYPT     "};
  read_list(m, m.fid.IUNIT_HEAT, "heat deck", el);
  read_list(m, m.fid.IUNIT_HEAT, "heat deck", well);
}

}  // namespace qwm
