// Reading a table from front to back while it is being written: every read
// returns the bytes on disk, whichever way they were written (record write,
// deletion flag, Poke, another handle on the same file, pack, append) and
// wherever they lie against the block that sequential reads are served from.
#include <functional>

#include "table/tests/table_fixture.h"

namespace {

using ReadAheadTest = TableTest;

constexpr int kRecords = 1000;  // 100-byte records: 100,000 bytes, several blocks
constexpr uint16_t kLength = 100;

std::string RecordBytes(int32_t r, int version) {
  std::string s = " R" + std::to_string(r) + "v" + std::to_string(version);
  s.resize(kLength, '.');
  return s;
}

// A table of kRecords records of one 99-character field, and the bytes each
// record should hold.
struct Sample {
  std::vector<std::string> want;

  Sample() {
    std::vector<FieldEntry> f = {MakeField("TEXT", 'C', kLength - 1)};
    TableDescriptor d;
    CreateDbf(d, "RA", 1, f.data());
    d.file_name = "RA";
    OpenDbf(d);
    for (int32_t r = 1; r <= kRecords; ++r) {
      want.push_back(RecordBytes(r, 0));
      std::memcpy(d.record_buffer, want.back().data(), kLength);
      PutDbfRecord(d, r);
    }
    CloseDbf(d);
  }
  // Writes a new version of record r through d and notes it.
  void Put(TableDescriptor& d, int32_t r, int version) {
    want[size_t(r - 1)] = RecordBytes(r, version);
    std::memcpy(d.record_buffer, want[size_t(r - 1)].data(), kLength);
    PutDbfRecord(d, r);
  }
};

std::string Read(TableDescriptor& d, int32_t r) {
  GetDbfRecord(d, r);
  if (ErrorNumber != 0) return "error " + std::to_string(ErrorNumber);
  return std::string(reinterpret_cast<const char*>(d.record_buffer), d.record_length);
}

// The sample table opened twice: one handle reads, the other writes.
void OpenTwice(TableDescriptor& reader, TableDescriptor& other) {
  reader.file_name = "RA";
  OpenDbf(reader);
  other.file_name = "RA";
  OpenDbf(other);
}

// Reads record r through reader and reports it when it is not what the file
// holds (counted in *wrong).
void ExpectOnDisk(const Sample& s, TableDescriptor& reader, int32_t r, int* wrong) {
  std::string got = Read(reader, r);
  if (got == s.want[size_t(r - 1)]) return;
  ++*wrong;
  ADD_FAILURE() << "record " << r << ": read [" << got.substr(0, 12) << "...], on disk ["
                << s.want[size_t(r - 1)].substr(0, 12) << "...]";
}

// What happens before record r is read, in a front-to-back read of the table.
struct InterleaveCase {
  const char* what;
  std::function<void(Sample&, TableDescriptor& reader, TableDescriptor& other, int32_t r)> before_read;
};

std::vector<InterleaveCase> InterleaveCases() {
  return {
      {"nothing written", [](Sample&, TableDescriptor&, TableDescriptor&, int32_t) {}},
      {"the next records and one far ahead, through the reading table",
       [](Sample& s, TableDescriptor& d, TableDescriptor&, int32_t r) {
         for (int32_t ahead : {r, r + 1, r + 2, r + 330, r + 700})
           if (ahead <= kRecords) s.Put(d, ahead, r);
       }},
      {"every record on both sides of each block boundary",
       [](Sample& s, TableDescriptor& d, TableDescriptor&, int32_t r) {
         if (r % 50 == 0)
           for (int32_t near = r - 3; near <= r + 400 && near <= kRecords; ++near) s.Put(d, near, r);
       }},
      {"records ahead, through another handle on the same file",
       [](Sample& s, TableDescriptor&, TableDescriptor& other, int32_t r) {
         if (r % 7 == 0)
           for (int32_t ahead : {r, r + 1, r + 100, r + 328})
             if (ahead <= kRecords) s.Put(other, ahead, r);
       }},
      {"deletion flags ahead",
       [](Sample& s, TableDescriptor& d, TableDescriptor&, int32_t r) {
         int32_t ahead = r + 5;
         if (ahead > kRecords || r % 3 != 0) return;
         d.record_buffer[0] = '*';
         WriteDeletionFlag(d, ahead);
         s.want[size_t(ahead - 1)][0] = '*';
       }},
  };
}

TEST_F(ReadAheadTest, ReadsSeeEveryWriteMadeDuringASequentialRead) {
  for (const InterleaveCase& c : InterleaveCases()) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove("RA.DBF");
    Sample s;
    TableDescriptor reader, other;
    OpenTwice(reader, other);
    ASSERT_EQ(ErrorNumber, 0) << ContextText;
    int wrong = 0;
    for (int32_t r = 1; r <= kRecords && wrong < 5; ++r) {
      c.before_read(s, reader, other, r);
      ExpectOnDisk(s, reader, r, &wrong);
    }
    // Read back again, in both directions, after all the writes.
    for (int32_t r = kRecords; r >= 1 && wrong < 5; --r)
      if (Read(reader, r) != s.want[size_t(r - 1)]) ADD_FAILURE() << "backwards: record " << r << (++wrong, "");
    for (int32_t r = 1; r <= kRecords && wrong < 5; ++r)
      if (Read(reader, r) != s.want[size_t(r - 1)]) ADD_FAILURE() << "again: record " << r << (++wrong, "");
    CloseDbf(other);
    CloseDbf(reader);
  }
}

