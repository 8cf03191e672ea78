// Table file layout: creating, opening, the header checks, record transfer,
// the header upkeep and the disk-activity spinner.
#include <functional>

#include "platform/file_faults.h"
#include "platform/video.h"
#include "table/tests/table_fixture.h"

namespace {

using DbfTest = TableTest;

// CreateDbf writes the header and end mark and then closes, so the descriptor comes back closed
// with its buffers gone and a caller must run OpenDbf before touching records. The header length
// 65 is 32 + 1 x 32 + 1, and the record length 21 is the deletion flag plus the 20 characters.
TEST_F(DbfTest, EmptyTableIsHeaderPlusEndMark) {
  std::vector<FieldEntry> f = {MakeField("title", 'C', 20)};
  TableDescriptor d;
  CreateDbf(d, "T1", 1, f.data());
  ASSERT_EQ(ErrorNumber, 0);
  auto b = Bytes("T1.DBF");
  ASSERT_EQ(b.size(), 66u);  // 32 x 2 + 1 header, + end mark
  EXPECT_EQ(b[0], 3);
  EXPECT_EQ(b[1], 126);  // 2026 - 1900, written at close
  EXPECT_EQ(b[2], 12);
  EXPECT_EQ(b[3], 22);
  EXPECT_EQ(b[4] | b[5] << 8 | b[6] << 16 | b[7] << 24, 0);
  EXPECT_EQ(b[8] | b[9] << 8, 65);
  EXPECT_EQ(b[10] | b[11] << 8, 21);
  EXPECT_EQ(b[64], 13);
  EXPECT_EQ(b[65], 26);
  EXPECT_EQ(Str(b, 32, 5), "TITLE");
  EXPECT_EQ(b[37], 0);
  EXPECT_EQ(b[43], 'C');
  EXPECT_EQ(b[48], 20);
  EXPECT_EQ(d.last_update, "12/22/26");
  EXPECT_EQ(d.record_buffer, nullptr);
  EXPECT_EQ(d.field_table, nullptr);
  EXPECT_EQ(d.state, kDbfClosed);
}

// CreateDbf forces the length of types whose width is fixed (D 8, L 1, M 10) and clears the
// decimals of a C field, while N keeps its own. The lower-case name and type are stored in upper
// case.
TEST_F(DbfTest, CreateCorrectsLengthsAndDecimals) {
  std::vector<FieldEntry> f = {MakeField("abcdefghij", 'd', 5), MakeField("flag", 'L', 9), MakeField("memo", 'M', 4),
                               MakeField("code", 'C', 6, 2), MakeField("amount", 'N', 9, 2)};
  TableDescriptor d;
  CreateDbf(d, "T2", 5, f.data());
  ASSERT_EQ(ErrorNumber, 0);
  auto b = Bytes("T2.DBF");
  // 131 is version 3 with the bit 128 added, because one of the fields is a memo.
  EXPECT_EQ(b[0], 131);
  EXPECT_EQ(Str(b, 32, 10), "ABCDEFGHIJ");
  EXPECT_EQ(b[32 + 10], 0);
  EXPECT_EQ(b[32 + 11], 'D');
  EXPECT_EQ(b[32 + 16], 8);
  EXPECT_EQ(b[64 + 16], 1);
  EXPECT_EQ(b[96 + 16], 10);
  EXPECT_EQ(b[128 + 16], 6);
  EXPECT_EQ(b[128 + 17], 0);
  EXPECT_EQ(b[160 + 17], 2);
  // The first 1 is the deletion flag; the rest are the corrected lengths, giving 35. With the
  // lengths passed in, the sum would be different.
  EXPECT_EQ(b[10] | b[11] << 8, 1 + 8 + 1 + 10 + 6 + 9);
  // The corrections go back into the caller's own array too, so f afterwards describes the file as
  // it was written.
  EXPECT_EQ(f[0].length, 8);
  EXPECT_EQ(f[3].decimals, 0);
  EXPECT_EQ(f[0].name.str(), "ABCDEFGHIJ");
  // The memo file is the memo store's to make (memo/tests); without it
  // linked in none is made.
  EXPECT_FALSE(pc::FileExists("T2.DBT"));
}

// The invalid field is the second one, so a valid first field must not be enough to leave a file
// behind.
TEST_F(DbfTest, BadTypeCreatesNothing) {
  std::vector<FieldEntry> f = {MakeField("a", 'C', 3), MakeField("b", 'X', 3)};
  TableDescriptor d;
  CreateDbf(d, "BAD", 2, f.data());
  EXPECT_EQ(ErrorNumber, kErrInvalidFieldType);
  EXPECT_FALSE(pc::FileExists("BAD.DBF"));
}

// One file that OpenDbf must refuse: bytes is the entire content of the file, error the number
// expected.
struct OpenFailCase {
  std::string what;
  std::vector<uint8_t> bytes;
  uint16_t error;
};

// Builds the smallest header that opens: one field NAME of length 3, no records, no end mark.
// Record length 4 is the flag plus 3. The date bytes stay zero, so a header update would show up
// in a comparison.
std::vector<uint8_t> HeaderWith(uint8_t version, uint8_t type) {
  std::vector<uint8_t> b(32 + 32 + 1, 0);
  b[0] = version;
  b[8] = 65;
  b[10] = 4;
  std::memcpy(&b[32], "NAME", 4);
  b[32 + 11] = type;
  b[32 + 16] = 3;
  b[64] = 13;
  return b;
}

// Each case spoils one thing in an otherwise valid header. A refused open must also give the file
// handle back (file is -1), whether the fault is found in the first bytes or in the field entries.
TEST_F(DbfTest, OpenRefusesBadFiles) {
  std::vector<OpenFailCase> cases;
  cases.push_back({"version 4", HeaderWith(4, 'C'), 210});
  auto short_header = HeaderWith(3, 'C');
  // 40 bytes hold the 32-byte start of the header but only 8 bytes of the field entry.
  short_header.resize(40);
  cases.push_back({"short header", short_header, 210});
  auto no_term = HeaderWith(3, 'C');
  // The header length still says 65, so the byte 13 is expected at offset 64, right behind the
  // single entry.
  no_term[64] = 'X';
  cases.push_back({"no terminator", no_term, 210});
  cases.push_back({"bad type", HeaderWith(3, 'Q'), 211});
  auto too_wide = HeaderWith(3, 'C');
  too_wide[10] = 2;  // record shorter than its fields
  cases.push_back({"fields beyond record", too_wide, 210});
  for (const auto& c : cases) {
    WriteBytes("X.DBF", c.bytes);
    ErrorNumber = 0;
    TableDescriptor d;
    d.file_name = "X";
    OpenDbf(d);
    EXPECT_EQ(ErrorNumber, c.error) << c.what;
    EXPECT_EQ(d.state, kDbfClosed) << c.what;
    EXPECT_EQ(d.file, -1) << c.what;
  }
  WriteBytes("X.DBF", HeaderWith(4, 'C'));
  TableDescriptor d;
  d.file_name = "X";
  OpenDbf(d);
  EXPECT_EQ(ContextText, "X.DBF is not a dBASE database.");
  WriteBytes("X.DBF", HeaderWith(3, 'Q'));
  // The same descriptor is opened again after a refusal, which works because the failed open left
  // it closed.
  OpenDbf(d);
  EXPECT_EQ(ContextText, "Field: NAME [Q] in X.DBF is not a valid field type.");
}

// An empty table stands at record 0 with at_start and at_end both set. Offset 1 for the first
// field leaves byte 0 of the record to the deletion flag.
TEST_F(DbfTest, Version139HasMemoAndEmptyTablePosition) {
  auto b = HeaderWith(139, 'C');
  b.push_back(26);
  WriteBytes("M.DBF", b);
  TableDescriptor d;
  d.file_name = "M.DBF";
  OpenDbf(d);
  ASSERT_EQ(ErrorNumber, 0);
  EXPECT_TRUE(d.has_memo);
  EXPECT_EQ(d.current_record, 0);
  EXPECT_TRUE(d.at_end);
  EXPECT_TRUE(d.at_start);
  EXPECT_EQ(d.field_table[0].offset, 1);
  CloseDbf(d);
  EXPECT_EQ(Bytes("M.DBF"), b);  // only read: header untouched
}

TEST_F(DbfTest, MissingFileReportsDosError) {
  TableDescriptor d;
  d.file_name = "NOPE";
  OpenDbf(d);
  EXPECT_EQ(ErrorNumber, kErrFileNotFound);
  EXPECT_EQ(ContextText, "Failure to open NOPE.DBF [OpenDbf]");
}

// A dBASE II table of three records, built byte by byte: fields NAME C 5 and
// AGE N 3, record length 9, header of 521 bytes.
std::vector<uint8_t> DBase2Fixture() {
  // 521 is 8 bytes of start, 32 entries of 16 bytes and one closing byte. The length is fixed,
  // however few fields are used, so the records begin at 521 even here with two.
  std::vector<uint8_t> b(521, 0);
  b[0] = 2;
  b[1] = 3;  // record count, 16 bits
  b[2] = 0;
  b[3] = 7;   // month
  b[4] = 14;  // day
  b[5] = 85;  // year - 1900
  b[6] = 9;   // record length
  b[7] = 0;
  // An entry has 11 bytes for the name, then the type at 11, the length at 12 and the decimals at
  // 15. A name shorter than 11 is padded by the zeros already in b.
  auto field = [&](int at, const char* name, char type, int len, int dec) {
    std::memcpy(&b[at], name, std::strlen(name));
    b[at + 11] = static_cast<uint8_t>(type);
    b[at + 12] = static_cast<uint8_t>(len);
    b[at + 15] = static_cast<uint8_t>(dec);
  };
  field(8, "NAME", 'C', 5, 0);
  field(24, "AGE", 'N', 3, 0);
  // The list of fields ends right after the second entry: 8 + 2 x 16 = 40.
  b[40] = 13;
  // Each text is exactly 9 characters, flag 1 + NAME 5 + AGE 3; rec + 9 leaves out the closing
  // zero of the literal.
  for (const char* rec : {" ALICE 31", "*BOB   42", " CAROL  7"}) b.insert(b.end(), rec, rec + 9);
  b.push_back(26);
  return b;
}

TEST_F(DbfTest, DBaseTwoOpensReadsAndUpdates) {
  WriteBytes("OLD.DBF", DBase2Fixture());
  TableDescriptor d;
  d.file_name = "OLD";
  OpenDbf(d);
  ASSERT_EQ(ErrorNumber, 0);
  EXPECT_EQ(d.record_count, 3);
  EXPECT_EQ(d.last_update, "07/14/85");
  EXPECT_EQ(d.header_length, 521);
  EXPECT_EQ(d.record_length, 9);
  ASSERT_EQ(d.field_count, 2);
  EXPECT_EQ(d.field_table[1].name.str(), "AGE");
  // AGE starts behind the flag and the 5 characters of NAME: 1 + 5 = 6.
  EXPECT_EQ(d.field_table[1].offset, 6);
  EXPECT_FALSE(d.has_memo);
  GetDbfRecord(d, 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(d.record_buffer), 9), "*BOB   42");
  std::memcpy(d.record_buffer, " DAVE  50", 9);
  // A number beyond the count does not leave a gap: 9 becomes 3 + 1 = 4. The record goes over the
  // old end mark, and the close writes a new one behind it.
  PutDbfRecord(d, 9);  // appends as record 4
  EXPECT_EQ(d.record_count, 4);
  CloseDbf(d);
  auto b = Bytes("OLD.DBF");
  ASSERT_EQ(b.size(), 521u + 4 * 9 + 1);
  EXPECT_EQ(b[1], 4);
  EXPECT_EQ(b[2], 0);
  EXPECT_EQ(b[3], 12);
  EXPECT_EQ(b[4], 22);
  EXPECT_EQ(b[5], 126);
  // The dBASE II update may only touch bytes 1-5. The dBASE III one covers bytes 0-7 and would
  // overwrite the record length here.
  EXPECT_EQ(b[6], 9);  // record length untouched
  EXPECT_EQ(Str(b, 521 + 27, 9), " DAVE  50");
  EXPECT_EQ(b.back(), 26);
}

