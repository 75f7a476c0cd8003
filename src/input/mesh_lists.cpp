#include "input/mesh_lists.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/format.hpp"
#include "core/io.hpp"
#include "core/stop.hpp"
#include "setup/flow_codes.hpp"
#include "setup/model.hpp"
#include "setup/utilities.hpp"

namespace qwm {

namespace {

// Nodes of element M in the lists: 3 for a triangle (fourth node 0), else 4.
int element_nodes(const IArr2& IE, int M) { return IE(M, 4) == 0 ? 3 : 4; }

// A list of the mesh longer than its maximum: the second line names the
// count, the maximum of the array-size file and its value.
[[noreturn]] void list_overflow(const Model& m, const char* array, int index, int bound,
                                const char* count, const char* maximum) {
  throw Stop("Index " + std::to_string(index) + " of array " + array + " above upper bound of " +
             std::to_string(bound) + "\n " + count + " = " + std::to_string(index) +
             " or more, above its maximum " + maximum + " = " + std::to_string(bound) +
             " of the array-size file \"" + m.fid.FNAME_MXA + "\"");
}

void print_neighbour_tables(Model& m, const IArr2& LRN, const IArr2& LRL, const IArr1& NLRL) {
  Unit& pr = m.unit(m.fid.IUNIT_PRINT);
  const int nnp = m.gen.NNP, njbd = m.geometry.NJBD;
  static const FortranFormat nodes_row("(2X,10I5)");
  std::vector<FmtArg> items;
  for (int i = 1; i <= nnp; ++i) {
    if ((i - 1) % 50 == 0) {
      pr.write("1");
      pr.write("     ** CONNECTING NODES TO EACH OF ALL NODES **");
      pr.write("     NP    1    2    3    4    5    6    7    8    9");
      pr.write("     --    -    -    -    -    -    -    -    -    -");
      pr.write("");
    }
    items.assign(1, i);
    for (int k = 1; k <= njbd; ++k) items.emplace_back(LRN(k, i));
    pr.write(nodes_row(items));
  }

  static const FortranFormat elements_row("(1X,15I5/(15I5))");
  for (int i = 1, group = 0; i <= nnp; i += 3, ++group) {
    if (group % 50 == 0) {
      pr.write("1");
      pr.write(" ** CONNECTING ELEMENTS TO EACH OF ALL NODES **");
      const std::string head = "   NP    1    2    3    4", dash = "  ---    -    -    -    -";
      pr.write(" " + head + head + head);
      pr.write(" " + dash + dash + dash);
    }
    items.clear();
    for (int n = i; n <= std::min(i + 2, nnp); ++n) {
      items.emplace_back(n);
      for (int k = 1; k <= NLRL(n); ++k) items.emplace_back(LRL(k, n));
    }
    pr.write(elements_row(items));
  }
}

// The MXBW refusal: the line of the printout, then the array-size file and
// the least MXBW this mesh needs.
[[noreturn]] void refuse_mxbw(Model& m, const std::string& text, int need, bool numbering) {
  throw Stop::written(text + "\n MXBW of the " + deck_named(m, m.fid.IUNIT_MXA, "array-size file") +
                      " must be at least " + std::to_string(need) + " for this mesh" +
                      (numbering
                           ? " (or the node numbering of the " +
                                 deck_named(m, m.fid.IUNIT_MESH, "mesh file") + " made narrower)"
                           : std::string()));
}

[[noreturn]] void refuse_neighbour_width(Model& m, Unit& pr, int njbd) {
  const std::string text =
      fortran_format("(A,I4,A,I4,A)", {" NODE-NEIGHBOUR WIDTH NJBD=", njbd,
                                       " EXCEEDS MAX. ALLOWABLE MXBW=", m.maxima.MXBW, " STOP"});
  pr.write("");
  pr.write(text);
  refuse_mxbw(m, text, njbd, false);
}

}  // namespace

int widest_node_list(const IArr2& IE, int NEL, int NNP) {
  if (NNP < 1 || NEL < 1) return 0;
  // Elements by node (counts, then offsets), then per node the distinct
  // nodes of its elements, the node itself included, marked by node number.
  std::vector<int> first(static_cast<std::size_t>(NNP) + 2, 0);
  const auto valid = [NNP](int n) { return n >= 1 && n <= NNP; };
  for (int M = 1; M <= NEL; ++M)
    for (int j = 1, c = element_nodes(IE, M); j <= c; ++j)
      if (valid(IE(M, j))) ++first[static_cast<std::size_t>(IE(M, j)) + 1];
  for (int i = 1; i <= NNP + 1; ++i)
    first[static_cast<std::size_t>(i)] += first[static_cast<std::size_t>(i) - 1];
  std::vector<int> at(first.begin(), first.end() - 1);
  std::vector<int> elements(static_cast<std::size_t>(first[static_cast<std::size_t>(NNP) + 1]));
  for (int M = 1; M <= NEL; ++M)
    for (int j = 1, c = element_nodes(IE, M); j <= c; ++j)
      if (valid(IE(M, j)))
        elements[static_cast<std::size_t>(at[static_cast<std::size_t>(IE(M, j))]++)] = M;
  std::vector<int> mark(static_cast<std::size_t>(NNP) + 1, 0);
  int widest = 0;
  for (int i = 1; i <= NNP; ++i) {
    int n = 0;
    for (int e = first[static_cast<std::size_t>(i)]; e < first[static_cast<std::size_t>(i) + 1];
         ++e) {
      const int M = elements[static_cast<std::size_t>(e)];
      for (int j = 1, c = element_nodes(IE, M); j <= c; ++j) {
        const int B = IE(M, j);
        if (valid(B) && mark[static_cast<std::size_t>(B)] != i) {
          mark[static_cast<std::size_t>(B)] = i;
          ++n;
        }
      }
    }
    widest = std::max(widest, n);
  }
  return widest;
}

void LNDGEN(Model& m, IArr2& LRN, IArr2& LRL, IArr1& NLRL, IArr1& NT, int IGEOM) {
  const int nnp = m.gen.NNP, nel = m.gen.NEL;
  const int mxkbd = m.maxima.MXKBD, mxjbd = m.maxima.MXJBD;
  const auto& IE = m.geometry.IE;
  Unit& pr = m.unit(m.fid.IUNIT_PRINT);

  // Elements at every node, in ascending element number.  The lists are
  // cleared as one block (pages of a large MXKBD that hold nothing are
  // handed back, not written).
  if (nnp >= 1 && mxkbd >= 1) {
    bounds_check(1, mxkbd, LRL.extent(1));
    bounds_check(2, nnp, LRL.extent(2));
    zero_bytes(&LRL(1, 1),
               static_cast<std::size_t>(mxkbd) * static_cast<std::size_t>(nnp) * sizeof(int));
  }
  for (int i = 1; i <= nnp; ++i) NLRL(i) = 0;
  for (int M = 1; M <= nel; ++M) {
    for (int j = 1; j <= 4; ++j) {
      const int I = IE(M, j);
      if (I == 0) continue;
      if (++NLRL(I) <= mxkbd) LRL(NLRL(I), I) = M;
    }
  }
  int K = 0, IK = 0;
  for (int i = 1; i <= nnp; ++i) {
    if (NLRL(i) > K) {
      K = NLRL(i);
      IK = i;
    }
  }
  if (K > mxkbd) {
    const std::string text =
        fortran_format("(5X,A,I6,A,I3,A,I3,A)",
                       {"*** NUMBER OF ELEMENTS CONNECTING TO NODE ", IK, " IS", K,
                        " WHICH IS GREATER THAN MXKBD =", mxkbd, "  STOP"});
    pr.write("0");
    pr.write(text);
    throw Stop::written(text);
  }
  m.geometry.KJBD = K;
  pr.write("0");
  pr.fmt("(5X,A,A,I5)", {"*** Maximum No of Elements Connected to Any Node", "KJBD = ", K});

  // Linked nodes of every node, in order of first appearance.  The row is
  // gathered whole first, so an overfull row is measured in full and never
  // stored past MXJBD.
  std::vector<int> row;
  int njbd = 0;
  if (nnp >= 1 && mxjbd >= 1) {
    bounds_check(1, mxjbd, LRN.extent(1));
    bounds_check(2, nnp, LRN.extent(2));
    zero_bytes(&LRN(1, 1),
               static_cast<std::size_t>(mxjbd) * static_cast<std::size_t>(nnp) * sizeof(int));
  }
  for (int i = 1; i <= nnp; ++i) {
    NT(i) = 0;
    row.clear();
    for (int e = 1; e <= NLRL(i); ++e) {
      const int M = LRL(e, i);
      for (int j = 1, c = element_nodes(IE, M); j <= c; ++j) {
        const int B = IE(M, j);
        if (std::find(row.begin(), row.end(), B) == row.end()) row.push_back(B);
      }
    }
    const int n = static_cast<int>(row.size());
    NT(i) = n;
    if (n > mxjbd) {
      // MXJBD - 1 in 64 bits: MXJBD may be the least integer.  Beyond the
      // integer range the value could not show in its I3 field anyway.
      const long long shown =
          std::max(static_cast<long long>(mxjbd) - 1, static_cast<long long>(INT_MIN));
      const std::string text =
          fortran_format("(5X,A,I5,A,I3,A,A)",
                         {"***", i, "-TH NODE HAS", n - 1, "  NODES SURROUNDING", " IT"}) +
          "\n" +
          fortran_format("(5X,A,I3,A)", {" WHICH IS MORE THAN MXJBD - 1 =", static_cast<int>(shown),
                                         "   STOP ***"});
      pr.write("0");
      pr.write("");
      pr.write(text);
      throw Stop::written(text);
    }
    for (int k = 1; k <= n; ++k) LRN(k, i) = row[static_cast<std::size_t>(k - 1)];
    njbd = std::max(njbd, n);
  }
  m.geometry.NJBD = njbd;
  pr.write("0");
  pr.fmt("(5X,A,A,I5)", {"*** Maximum No of Nodes Connected to Any Node", "NJBD = ", njbd});
  // One coefficient per list entry in the MXBW columns: an iterative
  // solver's matrix (heat and transport with IPNTS >= 1) and, with flow on
  // whatever its solver, the saved boundary rows of flow (BCMTRX).
  if (neighbour_slots_in_mxbw(m) && njbd > m.maxima.MXBW) refuse_neighbour_width(m, pr, njbd);

  if (IGEOM % 2 != 0) print_neighbour_tables(m, LRN, LRL, NLRL);
}

void CONECT(IArr2& NC, IArr1& ND, IArr1& NT, int MAXNP, int MXJBD, int NJBD, int NNP) {
  const int width = std::min(NJBD, MXJBD);
  const int nnp = std::min(NNP, MAXNP);
  for (int i = 1; i <= nnp; ++i) {
    NT(i) = 0;
    ND(i) = 0;
  }
  for (int i = 1; i <= nnp; ++i) {
    int n = 0;
    while (n < width && NC(n + 1, i) != 0) ++n;
    NT(i) = n;
    // The entries of a row are distinct, so any ascending sort gives the
    // same row; the zero fill after them stays.
    if (n > 0) std::sort(&NC(1, i), &NC(1, i) + n);
    for (int k = 1; k <= n; ++k) {
      if (NC(k, i) == i) {
        ND(i) = k;
        break;
      }
    }
  }
}

void SURF(Model& m, const IArr2& LRL, const IArr1& NLRL, RArr2& DCOSLB, IArr1& MBES, IArr2& ISB,
          IArr1& NPBB, int IGEOM) {
  const auto& IE = m.geometry.IE;
  const auto& XZ = m.geometry.XZ;
  const int nel = m.gen.NEL, nnp = m.gen.NNP;
  const int mxbes = static_cast<int>(std::min({MBES.extent(1), ISB.extent(2), DCOSLB.extent(2)}));
  const int mxbnp = static_cast<int>(NPBB.extent(1));
  int& NBES = m.setup_values.NBES;
  int& NBNP = m.setup_values.NBNP;
  NBES = 0;
  NBNP = 0;

  // Boundary nodes are looked up through a mark per node instead of a scan
  // of the list, which keeps large meshes linear; the list order is the same.
  std::vector<char> listed(static_cast<std::size_t>(nnp) + 1, 0);
  const auto add_node = [&](int I) {
    if (listed[static_cast<std::size_t>(I)]) return;
    if (NBNP == mxbnp) list_overflow(m, "NPBB", NBNP + 1, mxbnp, "NBNP", "MXBNP");
    listed[static_cast<std::size_t>(I)] = 1;
    NPBB(++NBNP) = I;
  };

  for (int M = 1; M <= nel; ++M) {
    const int ns = element_nodes(IE, M);
    for (int J = 1; J <= ns; ++J) {
      const int L1 = J, L2 = J == ns ? 1 : J + 1;
      const int I1 = IE(M, L1), I2 = IE(M, L2);
      // A side is interior when another element holds both its nodes.
      bool interior = false;
      for (int k = 1; k <= NLRL(I1) && !interior; ++k) {
        const int E = LRL(k, I1);
        if (E == M) continue;
        for (int l = 1; l <= NLRL(I2); ++l) {
          if (LRL(l, I2) == E) {
            interior = true;
            break;
          }
        }
      }
      if (interior) continue;
      if (NBES == mxbes) list_overflow(m, "MBES", NBES + 1, mxbes, "NBES", "MXBES");
      ++NBES;
      MBES(NBES) = M;
      ISB(1, NBES) = I1;
      ISB(2, NBES) = I2;
      ISB(3, NBES) = L1;
      ISB(4, NBES) = L2;
      ISB(5, NBES) = code_value(FlowBoundaryCode::none);
      add_node(I1);
      add_node(I2);
    }
  }

  // Length and outward unit normal (right of the direction NP1 -> NP2),
  // through the direction angle of the side.
  for (int MP = 1; MP <= NBES; ++MP) {
    const int p = ISB(1, MP), q = ISB(2, MP);
    const double DX = XZ(q, 1) - XZ(p, 1), DZ = XZ(q, 2) - XZ(p, 2);
    const double theta = std::atan2(DZ, DX);
    DCOSLB(3, MP) = std::sqrt(DX * DX + DZ * DZ);
    DCOSLB(1, MP) = std::sin(theta);
    DCOSLB(2, MP) = 0.0 - std::cos(theta);
  }

  if (IGEOM % 2 == 0) return;
  Unit& pr = m.unit(m.fid.IUNIT_PRINT);
  static const FortranFormat side_row("(5X,4I5,2I3,3D11.3,1X)");
  for (int MP = 1; MP <= NBES; ++MP) {
    if ((MP - 1) % 50 == 0) {
      pr.write("1");
      pr.write("");
      pr.write(std::string(10, ' ') + "*** COMPUTED BOUNDARY ELEMENT SIDE INFORMATION" + "***");
      pr.write("");
      pr.write(std::string(5, ' ') + "   MP    M  NP1  NP2 L1 L2   DLB(MP) " +
               " DCOSXB(MP), DCOSZB(MP)");
    }
    pr.write(side_row({MP, MBES(MP), ISB(1, MP), ISB(2, MP), ISB(3, MP), ISB(4, MP), DCOSLB(3, MP),
                       DCOSLB(1, MP), DCOSLB(2, MP)}));
  }
}

void GET_MTRX_BAND(Model& m, int MXBW, int& IBAND, int& IHALFB, int& IHBP) {
  const auto& IE = m.geometry.IE;
  const auto& IELGEO = m.geometry.IELGEO;
  IHALFB = 0;
  for (int M = 1; M <= m.gen.NEL; ++M) {
    const int n = IELGEO(M);
    for (int i = 1; i < n; ++i)
      for (int j = i + 1; j <= n; ++j) IHALFB = std::max(IHALFB, std::abs(IE(M, i) - IE(M, j)));
  }
  IBAND = 2 * IHALFB + 1;
  IHBP = IHALFB + 1;
  Unit& pr = m.unit(m.fid.IUNIT_PRINT);
  pr.write(" ");
  pr.fmt("(5X,A,I2,A,I2,A,I2)", {" IHALFB =", IHALFB, "  IBAND =", IBAND, "  IHBP =", IHBP});

  // Every process whose solver is direct assembles a band of MXBW columns at
  // most: heat and transport the full band with IPNTS <= 0; flow with
  // IPNTSF <= 0 the half band in its conservative form (LGRNF = -1), else
  // the full band.  The nodal velocities use the half band only with a
  // direct flow solver, which that check covers; a flow run with an
  // iterative solver stores no band.
  int width = 0;
  if (m.gen.IPNTS <= 0) width = IBAND;
  if (m.gen.KMODF == 1 && m.opt.IPNTSF <= 0)
    width = std::max(width, m.opt.LGRNF == -1 ? IHBP : IBAND);
  // The lists the neighbour slots need are built later (LNDGEN); their
  // width is measured here so that one refusal names all MXBW must hold.
  const int slots = neighbour_slots_in_mxbw(m) ? widest_node_list(IE, m.gen.NEL, m.gen.NNP) : 0;
  if (width > MXBW) {
    const std::string text =
        fortran_format("(A,I4,A,I4,A)",
                       {" BANDWIDTH=", width, " EXCEEDS MAX. ALLOWABLE=", MXBW, " STOP"});
    pr.write("");
    pr.write("");
    pr.write(text);
    pr.write("");
    pr.write("");
    refuse_mxbw(m, text, std::max(width, slots), slots <= width);
  }
  if (slots > MXBW) refuse_neighbour_width(m, pr, slots);
}

bool neighbour_slots_in_mxbw(const Model& m) {
  const bool iterative_transport = (m.gen.KMODC == 1 || m.gen.KMODT == 1) && m.opt.IPNTS >= 1;
  return m.gen.KMODF == 1 || iterative_transport;
}

}  // namespace qwm