// Records read out of place (an index order) from the view of the file:
// each read returns the bytes on disk, whichever handle wrote them, and the
// records appended after the view was taken are read from the file.
TEST_F(ReadAheadTest, ViewedReadsOutOfPlaceSeeEveryWrite) {
  for (const InterleaveCase& c : InterleaveCases()) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove("RA.DBF");
    Sample s;
    TableDescriptor reader, other;
    OpenTwice(reader, other);
    ASSERT_EQ(ErrorNumber, 0) << ContextText;
    ViewTableRecords(reader, true);
    int wrong = 0;
    for (int32_t i = 1; i <= kRecords && wrong < 5; ++i) {
      int32_t r = int32_t(int64_t(i) * 337 % kRecords) + 1;  // every record once, scattered
      c.before_read(s, reader, other, r);
      ExpectOnDisk(s, reader, r, &wrong);
    }
    for (int32_t r = kRecords + 1; r <= kRecords + 3; ++r) {
      std::memset(other.record_buffer, 'a' + (r - kRecords), kLength);
      PutDbfRecord(other, r);
      s.want.push_back(std::string(kLength, char('a' + (r - kRecords))));
    }
    reader.record_count = other.record_count;
    for (int32_t r : {kRecords + 2, 3, kRecords + 3, kRecords + 1})
      EXPECT_EQ(Read(reader, r), s.want[size_t(r - 1)]) << "record " << r;
    ViewTableRecords(reader, false);
    CloseDbf(other);
    CloseDbf(reader);
  }
}

// The view ends with a pack (which cuts the file shorter) and with the close:
// the records read afterwards are those of the file.
TEST_F(ReadAheadTest, PackAndCloseEndTheView) {
  Sample s;
  USE("RA", nullptr, 0);
  ASSERT_EQ(ErrorNumber, 0) << ContextText;
  TableDescriptor& d = *CurrentTable();
  auto current = [&] { return std::string(reinterpret_cast<const char*>(d.record_buffer), d.record_length); };
  ViewTableRecords(d, true);
  std::vector<std::string> kept;
  for (int32_t r = 1; r <= kRecords; ++r) {
    GO(r);
    ASSERT_EQ(current(), s.want[size_t(r - 1)]) << "record " << r;
    if (r <= kRecords / 2) {
      DeleteRec();
    } else {
      kept.push_back(current());
    }
  }
  Pack();
  ASSERT_EQ(ErrorNumber, 0) << ContextText;
  ASSERT_EQ(RecCount(), int32_t(kept.size()));
  for (int32_t r = RecCount(); r >= 1; r -= 7) {
    GO(r);
    ASSERT_EQ(current(), kept[size_t(r - 1)]) << "record " << r << " after the pack";
  }
  ViewTableRecords(d, true);
  USE("", nullptr, 0);
  USE("RA", nullptr, 0);
  GO(2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(CurrentTable()->record_buffer), kLength), kept[1]);
}

