// The pages of docs/input and the readers cannot drift apart: every item name
// a reader gives its reads and its range checks (the name a read error or a
// refusal shows the user) appears on some page of docs/input.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace qwm::testing {
namespace {

namespace fs = std::filesystem;

// Names that identify no deck item: internal reads of a name or a line
// already read, whose messages name the file and the line themselves.
const std::set<std::string> kNotDeckItems = {
    "ITEMPORARY",  // the integers of a line scanned one by one (its file and line are named)
};

// The reader sources: deck, mesh, control and array-size files, the
// generation records, the condition and geomechanics decks.
std::vector<fs::path> reader_sources() {
  const fs::path src = fs::path(QWM_SOURCE_DIR) / "src";
  std::vector<fs::path> files;
  for (const char* dir : {"input", "conditions", "mechanics"})
    for (const auto& e : fs::directory_iterator(src / dir))
      if (e.path().extension() == ".cpp") files.push_back(e.path());
  for (const char* f :
       {"array_sizes.cpp", "control_files.cpp", "run_records.cpp", "readseq.cpp", "utilities.cpp"})
    files.push_back(src / "setup" / f);
  return files;
}

// Item names as the readers write them: the name after the variable of a
// read, `r(x, "NAME")`; the first text of a range-check entry,
// `{"NAME", value, Range::..}` or `{row, "NAME", Valid::..}`; the name of a
// count or range check, `check_least_count(m, "NAME"` and
// `check_range(m, section, record, "NAME"`.
std::set<std::string> item_names(const std::string& text) {
  static const std::regex patterns[] = {
      std::regex(R"re(\(\s*[A-Za-z_][\w.\[\]()>-]*\s*,\s*"([A-Z][A-Za-z0-9_]+)"\s*\))re"),
      std::regex(R"re(\{\s*"([A-Z][A-Za-z0-9_]+)"\s*,[^{}]*Range::)re"),
      std::regex(R"re(\{\s*\d+\s*,\s*"([A-Z][A-Za-z0-9_]+)"\s*,\s*Valid::)re"),
      std::regex(R"re(check_least_count\(\s*m\s*,\s*"([A-Z][A-Za-z0-9_]+)")re"),
      std::regex(R"re(check_range\([^;]*?"([A-Z][A-Za-z0-9_]+)"\s*,\s*\w+\s*,)re"),
  };
  std::set<std::string> names;
  for (const auto& re : patterns)
    for (std::sregex_iterator it(text.begin(), text.end(), re), end; it != end; ++it)
      names.insert((*it)[1].str());
  return names;
}

TEST(DocsInput, EveryItemNameTheReadersUseIsOnAPage) {
  std::string pages;
  for (const auto& e : fs::directory_iterator(fs::path(QWM_SOURCE_DIR) / "docs" / "input"))
    if (e.path().extension() == ".md") pages += read_file(e.path()) + "\n";
  const auto on_a_page = [&](const std::string& name) {
    for (std::size_t at = pages.find(name); at != std::string::npos;
         at = pages.find(name, at + 1)) {
      const bool starts = at == 0 || !std::isalnum(static_cast<unsigned char>(pages[at - 1]));
      const std::size_t e = at + name.size();
      const bool ends = e == pages.size() ||
                        !(std::isalnum(static_cast<unsigned char>(pages[e])) || pages[e] == '_');
      if (starts && ends) return true;
    }
    return false;
  };
  std::size_t seen = 0;
  for (const auto& file : reader_sources()) {
    for (const auto& name : item_names(read_file(file))) {
      if (kNotDeckItems.count(name) != 0) continue;
      ++seen;
      EXPECT_TRUE(on_a_page(name)) << name << " (read in " << file.filename().string()
                                   << ") appears on no page of docs/input";
    }
  }
  // The scan finds the readers' names (a broken pattern would pass vacuously).
  EXPECT_GT(seen, 150u);
}

// The patterns find what they should, and not names inside other texts.
TEST(DocsInput, ItemNamePatterns) {
  const auto names =
      item_names("r(o.NTIF, \"NTIF\")(o.DELT, \"DELT\");\n"
                 "{\"OMEF\", o.OMEF, Range::kPositive},\n"
                 "{7, \"NE\", Valid::kPositiveFraction},\n"
                 "check_least_count(m, \"NMPPMT\", o.NMPPMT, 6, \"HEAT READS ROWS\", at);\n"
                 "check_range(m, kSection, \"count record\", \"NOSP\", nosp, 0, 16);\n"
                 "refuse(\"a message naming NOTANITEM\");\n");
  EXPECT_EQ(names, (std::set<std::string>{"NTIF", "DELT", "OMEF", "NE", "NMPPMT", "NOSP"}));
}

}  // namespace
}  // namespace qwm::testing
