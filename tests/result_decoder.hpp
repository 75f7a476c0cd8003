/*
 * Turns the bytes of a result file into a list of named fields and checks them twice: every read
 * must fit in the bytes left, and at the end both the file size and the read position must equal
 * the size formula of the kind. decode_result_file picks the kind from the folder, decodes the Geo
 * file of the event first when counts are needed, and passes bytes and counts to decode_result.
 * There a Decoder appends the fields to the result while its Cursor guards the position. A
 * decoding failure goes into DecodedResult::error instead of being thrown, so callers test error
 * before they use the fields.
 */
#pragma once
// Test-side reader of the binary result files: decodes a Geo, Flow, EleVar,
// Heat, Chem or Mech file field by field by its table and checks the file's
// size against the size formula of its kind (counts from the output event's
// Geo file, which lies in the sibling folder "Geo" under the same name, and
// from the file's own header).  compare_results compares two decoded files:
// integers and texts exactly, reals within a relative tolerance.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace qwm::testing {

enum class ResultKind { geo, flow, elevar, heat, chem, mech };

// Only the vector that matches type is filled. The other two stay empty, which lets
// compare_results compare all three without looking at type.
struct DecodedField {
  std::string name;
  char type = 'i';  // 'i' int32, 'r' float64, 't' text of 30 bytes
  std::vector<std::int32_t> ints;
  std::vector<double> reals;
  std::vector<std::string> texts;
};

struct DecodedResult {
  std::vector<DecodedField> fields;
  std::string error;  // empty when the file decoded and its size matched

  // Returns the first match, or null when no such field was decoded. The pointer goes into fields
  // and dies when that vector grows.
  const DecodedField* field(const std::string& name) const {
    for (const auto& f : fields)
      if (f.name == name) return &f;
    return nullptr;
  }
  // The field must have been decoded, since the null of field() is not tested here. An integer
  // field that was cut short is empty and makes at(0) throw.
  std::int32_t int_of(const std::string& name) const { return field(name)->ints.at(0); }
};

// 64-bit members, so that products such as nnp * ndim * nosp are formed in 64 bits although the
// file stores int32.
struct GeoCounts {
  std::int64_t NNP = 0, NDIM = 0, NEL = 0, NIEDIM = 0, MXLVP = 0;
};

namespace detail {

// Keeps a reference to the bytes, so the string must outlive the cursor. A failure is sticky:
// after one refused take every later one is refused too, even if it would fit.
class Cursor {
 public:
  explicit Cursor(const std::string& b) : b_(b) {}
  bool ok() const { return ok_; }
  std::size_t pos() const { return pos_; }
  bool take(std::size_t n, const char*& p) {
    // pos_ never passes the size, so the subtraction cannot wrap, whereas pos_ + n could overflow
    // for a huge n.
    if (!ok_ || n > b_.size() - pos_) {
      ok_ = false;
      return false;
    }
    p = b_.data() + pos_;
    pos_ += n;
    return true;
  }

 private:
  const std::string& b_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

// A negative count would turn into a huge size_t in the casts below; clamped to 0 it gives an
// empty field.
inline std::int64_t nonneg(std::int64_t n) { return n < 0 ? 0 : n; }

class Decoder {
 public:
  Decoder(const std::string& bytes, DecodedResult& out) : c_(bytes), out_(out) {}
  // A failed read gives 0, so counts taken from a cut header make the arrays that depend on them
  // empty.
  std::int32_t i32(const std::string& name) {
    return ints(name, 1).empty() ? 0 : out_.fields.back().ints[0];
  }
  // The returned reference points into the last element of out_.fields and is good only until the
  // next field is appended.
  const std::vector<std::int32_t>& ints(const std::string& name, std::int64_t n) {
    DecodedField f{name, 'i', {}, {}, {}};
    n = nonneg(n);
    const char* p = nullptr;
    if (c_.take(static_cast<std::size_t>(n) * 4, p)) {
      f.ints.resize(static_cast<std::size_t>(n));
      // data() of an empty vector may be null, which memcpy does not allow even for 0 bytes. The
      // copy also avoids reading int32 values from an unaligned address.
      if (n) std::memcpy(f.ints.data(), p, static_cast<std::size_t>(n) * 4);
    }
    out_.fields.push_back(std::move(f));
    return out_.fields.back().ints;
  }
  void reals(const std::string& name, std::int64_t n) {
    DecodedField f{name, 'r', {}, {}, {}};
    n = nonneg(n);
    const char* p = nullptr;
    if (c_.take(static_cast<std::size_t>(n) * 8, p)) {
      f.reals.resize(static_cast<std::size_t>(n));
      if (n) std::memcpy(f.reals.data(), p, static_cast<std::size_t>(n) * 8);
    }
    out_.fields.push_back(std::move(f));
  }
  // Takes the strings one by one and keeps their padding. A cut file leaves the complete strings
  // before the cut in the field, while ints and reals are all or nothing.
  void texts(const std::string& name, std::int64_t n, std::size_t len) {
    DecodedField f{name, 't', {}, {}, {}};
    for (std::int64_t k = 0; k < nonneg(n); ++k) {
      const char* p = nullptr;
      if (!c_.take(len, p)) break;
      f.texts.emplace_back(p, len);
    }
    out_.fields.push_back(std::move(f));
  }
  bool ok() const { return c_.ok(); }
  std::size_t pos() const { return c_.pos(); }

