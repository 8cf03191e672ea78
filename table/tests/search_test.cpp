// Search over the table file, Peek, Poke, CopyFile and ValidFileName.
#include <random>

#include "platform/keyboard.h"
#include "table/tests/table_fixture.h"
#include "table/text_scan.h"

namespace {

using SearchTest = TableTest;

// A table of two C fields, TITLE (12) and AUTHOR (10).
void MakeBooks(const std::vector<std::pair<std::string, std::string>>& rows) {
  std::vector<FieldEntry> f = {MakeField("TITLE", 'C', 12), MakeField("AUTHOR", 'C', 10)};
  TableDescriptor d;
  CreateDbf(d, "BOOKS", 2, f.data());
  USE("BOOKS", nullptr, 0);
  for (const auto& [title, author] : rows) {
    // A leading * in the title asks for a deleted record and is not stored. The flag in the buffer
    // is cleared for each row, and the mark is set after Append, when the new record is the
    // current one.
    bool del = !title.empty() && title[0] == '*';
    *static_cast<bool*>(FieldAddress(0)) = false;
    *static_cast<CountedString<12>*>(FieldAddress(1)) = del ? title.substr(1) : title;
    *static_cast<CountedString<10>*>(FieldAddress(2)) = author;
    Append();
    if (del) DeleteRec();
  }
}

// The field number goes into Search by reference and works both ways: going in, it limits the hits
// to one field, with 0 for no limit; coming out, it names the field of the hit, or 0 if there was
// none.
struct SearchCase {
  std::string text;
  uint8_t field;
  int32_t want_record;  // 0: not found
  uint8_t want_field;
};

TEST_F(SearchTest, FindsTextInRecordsAndFields) {
  MakeBooks({{"Dune", "Herbert"},
             {"Emma", "Austen"},
             {"Red Dune", "Smith"},
             {"Dunes", "Dune Press"},
             {"Caf\x82 Life", "Gide"},
             {"ABCDEFGHIJKL", "MNOP"}});
  // Fields are matched as they lie in the file, padding included. ABCDEFGHIJKL fills TITLE, so
  // MNOP follows directly and klmn is found from field 1, while LMNOP limited to field 2 fails
  // because it starts in field 1. Herbert has three blanks of padding, and the next record's flag
  // byte is a fourth, so the bytes of "herbert    emma" do stand in the file, but a hit must not
  // cross records.
  std::vector<SearchCase> cases = {
      {"austen", 0, 2, 1 + 1},                      // lower case finds upper-case text
      {"red dune", 0, 3, 1},                        // two words together in one record
      {"emma austen", 0, 0, 0},                     // the words stand apart
      {"press", 0, 4, 2},       {"dune", 2, 4, 2},  // a requested field limits the hits
      {"caf\x82", 0, 5, 1},                         // accented letters in the same case
      {"CAF\x90", 0, 0, 0},                         // ... only
      {"klmn", 0, 6, 1},                            // across two fields: the field it starts in
      {"LMNOP", 2, 0, 0},       {"JKL", 0, 6, 1},  {"herbert    emma", 0, 0, 0},  // across two records
      {"herbert", 0, 1, 2},     {"   ", 0, 0, 0},
  };
  for (const auto& c : cases) {
    GO(1);
    // A fresh copy for each case, because Search overwrites it.
    uint8_t field = c.field;
    Search(c.text, field, true);
    EXPECT_EQ(ErrorNumber, 0) << c.text;
    EXPECT_EQ(field, c.want_field) << c.text;
    // A search without a hit goes back to the record it started from, here record 1.
    EXPECT_EQ(RecNo(), c.want_record ? c.want_record : 1) << c.text;
  }
}

TEST_F(SearchTest, NotFromTopStartsAfterCurrentRecord) {
  MakeBooks({{"Dune", "A"}, {"Emma", "B"}, {"Dune II", "C"}, {"Zed", "D"}});
  GO(1);
  uint8_t field = 0;
  // Record 1 matches too but is passed over, since the scan starts behind the current record.
  Search("dune", field, false);
  EXPECT_EQ(RecNo(), 3);
  EXPECT_EQ(field, 1);
  // The assignment inside the call resets the variable and still passes it by reference. From
  // record 3 just Zed is left, and the scan does not wrap round to record 1.
  Search("dune", field = 0, false);
  EXPECT_EQ(field, 0);
  EXPECT_EQ(RecNo(), 3);  // back on the starting record
}

TEST_F(SearchTest, HiddenAndFilteredRecordsArePassed) {
  MakeBooks({{"*Dune", "A"}, {"Dune", "B"}, {"Dune", "C"}});
  HideDeleted = true;
  GO(3);
  uint8_t field = 0;
  Search("dune", field, true);
  EXPECT_EQ(RecNo(), 2);
  HideDeleted = false;
  // The filter asks for RecNo(), so the record found must already be the current one when the
  // filter is called.
  Set_Filter_To([] { return RecNo() == 3; });
  GO(1);
  Search("dune", field = 0, true);
  EXPECT_EQ(RecNo(), 3);
}

int g_hits;
std::vector<int32_t> g_hit_records;
void CountHits() {
  g_hit_records.push_back(RecNo());
  // The flag is written on each call, true at the third hit and false otherwise, so an old true
  // does not survive into a later scan.
  SearchStop = ++g_hits == 3;
}

TEST_F(SearchTest, ProgressRoutineSeesEachRecordOnceAndCanStop) {
  // Record 2 holds the word three times, in both fields, but counts as one hit.
  MakeBooks({{"x", "y"}, {"Dune Dune", "Dune"}, {"Dune", "z"}, {"x", "Dune"}, {"Dune", "w"}});
  g_hits = 0;
  g_hit_records.clear();
  Set_SearchProgress_To(CountHits);
  GO(1);
  uint8_t field = 0;
  Search("dune", field, true);
  EXPECT_EQ(g_hit_records, (std::vector<int32_t>{2, 3, 4}));
  // A stop by the routine leaves the area on the hit and its field number in place, like a normal
  // find.
  EXPECT_EQ(RecNo(), 4);
  EXPECT_EQ(field, 2);
  // Four hits bring the counter from -10 to -6, so it does not reach 3. A scan that is not stopped
  // ends like a failed one, with field 0 and back on record 1.
  g_hits = -10;  // never stops
  g_hit_records.clear();
  GO(1);
  Search("dune", field = 0, true);
  EXPECT_EQ(g_hit_records, (std::vector<int32_t>{2, 3, 4, 5}));
  EXPECT_EQ(field, 0);
  EXPECT_EQ(RecNo(), 1);
  Set_SearchProgress_To(nullptr);
}

TEST_F(SearchTest, EscEndsTheScan) {
  MakeBooks({{"a", "b"}, {"Dune", "c"}});
  EscapeEnabledHook = [] { return true; };
  // The q lies in front of Esc, so the scan must read past other keys to notice it. Record 2 would
  // match; field 0 shows that the scan ended first.
  pc::PushKey('q', pc::ScanCodeOf('q'));
  pc::PushKey(27, 1);
  GO(1);
  uint8_t field = 0;
  Search("dune", field, true);
  EscapeEnabledHook = nullptr;
  EXPECT_EQ(field, 0);
  EXPECT_EQ(RecNo(), 1);
  EXPECT_FALSE(KeyReady());  // waiting keys were taken
}

TEST_F(SearchTest, NotEnoughMemory) {
  MakeBooks({{"a", "b"}});
  // The 4000 bytes left above the present use are too few for what Search allocates, so it must
  // report the error and not scan.
  pc::SetHeapBudget(pc::HeapInUse() + 4000);
  uint8_t field = 0;
  Search("a", field, true);
  EXPECT_EQ(ErrorNumber, kErrInsufficientMemory);
  EXPECT_EQ(ContextText, "[Search]");
}

TEST_F(SearchTest, ManyBlocks) {
  // 250 KB of records: one block with the heap free, several blocks of a
  // few records each when the free heap is small (the block boundaries cut
  // no record); the hit lies in the last one.
  std::vector<FieldEntry> f = {MakeField("TEXT", 'C', 250)};
  TableDescriptor d;
  CreateDbf(d, "BIG", 1, f.data());
  USE("BIG", nullptr, 0);
  for (int i = 1; i <= 1000; ++i) {
    *static_cast<CountedString<250>*>(FieldAddress(1)) =
        std::string(240, 'a' + i % 26) + (i == 917 ? "NEEDLE" : "HAYSTK");
    Append();
  }
  for (int64_t free_heap : {int64_t(1) << 30, int64_t(5000)}) {
    SCOPED_TRACE(free_heap);
    pc::SetHeapBudget(pc::HeapInUse() + free_heap);
    GO(1);
    uint8_t field = 0;
    Search("needle", field, true);
    EXPECT_EQ(RecNo(), 917);
    EXPECT_EQ(field, 1);
  }
}

// The hits of a search as the table file holds them: in each record after
// the first one scanned, the first place after the deletion flag where the
// whole text stands (its ASCII letters in either case) inside the record, in
// the field asked for; hidden records passed over. (record, field) pairs.
std::vector<std::pair<int32_t, uint8_t>> HitsInFile(const std::vector<uint8_t>& file, const std::string& text_in,
                                                    uint8_t requested, int32_t first, const std::vector<int>& offsets) {
  std::string text = text_in;
  while (!text.empty() && text.back() == ' ') text.pop_back();
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  const int32_t count = int32_t(file[4] | file[5] << 8 | file[6] << 16 | file[7] << 24);
  const size_t header = file[8] | file[9] << 8, rl = file[10] | file[11] << 8;
  std::vector<std::pair<int32_t, uint8_t>> hits;
  if (text.empty()) return hits;
  for (int32_t r = first; r <= count; ++r) {
    const uint8_t* rec = file.data() + header + size_t(r - 1) * rl;
    if (HideDeleted && rec[0] == '*') continue;
    for (size_t p = 1; p + text.size() <= rl; ++p) {
      size_t k = 0;
      while (k < text.size() &&
             (rec[p + k] >= 'a' && rec[p + k] <= 'z' ? rec[p + k] - 32 : rec[p + k]) == uint8_t(text[k]))
        ++k;
      if (k < text.size()) continue;
      uint8_t fld = 0;
      for (size_t f = 0; f < offsets.size(); ++f)
        if (size_t(offsets[f]) <= p) fld = uint8_t(f + 1);
      if (requested != 0 && fld != requested) continue;
      hits.emplace_back(r, fld);
      break;
    }
  }
  return hits;
}

using HitList = std::vector<std::pair<int32_t, uint8_t>>;
uint8_t* g_noted_field;
HitList g_hits_seen;
size_t g_stop_at;
void NoteHit() {
  g_hits_seen.emplace_back(RecNo(), *g_noted_field);
  SearchStop = g_hits_seen.size() == g_stop_at;
}

TEST_F(SearchTest, HitsAreThoseTheFileHoldsOnEveryWayOfScanning) {
  // Random records over few letters of both cases, accented ones and blanks;
  // texts cut out of the file (across fields and records too) in changed
  // case. Each is searched in one block, in many small ones (found ahead on
  // several threads from the file mapped), read block by block where the
  // file cannot be mapped, and with the 16-place loop.
  std::vector<FieldEntry> f = {MakeField("A", 'C', 7), MakeField("B", 'C', 5), MakeField("C", 'C', 9)};
  const std::vector<int> offsets = {1, 8, 13};
  TableDescriptor d;
  CreateDbf(d, "R", 3, f.data());
  USE("R", nullptr, 0);
  std::mt19937 rng(5);
  const std::string alphabet = "aAbBcZ z \x81\x9a\x82\x90.";
  auto random_text = [&](size_t n) {
    std::string t;
    for (size_t i = 0; i < n; ++i) t += alphabet[rng() % alphabet.size()];
    return t;
  };
  for (int i = 1; i <= 3000; ++i) {
    *static_cast<CountedString<7>*>(FieldAddress(1)) = random_text(7);
    *static_cast<CountedString<5>*>(FieldAddress(2)) = random_text(5);
    *static_cast<CountedString<9>*>(FieldAddress(3)) = random_text(9);
    Append();
    if (rng() % 5 == 0) DeleteRec();
  }
  USE("", nullptr, 0);
  const std::vector<uint8_t> file = Bytes("R.DBF");
  USE("R", nullptr, 0);
  const size_t header = file[8] | file[9] << 8;
  Set_SearchProgress_To(NoteHit);
  int searches = 0;
  for (int t = 0; t < 120; ++t) {
    size_t at = header + rng() % (file.size() - header - 8);
    std::string text(file.begin() + long(at), file.begin() + long(at + 1 + rng() % 6));
    for (char& c : text)
      if (rng() % 2 && std::isalpha(uint8_t(c))) c = char(c ^ 0x20);
    if (t % 10 == 0) text += "  ";
    if (t % 17 == 0) text = random_text(3);
    uint8_t requested = uint8_t(t % 4 == 0 ? 1 + rng() % 3 : 0);
    HideDeleted = t % 3 == 0;
    int32_t start = int32_t(1 + rng() % 3000);
    bool from_top = t % 5 != 0;
    auto want = HitsInFile(file, text, requested, from_top ? 1 : start + 1, offsets);
    for (int way = 0; way < 4; ++way) {
      SCOPED_TRACE(::testing::Message() << "text \"" << text << "\" field " << int(requested) << " way " << way);
      pc::SetHeapBudget(pc::HeapInUse() + (way == 0 ? (int64_t(1) << 30) : int64_t(9000)));
      const bool wide = table_detail::ScanWithAvx2;
      if (way == 3) table_detail::ScanWithAvx2 = false;  // the 16-place loop
      if (way == 2) pc::FailFileCall(1, 8, pc::kCallView);
      // Every hit, then the same search stopped at one of them.
      for (size_t stop_at : {size_t(0), want.empty() ? size_t(0) : 1 + rng() % want.size()}) {
        GO(start);
        uint8_t field = requested;
        g_noted_field = &field;
        g_hits_seen.clear();
        g_stop_at = stop_at;
        if (way == 2) pc::FailFileCall(1, 8, pc::kCallView);
        Search(text, field, from_top);
        ++searches;
        EXPECT_EQ(ErrorNumber, 0);
        if (stop_at == 0) {
          EXPECT_EQ(g_hits_seen, want);
          EXPECT_EQ(field, 0);
          EXPECT_EQ(RecNo(), start);
        } else {
          EXPECT_EQ(g_hits_seen, HitList(want.begin(), want.begin() + long(stop_at)));
          EXPECT_EQ(RecNo(), want[stop_at - 1].first);
          EXPECT_EQ(field, want[stop_at - 1].second);
        }
      }
      pc::ResetFileFaults();
      table_detail::ScanWithAvx2 = wide;
    }
  }
  EXPECT_GT(searches, 900);
  HideDeleted = false;
  Set_SearchProgress_To(nullptr);
}

std::vector<int32_t> g_written_hits;
bool g_append_on_hit;
void WriteOnFirstHit() {
  g_written_hits.push_back(RecNo());
  if (g_written_hits.size() > 1) return;
  if (!g_append_on_hit) {
    Poke("NEEDLE", 1, 900);
    return;
  }
  *static_cast<CountedString<12>*>(FieldAddress(1)) = "NEEDLE";
  Append();
}

TEST_F(SearchTest, WritesOfTheProgressRoutineShowInTheBlocksAfterTheHit) {
  // The routine writes the text into a later record, or appends one with it:
  // the scan finds what the file holds when it comes to each block (the block
  // of the hit is the one found before the routine ran).
  std::vector<std::pair<std::string, std::string>> rows(1000, {"straw", "hay"});
  rows[4].first = "needle";
  for (bool append : {false, true}) {
    for (int64_t free_heap : {int64_t(1) << 30, int64_t(9000)}) {
      SCOPED_TRACE(::testing::Message() << "append " << append << " heap " << free_heap);
      USE("", nullptr, 0);
      MakeBooks(rows);
      Set_SearchProgress_To(WriteOnFirstHit);
      g_append_on_hit = append;
      pc::SetHeapBudget(pc::HeapInUse() + free_heap);
      g_written_hits.clear();
      GO(1);
      uint8_t field = 0;
      Search("needle", field, true);
      EXPECT_EQ(ErrorNumber, 0);
      // With the heap free one block holds the whole table, the poked record too.
      std::vector<int32_t> want = append             ? std::vector<int32_t>{5, 1001}
                                  : free_heap > 9000 ? std::vector<int32_t>{5}
                                                     : std::vector<int32_t>{5, 900};
      EXPECT_EQ(g_written_hits, want);
    }
  }
  Set_SearchProgress_To(nullptr);
}

TEST_F(SearchTest, PokeManyWritesWhatOnePokeEachWrites) {
  // Records over several pieces; entries out of range, long texts, the
  // deletion flag and a field poked twice.
  std::vector<FieldEntry> f = {MakeField("A", 'C', 200), MakeField("B", 'C', 100)};
  TableDescriptor d;
  CreateDbf(d, "MANY", 2, f.data());
  USE("MANY", nullptr, 0);
  for (int i = 1; i <= 1000; ++i) {
    *static_cast<CountedString<200>*>(FieldAddress(1)) = std::string(200, char('a' + i % 26));
    Append();
  }
  std::vector<PokeEntry> entries = {{0, 1, "none"}, {1, 2, "first"}, {2, 0, "*"}};
  for (int r = 3; r <= 1000; r += 7) entries.push_back({r, uint8_t(1 + r % 2), "R" + std::to_string(r)});
  entries.push_back({999, 1, std::string(250, 'L')});
  entries.push_back({999, 1, "twice"});
  entries.push_back({1001, 1, "beyond"});
  USE("", nullptr, 0);
  const auto before = Bytes("MANY.DBF");
  USE("MANY", nullptr, 0);
  for (const PokeEntry& e : entries) Poke(e.text, e.field, e.record);
  USE("", nullptr, 0);
  const auto one_by_one = Bytes("MANY.DBF");
  WriteBytes("MANY.DBF", before);
  USE("MANY", nullptr, 0);
  int64_t writes = pc::FileCallCount(pc::kCallWrite);
  PokeMany(entries);
  EXPECT_EQ(ErrorNumber, 0);
  EXPECT_LT(pc::FileCallCount(pc::kCallWrite) - writes, 10);  // pieces, not one write per entry
  GO(999);  // the records read back are the written ones
  EXPECT_EQ(static_cast<CountedString<200>*>(FieldAddress(1))->str().substr(0, 6), "twiceL");
  USE("", nullptr, 0);
  EXPECT_EQ(Bytes("MANY.DBF"), one_by_one);
}

TEST_F(SearchTest, PeekAndPoke) {
  MakeBooks({{"Dune", "Herbert"}, {"Emma", "Austen"}});
  EXPECT_EQ(Peek(1, 0), "");
  EXPECT_EQ(Peek(1, 3), "");
  EXPECT_EQ(Peek(3, 1), "");
  EXPECT_EQ(Peek(2, 2), "Austen    ");
  EXPECT_EQ(Peek(0, 2), " ");
  // Poke overwrites as many characters as it is given and does not pad: Austen becomes Ostten.
  Poke("Ost", 2, 2);
  EXPECT_EQ(Peek(2, 2), "Ostten    ");
  Poke("*", 0, 1);
  EXPECT_EQ(Peek(0, 1), "*");
  // The text has 17 characters and is cut to the field's 12; otherwise it would run into AUTHOR,
  // which the check after next looks at.
  Poke("A very long title", 1, 1);
  EXPECT_EQ(Peek(1, 1), "A very long ");
  EXPECT_EQ(Peek(2, 1), "Herbert   ");
  // The record buffer is not touched.
  GO(2);
  Poke("X", 1, 2);
  EXPECT_EQ(static_cast<CountedString<12>*>(FieldAddress(1))->str(), "Emma        ");
}

TEST_F(SearchTest, VirtualFilesRefused) {
  VirtualFilesPresent = true;
  VirtualFileHandler = [](TableDescriptor&) {};
  uint8_t buf[10];
  USE("V VIRTUAL FILE", buf, sizeof buf);
  uint8_t field = 0;
  Search("x", field, true);
  EXPECT_EQ(ErrorNumber, kErrInvalidListOperation);
  EXPECT_EQ(ContextText, "Operation cannot be used on virtual files. [Search]");
  // ErrorNumber is still set from the call before, so the name in brackets is what shows that this
  // call was refused as well.
  Peek(0, 1);
  EXPECT_EQ(ContextText, "Operation cannot be used on virtual files. [Peek]");
  Poke("x", 0, 1);
  EXPECT_EQ(ContextText, "Operation cannot be used on virtual files. [Poke]");
}

TEST_F(SearchTest, CopyFileKeepsDateAndTime) {
  std::string data(200000, 'x');
  // Every seventh byte gets a value that changes with its position, so blocks copied twice, left
  // out or put in the wrong order would show in the comparison. The 200000 bytes are more than
  // three times 64 KB.
  for (size_t i = 0; i < data.size(); i += 7) data[i] = static_cast<char>(i % 251);
  WriteBytes("SRC.BIN", std::vector<uint8_t>(data.begin(), data.end()));
  pc::Handle h;
  ASSERT_EQ(pc::FileOpen("SRC.BIN", pc::kReadWrite, &h), 0);
  // DOS packs the date as years since 1980, month and day in 7, 4 and 5 bits, and the time as
  // hours, minutes and two-second steps in 5, 6 and 5 bits. The 10 therefore means 20 seconds.
  uint16_t date = (2019 - 1980) << 9 | 5 << 5 | 17, time = 13 << 11 | 45 << 5 | 10;
  pc::SetFileTime(h, date, time);
  pc::FileClose(h);
  CopyFile("SRC.BIN", "DST.BIN");
  EXPECT_EQ(ErrorNumber, 0);
  auto got = Bytes("DST.BIN");
  EXPECT_EQ(std::string(got.begin(), got.end()), data);
  ASSERT_EQ(pc::FileOpen("DST.BIN", pc::kRead, &h), 0);
  uint16_t d2 = 0, t2 = 0;
  pc::GetFileTime(h, &d2, &t2);
  pc::FileClose(h);
  EXPECT_EQ(d2, date);
  EXPECT_EQ(t2, time);
  CopyFile("NONE.BIN", "X.BIN");
  EXPECT_EQ(ErrorNumber, kErrFileNotFound);
  EXPECT_EQ(ContextText, "Error reading NONE.BIN [CopyFile(NONE.BIN,X.BIN)]");
  CopyFile("SRC.BIN", "SRC.BIN");  // onto itself: left as it is
  EXPECT_EQ(Bytes("SRC.BIN").size(), data.size());
  // This comes last because the small budget would also starve the copies above.
  pc::SetHeapBudget(pc::HeapInUse() + 100);
  CopyFile("SRC.BIN", "Y.BIN");
  EXPECT_EQ(ErrorNumber, kErrInsufficientMemory);
}

TEST_F(SearchTest, ValidFileNames) {
  WriteBytes("HERE.TXT", {1, 2, 3});
  std::filesystem::create_directory(dir_ / "SUB");
  struct Case {
    std::string name;
    bool valid;
  };
  // Blanks around the name are ignored but one inside it is refused, as are wildcards, a
  // directory's own name and a path through a directory that does not exist. A file need not exist
  // to be valid.
  std::vector<Case> cases = {
      {"HERE.TXT", true},    {"  HERE.TXT  ", true},   {"C:NEW.TXT", true}, {"NEW FILE.TXT", false}, {"", false},
      {"SUB/NEW.TXT", true}, {"NODIR/NEW.TXT", false}, {"SUB", false},      {"A*.TXT", false}};
  for (const auto& c : cases) EXPECT_EQ(ValidFileName(c.name), c.valid) << "[" << c.name << "]";
  // The check must leave no trace: an existing file keeps its contents, and neither a new file nor
  // a directory stays behind.
  EXPECT_EQ(Bytes("HERE.TXT").size(), 3u);
  EXPECT_FALSE(pc::FileExists("NEW.TXT"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "NODIR"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "SUB" / "NEW.TXT"));
}

}  // namespace

