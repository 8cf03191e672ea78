// Runs of equal keys: key upkeep that remembers where runs end and which node
// holds each record writes exactly the files that walking the runs writes.
#include <random>

#include "index/index_internal.h"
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
// chain, and records moved to another group (deletions, which repair the
// noted chains), come in between. The file is the one that walking writes.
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

// Records moved into and out of long chains of equal keys at random (every
// case of a deletion: leaves, one child, two children, the root, nodes at the
// ends and in the middle of chains), with FINDs past the chains in between:
// the files and what every FIND lands on are the ones walking gives.
class ChainRepairTest : public IndexTest {
 protected:
  struct Outcome {
    std::vector<uint8_t> file;
    std::vector<int32_t> found;  // record after each FIND, 0 when not found
  };
  // blank of 12 records on average carry the blank key (12: all of them at
  // first, so that the chain starts at the root).
  // reopen: the index is opened afresh every 20 steps, so that what a first
  // change after opening finds out for itself is found in a changed file.
  Outcome Play(const std::string& sub, bool hints, unsigned seed, unsigned blank, bool reopen = false) {
    std::filesystem::create_directory(dir_ / sub);
    std::filesystem::current_path(dir_ / sub);
    InitTableEngine();
    InitIndexEngine();
    IndexRunHints = hints;
    std::mt19937 rng(seed);
    unsigned chain = blank;
    auto group = [&]() -> std::string {
      unsigned g = rng() % 12;
      if (g < chain) return "";        // the long chain
      if (g < chain + 2) return "AB";  // a second chain
      return std::string(1, char('C' + rng() % 20));
    };
    std::vector<std::string> rows;
    for (int i = 0; i < 700; ++i) rows.push_back("N|" + group());
    chain = std::min(blank, 9u);
    MakeTable("T.DBF", rows, 8, 2);
    Index_On("BYGRP", KeyGroup);
    Set_Index_To("BYGRP", 1, KeyGroup);
    Outcome o;
    for (int step = 0; step < 1500 && ErrorNumber == 0; ++step) {
      if (reopen && step % 20 == 0) Set_Index_To("BYGRP", 1, KeyGroup);
      unsigned what = rng() % 8;
      if (what < 5) {
        GO(int32_t(1 + rng() % unsigned(RecCount())));
        ixtest::SetField(2, group());
        Replace();
      } else if (what == 5) {
        AppendRow("N|" + group());
      } else {
        FIND(std::string(1, char('A' + rng() % 23)));
        o.found.push_back(Found ? RecNo() : 0);
      }
      if (hints && step % 25 == 0) {
        // The notes hold after every deletion, and are not simply dropped:
        // the long chain of blank keys stays noted (FIND notes it too).
        size_t notes = 0;
        const int32_t at = RecNo();
        EXPECT_EQ(ix::CheckChainNotes(1, &notes), "") << "step " << step;
        if (step > 100 && !reopen) {
          EXPECT_GE(notes, 1u) << "step " << step;
        }
        if (at >= 1 && at <= RecCount()) GO(at);
      }
    }
    EXPECT_EQ(ErrorNumber, 0) << ContextText;
    CloseAllIndexes();
    EXPECT_EQ(Check("T.DBF", "BYGRP.IND"), "");
    CloseAllWorkAreas();
    o.file = Bytes("BYGRP.IND");
    std::filesystem::current_path(dir_);
    return o;
  }
};

TEST_F(ChainRepairTest, DeletionsInChainsWriteWhatWalkingWrites) {
  struct Case {
    unsigned seed, blank;
  };
  for (const Case& c : {Case{3, 7}, Case{17, 7}, Case{40, 5}, Case{8, 12}, Case{9, 12}}) {
    SCOPED_TRACE(c.seed);
    const std::string sub = std::to_string(c.seed);
    Outcome walked = Play("walked" + sub, false, c.seed, c.blank);
    Outcome hinted = Play("hinted" + sub, true, c.seed, c.blank);
    ASSERT_FALSE(walked.file.empty());
    EXPECT_TRUE(walked.file == hinted.file) << "the group index differs";
    EXPECT_EQ(walked.found, hinted.found);
  }
}

