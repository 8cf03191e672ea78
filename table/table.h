// The table engine: dBASE III tables (dBASE II read and updated) in 35 work
// areas; opening, creating, navigating, changing, packing and searching
// records; filters and relations; typed user buffers and field access.
//
// Failures are raised through RaiseError (runtime/errors.h) and never
// returned; with the error screen off, callers test ErrorNumber afterwards.
// Almost every operation works on the current work area and first calls
// NoDatabaseInUse with its own routine name (error 215 on an empty area).
// Counted strings are passed as std::string and cut to their capacity.
//
// Table file (dBASE III), all numbers little-endian:
//
//   | Offset            | Width  | Content                                          |
//   |-------------------|--------|--------------------------------------------------|
//   | 0                 | 1      | version: 3, or 131 (0x83) with memo (139 read)   |
//   | 1                 | 1      | year of last update - 1900                       |
//   | 2                 | 1      | month of last update                             |
//   | 3                 | 1      | day of last update                               |
//   | 4                 | 4      | record count (signed)                            |
//   | 8                 | 2      | header length = 32 x (fields + 1) + 1            |
//   | 10                | 2      | record length = 1 + sum of field lengths         |
//   | 12                | 20     | reserved (zero)                                  |
//   | 32                | 32 x f | field descriptors                                |
//   | 32 x (f + 1)      | 1      | terminator 0x0D                                  |
//   | header length     | rl x n | records: deletion flag (' ' or '*') + fields     |
//   | hl + n x rl       | 1      | end-of-file mark 0x1A                            |
//
// Field descriptor (32 bytes):
//
//   | Offset | Width | Content                                              |
//   |--------|-------|------------------------------------------------------|
//   | 0      | 11    | name, upper case, padded with zero bytes             |
//   | 11     | 1     | type letter C, D, F, L, M, N                         |
//   | 12     | 4     | field data address (zero)                            |
//   | 16     | 1     | length                                               |
//   | 17     | 1     | decimal count                                        |
//   | 18     | 14    | reserved (zero)                                      |
//
// dBASE II header: 0 version 2; 1-2 record count (16 bits); 3 month; 4 day;
// 5 year - 1900; 6-7 record length; 16-byte descriptors from offset 8 (name
// 11, type at 11, length at 12, address 13-14, decimals at 15), ended by 0x0D;
// records start at 521.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"
#include "table/userbuf.h"

// ---- Field entry (16 bytes, packed) -------------------------------------------
// One field of an open table; also the element of the field list handed to
// CreateDbf (whose offset bytes are ignored there).
PAGINOR_PACKED_BEGIN
struct FieldEntry {
  CountedString<10> name;  // upper case after CreateDbf or open
  char type;               // C, D, F, L, M or N
  uint8_t length;          // width in the record
  uint8_t decimals;        // decimal count
  uint16_t offset;         // position in the record buffer; first field at 1
};
PAGINOR_PACKED_END
static_assert(sizeof(FieldEntry) == 16);

// Builds a field entry for a field list (name cut to 10 characters).
FieldEntry MakeField(const std::string& name, char type, uint8_t length, uint8_t decimals = 0);

// ---- Table descriptor ---------------------------------------------------------
// Descriptor states.
enum : uint8_t {
  kDbfClosed = 0,    // closed
  kDbfOpen = 1,      // open, header current
  kDbfChanged = 2,   // records overwritten; header date stale
  kDbfAppended = 3,  // records added; header count and end mark stale
};

// Virtual-file request codes (the virtual-file handler's operations).
enum : uint8_t {
  kVfClose = 1,
  kVfDelete = 2,
  kVfRead = 3,
  kVfOpen = 4,
  kVfPack = 5,
  kVfPop = 6,
  kVfAdd = 7,
  kVfWrite = 8,
  kVfRecall = 9,
  kVfRemove = 10,
  kVfEmpty = 12,
};

// Owned by other subsystems, reached through these pointers only.
struct VirtualRecordNode;  // one record of a virtual file (vfile/)
struct OpenMemoFile;       // the open memo file of a work area (memo/)

using FilterProc = bool (*)();
using RelationProc = void (*)();
using KeyMakerProc = std::string (*)();