// Through a work area: moves, an append and a pack keep the dBASE II layout.
TEST_F(DbfTest, DBaseTwoTableTakesAppendAndPack) {
  WriteBytes("OLD.DBF", DBase2Fixture());
  USE("OLD", nullptr, 0);
  ASSERT_EQ(ErrorNumber, 0) << ContextText;
  EXPECT_EQ(RecCount(), 3);
  EXPECT_EQ(Name(), "ALICE");
  // Moves to record 2, which is marked deleted; SKIP does not pass over such records.
  SKIP(1);
  EXPECT_TRUE(Deleted());
  int32_t age = 0;  // the user buffer is packed: the number may lie at any address
  std::memcpy(&age, FieldAddress(2), sizeof age);
  EXPECT_EQ(age, 42);
  *static_cast<bool*>(FieldAddress(0)) = false;
  *static_cast<CountedString<5>*>(FieldAddress(1)) = "DAVE";
  age = 50;
  std::memcpy(FieldAddress(2), &age, sizeof age);
  // The changed buffer is stored as new record 4, while record 2 on disk stays "*BOB   42". Pack
  // then drops record 2, so the count goes 3, 4, 3.
  Append();
  Pack();
  EXPECT_EQ(ErrorNumber, 0);
  EXPECT_EQ(RecCount(), 3);
  USE("", nullptr, 0);
  auto b = Bytes("OLD.DBF");
  ASSERT_EQ(b.size(), 521u + 3 * 9 + 1);
  EXPECT_EQ((std::vector<uint8_t>{b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]}),
            (std::vector<uint8_t>{2, 3, 0, 12, 22, 126, 9, 0}));
  EXPECT_EQ(Str(b, 521, 27), " ALICE 31 CAROL  7 DAVE  50");
  EXPECT_EQ(b.back(), 26);
}

