// A disk that fills up under the table engine: the write that does not fit
// reports the disk write error, and every record written before it is still
// there for another dBASE reader.
#include "table/tests/table_fixture.h"
#include "testing/readers.h"

namespace {

using testing_support::DbfreadRecords;
using testing_support::HaveDbfread;

using DiskFullTest = TableTest;

TEST_F(DiskFullTest, AppendOnAFullDiskKeepsTheRecordsBeforeIt) {
  if (!HaveDbfread()) GTEST_SKIP() << "dbfread (python3-dbfread) is not installed";
  struct Case {
    const char* what;
    // Bytes the disk takes when the fourth record is appended, for a record
    // length (the first record went over the end mark of the new table, so
    // the file now ends right after the third record).
    int64_t (*room)(int64_t record_length);
    // The error of closing the table afterwards: the end mark goes over the
    // first byte of a record cut short, but it needs a byte of its own when
    // nothing of the record was written.
    uint16_t close_error;
  } cases[] = {
      {"no byte left", [](int64_t) -> int64_t { return 0; }, kErrDiskWrite},
      {"room for half a record", [](int64_t n) { return n / 2; }, 0},
      {"room for all but the last byte", [](int64_t n) { return n - 1; }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeNames("NAMES", {"ANN", "BOB", "CID"});
    ASSERT_EQ(ErrorNumber, 0) << ContextText;
    const int64_t record_length = int64_t(CurrentTable()->record_length);
    pc::SetDiskSpace(c.room(record_length));
    auto* s = static_cast<uint8_t*>(FieldAddress(1));
    s[0] = 3;
    std::memcpy(s + 1, "DAN", 3);
    Append();
    EXPECT_EQ(ErrorNumber, kErrDiskWrite);
    EXPECT_EQ(ErrorText(ErrorNumber), "Disk write error (probable cause: not enough space on disk).");
    const std::string file = (dir_ / "NAMES.DBF").string();
    EXPECT_EQ(ContextText, "File:  " + file + " [Replace/Append/PutDbfRecord]");
    EXPECT_EQ(RecCount(), 3);
    ErrorNumber = 0;
    USE("", nullptr, 0);  // closing writes the count and the end mark
    EXPECT_EQ(ErrorNumber, c.close_error) << ContextText;
    if (c.close_error != 0) {
      EXPECT_EQ(ContextText, "File:  " + file + " [CloseDbf(" + file + ")]");
    }
    pc::SetDiskSpace(-1);
    EXPECT_EQ(DbfreadRecords("NAMES.DBF"), "L|'ANN'\nL|'BOB'\nL|'CID'\n");
    std::vector<uint8_t> b = Bytes("NAMES.DBF");
    EXPECT_EQ(uint32_t(b[4] | b[5] << 8), 3u) << "record count in the header";
  }
}

}  // namespace
