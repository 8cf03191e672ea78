// A disk that fills up while a new record's key goes into its index: the
// node write that does not fit reports the disk write error naming the index
// file, and every record of the table is still there for another dBASE
// reader.
#include "index/tests/index_fixture.h"
#include "testing/readers.h"

namespace {

using ixtest::KeyName;
using testing_support::DbfreadRecords;
using testing_support::HaveDbfread;

class IndexDiskFullTest : public IndexTest {};

TEST_F(IndexDiskFullTest, KeyInsertOnAFullDisk) {
  if (!HaveDbfread()) GTEST_SKIP() << "dbfread (python3-dbfread) is not installed";
  // Room left once the new record itself is in the table, for a node size.
  struct Case {
    const char* what;
    int64_t (*room_after_record)(int64_t node_size);
  } cases[] = {
      {"no byte for the node", [](int64_t) -> int64_t { return 0; }},
      {"one byte of the node", [](int64_t) -> int64_t { return 1; }},
      {"all but the last byte of the node", [](int64_t n) { return n - 1; }},
  };
  std::vector<std::string> rows = {"DELTA", "ALPHA", "ECHO", "BRAVO", "CHARLIE"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CloseAllWorkAreas();
    CloseAllIndexes();
    std::filesystem::remove("T.DBF");
    std::filesystem::remove("T.IND");
    MakeTable("T", rows);
    Index_On("T", KeyName);
    Set_Index_To("T", 1, KeyName);
    ASSERT_EQ(ErrorNumber, 0) << ContextText;
    const TableDescriptor& d = *CurrentTable();
    const int64_t record_end = int64_t(d.header_length) + int64_t(d.record_count + 1) * d.record_length;
    const int64_t record_growth = record_end - int64_t(std::filesystem::file_size("T.DBF"));
    const std::vector<uint8_t> index_before = Bytes("T.IND");
    // The header node and one node for each record.
    const int64_t node_size = int64_t(index_before.size()) / int64_t(rows.size() + 1);
    const int64_t room = c.room_after_record(node_size);
    pc::SetDiskSpace(record_growth + room);
    AppendRow("FOXTROT");
    EXPECT_EQ(ErrorNumber, kErrDiskWrite);
    EXPECT_EQ(ErrorText(ErrorNumber), "Disk write error (probable cause: not enough space on disk).");
    EXPECT_EQ(ContextText, "Error writing index file: T.IND");
    EXPECT_EQ(Bytes("T.IND").size(), index_before.size() + size_t(room))
        << "the node is cut short at the end of the file";
    pc::SetDiskSpace(-1);
    ErrorNumber = 0;
    CloseAllWorkAreas();
    CloseAllIndexes();
    // The record itself was written before its key: the table holds it too.
    EXPECT_EQ(DbfreadRecords("T.DBF"), "L|'DELTA'\nL|'ALPHA'\nL|'ECHO'\nL|'BRAVO'\nL|'CHARLIE'\nL|'FOXTROT'\n");
  }
}

}  // namespace
