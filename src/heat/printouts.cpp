// Temperature table and chemistry printout of the main printout.
#include <span>
#include <string>
#include <vector>

#include "core/format.hpp"
#include "heat/heat.hpp"
#include "setup/services.hpp"

namespace qwm {

namespace {

// Adds the newline itself, so text comes without one. Records pile up in out this way, and
// append_records takes off just the last newline before the whole goes to the printout.
void emit(std::string& out, const std::string& text) {
  out += text;
  out += '\n';
}

// The records of fmt for items as lines of out, without a string between.
void emit(std::string& out, const FortranFormat& fmt, std::span<const FmtArg> items) {
  fmt.append(out, items);
  out += '\n';
}

// Nodes `per_line` to a line under the line format `fmt`; the header before
// lines 1, 51, 101, ...  item(node, items) appends the node's items.
template <class Header, class Items>
void node_lines(std::string& out, int NNP, int per_line, const FortranFormat& fmt, Header header,
                Items items) {
  // Kept outside the loop so that its storage is reused from line to line.
  std::vector<FmtArg> v;
  int line = 0;
  // Counts output lines, not nodes: with four nodes to a line the header returns before nodes 1,
  // 201 and 401. With NNP = 0 neither header nor line is written.
  for (int first = 1; first <= NNP; first += per_line) {
    if (line % 50 == 0) header();
    ++line;
    v.clear();
    // The last line may be short: 10 nodes at four to a line give 1-4, 5-8 and 9-10.
    for (int n = first; n < first + per_line && n <= NNP; ++n) items(n, v);
    emit(out, fmt, v);
  }
}

// A label line followed by values five to a line (1P,D10.2), further values
// on new lines of five from the first column.
void five_per_line(std::string& out, const std::string& label, const RArr2& a, int N, int count) {
  static const FortranFormat values("(1P,5D10.2)");
  out += label;
  std::vector<FmtArg> v;
  // k runs on through both loops. With count = 7, values 1 to 5 follow the label and 6 and 7 go on
  // the next line; with count = 0 the label stands alone.
  int k = 1;
  for (; k <= count && k <= 5; ++k) v.push_back(a(N, k));
  if (!v.empty()) values.append(out, v);  // after the label, on its line
  out += '\n';
  while (k <= count) {
    v.clear();
    for (int j = 0; j < 5 && k <= count; ++j, ++k) v.push_back(a(N, k));
    emit(out, values, v);
  }
}

// Cuts or pads to exactly ten characters, so that names keep their columns; an empty name becomes
// ten blanks.
std::string name10(const std::string& s) {
  std::string t = s.substr(0, 10);
  t.resize(10, ' ');
  return t;
}

}  // namespace

// Writes a starred banner and then the node temperatures, four nodes to a line. The two carry
// different numbers: the banner a count kept for TPRINT alone, the table the NTABLE shared with
// the tables of PRINTT.
void TPRINT(std::string& out, const RArr1& TEMPR, int NNP, double DELT, const PrintoutCall& call) {
  if (call.KPRNT <= 0) return;
  // Held by reference, so that the increment stays in the kept count; a copy would print the same
  // number at each call.
  int& block_counter = own_table_count(call, "TPRINT");
  ++block_counter;
  emit(out, " " + std::string(57, '*'));
  emit(out, "");
  emit(out, "");
  emit(out, fortran_format("(A,I4,A,1P,D10.3,A,1P,D10.3,A,A,I5)",
                           {" SYSTEM-TEMP TABLE", block_counter, ".. AT TIME =", call.TIME,
                            " ,(DELT =", DELT, ")", " ITIM=", call.ITIME}));
  ++call.NTABLE;
  static const FortranFormat line("(1X,4(I5,F10.4,2X))");
  // Taken once, so that the headers repeated further down the table show the same number.
  const int table = call.NTABLE;
  node_lines(
      out, NNP, 4, line,
      [&] {
        // The 1 in the first column asks for a new page under Fortran carriage control; the titles
        // in PRINTT begin with a blank instead.
        emit(out, fortran_format("(A,I4,A,1P,D12.4)", {"1OUTPUT TABLE", table,
                                                       ".. TEMPERATURE(K) AT TIME =", call.TIME}));
        emit(out, fortran_format("(5X,A,1P,D12.4,A,A,I6)",
                                 {" (DELT =", DELT, ")", " *** ITIME =", call.ITIME}));
        // Four titles of 17 characters, the width of I5, F10.4 and 2X together, so each stands
        // over its node; the blank in front matches the 1X of the line format.
        emit(out, " " + std::string(" NODE  TEMP(K)   ") + " NODE  TEMP(K)   " +
                      " NODE  TEMP(K)   " + " NODE  TEMP(K)   ");
        emit(out, " " + std::string(" ---- ---------  ") + " ---- ---------  " +
                      " ---- ---------  " + " ---- ---------  ");
        emit(out, "");
      },
      [&](int n, std::vector<FmtArg>& v) {
        // Two items to a node, in the order of I5 and F10.4 in the line format.
        v.push_back(n);
        v.push_back(TEMPR(n));
      });
}

// KPRNT chooses the tables: 0 prints nothing, other values print the component and kinetic tables,
// values above 4 add the mass flows, and values above 5 add the velocities too. Each table draws
// the next NTABLE, so the order of the blocks sets their numbers.
void PRINTT(std::string& out, const ChemPrintData& d, const PrintoutCall& call) {
  if (call.KPRNT == 0) return;
  const int nnp = d.NNP;
  // Component tables.
  static const FortranFormat row("(1X,I4,5D11.3)");
  for (int i = 1; i <= d.NOCM; ++i) {
    const int table = ++call.NTABLE;
    for (int j = 1; j <= nnp; ++j) {
      // One node to a line here, so the node number itself gives the header places: 1, 51, 101.
      if ((j - 1) % 50 == 0) {
        emit(out, fortran_format("(A,A,I4,A,1P,D12.4,A,1P,D12.4,A)",
                                 {" ", "OUTPUT TABLE", table, "..CONCEN. (M/L**3) AT TIME =",
                                  call.TIME, ", (DELT =", d.DELT, ")"}));
        emit(out, "");
        // The header shows the species number ISCMI(i) and its name, not the component index i.
        emit(out,
             fortran_format("(5X,A,I5,A,I4,A,I3,A,A10,A)",
                            {"*** ITIME =", call.ITIME, " ITER =", call.ITER, "  ---", d.ISCMI(i),
                             "-TH CHEMICAL (", name10(d.SPECN(d.ISCMI(i))), ") --- ***"}));
        emit(out, "");
        emit(out, "    NP  TOTAL C   DIS&CL C    SORBED C   PRECIP C      KD     COLLOIDED C");
        emit(out, "    --  -------   --------    --------   --------       --    -----------");
      }
      // The order must match the format row: the node first, then five values.
      const FmtArg items[] = {j, d.T(j, i), d.C(j, i), d.S(j, i), d.P(j, i), d.RKD(j, i)};
      emit(out, row, items);
    }
  }
  // Kinetic-variable tables.
  static const FortranFormat kline("(1X,4(I5,1P,D14.6))");
  for (int k = 1; k <= d.NOKIV; ++k) {
    const int table = ++call.NTABLE;
    node_lines(
        out, nnp, 4, kline,
        [&] {
          emit(out, fortran_format("(A,I4,A,1P,D12.4,A,1P,D12.4,A)",
                                   {"  OUTPUT TABLE", table, "..CONCEN. (M/L**3) AT TIME =",
                                    call.TIME, ", (DELT =", d.DELT, ")"}));
          emit(out, "");
          emit(out, fortran_format("(5X,A,I5,A,I4,A,I3,A)",
                                   {"*** ITIME =", call.ITIME, " ITER =", call.ITER, "  ---", k,
                                    "-TH KINETIC VARIABLE "}));
          emit(out, "");
          emit(out, " " + std::string(" NODE       CXYZP  ") + " NODE       CXYZP  " +
                        " NODE       CXYZP  " + " NODE       CXYZP  ");
          emit(out, " " + std::string(" ----       -----  ") + " ----       -----  " +
                        " ----       -----  " + " ----       -----  ");
        },
        [&](int n, std::vector<FmtArg>& v) {
          v.push_back(n);
          // The kinetic variables stand behind the components in T: with NOCM = 3, variable 1 is
          // column 4.
          v.push_back(d.T(n, d.NOCM + k));
        });
  }
  // Mass flows through the chemistry variable boundary.
  if (call.KPRNT > 4) {
    // One number serves the whole table; it is used up even if NVNPC is 0 and no line follows.
    const int table = ++call.NTABLE;
    for (int N = 1; N <= d.NVNPC; ++N) {
      // Each N stands for three groups of values, and the header returns after 60 of them: before
      // N = 1, 21 and 41.
      if ((3 * (N - 1)) % 60 == 0) {
        emit(out, fortran_format("(A,I4,A,1P,D12.4)",
                                 {"  OUTPUT TABLE", table, ".. MASS FLOW AT TIME =", call.TIME}));
        emit(out, fortran_format("(1X,A,1P,D12.4,A,A,I4,A,I4)",
                                 {"  (DELT =", d.DELT, ")", ",  ITIM =", call.ITIME,
                                  ",  ITER =", call.ITER}));
        emit(out, " " + std::string(67, ' ') + "CHEMICALS");
        emit(out, " " + std::string(78, '*'));
        std::string names = "     N" + std::string(21, ' ');
        for (int k = 1; k <= d.NOCM; ++k) {
          names += name10(d.SPECN(d.ISCMI(k)));
          // Five names fill a line, as five values do in five_per_line; later names start at the
          // first column, like the values they head.
          if (k % 5 == 0) {
            emit(out, names);
            names.clear();
          }
        }
        // With NOCM = 7 the last two names are still waiting and go out here. With NOCM = 5 they
        // are already out and only the blank line follows.
        if (!names.empty() || d.NOCM % 5 != 0) emit(out, names);
        if (d.NOCM % 5 == 0) emit(out, "");
      }
      // The three labels are each 26 characters wide, so that the first values of FRATE, FLOW and
      // TFLOW stand in the same columns.
      five_per_line(out, std::string(8, ' ') + "FRATE(N,K) (M/T/L)", d.FRATE, N, d.NOCM);
      five_per_line(out, fortran_format("(1X,I5,2X,A)", {N, "FLOW(N,K) (M/L)   "}), d.FLOW, N,
                    d.NOCM);
      five_per_line(out, std::string(8, ' ') + "TFLOW(N,K) (M/L)  ", d.TFLOW, N, d.NOCM);
      emit(out, "");
    }
  }
  // Velocities.
  if (call.KPRNT > 4 && call.KPRNT != 5) {
    const int table = ++call.NTABLE;
    static const FortranFormat vline("(1X,2(I5,1P,D12.4,1P,D12.4,4X))");
    node_lines(
        out, nnp, 2, vline,
        [&] {
          emit(out, fortran_format("(A,I4,A,1P,D12.4,A,1P,D12.4,A)",
                                   {"  OUTPUT TABLE", table, ".. VELOCITY (L/T) AT TIME =",
                                    call.TIME, "  ,(DELT =", d.DELT, ")"}));
          emit(out, "");
          emit(out, fortran_format("(5X,A,I5,A)", {" *** ITIME =", call.ITIME, "  ***"}));
          emit(out, "");
          emit(out, " " + std::string(" NODE      VX          VZ        ") +
                        " NODE      VX          VZ        ");
          emit(out, " " + std::string(" ----      --          --        ") +
                        " ----      --          --        ");
        },
        [&](int n, std::vector<FmtArg>& v) {
          // Three items to a node, for I5 and the two D12.4 fields; columns 1 and 2 of VXZ go
          // under VX and VZ.
          v.push_back(n);
          v.push_back(d.VXZ(n, 1));
          v.push_back(d.VXZ(n, 2));
        });
  }
}

}  // namespace qwm
