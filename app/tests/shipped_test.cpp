// The copy of the shipped files into a data directory: what is missing comes,
// what the user has (in any letter case) stays, and a copy that fails leaves
// neither a part of the file nor its work file behind.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/cataloger.h"
#include "platform/file_faults.h"
#include "platform/files.h"
#include "platform/pc.h"
#include "testing/scratch.h"

namespace {

std::string Contents(const std::string& name) {
  std::string text;
  return pc::ReadWholeFile(name, &text) == 0 ? text : "<missing>";
}

std::vector<std::string> Names(const std::string& pattern) {
  std::vector<pc::DirEntry> entries;
  pc::FindFiles(pattern, 0, &entries);
  std::vector<std::string> names;
  for (const pc::DirEntry& e : entries) names.push_back(e.name);
  return names;
}

class ShippedFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::StartTestPlatform();
    shipped_ = std::make_unique<testing_support::ScratchDir>("paginor-shipped");
    for (const char* name : {"EDITOR.HLP", "PAGNOR.RPT", "PAGNOR1.RPT", "CATALOG.RPT"})
      ASSERT_EQ(pc::WriteWholeFile(name, std::string("shipped ") + name), 0);
    data_ = std::make_unique<testing_support::ScratchDir>("paginor-data");  // the current directory
  }
  void TearDown() override {
    pc::ResetFileFaults();
    data_.reset();
    shipped_.reset();
  }
  std::string Shipped() const { return shipped_->path(); }
  std::unique_ptr<testing_support::ScratchDir> shipped_, data_;
};

TEST_F(ShippedFiles, WhatIsMissingIsCopiedAndTheUsersFilesStay) {
  ASSERT_EQ(pc::WriteWholeFile("pagnor.rpt", "the user's form"), 0);
  ASSERT_EQ(pc::WriteWholeFile("Catalog.Rpt", "another of the user's"), 0);
  EXPECT_EQ(CopyShippedFilesFrom(Shipped()), 2);
  EXPECT_EQ(Names("*.*"), (std::vector<std::string>{"Catalog.Rpt", "EDITOR.HLP", "PAGNOR1.RPT", "pagnor.rpt"}));
  EXPECT_EQ(Contents("EDITOR.HLP"), "shipped EDITOR.HLP");
  EXPECT_EQ(Contents("PAGNOR1.RPT"), "shipped PAGNOR1.RPT");
  EXPECT_EQ(Contents("pagnor.rpt"), "the user's form");
  EXPECT_EQ(Contents("Catalog.Rpt"), "another of the user's");
  // A second run finds everything there.
  EXPECT_EQ(CopyShippedFilesFrom(Shipped()), 0);
}

TEST_F(ShippedFiles, NoFolderOrAFolderThatIsGoneCopiesNothing) {
  EXPECT_EQ(CopyShippedFilesFrom(""), 0);
  EXPECT_EQ(CopyShippedFilesFrom(Shipped() + "/nowhere"), 0);
  EXPECT_TRUE(Names("*.*").empty());
}

// Each way a copy can fail, met by the one file the directory lacks: the
// file is left out whole, and no work file stays behind.
TEST_F(ShippedFiles, AFailedCopyLeavesNothingOfThatFile) {
  struct Case {
    const char* what;
    void (*arm)();
  };
  const Case cases[] = {
      {"the read of the shipped file", [] { pc::FailFileCall(1, 30, pc::kCallRead); }},
      {"the work file's create", [] { pc::FailFileCall(1, 5, pc::kCallCreate); }},
      {"a short write (disk full)", [] { pc::CutFileWrite(1, 3); }},
      {"the rename to the file's name", [] { pc::FailFileCall(1, 5, pc::kCallRename); }},
  };
  for (const char* name : {"CATALOG.RPT", "EDITOR.HLP", "PAGNOR.RPT"}) ASSERT_EQ(pc::WriteWholeFile(name, "mine"), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pc::ResetFileFaults();
    c.arm();
    EXPECT_EQ(CopyShippedFilesFrom(Shipped()), 0);
    pc::ResetFileFaults();
    EXPECT_EQ(Names("*.*"), (std::vector<std::string>{"CATALOG.RPT", "EDITOR.HLP", "PAGNOR.RPT"}));
    for (const std::string& name : Names("*.*")) EXPECT_EQ(Contents(name), "mine");
  }
  // Without a fault the missing one comes.
  EXPECT_EQ(CopyShippedFilesFrom(Shipped()), 1);
  EXPECT_EQ(Contents("PAGNOR1.RPT"), "shipped PAGNOR1.RPT");
}

}  // namespace
