#pragma once
// Free-format (list-directed) input.
//
// One ListRead object is one read statement: it starts on a new line of its
// source and takes values for its items in order.  Values are separated by
// blanks, tabs, commas or line ends; n*v stands for n copies of v and n* for n
// null values; a null value leaves its item unchanged; a slash ends the
// statement and leaves every item not yet read unchanged; a statement may run
// over several lines (blank lines are skipped) and whatever follows the last
// value taken on the completing line is skipped, because the next statement
// starts on the next line.  Reals accept D or E exponents and the forms 1.0+3
// and 1.0-3.  Texts may be quoted ('..' or "..", doubled quote inside) or
// unquoted (ending at a blank, comma, slash or line end).
//
// A value of the wrong kind, a real that is not finite (NaN, an infinity, or
// a value beyond the range of a double), or the end of the file before every
// item has a value or a slash came, throws Stop with exit code
// kExitReadError and a message naming the unit number, the file, the line
// and the item.  A statement that may take non-finite reals says so with
// allow_non_finite().
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace qwm {

// Where reads take their lines from: a unit of the unit table, or a string in
// tests.
class LineSource {
 public:
  virtual ~LineSource() = default;
  // Next line without its line end (a trailing '\r' removed); false at end of
  // file.
  virtual bool next_line(std::string& line) = 0;
  virtual int unit_number() const = 0;
  virtual std::string file_name() const = 0;
  // Number (from 1) of the line last returned by next_line; 0 when unknown
  // or before the first line.
  virtual long long line_number() const { return 0; }
  // A statement left values unread on its last line (text: the whole
  // warning); sources that can tell the user override this.
  virtual void unread_values(std::string_view /*text*/) {}
};

// One line of text as the source of an internal read (a number inside a
// name, a line already read); errors name the unit and file given.
class TextLine final : public LineSource {
 public:
  TextLine(std::string text, int unit, std::string file, long long line = 0)
      : text_(std::move(text)), unit_(unit), file_(std::move(file)), line_(line) {}
  // A line taken from another source: errors name that source's unit, file
  // and line.
  TextLine(std::string text, const LineSource& origin)
      : TextLine(std::move(text), origin.unit_number(), origin.file_name(), origin.line_number()) {}
  bool next_line(std::string& line) override {
    if (done_) return false;
    line = text_;
    done_ = true;
    return true;
  }
  int unit_number() const override { return unit_; }
  std::string file_name() const override { return file_; }
  long long line_number() const override { return line_; }

 private:
  std::string text_;
  int unit_;
  std::string file_;
  long long line_ = 0;
  bool done_ = false;
};

class ListRead {
 public:
  explicit ListRead(LineSource& src);
  // A statement that leaves a value unread after its last item on that
  // item's line (a word there is taken for a comment) tells its source.
  ~ListRead();
  ListRead(const ListRead&) = delete;
  ListRead& operator=(const ListRead&) = delete;

  ListRead& operator()(int& v, std::string_view item);
  ListRead& operator()(double& v, std::string_view item);
  // A text item of at most len characters (a longer value is cut).
  ListRead& text(std::string& v, std::size_t len, std::string_view item);

  // True once a slash has ended the statement.
  bool ended() const { return slashed_; }
  // Reals of this statement may be NaN or infinite.
  ListRead& allow_non_finite() {
    finite_only_ = false;
    return *this;
  }
  // Line of the source that held the last value taken (0 before any).
  long long line() const { return value_line_; }
  // What the statement leaves unread on the line of its last value, when
  // that begins with a number (empty otherwise, after a slash, or before any
  // value).
  std::string unread_number() const;

 private:
  enum class Scan { kValue, kNull, kSlash };
  // Readies the next value (or null) for item; false when the item keeps its
  // value (a null value, or the statement has ended).
  bool take(std::string_view item);
  Scan scan(std::string_view item);
  void scan_quoted(std::string_view item);
  bool next_line();

  LineSource& src_;
  std::string line_;     // the current line
  std::size_t pos_ = 0;  // scan position in line_
  bool at_eof_ = false;  // the source has no more lines
  bool slashed_ = false;
  bool finite_only_ = true;
  long long value_line_ = 0;
  // What a comma met next means: the separator after the last value, or a
  // null value.
  enum class Sep { kStart, kNull, kAfterValue, kAfterLine, kTakenAfterLine };
  Sep sep_ = Sep::kStart;
  int repeat_left_ = 0;       // copies of the current value not yet taken
  bool repeat_null_ = false;  // the current value is null
  bool quoted_ = false;       // the current value was a quoted text
  std::string value_;         // the current value's text (quotes removed)
  std::string scratch_;       // reused buffer for real conversion
  std::string last_item_;     // the item that took the last value
  int unwinding_ = 0;         // exceptions in flight when the statement began
  friend struct ListReadAccess;
};

// Reads the next line as one fixed-width text field of len characters: the
// first len characters, a shorter line padded with blanks (Fortran "(An)").
// End of file throws the read-error Stop naming item.
std::string read_fixed_text(LineSource& src, std::size_t len, std::string_view item);

// The standard report of a failed read, as thrown in the Stop message:
// unit, file, line (when the source knows it), item and what went wrong.
[[noreturn]] void read_error(const LineSource& src, std::string_view item, std::string_view what);

// Where in a source a value came from, as the read errors name it:
// `file "name", line n` (the line left out when unknown).
std::string source_place(const LineSource& src, long long line);

}  // namespace qwm