// The same with the index opened afresh every 20 steps: the first change
// after each opening finds the node of its record by a search of the run and
// goes down unnoted chains in large reads, in a file that earlier changes
// have taken nodes out of and put records at the ends of runs in.
TEST_F(ChainRepairTest, FirstChangesAfterOpeningWriteWhatWalkingWrites) {
  struct Case {
    unsigned seed, blank;
  };
  for (const Case& c : {Case{3, 7}, Case{8, 12}, Case{21, 10}}) {
    SCOPED_TRACE(c.seed);
    const std::string sub = std::to_string(c.seed);
    Outcome walked = Play("walked" + sub, false, c.seed, c.blank, true);
    Outcome hinted = Play("hinted" + sub, true, c.seed, c.blank, true);
    ASSERT_FALSE(walked.file.empty());
    EXPECT_TRUE(walked.file == hinted.file) << "the group index differs";
    EXPECT_EQ(walked.found, hinted.found);
  }
}

// Two thirds of the keys blank among distinct ones (a catalog where most
// articles have no catalog): the build splits the run of blank keys, so a
// new key past it goes down one chain, noted, then down the rest of the run
// in chains of the same key in the lesser sides of keys greater than it.
// Those are not noted; they are gone down in large reads all the same, and
// the file is the one walking writes.
TEST_F(ChainTest, TheRestOfASplitRunIsGoneDownInLargeReads) {
  auto play = [this](const std::string& sub, bool hints, int64_t* reads) {
    std::filesystem::create_directory(dir_ / sub);
    std::filesystem::current_path(dir_ / sub);
    InitTableEngine();
    InitIndexEngine();
    IndexRunHints = hints;
    std::vector<std::string> rows;
    for (int i = 0; i < 30000; ++i) rows.push_back(i % 3 != 0 ? "N|" : "N|G" + std::to_string(100000 + i));
    MakeTable("T.DBF", rows, 8, 8);
    Index_On("BYGRP", KeyGroup);
    Set_Index_To("BYGRP", 1, KeyGroup);
    pc::ResetFileFaults();
    AppendRow("N|B");
    *reads = pc::FileCallCount(pc::kCallRead);
    EXPECT_EQ(ErrorNumber, 0) << ContextText;
    CloseAllIndexes();
    EXPECT_EQ(Check("T.DBF", "BYGRP.IND"), "");
    CloseAllWorkAreas();
    std::vector<uint8_t> file = Bytes("BYGRP.IND");
    std::filesystem::current_path(dir_);
    IndexRunHints = true;
    return file;
  };
  int64_t walked_reads = 0, hinted_reads = 0;
  std::vector<uint8_t> walked = play("walked", false, &walked_reads);
  std::vector<uint8_t> hinted = play("hinted", true, &hinted_reads);
  EXPECT_TRUE(walked == hinted) << "the group index differs";
  // 460 KB of nodes: block by block when walked, a few large reads else.
  EXPECT_GE(walked_reads, 100);
  EXPECT_LE(hinted_reads, 20);
}

// After a deletion, the first key past a chain of 30,000 equal keys, and a
// FIND past it, read a few blocks of the file, not the chain.
TEST_F(ChainRepairTest, AfterADeletionTheWayPastAChainIsShort) {
  MakeTable("T.DBF", std::vector<std::string>(30000, "N|"), 8, 2);
  Index_On("BYGRP", KeyGroup);
  struct Case {
    bool hints;
    int64_t most_reads, least_reads;
  };
  for (const Case& c : {Case{true, 0, 40}, Case{false, 150, 0}}) {
    SCOPED_TRACE(c.hints);
    IndexRunHints = c.hints;
    Set_Index_To("BYGRP", 1, KeyGroup);
    // The first new key walks the chain once (and the node of the record is
    // found by one read of the file).
    GO(5);
    ixtest::SetField(2, "AA");
    Replace();
    ASSERT_EQ(ErrorNumber, 0) << ContextText;
    pc::ResetFileFaults();
    GO(20000);
    ixtest::SetField(2, "AB");
    Replace();  // a deletion inside the chain, then an insertion past it
    const int64_t replace_reads = pc::FileCallCount(pc::kCallRead);
    pc::ResetFileFaults();
    FIND("AB");
    const int64_t find_reads = pc::FileCallCount(pc::kCallRead);
    EXPECT_TRUE(Found);
    EXPECT_EQ(RecNo(), 20000);
    if (c.hints) {
      EXPECT_LE(replace_reads, c.least_reads);
      EXPECT_LE(find_reads, c.least_reads);
    } else {
      EXPECT_GE(replace_reads, c.most_reads);
      EXPECT_GE(find_reads, c.most_reads);
    }
    Set_Index_To("", 1, KeyGroup);
  }
  IndexRunHints = true;
}

