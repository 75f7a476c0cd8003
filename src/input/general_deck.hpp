#pragma once
// Readers of the first four sections of the general input deck: title,
// process switches and numerical controls; time control and output steps;
// chemical print nodes; material tables.  Each reads the general deck from
// where the previous reader stopped, stores what it reads in the model's
// shared groups and writes its echo into the main printout.
//
// A deck value that the run cannot use stops the run: the message goes into
// the main printout and to the console.
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/format.hpp"
#include "core/io.hpp"

namespace qwm {

struct Model;

// Section 1.  Also sets IBFRST = 2 and the driver's IALTF (= IMOBKV).
void READGENERAL_01_NUM(Model& m);
// Section 2.  Also sets DELT0.
void READGENERAL_02_TIME(Model& m);
// Section 3; reads nothing unless chemistry is on with the full reaction
// network.
void READGENERAL_03_CPRT(Model& m);
// Section 4.
void READGENERAL_04_MATRL(Model& m);

namespace general_deck {

Unit& deck(Model& m);      // the general deck
Unit& printout(Model& m);  // the main printout

// Writes text into the main printout and stops the run with it.
[[noreturn]] void refuse(Model& m, const std::string& text);

// Runs check; a stop it throws is first written into the main printout.
void in_printout(Model& m, const std::function<void()>& check);

// Where a value of the deck was written: the file, the line and the item,
// as the second line of a stop that the value caused.
struct DeckPlace {
  const LineSource* src = nullptr;
  long long line = 0;
  std::string_view item;
};
// The place of the value last taken by r (or, for a one-value statement
// already gone, of the line last read from src).
DeckPlace place_of(const LineSource& src, const ListRead& r, std::string_view item);
DeckPlace place_of(const LineSource& src, std::string_view item);

// An index outside lower .. upper of the named array stops the run; with a
// place, a second line names where the deck gave the value; with the name of
// the array-size file's maximum that sets upper, an index above it adds a
// line naming the maximum, its value and the count needed.
void check_index(Model& m, const char* array, long long index, long long lower, long long upper,
                 const DeckPlace& from = {}, const char* maximum = nullptr);

// A value the flow process cannot use stops the run: " ERROR! " what, and
// a second line naming where the deck gave the value.
[[noreturn]] void refuse_value(Model& m, const std::string& what, const DeckPlace& from);

// Columns of a fixed-width integer field, as an I edit descriptor reads them:
// blanks are ignored and an empty field is 0.  Anything else is a read error
// naming item.
int read_integer_field(const LineSource& src, std::string_view field, std::string_view item);

// Echo lines of the main printout.
class Echo {
 public:
  explicit Echo(Unit& u) : u_(u) {}
  void line(std::string_view text) { u_.write(text); }
  void blank() { u_.write(" "); }  // a line of one blank
  void empty() { u_.write(""); }   // an empty line
  void fmt(std::string_view format, std::initializer_list<FmtArg> items) { u_.fmt(format, items); }
  // indent blanks, the label, the value as an integer of width w
  void integer(int indent, std::string_view label, int v, int w = 5);
  // indent blanks, the label, the value as 1P,D15.6
  void real(int indent, std::string_view label, double v);
  // one blank, the label, the value as D10.3
  void real_short(std::string_view label, double v);

 private:
  Unit& u_;
};

}  // namespace general_deck
}  // namespace qwm
