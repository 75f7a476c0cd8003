/*
 * Keeps two text records of a run in the output folder, one of CPU time and one of iteration
 * counts, and shows most of their lines on the console as well. FRESH_CPUTIME_RECORD and
 * SETUP_ITER_MESSAGE create the files at set-up; after that the run reports events, and a level or
 * print interval decides whether an event gives a line. Later lines are only appended, so the
 * creating calls must come first. The time spans are differences between the clock and marks in
 * m.runtime that the begin events set, so a begin event has to precede its end event.
 */
#include "output/run_records.hpp"

#include <cmath>
#include <string>

#include "core/format.hpp"
#include "core/io.hpp"
#include "core/stop.hpp"
#include "setup/utilities.hpp"

namespace qwm {

namespace {

// Creates (or replaces) a record file and writes its first text.
void create_record(const std::string& path, std::string_view text) {
  OutFile out;
  out.open(path, OutFile::Mode::fresh, "RECORD FILE");
  if (!text.empty()) {
    out.put(text);
    out.put("\n");
  }
  out.close();
}

bool cpu_level_blank(const Model& m) {
  return m.run_records.K_CPUTIME_RECORD == 1 || m.run_records.K_CPUTIME_RECORD == 2;
}

}  // namespace

std::string cputime_record_path(const Model& m) { return m.dirs.OUTPUTDIR + "CPU_time_record.dat"; }
std::string iteration_record_path(const Model& m) {
  return m.dirs.OUTPUTDIR + "Iteration_record.dat";
}

// The file is opened and closed for each text, so no handle stays open between events and earlier
// lines do not wait on later ones.
void append_record(const std::string& path, std::string_view text) {
  // Appending needs the record: one deleted during the run is not quietly
  // created again.
  OutFile out;
  out.open(path, OutFile::Mode::append, "RECORD FILE");
  out.put(text);
  out.put("\n");
  out.close();
}

void record_line(Model& m, const std::string& path, std::string_view text) {
  m.con().line(text);
  append_record(path, text);
}

// The first count passes whatever the interval: with interval 5 the counts 1, 5, 10 and 15 pass.
// An interval of 0 is harmless in floating point, where fmod gives NaN, which equals nothing, so
// only count 1 passes; an integer remainder by 0 would be undefined.
bool passes_print_test(int count, int interval) {
  return count == 1 || std::fmod(static_cast<double>(count), static_cast<double>(interval)) == 0.0;
}

// ---------------------------------------------------------------------------
// CPU-time record

namespace {

const std::string kSeparator(88, '=');

// Two empty lines and the step banner.
std::string banner(const Model& m) {
  static const FortranFormat f("(/,/,A,I10,A,ES13.6,A)");
  return f({"===============          ITM = ", m.gen.ITIMEG, ", TIME = ", m.gen.TIMEG,
            "          ==============="});
}

std::string stamp_line(std::string_view text, double value) {
  static const FortranFormat f("(A,ES13.6)");
  return f({text, value});
}

std::string spent_line(std::string_view text, double value) {
  static const FortranFormat f("(A,F10.3)");
  return f({text, value});
}

// Also leaves the reading in CPUTIME_NOW, where begin_lines and END_QWM_RECORD pick it up; they
// need this call first.
double read_clock(Model& m) {
  m.runtime.CPUTIME_NOW = m.runtime.clock();
  return m.runtime.CPUTIME_NOW;
}

// Console: an empty line, the line, the separator; file: file_text.
void end_line(Model& m, const std::string& line, const std::string& file_text) {
  // The separator goes to the console only.
  auto& con = m.con();
  con.line("");
  con.line(line);
  con.line(kSeparator + "\n\n");
  append_record(cputime_record_path(m), file_text);
}

void begin_lines(Model& m, std::string_view text) {
  const std::string lines = banner(m) + "\n" + stamp_line(text, m.runtime.CPUTIME_NOW);
  m.con().line(lines);
  m.con().line("");
  append_record(cputime_record_path(m), lines);
}

void RESET_STEADYSTATE_RECORD(Model& m) {
  const double now = read_clock(m);
  // One reading starts three marks: BEG for the whole stretch, LCT for the span between locations,
  // ITER for the span of a coupled iteration. Sharing it makes the first location and the first
  // iteration count from the start of the stretch.
  m.runtime.CPUTIME_BEG = m.runtime.CPUTIME_LCT = m.runtime.CPUTIME_ITER = now;
  begin_lines(m, "..SteadyBegLocation, Current_CPUtime= ");
}

void END_STEADYSTATE_RECORD(Model& m) {
  const double now = read_clock(m);
  const std::string line =
      spent_line("..SteadyEndedLocation, CPUtime_Spent= ", now - m.runtime.CPUTIME_BEG);
  end_line(m, line, line);
}

// Sets a mark of its own and prints nothing. CPUTIME_BEG cannot serve for the transient total,
// because RESET_RECORD moves it at each step begin.
void RESET_TRNSNTSTATE_RECORD(Model& m) { m.runtime.CPUTIME_TRNT = read_clock(m); }

void RESET_RECORD(Model& m) {
  const double now = read_clock(m);
  m.runtime.CPUTIME_BEG = m.runtime.CPUTIME_LCT = m.runtime.CPUTIME_ITER = now;
  begin_lines(m, "..LoopStartLocation, Current_CPUtime= ");
}

void RECORD_TIME(Model& m, std::string_view PRGM_LCT) {
  static const FortranFormat f("(A,A8,A,F10.3)");
  // The clock is read before the line is written, so the time spent writing falls into the next
  // interval. With the mark at 100.0, a location at 102.5 shows 2.500 and one at 103.0 then shows
  // 0.500.
  const double now = read_clock(m);
  record_line(m, cputime_record_path(m),
              f({"    ..Location= ", PRGM_LCT,
                 "; CPUtime_Interval= ", now - m.runtime.CPUTIME_LCT}));
  m.runtime.CPUTIME_LCT = now;
}

void RECORD_ENDCPLDITER(Model& m) {
  const double now = read_clock(m);
  record_line(m, cputime_record_path(m),
              spent_line("  ..Iter_Ended_Location, CPUtime_Spent    = ",
                         now - m.runtime.CPUTIME_ITER));
  // The next iteration is measured from here; CPUTIME_BEG stays put, so the step total still
  // covers all its iterations.
  m.runtime.CPUTIME_ITER = now;
}

void RECORD_ENDLOOP(Model& m) {
  const double now = read_clock(m);
  const std::string line =
      spent_line("..Loop_Ended_Location, CPUtime_Spent= ", now - m.runtime.CPUTIME_BEG);
  end_line(m, line, line);
}

void END_TRNSNTSTATE_RECORD(Model& m) {
  const double now = read_clock(m);
  const std::string line =
      spent_line("..TrnsntEndedLocation, CPUtime_Spent= ", now - m.runtime.CPUTIME_TRNT);
  end_line(m, line, "\n" + line);
}

void END_QWM_RECORD(Model& m) {
  read_clock(m);
  record_line(m, cputime_record_path(m),
              banner(m) + "\n" +
                  stamp_line("..QWM Completed! Current_CPUtime= ", m.runtime.CPUTIME_NOW));
}

}  // namespace

void FRESH_CPUTIME_RECORD(Model& m) {
  const int level = m.run_records.K_CPUTIME_RECORD;
  if (level == 0) m.con().list({"No CPUtime Record"});
  if (level < 1) return;
  m.con().list({" Start New CPUtime Record..."});
  // Must precede create_record, which would replace the earlier run's record. At level 0 or below
  // the function has already returned, and an existing record is left alone.
  if (m.restart.IRSTRT == 1) keep_earlier_file(cputime_record_path(m), m.run_records.ISTEP_RESTART);
  create_record(cputime_record_path(m), list_format({"START RECORDING..."}));
}

void GET_RUNTIME_RECORD(Model& m, int code, std::string_view PRGM_LCT) {
  const int level = m.run_records.K_CPUTIME_RECORD;
  // The levels build on each other: 1 gives the begin and end events, 2 adds the end of a coupled
  // iteration, 3 adds the locations. The codes of the last two fall into the default case here and
  // are handled below the switch.
  if (level >= 1) {
    switch (code) {
      case kCpuSteadyBegin: RESET_STEADYSTATE_RECORD(m); break;
      case kCpuSteadyEnd: END_STEADYSTATE_RECORD(m); break;
      case kCpuTransientBegin: RESET_TRNSNTSTATE_RECORD(m); break;
      case kCpuStepBegin: RESET_RECORD(m); break;
      case kCpuStepEnd: RECORD_ENDLOOP(m); break;
      case kCpuTransientEnd: END_TRNSNTSTATE_RECORD(m); break;
      case kCpuRunEnd: END_QWM_RECORD(m); break;
      default: break;
    }
  }
  if (level >= 2 && code == kCpuEndCoupled) RECORD_ENDCPLDITER(m);
  if (level >= 3 && code == kCpuLocation) RECORD_TIME(m, PRGM_LCT);
}

// ---------------------------------------------------------------------------
// Iteration record

namespace {

// count I6, residual ES12.5 after a right-aligned label (kinds 10, 11, 14,
// 16, 17).
std::string count_line(std::string_view label, int count, double residual) {
  static const FortranFormat f("(A27,I6,A11,ES12.5)");
  return f({label, count, ", Residual=", residual});
}

// Kinds 7 and 8: console copy followed by an empty line.
void coupled_line(Model& m, std::string_view label, int count, double residual, double change) {
  static const FortranFormat f("(A27,I6,A11,ES12.5,A10,ES12.5)");
  record_line(m, iteration_record_path(m),
              f({label, count, ", FlowRsdl=", residual, ", MaxDiff=", change}));
  m.con().line("");
}

}  // namespace

void SETUP_ITER_MESSAGE(Model& m) {
  static const FortranFormat interval("(A18,I5,A)");
  const auto& r = m.run_records;
  auto& con = m.con();
  std::string text;
  auto add = [&](const std::string& line) {
    con.line(line);
    text += line;
    text += '\n';
  };
  // The tail is padded here because its format item is a plain A, which has no width to align to.
  // " iterations in Coupled Iterations" has 33 characters and gets 2 blanks in front to reach 35;
  // a tail longer than the width is kept whole.
  auto interval_line = [&](std::string_view head, int n, std::string_view tail, int width) {
    std::string t(tail);
    if (static_cast<int>(t.size()) < width) t.insert(0, width - t.size(), ' ');
    add(interval({head, n, std::string_view(t)}));
  };
  if (r.K_MOD_ITER_COUNTER == 0) add(list_format({"No Iteration Message"}));
  if (r.K_MOD_ITER_COUNTER >= 1)
    interval_line("Print ITER every", r.N_ITER_PRINT[0], " iterations in Coupled Iterations", 35);
  if (r.K_MOD_ITER_COUNTER >= 2) {
    interval_line("Print IT   every", r.N_ITER_PRINT[1], " iterations in Flow Iterations", 32);
    interval_line("Print IT   every", r.N_ITER_PRINT[2], " iterations in Chem Iterations", 32);
  }
  static const char* const kWords[4] = {"Flow", "Heat", "Chem", "Mech"};
  for (int p = 0; p < 4; ++p) {
    if (r.K_MTX_ITER_COUNTER[p] == 1)
      interval_line("Print IT   every", r.N_MTX_ITER_PRINT[p],
                    std::string(" iterations in ") + kWords[p] + " MtrxSv Iterations", 39);
  }
  text += '\n';  // the empty line that ends the header (file only)
  if (m.restart.IRSTRT == 1)
    keep_earlier_file(iteration_record_path(m), m.run_records.ISTEP_RESTART);
  // The last newline is dropped because create_record adds one: "X\n\n" is passed as "X\n" and
  // stored as "X\n\n". The file is created at every level, since the line for no coupling is
  // appended whatever the level.
  create_record(iteration_record_path(m), std::string_view(text).substr(0, text.size() - 1));
}

void ITER_COUNTER_GEN(Model& m, int event, int count, double residual, double change) {
  if (m.io.muted) return;
  const auto& r = m.run_records;
  const std::string path = iteration_record_path(m);
  if (r.K_MOD_ITER_COUNTER >= 1) {
    if (event == kIterCoupled && passes_print_test(count, r.N_ITER_PRINT[0]))
      coupled_line(m, "CoupleIterationCounter=", count, residual, change);
    if (event == kIterCoupledEnd)
      coupled_line(m, "EndCoupleIterCounter  =", count, residual, change);
    if (event == kIterStepEnd) {
      // The temporary string of '=' signs lives until the end of the append statement, so the view
      // of it is valid while f reads it; keeping that view in a variable first would leave it
      // dangling.
      static const FortranFormat f("(A10,I8,A8,ES12.5,/,/,A51)");
      append_record(path, f({"END STEP=", m.gen.ITIMEG, ", TIME=", m.gen.TIMEG,
                             std::string_view(std::string(50, '='))}));
    }
  }
  if (r.K_MOD_ITER_COUNTER >= 2) {
    if (event == kIterFlow && passes_print_test(count, r.N_ITER_PRINT[1]))
      record_line(m, path, count_line("FlowIterationCounter=", count, residual));
    if (event == kIterChem && passes_print_test(count, r.N_ITER_PRINT[2])) {
      // The values -1.0 and -2.0 are marks passed in place of a residual and are compared exactly.
      // They still have to pass the print test above, so they show at count 1 and at multiples of
      // the interval.
      if (residual == -1.0) {
        static const FortranFormat f("(A51)");
        record_line(m, path, f({"No Chem (transport-reaction) iteration needed"}));
      } else if (residual == -2.0) {
        record_line(m, path, "      No Chem (transport-reaction) iteration needed (special ed)");
      } else {
        record_line(m, path, count_line("ChemIterationCounter=", count, residual));
      }
    }
    // The closing count skips the print test, so the final number is recorded even when it is no
    // multiple of the interval.
    if (event == kIterModuleEnd) {
      record_line(m, path, count_line("EndModuleIterCounter=", count, residual));
      if (cpu_level_blank(m)) m.con().line("");
    }
  }
  // Stands outside the level tests: only muting suppresses this line.
  if (event == kIterNoCoupling) record_line(m, path, list_format({"    No Flow-Chem coupling"}));
}

void MatrixIterationRecord::unconverged(const char* routine) {
  static const char* const kProcesses[4] = {"FLOW", "HEAT", "TRANSPORT", "MECHANICS"};
  // A process number outside 1 to 4 is reported as "SOLVER" instead of indexing past the table.
  // Muting is not consulted, so the report is made even when the counters are silent.
  const int p = m_->gen.K_MOD_CURRENT;
  m_->nonconv.report(p >= 1 && p <= 4 ? kProcesses[p - 1] : "SOLVER",
                     std::string(routine) + " SOLVER", m_->gen.ITIMEG);
}

void MatrixIterationRecord::ITER_COUNTER_MTRX(int event, int count, double residual) {
  Model& m = *m_;
  if (m.io.muted) return;
  const int p = m.gen.K_MOD_CURRENT;
  // The range test has to come first, as p - 1 indexes the switches, the intervals and the
  // letters.
  if (p < 1 || p > 4 || m.run_records.K_MTX_ITER_COUNTER[p - 1] != 1) return;
  static const char kLetters[4] = {'F', 'T', 'C', 'M'};
  const char letter = kLetters[p - 1];
  if (event == kMtrxIteration && passes_print_test(count, m.run_records.N_MTX_ITER_PRINT[p - 1])) {
    // A writable copy of the text, whose index 17 is the F after the underscore: process 3 gives
    // "MtrxSvrIterCount_C=". The end label below has its letter at the same index, so a change to
    // either text must keep that position.
    char label[] = "MtrxSvrIterCount_F=";
    label[17] = letter;
    record_line(m, iteration_record_path(m), count_line(label, count, residual));
  }
  if (event == kMtrxEnd) {
    char label[] = "EndMxSvIterCount_F=";
    label[17] = letter;
    record_line(m, iteration_record_path(m), count_line(label, count, residual));
    if (cpu_level_blank(m)) m.con().line("");
  }
}

}  // namespace qwm