// The cut at 400 leaves both field entries and the closing 13 at byte 40 intact, so it is the
// missing rest of the fixed 521 bytes that gets the file refused.
TEST_F(DbfTest, DBaseTwoShortHeaderRefused) {
  auto b = DBase2Fixture();
  b.resize(400);
  WriteBytes("OLD.DBF", b);
  TableDescriptor d;
  d.file_name = "OLD";
  OpenDbf(d);
  EXPECT_EQ(ErrorNumber, kErrNotDbaseFile);
}

// Writing and reading treat a number outside the table differently: PutDbfRecord turns 5 into an
// append as record 1, while GetDbfRecord refuses 0 and count + 1 and leaves the record buffer as
// it was.
TEST_F(DbfTest, RecordRangeAndAppendRule) {
  std::vector<FieldEntry> f = {MakeField("A", 'C', 3)};
  TableDescriptor d;
  CreateDbf(d, "R", 1, f.data());
  d.file_name = "R";
  OpenDbf(d);
  std::memcpy(d.record_buffer, " abc", 4);
  PutDbfRecord(d, 5);
  EXPECT_EQ(d.record_count, 1);
  EXPECT_EQ(d.current_record, 1);
  EXPECT_EQ(d.state, kDbfAppended);
  std::memcpy(d.record_buffer, " xyz", 4);
  for (int32_t n : {0, 2}) {
    ErrorNumber = 0;
    GetDbfRecord(d, n);
    EXPECT_EQ(ErrorNumber, kErrBeyondRange);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(d.record_buffer), 4), " xyz") << n;
  }
  EXPECT_EQ(ContextText, "Invalid record number = 2 (R.DBF)  [GetDbfRecord]");
  ErrorNumber = 0;
  GetDbfRecord(d, 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(d.record_buffer), 4), " abc");
  // The count on disk follows the append at once; the end mark waits for the close.
  EXPECT_EQ(Bytes("R.DBF")[4], 1);
  // The first record went over the end mark at offset 65, so the file is 69 bytes until the close
  // adds the mark again.
  EXPECT_EQ(Bytes("R.DBF").size(), 65u + 4);
  CloseDbf(d);
  auto b = Bytes("R.DBF");
  EXPECT_EQ(b[4], 1);
  EXPECT_EQ(b.size(), 65u + 4 + 1);
  EXPECT_EQ(b.back(), 26);
}

