/*
 * Gives each output test its own run directory and a model whose console goes to a string, then
 * fills a tiny mesh with values that mostly follow from row and column, so that an exchanged index
 * shows in a decoded result. OutputFixture makes the folders in its constructor, before
 * MeshFixture sets the mesh sizes and allocates the output copies from them. A test passes
 * arrays() to the routine it checks and reads the written file back through decoded().
 */
#pragma once
// A Model in a temporary working directory with its output tree, a console
// captured in a string, and a small hand-filled mesh: a quadrilateral
// (1 2 3 4) and a triangle (2 5 3), NNP 5, NEL 2.
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "output/result_files.hpp"
#include "output/run_records.hpp"
#include "result_decoder.hpp"
#include "setup/model.hpp"
#include "setup/startup.hpp"
#include "setup/state/flow_boundary.hpp"
#include "test_support.hpp"

namespace qwm::testing {

// The working directory of a run with its output tree made.
inline void make_output_tree(Model& m, const std::string& wrkdir) {
  auto& d = m.dirs;
  // Folder names are appended without a separator, so wrkdir has to end with a slash.
  d.WRKDIR = wrkdir;
  SET_OUTPUT_DIRECTORY_NAMES(m);
  auto folder = [&](std::string& dir, const std::string& name) {
    dir = d.WRKDIR + name + "/";
    std::filesystem::create_directories(dir);
  };
  folder(d.OUTPUTDIR, d.OUTPUTNAME);
  folder(d.GEODIR, d.GEONAME);
  folder(d.FLOWDIR, d.FLOWNAME);
  folder(d.HEATDIR, d.HEATNAME);
  folder(d.CHEMDIR, d.CHEMNAME);
  folder(d.MECHDIR, d.MECHNAME);
  folder(d.ELEVARDIR, d.ELEVARNAME);
  folder(d.GEOSBRGNDIR, d.GEOSBRGNNAME);
}

struct OutputFixture {
  TempDir t;
  std::ostringstream out;
  std::istringstream in;
  // Members are built in this order and destroyed in reverse: the streams exist before the model
  // is bound to them and outlive it, and so does the temporary directory.
  Model m{out, in};

  OutputFixture() { make_output_tree(m, t.dir()); }

  std::string console() const { return out.str(); }
  std::string file(const std::string& rel) const { return read_file(t.path() / rel); }
};

// The two-element mesh with every output-copy group allocated.
struct MeshFixture : OutputFixture {
  // executive arrays
  RArr2 RHO{4, 2}, TH{4, 2}, THPR{4, 2}, VXZ{5, 2}, T{5, 3}, C{5, 3}, S{5, 3}, P{5, 3}, CW{5, 4};
  // The extents are literals because members are built before the constructor body sets NNP = 5
  // and NEL = 2. A change of mesh has to be made in both places.
  RArr1 RHON{5}, H{5}, HT{5}, SATRNG{5}, PROSTY_C{5}, TR{5};
  IArr2 INDRS{2, 3};
  RArr3 FLUX{5, 2, 4};

  // The list follows the member order of OutputArrays. Neighbours such as H and HT have the same
  // type, so an exchange would compile without a message.
  OutputArrays arrays() const {
    return {RHO, RHON, VXZ, H, HT, TH, THPR, SATRNG, PROSTY_C, INDRS, TR, T, C, S, P, CW, FLUX};
  }