// The first change after the index is opened of records deep inside a
// chain of 40,000 equal keys (the largest key, so that the new key goes in
// beside the chain, not past it), 40 of whose nodes an earlier session took
// out: the node to delete is found in a few blocks of the 3.7 MB file, not
// by reading it all or walking the run, and the file is the one that
// walking the run writes. A key past the chain then goes down it in large
// reads.
class FirstChangeTest : public IndexTest {
 protected:
  struct Outcome {
    std::vector<uint8_t> file;
    int64_t most_bytes = 0;  // read by the GO and the Replace of one change
    int64_t past_reads = 0;  // read calls of a Replace past the chain
  };
  Outcome Play(const std::string& sub, bool hints) {
    std::filesystem::create_directory(dir_ / sub);
    std::filesystem::current_path(dir_ / sub);
    InitTableEngine();
    InitIndexEngine();
    IndexRunHints = hints;
    std::vector<std::string> rows;
    for (int i = 0; i < 60000; ++i)
      rows.push_back(i % 3 != 0 ? "N|ZZ" : "N|" + std::string(1, char('A' + i % 23)) + char('A' + i % 19));
    MakeTable("T.DBF", rows, 8, 40);
    Index_On("BYGRP", KeyGroup);
    // An earlier session took 40 records out of the chain here and there.
    Set_Index_To("BYGRP", 1, KeyGroup);
    for (int32_t r = 20006; r <= 60000; r += 999) {
      GO(r);
      ixtest::SetField(2, "DD");
      Replace();
    }
    EXPECT_EQ(ErrorNumber, 0) << ContextText;
    Outcome o;
    for (int32_t r : {40001, 20003, 59999, 3}) {
      Set_Index_To("BYGRP", 1, KeyGroup);
      pc::ResetFileFaults();
      GO(r);
      EXPECT_EQ(ixtest::FieldTrim(2), "ZZ");
      ixtest::SetField(2, "CC");
      Replace();
      EXPECT_EQ(ErrorNumber, 0) << ContextText;
      o.most_bytes = std::max(o.most_bytes, pc::FileBytesRead());
    }
    // A key past the chain after opening: the chain, laid out node after
    // node, is gone down in a few large reads, not block by block.
    Set_Index_To("BYGRP", 1, KeyGroup);
    GO(30001);
    ixtest::SetField(2, "ZZZ");
    pc::ResetFileFaults();
    Replace();
    EXPECT_EQ(ErrorNumber, 0) << ContextText;
    o.past_reads = pc::FileCallCount(pc::kCallRead);
    CloseAllIndexes();
    EXPECT_EQ(Check("T.DBF", "BYGRP.IND"), "");
    CloseAllWorkAreas();
    o.file = Bytes("BYGRP.IND");
    std::filesystem::current_path(dir_);
    return o;
  }
};

TEST_F(FirstChangeTest, TheNodeInsideALongChainIsFoundInAFewBlocks) {
  Outcome walked = Play("walked", false);
  Outcome hinted = Play("hinted", true);
  ASSERT_EQ(walked.file.size(), size_t(60001) * size_t(40 + 21));
  EXPECT_TRUE(walked.file == hinted.file) << "the group index differs";
  EXPECT_LE(hinted.most_bytes, 48 * 4096) << hinted.most_bytes;
  // 2.4 MB of chain in reads of 64 KB and more, and the way down to it.
  EXPECT_LE(hinted.past_reads, 80) << hinted.past_reads;
  EXPECT_GE(walked.past_reads, 500);
}

}  // namespace
