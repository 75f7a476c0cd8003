#pragma once
// What a worker thread writes to the console, standard error and the units
// while it stands in for the run, kept in the order written and written
// later where the run writes it: work done out of order reaches the console
// and the files in the order one thread would have written it.
#include <cstddef>
#include <istream>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace qwm {

struct Io;

class OutputLog {
 public:
  OutputLog();
  OutputLog(const OutputLog&) = delete;
  OutputLog& operator=(const OutputLog&) = delete;

  // Streams for a stand-in Console: out and err keep their text, a read of
  // in keeps a wait for ENTER (and reads nothing).
  std::ostream& out() { return out_; }
  std::ostream& err() { return err_; }
  std::istream& in() { return in_; }

  // One record of unit `unit` (as Unit::write writes it).
  void unit_record(int unit, std::string_view text);

  // The number of events so far; text written after this call never joins
  // an event before it, so [mark, next mark) is what was written between.
  std::size_t mark();
  // Forgets every event, keeping the storage.
  void clear();

  // Writes events [from, to) where the run writes them: the console of io,
  // its standard error and its units.
  void replay(Io& io, std::size_t from, std::size_t to) const;

 private:
  enum class Kind : unsigned char { out, err, flush_out, flush_err, wait, unit };
  struct Event {
    Kind kind;
    int unit;
    std::size_t begin, end;  // the text: text_[begin, end)
  };
  void add(Kind kind, int unit, const char* s, std::size_t n);

  class Sink final : public std::streambuf {
   public:
    Sink(OutputLog& log, Kind text, Kind flush) : log_(log), text_(text), flush_(flush) {}

   protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

   private:
    OutputLog& log_;
    Kind text_, flush_;
  };
  class Source final : public std::streambuf {
   public:
    explicit Source(OutputLog& log) : log_(log) {}

   protected:
    int_type underflow() override;

   private:
    OutputLog& log_;
  };

  std::vector<Event> events_;
  std::string text_;
  bool joinable_ = false;  // the last event may take more text
  Sink out_buf_, err_buf_;
  Source in_buf_;
  std::ostream out_, err_;
  std::istream in_;
};

}  // namespace qwm
