#pragma once
// Generation-record readers.
//
// A block of generation records fills evenly spaced entries of a node or
// element array with evenly stepped values; a record whose start index I1 is
// 0 closes the block.  Each record is one free-format read of the reader's
// items into m.seq (a slash leaves the remaining items at their last values):
//
//   READN, READN_PT   I1 NSEQ IAD IV IDV           (integers)
//   READR             I1 NSEQ IAD A DA R           (R: growth factor of the steps)
//   READN_RLARR       I1 NSEQ IAD A DA             (one value fills a whole column)
//   READN_REAL_2D     I1 NSEQ IAD A1 A2 DA1 DA2    (two columns)
//
// A record generates the entries j = I1 + k*IAD, k = 0..NSEQ.  All readers
// but READN_PT first set entries 1..count (within the extent) to the unset
// marker, the only entries the block must define: the rest of the array is
// left as it is, so that a maximum far above the need costs no memory.
// Afterwards those entries are scanned for the marker and CHKERR_READ_SEQ
// stops the run when one is unset, when the number of generated entries
// (repeats counted) differs from `count`, or when `count` exceeds the
// extent.  A record that would generate more entries than `count` stops the
// run before it generates any, and an entry number outside 1..extent stops
// it at that record.
//
// ARRAY_NM is the caller's 6-character name of the array, used in messages
// only (a shorter name is padded with blanks, a longer one cut).  The arrays
// are addressed in the declared shape: (extent), (M, N) or (extent, 2), in
// column order, and must hold at least that many elements.
#include <string_view>

#include "core/array.hpp"

namespace qwm {

struct Model;

inline constexpr int kUnsetInt = -99999999;
inline constexpr double kUnsetReal = -1.0E38;

//
// COUNT_NM names the count in messages ("NDNP", "NNP"); empty, the message
// speaks of the declared count.
void READN(Model& m, int unit, std::string_view ARRAY_NM, IArr1& ININP, int extent, int count,
           std::string_view COUNT_NM = {});
void READN_PT(Model& m, int unit, std::string_view ARRAY_NM, IArr1& ININP, int extent, int count,
              std::string_view COUNT_NM = {});
void READR(Model& m, int unit, std::string_view ARRAY_NM, RArr1& RLINP, int extent, int count,
           std::string_view COUNT_NM = {});
// Column forms: the entries are column `column` of a 2-D table and the
// extent is the table's first extent.
void READN(Model& m, int unit, std::string_view ARRAY_NM, IArr2& table, int column, int count,
           std::string_view COUNT_NM = {});
void READR(Model& m, int unit, std::string_view ARRAY_NM, RArr2& table, int column, int count,
           std::string_view COUNT_NM = {});
// The generated index runs over the second dimension; the checks use N as
// the extent.
void READN_RLARR(Model& m, int unit, std::string_view ARRAY_NM, RArr2& RLINP, int M, int N,
                 int count, std::string_view COUNT_NM = {});
// The generated index runs over the first dimension (rows of two columns).
void READN_REAL_2D(Model& m, int unit, std::string_view ARRAY_NM, RArr2& RLINP, int extent,
                   int count, std::string_view COUNT_NM = {});

// Checks m.sequence_reader.IMISS, m.sequence_reader.NDATA and the declared count, in that order.  The
// first that fails writes its message to the error file (unit
// m.fid.IUNIT_ERR, when open) and throws Stop with the same lines.  The
// count mismatch gives both counts (the generated one as unsigned: NDATA
// counts in 32 bits).
void CHKERR_READ_SEQ(Model& m, int unit, std::string_view ARRAY_NM, int extent, int count,
                     std::string_view COUNT_NM = {});

}  // namespace qwm
