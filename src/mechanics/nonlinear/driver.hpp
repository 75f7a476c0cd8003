#pragma once
// Step driver (GMECH) and incremental Newton-Raphson driver (DISPLACEMENT)
// of the finite-strain geomechanics model, with the iteration log and the
// plot files they write.
//
// Nothing in a run calls GMECH: the caller that runs the model owns a
// NonlinearDriver (its working arrays, the four text sinks and the assembly
// it calls in every Newton iteration), calls PRE_GMECH once and then GMECH
// once per step with the step number, time and step length.
//
// Load increments: within an attempt of ITSTEP increments each increment
// prescribes the motion HDBG / ITSTEP at Dirichlet nodes (pass 1 of step 1,
// which moves no node, prescribes none) and Cauchy and Neumann values
// P + ITN (Q - P) / ITSTEP, with P the values of the previous pass (0 before
// the first) and Q those at the step's time.  Every attempt starts from the
// geometry, stresses, displacement and XYZPI of its pass start.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "core/array.hpp"
#include "core/io.hpp"

namespace qwm {

struct Model;

// A text file of the driver: records are lines.  An explicit sink (the plot
// files) follows open and close: opening a closed sink makes its next write
// replace the file, opening an open one keeps appending, a sink opened and
// closed without a write keeps the file.  An implicit sink (the iteration
// log, the step driver's plot file) replaces the file at its first write and
// appends every later write until it is destroyed.  Files are written as
// the result files are: never through a link or into anything but a plain
// file, a replaced file first complete under a part name and renamed with
// its first record, every write checked.  A file that cannot be written
// stops naming it.
class TextSink {
 public:
  TextSink(std::string name, bool implicit) : name_(std::move(name)), implicit_(implicit) {}
  void set_folder(const std::filesystem::path& folder) { folder_ = folder; }
  std::filesystem::path path() const { return folder_ / name_; }
  void open();
  void close();
  bool is_open() const { return open_; }
  // One record (lines separated by '\n'); a line end follows it.
  void write(std::string_view record);

 private:
  std::string name_;
  bool implicit_;
  std::filesystem::path folder_ = ".";
  bool open_ = false;
  bool fresh_ = false;  // the next write replaces the file
  OutFile out_;
};

// The four files: "Solution.dat" (unit 114), "DEFORM.dat" (115), the
// iteration log "fort.116" and the step driver's plot file "fort.117", all in
// one folder (the current directory unless the owner sets another).
struct NonlinearSinks {
  TextSink solution{"Solution.dat", false};
  TextSink deform{"DEFORM.dat", false};
  TextSink log{"fort.116", true};
  TextSink plot{"fort.117", true};
  void set_folder(const std::filesystem::path& folder) {
    for (TextSink* s : {&solution, &deform, &log, &plot}) s->set_folder(folder);
  }
};

// What the assembly of one Newton iteration receives from the driver.  It
// writes m.finite_strain.CMATRX, m.finite_strain.RLD and the trial stresses m.finite_strain.TOXELT (from
// the accepted m.finite_strain.TOXEL), and sets m.finite_strain.ICRACK to 1 on an inverted
// element.
struct AssemblyCall {
  int KSTEP;
  int IPASSG;
  int ITN;
  double DTINC;
  const RArr2& DSPLMTT;
  const RArr2& XYZ;
  const RArr2& XYZO;
  const RArr2& XYZPI;
};
using NonlinearAssembly = std::function<void(Model&, const AssemblyCall&)>;

// The model's assembly GASEMBL on the Model's arrays: the flow material
// table PROPF, PROPG, the nodal solid properties of SOILPROPND (m.state.mech
// RHOSN, PSO, EXPTMS) and the coupling inputs of m.finite_strain.
NonlinearAssembly model_assembly();

struct NonlinearDriver {
  // Step-level test (1 largest, 2 root-mean-square difference of two
  // attempts; other: none), its tolerance, and the time-factor switch; no
  // input sets them.
  int IERPTN = 0;
  double TOLDIF = 0.0;
  int IDTSUB = 0;
  int IPRT = 0;  // print flag handed to BICGSTG
  double TOLG = 0.0;

  NonlinearAssembly assemble;
  NonlinearSinks sinks;

  // Boundary-face table of a 3-D mesh (rows 5, 6: face number within the
  // element, element); not read in 2-D.
  IArr2 ISB;

  // (MAXNP, NDIM)
  RArr2 XYZIT, XYZITO, XYZINT, DSPLMTP, DSPLMTT, DSPLMTW, VSOLD, VSOLDP;
  // pass-start copies that every attempt restores
  RArr2 XYZPI0, DSPLMT0;
  RArr4 TOXEL0;
  // profile values (profile, component): at the step's time, of the current
  // increment, and the previous pass's Cauchy and Neumann values
  RArr2 HDBG, QCBG, QNBG, HDBGN, QCBGN, QNBGN, QCBGP, QNBGP;
  // solvers: start vector, six work vectors, degree-of-freedom lists, sparse
  // storage (NMAXGM entries)
  RArr1 RI, W1, W2, W3, W4, W5, W6;
  IArr2 LRNG1;
  IArr1 NLRNG1;
  RArr1 SA;
  IArr1 IJA;

  // Sizes every array from the Model (after PRE_GMECH).
  void allocate(const Model& m);
};

// The Newton-Raphson solution of one step (see the file head).  XYZ: the
// current coordinates, moved to the deformed ones.  A non-finite increment
// displacement stops naming step, attempt, increment and node; so does a
// pass whose last attempt ended on an inverted element.  An increment whose
// Newton iteration reaches NITERG writes the three non-convergence lines and
// ends with its last iterate.
void DISPLACEMENT(Model& m, NonlinearDriver& d, int KSTEP, double TIME, double DTG, RArr2& XYZ);

// One step: saturation reset without flow and chemistry, the perturbation
// of the initial geometry (IGPERT 5, step 1), the initial zone of fort.117,
// the profiles at TIME, DISPLACEMENT, the solid velocity VSOLD, XYZO := XYZ
// and the interval and last-step zones.  DTG <= 0 stops before anything is
// written.
void GMECH(Model& m, NonlinearDriver& d, int KSTEP, int NSTEP, int& KPLOTG, int NPLOTG, int IGPERT,
           double TIME, double DTG, RArr2& XYZ);

// ---- records of the plot files -------------------------------------------

// TITLE = "<title>", VARIABLES = <names>, and the zone record (two lines) of
// time, k blanks after the tab, NNP, NEL and the element shape of NDIM.
std::string title_record(std::string_view title);
std::string variables_record(std::string_view names);
std::string zone_record(double time, int k, int NNP, int NEL, int NDIM);
// Node numbers of element M in I4 (four in 2-D, eight in 3-D, collapsed
// elements repeating their last corner).
std::string element_record(const IArr2& IE, int M, int NDIM);

// One plot output of the Newton driver: a zone of XYZ to "Solution.dat" and
// of XYZO with the scaled motion to "DEFORM.dat".
void plot_output(const Model& m, NonlinearSinks& sinks, double TIME, const RArr2& XYZ,
                 const RArr2& XYZO, const IArr2& IE);

// One zone of fort.117: kind 0 initial (time 0, XYZO), 1 interval, 2 last
// step (TIME, XYZ).
void step_zone(const Model& m, TextSink& sink, int kind, double TIME, const RArr2& XYZ,
               const IArr2& IE);

}  // namespace qwm