TEST_F(DbfTest, OverwriteKeepsAppendedStateAndFlushWritesHeader) {
  std::vector<FieldEntry> f = {MakeField("A", 'C', 3)};
  TableDescriptor d;
  CreateDbf(d, "S", 1, f.data());
  d.file_name = "S";
  OpenDbf(d);
  std::memcpy(d.record_buffer, " abc", 4);
  PutDbfRecord(d, 1);
  // The first call appended, since 1 was beyond the count of 0; this one overwrites the same
  // record.
  PutDbfRecord(d, 1);
  EXPECT_EQ(d.state, kDbfAppended);  // a 2 never replaces a 3
  // Writes the header and end mark but keeps the table open, so the state falls back to kDbfOpen
  // and the next write starts from there.
  FlushDbf(d);
  EXPECT_EQ(d.state, kDbfOpen);
  auto b = Bytes("S.DBF");
  EXPECT_EQ(b[4], 1);
  EXPECT_EQ(b.back(), 26);
  d.record_buffer[0] = '*';
  WriteDeletionFlag(d, 1);
  EXPECT_EQ(d.state, kDbfChanged);
  // Offset 65 is the flag of record 1, directly behind the header. It is on disk before any flush
  // or close.
  EXPECT_EQ(Bytes("S.DBF")[65], '*');
  CloseDbf(d);
}

