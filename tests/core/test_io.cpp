// Units, console and binary stream files.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <functional>
#include <optional>
#include <sstream>

#include "core/io.hpp"
#include "core/stop.hpp"
#include "test_support.hpp"

namespace qwm {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

TEST(Units, ReadFromTheStartAndSharedPosition) {
  TempDir t;
  write_file(t / "deck", "one\r\ntwo\nthree\n");
  UnitTable u;
  Unit& a = u.open(1015, t / "deck");
  Unit& missing = u.open(1019, t / "absent");
  EXPECT_FALSE(std::filesystem::exists(t / "absent"));  // reading creates nothing
  std::string l;
  EXPECT_FALSE(missing.next_line(l));

  // Readers of one unit number continue where the previous one stopped.
  ASSERT_TRUE(u[1015].next_line(l));
  EXPECT_EQ(l, "one");  // CR removed
  ASSERT_TRUE(a.next_line(l));
  EXPECT_EQ(l, "two");
  a.backspace();
  ASSERT_TRUE(u[1015].next_line(l));
  EXPECT_EQ(l, "two");
  a.rewind();
  ASSERT_TRUE(a.next_line(l));
  EXPECT_EQ(l, "one");
  EXPECT_EQ(a.unit_number(), 1015);
}

// Lines are read as they are asked for: the bytes after the last line a run
// reads are never taken in (here 2 GiB of NULs, a sparse file, on one
// "line"); a line that is read and exceeds the bound stops the run naming
// the file and the line.  A file that ends without a line end gives its last
// line; backspace steps back over the lines read.
TEST(Units, LinesReadAsNeededAndBounded) {
  TempDir t;
  write_file(t / "deck", "one\ntwo\r\n");
  std::filesystem::resize_file(t / "deck",
                               std::filesystem::file_size(t / "deck") + (std::uintmax_t{1} << 31));
  UnitTable u;
  Unit& a = u.open(1015, t / "deck");
  std::string l;
  ASSERT_TRUE(a.next_line(l));
  ASSERT_TRUE(a.next_line(l));
  EXPECT_EQ(l, "two");
  a.backspace();
  ASSERT_TRUE(a.next_line(l));
  EXPECT_EQ(l, "two");
  const Stop s = testing::stop_of([&] { a.next_line(l); });
  EXPECT_EQ(s.code(), kExitReadError);
  EXPECT_EQ(s.message(), "Error reading unit 1015, file \"" + (t / "deck").string() +
                             "\", line 3: the line is longer than 16777216 bytes, more than any "
                             "record of a deck needs");

  // At the bound exactly, and a last line without its line end.
  write_file(t / "long", std::string(Unit::kMaxLineBytes, 'x') + "\nlast");
  Unit& b = u.open(1016, t / "long");
  ASSERT_TRUE(b.next_line(l));
  EXPECT_EQ(l.size(), Unit::kMaxLineBytes);
  ASSERT_TRUE(b.next_line(l));
  EXPECT_EQ(l, "last");
  EXPECT_FALSE(b.next_line(l));
  EXPECT_EQ(b.line_number(), 2);

  // The \r of a line end is dropped before the bound is weighed: a line at
  // the bound ends in \r\n or \r as well as in \n; one byte more is refused
  // whatever its end.  Only the \r that ends a line goes.
  const std::string full(Unit::kMaxLineBytes, 'x');
  struct Ending {
    std::string text, first;
    bool refused;
  };
  int unit = 1020;
  for (const Ending& e :
       {Ending{full + "\r\nnext", full, false}, Ending{full + "\r", full, false},
        Ending{full + "x\r\nnext", "", true}, Ending{full + "\rx\nnext", "", true},
        Ending{"a\r\r\nnext", "a\r", false}, Ending{"a\rb\nnext", "a\rb", false}}) {
    write_file(t / "ending", e.text);
    Unit& d = u.open(unit++, t / "ending");
    if (e.refused) {
      EXPECT_EQ(testing::stop_of([&] { d.next_line(l); }).code(), kExitReadError);
      continue;
    }
    ASSERT_TRUE(d.next_line(l));
    EXPECT_EQ(l, e.first) << e.text.size();
    if (e.text.ends_with("next")) {
      ASSERT_TRUE(d.next_line(l));
      EXPECT_EQ(l, "next");
    }
    EXPECT_FALSE(d.next_line(l));
  }

  // Many lines: backspace still steps back one after each read.
  std::string many;
  for (int i = 1; i <= 200; ++i) many += std::to_string(i) + "\n";
  write_file(t / "many", many);
  Unit& c = u.open(1017, t / "many");
  for (int i = 1; i <= 200; ++i) {
    ASSERT_TRUE(c.next_line(l));
    c.backspace();
    ASSERT_TRUE(c.next_line(l));
    EXPECT_EQ(l, std::to_string(i));
    EXPECT_EQ(c.line_number(), i);
  }
  EXPECT_FALSE(c.next_line(l));
}

TEST(Units, PrintoutsAreReplaced) {
  TempDir t;
  write_file(t / "p.out", "old contents\n");
  UnitTable u;
  u.open(1095, t / "p.out", true);
  EXPECT_EQ(read_file(t / "p.out"), "");
  u[1095].write("first\nsecond");
  u[1095].fmt("(A,I5)", {"N =", 42});
  u.flush_all();
  EXPECT_EQ(read_file(t / "p.out"), "first\nsecond\nN =   42\n");
  u.close_all();
  EXPECT_FALSE(u.is_open(1095));
}

TEST(Units, FolderOrUnknownUnitStops) {
  TempDir t;
  UnitTable u;
  try {
    u.open(1011, t.path());
    FAIL();
  } catch (const Stop& s) {
    EXPECT_EQ(s.code(), kExitReadError);
    EXPECT_NE(s.message().find("1011"), std::string::npos);
    EXPECT_NE(s.message().find(t.path().string()), std::string::npos);
  }
  EXPECT_THROW(u[77], Stop);
}

TEST(Console, WaitForEnterGoesOnAtEndOfInput) {
  std::ostringstream out;
  std::istringstream in("yes\n");
  Console c(out, in);
  c.wait_enter();
  c.wait_enter();  // no more input: returns at once
  c.list({"A", 1});
  EXPECT_EQ(out.str(), " A           1\n");
}

TEST(BinaryFiles, LittleEndianRoundTrip) {
  TempDir t;
  const auto p = t / "r.dat";
  {
    BinaryWriter w(p);
    w.i32(1);
    w.i32(-2);
    w.f64(1.0);
    const double v[] = {0.5, -0.0};
    w.f64s(v);
    w.bytes("ab");
    w.close();
  }
  const std::string raw = read_file(p);
  ASSERT_EQ(raw.size(), 4u + 4 + 8 + 16 + 2);
  EXPECT_EQ(raw.substr(0, 4), std::string("\x01\x00\x00\x00", 4));
  EXPECT_EQ(raw.substr(4, 4), std::string("\xfe\xff\xff\xff", 4));
  EXPECT_EQ(raw.substr(8, 8), std::string("\x00\x00\x00\x00\x00\x00\xf0\x3f", 8));

  BinaryReader r(p);
  EXPECT_EQ(r.i32(), 1);
  EXPECT_EQ(r.i32(), -2);
  EXPECT_EQ(r.f64(), 1.0);
  double v[2];
  r.f64s(v);
  EXPECT_EQ(v[0], 0.5);
  EXPECT_TRUE(std::signbit(v[1]));
  EXPECT_EQ(r.bytes(2), "ab");
  EXPECT_THROW(r.i32(), Stop);  // past the end
}

// ---------------------------------------------------------------- output files

// What may stand under an output file's name before the run writes it.
enum class Held { nothing, plain, hard_link, link_to_file, link_to_nowhere, fifo, folder };

void hold(const TempDir& t, const std::filesystem::path& p, Held h) {
  namespace fs = std::filesystem;
  switch (h) {
    case Held::nothing: break;
    case Held::plain: write_file(p, "old\n"); break;
    case Held::hard_link: fs::create_hard_link(t / "outside.txt", p); break;
    case Held::link_to_file: fs::create_symlink(t / "outside.txt", p); break;
    case Held::link_to_nowhere: fs::create_symlink(t / "nowhere.txt", p); break;
    case Held::fifo: ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); break;
    case Held::folder: fs::create_directory(p); break;
  }
}

