// The array-size file: 32 records, each a comment line and a line of
// integers, giving the maximum extent of every model array.
#include <cstdint>
#include <string>

#include "core/listread.hpp"
#include "core/stop.hpp"

#include "setup/flow_boundary_maxima.hpp"
#include "setup/startup.hpp"

namespace qwm {

namespace {

// Ties the name used in messages to the member the value goes into. S is deduced from the mx
// argument of read_record alone, so the same reader fills ArrayMaxima and FlowBoundaryMaxima, and
// every item of one record must belong to the same struct.
template <class S>
struct Item {
  const char* name;
  int S::*field;  // nullptr: a reserved value, read and ignored
};

using A = ArrayMaxima;
using F = FlowBoundaryMaxima;

// Records in file order; each record's items in the order they are written.
template <class S>
void read_record(Unit& u, S& mx, int record, std::initializer_list<Item<S>> items) {
  // The text is dropped, but the read must stay: it moves the unit past the comment line to the
  // integers.
  read_fixed_text(u, 80, "comment line of record " + std::to_string(record));
  ListRead rd(u);
  for (const Item<S>& it : items) {
    int ignored = 0;
    // A reserved item still has to be read, or its value would slide into the next field. With "50
    // 7 30 40" in record 2, MXBW gets 50, the 7 lands in the local, MXJBD gets 30 and MXKBD 40.
    int& v = it.field ? mx.*(it.field) : ignored;
    rd(v, it.name);
    // A maximum is an array extent: a negative one would only be caught
    // (or not) where some table first meets it, under another name.
    if (it.field != nullptr && v < 0)
      throw Stop(" ERROR! Array-size file \"" + u.file_name() + "\", record " +
                 std::to_string(record) + " (line " + std::to_string(rd.line()) + "): " + it.name +
                 " = " + std::to_string(v) +
                 " is negative; a maximum is 0 or more\n The value comes from " +
                 source_place(u, rd.line()) + ", item " + it.name);
  }
}

// A derived maximum is a sum of maxima; a sum beyond the 32-bit range would
// wrap to a wrong extent, so it stops the run instead, naming the file and
// the maxima it adds.
struct Term {
  const char* name;  // nullptr: a constant of the sum
  int value;
};

// Adds in 64 bits, so int terms cannot wrap before the range is tested. MXSPC = 2147483647 plus
// the constant 2 gives 2147483649, which stops the run instead of becoming a negative extent.
int sum32(const Model& m, const char* name, std::initializer_list<Term> terms) {
  long long s = 0;
  for (const Term& t : terms) s += t.value;
  if (s > INT32_MAX || s < INT32_MIN) {
    std::string sum;
    for (const Term& t : terms) {
      if (!sum.empty()) sum += " + ";
      // A named term prints as "MXSPC (2147483647)", a constant as the bare number, so the user
      // sees which entries of the file to lower.
      sum += t.name ? std::string(t.name) + " (" + std::to_string(t.value) + ")"
                    : std::to_string(t.value);
    }
    throw Stop(" ERROR! Array-size file \"" + m.fid.FNAME_MXA + "\": the derived maximum " + name +
               " = " + sum + " = " + std::to_string(s) +
               " exceeds the integer range; lower these maxima");
  }
  // The range test above makes this cast lossless.
  return static_cast<int>(s);
}

}  // namespace

// Complements the sign check of read_record, which lets 0 and any other too small extent through.
// The caller supplies the least value it needs: with least = 4, a value of 4 returns and 3 stops
// the run.
void require_maximum(const Model& m, const char* name, int value, int least, const char* what) {
  if (value >= least) return;
  throw Stop(" ERROR! Array-size file \"" + m.fid.FNAME_MXA + "\": " + name + " = " +
             std::to_string(value) + " is below " + std::to_string(least) + ", the " + what +
             " that the run reads");
}

// Reads records 1 to 27 in one forward pass and leaves the unit at record 28 for READMXA90_M. The
// record numbers serve only the messages and do not position the file, so calls must stay in file
// order. Each derived maximum is formed once the records it adds have been read.
void READMXA90_1(Model& m) {
  Unit& u = m.unit(m.fid.IUNIT_MXA);
  A& x = m.maxima;
  read_record(
      u, x, 1,
      {{"MAXEL", &A::MAXEL}, {"MAXNP", &A::MAXNP}, {"MXBES", &A::MXBES}, {"MXBNP", &A::MXBNP}});
  read_record(u, x, 2,
              {{"MXBW", &A::MXBW},
               {"reserved item of record 2", nullptr},
               {"MXJBD", &A::MXJBD},
               {"MXKBD", &A::MXKBD}});
  read_record(u, x, 3, {{"MXPRST", &A::MXPRST}, {"MXDTCH", &A::MXDTCH}});
  read_record(u, x, 4,
              {{"MXMAT", &A::MXMAT},
               {"MXSPP", &A::MXSPP},
               {"MXPRPF", &A::MXPRPF},
               {"MXPRP", &A::MXPRP},
               {"MXPRPT", &A::MXPRPT}});
  read_record(u, x, 5, {{"MXSEL", &A::MXSEL}, {"MXWNP", &A::MXWNP}});
  read_record(u, x, 6, {{"MXTRK1", &A::MXTRK1}, {"MXTRK2", &A::MXTRK2}});
  // Nothing is stored, yet the call must stay so that record 8 is read from its own lines.
  read_record(u, x, 7,
              {{"reserved item 1 of record 7", nullptr}, {"reserved item 2 of record 7", nullptr}});
  read_record(
      u, x, 8,
      {{"MXSPR", &A::MXSPR}, {"MXSDP", &A::MXSDP}, {"MXWPR", &A::MXWPR}, {"MXWDP", &A::MXWDP}});
  // Records 9 to 13 fill the nested flow_boundary struct, hence the F members.
  read_record(u, x.flow_boundary, 9,
              {{"MXVNPF", &F::MXVNPF},
               {"MXVESF", &F::MXVESF},
               {"MXVPRF", &F::MXVPRF},
               {"MXVDPF", &F::MXVDPF}});
  read_record(u, x.flow_boundary, 10,
              {{"MXDNPF", &F::MXDNPF}, {"MXDPRF", &F::MXDPRF}, {"MXDDPF", &F::MXDDPF}});
  read_record(u, x.flow_boundary, 11,
              {{"MXCNPF", &F::MXCNPF},
               {"MXCESF", &F::MXCESF},
               {"MXCPRF", &F::MXCPRF},
               {"MXCDPF", &F::MXCDPF}});
  read_record(u, x.flow_boundary, 12,
              {{"MXNNPF", &F::MXNNPF},
               {"MXNESF", &F::MXNESF},
               {"MXNPRF", &F::MXNPRF},
               {"MXNDPF", &F::MXNDPF}});
  read_record(u, x.flow_boundary, 13,
              {{"MXRNPF", &F::MXRNPF},
               {"MXRPRF", &F::MXRPRF},
               {"MXRDPF", &F::MXRDPF},
               {"MXRMTF", &F::MXRMTF},
               {"MXRESF", &F::MXRESF}});
  read_record(u, x, 14,
              {{"MXSPRC", &A::MXSPRC},
               {"MXSDPC", &A::MXSDPC},
               {"MXWPRC", &A::MXWPRC},
               {"MXWDPC", &A::MXWDPC}});
  read_record(u, x, 15, {{"MXDNPC", &A::MXDNPC}, {"MXDPRC", &A::MXDPRC}, {"MXDDPC", &A::MXDDPC}});
  // The item order differs from the flow record 9, where MXVNPF comes before MXVESF. All items are
  // plain ints, so a swapped pair would load without any message.
  read_record(u, x, 16,
              {{"MXVESC", &A::MXVESC},
               {"MXVNP", &A::MXVNP},
               {"MXVPRC", &A::MXVPRC},
               {"MXVDPC", &A::MXVDPC}});
  read_record(u, x, 17,
              {{"MXNESC", &A::MXNESC},
               {"MXNNPC", &A::MXNNPC},
               {"MXNPRC", &A::MXNPRC},
               {"MXNDPC", &A::MXNDPC}});
  read_record(u, x, 18,
              {{"MXCESC", &A::MXCESC},
               {"MXCNPC", &A::MXCNPC},
               {"MXCPRC", &A::MXCPRC},
               {"MXCDPC", &A::MXCDPC}});
  read_record(u, x, 19,
              {{"MXCMP", &A::MXCMP},
               {"MXSPV", &A::MXSPV},
               {"MXSPX", &A::MXSPX},
               {"MXSPM", &A::MXSPM},
               {"MXKIV", &A::MXKIV}});
  read_record(u, x, 20, {{"MXSITE", &A::MXSITE}, {"MXZI", &A::MXZI}, {"MXSPS", &A::MXSPS}});
  // Needs records 19 and 20. With MXSPV 3, MXSPX 2, MXSPM 4 and MXSPS 1 it is 10.
  x.MXEQS = sum32(m, "MXEQS",
                  {{"MXSPV", x.MXSPV}, {"MXSPX", x.MXSPX}, {"MXSPM", x.MXSPM}, {"MXSPS", x.MXSPS}});
  // The four terms of MXEQS plus MXCMP and MXKIV: with those at 5 and 6, the example gives 21, and
  // MXSPC2 below becomes 23.
  x.MXSPC = sum32(m, "MXSPC",
                  {{"MXCMP", x.MXCMP},
                   {"MXSPV", x.MXSPV},
                   {"MXSPX", x.MXSPX},
                   {"MXSPM", x.MXSPM},
                   {"MXKIV", x.MXKIV},
                   {"MXSPS", x.MXSPS}});
  x.MXSPC2 = sum32(m, "MXSPC2", {{"MXSPC", x.MXSPC}, {nullptr, 2}});
  // MXSPC without MXSPV, 18 in the example. Its terms are a subset of non-negative ones already
  // summed, so it cannot overflow once MXSPC has passed.
  x.MXNRU = sum32(m, "MXNRU",
                  {{"MXCMP", x.MXCMP},
                   {"MXSPX", x.MXSPX},
                   {"MXSPM", x.MXSPM},
                   {"MXKIV", x.MXKIV},
                   {"MXSPS", x.MXSPS}});
  x.MXCKV = sum32(m, "MXCKV", {{"MXCMP", x.MXCMP}, {"MXKIV", x.MXKIV}});
  read_record(u, x, 21, {{"MXKIR", &A::MXKIR}});
  // Must follow both record 21 and the sum for MXEQS: MXKIR 8 and MXEQS 10 give 18.
  x.MXRXN = sum32(m, "MXRXN", {{"MXKIR", x.MXKIR}, {"MXEQS", x.MXEQS}});
  read_record(u, x, 22,
              {{"MXNSPR", &A::MXNSPR},
               {"MXNSZ", &A::MXNSZ},
               {"MXNSKV", &A::MXNSKV},
               {"MXNSCM", &A::MXNSCM}});
  read_record(u, x, 23,
              {{"MXSPRT", &A::MXSPRT},
               {"MXSDPT", &A::MXSDPT},
               {"MXWPRT", &A::MXWPRT},
               {"MXWDPT", &A::MXWDPT}});
  read_record(u, x, 24,
              {{"MXCNPT", &A::MXCNPT},
               {"MXCEST", &A::MXCEST},
               {"MXCPRT", &A::MXCPRT},
               {"MXCDPT", &A::MXCDPT}});
  read_record(u, x, 25,
              {{"MXNNPT", &A::MXNNPT},
               {"MXNEST", &A::MXNEST},
               {"MXNPRT", &A::MXNPRT},
               {"MXNDPT", &A::MXNDPT}});
  read_record(u, x, 26,
              {{"MXVNPT", &A::MXVNPT},
               {"MXVEST", &A::MXVEST},
               {"MXVPRT", &A::MXVPRT},
               {"MXVDPT", &A::MXVDPT}});
  read_record(u, x, 27, {{"MXDNPT", &A::MXDNPT}, {"MXDPRT", &A::MXDPRT}, {"MXDDPT", &A::MXDDPT}});
}

// Goes on from where READMXA90_1 left the unit, without a rewind. Called first, it would take
// record 1 for record 28.
void READMXA90_M(Model& m) {
  Unit& u = m.unit(m.fid.IUNIT_MXA);
  A& x = m.maxima;
  // The order here is the reverse of record 27, which starts with MXDNPT and ends with MXDDPT.
  read_record(u, x, 28, {{"MXDDPG", &A::MXDDPG}, {"MXDPRG", &A::MXDPRG}, {"MXDNPG", &A::MXDNPG}});
  read_record(u, x, 29,
              {{"MXCDPG", &A::MXCDPG},
               {"MXCPRG", &A::MXCPRG},
               {"MXCNPG", &A::MXCNPG},
               {"MXCESG", &A::MXCESG}});
  read_record(u, x, 30,
              {{"MXNDPG", &A::MXNDPG},
               {"MXNPRG", &A::MXNPRG},
               {"MXNNPG", &A::MXNNPG},
               {"MXNESG", &A::MXNESG}});
  read_record(u, x, 31, {{"MXMATG", &A::MXMATG}});
  read_record(u, x, 32, {{"NMAXGM", &A::NMAXGM}});
  // The values from here on are set in code, so the array-size file cannot change them. They are
  // reached only when records 28 to 32 were read without a stop.
  x.NQPTG = 4;
  x.NDIM3G = 3;
  x.NRISBG = 5;
  x.NSATNG = 1;
  x.NLOOPG = 1;
  x.NRSIDG = 5;  // row 5 holds the matched boundary face of a 3-D side
  x.NIEDIMG = 5;
  m.tilt.CYLIND = 0.0;
  x.IAKMTG = 1;
  x.IRSPTG = 0;
}

}  // namespace qwm