// The file is 65 + 2 x 4 = 73 bytes at open and 71 after the cut. Record 2 is still within the
// count, so the range check passes and the read itself finds only 2 of its 4 bytes.
TEST_F(DbfTest, ShortRecordReadIs213) {
  std::vector<FieldEntry> f = {MakeField("A", 'C', 3)};
  TableDescriptor d;
  CreateDbf(d, "C", 1, f.data());
  auto b = Bytes("C.DBF");
  b[4] = 2;  // two records
  b.pop_back();
  for (char c : std::string(" abc xyz")) b.push_back(static_cast<uint8_t>(c));
  WriteBytes("C.DBF", b);
  d.file_name = "C";
  OpenDbf(d);
  ASSERT_EQ(ErrorNumber, 0) << ContextText;
  // The file loses half a record while it is open (a file that is short
  // already is refused at open).
  std::filesystem::resize_file("C.DBF", b.size() - 2);
  GetDbfRecord(d, 2);
  EXPECT_EQ(ErrorNumber, kErrUnexpectedEof);
  EXPECT_EQ(ContextText, "File:  C.DBF  [GetDbfRecord]");
  CloseDbf(d);
}

TEST_F(DbfTest, WriteErrorCarriesContext) {
  std::vector<FieldEntry> f = {MakeField("A", 'C', 3)};
  TableDescriptor d;
  CreateDbf(d, "W", 1, f.data());
  d.file_name = "W";
  OpenDbf(d);
  pc::FailFileCall(1, 29);
  PutDbfRecord(d, 1);
  EXPECT_EQ(ErrorNumber, kErrWriteFault);
  EXPECT_EQ(ContextText, "File:  W.DBF [Replace/Append/PutDbfRecord]");
  // The count goes up only after a successful write, so a failed append leaves the table with the
  // records it had.
  EXPECT_EQ(d.record_count, 0);
  CloseDbf(d);
}

// The DOS errors of the low-level operations, each with its context text.
struct DosErrorCase {
  std::string what;
  std::function<void(TableDescriptor&)> run;  // sets up and fails one file call
  uint16_t error;
  std::string context;
};

