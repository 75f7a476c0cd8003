/*
 * Turns the state of a time step or set-up record into binary files that share one name.
 * CHK_FOR_BINOUT decides at the start of a step whether it writes and leaves the answer in
 * KBINOUT; OUTPUT_BINARY reads it later, builds the name, copies the caller's arrays into the
 * output-copy groups and runs the writers of the active processes. The writers read those groups,
 * not the caller's arrays, so a group must be filled before its writer runs. The Geo file is
 * removed first and written last, which makes it the sign of a complete event.
 */
#include "output/result_files.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdint>
#include <span>
#include <string>

#include "core/format.hpp"
#include "core/stop.hpp"
#include "output/finite_results.hpp"
#include "setup/utilities.hpp"

namespace qwm {

namespace {

// A view of the array's own storage, not a copy: use it while the array lives and keeps its size.
template <class A>
std::span<const typename A::value_type> whole(const A& a) {
  return {a.data(), static_cast<std::size_t>(a.size())};
}

// The first n values of an array (the leading columns of a column-major
// table), never more than it holds.
template <class A>
std::span<const typename A::value_type> leading(const A& a, std::int64_t n) {
  // The lower bound matters too: a negative n becomes 0 here, where the cast to an unsigned size
  // would turn it into a huge length.
  return {a.data(), static_cast<std::size_t>(std::clamp<std::int64_t>(n, 0, a.size()))};
}

// Removes a result file of the event about to be written (none there is
// fine); one that cannot be removed stops the run, naming it.
void withdraw_result_file(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    throw Stop(" ERROR! CANNOT REPLACE " + path + ": " + std::strerror(errno));
}

}  // namespace

void finish_result_file(BinaryWriter& out, const std::string& path) {
  (void)path;  // the writer names the file itself when it fails
  out.close();
}

void CHK_FOR_BINOUT(Model& m, int ISTEP, int ILAST, double TMAX) {
  auto& g = m.gen;
  auto& r = m.run_records;
  const bool listed = r.NOUTSTEP_GIVEN > 0;
  // The cursor only moves forward, past entries below ITIMEG, so the list has to ascend. It stops
  // on an equal entry: with 10, 20, 50 given and ITIMEG 20 it rests on 20, which the test below
  // then matches.
  if (listed) {
    while (r.IOUTSTEP_CURSOR < r.NOUTSTEP_GIVEN && g.ITIMEG > r.IOUTSTEP_GIVEN(r.IOUTSTEP_CURSOR))
      ++r.IOUTSTEP_CURSOR;
  }
  g.KBINOUT = 0;
  // The interval must be known positive before the remainder is taken, since a remainder by 0 is
  // undefined. With an interval of 25, steps 25, 50 and 75 write.
  if (g.ITIMEG == 0 || (listed && g.ITIMEG == r.IOUTSTEP_GIVEN(r.IOUTSTEP_CURSOR)) ||
      (r.N_AUTO_BINOUT > 0 && g.ITIMEG % r.N_AUTO_BINOUT == 0) || ISTEP == ILAST ||
      g.TIMEG >= TMAX) {
    g.KBINOUT = 5;
  }
}

void GET_OUTPUT_BINARY_FILENAME(Model& m) {
  auto& g = m.gen;
  char letter = 0;
  // A KBINOUT of 0 (nothing to write) would also stop the run here, so OUTPUT_BINARY returns
  // before calling. Only the '_' of time steps fits the name pattern by which a restart finds its
  // files; set-up records carry a letter in that place.
  switch (g.KBINOUT) {
    case 5: letter = '_'; break;
    case 1: letter = 'i'; break;
    case 2: letter = 'j'; break;
    case 3: letter = 's'; break;
    default: throw Stop(list_format({"INVALID KBINOUT! KBINOUT=", g.KBINOUT}));
  }
  g.BINOUT_FILENAME = result_file_name(g.ITIMEG, letter, g.TIMEG);
}

void GEO_OUTPUT(Model& m) {
  const auto& g = m.gen;
  const std::string path = m.dirs.GEODIR + g.BINOUT_FILENAME;
  BinaryWriter out(path);
  out.i32(g.NNP);
  out.i32(g.NDIM);
  out.i32(g.NEL);
  out.i32(g.NIEDIM);
  out.i32(g.MXLVP);
  out.f64s(whole(m.geometry.XZ));
  out.i32s(whole(m.geometry.IE));
  out.i32(g.NBNP);
  out.i32(g.NBES);
  finish_result_file(out, path);
}

void FLOW_OUTPUT(Model& m) {
  const auto& fv = m.output_copies.flow;
  const auto& sf = m.output_copies.subflow;
  const std::string path = m.dirs.FLOWDIR + m.gen.BINOUT_FILENAME;
  BinaryWriter out(path);
  out.f64s(whole(fv.DNSTY_F));
  out.f64s(whole(fv.VELC_F));
  out.f64s(whole(fv.PRESSURE));
  out.f64s(whole(fv.TOTALHEAD));
  out.f64s(whole(sf.SATURATION));
  out.f64s(whole(sf.POROSITY));
  // NVNPF goes in front of the table it sizes. Nothing in the stream marks where a field begins,
  // so a change of order here needs the same change in the reader.
  out.i32(m.gen.NVNPF);
  out.i32s(whole(fv.RFTYPE_NP));
  out.f64(m.gen.DSPLMT_F);
  finish_result_file(out, path);
}

void ELEVAR_OUTPUT(Model& m) {
  const std::string path = m.dirs.ELEVARDIR + m.gen.BINOUT_FILENAME;
  BinaryWriter out(path);
  out.f64s(whole(m.output_copies.flow.DNSTY_F_ELE));
  out.f64s(whole(m.output_copies.subflow.MOISTURECONTENT_EFF));
  out.f64s(whole(m.output_copies.subflow.MOISTURECONTENT_EL));
  finish_result_file(out, path);
}

void HEAT_OUTPUT(Model& m) {
  const std::string path = m.dirs.HEATDIR + m.gen.BINOUT_FILENAME;
  BinaryWriter out(path);
  out.f64s(whole(m.output_copies.thermal.TEMPERATURE));
  finish_result_file(out, path);
}

void CHEM_OUTPUT_BASIC(Model& m, BinaryWriter& out) {
  const auto& g = m.gen;
  const auto& cv = m.output_copies.chem;
  for (int v :
       {g.NOCM, g.NOKIV, g.NOSP, g.NOEQR, g.NOKIR, g.NRXN, g.LNH, g.LNE, g.IOPQWM, g.IOPCHN})
    out.i32(v);
  out.i32s(whole(cv.IGSP_CMPSP));
  out.i32s(whole(cv.IGSP_KNTSP));
  out.i32s(whole(cv.IPHASE));
  // Each name takes exactly 30 bytes, so the block's length follows from the number of names
  // alone; a 4-character name gets 26 blanks.
  for (const std::string& name : cv.SPECNAME) {
    std::string field = name.substr(0, 30);
    field.resize(30, ' ');
    out.bytes(field);
  }
}

void CHEM_OUTPUT_GEN(Model& m, BinaryWriter& out) {
  const auto& cv = m.output_copies.chem;
  out.f64s(whole(cv.CONCEN_TOTAL));
  out.f64s(whole(cv.CONCEN_DISLV));
  out.f64s(whole(cv.CONCEN_ADSRB));
  out.f64s(whole(cv.CONCEN_PRCIP));
  out.f64s(whole(cv.CONCEN_SPCIE));
}

void CHEM_OUTPUT_NOREACT_OR_SPECIAL(Model& m, BinaryWriter& out) {
  const auto& cv = m.output_copies.chem;
  // With NNP = 1000 and NOCM = 3 this is the first 3000 values, the first three columns of a table
  // with NNP rows. The product is formed in 64 bits so that it cannot overflow an int.
  out.f64s(leading(cv.CONCEN_SPCIE, static_cast<std::int64_t>(m.gen.NNP) * m.gen.NOCM));
}

void CHEM_OUTPUT_FLUX_SP(Model& m, BinaryWriter& out) {
  out.f64s(whole(m.output_copies.chem.SP_MASS_FLUX));
}

namespace {

// These two tests pick both what OUTPUT_BINARY copies and which block CHEM_OUTPUT writes, which
// keeps the two in step. IOPQWM = 0 with NRXN = 5 is the full network; for an IOPQWM other than 0
// and 1 neither holds, and the file gets no concentration block.
bool full_network(const GENERAL_VARIABLES& g) { return g.IOPQWM == 0 && g.NRXN != 0; }
bool components_only(const GENERAL_VARIABLES& g) {
  return g.IOPQWM == 1 || (g.IOPQWM == 0 && g.NRXN == 0);
}

}  // namespace

void CHEM_OUTPUT(Model& m) {
  const auto& g = m.gen;
  const std::string path = m.dirs.CHEMDIR + g.BINOUT_FILENAME;
  BinaryWriter out(path);
  CHEM_OUTPUT_BASIC(m, out);
  if (full_network(g))
    CHEM_OUTPUT_GEN(m, out);
  else if (components_only(g))
    CHEM_OUTPUT_NOREACT_OR_SPECIAL(m, out);
  if (g.IOPCHN == 1) CHEM_OUTPUT_FLUX_SP(m, out);
  finish_result_file(out, path);
}

void MECH_OUTPUT(Model& m) {
  const auto& mv = m.output_copies.mech;
  const std::string path = m.dirs.MECHDIR + m.gen.BINOUT_FILENAME;
  BinaryWriter out(path);
  out.f64s(whole(mv.DISPLACEMENT));
  out.f64s(whole(mv.STSS_EFF));
  out.f64s(whole(mv.STSS_TOTAL));
  out.f64s(whole(mv.STSS_PWP));
  out.f64s(whole(mv.STSS_SWLP));
  out.f64s(whole(mv.STSS_TERML));
  out.f64s(whole(mv.STSS_CHEM));
  finish_result_file(out, path);
}

void GEO_SBRGN_OUTPUT(Model& m, const IArr1& list, const IArr2& table) {
  const std::string path = m.dirs.GEOSBRGNDIR + m.gen.BINOUT_FILENAME;
  BinaryWriter out(path);
  out.i32(static_cast<std::int32_t>(list.size()));
  out.i32(static_cast<std::int32_t>(table.extent(1)));
  out.i32s(whole(list));
  out.i32s(whole(table));
  finish_result_file(out, path);
}

void OUTPUT_BINARY(Model& m, const OutputArrays& a, int KIND) {
  auto& g = m.gen;
  // A positive KIND replaces what CHK_FOR_BINOUT left and stays in KBINOUT after the call.
  if (KIND > 0) g.KBINOUT = KIND;
  if (g.KBINOUT < 1) return;
  // Comes before the first deletion and the first write, so a stop here leaves the event's earlier
  // files as they were.
  check_finite_results(m, a);
  GET_OUTPUT_BINARY_FILENAME(m);
  // A restarted run writes over the later events an earlier run left: their
  // Geo file goes first, so that a kill within the event never leaves it
  // naming this run's new files beside the earlier run's other ones.
  withdraw_result_file(m.dirs.GEODIR + g.BINOUT_FILENAME);
  const int nnp = g.NNP;
  if (g.KMODF == 1) {
    auto& fv = m.output_copies.flow;
    auto& sf = m.output_copies.subflow;
    for (int i = 1; i <= nnp; ++i) {
      fv.DNSTY_F(i) = a.RHON(i);
      fv.PRESSURE(i) = a.H(i);
      fv.TOTALHEAD(i) = a.HT(i);
      sf.SATURATION(i) = a.SATRNG(i);
      sf.POROSITY(i) = a.PROSTY_C(i);
    }
    for (int d = 1; d <= g.NDIM; ++d)
      for (int i = 1; i <= nnp; ++i) fv.VELC_F(i, d) = a.VXZ(i, d);
    for (int c = 1; c <= 3; ++c)
      for (int k = 1; k <= g.NVNPF; ++k) fv.RFTYPE_NP(k, c) = a.INDRS(k, c);
    FLOW_OUTPUT(m);
    // The executive keeps the points of one element together, the output
    // copies one point of every element together.
    for (int p = 1; p <= g.MXLVP; ++p) {
      // For example RHO(2, 3), point 2 of element 3, goes to DNSTY_F_ELE(3, 2).
      for (int e = 1; e <= g.NEL; ++e) {
        fv.DNSTY_F_ELE(e, p) = a.RHO(p, e);
        sf.MOISTURECONTENT_EFF(e, p) = a.TH(p, e);
        sf.MOISTURECONTENT_EL(e, p) = a.THPR(p, e);
      }
    }
    ELEVAR_OUTPUT(m);
  }
  if (g.KMODT == 1) {
    auto& tv = m.output_copies.thermal;
    for (int i = 1; i <= nnp; ++i) tv.TEMPERATURE(i) = a.TR(i);
    HEAT_OUTPUT(m);
  }
  if (g.KMODC == 1) {
    auto& cv = m.output_copies.chem;
    if (full_network(g)) {
      for (int k = 1; k <= g.NOCM + g.NOKIV; ++k)
        for (int i = 1; i <= nnp; ++i) cv.CONCEN_TOTAL(i, k) = a.T(i, k);
      for (int k = 1; k <= g.NOCM; ++k) {
        for (int i = 1; i <= nnp; ++i) {
          cv.CONCEN_DISLV(i, k) = a.C(i, k);
          cv.CONCEN_ADSRB(i, k) = a.S(i, k);
          cv.CONCEN_PRCIP(i, k) = a.P(i, k);
        }
      }
      for (int k = 1; k <= g.NOSP; ++k)
        for (int i = 1; i <= nnp; ++i) cv.CONCEN_SPCIE(i, k) = a.CW(i, k);
    } else if (components_only(g)) {
      // The totals T go into the species table here, because that is the table the components-only
      // block is written from.
      for (int k = 1; k <= g.NOCM; ++k)
        for (int i = 1; i <= nnp; ++i) cv.CONCEN_SPCIE(i, k) = a.T(i, k);
    }
    if (g.IOPCHN == 1) {
      for (int k = 1; k <= g.NOSP; ++k)
        for (int d = 1; d <= g.NDIM; ++d)
          for (int i = 1; i <= nnp; ++i) cv.SP_MASS_FLUX(i, d, k) = a.FLUX(i, d, k);
    }
    CHEM_OUTPUT(m);
  }
  // Nothing is copied for mechanics: its group is written as it stands, so it must hold the
  // current values before this call.
  if (g.KMODM == 1) MECH_OUTPUT(m);
  // The Geo file comes last: a restart looks for its step's files through
  // it, so it names only events whose other files are all complete (each
  // file takes its name only when written whole).
  GEO_OUTPUT(m);
}

}  // namespace qwm
