// Record conversions, record changes, Pack and the field functions.
#include <functional>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "table/tests/table_fixture.h"

namespace {

using RecordTest = TableTest;

// The raw text of the current record as it is in the file.
std::string BlankDate() {
  // Formats 0 and 2 fall through to the slash, 3 takes the dash, and 1, 4 and above take the dot.
  char sep = DateFormat == 3 ? '-' : (DateFormat == 1 || DateFormat >= 4) ? '.' : '/';
  // The century blanks go at the end in every format. Format 1 with century writes its year first
  // ("1987.01.05"), yet its cleared date is still expected as "  .  .    ".
  return std::string("  ") + sep + "  " + sep + "  " + (Century ? "  " : "");
}

// Builds one stored record of a MakeNames table: the flag byte and the name padded to 8, so 9
// bytes. The name must not exceed 8 characters, because the subtraction is unsigned and would wrap
// to a huge count.
std::string Rec9(char flag, const std::string& name) { return flag + name + std::string(8 - name.size(), ' '); }

// Reads through Peek, so it shows what is in the file and not the user buffer. The loop starts at
// 0 because field 0 is the deletion flag, and it includes FieldCount() because fields count from
// 1.
std::string RawRecord() {
  std::string out;
  for (uint8_t f = 0; f <= FieldCount(); ++f) out += Peek(f, RecNo());
  return out;
}

struct NumberCase {
  uint8_t len, dec;
  double value;
  std::string stored;
};

TEST_F(RecordTest, NumbersAreStoredRightAligned) {
  std::vector<NumberCase> cases = {
      {4, 0, 12, "  12"},        {4, 0, 12345, "****"},      {4, 0, -123, "-123"},   {8, 2, 3.14159, "    3.14"},
      {8, 2, 2.675, "    2.68"}, {8, 2, -0.004, "    0.00"}, {5, 2, 123.4, "*****"}, {10, 3, 0.5, "     0.500"},
      {6, 2, 999.999, "******"}, {6, 1, 999.96, "1000.0"},
  };
  for (const auto& c : cases) {
    std::vector<FieldEntry> f = {MakeField("N", 'N', c.len, c.dec)};
    TableDescriptor d;
    CreateDbf(d, "NUM", 1, f.data());
    USE("NUM", nullptr, 0);
    // The decimals decide the buffer type: a numeric field with decimals is held as a Real48, one
    // without as a 32-bit integer. Writing the wrong type would fill the field with meaningless
    // bytes.
    if (c.dec > 0) {
      *static_cast<Real48*>(FieldAddress(1)) = c.value;
    } else {
      int32_t v = static_cast<int32_t>(c.value);
      std::memcpy(FieldAddress(1), &v, sizeof v);  // the user buffer is packed
    }
    Append();
    EXPECT_EQ(Peek(1, 1), c.stored) << c.value << " in N(" << int(c.len) << "," << int(c.dec) << ")";
    USE("", nullptr, 0);
  }
}

struct ReadCase {
  char type;
  uint8_t len, dec;
  std::string raw;
  double want;
};

// Blank and asterisk-filled fields read as 0, digits may stand left-aligned, and an exponent is
// accepted: "1.5e2   " gives 150. Memo fields hold a block number and take the integer path.
TEST_F(RecordTest, RawNumbersAreRead) {
  std::vector<ReadCase> cases = {
      {'N', 6, 2, "  1.25", 1.25},   {'N', 6, 2, "      ", 0},  {'F', 8, 3, "  -0.125", -0.125},
      {'N', 5, 0, "  -42", -42},     {'N', 5, 0, "*****", 0},   {'M', 10, 0, "        17", 17},
      {'M', 10, 0, "          ", 0}, {'N', 6, 0, "12    ", 12}, {'N', 8, 2, "1.5e2   ", 150},
  };
  for (const auto& c : cases) {
    std::vector<FieldEntry> f = {MakeField("N", c.type, c.len, c.dec)};
    TableDescriptor d;
    CreateDbf(d, "RD", 1, f.data());
    USE("RD", nullptr, 0);
    Append();
    // Poke changes only the file, so GO(1) must read the record again before the buffer shows the
    // new text.
    Poke(c.raw, 1, 1);
    GO(1);
    int32_t whole = 0;
    std::memcpy(&whole, FieldAddress(1), sizeof whole);  // the user buffer is packed
    // For a field with decimals, the four bytes copied above are just the start of the Real48 and
    // are ignored here.
    double got = c.dec > 0 ? static_cast<double>(*static_cast<Real48*>(FieldAddress(1))) : whole;
    EXPECT_NEAR(got, c.want, 1e-9) << c.type << " [" << c.raw << "]";
    USE("", nullptr, 0);
  }
}

struct DateCase {
  uint8_t format;
  bool century;
  std::string text;  // user-buffer text
  std::string raw;   // stored YYYYMMDD
  std::string back;  // text read back
};

// Without century a two-digit year is taken as 20xx, so "12/31/99" is stored as 20991231. Format 1
// puts the year first, 0 the month, the others the day. Blank or empty text is stored as eight
// blanks and comes back as bare separators.
TEST_F(RecordTest, DatesInEveryFormat) {
  std::vector<DateCase> cases = {
      {0, false, "12/31/99", "20991231", "12/31/99"},    {0, true, "12/31/1999", "19991231", "12/31/1999"},
      {1, false, "26.01.05", "20260105", "26.01.05"},    {1, true, "1987.01.05", "19870105", "1987.01.05"},
      {2, false, "05/01/26", "20260105", "05/01/26"},    {3, false, "05-01-26", "20260105", "05-01-26"},
      {4, true, "05.01.2026", "20260105", "05.01.2026"}, {5, false, "05.01.26", "20260105", "05.01.26"},
      {6, false, "05.01.26", "20260105", "05.01.26"},    {0, false, "  /  /  ", "        ", "  /  /  "},
      {0, true, "  /  /    ", "        ", "  /  /    "}, {3, false, "  -  -  ", "        ", "  -  -  "},
      {4, true, "  .  .    ", "        ", "  .  .    "}, {1, false, "", "        ", "  .  .  "},
  };
  for (const auto& c : cases) {
    // Both settings are globals that steer the conversion in either direction, so they are set
    // before the text is stored and stay unchanged until it has been read back.
    DateFormat = c.format;
    Century = c.century;
    std::vector<FieldEntry> f = {MakeField("D", 'D', 8)};
    TableDescriptor d;
    CreateDbf(d, "DT", 1, f.data());
    USE("DT", nullptr, 0);
    *static_cast<DateText*>(FieldAddress(1)) = c.text;
    Append();
    std::string where = "format " + std::to_string(c.format) + (c.century ? " century " : " ") + c.text;
    EXPECT_EQ(Peek(1, 1), c.raw) << where;
    EXPECT_EQ(static_cast<DateText*>(FieldAddress(1))->str(), c.back) << where;
    ClearRecord();
    EXPECT_EQ(static_cast<DateText*>(FieldAddress(1))->str(), BlankDate()) << where;
    USE("", nullptr, 0);
  }
}

TEST_F(RecordTest, CharactersAndLogicalsAndMemo) {
  CreateSample("S");
  SampleRec rec;
  USE("S", &rec, sizeof rec);
  rec.name = "AB";
  rec.qty = 7;
  rec.price = 1.5;
  rec.born = "02/03/04";
  rec.ok = true;
  rec.notes = 0;
  Append();
  // The parts are the flag (1), name (10), qty (6), price (8), born (8), ok (1) and notes (10), 44
  // bytes in all with nothing between them.
  EXPECT_EQ(RawRecord(), " AB             7    1.5020040203T         0");
  EXPECT_EQ(rec.name.str(), "AB        ");  // the stored form comes back
  EXPECT_EQ(RecNo(), 1);
  rec.name = "ABCDEFGHIJKL";  // assignment cuts to the capacity
  rec.notes = 12;
  rec.ok = false;
  Replace();
  EXPECT_EQ(Peek(1, 1), "ABCDEFGHIJ");
  EXPECT_EQ(Peek(5, 1), "F");
  EXPECT_EQ(Peek(6, 1), "        12");
  // Only T and Y, in either case, read as true; the question mark and the blank count as false.
  for (const char* t : {"T", "Y", "t", "y", "F", "N", "?", " "}) {
    Poke(t, 5, 1);
    GO(1);
    EXPECT_EQ(rec.ok, std::string("TYty").find(t[0]) != std::string::npos) << t;
  }
}

TEST_F(RecordTest, ReplaceAtEndAndOnEmptyTable) {
  MakeNames("N", {});
  Replace();
  EXPECT_EQ(ErrorNumber, kErrBeyondRange);
  EXPECT_EQ(ContextText, "Database \"" + (dir_ / "N.DBF").string() + "\" is empty. [REPLACE]");
  USE("", nullptr, 0);
  MakeNames("M", {"A"});
  // Moves past the single record to the end of the table. Replace must then fail without adding a
  // record or changing the last one.
  SKIP(1);
  Replace();
  EXPECT_EQ(ErrorNumber, kErrBeyondRange);
  EXPECT_EQ(ContextText, "Database \"" + (dir_ / "M.DBF").string() + "\" is at EOF. [REPLACE]");
  EXPECT_EQ(RecCount(), 1);
  EXPECT_EQ(Peek(1, 1), "A       ");
}

TEST_F(RecordTest, DeleteAndRecall) {
  MakeNames("N", {"A", "B"});
  GO(1);
  DeleteRec();
  EXPECT_TRUE(Deleted());
  EXPECT_EQ(Peek(0, 1), "*");
  RecallRec();
  EXPECT_FALSE(Deleted());
  EXPECT_EQ(Peek(0, 1), " ");
  EXPECT_EQ(RecCount(), 2);
  SKIP(2);  // at end: nothing happens
  // Unlike Replace, which reports kErrBeyondRange at the end of the table, DeleteRec leaves
  // ErrorNumber at 0 there.
  DeleteRec();
  EXPECT_EQ(ErrorNumber, 0);
  EXPECT_EQ(Peek(0, 2), " ");
}

TEST_F(RecordTest, PackRemovesDeletedRecords) {
  MakeNames("P", {"ONE", "*TWO", "THREE", "*FOUR", "FIVE"});
  // Starts away from the first record, so the RecNo() check below proves that Pack moves to record
  // 1.
  GO(3);
  Pack();
  ASSERT_EQ(ErrorNumber, 0);
  EXPECT_EQ(RecCount(), 3);
  EXPECT_EQ(RecNo(), 1);
  EXPECT_EQ(Name(), "ONE");
  auto b = Bytes("P.DBF");
  // The header takes 32 bytes, 32 more for the one field and a terminator, 65 in all. Three 9-byte
  // records and the end mark 26 follow, giving 93.
  ASSERT_EQ(b.size(), 65u + 3 * 9 + 1);
  EXPECT_EQ(Str(b, 65, 27), Rec9(' ', "ONE") + Rec9(' ', "THREE") + Rec9(' ', "FIVE"));
  EXPECT_EQ(b.back(), 26);
  EXPECT_EQ(b[4], 3);
}

// While Pack reads the records the relation is off and so is the commit
// setting; both are back afterwards, and the relation runs once at the end.
int g_relation_runs;
TEST_F(RecordTest, PackSuspendsRelationAndCommit) {
  MakeNames("P", {"A", "*B", "C"});
  RelationProc relation = [] { ++g_relation_runs; };
  Set_Relation_To(relation);
  // Zeroed after the relation is set, so that only runs during Pack are counted.
  g_relation_runs = 0;
  CommitOn = true;
  Pack();
  // Pack's result is saved first, because the next line switches the global setting off.
  bool commit_after = CommitOn;
  CommitOn = false;
  EXPECT_EQ(ErrorNumber, 0);
  EXPECT_TRUE(commit_after);
  EXPECT_EQ(CurrentTable()->relation, relation);
  EXPECT_EQ(g_relation_runs, 1);
  EXPECT_EQ(RecCount(), 2);
}

TEST_F(RecordTest, PackOfAllDeletedLeavesEmptyTable) {
  MakeNames("P", {"*A", "*B"});
  Pack();
  EXPECT_EQ(RecCount(), 0);
  EXPECT_TRUE(dEOF());
  EXPECT_TRUE(dBOF());
  // An empty table is at its beginning and its end at once, with record number 0; the file keeps
  // just the 65-byte header and the end mark.
  EXPECT_EQ(RecNo(), 0);
  EXPECT_EQ(Bytes("P.DBF").size(), 66u);
}

TEST_F(RecordTest, PackConfirmAndProgress) {
  MakeNames("P", {"A", "*B", "C", "D"});
  ConfirmPack = true;
  // The keys must be queued before Pack is called, since it takes its answer from the keyboard.
  // The 'n' refuses, so all four records stay, the deleted one included.
  pc::PushKey('x', pc::ScanCodeOf('x'));  // not an answer: ignored
  pc::PushKey('n', pc::ScanCodeOf('n'));
  Pack();
  ConfirmPack = false;
  EXPECT_EQ(RecCount(), 4);
  PackProgress = true;
  pc::GotoXY(1, 10);
  Pack();
  PackProgress = false;
  EXPECT_EQ(RecCount(), 3);
  std::string row;
  // GotoXY counts rows from 1 and the cell array from 0, so screen row 10 begins at cell 9 * 80.
  for (int c = 0; c < 20; ++c) row.push_back(static_cast<char>(pc::VideoCells()[9 * 80 + c].ch));
  EXPECT_EQ(row, "100% complete.      ");
}

// Esc during the pack, answered with Y: the pack stops, but the table is left
// whole: every record once, in order, those after the abort kept without
// further removals. Pack looks at the keyboard every 256 records: keys typed
// while record 2 is read are seen before record 257.
TEST_F(RecordTest, AbortedPackLeavesConsistentTable) {
  // Static, so that the progress lambda can count without a capture; it is zeroed separately
  // because a static keeps its value if the test is repeated.
  static int reads;
  reads = 0;
  EscapeEnabledHook = [] { return true; };
  std::vector<std::string> rows;
  for (int i = 1; i <= 300; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "R%03d", i);
    rows.push_back(i % 10 == 0 ? std::string("*") + name : std::string(name));
  }
  MakeNames("P", rows);
  RecordReadProgress = [] {
    if (++reads == 2) {
      // Esc and its answer are queued together: Esc raises the question and the 'y' behind it
      // confirms the abort.
      pc::PushKey(27, 1);
      pc::PushKey('y', pc::ScanCodeOf('y'));
    }
  };
  Pack();
  RecordReadProgress = nullptr;
  EscapeEnabledHook = nullptr;
  ASSERT_EQ(ErrorNumber, 0);
  // 25 deleted records among 1..256 are gone; R260 ... R300 stay.
  EXPECT_EQ(RecCount(), 275);
  std::string expect;
  for (int i = 1; i <= 300; ++i) {
    // Mirrors the abort point: deleted records up to 256 are gone, while R260, R270 and so on
    // remain with their asterisk.
    if (i % 10 == 0 && i <= 256) continue;
    char name[8];
    std::snprintf(name, sizeof name, "R%03d", i);
    expect += Rec9(i % 10 == 0 ? '*' : ' ', name);
  }
  auto b = Bytes("P.DBF");
  ASSERT_EQ(b.size(), 65u + 275 * 9 + 1);
  EXPECT_EQ(Str(b, 65, 275 * 9), expect);
  EXPECT_EQ(b.back(), 26);
  // The count needs two bytes here: 275 is 19 + 1 * 256.
  EXPECT_EQ(b[4] | b[5] << 8, 275);
  EXPECT_EQ(Name(), "R300");  // GoBottom
  EXPECT_FALSE(std::filesystem::exists("P.$$D"));
  std::string row;
  for (int c = 0; c < 18; ++c) row.push_back(static_cast<char>(pc::VideoCells()[1 * 80 + c].ch));
  EXPECT_EQ(row, "Abort Pack? [y/n] ");
}

