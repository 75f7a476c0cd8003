#pragma once
// Work storage of the node chemistry step and the call record its callers
// fill.  The workspace is sized once from the counts of the reaction network
// (every mineral present), never per node or per call; the node chemistry
// step (src/chemistry/node) owns its contents.
#include <vector>

#include "core/array.hpp"
#include "core/format.hpp"

namespace qwm {

// What differs from one call of the node chemistry step to the next.
struct OcspitCall {
  int ITIME = 0;  // below 0 initial speciation, 0 steady state, above 0 the step number
  int ITER = 0;   // coupling iteration of the caller (-1 at the initial speciation)
  int IALT = 0;   // 0 iterative coupling, 1 split operator
  int IAPC = 0;   // 1: predictor-corrector (previous rates handed on with IALT 1)
  int IITR = 0;   // 2 or more: the per-node diagnostic print
  int ICOND = 0;  // handed on to the batch driver
  int NQWMI = 0;  // node printout interval in coupling iterations (0 never)
  int KPRF = 0;   // print flag of the step
  // Nodal moisture content (THNR in the transient step); null: st.flow.THN.
  const RArr1* THN = nullptr;
  // Species-count table of the kinetic variables (NSPKVK at the initial
  // speciation); null: st.chem.NSPKV.
  const IArr2* NSPKV = nullptr;
  // Above 0: that node's step alone (a probe of one node), else every node's.
  int only_node = 0;
  // Transient steps: each node starts from its latest species (CNUT, a
  // probe about the pass's solution) instead of the step's start (CNUTP).
  bool latest_start = false;
};

// A determinant carried as mantissa and power of two (value = mant * 2^exp2),
// so that products of many small or large pivots neither underflow nor
// overflow.
struct ScaledDet {
  double mant = 1.0;
  int exp2 = 0;
};

struct NODE_CHEM_WORK {
  bool sized = false;
  // counts the workspace was sized for
  int NOSP = 0, NOCM = 0, NOKIV = 0;
  int NPJ = 0;   // order of the node Jacobian: total columns + largest NEQ
  int MXVF = 0;  // longest term list of a transported variable
  int NEQMAX = 0;

  // Column of each entry of the node variable list (NOCM + 2 NOKIV + NOSP).
  IArr1 NARRV;
  // Counts of the node system (ARRVA), per node after its batch solve.
  int NEQ = 0, NKVM = 0, NKRX = 0, NMINA = 0;

  RArr2 AJAC;      // node Jacobian (NPJ, NPJ)
  RArr2 AJD, AJN;  // solution block and its column-replaced twin (NEQMAX, NEQMAX)
  IArr2 MGVF;      // term positions (MXVF, NOCM + NOKIV)
  RArr2 STCF;      // term coefficients (MXVF, NOCM + NOKIV)
  IArr1 NVF;       // number of terms (NOCM + NOKIV)
  RArr1 VV;        // row scale factors of the factorisation (NEQMAX)
  IArr1 INDX;      // pivot rows of the factorisation (NEQMAX)

  // One node's reciprocal reaction time scales (NOCM + NOKIV).
  RArr1 DTI;
  // Heat off: the constants formed once per call and copied in per node.
  RArr1 EQKT0, FFKT0, BBKT0, EKQ0, EKM0;
  // Items of the per-node diagnostic print (capacity reserved when sized).
  std::vector<FmtArg> print_items;
};

}  // namespace qwm
