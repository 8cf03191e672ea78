// Index_On with more sort memory than the historical cap writes the very
// files that the page buffers (spilling to the sort file) write.
#include <random>

#include "index/tests/index_fixture.h"
#include "platform/video.h"

namespace {

using ixtest::KeyGroup;
using ixtest::KeyName;

std::string NameAndGroup() { return ixtest::FieldPadded(1) + ixtest::FieldPadded(2); }

struct Build {
  const char* options;  // file name and options as given to Index_On
  const char* file;
  KeyMaker key_maker;
};

// Keys of every kind: unique-ish names, a group with long runs of equal keys
// (ties broken by record numbers above 65,535), a descending and a SOUNDEX one.
const Build kBuilds[] = {
    {"BYNAME", "BYNAME.IND", KeyName},
    {"BYGRP", "BYGRP.IND", KeyGroup},
    {"BYBOTH DESCENDING", "BYBOTH.IND", NameAndGroup},
    {"BYSOUND SOUNDEX", "BYSOUND.IND", KeyName},
};

struct Memory {
  const char* name;
  bool larger;     // IndexSortMemory
  int64_t budget;  // heap budget in bytes, 0 = as it is
};

const Memory kMemories[] = {
    {"historical cap", false, 0},
    {"larger memory", true, 0},
    {"larger memory allowed, small heap", true, 3 * 1024 * 1024},
};

class SortMemoryTest : public IndexTest {};

TEST_F(SortMemoryTest, LargerSortMemoryWritesTheSameFiles) {
  // 70,000 records: the items of every build outgrow the historical page
  // buffers, so the capped builds go through the sort file.
  std::mt19937 rng(99);
  std::vector<FieldEntry> f = {MakeField("NAME", 'C', 8), MakeField("GRP", 'C', 2)};
  TableDescriptor d;
  CreateDbf(d, "T.DBF", uint8_t(f.size()), f.data());
  USE("T.DBF", nullptr, 0);
  const char* names[] = {"SMITH", "SMYTH", "JONES", "BAKER", "BAXTER", "ROBERT", "RUPERT", "ASHCRAFT"};
  for (int i = 0; i < 70000; ++i) {
    ClearRecord();
    ixtest::SetField(1, std::string(names[rng() % 8]) + std::to_string(rng() % 30));
    ixtest::SetField(2, rng() % 4 == 0 ? std::string(1, char('A' + rng() % 3)) : std::string());
    Append();
  }
  ASSERT_EQ(ErrorNumber, 0);
  // The spinner's step (0..3) by the character in its cell: every way of
  // sorting takes the quicksort's steps one by one.
  SpinnerOn();
  auto step = [] {
    const uint8_t steps[] = {16, 31, 17, 30};
    return int(std::find(std::begin(steps), std::end(steps), pc::VideoCells()[79].ch) - std::begin(steps));
  };
  std::vector<std::vector<int>> spins;
  std::vector<std::vector<std::vector<uint8_t>>> files;
  const int64_t budget = int64_t(1048576) * 1024;  // the default, 1 GB
  for (const Memory& m : kMemories) {
    IndexSortMemory = m.larger;
    if (m.budget) pc::SetHeapBudget(m.budget);
    std::vector<std::vector<uint8_t>> built;
    std::vector<int> spin;
    for (const Build& b : kBuilds) {
      const int before = step();
      Index_On(b.options, b.key_maker);
      spin.push_back((step() - before + 4) % 4);
      EXPECT_EQ(ErrorNumber, 0) << m.name << ", " << b.options << ": " << ContextText;
      EXPECT_FALSE(pc::FileExists("843~~567.$$$")) << m.name << ": the sort file is left behind";
      built.push_back(Bytes(b.file));
      std::filesystem::remove(b.file);
    }
    if (m.budget) pc::SetHeapBudget(budget);
    files.push_back(built);
    spins.push_back(spin);
  }
  for (size_t b = 0; b < std::size(kBuilds); ++b) {
    ASSERT_EQ(files[0][b].size(), size_t(70001) * size_t(files[0][b][10] + 21)) << kBuilds[b].file;
    for (size_t m = 1; m < std::size(kMemories); ++m)
      EXPECT_TRUE(files[m][b] == files[0][b])
          << kBuilds[b].file << ": " << kMemories[m].name << " differs from " << kMemories[0].name;
    for (size_t m = 1; m < std::size(kMemories); ++m)
      EXPECT_EQ(spins[m][b], spins[0][b]) << kBuilds[b].file << ": the spinner steps of " << kMemories[m].name;
  }
}

}  // namespace