TEST(OutputFiles, NeverWrittenThroughALinkOrIntoAFifo) {
  struct Case {
    const char* name;
    Held held;
    bool written;     // the run writes the file; else it stops naming it
    const char* why;  // in the refusal
  } cases[] = {
      {"free name", Held::nothing, true, ""},
      {"old printout", Held::plain, true, ""},
      {"hard link to a file elsewhere", Held::hard_link, true, ""},
      {"link to a file elsewhere", Held::link_to_file, false, "is a symbolic link"},
      {"dangling link", Held::link_to_nowhere, false, "is a symbolic link"},
      {"FIFO", Held::fifo, false, "is a FIFO"},
      {"folder", Held::folder, false, "folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Three kinds of writer: a printout unit, a result file, a record file.
    for (int kind = 0; kind < 3; ++kind) {
      TempDir t;
      write_file(t / "outside.txt", "keep me\n");
      const auto p = t / "out.txt";
      hold(t, p, c.held);
      auto write = [&] {
        if (kind == 0) {
          UnitTable u;
          u.open(1095, p, true).write("new");
          u.close_all();
        } else if (kind == 1) {
          BinaryWriter w(p);
          w.bytes("new\n");
          w.close();
        } else {
          OutFile f;
          f.open(p, OutFile::Mode::fresh, "RECORD FILE");
          f.put("new\n");
          f.close();
        }
      };
      if (c.written) {
        write();
        EXPECT_EQ(read_file(p), "new\n");
      } else {
        const Stop s = testing::stop_of(write);
        EXPECT_NE(s.message().find(p.string()), std::string::npos) << s.message();
        EXPECT_NE(s.message().find(c.why), std::string::npos) << s.message();
        EXPECT_NE(s.code(), 0);
      }
      EXPECT_EQ(read_file(t / "outside.txt"), "keep me\n") << kind;
      EXPECT_FALSE(std::filesystem::exists(t / "nowhere.txt")) << kind;
    }
  }
}

TEST(OutputFiles, ResultFileTakesItsNameOnlyWhenComplete) {
  TempDir t;
  const auto p = t / "00000001_1.0000000E+00.dat";
  write_file(p, "previous event\n");
  {
    BinaryWriter w(p);
    w.bytes("half");
    // Killed here: the old file is untouched, the new one is only a part.
    EXPECT_EQ(read_file(p), "previous event\n");
    EXPECT_EQ(read_file(t / "00000001_1.0000000E+00.dat.part"), "");
  }  // dropped without close (a stop on the way): never renamed
  EXPECT_EQ(read_file(p), "previous event\n");
  BinaryWriter w(p);
  w.bytes("whole");
  w.close();
  EXPECT_EQ(read_file(p), "whole");
  EXPECT_FALSE(std::filesystem::exists(t / "00000001_1.0000000E+00.dat.part"));
}

// A file-size limit makes every write past it fail, as a full disk does.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    old_signal_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit r = old_;
    r.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &r);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_signal_);
  }

 private:
  rlimit old_{};
  void (*old_signal_)(int) = nullptr;
};