namespace {

struct Hit {
  int32_t record;
  uint8_t field;
  bool operator==(const Hit&) const = default;
};
std::vector<Hit> g_seen;
// RecordHit takes no parameters, so it reaches the test's field variable through this pointer.
// Search must have stored the hit's field there before it calls the routine, and the routine is
// unhooked before the variable goes out of scope.
uint8_t* g_field = nullptr;
void RecordHit() { g_seen.push_back({RecNo(), *g_field}); }

// What the scan must find, worked out record by record: the first place in
// the record (after the deletion byte) where the scan key folds equal and the
// whole text, upper-cased A to Z only, stands; a record gives at most one hit.
std::vector<Hit> Expected(const std::vector<std::string>& records, const std::string& text, uint8_t requested,
                          const std::vector<size_t>& field_offsets) {
  // Two comparisons of different strictness: fold also joins the pairs in the table, up does not.
  // Byte 129 in the text and 154 in the record agree under fold but differ under up, so that place
  // is no hit.
  auto fold = [](uint8_t c) -> uint8_t {
    if (c >= 'a' && c <= 'z') return uint8_t(c - 32);
    const uint8_t pairs[][2] = {{129, 154}, {130, 144}, {132, 142}, {134, 143},
                                {135, 128}, {145, 146}, {148, 153}, {164, 165}};
    for (const auto& p : pairs)
      if (c == p[0]) return p[1];
    return c;
  };
  auto up = [](uint8_t c) -> uint8_t { return c >= 'a' && c <= 'z' ? uint8_t(c - 32) : c; };
  std::string t;
  for (char c : text) t += char(up(uint8_t(c)));
  // The key is the longest run without blanks, the first one if several are equally long. For "b
  // ab" it starts at 2 and has length 2.
  size_t key_at = 0, key_len = 0;
  for (size_t i = 0; i < t.size();) {
    if (t[i] == ' ') {
      ++i;
      continue;
    }
    size_t j = t.find(' ', i);
    if (j == std::string::npos) j = t.size();
    if (j - i > key_len) key_at = i, key_len = j - i;
    i = j;
  }
  std::vector<Hit> hits;
  for (size_t r = 0; r < records.size(); ++r) {
    const std::string& rec = records[r];
    // Position 0 is the deletion byte and is left out; the upper bound keeps the whole text inside
    // one record.
    for (size_t p = 1; p + t.size() <= rec.size(); ++p) {
      bool key = true, whole = true;
      for (size_t i = 0; i < key_len; ++i)
        key = key && fold(uint8_t(rec[p + key_at + i])) == fold(uint8_t(t[key_at + i]));
      for (size_t i = 0; i < t.size(); ++i) whole = whole && up(uint8_t(rec[p + i])) == uint8_t(t[i]);
      if (!key || !whole) continue;
      uint8_t fld = 0;
      // The last field that starts at or before p wins: with offsets 1 and 13, position 12 still
      // belongs to field 1 and 13 to field 2.
      for (size_t f = 0; f < field_offsets.size(); ++f)
        if (field_offsets[f] <= p) fld = uint8_t(f + 1);
      // The scan of this record goes on, as the text may occur again further right in the
      // requested field.
      if (requested != 0 && fld != requested) continue;
      hits.push_back({int32_t(r + 1), fld});
      break;
    }
  }
  return hits;
}

TEST_F(SearchTest, EveryHitOfTheScanInOrder) {
  // Records of few letters in both cases and the code-page-437 pairs that
  // fold, so that texts occur often, across fields and record ends.
  const std::string alphabet = std::string("aAbB ") + char(0x81) + char(0x9A) + char(0x94) + char(0x99);
  // The fixed seed gives the same table on each run. The raw output with a remainder is used
  // because the standard fixes the generator's sequence, but not the results of its distributions.
  std::mt19937 rng(5);
  std::vector<std::pair<std::string, std::string>> rows;
  std::vector<std::string> raw;
  for (int i = 0; i < 3000; ++i) {
    std::string title(12, ' '), author(10, ' ');
    for (char& c : title) c = alphabet[rng() % alphabet.size()];
    for (char& c : author) c = alphabet[rng() % alphabet.size()];
    rows.push_back({title, author});
    // This must match the file byte for byte: a blank flag, then both fields at full width, 23
    // bytes. 3000 such records are 69000 bytes, more than 64 KB.
    raw.push_back(" " + title + author);
  }
  MakeBooks(rows);
  const std::vector<size_t> offsets = {1, 13};
  const struct {
    std::string text;
    uint8_t field;
  } cases[] = {{"ab", 0},   {"bab", 0}, {"aB A", 0}, {std::string("a") + char(0x81) + "b", 0},
               {"BBBB", 0}, {"ba", 2},  {"  a", 1},  {std::string(1, char(0x9A)) + "a", 0},
               {"b ab", 0}};
  for (const auto& c : cases) {
    g_seen.clear();
    uint8_t field = c.field;
    g_field = &field;
    Set_SearchProgress_To(RecordHit);
    GO(1);
    Search(c.text, field, true);
    Set_SearchProgress_To(nullptr);
    std::vector<Hit> want = Expected(raw, c.text, c.field, offsets);
    // Without a single expected hit the comparison below could pass without testing anything.
    EXPECT_FALSE(want.empty()) << c.text;
    EXPECT_TRUE(g_seen == want) << "[" << c.text << "] field " << int(c.field) << ": " << g_seen.size()
                                << " hits, expected " << want.size();
  }
}

}  // namespace
