// Chemistry element sources and wells: two sections of the chemistry deck,
// each a title line, a count record and, when its first count is positive,
// the element or node list, a chemical list and, per chemical slot (the
// listed species, then NOSP + 1 and NOSP + 2), the time profiles and the
// profile number of every entry.
#include <string>
#include <vector>

#include "conditions/conditions.hpp"
#include "conditions/transport_boundary.hpp"
#include "core/listread.hpp"
#include "setup/condition_counts.hpp"
#include "setup/model.hpp"
#include "setup/startup.hpp"

namespace qwm {

namespace {

using conditions::Count;
using conditions::Section;
using conditions::times;

struct SourceKind {
  const char* section;
  Count counts[3];   // entries, profiles, points
  const char* kind;  // " ELEMENT SOURCE/SINK CONDITIONS ****"
  const char* labels[3];
  const char* information;  // the information lines
  std::string list_heading;
  const char* profile_heading;
  std::string type_heading;
  bool type_heading_first;  // the type heading before the profile numbers are read
  bool nodes;               // entries are nodes (else elements)
  IArr1& where;
  IArr1& flags;
  RArr3& T;
  RArr3& V;
  IArr2& types;
  const char* type_name;
};

void read_kind(Model& m, SourceKind& k) {
  const Section s(m, m.fid.IUNIT_CHEM, "chemistry deck", k.section);
  s.title();
  conditions::read_counts(s, {k.counts[0], k.counts[1], k.counts[2]});
  const int n = *k.counts[0].value, nprof = *k.counts[1].value, npts = *k.counts[2].value;
  Unit& out = s.out;
  out.write(std::string("  **** CONTROL INTEGERS FOR TRANSPORT ") + k.kind);
  out.write("");
  for (int i = 0; i < 3; ++i) conditions::count_line(out, 5, k.labels[i], *k.counts[i].value);
  out.write("");
  if (n <= 0) return;

  out.write(k.information);
  // The entries: one record, checked before any is stored.
  const int top = k.nodes ? m.gen.NNP : m.gen.NEL;
  {
    std::vector<int> where(static_cast<std::size_t>(n));
    ListRead r(s.deck);
    const std::string item = s.item("list");
    for (int i = 1; i <= n; ++i) {
      where[i - 1] = k.where(i);
      r(where[i - 1], item);
    }
    for (int i = 1; i <= n; ++i) {
      const int w = where[i - 1];
      if (w < 1 || w > top) {
        s.refuse("list", "entry " + std::to_string(i) + ": " + (k.nodes ? "node " : "element ") +
                             std::to_string(w) + " outside 1.." + std::to_string(top));
      }
    }
    for (int i = 1; i <= n; ++i) k.where(i) = where[i - 1];
  }
  conditions::pair_table(out, k.list_heading, k.where, n);

  IArr1& IWORK = m.state.chem.IWORK;
  const int nosp = m.chem_counts.NOSP;
  for (int i = 1; i <= nosp; ++i) IWORK(i) = k.flags(i) = 0;
  const int listed = conditions::read_chemical_list(s, IWORK, nosp);
  for (int i = 1; i <= listed; ++i) k.flags(IWORK(i)) = 1;
  // a source enters at the listed concentrations, as a boundary inflow does
  conditions::refuse_list_without_held_water(s, k.flags, listed);
  k.types.fill(0);

  const std::string six(6, ' ');
  const conditions::ProfileEcho echo{std::nullopt,
                                     six + " PROFILE NO.",
                                     "\n" + six + times(3, "    TIME      SOURCE  ") + "\n" + six +
                                         times(3, "    ----      ------  "),
                                     "(1P,6E11.3)",
                                     six,
                                     six};
  for (int j = 1; j <= listed + 2; ++j) {
    const int slot = j <= listed ? IWORK(j) : nosp + (j - listed);
    out.write(" \n\n  $$$ FOR CHEMICAL NO." + fortran_format("(I2)", {slot}) + " $$$");
    out.write(k.profile_heading);
    conditions::read_profiles(s, echo, k.T, k.V, slot, nprof, npts);
    // A profile number 0: no source of this chemical at the entry.  The
    // element heading is in the printout before its numbers are read.
    if (k.type_heading_first) out.write(k.type_heading);
    conditions::read_profile_numbers(s, k.type_name, k.types, slot, n, 0, nprof, k.counts[0].name);
    conditions::pair_table(out, k.type_heading_first ? "" : k.type_heading, k.types, slot, n);
  }
}

}  // namespace

void SSDAT(Model& m) {
  using conditions::pair_heading;
  auto& c = m.state.chem;
  auto& bc_counts = m.chem_condition_counts;
  const auto& x = m.maxima;
  // The two extra chemical slots are evaluated from profile 1 of both
  // tables at every step, listed or not.
  require_maximum(m, "MXSPRC", x.MXSPRC, 1, "chemistry element-source profiles");
  require_maximum(m, "MXWPRC", x.MXWPRC, 1, "chemistry well profiles");
  SourceKind element{
      "ELEMENT SOURCE/SINK",
      {{"NSELC", &bc_counts.NSELC, "MXSEL", x.MXSEL},
       {"NSPRC", &bc_counts.NSPRC, "MXSPRC", x.MXSPRC},
       {"NSDPC", &bc_counts.NSDPC, "MXSDPC", x.MXSDPC}},
      " ELEMENT SOURCE/SINK CONDITIONS ****",
      {" NO. OF SOURCE ELEMENTS . . . . . . . . . . . . . ",
       " NO. OF SOURCE PROFILE  . . . . . . . . . . . . . ",
       " NO. OF SOURCE DATA POINT IN EACH PROFILE . . . . "},
      " \n  *** ELEMENT SOURCE INFORMATION ***",
      pair_heading(" \n      --- ELEMENT NUMBER OF SOURCE/SINK ELEMENT ---\n", "   MP MSEL  "),
      " \n      --- ELEMENT SOURCE/SINK PROFILES ---",
      pair_heading(" \n      --- SOURCE TYPE ASSIGNED TO ELEMENT ---\n", "   MP STYP  "),
      true,
      false,
      c.LES,
      c.IWKS,
      c.TSOSF,
      c.SOSF,
      c.ISTYP,
      "ISTYP "};
  SourceKind well{
      "WELL SOURCE/SINK",
      {{"NWNPC", &bc_counts.NWNPC, "MXWNP", x.MXWNP},
       {"NWPRC", &bc_counts.NWPRC, "MXWPRC", x.MXWPRC},
       {"NWDPC", &bc_counts.NWDPC, "MXWDPC", x.MXWDPC}},
      " WELL SOURCE/SINK CONDITIONS ****",
      {" NO. OF WELL SOURCE/SINK NODES. . . . . . . . . . ",
       " NO. OF SOURCE PROFILE  . . . . . . . . . . . . . ",
       " NO. OF SOURCE DATA POINT IN EACH PROFILE . . . . "},
      " \n\n\n      *** WELL SOURCE/SINK INFORMATION ***",
      pair_heading(" \n      --- NODE NUMBER OF WELL SOURCE/SINK ---\n", "   NP  NPW  ",
                   "   --  ---  "),
      " \n\n      --- WELL SOURCE/SINK PROFILES ---",
      pair_heading(" \n\n      --- SOURCE/SINK TYPE ASSIGNED TO WELL NODES\n", "   NP STYP  "),
      false,
      true,
      c.NPW,
      c.IWKW,
      c.TWSSF,
      c.WSSF,
      c.IWTYP,
      "IWTYP "};
  read_kind(m, element);
  read_kind(m, well);
}

}  // namespace qwm