TEST(OutputFiles, AFailedWriteStops) {
  TempDir t;
  const std::string big(3000, 'x');
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> write;
  } cases[] = {
      {"printout, failing at the close",
       [&](const auto& p) {
         UnitTable u;
         u.open(1095, p, true).write(big);
         u.close_all();
       }},
      {"printout, failing at a flush",
       [&](const auto& p) {
         UnitTable u;
         u.open(1095, p, true).write(big);
         u.flush_all();
       }},
      {"printout, failing at a write past the buffer",
       [&](const auto& p) {
         UnitTable u;
         Unit& printout = u.open(1095, p, true);
         for (int i = 0; i < 40; ++i) printout.write(big);
       }},
      {"result file",
       [&](const auto& p) {
         BinaryWriter w(p);
         w.bytes(big);
         w.close();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto p = t / "full.txt";
    std::optional<Stop> s;
    {
      FileSizeLimit limit(1000);
      try {
        c.write(p);
      } catch (const Stop& e) {
        s = e;
      }
    }
    ASSERT_TRUE(s.has_value());
    EXPECT_NE(s->message().find("full.txt"), std::string::npos) << s->message();
    EXPECT_NE(s->message().find(std::strerror(EFBIG)), std::string::npos) << s->message();
    EXPECT_NE(s->code(), 0);
  }
}

TEST(InputFiles, ReadOnlyAndMissingNamesWhereTheNameCameFrom) {
  TempDir t;
  write_file(t / "deck", "one\n");
  std::filesystem::permissions(t / "deck", std::filesystem::perms::owner_read);
  UnitTable u;
  Unit& deck = u.open_input(1015, t / "deck", "\"FILNAM.I\" record 3, FNAME_GEN");
  std::string l;
  ASSERT_TRUE(deck.next_line(l));
  EXPECT_EQ(l, "one");
  // A deck is never written.
  Stop w = testing::stop_of([&] { deck.write("x"); });
  EXPECT_NE(w.message().find("record 3"), std::string::npos) << w.message();

  Stop now = testing::stop_of([&] {
    u.open_input(1010, t / "absent.mxa", "\"FILNAM.I\" record 1, FNAME_MXA");
  });
  EXPECT_EQ(now.code(), kExitReadError);
  EXPECT_NE(now.message().find("absent.mxa\" (\"FILNAM.I\" record 1, FNAME_MXA) not found"),
            std::string::npos)
      << now.message();

  // A deck that may never be needed stops only when read.
  Unit& later = u.open_input(1019, t / "g.inp", "\"FILNAM.I\" record 4, FNAME_GMECH", true);
  Stop read = testing::stop_of([&] { later.next_line(l); });
  EXPECT_NE(read.message().find("record 4, FNAME_GMECH) not found"), std::string::npos)
      << read.message();
  EXPECT_FALSE(std::filesystem::exists(t / "absent.mxa"));
  EXPECT_FALSE(std::filesystem::exists(t / "g.inp"));

  ASSERT_EQ(::mkfifo((t / "pipe").c_str(), 0600), 0);
  Stop fifo = testing::stop_of([&] { u.open_input(1011, t / "pipe", "\"FILNAM.I\" record 2"); });
  EXPECT_NE(fifo.message().find("FIFO"), std::string::npos) << fifo.message();
}

TEST(Console, WarningsReachStandardError) {
  std::ostringstream out, err;
  std::istringstream in;
  Console c(out, in);
  c.warn(" WARNING! only the console");
  c.attach(&err, false);
  c.warn(" WARNING! both");
  EXPECT_EQ(out.str(), " WARNING! only the console\n WARNING! both\n");
  EXPECT_EQ(err.str(), " WARNING! both\n");
  EXPECT_FALSE(c.terminal());
}

TEST(CpuClock, Advances) {
  const double t0 = cpu_seconds();
  volatile double x = 0;
  for (int i = 0; i < 20000000; ++i) x = x + 1.0;
  EXPECT_GT(cpu_seconds(), t0);
}

}  // namespace
}  // namespace qwm
