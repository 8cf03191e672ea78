// Work areas: USE with its option words, aliases, the user-buffer rule,
// Select, closing areas and the end of the program.
#include "table/tests/table_fixture.h"

namespace {

using UseTest = TableTest;

// Normalise collapses the runs of blanks and UpperAscii lets the word be found in any case, so the
// text becomes "ARTS ALIAS ART " and the alias is ART. DbfName gives ARTS.DBF although "arts" was
// typed, because USE replaces the typed path with the name found on disk.
TEST_F(UseTest, LowerCaseNameWithAliasWord) {
  CreateSample("ARTS");
  SampleRec rec;
  USE("   arts    alias   art  ", &rec, sizeof rec);
  ASSERT_EQ(ErrorNumber, 0);
  EXPECT_EQ(Alias(), "ART");
  EXPECT_EQ(DbfName(), (dir_ / "ARTS.DBF").string());
}

// With no alias word the alias comes from the file name: the directory and everything from the
// first dot are cut and the rest is raised, so "sub/cat.dbf" gives CAT. The name already has an
// extension, so ".DBF" is not added and the lower-case path stays as it is.
TEST_F(UseTest, DirectoryAndLowerExtensionGiveBareAlias) {
  std::filesystem::create_directory(dir_ / "sub");
  std::vector<FieldEntry> f = {MakeField("A", 'C', 3)};
  TableDescriptor d;
  CreateDbf(d, "sub/cat.dbf", 1, f.data());
  USE("sub/cat.dbf", nullptr, 0);
  ASSERT_EQ(ErrorNumber, 0);
  EXPECT_EQ(Alias(), "CAT");
  EXPECT_EQ(DbfName(), (dir_ / "sub" / "cat.dbf").string());
}

// USE adds up the size the fields need (38 here) and accepts exactly that size, so being one byte
// short is already an error.
TEST_F(UseTest, BufferSizeMismatchNamesBothSizes) {
  CreateSample("ARTS");
  SampleRec rec;
  USE("ARTS", &rec, sizeof rec - 1);
  EXPECT_EQ(ErrorNumber, kErrInvalidSize);
  EXPECT_EQ(ContextText, "Database record/buffer size mismatch: " + (dir_ / "ARTS.DBF").string() +
                             " [USE]\n\rRecord Size=38, Buffer Size=37");
  // The area holds the table (the failure came after it was opened).
  EXPECT_EQ(Alias(), "ARTS");
}

// Buffer and size must be given together or left out together. The check runs before the file is
// opened, so the area stays empty. The two blanks before [USE] are the one that Normalise puts at
// the end of the text and the one that starts the rest of the message.
TEST_F(UseTest, NilBufferWithSizeOrBufferWithoutSize) {
  CreateSample("ARTS");
  SampleRec rec;
  USE("arts", nullptr, 38);
  EXPECT_EQ(ErrorNumber, kErrInvalidParameter);
  EXPECT_EQ(ContextText, "Buffer is NIL or size is zero, attempting to open ARTS  [USE]");
  USE("arts", &rec, 0);
  EXPECT_EQ(ErrorNumber, kErrInvalidParameter);
  EXPECT_EQ(Alias(), "");
}

TEST_F(UseTest, EngineOwnedBufferIsFreedAtClose) {
  CreateSample("ARTS");
  int64_t before = pc::HeapInUse();
  USE("ARTS", nullptr, 0);
  ASSERT_EQ(ErrorNumber, 0);
  EXPECT_NE(FieldAddress(0), nullptr);
  // Strictly more than 38 bytes must be in use, since the descriptor and the buffers of the open
  // table are charged besides the user buffer.
  EXPECT_GT(pc::HeapInUse(), before + 38);
  // Blank options close the current area and open nothing. The heap count must then return exactly
  // to its start, which shows that each block was given back with the size it was taken with.
  USE("", nullptr, 0);
  EXPECT_EQ(pc::HeapInUse(), before);
  EXPECT_EQ(Alias(), "");
}

TEST_F(UseTest, EmptyTableLeavesBlankBuffers) {
  CreateSample("ARTS");
  SampleRec rec;
  // The 0x55 fill makes any byte that USE fails to set show up in the checks below.
  std::memset(&rec, 0x55, sizeof rec);
  USE("ARTS", &rec, sizeof rec);
  // Without records there is nothing for GoTop to load, so USE clears the buffers itself and sets
  // both end flags. Start and end of the table are therefore true together.
  EXPECT_TRUE(dEOF());
  EXPECT_TRUE(dBOF());
  EXPECT_EQ(RecNo(), 0);
  EXPECT_FALSE(rec.deleted);
  EXPECT_EQ(rec.name.str(), std::string(10, ' '));
  EXPECT_EQ(rec.born.str(), "  /  /  ");
  EXPECT_EQ(rec.qty, 0);
  EXPECT_EQ(static_cast<double>(rec.price), 0.0);
  EXPECT_EQ(CurrentTable()->record_buffer[1], ' ');
}

TEST_F(UseTest, SameFileInAnotherAreaIsRefused) {
  CreateSample("ARTS");
  Select(2);
  USE("ARTS", nullptr, 0);
  ASSERT_EQ(ErrorNumber, 0);
  Select(3);
  // The other spelling makes the plain comparison of the two paths fail, so this case depends on
  // pc::SameFile. The refusal comes before the open: area 3 stays empty and the message shows the
  // name as typed.
  USE("arts.dbf alias other", nullptr, 0);
  EXPECT_EQ(ErrorNumber, kErrFileInUse);
  EXPECT_EQ(ContextText, "File: " + (dir_ / "arts.dbf").string() + " is already in use. [USE]");
  EXPECT_EQ(Alias(), "");
  Select(2);
  USE("ARTS", nullptr, 0);  // the same area closes and reopens it
  EXPECT_EQ(ErrorNumber, 0);
  EXPECT_EQ(Alias(), "ARTS");
}

TEST_F(UseTest, AliasTakenByAnotherArea) {
  CreateSample("ONE");
  CreateSample("TWO");
  USE("ONE ALIAS X", nullptr, 0);
  Select(2);
  // Aliases are compared in upper case, so x collides with X. This check comes after the table is
  // opened: area 2 keeps the table but loses its alias, which is why the lookup below can find
  // just area 1.
  USE("TWO ALIAS x", nullptr, 0);
  EXPECT_EQ(ErrorNumber, kErrInvalidParameter);
  EXPECT_EQ(ContextText, "Alias name \"X\" already in use. [USE]");
  SelectAlias("x  ");
  EXPECT_EQ(SelectedArea(), 1);
}

TEST_F(UseTest, SelectCases) {
  std::vector<FieldEntry> f = {MakeField("A", 'C', 3)};
  for (int i = 1; i <= 4; ++i) {
    TableDescriptor d;
    CreateDbf(d, "T" + std::to_string(i), 1, f.data());
    Select(static_cast<uint8_t>(i));
    USE("T" + std::to_string(i), nullptr, 0);
  }
  // Select(0) takes the lowest empty area; 1 to 4 are filled, so it lands on 5.
  Select(0);
  EXPECT_EQ(SelectedArea(), 5);
  // Area 34 exists in the table of work areas but lies beyond the range open to Select. A refused
  // Select leaves the selection where it was.
  Select(34);
  EXPECT_EQ(ErrorNumber, kErrInvalidParameter);
  EXPECT_EQ(ContextText, "Invalid workarea selected = [Select(34)]");
  EXPECT_EQ(SelectedArea(), 5);
  for (int i = 5; i <= 33; ++i) {
    TableDescriptor d;
    CreateDbf(d, "T" + std::to_string(i), 1, f.data());
    Select(static_cast<uint8_t>(i));
    USE("T" + std::to_string(i), nullptr, 0);
    ASSERT_EQ(ErrorNumber, 0) << i;
  }
  // Area 7 differs from the last one filled (33) and from the default (1), so the check below
  // proves that the failed search did not move the selection.
  Select(7);
  Select(0);
  EXPECT_EQ(ErrorNumber, kErrInvalidParameter);
  EXPECT_EQ(ContextText, "No free workarea available [Select(0)]");
  EXPECT_EQ(SelectedArea(), 7);
  CloseDatabases();
  EXPECT_EQ(SelectedArea(), 1);
  for (int i = 1; i <= 33; ++i) EXPECT_EQ(WorkArea[i], nullptr);
}

TEST_F(UseTest, AliasRenamingAndLookup) {
  CreateSample("ONE");
  CreateSample("TWO");
  USE("ONE", nullptr, 0);
  // The current area is left out of the search for a taken alias, so giving a table its own alias
  // again is no conflict.
  Set_Alias_To("one ");  // its own alias
  EXPECT_EQ(ErrorNumber, 0);
  Select(2);
  USE("TWO", nullptr, 0);
  Set_Alias_To("one");
  EXPECT_EQ(ErrorNumber, kErrInvalidParameter);
  EXPECT_EQ(ContextText, "Alias name \"ONE\" already in use. [Set_Alias_To]");
  // Trailing blanks are trimmed before the alias is stored; otherwise a later lookup, which trims
  // its argument, could not match it.
  Set_Alias_To("second    ");
  EXPECT_EQ(Alias(), "SECOND");
  SelectAlias("one");
  EXPECT_EQ(SelectedArea(), 1);
  SelectAlias("nowhere");
  EXPECT_EQ(ErrorNumber, kErrInvalidParameter);
  EXPECT_EQ(ContextText, "Alias name \"NOWHERE\" not found. [SelectAlias]");
  EXPECT_EQ(SelectedArea(), 1);
}

TEST_F(UseTest, EmptyAreaOperationsRaise215) {
  Select(4);
  EXPECT_EQ(RecCount(), 0);
  EXPECT_EQ(ErrorNumber, kErrNoDatabaseInUse);
  EXPECT_EQ(ContextText, "No database in use [RecCount]  WorkArea = 4");
  // From here on the context is what tells the calls apart: it names the routine, while the error
  // number is the same as the one already set by RecCount.
  EXPECT_FALSE(dEOF());
  EXPECT_EQ(ContextText, "No database in use [dEOF]  WorkArea = 4");
  GoTop();
  EXPECT_EQ(ContextText, "No database in use [GoTop]  WorkArea = 4");
  EXPECT_EQ(DbfName(), "");
}

TEST_F(UseTest, ErrorScreenEndsTheProgram) {
  ErrorScreenOn = true;
  Select(4);
  try {
    // With the error screen on, raising the error ends the program, which reaches the test as a
    // Halted exception carrying the error number as its exit code.
    RecNo();
    FAIL() << "the error screen did not end the program";
  } catch (const Halted& h) {
    EXPECT_EQ(h.code, 215);
  }
}

TEST_F(UseTest, VirtualFileWithoutManagerIs1101) {
  uint8_t buf[90];
  // Both wordings lead to VirtualUse, which checks for a manager before it creates a descriptor,
  // so the area stays empty. The blank before the comma in the context is the one Normalise adds.
  USE("TEMPR VIRTUAL FILE", buf, sizeof buf);
  EXPECT_EQ(ErrorNumber, kErrVfileNotLinked);
  EXPECT_EQ(ContextText, "[USE(TEMPR VIRTUAL FILE ,<@Buffer>,<size>)]");
  USE("list linked list", buf, sizeof buf);
  EXPECT_EQ(ErrorNumber, kErrVfileNotLinked);
  EXPECT_EQ(Alias(), "");
}

// Too little heap for the area's descriptor (301 bytes) leaves the area empty;
// too little for an engine-owned user buffer leaves it holding the table.
TEST_F(UseTest, NotEnoughMemoryForDescriptorOrBuffer) {
  std::vector<FieldEntry> f = {MakeField("A", 'C', 200)};  // record 201, user buffer 202
  TableDescriptor d;
  CreateDbf(d, "MEM", 1, f.data());
  struct Case {
    int64_t spare;  // heap left beyond what OpenDbf takes (201 + 16)
    std::string context;
    bool area_holds_table;
  };
  // With 250 bytes spare the 301-byte descriptor cannot be charged, and USE closes the table
  // again. With 451 spare the descriptor fits and leaves 150, too few for the 202-byte user
  // buffer, so the area already holds the table when the error comes.
  std::vector<Case> cases = {{250, "[USE(MEM ,<@Buffer>,<size>)]", false}, {301 + 150, "[USE(MEM ,NIL,0)]", true}};
  for (const auto& c : cases) {
    int64_t in_use = pc::HeapInUse();
    // The budget is a total for the whole heap, so the bytes in use at this moment have to be
    // counted in.
    pc::SetHeapBudget(in_use + 201 + 16 + c.spare);
    USE("mem", nullptr, 0);
    pc::SetHeapBudget(int64_t(1) << 40);
    EXPECT_EQ(ErrorNumber, kErrInsufficientMemory) << c.spare;
    EXPECT_EQ(ContextText, c.context) << c.spare;
    EXPECT_EQ(CurrentTable() != nullptr, c.area_holds_table) << c.spare;
    USE("", nullptr, 0);
    EXPECT_EQ(pc::HeapInUse(), in_use) << c.spare;
  }
}

// A stand-in virtual-file manager that records the requests it gets.
std::vector<std::pair<int, int>> g_requests;
// A write beyond the record count is an append: the handler raises the count and chooses the
// position itself, which lets the test see that Append does not overwrite that choice.
void RecordingHandler(TableDescriptor& d) {
  g_requests.push_back({d.vf_operation, d.vf_record});
  if (d.vf_operation == kVfWrite && d.vf_record > d.record_count) {
    d.record_count = d.vf_record;
    d.current_record = 1;  // as a LIFO list would
  }
}

TEST_F(UseTest, VirtualFileUseHandsRequestsToManager) {
  g_requests.clear();
  VirtualFilesPresent = true;
  VirtualFileHandler = RecordingHandler;
  uint8_t buf[90];
  std::memset(buf, 7, sizeof buf);
  // USE raises the text and removes " VIRTUAL FILE", but the storage and order words stay in the
  // file name. The alias is the first word up to its dot, hence TEMPR.
  USE("tempr.tmp virtual file to ems lifo", buf, sizeof buf);
  ASSERT_EQ(ErrorNumber, 0);
  TableDescriptor* d = CurrentTable();
  EXPECT_TRUE(d->is_virtual);
  EXPECT_EQ(d->file_name, "TEMPR.TMP TO EMS LIFO");
  EXPECT_EQ(Alias(), "TEMPR");
  EXPECT_EQ(d->vf_storage, 2);
  EXPECT_EQ(d->vf_order, 1);
  EXPECT_EQ(d->record_length, 90);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(buf[89], 0);
  Append();
  EXPECT_EQ(RecCount(), 1);
  EXPECT_EQ(RecNo(), 1);  // the list's own position is kept
  DeleteRec();
  USE("", nullptr, 0);
  // The requests must arrive in this order and without extras: deleting sends its own request and
  // no second write, and the close still carries the record number 1.
  std::vector<std::pair<int, int>> want = {{kVfOpen, 0}, {kVfWrite, 1}, {kVfDelete, 1}, {kVfClose, 1}};
  EXPECT_EQ(g_requests, want);
  // A virtual file works directly in the caller's buffer, so a null buffer is refused here, while
  // an ordinary table would get one from the engine.
  USE("X VIRTUAL FILE", nullptr, 0);
  EXPECT_EQ(ErrorNumber, kErrInvalidParameter);
  EXPECT_EQ(ContextText, "Nil buffer pointer [USE(X VIRTUAL FILE ,NIL,<size>)]");
}

TEST_F(UseTest, StorageAndOrderWordsLastTestedWins) {
  VirtualFilesPresent = true;
  VirtualFileHandler = [](TableDescriptor&) {};
  struct Case {
    std::string words;
    uint8_t storage, order;
  };
  // The words are tested in a fixed order and a later match overwrites an earlier one, so their
  // order in the text does not matter: "TO BIGGEST TO EMS" gives 5 because BIGGEST is tested last.
  // Without any word the result is storage 1 and order 0.
  std::vector<Case> cases = {{"", 1, 0},
                             {"TO XMS", 3, 0},
                             {"to ext", 3, 0},
                             {"TO EMS TO HEAP", 1, 0},
                             {"TO BIGGEST TO EMS", 5, 0},
                             {"DESCENDING LIFO", 0 + 1, 4},
                             {"INSERTION FIFO", 1, 2},
                             {"ASCENDING EXCLUSIVE", 1, 3}};
  uint8_t buf[20];
  for (const auto& c : cases) {
    USE("V VIRTUAL FILE " + c.words, buf, sizeof buf);
    ASSERT_EQ(ErrorNumber, 0) << c.words;
    EXPECT_EQ(CurrentTable()->vf_storage, c.storage) << c.words;
    EXPECT_EQ(CurrentTable()->vf_order, c.order) << c.words;
    EXPECT_EQ(Alias(), "V") << c.words;
  }
}

// Memo-store hooks see the table name without extension, on USE and close.
std::vector<std::string> g_memo_calls;
TEST_F(UseTest, MemoHooksFollowTheArea) {
  g_memo_calls.clear();
  MemoStorePresent = true;
  MemoHook.OpenMemo = [](const std::string& name) { g_memo_calls.push_back("open " + name); };
  // The hook gets no area argument and has to rely on the selected area, so it records which one
  // is selected during the call.
  MemoHook.CloseMemo = [] { g_memo_calls.push_back("close " + std::to_string(SelectedArea())); };
  CreateSample("ARTS");
  CreateSample("PLAIN", false);
  Select(3);
  USE("ARTS", nullptr, 0);
  Select(4);
  USE("PLAIN", nullptr, 0);
  // Selecting area 1 first proves that the 3 in "close 3" comes from the engine switching areas
  // for the hook and not from the caller's selection. PLAIN has no memo field and so causes no
  // call.
  Select(1);
  CloseDatabases();
  std::vector<std::string> want = {"open " + (dir_ / "ARTS").string(), "close 3"};
  EXPECT_EQ(g_memo_calls, want);
}

TEST_F(UseTest, ProgramEndClosesEveryArea) {
  std::vector<FieldEntry> f = {MakeField("A", 'C', 3)};
  TableDescriptor d;
  CreateDbf(d, "END", 1, f.data());
  Select(9);
  USE("END", nullptr, 0);
  *static_cast<CountedString<3>*>(FieldAddress(1)) = "abc";
  Append();
  // Byte 4 is the lowest byte of the record count in the DBF header.
  ASSERT_EQ(Bytes("END.DBF")[4], 1);       // the count follows the append at once
  ASSERT_NE(Bytes("END.DBF").back(), 26);  // the end mark waits for the close
  // Halt runs the exit handlers, among them the engine's closing of the areas, before the
  // exception gets here. Catching it lets the test look at the file as the ended program left it.
  try {
    pc::Halt(0);
  } catch (const Halted&) {
  }
  EXPECT_EQ(WorkArea[9], nullptr);
  auto b = Bytes("END.DBF");
  EXPECT_EQ(b[4], 1);
  EXPECT_EQ(b.back(), 26);
}

}  // namespace