 private:
  Cursor c_;
  DecodedResult& out_;
};

}  // namespace detail

// A failed or short Geo result gives zeros, which keeps int_of away from missing or empty fields.
inline GeoCounts geo_counts(const DecodedResult& geo) {
  GeoCounts g;
  if (!geo.error.empty() || geo.fields.size() < 5) return g;
  g.NNP = geo.int_of("NNP");
  g.NDIM = geo.int_of("NDIM");
  g.NEL = geo.int_of("NEL");
  g.NIEDIM = geo.int_of("NIEDIM");
  g.MXLVP = geo.int_of("MXLVP");
  return g;
}

// Decodes one file's bytes; geo gives the counts the non-Geo kinds need.
inline DecodedResult decode_result(ResultKind kind, const std::string& bytes,
                                   const GeoCounts& geo = {}) {
  using detail::nonneg;
  DecodedResult r;
  detail::Decoder d(bytes, r);
  // Clamped in the same way as the decoder clamps its counts, so the reads and the size formulas
  // work with the same numbers.
  const std::int64_t nnp = nonneg(geo.NNP), ndim = nonneg(geo.NDIM), nel = nonneg(geo.NEL),
                     mxlvp = nonneg(geo.MXLVP);
  std::int64_t expected = 0;
  switch (kind) {
    case ResultKind::geo: {
      // Declarators are initialized from left to right, so these calls read the header in file
      // order.
      const std::int64_t n = nonneg(d.i32("NNP")), nd = nonneg(d.i32("NDIM")),
                         ne = nonneg(d.i32("NEL")), ni = nonneg(d.i32("NIEDIM"));
      d.i32("MXLVP");
      d.reals("XZ", n * nd);
      d.ints("IE", ne * ni);
      d.i32("NBNP");
      d.i32("NBES");
      // 28 bytes are the seven single integers, five before the arrays and two after them. With n
      // = 5, nd = 2, ne = 2, ni = 5 the size is 28 + 80 + 40 = 148.
      expected = 28 + 8 * n * nd + 4 * ne * ni;
      break;
    }
    case ResultKind::flow: {
      d.reals("DNSTY_F", nnp);
      d.reals("VELC_F", nnp * ndim);
      d.reals("PRESSURE", nnp);
      d.reals("TOTALHEAD", nnp);
      d.reals("SATURATION", nnp);
      d.reals("POROSITY", nnp);
      const std::int64_t nv = nonneg(d.i32("NVNPF"));
      d.ints("RFTYPE_NP", nv * 3);
      d.reals("DSPLMT_F", 1);
      // The last 12 bytes are NVNPF (4) and DSPLMT_F (8). With nnp = 5, ndim = 2 and nv = 0 the
      // size is 8 * 5 * 7 + 12 = 292.
      expected = 8 * nnp * (5 + ndim) + 12 * nv + 12;
      break;
    }
    case ResultKind::elevar:
      d.reals("DNSTY_F_ELE", nel * mxlvp);
      d.reals("MOISTURECONTENT_EFF", nel * mxlvp);
      d.reals("MOISTURECONTENT_EL", nel * mxlvp);
      expected = 24 * nel * mxlvp;
      break;
    case ResultKind::heat:
      d.reals("TEMPERATURE", nnp);
      expected = 8 * nnp;
      break;
    case ResultKind::chem: {
      const std::int64_t nocm = nonneg(d.i32("NOCM")), nokiv = nonneg(d.i32("NOKIV")),
                         nosp = nonneg(d.i32("NOSP"));
      d.i32("NOEQR");
      d.i32("NOKIR");
      const std::int32_t nrxn = d.i32("NRXN");
      d.i32("LNH");
      d.i32("LNE");
      const std::int32_t iopqwm = d.i32("IOPQWM"), iopchn = d.i32("IOPCHN");
      d.ints("IGSP_CMPSP", nocm);
      d.ints("IGSP_KNTSP", nokiv);
      d.ints("IPHASE", nosp);
      d.texts("SPECNAME", nosp, 30);
      expected = 40 + 4 * (nocm + nokiv + nosp) + 30 * nosp;
      // The header decides which concentrations follow. The full set takes 4 * nocm + nokiv + nosp
      // reals per node, 12 for nocm = 2, nokiv = 1, nosp = 3; the short form has CONCEN_SPCIE
      // alone, sized by nocm instead of nosp. Other IOPQWM values add nothing.
      if (iopqwm == 0 && nrxn != 0) {
        d.reals("CONCEN_TOTAL", nnp * (nocm + nokiv));
        d.reals("CONCEN_DISLV", nnp * nocm);
        d.reals("CONCEN_ADSRB", nnp * nocm);
        d.reals("CONCEN_PRCIP", nnp * nocm);
        d.reals("CONCEN_SPCIE", nnp * nosp);
        expected += 8 * nnp * (4 * nocm + nokiv + nosp);
      } else if (iopqwm == 1 || (iopqwm == 0 && nrxn == 0)) {
        d.reals("CONCEN_SPCIE", nnp * nocm);
        expected += 8 * nnp * nocm;
      }
      if (iopchn == 1) {
        d.reals("SP_MASS_FLUX", nnp * ndim * nosp);
        expected += 8 * nnp * ndim * nosp;
      }
      break;
    }
    case ResultKind::mech:
      d.reals("DISPLACEMENT", nnp * ndim);
      d.reals("STSS_EFF", nnp * ndim * ndim);
      d.reals("STSS_TOTAL", nnp * ndim * ndim);
      d.reals("STSS_PWP", nnp);
      d.reals("STSS_SWLP", nnp);
      d.reals("STSS_TERML", nnp);
      d.reals("STSS_CHEM", nnp);
      // For ndim = 2 this is 2 + 8 + 4 = 14 reals, or 112 bytes, per node.
      expected = 8 * nnp * (ndim + 2 * ndim * ndim + 4);
      break;
  }
  if (!d.ok()) {
    r.error = "file of " + std::to_string(bytes.size()) + " bytes ends inside field " +
              r.fields.back().name;
  } else if (static_cast<std::int64_t>(bytes.size()) != expected ||
             static_cast<std::int64_t>(d.pos()) != expected) {
    // Here all reads fitted: the size test finds trailing bytes, the position test a formula that
    // disagrees with the reads above.
    r.error = "file of " + std::to_string(bytes.size()) + " bytes, the formula gives " +
              std::to_string(expected);
  }
  return r;
}

// A file that cannot be opened gives an empty string, so a missing Geo file appears as a decoding
// error.
inline std::string read_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The kind of a result file from its folder name; none for other files.
inline std::optional<ResultKind> result_kind_of(const std::filesystem::path& file) {
  // Only the direct parent folder counts, with exact case.
  const std::string folder = file.parent_path().filename().string();
  if (file.extension() != ".dat") return std::nullopt;
  if (folder == "Geo") return ResultKind::geo;
  if (folder == "Flow") return ResultKind::flow;
  if (folder == "EleVar") return ResultKind::elevar;
  if (folder == "Heat") return ResultKind::heat;
  if (folder == "Chem") return ResultKind::chem;
  if (folder == "Mech") return ResultKind::mech;
  return std::nullopt;
}

// Decodes a result file in place, taking the counts from the Geo file of the
// same event.
inline DecodedResult decode_result_file(const std::filesystem::path& file) {
  const auto kind = result_kind_of(file);
  if (!kind) return DecodedResult{{}, "not a result file: " + file.string()};
  if (!std::filesystem::exists(file)) return DecodedResult{{}, "missing: " + file.string()};
  GeoCounts g;
  if (*kind != ResultKind::geo) {
    // run/Flow/a.dat takes its counts from run/Geo/a.dat.
    const auto geo_file = file.parent_path().parent_path() / "Geo" / file.filename();
    const DecodedResult geo = decode_result(ResultKind::geo, read_bytes(geo_file));
    if (!geo.error.empty()) return DecodedResult{{}, "Geo file of the event: " + geo.error};
    g = geo_counts(geo);
  }
  return decode_result(*kind, read_bytes(file), g);
}

// Empty when equal, else the first difference.
inline std::string compare_results(const DecodedResult& e, const DecodedResult& a,
                                   double rtol = 1e-9) {
  if (!e.error.empty()) return "expected file: " + e.error;
  if (!a.error.empty()) return "actual file: " + a.error;
  if (e.fields.size() != a.fields.size()) return "different field counts";
  for (std::size_t k = 0; k < e.fields.size(); ++k) {
    // Fields are paired by position, so both results should come from files of the same kind.
    const auto &x = e.fields[k], &y = a.fields[k];
    const std::string at = "field " + x.name;
    if (x.ints != y.ints) return at + ": integers differ";
    if (x.texts != y.texts) return at + ": texts differ";
    if (x.reals.size() != y.reals.size()) return at + ": lengths differ";
    for (std::size_t i = 0; i < x.reals.size(); ++i) {
      const double u = x.reals[i], v = y.reals[i];
      // Infinities of the same sign must pass here, because their difference is NaN.
      if (u == v || (std::isnan(u) && std::isnan(v))) continue;
      // The negated test makes a NaN on one side fail. With the default rtol, 1000 against
      // 1000.0000005 passes (5e-7 <= 1e-6) and 1000 against 1000.00001 does not.
      if (!(std::fabs(u - v) <= rtol * std::max(std::fabs(u), std::fabs(v)) + 1e-300))
        return at + "(" + std::to_string(i + 1) + "): expected " + std::to_string(u) + ", got " +
               std::to_string(v);
    }
  }
  return {};
}

}  // namespace qwm::testing