// One open table (or virtual file). For a work area it is allocated by USE and
// owned by the table engine until the area is closed. The engine accounts 301
// bytes of heap for it. Callers read its fields; only the owning subsystem
// writes the fields marked for it.
struct TableDescriptor {
  std::string file_name;              // full name as opened, .DBF added
  uint8_t header[32] = {};            // first 32 header bytes, rewritten by UpdateHeader
  bool has_memo = false;              // versions 131/139, or an M field at CreateDbf
  uint16_t header_length = 0;         // bytes before record 1
  uint16_t record_length = 0;         // bytes per record, deletion flag included
  uint8_t field_count = 0;            // entries in field_table
  FieldEntry* field_table = nullptr;  // field_count entries (engine heap)
  uint8_t state = kDbfClosed;         // kDbfClosed .. kDbfAppended
  std::string last_update;            // "MM/DD/YY" of the header date
  int last_update_year = 0;           // its year with the century (for LUpdate)
  uint8_t* record_buffer = nullptr;   // record_length bytes (engine heap; for a
                                      // virtual file: the caller's buffer)
  int32_t record_count = 0;
  int32_t current_record = 0;  // 0 when empty; count + 1 at the end position
  bool at_end = false;         // EOF flag
  bool at_start = false;       // BOF flag
  uint16_t file_mode = 2;      // sharing/access mode at open (2 read-write)
  pc::Handle file = -1;        // the open file (-1 when none)
  // The file holds bytes behind the counted records other than the end mark
  // (an append cut off before its header write): ignored, and cut off by
  // the next write.
  bool uncounted_tail = false;

  // Virtual-file request (written by the table engine, served by the handler).
  bool is_virtual = false;
  uint8_t vf_operation = 0;  // kVfClose .. kVfEmpty
  int32_t vf_record = 0;     // record the request is about
  // Virtual-file state (owned by the virtual-file manager).
  VirtualRecordNode* vf_first = nullptr;
  VirtualRecordNode* vf_last = nullptr;
  VirtualRecordNode* vf_current = nullptr;
  uint8_t vf_order = 0;    // 0 FIFO, 1 LIFO, 2 INSERTION, 3 ASC, 4 DESC
  uint8_t vf_storage = 1;  // 1 heap, 2 EMS, 3 XMS, 5 biggest
  KeyMakerProc vf_key_maker = nullptr;

  void* user_buffer = nullptr;  // the caller's typed record (or engine-owned)
  uint16_t user_buffer_size = 0;
  bool user_buffer_owned = false;       // USE allocated it and frees it at close
  FilterProc filter = nullptr;          // Set_Filter_To
  RelationProc relation = nullptr;      // Set_Relation_To
  std::string alias;                    // <= 10 chars, upper case
  void (*data_definition)() = nullptr;  // BROWSE display routine
  OpenMemoFile* memo_file = nullptr;    // owned by the memo store
};

// ---- Engine-wide settings -------------------------------------------------------
constexpr int kWorkAreas = 35;  // slots 1..35; callers select 1..33
constexpr int kUserAreas = 33;
// Slot n (1..35) holds the open table of work area n or nullptr; slot 0 unused.
extern TableDescriptor* WorkArea[kWorkAreas + 1];
extern bool CommitOn;      // commit after writes (FlushFile); default off
extern bool HideDeleted;   // moves skip deleted records; default off
extern bool ConfirmPack;   // Pack asks "Pack <name> ?  [y/n] "; default off
extern bool PackProgress;  // Pack writes "nnn% complete."; default off
extern bool SearchStop;    // set by the search progress routine to stop
// Display characters for FieldText: false, true, decimal point, thousands
// separator. Default "NY.,"; InitTableEngine takes the last two from the country.
extern char DisplayChars[4];
extern bool TableEnginePresent;  // set by InitTableEngine

// Start-up: empties every slot, selects area 1, puts the spinner off at column
// 80 row 1, clears the index, memo and virtual-file hooks and their presence
// flags, publishes the table services (hooks.h), and adds the exit handler that
// closes areas 34, 35 and then 1..33 at program end. Call once per run (tests:
// after each StartTestPlatform).
void InitTableEngine();
// Closes every work area (1..35) now, as at program end.
void CloseAllWorkAreas();
// The DOS access and sharing mode of the following table opens (OpenDbf
// stores it in the descriptor; the memo file opens alike): 2, read and write,
// by default and after InitTableEngine; a mode whose access part is 0 (0, 64)
// opens the table and its memo file read-only, so that files without write
// permission can be read; a write to them then fails with a DOS error.
void SetFileMode(uint16_t mode);