TEST_F(DbfTest, DosErrorsCarryTheirContexts) {
  auto open = [](TableDescriptor& d) {
    d.file_name = "E";
    OpenDbf(d);
  };
  std::vector<DosErrorCase> cases = {
      {"open",
       [](TableDescriptor& d) {
         pc::FailFileCall(1, 5);
         d.file_name = "E";
         OpenDbf(d);
       },
       5, "Failure to open E.DBF [OpenDbf]"},
      {"header read",
       [](TableDescriptor& d) {
         // Faults count file calls from this point: the open is the first, the header read the
         // second.
         pc::FailFileCall(2, 30);
         d.file_name = "E";
         OpenDbf(d);
       },
       30, "Error reading E.DBF"},
      {"record seek",
       [&](TableDescriptor& d) {
         open(d);
         // Set after the open, so that the calls of the open are not counted.
         pc::FailFileCall(1, 25);
         GetDbfRecord(d, 1);
         EXPECT_TRUE(d.at_end);  // a seek error leaves the table at its end
       },
       25, "File:  E.DBF  [GetDbfRecord]"},
      {"record read",
       [&](TableDescriptor& d) {
         open(d);
         pc::FailFileCall(1, 30);  // the read at the record's place
         GetDbfRecord(d, 1);
         EXPECT_FALSE(d.at_end);
       },
       30, "File:  E.DBF  [GetDbfRecord]"},
      {"deletion flag",
       [&](TableDescriptor& d) {
         open(d);
         pc::FailFileCall(2, 29);
         WriteDeletionFlag(d, 1);
       },
       29, "File:  E.DBF [DeleteRec/RecallRec]"},
      {"close",
       [&](TableDescriptor& d) {
         open(d);
         // With one record in the file this is an append. It is needed because closing an
         // unchanged table does not write the header, and the fault would then never be met.
         PutDbfRecord(d, 2);
         pc::FailFileCall(2, 29);  // the header write
         CloseDbf(d);
       },
       29, "File:  E.DBF [CloseDbf(E.DBF)]"},
      {"create",
       [](TableDescriptor& d) {
         std::vector<FieldEntry> f = {MakeField("A", 'C', 3)};
         pc::FailFileCall(1, 4);
         CreateDbf(d, "NEW", 1, f.data());
       },
       4, "Error writing NEW.DBF. [CreateDbf]"},
  };
  for (const auto& c : cases) {
    std::vector<FieldEntry> f = {MakeField("A", 'C', 3)};
    TableDescriptor made;
    CreateDbf(made, "E", 1, f.data());
    // Turns the empty table into one with a single record: count 1, the old end mark removed, then
    // " abc" and a new mark.
    WriteBytes("E.DBF", [] {
      auto b = Bytes("E.DBF");
      b[4] = 1;
      b.pop_back();
      for (char ch : std::string(" abc\x1A")) b.push_back(static_cast<uint8_t>(ch));
      return b;
    }());
    ErrorNumber = 0;
    ContextText.clear();
    TableDescriptor d;
    c.run(d);
    // Clears a fault that may still be pending before the clean-up below uses the file again.
    pc::ResetFileFaults();
    EXPECT_EQ(ErrorNumber, c.error) << c.what;
    EXPECT_EQ(ContextText, c.context) << c.what;
    // Some cases end with the table still open; it has to be closed before the next round creates
    // E.DBF anew.
    if (d.file >= 0) {
      ErrorNumber = 0;
      CloseDbf(d);
    }
  }
}

// With CommitOn an append also brings the header and end mark up to date at once, so the state is
// back to kDbfOpen and the file is complete while still open.
TEST_F(DbfTest, CommitSettingFlushesEveryWrite) {
  std::vector<FieldEntry> f = {MakeField("A", 'C', 3)};
  TableDescriptor d;
  CreateDbf(d, "F", 1, f.data());
  d.file_name = "F";
  OpenDbf(d);
  CommitOn = true;
  std::memcpy(d.record_buffer, " abc", 4);
  PutDbfRecord(d, 1);  // an append with the commit setting: header and end mark now
  auto b = Bytes("F.DBF");
  EXPECT_EQ(b[4], 1);
  EXPECT_EQ(b.size(), 65u + 4 + 1);
  EXPECT_EQ(d.state, kDbfOpen);
  pc::FailFileCall(3, 5);  // seek, write, then the commit fails
  // Record 1 exists now, so this is an overwrite that needs no header update, and the commit is
  // the third file call.
  PutDbfRecord(d, 1);
  EXPECT_EQ(ErrorNumber, kErrAccessDenied);
  EXPECT_EQ(ContextText, "Unable to flush file [FlushFile]");
  CommitOn = false;
  CloseDbf(d);
}