// The memo store's pack renumbers the memo blocks in the file; the record the
// area ends on must show the new number.
TEST_F(RecordTest, PackShowsRenumberedMemoBlocks) {
  CreateSample("S");
  SampleRec rec;
  USE("S", &rec, sizeof rec);
  rec = SampleRec();
  rec.name = "A";
  rec.notes = 7;
  rec.born = "";
  Append();
  // The second Append writes the same data flagged as deleted, which gives Pack a record to remove
  // and leaves record 1 as the survivor.
  rec.deleted = true;
  Append();
  MemoStorePresent = true;
  // Stands in for the memo store by writing block number 1 into the file. Poke leaves the buffer
  // alone, so rec.notes changes from 7 to 1 only if Pack reads the record again after this call.
  MemoHook.PackMemo = [] { Poke("         1", 6, 1); };
  Pack();
  EXPECT_EQ(RecCount(), 1);
  EXPECT_EQ(int32_t{rec.notes}, 1);
  EXPECT_EQ(Peek(6, 1), "         1");
}

TEST_F(RecordTest, FieldFunctions) {
  CreateSample("S");
  SampleRec rec;
  USE("S", &rec, sizeof rec);
  EXPECT_EQ(FieldCount(), 6);
  EXPECT_EQ(Field(2), "QTY");
  // The lookup ignores case and trailing blanks; an unknown name gives 0.
  EXPECT_EQ(FieldNo("price "), 3);
  EXPECT_EQ(FieldNo("nothing"), 0);
  EXPECT_EQ(FieldType(4), 'D');
  EXPECT_EQ(FieldLen(3), 8);
  EXPECT_EQ(FieldDec(3), 2);
  // FieldAddress accepts 0 and returns the deletion flag at the start of the buffer, whereas Field
  // and FieldDec reject 0 below.
  EXPECT_EQ(FieldAddress(0), &rec);
  EXPECT_EQ(FieldAddress(1), reinterpret_cast<uint8_t*>(&rec) + 1);
  EXPECT_EQ(FieldAddress(6), &rec.notes);
  struct Bad {
    std::string what;
    std::function<void()> call;
    std::string context;
  };
  std::vector<Bad> bad = {
      {"Field(0)", [] { EXPECT_EQ(Field(0), ""); }, "Invalid field number. [Field(0)]"},
      {"FieldType(7)", [] { EXPECT_EQ(FieldType(7), ' '); }, "Invalid field number. [FieldType(7)]"},
      {"FieldLen(9)", [] { EXPECT_EQ(FieldLen(9), 0); }, "Invalid field number. [FieldLen(9)]"},
      {"FieldDec(0)", [] { EXPECT_EQ(FieldDec(0), 0); }, "Invalid field number. [FieldDec(0)]"},
      {"FieldAddress(7)", [] { EXPECT_EQ(FieldAddress(7), nullptr); }, "Invalid field number. [FieldAddress(7)]"}};
  for (const auto& c : bad) {
    // Cleared before each call, so that an error left by the previous case cannot satisfy the
    // check.
    ErrorNumber = 0;
    c.call();
    EXPECT_EQ(ErrorNumber, kErrInvalidParameter) << c.what;
    EXPECT_EQ(ContextText, c.context) << c.what;
  }
}

