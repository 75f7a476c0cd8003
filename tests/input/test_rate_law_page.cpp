// The table of user rate laws in docs/input/chemistry-data-base.md against
// the library: every user law number has exactly one row, whose species and
// parameter counts are the ones the reader requires, so that the page and
// the laws cannot drift apart.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "input/user_law_reads.hpp"
#include "setup/rate_law_family.hpp"
#include "test_support.hpp"

namespace qwm::testing {
namespace {

std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(' ');
  const auto e = s.find_last_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// The rows "| type | rate | species | parameters |" of the section
// "## User rate laws", by type.
std::map<int, std::vector<std::string>> rate_law_rows() {
  const std::string page =
      read_file(std::string(QWM_SOURCE_DIR) + "/docs/input/chemistry-data-base.md");
  const auto from = page.find("\n## User rate laws\n");
  EXPECT_NE(from, std::string::npos);
  std::map<int, std::vector<std::string>> rows;
  if (from == std::string::npos) return rows;
  std::istringstream in(page.substr(from + 1));
  std::string line;
  std::getline(in, line);  // the heading
  while (std::getline(in, line) && line.rfind("## ", 0) != 0) {
    if (line.size() < 2 || line[0] != '|') continue;
    std::vector<std::string> cells;
    std::size_t at = 1;
    for (auto bar = line.find('|', at); bar != std::string::npos; bar = line.find('|', at)) {
      cells.push_back(trim(line.substr(at, bar - at)));
      at = bar + 1;
    }
    if (cells.size() != 4 || cells[0].empty() ||
        cells[0].find_first_not_of("0123456789") != std::string::npos)
      continue;
    const int type = std::stoi(cells[0]);
    EXPECT_EQ(rows.count(type), 0u) << "type " << type << " has two rows";
    rows[type] = cells;
  }
  return rows;
}

TEST(RateLawPage, EveryTypeHasItsRowWithTheCountsTheReaderRequires) {
  const auto rows = rate_law_rows();
  for (int type = kFirstUserRateLaw; type <= user_laws::kLastRateLaw; ++type) {
    SCOPED_TRACE(type);
    const auto row = rows.find(type);
    if (row == rows.end()) {
      ADD_FAILURE() << "no row for rate-law type " << type;
      continue;
    }
    const auto& cells = row->second;
    EXPECT_FALSE(cells[1].empty());
    if (type == 19) {  // every species of the list, each with its exponent
      EXPECT_EQ(user_laws::rate_law_reads(19, 3).species, 3);
      EXPECT_EQ(user_laws::rate_law_reads(19, 3).parameters, 4);
      EXPECT_EQ(cells[2].rfind("n", 0), 0u) << cells[2];
      EXPECT_EQ(cells[3], "n + 1");
      continue;
    }
    const auto reads = user_laws::rate_law_reads(type, 0);
    EXPECT_EQ(cells[2], std::to_string(reads.species));
    EXPECT_EQ(cells[3], std::to_string(reads.parameters));
    // The rate names exactly the last species and parameter it reads.
    EXPECT_NE(cells[1].find("a" + std::to_string(reads.species)), std::string::npos) << cells[1];
    EXPECT_EQ(cells[1].find("a" + std::to_string(reads.species + 1)), std::string::npos)
        << cells[1];
    EXPECT_NE(cells[1].find("P" + std::to_string(reads.parameters)), std::string::npos) << cells[1];
    EXPECT_EQ(cells[1].find("P" + std::to_string(reads.parameters + 1)), std::string::npos)
        << cells[1];
  }
  for (const auto& [type, cells] : rows)
    EXPECT_TRUE(type >= kFirstUserRateLaw && type <= user_laws::kLastRateLaw)
        << "row for type " << type;
}

}  // namespace
}  // namespace qwm::testing