// The table of the current area, or nullptr when it is empty.
TableDescriptor* CurrentTable();

// ---- Low-level table operations (on a descriptor) ----------------------------
// Creates file name (.DBF added) with the fields (types and lengths corrected
// in the caller's list, names upper-cased) and, with an M field, the DBT memo
// file. Leaves the file closed and the descriptor's buffers freed. 211 for a
// bad type (nothing created), 217, DOS errors.
void CreateDbf(TableDescriptor& d, const std::string& name, uint8_t field_count, FieldEntry* fields);
// Opens d.file_name (.DBF added), checks the header, builds the field table
// and record buffer (engine heap). Does not read a record. 210, 211, 217, DOS errors.
// The file must hold the records its header counts; what lies behind them
// (besides the end mark) was never counted: ignored, and cut off by the
// first write (PutDbfRecord, WriteDeletionFlag), which then puts the end
// mark behind the counted records.
void OpenDbf(TableDescriptor& d);
// Header and end mark when changed, closes the file, frees buffers. Virtual:
// handler request 1.
void CloseDbf(TableDescriptor& d);
// Reads record n (1..count) into the record buffer; 212 out of range, 213 short read.
// Reading record n right after n - 1 of the same table reads a 32 KB block of
// records ahead and serves the next reads from it; every write of the engine
// to a table file keeps that block true to the file.
void GetDbfRecord(TableDescriptor& d, int32_t n);
// For a long walk in an index order (a report): on, GetDbfRecord copies the
// records of d from a read-only view of its file as it is now (pc::FileView),
// which shows every write to the file, instead of reading each; off ends it,
// as do closing, truncating and re-creating the file. A record beyond the
// view (appended meanwhile), or a file that cannot be mapped, is read.
void ViewTableRecords(TableDescriptor& d, bool on);
// The bytes of record n of d as the view of ViewTableRecords shows them, or
// nullptr when there is no view of d or n lies beyond it. For looking ahead:
// what a later read gives is what GetDbfRecord copies.
const uint8_t* ViewedRecord(const TableDescriptor& d, int32_t n);
// Writes the record buffer as record n; n above the count appends as count + 1
// (and writes the new count into the file's header at once).
void PutDbfRecord(TableDescriptor& d, int32_t n);
// Writes byte 0 of the record buffer over byte 0 of record n (append rule as above).
void WriteDeletionFlag(TableDescriptor& d, int32_t n);
// Today's date and the record count into the header copy and file bytes 0..7.
void UpdateHeader(TableDescriptor& d);
// When changed: UpdateHeader (+ end mark when appended); state 1; FlushFile.
void FlushDbf(TableDescriptor& d);
// Commits the file to disk when CommitOn; otherwise nothing.
void FlushFile(pc::Handle h);

// ---- Disk-activity spinner -------------------------------------------------------
void SpinnerOn();   // switch on; draws the first step at its cell
void SpinnerOff();  // switch off; blanks its cell
// Sets the spinner's cell (column 1..80, row >= 1; row first from 0 when the
// row-first coordinate order is on).
void SpinnerAt(int column, int row);
// Advances the spinner one step (right, down, left, up triangles) when it is on.
void SpinnerTick();

// ---- Work areas and USE ----------------------------------------------------------
// Closes the current area, then opens (or creates, for "VIRTUAL FILE" /
// "LINKED LIST") under the option string; buffer nil with size 0 makes the
// engine own a user buffer of the computed size. Empty options only close.
// 214, 215, 216, 217, 220, 1101 and OpenDbf's errors.
void USE(const std::string& options, void* buffer, uint16_t size);
void Select(uint8_t area);                    // 1..33; 0 = first free; else 220
void SelectAlias(const std::string& alias);   // 220 when no area has it
uint8_t SelectedArea();                       // current work-area number
std::string Alias();                          // alias of the current area; empty when none
void Set_Alias_To(const std::string& alias);  // 220 when another area has it
void CloseDatabases();                        // closes areas 1..33, selects area 1
// True (and error 215 naming routine and area) when the current area is empty.
bool NoDatabaseInUse(const std::string& routine);
bool NoDatabaseInUse(const char* routine);  // the same, without building the text first