TEST_F(RecordTest, FieldTextWithCountryCharacters) {
  CreateSample("S");
  SampleRec rec;
  USE("S", &rec, sizeof rec);
  rec.name = "Zo\x89";
  rec.qty = 42;
  rec.price = 1234.5;
  rec.born = "12/24/26";
  rec.ok = true;
  rec.notes = 3;
  Append();
  EXPECT_EQ(FieldText(1), "Zo\x89       ");
  EXPECT_EQ(FieldText(2), "    42");
  EXPECT_EQ(FieldText(3), " 1234.50");
  EXPECT_EQ(FieldText(4), "12/24/26");
  EXPECT_EQ(FieldText(5), "Y");
  EXPECT_EQ(FieldText(6), "MEMO");
  // This entry is the decimal sign FieldText displays; it is put back after the check because the
  // array is global.
  DisplayChars[2] = ',';
  EXPECT_EQ(FieldText(3), " 1234,50");
  DisplayChars[2] = '.';
  // No Replace follows: FieldText works from the user buffer, so the changes show at once. A memo
  // field gives "MEMO" when its block number is set and "memo" when it is 0.
  rec.notes = 0;
  rec.ok = false;
  EXPECT_EQ(FieldText(6), "memo");
  EXPECT_EQ(FieldText(5), "N");
}

}  // namespace
