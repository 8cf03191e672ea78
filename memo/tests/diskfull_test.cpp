// A disk that fills up under the memo store: a memo that does not fit is
// refused before anything is written (1004), a write cut short reports the
// memo file write error (1005), a pack without room for its work file is
// refused (1012); every record and memo written before stays readable by
// another dBASE reader.
#include "memo/tests/memo_fixture.h"
#include "testing/readers.h"

namespace {

using testing_support::DbfreadRecords;
using testing_support::HaveDbfread;

class MemoDiskFullTest : public MemoTest {
 protected:
  // ART with two records, each with a memo.
  void TwoRecordsWithMemos() {
    OpenArt();
    AddRecord("ONE", WriteLines({"note one"}));
    AddRecord("TWO", WriteLines({"note two", "second line"}));
    ASSERT_EQ(ErrorNumber, 0) << ContextText;
  }
  // What dbfread reads back after the table is closed (on a disk with room
  // again: the table's own end mark still needs its byte).
  static std::string ReadBackAfterClose() {
    ErrorNumber = 0;
    pc::SetDiskSpace(-1);
    USE("", nullptr, 0);
    EXPECT_EQ(ErrorNumber, 0) << ContextText;
    return DbfreadRecords("ART.DBF");
  }
};

const char* const kTwoRecords =
    "L|'ONE'|'note one\\r\\n'\n"
    "L|'TWO'|'note two\\r\\nsecond line\\r\\n'\n";

TEST_F(MemoDiskFullTest, MemoWriteOnAFullDisk) {
  if (!HaveDbfread()) GTEST_SKIP() << "dbfread (python3-dbfread) is not installed";
  // The memo written: "third" and its line end, and the end mark.
  const int64_t memo_size = 1 + 5 + 2;
  struct Case {
    const char* what;
    int64_t room;
    uint16_t error;
    const char* text;
  } cases[] = {
      {"no byte left", 0, kErrMemoDiskFull, "Disk full"},
      {"room for exactly the memo: refused before writing", memo_size, kErrMemoDiskFull, "Disk full"},
      {"room for the memo but not for the padding to its block", memo_size + 1, kErrMemoWriteError,
       "Memo file write error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TwoRecordsWithMemos();
    std::vector<uint8_t> memo_before = Bytes("ART.DBT");
    pc::SetDiskSpace(c.room);
    int32_t block = WriteLines({"third"});
    EXPECT_EQ(ErrorNumber, c.error);
    EXPECT_EQ(ErrorText(ErrorNumber), c.text);
    EXPECT_EQ(ContextText, MemoFileName());
    EXPECT_EQ(block, -7) << "a failed write leaves the block number as it was";
    if (c.error == kErrMemoDiskFull) {
      EXPECT_EQ(Bytes("ART.DBT"), memo_before) << "nothing written";
    }
    EXPECT_EQ(ReadBackAfterClose(), kTwoRecords);
  }
}

TEST_F(MemoDiskFullTest, PackWithoutRoomForTheWorkFile) {
  if (!HaveDbfread()) GTEST_SKIP() << "dbfread (python3-dbfread) is not installed";
  TwoRecordsWithMemos();
  std::vector<uint8_t> memo_before = Bytes("ART.DBT");
  std::vector<uint8_t> table_before = Bytes("ART.DBF");
  const std::string table = CurrentTable()->file_name;
  pc::SetDiskSpace(int64_t(memo_before.size()) - 1);
  PackMemoFile();
  EXPECT_EQ(ErrorNumber, kErrMemoPackNoSpace);
  EXPECT_EQ(ErrorText(ErrorNumber), "Insufficient disk space to pack memo file");
  EXPECT_EQ(ContextText, table + " [PackMemoFile]");
  EXPECT_EQ(Bytes("ART.DBT"), memo_before);
  EXPECT_EQ(Bytes("ART.DBF"), table_before);
  EXPECT_FALSE(pc::FileExists("ART.$$$")) << "no work file begun";
  EXPECT_EQ(ReadBackAfterClose(), kTwoRecords);
}

}  // namespace
