/*
 * Captures console, error and unit output as an ordered list of events whose characters lie end to
 * end in one shared string. The stream buffers turn writes, flushes and reads into events, and
 * adjacent console text is joined to keep the list short. A caller takes marks around a piece of
 * work and later passes them to replay as the range.
 */
#include "core/output_log.hpp"

#include "core/io.hpp"

namespace qwm {

OutputLog::OutputLog()
    : out_buf_(*this, Kind::out, Kind::flush_out), err_buf_(*this, Kind::err, Kind::flush_err),
      in_buf_(*this), out_(&out_buf_), err_(&err_buf_), in_(&in_buf_) {}

void OutputLog::add(Kind kind, int unit, const char* s, std::size_t n) {
  const bool text = kind == Kind::out || kind == Kind::err || kind == Kind::unit;
  // Writing "AB" and then "C" to out gives one event [0, 3); with a mark between them there are
  // two, [0, 2) and [2, 3).
  if (text && joinable_ && !events_.empty() && events_.back().kind == kind &&
      events_.back().unit == unit && events_.back().end == text_.size()) {
    text_.append(s, n);
    events_.back().end = text_.size();
    return;
  }
  const std::size_t begin = text_.size();
  if (n != 0) text_.append(s, n);
  events_.push_back(Event{kind, unit, begin, text_.size()});
  // a unit record stays one record; console text joins up to the next mark
  joinable_ = kind == Kind::out || kind == Kind::err;
}

void OutputLog::unit_record(int unit, std::string_view text) {
  add(Kind::unit, unit, text.data(), text.size());
}

std::size_t OutputLog::mark() {
  joinable_ = false;
  return events_.size();
}

void OutputLog::clear() {
  events_.clear();
  text_.clear();
  joinable_ = false;
  out_.clear();
  err_.clear();
  // A captured read leaves end-of-file set on this stream; without the reset, later reads would
  // fail before reaching underflow and record no wait.
  in_.clear();
}

void OutputLog::replay(Io& io, std::size_t from, std::size_t to) const {
  Console& con = io.console;
  for (std::size_t i = from; i < to; ++i) {
    const Event& e = events_[i];
    const std::string_view text(text_.data() + e.begin, e.end - e.begin);
    switch (e.kind) {
      case Kind::out:
        con.out().write(text.data(), static_cast<std::streamsize>(text.size()));
        break;
      case Kind::err:
        if (con.err() != nullptr)
          con.err()->write(text.data(), static_cast<std::streamsize>(text.size()));
        break;
      case Kind::flush_out: con.flush(); break;
      case Kind::flush_err:
        if (con.err() != nullptr) con.err()->flush();
        break;
      case Kind::wait: con.wait_enter(); break;
      case Kind::unit: io.units[e.unit].write(text); break;
    }
  }
}

OutputLog::Sink::int_type OutputLog::Sink::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char ch = traits_type::to_char_type(c);
  log_.add(text_, 0, &ch, 1);
  return c;
}

std::streamsize OutputLog::Sink::xsputn(const char* s, std::streamsize n) {
  if (n > 0) log_.add(text_, 0, s, static_cast<std::size_t>(n));
  return n;
}

int OutputLog::Sink::sync() {
  // The flush is an event without text, so replay repeats it at the same point between the writes.
  log_.add(flush_, 0, nullptr, 0);
  return 0;
}

OutputLog::Source::int_type OutputLog::Source::underflow() {
  log_.add(Kind::wait, 0, nullptr, 0);
  return traits_type::eof();
}

}  // namespace qwm
