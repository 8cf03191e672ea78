// Runs of equal keys: key upkeep that remembers where runs end and which node
// holds each record writes exactly the files that walking the runs writes.
#include <random>

#include "index/tests/index_fixture.h"

namespace {

using ixtest::KeyGroup;
using ixtest::KeyName;

struct Scenario {
  const char* name;
  unsigned seed;
  int start_rows;  // rows before the indexes are built
  int steps;
  int groups;  // distinct groups in use besides the blank one
};

const Scenario kScenarios[] = {
    {"few groups, long runs", 7, 400, 1500, 2},
    {"many groups", 11, 200, 1500, 40},
    {"from an empty table", 23, 0, 1200, 3},
    {"two records", 5, 2, 300, 1},
};

class RunsTest : public IndexTest, public ::testing::WithParamInterface<Scenario> {
 protected:
  // Runs the scenario in directory sub with the hints on or off; the bytes
  // of both index files afterwards, the group index first.
  std::vector<std::vector<uint8_t>> Play(const Scenario& sc, const std::string& sub, bool hints) {
    std::filesystem::create_directory(dir_ / sub);
    std::filesystem::current_path(dir_ / sub);
    InitTableEngine();
    InitIndexEngine();
    IndexRunHints = hints;
    std::mt19937 rng(sc.seed);
    // Most records carry the blank group, as most articles carry no catalog.
    auto group = [&]() -> std::string {
      unsigned g = rng() % (2u * unsigned(sc.groups) + 2u);
      if (g >= unsigned(sc.groups)) return "";
      return std::string(1, char('A' + g / 26)) + char('A' + g % 26);
    };
    auto name = [&]() { return "N" + std::to_string(rng() % 500); };
    std::vector<std::string> rows;
    for (int i = 0; i < sc.start_rows; ++i) rows.push_back(name() + "|" + group());
    MakeTable("T.DBF", rows, 8, 2);
    Index_On("BYGRP", KeyGroup);
    Index_On("BYNAME", KeyName);
    Set_Index_To("BYGRP", 1, KeyGroup);
    Set_Index_To("BYNAME", 2, KeyName);
    EXPECT_EQ(ErrorNumber, 0) << ContextText;
    for (int step = 0; step < sc.steps && ErrorNumber == 0; ++step) {
      unsigned what = rng() % 10;
      int32_t count = RecCount();
      if (what < 4 || count == 0) {
        AppendRow(name() + "|" + group());
      } else if (what < 8) {
        // Another group (or name) for a record: its node leaves one run and
        // joins the end of another.
        GO(int32_t(1 + rng() % unsigned(count)));
        if (what < 7)
          ixtest::SetField(2, group());
        else
          ixtest::SetField(1, name());
        Replace();
      } else if (what == 8) {
        SET_ORDER_TO(uint8_t(1 + rng() % 2));
        GO(int32_t(1 + rng() % unsigned(count)));
        SKIP(int32_t(rng() % 5) - 2);
      } else {
        FIND(group());
      }
    }
    EXPECT_EQ(ErrorNumber, 0) << ContextText;
    // The order read from the file in blocks is the order the walk visits.
    for (uint8_t order : {1, 2}) {
      SET_ORDER_TO(order);
      std::vector<int32_t> walked, read;
      for (GoTop(); !dEOF(); SKIP(1)) walked.push_back(RecNo());
      EXPECT_TRUE(OrderRecords(read));
      EXPECT_EQ(read, walked) << sc.name << ", order " << int(order);
    }
    CloseAllIndexes();  // writes the headers
    EXPECT_EQ(Check("T.DBF", "BYGRP.IND"), "");
    EXPECT_EQ(Check("T.DBF", "BYNAME.IND"), "");
    CloseAllWorkAreas();
    std::vector<std::vector<uint8_t>> files = {Bytes("BYGRP.IND"), Bytes("BYNAME.IND")};
    std::filesystem::current_path(dir_);
    return files;
  }
};

TEST_P(RunsTest, HintsWriteTheFilesThatWalkingWrites) {
  const Scenario& sc = GetParam();
  std::vector<std::vector<uint8_t>> walked = Play(sc, "walked", false);
  std::vector<std::vector<uint8_t>> hinted = Play(sc, "hinted", true);
  ASSERT_FALSE(walked[0].empty());
  EXPECT_TRUE(walked[0] == hinted[0]) << sc.name << ": the group index differs";
  EXPECT_TRUE(walked[1] == hinted[1]) << sc.name << ": the name index differs";
}

INSTANTIATE_TEST_SUITE_P(Scenarios, RunsTest, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& param) {
                           std::string s;
                           for (const char* c = param.param.name; *c; ++c)
                             s += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           return s;
                         });

// New keys past the long chain of blank keys that the build leaves (as a new
// catalog goes past the articles without one): a descent that has walked the
// chain notes it, the next ones go past it at once. Blank keys joining the
// chain, and records moved to another group (deletions, which forget every
// noted chain), come in between. The file is the one that walking writes.
class ChainTest : public IndexTest {
 protected:
  std::vector<uint8_t> Play(const std::string& sub, bool hints) {
    std::filesystem::create_directory(dir_ / sub);
    std::filesystem::current_path(dir_ / sub);
    InitTableEngine();
    InitIndexEngine();
    IndexRunHints = hints;
    MakeTable("T.DBF", std::vector<std::string>(300, "N|"), 8, 2);
    Index_On("BYGRP", KeyGroup);
    Set_Index_To("BYGRP", 1, KeyGroup);
    for (int i = 0; i < 240 && ErrorNumber == 0; ++i) {
      if (i % 15 == 14) {
        GO(int32_t(1 + (i * 7) % 300));
        ixtest::SetField(2, "ZZ");
        Replace();
      } else if (i % 4 == 0) {
        AppendRow("B|");
      } else {
        int k = (i * 37) % 676;
        AppendRow("N|" + std::string(1, char('A' + k / 26)) + char('A' + k % 26));
      }
    }
    EXPECT_EQ(ErrorNumber, 0) << ContextText;
    CloseAllIndexes();
    EXPECT_EQ(Check("T.DBF", "BYGRP.IND"), "");
    CloseAllWorkAreas();
    std::vector<uint8_t> file = Bytes("BYGRP.IND");
    std::filesystem::current_path(dir_);
    return file;
  }
};

TEST_F(ChainTest, NewKeysGoPastTheChainAsTheWalkDoes) {
  std::vector<uint8_t> walked = Play("walked", false);
  std::vector<uint8_t> hinted = Play("hinted", true);
  ASSERT_EQ(walked.size(), size_t(300 + 224 + 1) * size_t(2 + 21));  // header and 524 nodes
  EXPECT_TRUE(walked == hinted) << "the group index differs";
}

}  // namespace