TEST_F(DbfTest, NotEnoughMemoryToOpen) {
  std::vector<FieldEntry> f = {MakeField("A", 'C', 200)};
  TableDescriptor d;
  CreateDbf(d, "H", 1, f.data());
  // Leaves 150 bytes, too few for a record buffer of 201 (flag + 200). The budget is set after
  // CreateDbf, so that only the open runs short.
  pc::SetHeapBudget(pc::HeapInUse() + 150);
  d.file_name = "H";
  OpenDbf(d);
  EXPECT_EQ(ErrorNumber, kErrInsufficientMemory);
  EXPECT_EQ(ContextText, "Not enough memory to open H.DBF");
  EXPECT_EQ(d.file, -1);
  // Creating: the header is on disk, the file is closed as a valid empty table.
  TableDescriptor c;
  CreateDbf(c, "H2", 1, f.data());
  EXPECT_EQ(ErrorNumber, kErrInsufficientMemory);
  EXPECT_EQ(ContextText, "Not enough memory to create H2.DBF [CreateDbf]");
  EXPECT_EQ(c.file, -1);
  auto b = Bytes("H2.DBF");
  ASSERT_EQ(b.size(), 66u);
  EXPECT_EQ(b[65], 26);
}

TEST_F(DbfTest, SpinnerTurnsInItsCell) {
  pc::Cell* cells = pc::VideoCells();
  SpinnerAt(0, 0);              // clamped to column 1, row 1
  EXPECT_EQ(cells[0].ch, ' ');  // off: nothing drawn
  SpinnerOn();
  EXPECT_EQ(cells[0].ch, 16);
  std::vector<uint8_t> seen;
  for (int i = 0; i < 4; ++i) {
    SpinnerTick();
    seen.push_back(cells[0].ch);
  }
  // The turn has four steps, so the fourth tick is back at the character it started with.
  EXPECT_EQ(seen, (std::vector<uint8_t>{31, 17, 30, 16}));
  // Moving a running spinner blanks the old cell and draws in the new one at once. Column 90 is
  // clamped to 80, which is index 2 x 80 + 79 for row 3.
  SpinnerAt(90, 3);
  EXPECT_EQ(cells[0].ch, ' ');
  EXPECT_EQ(cells[2 * 80 + 79].ch, 16);
  // Row first from 0 when the coordinate order is switched.
  RowColOrderHook = [] { return true; };
  // With the hook returning true, this is row 4, column 9, both from 0, hence index 4 x 80 + 9.
  SpinnerAt(4, 9);
  RowColOrderHook = nullptr;
  EXPECT_EQ(cells[2 * 80 + 79].ch, ' ');
  EXPECT_EQ(cells[4 * 80 + 9].ch, 16);
  SpinnerOff();
  EXPECT_EQ(cells[4 * 80 + 9].ch, ' ');
}

TEST_F(DbfTest, RecordReadsAdvanceSpinnerAndProgressHook) {
  // Static because the hook is assigned a lambda without captures, which could not reach an
  // ordinary local variable.
  static int reads;
  reads = 0;
  MakeNames("P", {"A", "B", "C"});
  // Installed after MakeNames, so that only the reads of GoTop and SKIP count, one record each.
  RecordReadProgress = [] { ++reads; };
  SpinnerOn();
  uint8_t before = pc::VideoCells()[79].ch;
  GoTop();
  SKIP(1);
  RecordReadProgress = nullptr;
  EXPECT_EQ(reads, 2);
  // Two ticks are half of the four-step turn, so the character must differ; a multiple of four
  // reads would bring the same one back.
  EXPECT_NE(pc::VideoCells()[79].ch, before);
}

}  // namespace