  explicit MeshFixture(int nvnpf = 0, bool triangles_only = false) {
    auto& g = m.gen;
    g.NNP = 5;
    g.NEL = 2;
    g.NDIM = 2;
    g.NIEDIM = 5;
    g.NPEMAX = 4;
    g.MXLVP = triangles_only ? 3 : 4;
    g.NBNP = 5;
    g.NBES = 5;
    g.NVNPF = nvnpf;
    g.NOCM = 2;
    g.NOKIV = 1;
    g.NOSP = 4;
    g.NOEQR = 2;
    g.NOKIR = 1;
    g.NRXN = 3;
    g.LNH = 1;
    g.LNE = 0;
    auto& geom = m.geometry;
    geom.XZ.allocate(5, 2);
    const double x[5] = {0, 1, 1, 0, 2}, z[5] = {0, 0, 1, 1, 0.5};
    for (int i = 1; i <= 5; ++i) {
      geom.XZ(i, 1) = x[i - 1];
      geom.XZ(i, 2) = z[i - 1];
    }
    geom.IE.allocate(2, 5);
    const int ie[2][5] = {{1, 2, 3, 4, 1}, {2, 5, 3, 0, 2}};
    // The triangle variant turns the first element into (1 2 4) and keeps node 3 in use through
    // the second, so NNP stays 5. A 0 in column 4 marks a triangle; column 5 is the material.
    const int ie_tri[2][5] = {{1, 2, 4, 0, 1}, {2, 5, 3, 0, 2}};
    for (int e = 1; e <= 2; ++e)
      for (int j = 1; j <= 5; ++j)
        geom.IE(e, j) = triangles_only ? ie_tri[e - 1][j - 1] : ie[e - 1][j - 1];
    // These sizes repeat those in m.gen and must agree with them, or the copies would not fit the
    // arrays above.
    OutputGroupSizes n;
    n.NNP = 5;
    n.NEL = 2;
    n.NDIM = 2;
    n.MXLVP = g.MXLVP;
    n.NVNPF = nvnpf;
    n.NOCM = 2;
    n.NOKIV = 1;
    n.NOSP = 4;
    ALLOC_FLOW_VAR_MAIN(m.output_copies.flow, n);
    ALLOC_SUBFLOW_VAR_MAIN(m.output_copies.subflow, n);
    ALLOC_TMPTR_VAR_MAIN(m.output_copies.thermal, n);
    ALLOC_CHEM_VAR_MAIN(m.output_copies.chem, n);
    ALLOC_MECH_VAR_MAIN(m.output_copies.mech, n);
    auto& cv = m.output_copies.chem;
    const char* names[4] = {"H2O", "H+", "Ca++", "Calcite"};
    for (int k = 1; k <= 4; ++k) {
      std::string s = names[k - 1];
      // Names are padded with blanks to a fixed width of 30 characters.
      s.resize(30, ' ');
      cv.SPECNAME(k) = s;
      cv.IPHASE(k) = k == 4 ? 4 : 1;
    }
    // These entries are positions in SPECNAME: 2 and 3 point to H+ and Ca++, 4 to Calcite.
    cv.IGSP_CMPSP(1) = 2;
    cv.IGSP_CMPSP(2) = 3;
    cv.IGSP_KNTSP(1) = 4;
    // distinct values everywhere
    for (int e = 1; e <= 2; ++e)
      for (int p = 1; p <= 4; ++p) {
        RHO(p, e) = 10.0 * e + p;
        TH(p, e) = 100.0 + 10.0 * e + p;
        THPR(p, e) = 200.0 + 10.0 * e + p;
      }
    for (int i = 1; i <= 5; ++i) {
      RHON(i) = 1.0 + i;
      H(i) = -1.0 * i;
      HT(i) = 0.5 * i;
      SATRNG(i) = 0.1 * i;
      PROSTY_C(i) = 0.3;
      TR(i) = 280.0 + i;
      VXZ(i, 1) = 0.01 * i;
      VXZ(i, 2) = -0.02 * i;
      for (int k = 1; k <= 3; ++k) {
        // The units give the node and the thousands grow with the column, so T(4, 2) is 2004.
        T(i, k) = 1000.0 * k + i;
        C(i, k) = 2000.0 * k + i;
        S(i, k) = 3000.0 * k + i;
        P(i, k) = 4000.0 * k + i;
      }
      for (int k = 1; k <= 4; ++k) {
        CW(i, k) = 5000.0 * k + i;
        FLUX(i, 1, k) = 6000.0 * k + i;
        FLUX(i, 2, k) = 7000.0 * k + i;
      }
    }
    // Rainfall-seepage state: each row its own node in the column of its
    // state, 0 in the others.
    m.state.flow.boundary.NPVBF.allocate(2);
    m.state.flow.boundary.NPVBF(1) = 2;
    m.state.flow.boundary.NPVBF(2) = 5;
    INDRS.fill(0);
    INDRS(1, 1) = 2;
    INDRS(2, 3) = 5;
  }

  std::filesystem::path result(const std::string& folder) const {
    // The file name is taken from the model at the time of the call, so ask for the path only
    // after the name has been set.
    return t.path() / "Output" / folder / m.gen.BINOUT_FILENAME;
  }
  DecodedResult decoded(const std::string& folder) const {
    return decode_result_file(result(folder));
  }
};

}  // namespace qwm::testing