// ---- Navigation -------------------------------------------------------------------
void GoTop();          // first visible record of the active order
void GoBottom();       // last visible record
void SKIP(int32_t n);  // n visible records; 0 re-reads
void GO(int32_t r);    // physical record r (no visibility test)
// For a long walk of the current area that changes no record (a report): on,
// its moves leave the open indexes' saved keys alone instead of making the
// key of every record passed in every index; off makes them once, for the
// record then in the buffer, when a move happened meanwhile. Nothing may be
// replaced or appended in that area while it is on.
void HoldKeySaving(bool on);
bool dEOF();
bool dBOF();
int32_t RecNo();  // 0 with no table
int32_t RecCount();
uint16_t RecSize();                           // record length incl. deletion flag; 0 with no table
std::string LUpdate();                        // header date in the current date format
void Set_Filter_To(FilterProc filter);        // nil removes; does not move
void Set_Relation_To(RelationProc relation);  // runs it at once when not nil
bool RecordVisible();                         // hide-deleted and filter test of the buffer
void RunRelation();                           // runs the relation; 224 when it moved this area
// Index-engine service: r above count -> end position; 1..count -> read r;
// below 1 -> error number 212. Then RunRelation.
void LoadRecord(int32_t& r);
// LoadRecord that decodes into the user buffer only the fields n with
// fields[n] set (the deletion flag always); the other fields keep what the
// buffer held. Index_On keys records this way when its key maker has told
// which fields it reads. A list shorter than FieldCount() + 1: every field.
void LoadRecordFields(int32_t& r, const std::vector<bool>& fields);
std::string DbfName();  // full file name; empty when none

// ---- Record changes and fields ----------------------------------------------------
void RecordToBuffer();  // raw record -> user buffer
void BufferToRecord();  // user buffer -> raw record
void ClearRecord();     // blank user buffer (raw record unchanged)
void Append();          // user buffer as a new last record; moves there
void Replace();         // user buffer over the current record
void DeleteRec();       // marks the current record deleted
void RecallRec();       // removes the mark
bool Deleted();         // the user buffer's deleted flag
// Removes deleted records in place, packs the memo file, rebuilds indexes.
// Esc (with the Esc setting on) can abort; the table is then left whole.
void Pack();
uint8_t FieldCount();
std::string Field(uint8_t n);              // name; 220 for a bad n
uint8_t FieldNo(const std::string& name);  // 0 when no field has that name
char FieldType(uint8_t n);                 // blank for a bad n
uint8_t FieldLen(uint8_t n);
uint8_t FieldDec(uint8_t n);
void* FieldAddress(uint8_t n);     // element n in the user buffer; 0 = buffer
std::string FieldText(uint8_t n);  // display text of field n

// ---- Search and file utilities ----------------------------------------------------
// Scans the table file for text (all fields when field is 0); on a hit the
// area is on that record and field holds the hit's field; else field is 0 and
// the area is back on its start record.
void Search(const std::string& text, uint8_t& field, bool from_top);
void Set_SearchProgress_To(void (*proc)());
// The value of memo (or numeric) field n of every record of the current
// table, as RecordToBuffer converts it, read from the file in large blocks
// without moving the area: values[r] for record r, values[0] unused. False
// (values empty) for a virtual file, a field that is not M or N, or a read
// error (its error number set, the error screen not shown).
bool StoredFieldNumbers(uint8_t field, std::vector<int32_t>& values);
// Raw text of field n (0 = deletion flag) of record r, read from the file.
std::string Peek(uint8_t field, int32_t record);
// Writes text (at most the field length) into field n of record r in the file.
void Poke(const std::string& text, uint8_t field, int32_t record);
// Many Pokes at once, in ascending record order: the file is read and written
// in pieces of whole records, with the same bytes in the end as one Poke per
// entry. Stops at the first error (its number set, the error screen not
// shown); the pieces before it are written.
struct PokeEntry {
  int32_t record;
  uint8_t field;
  std::string text;
};
void PokeMany(const std::vector<PokeEntry>& entries);
// Copies source to target keeping the source's date and time.
void CopyFile(const std::string& source, const std::string& target);
// True when a file of that name exists or can be created.
bool ValidFileName(const std::string& name);