TEST_F(ReadAheadTest, PokeAppendAndPackDuringARead) {
  Sample s;
  USE("RA", nullptr, 0);
  ASSERT_EQ(ErrorNumber, 0) << ContextText;
  TableDescriptor& d = *CurrentTable();
  auto current = [&] { return std::string(reinterpret_cast<const char*>(d.record_buffer), d.record_length); };
  // Poke a field ahead of the read, in the block and past it.
  GO(1);
  for (int32_t r = 2; r <= 400; ++r) {
    if (r % 10 == 0) {
      std::string text = "POKED" + std::to_string(r);
      for (int32_t ahead : {r + 1, r + 328}) {
        Poke(text, 1, ahead);
        s.want[size_t(ahead - 1)].replace(1, text.size(), text);
      }
    }
    SKIP(1);
    ASSERT_EQ(ErrorNumber, 0) << ContextText;
    ASSERT_EQ(current(), s.want[size_t(r - 1)]) << "record " << r;
  }
  // Records appended at the end are read as written.
  GO(kRecords - 1);
  SKIP(1);
  for (int i = 0; i < 5; ++i) {
    ClearRecord();
    Append();
    ASSERT_EQ(ErrorNumber, 0) << ContextText;
    s.want.push_back(current());
  }
  GO(kRecords - 2);
  for (int32_t r = kRecords - 1; r <= kRecords + 5; ++r) {
    SKIP(1);
    ASSERT_EQ(current(), s.want[size_t(r - 1)]) << "record " << r;
  }
  // Deleted records are packed away while the table was being read: the
  // records that move down are read at their new numbers.
  GO(1);
  for (int32_t r = 2; r <= 50; ++r) SKIP(1);
  std::vector<std::string> kept;
  for (int32_t r = 1; r <= int32_t(s.want.size()); ++r) {
    GO(r);
    if (r % 4 == 0) {
      DeleteRec();
    } else {
      kept.push_back(current());
    }
  }
  GO(1);
  for (int32_t r = 2; r <= 60; ++r) SKIP(1);  // the block is in the middle of the table
  Pack();
  ASSERT_EQ(ErrorNumber, 0) << ContextText;
  ASSERT_EQ(RecCount(), int32_t(kept.size()));
  GO(1);
  for (int32_t r = 1; r <= RecCount(); ++r) {
    if (r > 1) SKIP(1);
    ASSERT_EQ(current(), kept[size_t(r - 1)]) << "record " << r << " after the pack";
  }
}

// A handle of another table, closed and given out again for the file being
// read, is not still taken for the other table's.
TEST_F(ReadAheadTest, WritesThroughAHandleGivenOutAgainAreSeen) {
  Sample s;
  std::vector<FieldEntry> f = {MakeField("X", 'C', 5)};
  TableDescriptor made;
  CreateDbf(made, "OTHER", 1, f.data());
  TableDescriptor reader;
  reader.file_name = "RA";
  OpenDbf(reader);
  ASSERT_EQ(Read(reader, 1), s.want[0]);
  ASSERT_EQ(Read(reader, 2), s.want[1]);  // records 2 onward are in the block
  TableDescriptor other;
  other.file_name = "OTHER";
  OpenDbf(other);
  std::memset(other.record_buffer, 'x', other.record_length);
  PutDbfRecord(other, 1);
  const pc::Handle was = other.file;
  CloseDbf(other);
  TableDescriptor again;
  again.file_name = "RA";
  OpenDbf(again);
  ASSERT_EQ(ErrorNumber, 0) << ContextText;
  EXPECT_EQ(again.file, was) << "the handle was not given out again: this case is not reached";
  s.Put(again, 5, 1);
  for (int32_t r = 3; r <= 6; ++r) EXPECT_EQ(Read(reader, r), s.want[size_t(r - 1)]) << "record " << r;
  CloseDbf(again);
  CloseDbf(reader);
}

}  // namespace
