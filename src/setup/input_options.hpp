#pragma once
// Values of the general input deck as its readers store them.

namespace qwm {

// Options of the general input deck (working values of the readers).
struct InputOptions {
  int IGEOM = 0, IBUG = 0, IOPQWM = 0, IOPCHN = 0;
  int IPNTSF = 0, IPNTS = 0;
  int NSTR = 0, NSTRF = 0;
  int IALT = 0;
  // time control
  int NTIF = 0, NTI = 0;
  // materials
  int NMAT = 0;
};

}  // namespace qwm
